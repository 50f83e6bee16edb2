/*
 * Test seams of the radar detector: the object the last attach
 * allocated, and the reset that forgets the detector.
 */
#pragma once

#include "phy/phyrf_dfs.h"

/* The detector object the last attach allocated (also when the attach
 * then dropped it from g_dfs_ic), or null. */
ath_dfs *phyrf_dfs_last_object(void);
/* Forgets the detector (g_dfs_ic null), as an image start leaves it. */
void phyrf_dfs_reset(void);
