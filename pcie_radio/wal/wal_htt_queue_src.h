/*
 * The statistics sources of the PCIe-radio image's WAL for the types its
 * HTT assembles with the common TLV builders (source wal_htt_queue_src):
 *  - per hardware queue of the MAC's scheduler (MAC_HWSCH_QUEUES of them):
 *    20 counters and the words of the queue record's three views (13, 10
 *    and 5 words, view kinds 0, 1 and 2);
 *  - the transmit data engine: ten global counters of the WAL soc (read as
 *    0 while the soc is suspended) and the MAC's two sets of three words;
 *  - the SFM: the MAC's per-ring word set (five words);
 *  - per-index records (WAL_IDX_RECS indexes) of the pdev and of each of
 *    WAL_IDX_PEERS peers (a peer's records count only while it is
 *    present): kinds 0 and 1 each five groups of four words and four
 *    further words; kind 3 twelve single words and two 8-entry arrays.
 * The WAL's paths and the tests fill them; a reset request of the type
 * clears them (the SFM's word set is the hardware's and is not cleared).
 */
#pragma once

#include <cstdint>

#include "chips/pcie/mac.h"

#define WAL_HWQ_CNT_WORDS 20u
#define WAL_HWQ_VIEW0_WORDS 13u
#define WAL_HWQ_VIEW1_WORDS 10u
#define WAL_HWQ_VIEW2_WORDS 5u
struct wal_hwq_rec {
    uint32_t cnt[WAL_HWQ_CNT_WORDS];
    uint32_t view0[WAL_HWQ_VIEW0_WORDS];
    uint32_t view1[WAL_HWQ_VIEW1_WORDS];
    uint32_t view2[WAL_HWQ_VIEW2_WORDS];
};
extern wal_hwq_rec wal_hwq_recs[MAC_HWSCH_QUEUES];

#define WAL_TX_DE_GLOBAL_WORDS 10u
struct wal_tx_de_htt_src {
    uint32_t suspended; /* the soc's suspended state */
    uint32_t global[WAL_TX_DE_GLOBAL_WORDS];
    uint32_t mac_a[3];
    uint32_t mac_b[3];
};
extern wal_tx_de_htt_src wal_tx_de_src0;

#define WAL_SFM_RING_WORDS 5u
extern uint32_t wal_sfm_ring_words[WAL_SFM_RING_WORDS];

#define WAL_IDX_RECS 2u
#define WAL_IDX_PEERS 8u
#define WAL_IDX_SINGLE 12u
struct wal_idx_rec {
    uint32_t groups[2][5][4]; /* kinds 0 and 1 */
    uint32_t further[2][4];
    uint32_t single[WAL_IDX_SINGLE]; /* kind 3 */
    uint32_t arr[2][8];
};
struct wal_idx_set {
    uint32_t present;
    wal_idx_rec rec[WAL_IDX_RECS];
};
extern wal_idx_set wal_idx_pdev;
extern wal_idx_set wal_idx_peer[WAL_IDX_PEERS];

void wal_htt_queue_src_reset(void);
