/*
 * The developer test entry of the vdev manager.
 *
 * Reached from the unit-test command on "WLAN RT0"; every argument is the
 * caller's, so the vdev is looked up through the checked lookup and every
 * index a test uses is bounded before it is used.  The tests built here
 * set the vdev's null-to-AP bitmap, its per-AC aggregation size and the
 * WMI page-fault log switch; the other numbers only log the entry.
 */
#include "wlan/wlan_vdev_config_test.h"

#include "platform/log/wlan_log.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"

#define CFG_TEST_LOG_MODULE 20u
#define CFG_TEST_LOG_INFO 3u
#define CFG_TEST_LOG_ERR 1u

/* Test numbers that do nothing. */
#define CFG_TEST_NOPS ((1u << 4) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 13) | (1u << 14) | (1u << 16))

static uint32_t g_pf_log;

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
    case WLAN_VDEV_CFG_TEST_PF_LOG:
        g_pf_log = arg(1);
        WLAN_LOG(
            CFG_TEST_LOG_MODULE, CFG_TEST_LOG_INFO, "wlan_vdev_unit_test: g_wmi_cmd_enable_pf_log = 0x%x", g_pf_log);
        return 0;
    default: return 0;
    }
}
