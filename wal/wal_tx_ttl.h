/*
 * The transmit time-to-live check of the TIDs a schedule command serves.
 *
 * Called by the scheduler's dispatch on "WLAN_SCHED0" for each user's TID.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

/* Drops the MSDUs of tid whose time to live has expired and returns how
 * many it dropped.  No frame of this image carries an expiry time, so it
 * drops nothing and returns 0. */
uint32_t tx_send_ttl_check(wal_pdev *pdev, wal_tid *tid);
