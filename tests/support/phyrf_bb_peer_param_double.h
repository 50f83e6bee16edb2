// The WAL tests' per-peer PHY parameters: a double of hcaBbCmd_phy_908 and
// phyrf_SetPeerParam (tests/wal/phyrf_bb_peer_param_double.cpp, linked
// ahead of the PHY/RF layer's library) that keeps what they were asked
// and, as the image's, answers command 0x908 with the values set last.
// Every test starts with the record and the values cleared.
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

struct phyrf_bb_peer_param_rec {
    uint32_t n908;  /* reads of the current values */
    uint32_t n_set; /* parameters set */
    /* the last set's arguments */
    phyrf_phy_ctx *phy;
    uint32_t cur[4];
    uint32_t sw_peer_id, param, value;
    uint32_t words[4]; /* what command 0x908 answers */
};
const phyrf_bb_peer_param_rec *phyrf_bb_peer_param_get(void);
