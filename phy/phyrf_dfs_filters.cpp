/*
 * The radar detector's filter start as its attach calls it
 * (dfs_init_radar_filters_run in phyrf_dfs.cpp).  It sits in a file of its
 * own so that a test can link its own ahead of the PHY/RF layer's library.
 */
#include "phy/phyrf_dfs.h"

int dfs_init_radar_filters(dfs_ic *ic, dfs_radar_info *info)
{
    (void)ic, (void)info;
    return dfs_init_radar_filters_run();
}
