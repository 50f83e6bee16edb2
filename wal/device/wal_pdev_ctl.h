/*
 * The host's CTL block push as the WAL device hands it on: each fragment
 * goes to the board-data object of the pdev's transceiver, which keeps the
 * push (phyrf_ctl.h).  Runs on the thread of the host's command; no lock.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Hands one fragment (len bytes, its header included) to the PHY's CTL
 * engine and returns the push state it reports afterwards: 2 when this
 * fragment completed a block that is now the CTL data. */
uint32_t wal_pdev_ctl_blob_push(wal_pdev *pdev, const uint8_t *frag, uint32_t len);
