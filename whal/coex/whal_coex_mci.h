/*
 * What the WLAN side tells the Bluetooth-coexistence hardware on a channel
 * change: the 2.4 GHz frequency range per bandwidth code, the coexistence
 * channel, the MCI priority bytes, the slot enables, the band and the
 * configuration.
 *
 * The range, channel, priority, slot and configuration calls keep what
 * they were given in the record below (the coexistence hardware's view of
 * the channel), which the coexistence layer and tests read; they program
 * no register.  The band call also records the band and its calls there,
 * and stores a changed band as the WLAN 1 band of the coexistence
 * configuration (whal_coex.h).  Called on the thread that changes the
 * channel.
 */
#pragma once

#include <cstdint>

#define WHAL_COEX_RANGE_CODES 3u
#define WHAL_COEX_FIELD12 0xFFFu

struct whal_coex_hw_rec {
    uint16_t range_low[WHAL_COEX_RANGE_CODES]; /* 12-bit fields per code */
    uint16_t range_high[WHAL_COEX_RANGE_CODES];
    uint32_t range_writes;
    uint32_t coex_chan[2];     /* both coexistence channel slots */
    uint8_t mci_prio[4];       /* bits 8-15 of the four MCI registers */
    uint8_t slot_enable[2][2]; /* bits 0-7 of both registers of slots 0, 1 */
    uint32_t band;             /* last band told (0xFF: none) */
    uint32_t band_calls;
    uint32_t cfg;
    uint32_t cfg_kind;
    uint32_t cfg_calls;
};
const whal_coex_hw_rec *whal_coex_hw_get(void);

/* Range of bandwidth code (0-2; others ignored): 12 bits each. */
void whal_coex_set_wlan_range(uint32_t code, uint32_t low, uint32_t high);
void whal_coex_set_channel(uint32_t chan);
/* Bits 8-15 of MCI register i (0-3; others ignored). */
void whal_coex_mci_prio_set(uint32_t i, uint8_t value);
/* Writes 1 into bits 0-7 of both registers of slot (0 or 1). */
void whal_coex_slot_enable(uint32_t slot);
/* The band the WLAN uses: when it differs from the WLAN 1 band, logs it,
 * stores it and makes the coexistence band unknown (255). */
void whal_mci_set_coex_band(uint32_t band);
void whal_mci_set_coex_cfg(uint32_t cfg, uint32_t kind);
