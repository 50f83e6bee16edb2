/*
 * The WAL PHY device's context queries.
 *
 * Called on the WLAN threads by the layers that describe the radios to the
 * host.  It knows only the PHY's index and the frequency ranges
 * every PHY of this chip covers; nothing is read from the board data.
 */
#include "wal/wal_phy.h"
#include "platform/log/wlan_log.h"
#include "platform/util/last_calls.h"
#include "wal/wal_phy_dev_hw.h"

#include <cstddef>

#define WAL_PHY_COUNT 3u

int wal_phy_get_ctx_param(uint32_t phy, uint32_t *out)
{
    if (phy >= WAL_PHY_COUNT || out == nullptr)
        return -1;
    for (uint32_t i = 1; i < WAL_PHY_CTX_PARAM_WORDS; i++)
        out[i] = 0;
    out[offsetof(wal_phy_ctx_param, phy_id) / 4] = phy;
    return 0;
}

/* No debug-log buffers exist before the PHY debug log does: nothing to attach. */
void wal_phy_dev_attach_dbglog(void)
{
}

/* No PHY of this chip reports smart antenna until the PHY attach says so. */
uint32_t wal_phy_smart_antenna_supported(wal_pdev *wp)
{
    (void)wp;
    return 0;
}

/* No attribute kind takes effect: every call is recorded. */
static wal_pdev_attr_call wal_pdev_attr_ring[WAL_PDEV_ATTR_LOG];
static uint32_t wal_pdev_attr_count;

uint32_t wal_pdev_obss_int_config(wal_pdev *pdev, uint32_t kind, uint32_t value)
{
    if (kind == WAL_PDEV_ATTR_OBSS_DET) {
        if (wal_pdev_intf_state *s = wal_pdev_intf(pdev)) {
            WLAN_LOG(5u,
                     3u,
                     "OBSS_INT_DBG obss_detection_enabled = %d pdev_handle->obss_int_info.obss_det_enabled = %d",
                     value,
                     s->obss_det_enabled);
            s->obss_det_enabled = value;
        }
    }
    wal_pdev_attr_ring[wal_pdev_attr_count % WAL_PDEV_ATTR_LOG] = wal_pdev_attr_call{pdev, kind, value};
    wal_pdev_attr_count++;
    return 0;
}

uint32_t wal_pdev_obss_int_calls(wal_pdev_attr_call *out, uint32_t max)
{
    return last_calls_copy(wal_pdev_attr_ring, wal_pdev_attr_count, out, max);
}

void wal_pdev_obss_int_calls_clear(void)
{
    wal_pdev_attr_count = 0;
}

/* ---- interference (AWGN/OBSS) detection timer ------------------------------------- */

#include "wal/wal_pdev.h"

#define WAL_PHY_LOG_MODULE 5u
#define WAL_PHY_LOG_INFO 3u

uint8_t g_wal_awgn_det_cfg[WAL_AWGN_CFG_BYTES] = {80, 98, 10, 10, 96, 2, 7, 7};
uint32_t g_wal_awgn_class_words[5][2];
uint64_t g_wal_awgn_cfg_word;

uint32_t wal_pdev_awgn_timer_ctl(wal_pdev *pdev, uint32_t get, uint32_t enable, uint32_t period_ms)
{
    if (pdev == nullptr)
        return 0;
    WLAN_LOG(WAL_PHY_LOG_MODULE, WAL_PHY_LOG_INFO, "AWGN_INT_DBG  get = 0x%x period = %d inited = %d ", get,
             period_ms, pdev->awgn_timer_armed);
    if (get)
        return pdev->awgn_timer_armed;
    if (pdev->awgn_timer_armed) {
        if (enable)
            return WAL_AWGN_TIMER_ALREADY;
        wal_pdev_intf_timer_disarm(pdev);
        pdev->awgn_timer_armed = 0;
        return 0;
    }
    if (enable) {
        pdev->awgn_period_ms = period_ms != 0 ? period_ms : 100u;
        wal_pdev_intf_timer_arm(pdev, (uint64_t)pdev->awgn_period_ms * 1000u);
        pdev->awgn_timer_armed = 1;
    }
    return 0;
}

void wal_pdev_seg_bitmap_to_bw(uint32_t bitmap, uint32_t *bw)
{
    if (bw == nullptr)
        return;
    if ((bitmap & 0xFFu) == 0)
        *bw = 5;
    else if (bitmap & 0xF0u)
        *bw = 3;
    else if (bitmap & 0x0Cu)
        *bw = 2;
    else
        *bw = (bitmap >> 1) & 1u;
}

/* ---- radar detector programming ------------------------------------------------------ */

static wal_phy_prog_dfs_rec g_wal_prog_dfs;

void wal_phy_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flag)
{
    if (pdev == nullptr || chan == nullptr)
        return;
    WLAN_LOG(5u, 2u, "PROG_DFS: operating bw:%d", (uint32_t)chan->phy_mode);
    g_wal_prog_dfs.count++;
    g_wal_prog_dfs.mhz = chan->mhz;
    g_wal_prog_dfs.phy_mode = chan->phy_mode;
    g_wal_prog_dfs.flag = flag;
}

const wal_phy_prog_dfs_rec *wal_phy_prog_dfs_last(void) { return &g_wal_prog_dfs; }
