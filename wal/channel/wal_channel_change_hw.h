/*
 * Channel tables beside the channel change: the centre frequency of the
 * 40, 80 or 160 MHz channel that holds a 20 MHz primary, and the phy mode
 * of a PHY family and bandwidth on a channel's band.
 *
 * Ranging builds the channel of a ranging exchange with them, from any
 * thread: the tables are read-only and every lookup is bounded, so any
 * frequency, family or bandwidth a peer or the host names gets an answer
 * (0, the frequency itself or 33) and never an index past a table.
 */
#pragma once

#include <cstdint>

struct wal_channel;

/* 80 and 160 MHz: the centre of the channel whose primary is mhz; 0 when
 * the primary is not in the table. */
uint32_t wal_chan_center_freq_80(uint32_t mhz);
uint32_t wal_chan_center_freq_160(uint32_t mhz);
/* 40 MHz in 5 and 6 GHz: the centre; mhz itself when not in the table. */
uint32_t wal_chan_center_freq_40(uint32_t mhz);
/* 40 MHz in 2.4 GHz: primaries 2412 to 2457 MHz have the secondary above
 * (centre mhz + 10); every other frequency is returned unchanged. */
uint32_t wal_chan_center_freq_40_2g(uint32_t mhz);

/* Bandwidth codes of the phy-mode lookup. */
#define WAL_PHY_BW_LEGACY 0u
#define WAL_PHY_BW_20 1u
#define WAL_PHY_BW_40 2u
#define WAL_PHY_BW_80 3u
#define WAL_PHY_BW_160 4u
#define WAL_PHY_FAMILIES 6u
#define WAL_PHY_BWS 5u
/* No phy mode for that family and bandwidth on that band. */
#define WAL_PHY_MODE_NONE 33u

/* The phy mode of family (0-5) and bw (0-4) on chan's band (2.4 GHz up to
 * 2999 MHz, else 5/6 GHz); WAL_PHY_MODE_NONE for a family above 5, a
 * bandwidth above 4 or no channel. */
uint32_t wal_phy_mode_lookup(const wal_channel *chan, uint32_t family, uint32_t bw);
