/*
 * The radar detector's set-up entry points (phyrf_dfs.h).  The detector
 * keeps no channel record here: both entry points accept the request and
 * report success without programming the baseband.
 */
#include "phy/phyrf/phyrf_dfs.h"

uint32_t phyrf_dfs_configure_channel(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                     uint32_t ref40, uint32_t flag_sel, uint32_t w0, uint32_t w1, uint32_t domain)
{
    (void)phy, (void)cf1, (void)cf2, (void)freq, (void)width_code, (void)ref40, (void)flag_sel, (void)w0, (void)w1,
        (void)domain;
    return 0;
}

uint32_t phyrf_dfs_Configure(void *dfs_ctx)
{
    (void)dfs_ctx;
    return 0;
}
