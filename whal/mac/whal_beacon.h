/*
 * MAC beacon block: per-slot beacon RSSI thresholds and BSS colour, and the
 * station beacon timers (one per hardware TSF slot) that wake a sleeping
 * station for its beacons.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

struct whal_dev;

#define WHAL_BSS_SLOTS 4u
#define WHAL_STA_BT_SLOTS 2u

/* What whal_bss_color_cfg kept for a slot: the arguments, and the bytes
 * programmed for the two thresholds (slots 0 and 1). */
struct whal_bss_color_slot {
    uint8_t value;      /* 5-bit field */
    int8_t lo;
    int8_t hi;
    uint8_t lo_prog;
    uint8_t hi_prog;
    uint8_t pad[3];
};

/* Slot 0-3 (others ignored): the value goes into a 5-bit field; for slots
 * 0 and 1 each threshold is programmed as a byte, a negative one as
 * threshold + 96 and -128 as 0x80. */
void whal_bss_color_cfg(whal_dev *whal, uint32_t slot, uint32_t value, int32_t lo, int32_t hi);
/* The slot's record; null for a slot above 3 or no MAC. */
const whal_bss_color_slot *whal_bss_color_get(whal_dev *whal, uint32_t slot);

/* Station beacon timer of one TSF slot (24 bytes in the MAC's beacon
 * record). */
struct whal_sta_bt_rec {
    uint64_t next_tsf;
    uint32_t sleep_dur;     /* µs; the period programmed */
    uint32_t kind;
    uint8_t flags;          /* bit 1: duration counted in TUs of listen interval */
    uint8_t pad;
    uint16_t sleep_count;
    uint32_t ctrl;          /* bit 0 / bit 4 enable (slot 0 / 1), bits 12-31 count */
};
static_assert(sizeof(whal_sta_bt_rec) == 24, "station beacon-timer slot is 24 bytes");

/* A station vdev's beacon mode for the MAC's beacon block (hardware vdev
 * ids 0 to 3; others ignored).  The block keeps the value; it programs no
 * register with it. */
void whal_vdev_beacon_mode_set(whal_dev *whal, uint32_t hw_vdev_id, uint32_t value);
uint32_t whal_vdev_beacon_mode_get(whal_dev *whal, uint32_t hw_vdev_id);

/* The slot's record (0 or 1); null otherwise. */
whal_sta_bt_rec *whal_sta_bt_get(whal_dev *whal, uint32_t slot);
/* Programs the slot's next TSF, period, flags and count and enables it. */
void whal_sta_bt_program(whal_dev *whal, uint32_t slot, uint64_t next_tsf, uint32_t period,
                         uint8_t flags, uint32_t count, uint32_t kind);
/* The beacon control word last written (0x50300 after a station timer). */
uint32_t whal_beacon_ctrl_get(whal_dev *whal);

/* ---- beacon RSSI ------------------------------------------------------------ */

/* Beacon RSSI of beacon slot 0-3 in dBm: for slots 0 and 1 the slot's
 * 12-bit field rounded to a sixteenth (half up) less 96; a rounded byte of
 * 0x80 is returned as it is; other slots 0. */
int8_t whal_get_bcn_rssi(whal_dev *whal, uint32_t slot);
/* The 12-bit field the MAC's beacon RSSI register holds for slot 0 or 1. */
void whal_bcn_rssi_raw_set(whal_dev *whal, uint32_t slot, uint32_t raw);

/* ---- TBTT timers ------------------------------------------------------------- */

#define WHAL_TBTT_TIMERS 2u
#define WHAL_TBTT_PRE_ALERT_US 5120u
#define WHAL_TBTT_KIND_AP 2u

/* Programming record of the TBTT timer of a TSF. */
struct whal_tbtt_timer_rec {
    uint64_t next_tbtt;     /* TSF µs */
    uint32_t period;        /* all ones: a single alert */
    uint32_t zero;
    uint32_t pre_alert;     /* µs before the TBTT the alert fires */
    uint32_t kind;          /* WHAL_TBTT_KIND_AP for an access point, else 0 */
};
static_assert(sizeof(whal_tbtt_timer_rec) == 24, "TBTT timer record is 24 bytes");

/* Programs and starts the TBTT timer of TSF 0 or 1 (others ignored). */
void whal_tbtt_timer_program(whal_dev *whal, uint32_t tsf_id, const whal_tbtt_timer_rec *rec);
/* Stops the TBTT timer of TSF 0 or 1; its programming stays. */
void whal_tbtt_timer_stop(whal_dev *whal, uint32_t tsf_id);
/* The timer's programming and whether it runs; null for a TSF above 1. */
const whal_tbtt_timer_rec *whal_tbtt_timer_get(whal_dev *whal, uint32_t tsf_id, uint32_t *running);
/* The MAC's next TBTT of TSF 0 or 1 (0 for others). */
uint64_t whal_get_next_tbtt(whal_dev *whal, uint32_t tsf_id);

