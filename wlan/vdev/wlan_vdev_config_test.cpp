/*
 * The developer test entry of the vdev manager.
 *
 * Reached from the unit-test command on "WLAN RT0"; every argument is the
 * caller's, so the vdev is looked up through the checked lookup and every
 * index a test uses is bounded before it is used.  The tests built here
 * set the vdev's null-to-AP bitmap, its per-AC software retry thresholds
 * and aggregation size, switch the per-peer per-TID QoS configuration off,
 * set the WMI page-fault log switch, the off-channel manager's minimum
 * request duration and channel-switch time, the home-channel quotas, the
 * active links of the vdev's multi-link BSS and
 * the multi-channel low-latency mode, and change the vdev's bandwidth;
 * the other numbers only log the entry.
 */
#include "wlan/wlan_vdev_config_test.h"

#include "platform/log/wlan_log.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_bw_change.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_schedule.h"

#define CFG_TEST_LOG_MODULE 20u
#define CFG_TEST_LOG_INFO 3u
#define CFG_TEST_LOG_ERR 1u

/* Test numbers that do nothing. */
#define CFG_TEST_NOPS ((1u << 4) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 13) | (1u << 14) | (1u << 16))

/* The dynamic scheduler's module of the low-latency mode. */
#define CFG_TEST_LL_DYN_SCH_MODULE 6u
#define CFG_TEST_WMM_ACS 4u
/* The longest channel-switch time test 18 takes: one beacon interval of
 * 100 TU; the off-channel scheduler adds it to every planned switch. */
#define CFG_TEST_CHAN_SWITCH_MAX_US 102400u

static uint32_t g_pf_log;

/* Test 1: the retry threshold of one AC and type, as the host's software
 * retry command sets it (never above the device's). */
static uint32_t test_sw_retry(wlan_vdev *vdev, uint32_t nargs, const uint32_t *args)
{
    if (nargs != 4 || (vdev->vdev_state & WLAN_VDEV_STATE_UP) || vdev->wal_vdev_ptr == nullptr)
        return 14;
    const uint32_t ac = args[1], type = args[2], th = args[3];
    WLAN_LOG(CFG_TEST_LOG_MODULE,
             CFG_TEST_LOG_INFO,
             "wlan_vdev_unit_test: vdev_id = %d, custom_sw_retry_th_cmd, ac %d sw_retry_type = %d sw_retry_th = %d",
             vdev->vdev_id,
             ac,
             type,
             th);
    if (ac >= CFG_TEST_WMM_ACS || type > 1)
        return 14;
    const uint32_t dev_th = type == 1 ? WAL_PDEV_AGG_RETRY_TH : WAL_PDEV_NON_AGG_RETRY_TH;
    wal_vdev_set_sw_retry_th(vdev->wal_vdev_ptr, ac, type, th < dev_th ? th : dev_th);
    return 0;
}

/* Test 20: the device's multi-channel low-latency mark on every MAC; the
 * dynamic scheduler stands aside while it is set, and a MAC already on two
 * channels enters or leaves the mode at once. */
static uint32_t test_mcc_ll(uint32_t enable)
{
    WLAN_LOG(CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "enable mcc ll mode = %d", enable);
    const uint32_t on = enable != 0 ? 1u : 0u;
    resmgr *rm = resmgr_get();
    for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++) {
        wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(mac);
        if (m == nullptr)
            continue;
        m->ll_capable = on;
        wlan_pdev *pd = g_pdev_p != nullptr ? wlan_get_pdev(g_pdev_p, mac) : nullptr;
        if (rm != nullptr && pd != nullptr && pd->wal_dev != nullptr)
            resmgr_dyn_sch_module_enable(rm, pd->wal_dev, 1, on ^ 1u, CFG_TEST_LL_DYN_SCH_MODULE);
        if (pd != nullptr && wlan_vdev_mac_is_multi_chan(pd))
            (void)wlan_vdev_ll_mode_set(mac, on);
    }
    return 0;
}

