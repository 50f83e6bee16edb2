/*
 * A channel as the pdev keeps it (its current and home channel), and as
 * the MAC's reset and channel switch are given it.
 */
#pragma once

#include <cstdint>

struct wal_channel {
    uint16_t mhz;
    uint16_t band_center_freq1;
    uint16_t band_center_freq2;
    uint8_t band; /* WAL_CHAN_BAND_* */
    uint8_t phy_mode;
    uint32_t flags;
};
static_assert(sizeof(wal_channel) == 12, "channel record is three words");

#define WAL_CHAN_BAND_2G 0x1u
#define WAL_CHAN_BAND_5G 0x10u
/* Frequencies from this one on are not 2.4 GHz. */
#define WAL_CHAN_5G_FIRST_MHZ 3000u
