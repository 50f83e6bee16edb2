/*
 * vdev bandwidth change without a restart.
 *
 * Driven by vdev parameter 0xBA (wlan_vdev_cmd.cpp) and by the multi-link
 * code, on "WLAN RT0".  wlan_vdev_start_bw_change compares the new width B
 * with the width P the peers use now (a station's BSS peer, an AP's beacon
 * bandwidth mode): widening changes the peers, then the channel; narrowing
 * runs wlan_vdev_bw_change_smps_compl_cb, which narrows the peers and then
 * the channel.  The channel is always the saved start channel with another
 * PHY mode, so a change never moves the vdev off its start channel, and
 * never widens it past the start channel's width or the AP operating
 * bandwidth.  Coexistence is not told of the channel's band here.
 */
#include "wlan/wlan_vdev_bw_change.h"

#include "platform/log/wlan_log.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_tbtt.h"

// Turns a requested width into matching state in three places: the width the peers use, the PHY
// mode in the vdev's start record, and the link and beacon placement derived from it. A request is
// stored as a bandwidth code in req_bw, then either applied at once or parked until the MLO
// manager's event runs the same routine. That routine clamps the code, writes it back to req_bw
// and compares widths. The second half works from req_bw and a fresh reading of the peers, so
// req_bw must be set before it runs. Outside effects go through g_ops.
#define VDEV_BW_LOG_MODULE 21u
#define VDEV_BW_LOG_INFO 1u

/* The status the second half of a change reports. */
#define VDEV_BW_SMPS_STATUS 17u

/* ---- neighbours ---------------------------------------------------------------------- */

static uint32_t default_link_update(wlan_vdev *vdev, const resmgr_vc_chan_param *chan)
{
    resmgr *rm = resmgr_get();
    auto *link = static_cast<resmgr_vc_link *>(vdev->resmgr_link);
    if (rm == nullptr || link == nullptr)
        return WLAN_VDEV_INVALID;
    // Starts zeroed, so the channel is the one attribute this update carries.
    resmgr_vc_link_attr attr{};
    attr.chan = chan;
    return resmgr_vc_link_update(rm, link, &attr);
}

static const wlan_vdev_bw_ops k_default_ops = {
    wlan_vdev_dispatch_peer_change_bw, default_link_update, wlan_vdev_ap_tbtt_config};
// A copy, not a pointer, so a caller's table may go away after wlan_vdev_bw_ops_set. An entry may
// be null; its step is then skipped.
static wlan_vdev_bw_ops g_ops = k_default_ops;

void wlan_vdev_bw_ops_set(const wlan_vdev_bw_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

/* ---- helpers ------------------------------------------------------------------------- */

static bool vdev_is_up(const wlan_vdev *vdev)
{
    return vdev != nullptr && (vdev->vdev_state & WLAN_VDEV_STATE_FREE) == 0 &&
           (vdev->vdev_state & WLAN_VDEV_STATE_UP) != 0;
}

// Folds code 5 (none) and anything larger to 0, so an unknown width compares as the narrowest.
uint32_t wlan_bw_code_valid(uint32_t code) { return code >= 1u && code <= 4u ? code : 0u; }

uint32_t wlan_peer_get_rc_phy_type(const wlan_peer *peer, uint32_t kind)
{
    if (peer == nullptr)
        return 0;
    /* Capability words 0 and 1 are the peer's association flags (HT, VHT,
     * HE and the width bits), words 3 and 4 its extended flags (EHT, 320). */
    const uint32_t w0 = peer->peer_flags, w1 = peer->peer_flags;
    const uint32_t w3 = peer->ext_flags, w4 = peer->ext_flags;
    switch (kind) {
    case 0:
    case 1:
        // The widest bit is tested first: a peer with bits 30, 26 and 13 set must report 3, not 1.
        // Kind 1 differs from kind 0 in the 320 MHz code alone, 9 instead of 4.
        if (w4 & (1u << 1))
            return kind == 0 ? 4u : 9u;
        if (w1 & (1u << 30))
            return 3;
        if (w1 & (1u << 26))
            return 2;
        return (w1 >> 13) & 1u;
    case 2:
        // Newest generation first for the same reason: a peer with both the HE and the VHT bit
        // reports 7, not 3.
        if (w3 & (1u << 0))
            return 11;
        if (w0 & (1u << 10))
            return 7;
        if (w0 & (1u << 25))
            return 3;
        return (w0 >> 12) & 1u;
    default: return 0;
    }
}

// Band index for the PHY mode table: 2412 MHz gives 1, 5180 MHz gives 0.
static uint32_t chan_band(const wlan_vdev_chan_desc *c) { return c->chan_mhz <= 2999u ? 1u : 0u; }

static uint32_t phymode_bw(uint32_t phy_mode, const wlan_vdev_chan_desc *c)
{
    return wlan_phymode_table_lookup(phy_mode, chan_band(c));
}

/* The width the peers use now. */
static uint32_t peer_width(wlan_vdev *vdev, const wlan_vdev_start_info *info)
{
    // A station without a BSS peer reads as width 0, because the lookup returns 0 for a null peer.
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return wlan_peer_get_rc_phy_type(vdev->bss_peer, 0);
    return info->bcn_mode_words[0];
}

/* Moves the peers to bandwidth code n (the beacon takes the PHY mode's
 * width b). */
static void peers_to_width(wlan_vdev *vdev, wlan_vdev_start_info *info, uint32_t n, uint32_t b)
{
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA) {
        if (vdev->bss_peer != nullptr && g_ops.peer_change_bw != nullptr)
            g_ops.peer_change_bw(vdev->bss_peer, n, 0, vdev->mac_id);
        return;
    }
    // The beacon words hold codes 0 to 4; a larger b leaves both as they were. Word 0 is what
    // peer_width reads back.
    if (b <= 4u) {
        info->bcn_mode_words[0] = b;
        info->bcn_mode_words[1] = b;
    }
}

