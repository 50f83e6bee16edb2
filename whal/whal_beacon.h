/*
 * MAC beacon block: per-slot beacon RSSI thresholds and BSS colour, and the
 * station beacon timers (one per hardware TSF slot) that wake a sleeping
 * station for its beacons.
 */
#pragma once

#include <cstdint>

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

/* The slot's record (0 or 1); null otherwise. */
whal_sta_bt_rec *whal_sta_bt_get(whal_dev *whal, uint32_t slot);
/* Programs the slot's next TSF, period, flags and count and enables it. */
void whal_sta_bt_program(whal_dev *whal, uint32_t slot, uint64_t next_tsf, uint32_t period,
                         uint8_t flags, uint32_t count, uint32_t kind);
/* The beacon control word last written (0x50300 after a station timer). */
uint32_t whal_beacon_ctrl_get(whal_dev *whal);
/* Forgets every slot (tests, WLAN off). */
void whal_beacon_reset(void);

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
