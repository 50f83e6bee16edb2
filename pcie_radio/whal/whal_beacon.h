/*
 * The PCIe-radio image's MAC time keeping: the two per-BSS TSF counters and
 * the global TSF read stably, the global timer, the TSF offsets, the
 * beacon (TBTT) timers, the beacon RSSI fields and the coexistence
 * wait-for-beacon status.  Every write also lands in the MAC's beacon
 * state, so values read back without the hardware.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

struct whal_beacon_timers {
    uint32_t next_lo, next_hi, period_lo, period_hi;
    uint32_t lead;    /* the lead-time timer runs this far before the TBTT */
    uint32_t no_wait; /* nonzero: no wait for the beacon */
};

/* The MAC's cached beacon state. */
struct whal_beacon_state {
    uint32_t ctrl, select;
    uint32_t upper; /* the control's upper field (from bit 12), 100 at start */
    uint64_t next[2], period[2];
    uint32_t wait_status; /* 2 bits, one per timer id */
    uint32_t timer2[4];   /* the second timer's next and period words */
    uint32_t bss_value[4], bss_mode[4];
    uint32_t bss_shared[4], bss_lo[4], bss_hi[4];
    uint32_t tsf_op[6];
    uint32_t slot_a[16], slot_b[16];
    uint32_t slot_ctrl;
    uint32_t pm_a, pm_b, pm_enabled;
};

/* Lays MAC 0's beacon state afresh (the attach's step): every
 * cached word zero, the upper control field at its start value. */
void whal_beacon_state_alloc(void);
const whal_beacon_state *whal_beacon_state_get(void);

uint64_t whal_read_bss_tsf64(whal_dev *dev, uint32_t timer_id);
uint32_t whal_get_tsf32(whal_dev *dev, uint32_t selector);
uint64_t whal_read_global_tsf64(whal_dev *dev);
uint64_t whal_global_timer64_read_once(void);
uint64_t whal_read_next_tbtt64(whal_dev *dev, uint32_t id);
void whal_set_tsf_offset(whal_dev *dev, uint32_t id, uint32_t low, uint32_t high);
void whal_beacon_set_timers(whal_dev *dev, uint32_t id, const whal_beacon_timers *t);
void whal_beacon_disable_timer(whal_dev *dev, uint32_t id);
void whal_beacon_stop_timer(whal_dev *dev, uint32_t id);
/* id or status above 1 stops the image. */
void whalSetCoexWaitBeaconStatus(whal_dev *dev, uint32_t id, uint32_t status);
void whal_coex_set_beacon_wait_cfg(whal_dev *dev);
int8_t whal_get_beacon_rssi_by_id(whal_dev *dev, uint32_t bss);
/* bss above 1 stops the image. */
void whalSetBRssi(whal_dev *dev, uint32_t bss, uint8_t value);

/* The second timer of id 0/1 (others ignored): control bits 2 and 11
 * cleared, then with a non-zero period its four words written, its owner
 * selected and its enable set; cached either way. */
void whal_beacon_set_timer2(whal_dev *dev, uint32_t id, uint32_t next_lo, uint32_t next_hi, uint32_t period_lo,
                            uint32_t period_hi);
void whal_set_sta_beacon_timer_cfg(whal_dev *dev, uint32_t a, uint32_t b);
/* BSS 0-3 cached; only BSS 0 reaches the hardware. */
void whal_set_bss_beacon_cfg(whal_dev *dev, uint32_t bss, uint32_t value, uint32_t mode);
/* BSS 0-3 cached; BSS 0 and 1 their fields; every id the shared field. */
void whal_set_bss_tsf_cfg(whal_dev *dev, uint32_t bss, uint32_t shared, uint32_t lo8, uint32_t hi8);
/* id 0/1 and a non-zero value: the shared field. */
void whal_set_bss_tsf_field(whal_dev *dev, uint32_t id, uint32_t value);
void whal_bss_tsf_pulse(whal_dev *dev, uint32_t id);
/* Operations 1-5 (others ignored), cached. */
void whal_tsf_config_op(whal_dev *dev, uint32_t op, uint32_t value);
/* Slots 0-7 reach the hardware; slots up to 15 are cached. */
void whal_set_slot_cfg(whal_dev *dev, uint32_t slot, uint32_t a, uint32_t b);
void whal_clear_slot_ctrl(whal_dev *dev, uint32_t value);
/* The measurement block: its enable, its configuration (a and b each taken
 * when at most 3), and its results: 3 while not enabled, else 0 with out's
 * two bytes and eight words filled. */
void whal_pm_stats_enable(uint32_t on);
void whal_pm_stats_config(whal_dev *dev, uint32_t a, uint32_t b);
struct whal_pm_stats {
    uint8_t b0, b1;
    uint8_t pad[2];
    uint32_t word[8];
};
uint32_t whal_read_pm_stats(whal_dev *dev, whal_pm_stats *out);

/* Keeps in the handle the differences between the ztimer time (64-bit
 * microseconds) and timer 1's TSF, the global TSF and the 32-bit TSF; and
 * timer 1's TSF as the ztimer time gives it since. */
void whal_ztimer_tsf_sync(whal_dev *dev);
uint64_t whal_get_tsf1_from_ztimer(whal_dev *dev);
/* Logs (at level 5) the beacon timers' words, TSF counters 4 and 5 and the
 * global timer; and each TSF counter beside its value from the ztimer
 * through the last synchronisation. */
void whal_oor_debug_dump(whal_dev *dev);
void whal_ztimer_unit_test(whal_dev *dev);
