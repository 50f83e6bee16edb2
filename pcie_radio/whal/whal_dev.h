/*
 * The PCIe-radio image's MAC handle (whal_dev): one per MAC, naming the
 * MAC, its instance, the base of its register window and the window's
 * description, and its PHY handle.  MAC 0's handle is set up over the
 * radio's common register window; the MAC layer's attach fills in the
 * rest.
 */
#pragma once

#include <cstdint>

struct whal_dev {
    uint8_t id_bits; /* bits 0-5: MAC id; bits 6-7 kept */
    uint8_t mode;    /* the platform's mode byte */
    uint8_t pad[2];
    uint32_t base; /* the MAC register window's base (0: none) */
    uint32_t win_offset;
    uint32_t win_desc;
    void *phy; /* the MAC's PHY handle (null until attached) */
    /* The ztimer time minus timer 1's TSF, the global TSF and the 32-bit
     * TSF at the last synchronisation. */
    uint64_t ztimer_minus_tsf1, ztimer_minus_global, ztimer_minus_tsf32;
    /* What a block panic with fatal bits does beside the reset decision:
     * bits 2-9 of the configuration its trace code; mode 0 nothing, 1 an
     * error-path record, 2 a reset, 3 a marker and the trace port told
     * (the WAL's debug settings set both). */
    uint32_t panic_trace_cfg;
    uint32_t panic_trace_mode;
};

/* MAC 0's handle. */
whal_dev *whal_default_dev(void);
/* Sets up MAC 0's handle over the common register window: MAC id 0, the
 * mode byte given and, while it is 0, the window at the common window +
 * the MAC window's offset.  Returns the handle. */
whal_dev *whal_dev_setup_mac0(uint8_t mode);
/* The MAC id of a handle. */
inline uint32_t whal_dev_mac_id(const whal_dev *d) { return d->id_bits & 0x3Fu; }
