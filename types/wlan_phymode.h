/*
 * The channel width of a phy mode, the channel record's phy_mode: the WLAN
 * layer's channel helpers and the MAC's channel switch both read it.
 */
#pragma once

#include <cstdint>

#define WLAN_CHWIDTH_HALF 0x1u
#define WLAN_CHWIDTH_QUARTER 0x2u
#define WLAN_PHYMODE_MAX 32u

/* Bandwidth (MHz) of a phy mode, halved or quartered by flags; 0 above 32. */
inline uint32_t wlan_phymode_to_bw_mhz(uint32_t phymode, uint32_t flags)
{
    static constexpr uint16_t bw_mhz[WLAN_PHYMODE_MAX + 1] = {
        20, 20, 20,  20,  20, 20, 40, 40, 20, 40, 80, 20,  40,  80,  160, 160, 20,
        40, 80, 160, 160, 20, 40, 80, 20, 40, 80, 0,  160, 320, 320, 20,  40,
    };
    if (phymode > WLAN_PHYMODE_MAX)
        return 0;
    uint32_t bw = bw_mhz[phymode];
    if (flags & WLAN_CHWIDTH_QUARTER)
        bw /= 4;
    else if (flags & WLAN_CHWIDTH_HALF)
        bw /= 2;
    return bw;
}
