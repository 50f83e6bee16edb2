/*
 * The statistics sources the PCIe-radio image's common-built statistics
 * types read (see wal_htt_queue_src.h).
 */
#include "pcie_radio/wal/wal_htt_queue_src.h"

#include <cstring>

wal_hwq_rec wal_hwq_recs[MAC_HWSCH_QUEUES];
wal_tx_de_htt_src wal_tx_de_src0;
uint32_t wal_sfm_ring_words[WAL_SFM_RING_WORDS];
wal_idx_set wal_idx_pdev;
wal_idx_set wal_idx_peer[WAL_IDX_PEERS];

void wal_htt_queue_src_reset(void)
{
    memset(wal_hwq_recs, 0, sizeof wal_hwq_recs);
    memset(&wal_tx_de_src0, 0, sizeof wal_tx_de_src0);
    memset(wal_sfm_ring_words, 0, sizeof wal_sfm_ring_words);
    memset(&wal_idx_pdev, 0, sizeof wal_idx_pdev);
    memset(wal_idx_peer, 0, sizeof wal_idx_peer);
}