/* ---- beacon-slot table ------------------------------------------------------- */

/* One entry of the MAC's beacon-slot table (48 bytes). */
struct whal_ibss_entry {
    uint32_t ctrl;          /* bit 0: the slot beacons as an IBSS member */
    uint32_t word;
    uint16_t val[2];
    uint8_t rest[36];
};
static_assert(sizeof(whal_ibss_entry) == 48, "beacon-slot table entry is 48 bytes");
#define WHAL_IBSS_ENTRY_IBSS 0x1u

/* Writes entry idx (0-3; others ignored) of the beacon-slot table. */
void whal_ibss_table_write(whal_dev *whal, uint32_t idx, const whal_ibss_entry *entry, uint32_t flags);
/* The MAC's copy of entry idx; null for idx above 3 or no MAC. */
const whal_ibss_entry *whal_ibss_table_get(whal_dev *whal, uint32_t idx);

/* ---- beacon control and the hardware beacon option ---------------------------- */

/* Clears bits of the MAC's beacon-control word. */
void whal_beacon_ctrl_clear(whal_dev *whal, uint32_t bits);
/* Enables (1) or disables (0) the MAC's hardware beacon option. */
void whal_beacon_hw_enable(whal_dev *whal, uint32_t on);
/* The option last set (0 for no MAC). */
uint32_t whal_beacon_hw_enabled(whal_dev *whal);

/* ---- the beacon engine's control operation ---------------------------------------- */

/* Operations of whal_beacon_ctrl_op. */
#define WHAL_BCN_ENGINE_START 1u
#define WHAL_BCN_ENGINE_UPDATE 3u
#define WHAL_BCN_ENGINE_UPDATE2 4u
#define WHAL_BCN_ENGINE_STOP 5u
/* The engine's state: whether it runs, whether its trace runs, and the
 * updates it took while running. */
struct whal_beacon_engine {
    uint8_t running;
    uint8_t trace;
    uint16_t pad;
    uint32_t updates;
};
/* The beacon engine's control (soc attach, debug command, crash dump):
 * 1 starts the engine and its trace, 3 and 4 update a running engine, 5
 * stops a running engine and its trace.  Any other operation, an update
 * of a stopped engine and a second start or stop do nothing. */
void whal_beacon_ctrl_op(uint32_t op);
const whal_beacon_engine *whal_beacon_engine_get(void);

/* ==== TSF-relative timers, beacon RSSI monitor and the beacon register context ==== */

/* Registers (MAC window offsets). */
#define WHAL_BCN_TBTT0_NEXT MAC_BCN_TBTT0_NEXT_OFF
#define WHAL_BCN_TBTT0_PERIOD MAC_BCN_TBTT0_PERIOD_OFF
#define WHAL_BCN_SWBA_NEXT MAC_BCN_SWBA_NEXT_OFF
#define WHAL_BCN_SWBA_PERIOD MAC_BCN_SWBA_PERIOD_OFF
#define WHAL_BCN_AUX_START MAC_BCN_AUX_START_OFF
#define WHAL_BCN_AUX_PERIOD MAC_BCN_AUX_PERIOD_OFF
#define WHAL_BCN_TBTT1_NEXT MAC_BCN_TBTT1_NEXT_OFF
#define WHAL_BCN_TBTT1_PERIOD MAC_BCN_TBTT1_PERIOD_OFF
#define WHAL_BCN_TIMER_CTRL MAC_BCN_TIMER_CTRL_OFF
#define WHAL_BCN_TIMER_BIND MAC_BCN_TIMER_BIND_OFF
#define WHAL_BCN_PARAM MAC_BCN_PARAM_OFF
#define WHAL_BCN_WAKE 0x15278u
#define WHAL_BCN_PARAM5 0x1527Cu
#define WHAL_BCN_SLOT0 MAC_BCN_RSSI_SLOT0_OFF
#define WHAL_BCN_SLOT1 MAC_BCN_RSSI_SLOT1_OFF
#define WHAL_BCN_RSSI_AVG MAC_BCN_RSSI_AVG_OFF
#define WHAL_BCN_TIMING_CTRL 0xC118u
#define WHAL_BCN_TIMING2 0xC11Cu
#define WHAL_BCN_SLEEP_WIN 0xC120u
#define WHAL_BCN_SLOT0_VALUE2 0xC124u
#define WHAL_BCN_TIMING1 0xC128u
#define WHAL_BCN_CFG_WORD 0xC184u
#define WHAL_BCN_THR_TABLE 0xC18Cu
#define WHAL_BCN_SEL 0xC1ACu
#define WHAL_BCN_SEL_CTRL 0xC1B0u
#define WHAL_BCN_SEL_STATUS 0xC1B4u

