/*
 * Test seams of the radar detector: the radar filter initialisation's
 * result, and the reset that forgets the detector.
 */
#pragma once

#include "phy/phyrf_dfs.h"

/* A refusal (non-zero) dfs_init_radar_filters gives from now on instead
 * of starting the filters; 0, as at start, starts them. */
void phyrf_dfs_filter_init_result_set(int result);
/* Calls of dfs_init_radar_filters so far. */
uint32_t phyrf_dfs_filter_init_calls(void);
/* The detector object the last attach allocated (also when the attach
 * then dropped it from g_dfs_ic), or null. */
ath_dfs *phyrf_dfs_last_object(void);
/* Forgets the detector (g_dfs_ic null), as an image start leaves it. */
void phyrf_dfs_reset(void);