/* Test 8: asks the vdev's ML BSS for the active links of the bitmap with
 * the anchor link (255 none) as one more request of the MLO manager's
 * queue, which refuses a bitmap without valid links when it runs it.  The
 * log names the ML BSS by its slot. */
static uint32_t test_active_links(wlan_vdev *vdev, uint32_t bitmap, uint32_t anchor)
{
    const mlomgr_vdev_mlo_info *mi = wlan_vdev_mlo_ctx(vdev);
    mlomgr_ml_bss *b = mi != nullptr ? mi->ml_bss : nullptr;
    WLAN_LOG(
        CFG_TEST_LOG_MODULE,
        CFG_TEST_LOG_INFO,
        "wlan_vdev_unit_test: mlo_set_active_link_bitmap ml_bss = 0x%x, active_bitmap = 0x%x, anchor_link_id = 0x%x",
        b != nullptr ? (uint32_t)b->slot : 0xFFFFFFFFu,
        bitmap,
        anchor);
    if (b == nullptr || !b->in_use || anchor > 0xFFu)
        return 14;
    if (mlomgr_queue_link_bitmap(b, bitmap, anchor) != 0)
        return 14;
    mlomgr_process_link_bitmap_requests(b);
    return 0;
}

/* Test 18: the channel-switch time every MAC's off-channel scheduler
 * plans its switches with. */
static uint32_t test_chan_switch_time(uint32_t us)
{
    WLAN_LOG(CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "wlan_vdev_unit_test: config channel_change_time = %d", us);
    resmgr *rm = resmgr_get();
    if (rm == nullptr || rm->ocm == nullptr || us > CFG_TEST_CHAN_SWITCH_MAX_US)
        return 14;
    for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++) {
        resmgr_ocs *ocs = resmgr_ocm_ocs_of_mac(rm->ocm, mac);
        if (ocs != nullptr)
            ocs->chan_switch_us = us;
    }
    return 0;
}

/* Test 19: the quota of the vdev's home channel and, with another home
 * channel of its MAC named, the rest of the total for that one; the
 * resource manager refuses the pair whole when either is not a home
 * channel or the split is out of its bounds. */
static uint32_t test_chan_quota(wlan_vdev *vdev, uint32_t quota, uint32_t other_mhz)
{
    WLAN_LOG(CFG_TEST_LOG_MODULE,
             CFG_TEST_LOG_INFO,
             "wlan_vdev_unit_test: vdev_id = %d config channel quota = %d",
             vdev->vdev_id,
             quota);
    resmgr *rm = resmgr_get();
    wal_pdev *pdev = vdev->wal_vdev_ptr != nullptr ? vdev->wal_vdev_ptr->pdev : nullptr;
    if (rm == nullptr || rm->cfg == nullptr || pdev == nullptr || vdev->bss_info == nullptr ||
        quota > rm->cfg->total_quota || other_mhz > 0xFFFFu)
        return 14;
    resmgr_ch_param e[2] = {};
    e[0].chan_mhz = vdev->bss_info->chan_mhz;
    e[0].value = quota;
    e[1].chan_mhz = (uint16_t)other_mhz;
    e[1].value = rm->cfg->total_quota - quota;
    resmgr_set_ch_param(rm, pdev, e, RESMGR_CH_PARAM_QUOTA, other_mhz != 0 ? 2u : 1u);
    return 0;
}

uint32_t wlan_vdev_cfg_test_pf_log(void) { return g_pf_log; }

