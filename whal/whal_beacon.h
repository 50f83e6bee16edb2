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
