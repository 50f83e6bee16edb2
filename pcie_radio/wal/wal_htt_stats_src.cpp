/*
 * The statistics sources of the PCIe-radio image's WAL (see
 * wal_htt_stats_src.h).
 */
#include "pcie_radio/wal/wal_htt_stats_src.h"

#include <cstring>

#include "pcie_radio/wal/wal_htt_queue_src.h"

wal_pdev_stats wal_pdev_stats0;
wal_pdev_rx_stats wal_pdev_rx_stats0;
uint32_t *wal_stats52_block;
wal_pdev_tx_stats wal_pdev_tx_stats0;
uint64_t wal_pdev_bss_tsf;
wal_mac_hwq_stats wal_mac_hwq_stats0;
const uint32_t wal_srng_group_rings[WAL_SRNG_GROUPS] = {28, 4, 7, 5};
wal_srng_info wal_srng_tbl[WAL_SRNG_GROUPS][WAL_SRNG_GROUP_MAX];
wal_srng_publish wal_srng_pub;

void wal_htt_stats_src_reset(void)
{
    memset(&wal_pdev_stats0, 0, sizeof wal_pdev_stats0);
    memset(&wal_pdev_rx_stats0, 0, sizeof wal_pdev_rx_stats0);
    wal_stats52_block = nullptr;
    memset(&wal_pdev_tx_stats0, 0, sizeof wal_pdev_tx_stats0);
    wal_pdev_bss_tsf = 0;
    memset(&wal_mac_hwq_stats0, 0, sizeof wal_mac_hwq_stats0);
    memset(wal_srng_tbl, 0, sizeof wal_srng_tbl);
    memset(&wal_srng_pub, 0, sizeof wal_srng_pub);
    wal_htt_queue_src_reset();
}
