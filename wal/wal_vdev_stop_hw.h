/*
 * The hardware half of a vdev stop: what the vdev's transmit queues still
 * hold once the vdev is stopped.  The vdev stop command asks it on
 * "WLAN RT0" to decide whether the stopped event can go at once or must
 * wait for the queues to drain.
 */
#pragma once

#include <cstdint>

struct wal_vdev;

/* Reports the frames still queued for the vdev: hardware queue depth in
 * *hw_depth, software queue depth in *sw_depth (either may be null).  0;
 * 3 for no vdev (both depths then 0). */
uint32_t wal_vdev_stop_hw(wal_vdev *vdev, uint32_t *hw_depth, uint32_t *sw_depth);

/* Until the transmit queues exist the depths are a table by vdev id that
 * the model (and tests) fill; ids outside the table report 0. */
#define WAL_VDEV_STOP_HW_VDEVS 32u
void wal_vdev_stop_hw_depth_set(uint32_t vdev_id, uint32_t hw_depth, uint32_t sw_depth);
/* Queries so far (tests, dumps). */
uint32_t wal_vdev_stop_hw_calls(void);
