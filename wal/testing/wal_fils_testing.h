/*
 * Test seam of wal_fils: puts every pdev's FILS state back as an image
 * start leaves it, for the tests that run it many times in one process.
 */
#pragma once

#include "wal/wal_fils.h"

/* Switches every pdev's FILS timer off (disarmed when the calling thread
 * armed it; a timer armed on another thread stays marked armed there, for
 * a reset on that thread to disarm) and forgets its vdev, period and
 * counters. */
void wal_fils_reset(void);
