// The WHAL tests' radar filter start: a double of dfs_init_radar_filters
// (tests/whal/phyrf_dfs_filters_double.cpp, linked ahead of the PHY/RF
// layer's library) that starts the filters as the image does, or gives the
// refusal a test sets; every test starts with none set.
#pragma once

/* A refusal (non-zero) the filter start gives from now on, in this test,
 * instead of starting the filters; 0 starts them. */
void phyrf_dfs_filters_refusal_set(int result);
