/*
 * Test seams of wal_peer: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_peer.h"

void wal_reo_err_inj_reset(void);
/* Forgets the soc and pdev peer state (the pools stay: they live as long
 * as the image).  Tests and WLAN off. */
void wal_peer_state_reset(void);

/* The index in a pdev's peer-state pools (wal_pdev_peer_state) of the
 * peer event registrations' records. */
uint32_t wal_peer_evt_pool_index(void);

/* Forgets which flow numbers the hardware holds (tests and WLAN off). */
void wal_peer_tid_state_reset(void);

/* Forgets the shared dummy buffer and the lock's record (tests, WLAN off). */
void wal_tid_dummy_state_reset(void);

void wal_peer_create_state_reset(void);
/* Forgets the classifier commands' buffer (it lives in the soc arena a
 * test sets up). */
void wal_peer_tcl_cmd_reset(void);
