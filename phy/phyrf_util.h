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

/* The record's fields every reader takes (little-endian): the flags word,
 * whose first byte has bit 0 set for a present mode and which the board
 * data's attach sets to 255 for a mode the board does not have; the option
 * word (bit 0: the mode's band is 5/6 GHz); the 2.4 GHz transmit and
 * receive chain masks and those of the other bands (16 bits each); the
 * channel-width class (32 bits: 0 20 MHz, 1 40, 2 80, 3 160, above 320). */
#define PHYRF_HWM_ABSENT 255u
#define PHYRF_HWM_PRESENT_BIT 0x01u
#define PHYRF_HWM_OPTION_AT 4u
#define PHYRF_HWM_OPTION_5G 0x01u
#define PHYRF_HWM_MASKS_2G_AT 8u
#define PHYRF_HWM_MASKS_5G_AT 12u
#define PHYRF_HWM_WIDTH_AT 16u
/* Whether rec is a present mode: bit 0 of its flags byte set and not the
 * board's absent marker (whose low byte has bit 0 set too). */
bool phyrf_HwModeIsPresent(const uint8_t *rec);
/* The record's transmit chain mask of its band (0 for no record). */
uint16_t phyrf_HwModeTxMask(const uint8_t *rec);
/* The record's widest channel in MHz (0 for no record). */
uint16_t phyrf_HwModeWidthMhz(const uint8_t *rec);