/* ---- the channel ----------------------------------------------------------------------- */

void wlan_vdev_apply_chan_phymode(wlan_vdev *vdev, uint32_t phy_mode)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info == nullptr)
        return;
    // The mode is overridden in the working copy. saved_chan must stay untouched, since the clamp
    // of the next change is computed from it.
    info->chan.chan = info->saved_chan;
    info->chan.chan.phy_mode = phy_mode;
    resmgr_vc_chan_param chan;
    wlan_vdev_chan_desc_to_vc(&info->chan.chan, &chan);
    if (g_ops.link_update != nullptr)
        (void)g_ops.link_update(vdev, &chan);
    if (g_ops.sched_eval != nullptr)
        g_ops.sched_eval(vdev->mac_id);
}

/* ---- the change ------------------------------------------------------------------------ */

void wlan_vdev_change_bw_with_notify(wlan_vdev *vdev, uint32_t w)
{
    const uint32_t code = wlan_peer_chan_width_class(w);
    if (!vdev_is_up(vdev) || code == WLAN_BW_CODE_NONE) {
        WLAN_LOG(VDEV_BW_LOG_MODULE,
                 VDEV_BW_LOG_INFO,
                 "wlan_vdev_change_bw_with_notify invalid VDEV or wmi_chan_width %d is invalid",
                 w);
        return;
    }
    // Stored before the multi-link test because the event carries no width; the handler of a
    // deferred change reads it from here.
    vdev->req_bw = (uint8_t)code;
    mlomgr_vdev_mlo_info *ml = wlan_vdev_mlo_ctx(vdev);
    if (wlan_vdev_mlo_test_flag2(vdev) && ml != nullptr && ml->ml_bss != nullptr) {
        // The vdev is the registration's argument, and the handler passes the same argument back
        // to unregister.
        const int32_t r = mlomgr_register_event_callback(ml->ml_bss, wlan_vdev_bw_change_mlo_evt_handler, vdev);
        if (r != 0)
            WLAN_LOG(VDEV_BW_LOG_MODULE,
                     VDEV_BW_LOG_INFO,
                     "wlan_vdev_change_bw_with_notify: register on mlomgr fail, %d",
                     (uint32_t)r);
        return;
    }
    wlan_vdev_start_bw_change(vdev, code);
}

void wlan_vdev_bw_change_mlo_evt_handler(mlomgr_ml_bss *ml_bss, void *arg, const mlomgr_notif *evt)
{
    if (evt == nullptr)
        return;
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, evt->vdev_id);
    if (!vdev_is_up(vdev)) {
        WLAN_LOG(VDEV_BW_LOG_MODULE, VDEV_BW_LOG_INFO, "wlan_vdev_bw_change_mlo_evt_handler invalid VDEV");
        return;
    }
    WLAN_LOG(
        VDEV_BW_LOG_MODULE, VDEV_BW_LOG_INFO, "WLAN_VDEV_BW_CHANGE_NOTIFY_MLO_EVT %d %d", vdev->vdev_id, evt->code);
    // Other events leave the registration in place, so the handler goes on waiting for the active
    // one.
    if (evt->code != MLOMGR_NOTIF_ACTIVE)
        return;
    wlan_vdev_start_bw_change(vdev, vdev->req_bw);
    const int32_t r = mlomgr_deregister_event_callback(ml_bss, wlan_vdev_bw_change_mlo_evt_handler, arg);
    if (r != 0)
        WLAN_LOG(VDEV_BW_LOG_MODULE,
                 VDEV_BW_LOG_INFO,
                 "wlan_vdev_bw_change_mlo_evt_handler: unregister on mlomgr fail, %d",
                 (uint32_t)r);
}

