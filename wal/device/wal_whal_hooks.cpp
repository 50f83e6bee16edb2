/*
 * The WAL's operations the MAC abstraction calls, registered at the pdev
 * attach on "WLAN BE": the soc's host scratch-register map, the pdev's
 * transmit configuration words, and the pdev's WHAL handle and PHY and the
 * full reset the channel switch's fallback runs; and the host packet log
 * the PHY/RF layer's per-packet power records go to.
 */
#include "hostif/pktlog/pktlog.h"
#include "phy/dbg/phyrf_debug_feature.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_cbc.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "wal/wal_beacon.h"
#include "wal/wal_cal_frame.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_pdev_ops.h"
#include "whal/whal_recv_recipes.h"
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

/* The calibration runs' reset, PHY power and home-channel records. */
static wal_pdev *wal_cal_pdev(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    return wal_phy_pdev_get(phy_id, &pdev) ? pdev : nullptr;
}

/* The PHY's MAC handle is the MAC abstraction's device of its MAC: the
 * cold calibration resets through it before any pdev exists. */
static uint32_t wal_cal_reset_hw(void *mac_handle, const wal_channel *chan, uint32_t switch_type, uint32_t flags,
                                 uint32_t cause, uint32_t reason)
{
    if (mac_handle == nullptr)
        return 0;
    return wal_dev_reset_hw(static_cast<whal_dev *>(mac_handle), chan, switch_type, flags, cause, reason);
}

static void *wal_cal_pdev_of(uint32_t phy_id) { return wal_cal_pdev(phy_id); }

static void wal_cal_set_home(void *pdev, const wal_channel *chan, uint32_t flag)
{
    wal_set_home_channel(static_cast<wal_pdev *>(pdev), chan, flag);
}

static void wal_cal_cur_chan(void *pdev, wal_channel *out) { *out = static_cast<wal_pdev *>(pdev)->cur_chan; }

static const phyrf_cbc_wal_ops wal_ops_for_cal = {
    wal_cal_reset_hw, wal_phy_TurnPhyOff, wal_phy_TurnPhyOn, wal_cal_pdev_of, wal_cal_set_home, wal_cal_cur_chan};

/* The PHY debug command's on/off sequence test: the receive stops of the
 * PHY's pdev (the PCU stop does not wait for the PHY-off acknowledgement:
 * the PHY is off by then). */
#define WAL_ONOFF_PCU_STOP_REASON 3u
static void wal_onoff_stop_pcu_rx(uint32_t phy_id)
{
    wal_pdev *pdev = wal_cal_pdev(phy_id);
    if (pdev != nullptr && pdev->whal != nullptr)
        (void)whalStopPcuReceive(pdev->whal, WAL_ONOFF_PCU_STOP_REASON, 0);
}

static void wal_onoff_stop_rx_dma(uint32_t phy_id) { (void)wal_phy_rx_dma_stop(phy_id); }

static const phyrf_debug_phy_onoff_ops wal_ops_for_onoff = {
    wal_phy_TurnPhyOff, wal_phy_TurnPhyOn, wal_onoff_stop_pcu_rx, wal_onoff_stop_rx_dma};

/* The temperature recalibration's pause, device reset and resume of the
 * PHY's pdev; the pause is the PHY module's (3). */
#define WAL_CAL_TEMP_PAUSE_MODULE 3u
static void wal_cal_temp_pause(void *pdev)
{
    wal_pdev_tx_pause_req_send(static_cast<wal_pdev *>(pdev), WAL_CAL_TEMP_PAUSE_MODULE);
}
static void wal_cal_temp_resume(void *pdev)
{
    wal_pdev_tx_unpause_req_send(static_cast<wal_pdev *>(pdev), WAL_CAL_TEMP_PAUSE_MODULE);
}
/* The reset funnel takes the type as its mode; the flags ride with the
 * reason's calibration reset. */
static uint32_t wal_cal_temp_reset(void *pdev, uint32_t type, uint32_t flags, uint32_t reason)
{
    (void)flags;
    return _wal_dev_reset(static_cast<wal_pdev *>(pdev), type, reason);
}
static const phyrf_cal_temp_ops wal_ops_for_cal_temp = {
    wal_cal_pdev_of, wal_cal_temp_pause, wal_cal_temp_resume, wal_cal_temp_reset};

void wal_cal_hooks_register(void)
{
    phyrf_cbc_wal_ops_register(&wal_ops_for_cal);
    (void)phyrf_cal_temp_ops_register(&wal_ops_for_cal_temp);
}

void wal_pdev_whal_hooks_register(void)
{
    phyrf_debug_phy_onoff_ops_register(&wal_ops_for_onoff);
    wal_cal_hooks_register();
    whal_scratch_reg_index_register(wal_scratch_reg_index);
    whal_xmit_txpower_cfg_register(wlan_pdev_get_txpower_cfg);
    whal_pdev_ops_register(&wal_pdev_ops_for_whal);
    phyrf_tpc_pktlog_register(&wal_pktlog_for_tpc);
    (void)phyrf_cal_pktlog_register(&wal_pktlog_for_tpc);
}
