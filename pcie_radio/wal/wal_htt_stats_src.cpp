/*
 * The statistics sources of the PCIe-radio image's WAL (see
 * wal_htt_stats_src.h).
 */
#include "pcie_radio/wal/wal_htt_stats_src.h"

#include <cstring>

wal_pdev_stats wal_pdev_stats0;
uint32_t *wal_stats52_block;
wal_pdev_tx_stats wal_pdev_tx_stats0;
uint64_t wal_pdev_bss_tsf;
wal_mac_hwq_stats wal_mac_hwq_stats0;

void wal_htt_stats_src_reset(void)
{
    memset(&wal_pdev_stats0, 0, sizeof wal_pdev_stats0);
    wal_stats52_block = nullptr;
    memset(&wal_pdev_tx_stats0, 0, sizeof wal_pdev_tx_stats0);
    wal_pdev_bss_tsf = 0;
    memset(&wal_mac_hwq_stats0, 0, sizeof wal_mac_hwq_stats0);
}
