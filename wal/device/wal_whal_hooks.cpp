/*
 * The WAL's operations the MAC abstraction calls, registered at the pdev
 * attach on "WLAN BE": the soc's host scratch-register map, the pdev's
 * transmit configuration words, and the pdev's WHAL handle and PHY and the
 * full reset the channel switch's fallback runs; and the host packet log
 * the PHY/RF layer's per-packet power records go to.
 */
#include "hostif/pktlog/pktlog.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_pdev_ops.h"
#include "whal/whal_scratch_reg.h"
#include "whal/whal_xmit_txpower.h"

static whal_dev *wal_pdev_whal_of(const wal_pdev *pdev) { return pdev->whal; }

static phyrf_phy_ctx *wal_pdev_phy_of(const wal_pdev *pdev) { return pdev->phy; }

static const whal_pdev_ops wal_pdev_ops_for_whal = {wal_pdev_whal_of, wal_pdev_phy_of, wal_dev_reset_hw};

static bool wal_pktlog_class_on(uint32_t event_class)
{
    return pktlog_is_enabled() && pktlog_is_event_enabled(event_class);
}

static const phyrf_tpc_pktlog_ops wal_pktlog_for_tpc = {
    wal_pktlog_class_on, wal_soc_pkt_info_post, wal_soc_pkt_info_post_ext};

void wal_pdev_whal_hooks_register(void)
{
    whal_scratch_reg_index_register(wal_scratch_reg_index);
    whal_xmit_txpower_cfg_register(wlan_pdev_get_txpower_cfg);
    whal_pdev_ops_register(&wal_pdev_ops_for_whal);
    phyrf_tpc_pktlog_register(&wal_pktlog_for_tpc);
}
