/*
 * Small routines the PHY/RF modules share: the sub-channel centres of a
 * channel and the look-up of the baseband's hardware-mode record of a PHY
 * RF mode.  They keep no state and take no lock.
 */
#pragma once

#include <cstdint>

struct wal_channel;

/* Fills out[7] from the channel: [0] the centre, [1] the primary 20 MHz
 * centre, [2] the other 20 MHz half of the primary 40, [3] the primary 40
 * centre, [4] a 40 MHz centre next to the centre, [5] the primary 80 and
 * [6] the primary 160 centre ([5] and [6] untouched below 80 MHz). */
void phyrf_GetSubchanCenters(const wal_channel *chan, uint16_t out[7]);

/* The baseband's hardware-mode record of mode (0 to 7); above 7 an error
 * trace and no record, which callers treat as an absent mode. */
const uint8_t *phyrf_GetHwModeRecord(uint32_t mode);
