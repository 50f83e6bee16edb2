/*
 * The hardware half of a vdev stop: what the vdev's transmit queues still
 * hold once the vdev is stopped.  The vdev stop command asks it on
 * "WLAN RT0" to decide whether the stopped event can go at once or must
 * wait for the queues to drain.
 */
#pragma once

#include <cstdint>

struct wal_vdev;

/* Reports the frames still queued on the TIDs of the vdev's peers:
 * hardware queue depth in *hw_depth, software queue depth in *sw_depth
 * (either may be null).  0;
 * 3 for no vdev (both depths then 0). */
uint32_t wal_vdev_stop_hw(wal_vdev *vdev, uint32_t *hw_depth, uint32_t *sw_depth);

/* Queries so far (tests, dumps). */
uint32_t wal_vdev_stop_hw_calls(void);
