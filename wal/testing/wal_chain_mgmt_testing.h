/*
 * Test seams of wal_chain_mgmt: the reset that puts the home-channel
 * history back as an image start leaves it, and the history's read-out,
 * for the tests that run it many times in one process.
 */
#pragma once

#include <cstdint>

#include "wal/wal_beacon.h"
#include "wal/wal_chain_mgmt.h"

void wal_home_chan_reset(void);

/* The MAC's history, its next write index and home flag (tests). */
const wal_home_chan_ent *wal_home_chan_hist(uint32_t mac_id, uint32_t *next_idx, uint8_t *home_flag);