uint32_t wlan_vdev_config_test(uint32_t nargs, const uint32_t *args, uint32_t vdev_id)
{
    wlan_vdev *vdev = g_pdev_p != nullptr ? wlan_vdev_find_vdev(g_pdev_p, vdev_id) : nullptr;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(CFG_TEST_LOG_MODULE, CFG_TEST_LOG_ERR, "wlan_vdev_config_test: vdev is NULL");
        return 14;
    }
    if (args == nullptr || nargs == 0)
        return 14;
    auto arg = [nargs, args](uint32_t i) { return i < nargs ? args[i] : 0u; };
    const uint32_t test = args[0];
    WLAN_LOG(CFG_TEST_LOG_MODULE,
             CFG_TEST_LOG_INFO,
             "wlan_vdev_config_test: vdev_id = %d, test_cmd = %d, args[1] = %d, args[2] = %d, num_args = %d",
             vdev_id,
             test,
             arg(1),
             arg(2),
             nargs);
    if (test > WLAN_VDEV_CFG_TEST_MAX || (CFG_TEST_NOPS >> test) & 1u)
        return 14;
    switch (test) {
    case WLAN_VDEV_CFG_TEST_NO_NULL_TO_AP:
        vdev->no_null_to_ap_bitmap = arg(2) != 0 ? arg(1) : 0u;
        WLAN_LOG(CFG_TEST_LOG_MODULE,
                 CFG_TEST_LOG_INFO,
                 "no_null_to_ap_bitmap=0x%x en=%d",
                 vdev->no_null_to_ap_bitmap,
                 arg(2));
        return 0;
    case WLAN_VDEV_CFG_TEST_AGGR_SIZE: {
        const uint32_t ac = arg(2);
        if (ac >= WLAN_VDEV_AGGR_ACS || vdev_id >= 32 || arg(1) > WLAN_VDEV_AGGR_TX_MAX)
            return 14;
        wlan_vdev_misc_rec_get()->aggr[vdev_id].tx_ac[ac] = (uint16_t)arg(1);
        WLAN_LOG(CFG_TEST_LOG_MODULE,
                 CFG_TEST_LOG_INFO,
                 "wlan_vdev_unit_test: vdev_id = %d, custom_aggr_size_cmd, subfram %d ac = %d",
                 vdev_id,
                 arg(1),
                 ac);
        return 0;
    }
    case WLAN_VDEV_CFG_TEST_SW_RETRY: return test_sw_retry(vdev, nargs, args);
    case WLAN_VDEV_CFG_TEST_PEER_TID_QOS:
        if (arg(1) != WLAN_VDEV_CFG_TEST_QOS_DISABLE)
            return 14;
        WLAN_LOG(
            CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "wlan_vdev_unit_test: disable QoS per peer per tid configuration");
        return 0;
    case WLAN_VDEV_CFG_TEST_MIN_REQ_DUR: {
        resmgr *rm = resmgr_get();
        WLAN_LOG(CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "wlan_vdev_unit_test: config min_req_dur = %d", arg(1));
        if (rm == nullptr)
            return 14;
        resmgr_ocm_set_chan_time(rm, 0, arg(1) & 0xFFFFu);
        resmgr_ocm_set_chan_time(rm, 1, arg(1) & 0xFFFFu);
        return 0;
    }
    case WLAN_VDEV_CFG_TEST_ACTIVE_LINKS: return test_active_links(vdev, arg(1), nargs > 2 ? arg(2) : 0xFFu);
    case WLAN_VDEV_CFG_TEST_CHAN_SWITCH: return test_chan_switch_time(arg(1));
    case WLAN_VDEV_CFG_TEST_CHAN_QUOTA: return test_chan_quota(vdev, arg(1), arg(2));
    case WLAN_VDEV_CFG_TEST_MCC_LL: return test_mcc_ll(arg(1));
    case WLAN_VDEV_CFG_TEST_BW:
        /* The bandwidth change checks the width and the vdev's state. */
        WLAN_LOG(CFG_TEST_LOG_MODULE,
                 CFG_TEST_LOG_INFO,
                 "wlan_vdev_unit_test: update vdev bandwidth setting: vdev_id=%d ieee_link_id=%d leakyap_detect=%d",
                 vdev_id,
                 nargs == 4 ? arg(3) : 0xFFu,
                 nargs > 2 ? arg(2) : 0u);
        wlan_vdev_change_bw_with_notify(vdev, arg(1));
        return 0;
    case WLAN_VDEV_CFG_TEST_PF_LOG:
        g_pf_log = arg(1);
        WLAN_LOG(
            CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "wlan_vdev_unit_test: g_wmi_cmd_enable_pf_log = 0x%x", g_pf_log);
        return 0;
    default: return 14;
    }
}
