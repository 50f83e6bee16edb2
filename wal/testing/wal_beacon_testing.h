/*
 * Test seams of wal_beacon: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_beacon.h"

/* Forgets the beacon state of every vdev and pdev (tests, WLAN off). */
void wal_vdev_bcn_state_reset(void);

void wal_home_chan_reset(void);

/* The MAC's history, its next write index and home flag (tests). */
const wal_home_chan_ent *wal_home_chan_hist(uint32_t mac_id, uint32_t *next_idx, uint8_t *home_flag);