struct whal_bcn_tbtt {
    uint64_t next;
    uint64_t period;
    uint32_t reserved;
    uint16_t mode;
};
struct whal_bcn_slot {
    uint64_t last_bcn_tsf;
    uint32_t value;
    uint32_t value_form;
    uint32_t weight;
    int8_t low;
    int8_t high;
    uint8_t flags;
};
struct whal_bcn_thr {
    uint16_t low;
    uint8_t high;
};
struct whal_beacon_ctx {
    uint64_t swba_next;
    uint64_t swba_period;
    uint64_t aux_start;
    uint64_t aux_period;
    uint32_t ctrl_high;
    uint32_t cfg_word;
    uint32_t wake_bits;
    uint32_t timer_ctrl;
    uint16_t timer_bind;
    uint8_t param[5];
    uint32_t thr_enable;
    uint16_t timing1[2];
    uint16_t timing2[2];
    uint16_t sleep_win[2];
    whal_bcn_thr thr[8];
    uint32_t sel_enable;
    uint32_t sel_index;
    uint32_t scale_index;
    whal_bcn_tbtt tbtt[2];
    whal_bcn_slot slot[4];
};

/* Allocates the two contexts from arena 3 (once) with their defaults. */
void whal_beacon_ctx_alloc(void);
/* The context of mac_id (null before the allocation or for mac_id above 1). */
whal_beacon_ctx *whal_beacon_ctx_get(uint32_t mac_id);
/* Drops the context pointers (detach); the arena keeps the memory. */
void whal_beacon_ctx_forget(void);
void whal_default_cfg_init(whal_beacon_ctx *ctx);

/* params: {next TBTT low, high, period low, high, SWBA lead, mode}. */
void whal_tbtt_start(whal_dev *dev, uint32_t tbtt_id, const uint32_t params[6]);
void whal_tbtt_stop(whal_dev *dev, uint32_t tbtt_id);
void whal_tbtt_stop_keep_swba(whal_dev *dev, uint32_t tbtt_id);
void whal_aux_timer_set(whal_dev *dev, uint32_t tbtt_id, uint32_t start_lo, uint32_t start_hi, uint32_t period_lo,
                        uint32_t period_hi);
/* The next TBTT, read high, low, high again while the high reads differ,
 * at most three rounds; 0 for tbtt_id above 1. */
uint64_t whal_tbtt_get_next(whal_dev *dev, uint32_t tbtt_id);
uint32_t whal_tbtt_get_period(whal_dev *dev, uint32_t tbtt_id);
void whal_tbtt_set_mode(whal_dev *dev, uint32_t tbtt_id, uint32_t mode);
void whal_beacon_set_wake_timer(whal_dev *dev, uint32_t tbtt_id, uint32_t wl_tm_val);
void whal_beacon_apply_wake_timer(whal_dev *dev);

void whal_beacon_set_rssi_weight(whal_dev *dev, uint32_t slot, uint32_t weight);
void whal_beacon_set_rssi_thresholds(whal_dev *dev, uint32_t slot, uint32_t weight, int32_t low_dbm, int32_t high_dbm);
int8_t whal_beacon_get_rssi_avg(whal_dev *dev, uint32_t slot);
void whal_beacon_set_rssi_avg(whal_dev *dev, uint32_t slot, int32_t dbm);
void whal_beacon_reset_rssi_avg(whal_dev *dev, uint32_t slot);
/* The receive path's record of the last beacon of BSS slot `slot` (0 to
 * 3): the beacon's TSF, kept in the slot's record of the beacon context;
 * another slot, or a MAC without a context, keeps nothing. */
void whalSetLastBeaconTsf(whal_dev *dev, uint32_t slot, uint64_t tsf);
/* The TSF last recorded for the slot; 0 when none was. */
uint64_t whal_beacon_last_tsf(whal_dev *dev, uint32_t slot);

void whal_beacon_set_param(whal_dev *dev, uint32_t param, uint32_t value);
void whal_beacon_set_slot0_value(whal_dev *dev, uint32_t value, uint32_t form);
void whal_beacon_set_timing1(whal_dev *dev, uint32_t a, uint32_t b);
void whal_beacon_set_timing2(whal_dev *dev, uint32_t a, uint32_t b);
void whal_beacon_set_sleep_window(whal_dev *dev, uint32_t a, uint32_t b);
void whal_beacon_thr_table_enable(uint32_t mac_id, uintptr_t regs, uint32_t on);
void whal_beacon_thr_table_set(whal_dev *dev, uint32_t k, uint32_t low, uint32_t high);
void whal_beacon_sel_config(whal_dev *dev, const uint32_t sel[2]);
/* 3 when the selector block is off; else the status into out (at least 36
 * bytes) and 0. */
uint32_t whal_beacon_sel_status(whal_dev *dev, uint8_t *out);

void whal_beacon_timers_save(whal_dev *dev);
void whal_beacon_timers_restore(whal_dev *dev);
void whal_beacon_ctx_restore(whal_dev *dev, uint32_t flags);
