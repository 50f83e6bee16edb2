/*
 * vdev miscellany.
 *
 * The WLAN module init calls wlan_vdev_misc_init once on "WLAN RT0".  It
 * only builds the zeroed table (soc arena); FILS discovery and the other
 * commands fill its rows.
 */
#include "wlan/wlan_vdev_misc.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

uint8_t *wlan_vdev_misc_init(wlan_ctx *dev, uint32_t per_vdev_bytes)
{
    (void)dev;
    if (per_vdev_bytes == 0)
        return nullptr;
    uint32_t bytes = WLAN_VDEV_MISC_SLOTS * per_vdev_bytes;
    auto *t = static_cast<uint8_t *>(cmnos_allocram_soc_arena(bytes));
    memset(t, 0, bytes);
    return t;
}

/* ---- FILS discovery period ------------------------------------------------------ */


static uint32_t wlan_vdev_fils_periods[WLAN_VDEV_MISC_SLOTS];

void wlan_vdev_fils_set_period(wlan_vdev *vdev, uint32_t period_us)
{
    if (vdev != nullptr && vdev->vdev_id < WLAN_VDEV_MISC_SLOTS)
        wlan_vdev_fils_periods[vdev->vdev_id] = period_us;
}

uint32_t wlan_vdev_fils_period(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_MISC_SLOTS ? wlan_vdev_fils_periods[vdev->vdev_id] : 0;
}

/* ---- the miscellaneous vdev commands -------------------------------------------- */

/*
 * The host's miscellaneous vdev commands (keep-alive, TSF, quiet period,
 * ARP statistics, MAC address, off-channel limit, aggregation, retries,
 * WFA test configuration, statistics, power, peer groups, LTF key seed,
 * spatial reuse, UL OFDMA triggers, multi-link link information).  Each
 * finds its vdev through the checked lookup and does nothing more: the
 * features behind them are not built.
 */
static wlan_vdev *wlan_vdev_misc_cmd_vdev(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return nullptr;
    const uint32_t id = (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
    return wlan_vdev_find_vdev(g_pdev_p, id);
}

#define WLAN_VDEV_MISC_CMD(name)                                     \
    void name(const wmi_parsed_ent *cmd, uint32_t len)               \
    {                                                                \
        (void)len;                                                   \
        (void)wlan_vdev_misc_cmd_vdev(cmd);                          \
    }

WLAN_VDEV_MISC_CMD(wlan_vdev_afc_power_update_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_spectral_scan_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_set_keepalive_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_get_keepalive_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_keepalive_cfg_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_bcn_resync_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_tsf_tstamp_action_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_sta_quiet_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_rc_sched_params_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_scan_sch_option_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_dispatch_set_arp_stats_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_get_arp_stats_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_set_mac_addr_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_offchan_limit_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_aggr_size_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_sw_retry_th_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_handle_wfa_config_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_bigdata_stats_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_tpc_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_peer_group_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_set_ltf_keyseed_handler)
WLAN_VDEV_MISC_CMD(wlan_vdev_sr_prohibit_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_ulofdma_su_trig_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_ulofdma_mu_trig_cmd)
WLAN_VDEV_MISC_CMD(wlan_vdev_mlo_get_link_info_cmd)

/* ---- maximum pause delay ------------------------------------------------------------- */

void wlan_vdev_set_max_pause_delay_us(wlan_vdev *vdev, uint32_t delay_us)
{
    if (vdev == nullptr || vdev->resmgr_link == nullptr)
        return;
    WLAN_LOG(6u, 3u, "wlan_vdev_set_max_pause_delay_us vdev_id=%d curr_pause_delay=0x%x max_pause_delay_us = 0x%x",
             vdev->vdev_id, vdev->pause_delay_us, delay_us);
    vdev->max_pause_delay_us = delay_us;
    if (delay_us != 0xFFFFFFFFu && vdev->pause_delay_us > delay_us)
        vdev->pause_delay_us = delay_us;
}

void wlan_vdev_max_pause_delay_restore(wlan_vdev *vdev)
{
    if (vdev == nullptr || !(vdev->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET))
        return;
    /* The device keeps no per-band value in this build: the default. */
    vdev->max_pause_delay_us = WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US;
    vdev->offload_flags &= ~WLAN_VDEV_OFFLD_PAUSE_DELAY_SET;
}

/* ---- FILS discovery template ------------------------------------------------------ */

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"

#define WLAN_VDEV_MISC_LOG_MODULE 20u
#define WLAN_VDEV_MISC_LOG_ERR 1u

namespace {
struct fd_tmpl_buf {
    uint8_t used;
    uint8_t pad[3];
    uint32_t len;
    uint8_t bytes[WLAN_VDEV_FD_TMPL_MAX];
};
fd_tmpl_buf g_fd_bufs[WLAN_VDEV_FD_TMPL_BUFS];
fd_tmpl_buf *g_fd_of_vdev[WLAN_VDEV_MISC_SLOTS];
}  // namespace

int32_t wlan_vdev_fd_tmpl_cmd_hdlr(const wmi_parsed_ent *tlvs)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return -1;
    const uint8_t *fx = static_cast<const uint8_t *>(tlvs[0].value);
    const uint32_t vdev_id = wmi_le32_get(fx + 4), len = wmi_le32_get(fx + 8);
    const uint32_t sent = tlvs[1].value != nullptr ? tlvs[1].count : 0;
    if (len > WLAN_VDEV_FD_TMPL_MAX || len > sent) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "FD_TMPL_CMD: buf_len is greater than max len");
        return -1;
    }
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0 || vdev_id >= WLAN_VDEV_MISC_SLOTS) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "FD_TMPL_CMD: invalid vdev_id");
        return -1;
    }
    fd_tmpl_buf *b = g_fd_of_vdev[vdev_id];
    for (uint32_t i = 0; b == nullptr && i < WLAN_VDEV_FD_TMPL_BUFS; i++)
        if (!g_fd_bufs[i].used) {
            b = &g_fd_bufs[i];
            b->used = 1;
            g_fd_of_vdev[vdev_id] = b;
        }
    if (b == nullptr) {
        WLAN_LOG(WLAN_VDEV_MISC_LOG_MODULE, WLAN_VDEV_MISC_LOG_ERR, "failed to allocate buffer for FD TMPL CMD");
        return -1;
    }
    b->len = len;
    if (len != 0)
        memcpy(b->bytes, tlvs[1].value, len);
    return 0;
}

const uint8_t *wlan_vdev_fd_tmpl(uint32_t vdev_id, uint32_t *len)
{
    const fd_tmpl_buf *b = vdev_id < WLAN_VDEV_MISC_SLOTS ? g_fd_of_vdev[vdev_id] : nullptr;
    if (len != nullptr)
        *len = b != nullptr ? b->len : 0;
    return b != nullptr ? b->bytes : nullptr;
}

void wlan_vdev_fd_tmpl_reset(void)
{
    memset(g_fd_bufs, 0, sizeof g_fd_bufs);
    memset(g_fd_of_vdev, 0, sizeof g_fd_of_vdev);
}
