/*
 * Test seam of the baseband commands: the records of the commands no
 * baseband operation receives (the frames the baseband receives are in its
 * journal, hca_testing.h).
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* The per-peer PHY parameter calls: count of command 0x908 and of the
 * setter, and the setter's last arguments. */
struct phyrf_bb_peer_param_rec {
    uint32_t n908;
    uint32_t n_set;
    phyrf_phy_ctx *phy;
    uint32_t cur[4];
    uint32_t sw_peer_id, param, value;
    uint32_t words[4]; /* what command 0x908 answers */
};
/* The record; a test clears it. */
phyrf_bb_peer_param_rec *phyrf_bb_peer_param_get(void);
