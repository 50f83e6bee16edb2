/*
 * Test seams of wal_mlo_dev: the resets that put its state back as an image
 * start leaves it, for the tests that run it many times in one process.
 */
#pragma once

#include "wal/wal_mlo_dev.h"

/* Forgets the counts of the host's multi-link set-ups, readies and
 * standbys and of the recoveries, with their last pdevs. */
void wal_mlo_host_steps_reset(void);
