/*
 * The uplink power-control computation.  See wal_rx_ul_tpc.h.
 */
#include "wal/wal_rx_ul_tpc.h"

int32_t wal_rx_ul_tpc_calc(wal_pdev *pdev, uint32_t mcs, uint32_t nss, int32_t rssi, uint32_t headroom)
{
    (void)pdev, (void)mcs, (void)nss, (void)rssi, (void)headroom;
    return 0;
}
