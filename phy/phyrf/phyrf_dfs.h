/*
 * The radar detector's set-up as the PHY reset path reaches it: the
 * detector's channel record built for a channel or DFS domain change, and
 * the domain selection that enables detection.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Configures the detector of phy for the channel (centre frequencies 1
 * and 2, channel frequency, width code, 40 MHz reference frequency,
 * flag-set selector, two words of the WAL) in DFS domain domain.
 * Returns 0 on success. */
uint32_t phyrf_dfs_configure_channel(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                     uint32_t ref40, uint32_t flag_sel, uint32_t w0, uint32_t w1, uint32_t domain);
/* Selects the domain's tables and enables detection for the DFS context;
 * 0 on success. */
uint32_t phyrf_dfs_Configure(void *dfs_ctx);
