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
};

/* The beacon state of MAC 0 back to start. */
void whal_beacon_init(void);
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
