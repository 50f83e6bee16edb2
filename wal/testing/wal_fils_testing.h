/*
 * Test seam of wal_fils: puts every pdev's FILS state back as an image
 * start leaves it, for the tests that run it many times in one process.
 */
#pragma once

#include "wal/wal_fils.h"

/* Switches every pdev's FILS timer off (disarmed when the calling thread
 * armed it) and forgets its vdev, period and counters. */
void wal_fils_reset(void);
