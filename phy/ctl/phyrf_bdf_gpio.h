/*
 * The board's channel-dependent GPIO settings: a table of the common
 * section (six entries of 20 bytes; an entry whose lowest frequency is 0
 * ends it) whose entries whose frequency range holds the channel's centre
 * are configured and driven through the TLMM driver.  The table comes
 * with the board image: each entry is read through the bounded view.
 * Runs on the PHY/RF layer's thread at the channel set-up.
 */
#pragma once

#include <cstdint>

struct wal_channel;

#define PHYRF_BDF_GPIO_TABLE_AT 27724u
#define PHYRF_BDF_GPIO_ENTRIES 6u
#define PHYRF_BDF_GPIO_ENTRY_BYTES 20u

/* The TLMM configuration word of an entry: bits 4-13 GPIO number, 0-3
 * function, bit 14 direction, 15-16 pull, 17-20 drive strength. */
uint32_t phyrf_bdf_GpioConfigWord(uint32_t gpio, uint32_t func, uint32_t dir, uint32_t pull, uint32_t drive);
/* Configures and drives the GPIO of every entry whose range holds the
 * channel's centre frequency: the result of the last GPIO step (0 when no
 * entry applied). */
int32_t phyrf_bdf_ApplyGpioForFreq(const wal_channel *chan);