// Clamps n, derives the new PHY mode and its width b, then takes one of three paths. An AP going
// from p = 1 to b = 2 gets its beacon words and then its channel changed here, and the second half
// finds nothing left to do. Going from 3 to 1, the second half does all the work.
void wlan_vdev_start_bw_change(wlan_vdev *vdev, uint32_t n)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (!vdev_is_up(vdev) || info == nullptr)
        return;
    const uint32_t p = peer_width(vdev, info);
    const uint32_t start_mode = info->saved_chan.phy_mode;
    uint32_t k = phymode_bw(start_mode, &info->saved_chan);
    // The limit k is the smaller of the two widths. With a start channel of code 2 and an AP
    // operating bandwidth of 1, k is 1, so a request for 3 becomes 1.
    if (vdev->ap_operate_bw != WLAN_BW_CODE_NONE) {
        const uint32_t ap = wlan_bw_code_valid(vdev->ap_operate_bw);
        k = ap < k ? ap : k;
    }
    if (wlan_bw_code_valid(n) > k)
        n = wlan_bw_code_valid(k);
    // The second half takes its target from req_bw, so the clamped code has to replace the
    // requested one before that runs.
    vdev->req_bw = (uint8_t)n;
    const uint32_t cur_mode = info->chan.chan.phy_mode;
    const uint32_t m = wlan_peer_phymode_for_class(n, cur_mode);
    // The comparison with p uses the width the table gives for the new mode, not n itself.
    const uint32_t b = phymode_bw(m, &info->chan.chan);
    const uint32_t pend = (vdev->leaky_ap_flags & WLAN_VDEV_LEAKY_AP_DETECT_REQ_PEND) ? 1u : 0u;
    WLAN_LOG(VDEV_BW_LOG_MODULE,
             VDEV_BW_LOG_INFO,
             "wlan_vdev_start_bw_change: vdev_id=%d, assoc_phy_mode=%d, ap_operate_bw=%d, cur_phy_mode=%d, "
             "new_phy_mode=%d, old_bw=%d, new_bw=%d, leaky_ap_detect_req_pend=%d, leaky_ap_detect_enabled=%d",
             vdev->vdev_id,
             start_mode,
             vdev->ap_operate_bw,
             cur_mode,
             m,
             p,
             b,
             pend,
             vdev->leaky_ap_flags & WLAN_VDEV_LEAKY_AP_DETECT_ENABLED);
    if (b > p) {
        peers_to_width(vdev, info, n, b);
        wlan_vdev_apply_chan_phymode(vdev, m);
    }
    if (b != p) {
        wlan_vdev_bw_change_smps_compl_cb(vdev);
        return;
    }
    // Equal widths can still need another PHY mode: the start mode while a leaky AP detection
    // request is pending, m otherwise. The link is updated only when the mode differs.
    const uint32_t want = pend ? start_mode : m;
    if (info->chan.chan.phy_mode != want)
        wlan_vdev_apply_chan_phymode(vdev, want);
}

void wlan_vdev_bw_change_smps_compl_cb(wlan_vdev *vdev)
{
    WLAN_LOG(VDEV_BW_LOG_MODULE, VDEV_BW_LOG_INFO, "wlan_vdev_bw_change_smps_compl_cb status %d", VDEV_BW_SMPS_STATUS);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (!vdev_is_up(vdev) || info == nullptr) {
        WLAN_LOG(VDEV_BW_LOG_MODULE, VDEV_BW_LOG_INFO, "wlan_vdev_bw_change_smps_compl_cb invalid VDEV");
        return;
    }
    // Read afresh instead of passed in: after an AP has been widened p equals b, and the channel
    // is not programmed a second time.
    const uint32_t p = peer_width(vdev, info);
    const uint32_t m = wlan_peer_phymode_for_class(vdev->req_bw, info->chan.chan.phy_mode);
    const uint32_t b = phymode_bw(m, &info->chan.chan);
    if (p <= b)
        return;
    peers_to_width(vdev, info, vdev->req_bw, b);
    // While leaky AP detection is pending the peers narrow, but the channel goes to the start
    // channel's own mode instead of m.
    const bool pend = (vdev->leaky_ap_flags & WLAN_VDEV_LEAKY_AP_DETECT_REQ_PEND) != 0;
    wlan_vdev_apply_chan_phymode(vdev, pend ? info->saved_chan.phy_mode : m);
}
