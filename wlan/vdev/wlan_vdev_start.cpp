/*
 * vdev start and restart.
 *
 * The vdev command table calls wlan_vdev_start_cmd_hdlr on "WLAN RT0" for
 * commands 0x5003 (start, is_restart 0) and 0x5004 (restart, 1).  The
 * handler runs the refusal checks in the order the host expects them (DFS
 * domain, non-occupancy list and regulatory capability, stream counts, one
 * plain station per device, transmitting MBSSID count) and answers a
 * refusal at once with the start response 0x5001 carrying only vdev id,
 * response type and status.  An accepted command is copied into the vdev
 * and into a 180-byte start request for wlan_vdev_start, which clears the
 * vdev's previous activity, fills its channel record, runs the DFS steps,
 * pauses AP vdevs under module 8, opens the high-priority window and
 * registers the channel with the resource manager as a link.  The success
 * response follows when the resource manager reports the link's channel
 * ready, not from here.
 *
 * The command comes from the host and is never trusted.  A fixed part or
 * channel shorter than the current layout reads as zeros past its end; a
 * channel without frequency or with a PHY mode the resource manager's
 * tables do not hold, stream counts above 8, contradictory MBSSID flags or
 * a transmitting vdev id outside the table are refused with status 14; the
 * partner links are bounded by the TLV's count and by the request's room;
 * frequencies without an IEEE channel number never reach the unsigned
 * conversion.  The vdev manager's state is owned by "WLAN RT0": no lock.
 */
#include "wlan/wlan_vdev_start.h"
#include "platform/util/last_calls.h"
#include "wlan/wlan_vdev_start_testing.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_rx.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define VDEV_START_LOG_MODULE 21u
#define VDEV_START_LOG_INFO 1u
#define VDEV_START_LOG_WARN 3u
#define VDEV_START_LOG_ERR 5u

#define VDEV_START_EVT_CLASS 3u

/* Fixed part: byte offsets from the TLV header. */
#define VS_VDEV_ID 4u
#define VS_REQUESTOR 8u
#define VS_BCN_INTVAL 12u
#define VS_DTIM 16u
#define VS_FLAGS 20u
#define VS_SSID_LEN 24u
#define VS_SSID 28u
#define VS_BCN_RATE 60u
#define VS_NO_HW_ACK 72u
#define VS_PREF_TX 76u
#define VS_PREF_RX 80u
#define VS_HE_OPS 84u
#define VS_CAC 88u
#define VS_DFS_DOMAIN 92u
#define VS_MBSSID_FLAGS 100u
#define VS_VDEVID_TRANS 104u
#define VS_PUNCTURE 112u
#define VS_PARAM_59 116u
#define VS_PARAM_5A 120u

/* Command flags. */
#define VS_F_HIDDEN_SSID (1u << 0)
#define VS_F_BCN_RATE (1u << 2)
#define VS_F_CTRL2_BIT0 (1u << 3)
#define VS_F_PASS_MASK 0x30u

/* vdev_state bits of start. */
#define VDEV_STATE_RESTART (1u << 9)
#define VDEV_STATE_RESP_OWED (1u << 12)
/* ctrl_flags bits of start. */
#define CTRL_HIDDEN_SSID (1u << 0)
#define CTRL_BITS_13_14 (3u << 13)
#define CTRL_DOWN_OWED (1u << 15)
#define CTRL_BIT18 (1u << 18)
#define CTRL_BIT19 (1u << 19)
#define CTRL_BIT27 (1u << 27)
#define CTRL_BIT28 (1u << 28)
#define CTRL_BIT29 (1u << 29)
#define CTRL_CHAN_CHANGED (1u << 31)
/* offload_flags bits of start. */
#define OFFLD_BIT0 (1u << 0)
#define OFFLD_DFS_OK WLAN_VDEV_OFFLD_DFS_MASTER
#define OFFLD_BIT26 (1u << 26)
#define OFFLD_BIT27 (1u << 27)
#define OFFLD_BIT29 (1u << 29)
/* vdev_flags bits. */
#define VFLAG_BCN_TX (1u << 0)
#define VFLAG_MBSSID_TX (1u << 1)
#define VFLAG_MBSSID_NON_TX (1u << 2)
#define VFLAG_SCAN_RADIO (1u << 4)

/* Transition flags of the start record. */
#define TRANS_WAS_UP (1u << 0)
#define TRANS_RESET (1u << 1)
#define TRANS_HP_WINDOW (1u << 2)

/* Link request flags. */
#define LINK_REQ_F_STA (1u << 3)
#define LINK_REQ_F_DFS_MON (1u << 6)

/* Requestor of the resource manager's own channel move. */
#define VDEV_START_REQUESTOR_RESMGR 5u
#define VDEV_START_IBSS_INTERVAL 4000u
#define VDEV_START_STA_LINK_DURATION 4000u
#define VDEV_START_AP_PRIORITY 0x6400u
#define VDEV_START_MAX_STREAMS 8u
/* Highest DFS sub-type of an AP (a DFS monitor). */
#define VDEV_SUBOPMODE_DFS_MON 7u
#define VDEV_SUBOPMODE_8 8u

/* Status the plain-station refusal is logged with. */
#define VDEV_START_STA_REJECT_LOGGED 65281u

/* ---- small helpers ---------------------------------------------------------------- */

static bool is_5g(uint32_t f) { return f >= 4900u && f <= 5920u; }
static bool is_6g(uint32_t f) { return f >= 5925u && f <= 7125u; }
static bool is_2g(uint32_t f) { return f <= 2999u; }

/* ---- module state ------------------------------------------------------------------ */

static wlan_vdev_start_info g_info[WLAN_VDEV_TBL_SLOTS];
static wlan_vdev_start_mac g_mac[WLAN_NUM_MACS];
/* The SMPS record a station's link carries (one link per vdev). */
static wlan_vdev_smps_cbs g_link_smps[WLAN_VDEV_TBL_SLOTS];
static wlan_vdev_start_cfg g_cfg;
static uint32_t g_cfg_set;
static uint32_t g_active_vdevs;
static wlan_vdev_start_req g_last_req;
static uint32_t g_last_req_valid;
static wlan_vdev_start_param g_param_trace[WLAN_VDEV_START_PARAM_TRACE];
static uint32_t g_param_count;

static void cfg_defaults(void)
{
    if (g_cfg_set)
        return;
    memset(&g_cfg, 0, sizeof(g_cfg));
    g_cfg.bcn_rate[0] = 0x103u;
    g_cfg.bcn_rate[1] = 0x3u;
    g_cfg.bcn_rate[2] = 0x3u;
    g_cfg.mbssid_tx_max = 1u;
    g_cfg_set = 1;
}

wlan_vdev_start_cfg *wlan_vdev_start_cfg_get(void)
{
    cfg_defaults();
    return &g_cfg;
}

wlan_vdev_start_mac *wlan_vdev_start_mac_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? &g_mac[mac_id] : nullptr;
}

wlan_vdev_start_info *wlan_vdev_start_info_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    return &g_info[vdev->vdev_id];
}

void wlan_vdev_start_reset(void)
{
    memset(g_info, 0, sizeof(g_info));
    memset(g_mac, 0, sizeof(g_mac));
    g_cfg_set = 0;
    cfg_defaults();
    g_active_vdevs = 0;
    memset(&g_last_req, 0, sizeof(g_last_req));
    g_last_req_valid = 0;
    g_param_count = 0;
}

uint32_t wlan_vdev_count_active(void) { return g_active_vdevs; }

uint32_t wlan_vdev_mbssid_tx_count(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? g_mac[mac_id].mbssid_tx_count : 0u;
}

void wlan_vdev_mbssid_tx_max_set(uint32_t max)
{
    wlan_vdev_start_cfg_get()->mbssid_tx_max = max;
}

void wlan_vdev_bcn_rate_defaults_set(uint32_t rate_2g, uint32_t rate_5g, uint32_t rate_6g)
{
    wlan_vdev_start_cfg *c = wlan_vdev_start_cfg_get();
    c->bcn_rate[0] = rate_2g;
    c->bcn_rate[1] = rate_5g;
    c->bcn_rate[2] = rate_6g;
}

uint32_t wlan_vdev_start_param_trace(wlan_vdev_start_param *out, uint32_t max)
{
    return last_calls_copy(g_param_trace, g_param_count, out, max);
}

const wlan_vdev_start_req *wlan_vdev_start_last_req(void)
{
    return g_last_req_valid ? &g_last_req : nullptr;
}

/* Every vdev parameter start sets goes through here, so that the trace
 * shows them in order whatever the parameter handler does with them. */
static void start_trace_param(const wlan_vdev *vdev, uint32_t id, uint32_t value)
{
    wlan_vdev_start_param *t = &g_param_trace[g_param_count % WLAN_VDEV_START_PARAM_TRACE];
    t->vdev_id = vdev->vdev_id;
    t->param_id = id;
    t->value = value;
    g_param_count++;
}

static void start_set_param(wlan_vdev *vdev, uint32_t id, uint32_t value)
{
    if (vdev != nullptr)
        start_trace_param(vdev, id, value);
    wlan_vdev_set_param(vdev, id, value);
}

static void active_set(wlan_vdev *vdev)
{
    if (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE)
        return;
    vdev->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    g_active_vdevs++;
}

void wlan_vdev_start_deactivate(wlan_vdev *vdev)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0)
        return;
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_ACTIVE;
    if (g_active_vdevs > 0)
        g_active_vdevs--;
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info != nullptr && info->mbssid_counted && vdev->mac_id < WLAN_NUM_MACS) {
        info->mbssid_counted = 0;
        if (g_mac[vdev->mac_id].mbssid_tx_count > 0)
            g_mac[vdev->mac_id].mbssid_tx_count--;
    }
}

/* ---- neighbours ---------------------------------------------------------------------- */

static int32_t default_pause(wlan_vdev *vdev, uint32_t timeout_us, uint32_t module_id)
{
    return _wlan_vdev_pause(vdev, timeout_us, module_id, nullptr, nullptr);
}

uint32_t wlan_vdev_chan_desc_resmgr_flags(const wlan_vdev_chan_desc *d)
{
    return d != nullptr && (d->chan_flags & RESMGR_VC_CHAN_F_DFS) != 0 ? RESMGR_CHAN_F_DFS : 0u;
}

/* The vdev's channel description as the virtual channel's parameters. */
void wlan_vdev_chan_desc_to_vc(const wlan_vdev_chan_desc *d, resmgr_vc_chan_param *out)
{
    memset(out, 0, sizeof(*out));
    out->chan_mhz = d->chan_mhz;
    out->band_center_freq1 = d->band_center_freq1;
    out->band_center_freq2 = d->band_center_freq2;
    out->max_tx_power = d->max_tx_power;
    out->phy_mode = d->phy_mode;
    out->chan_flags = d->chan_flags;
    out->antenna_max = d->antenna_max;
    out->min_power = d->min_power;
    out->max_power = d->max_power;
}

static void *default_link_create(wlan_vdev *vdev, wal_pdev *pdev, const wlan_vdev_link_req *req)
{
    resmgr *rm = resmgr_get();
    resmgr_vcm *vcm = rm != nullptr ? resmgr_vcm_get(rm) : nullptr;
    if (vcm == nullptr || req->chan == nullptr)
        return nullptr;
    /* The link copies both records; they only need to live for the call. */
    resmgr_vc_chan_param chan;
    wlan_vdev_chan_desc_to_vc(req->chan, &chan);
    const resmgr_vc_link_param param = {pdev, nullptr, nullptr, vdev->vdev_id};
    resmgr_vc_link_attr attr;
    memset(&attr, 0, sizeof(attr));
    attr.options = (req->flags & LINK_REQ_F_STA ? RESMGR_VC_ATTR_DYN_SMPS : 0u) |
                   (req->flags & LINK_REQ_F_DFS_MON ? RESMGR_VC_ATTR_NO_PROG : 0u);
    attr.switch_out_us = req->duration;
    attr.chan = &chan;
    /* The vdev's SMPS record gives the channel its SMPS instance. */
    attr.ps_ctx = wlan_smps_vdev_get(vdev);
    /* A station's link keeps its own copy of the vdev's SMPS record, filled
     * when the station comes up. */
    if ((req->flags & LINK_REQ_F_STA) && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS) {
        memset(&g_link_smps[vdev->vdev_id], 0, sizeof(g_link_smps[0]));
        attr.smps_cfg = &g_link_smps[vdev->vdev_id];
    }
    resmgr_vc_link *link = resmgr_vc_link_create(vcm, vdev->vdev_id, &param, vdev, &attr);
    if (link != nullptr && attr.ps_ctx != nullptr)
        wlan_smps_sta_attach_virtual_chan_ctxt(vdev, link->vc != nullptr ? link->vc->smps : nullptr);
    return link;
}

static uint32_t default_chan_mac(wlan_vdev *vdev, const wlan_vdev_chan_tlv *chan)
{
    (void)chan;
    return vdev->mac_id;
}

static const wlan_vdev_start_ops k_default_ops = {
    default_pause, default_link_create, wlan_vdev_hp_start, wlan_vdev_stop, wlan_vdev_down, default_chan_mac,
};
static wlan_vdev_start_ops g_ops = k_default_ops;

void wlan_vdev_start_ops_set(const wlan_vdev_start_ops *ops)
{
    g_ops = ops != nullptr ? *ops : k_default_ops;
}

const wlan_vdev_start_ops *wlan_vdev_start_ops_get(void)
{
    return &g_ops;
}

/* ---- IEEE channel numbers ------------------------------------------------------------ */

int32_t wlan_vdev_freq_to_ieee(uint32_t f, uint32_t *chan)
{
    /* 2485-2511 MHz and everything below 5000 MHz outside 2.4 GHz have no
     * number: their formulas would go negative, so they are refused before
     * any unsigned arithmetic. */
    uint32_t n;
    if (f >= 2408u && f <= 2483u) {
        n = (f - 2407u) / 5u;
    } else if (f == 2484u) {
        n = 14u;
    } else if (f <= 2591u) {
        if (f < 2512u)
            return -1;
        n = 15u + (f - 2512u) / 20u;
    } else {
        if (f < 5000u)
            return -1;
        n = (f - 5000u) / 5u;
    }
    if (chan != nullptr)
        *chan = n;
    return 0;
}

/* ---- the start response ----------------------------------------------------------------- */

wmi_evt_buf *wlan_vdev_start_resp_event_alloc(void)
{
    return wmi_event_alloc(VDEV_START_EVT_CLASS, WLAN_VDEV_START_RESP_LEN);
}

/* The WAL vdev's link value (its TSF slot) and whether it is below 2. */
static uint32_t wal_link_value(const wlan_vdev *vdev)
{
    const wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv == nullptr)
        return 255u;
    return wv->tsf_id < 255u ? wv->tsf_id : 255u;
}

/* A vdev of a multiple restart that fails still counts towards the one
 * multiple-restart response, or that response would never go out. */
static void mvr_account_failure(wlan_vdev *vdev, int32_t status)
{
    const wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s != nullptr && s->mvr_queued)
        wlan_vdev_multiple_restart_account(vdev, status != 0 ? status : WLAN_VDEV_START_REJECT);
}

void wlan_vdev_send_start_reject(uint32_t vdev_id, uint32_t is_restart, int32_t status)
{
    wmi_evt_buf *e = wlan_vdev_start_resp_event_alloc();
    if (e == nullptr) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR,
                 "WMI_EVENT_ALLOC_FAILURE: VDEV_REJECT_VDEV_START_REQ_RESP_EVENTID buffer failure");
        cmnos_error_trace_record();
        mvr_account_failure(wlan_vdev_find_vdev(g_pdev_p, vdev_id), status);
        return;
    }
    uint8_t *p = e->payload;
    memset(p, 0, WLAN_VDEV_START_RESP_LEN);
    wmi_le32_put(p, WLAN_VDEV_START_RESP_HDR);
    wmi_le32_put(p + 4, vdev_id);
    wmi_le32_put(p + 12, is_restart ? WLAN_VDEV_START_RESP_RESTART : WLAN_VDEV_START_RESP_START);
    wmi_le32_put(p + 16, (uint32_t)status);
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
             "VDEV_SEQ_DBG VDEV_START/RESTART_RESP failed for vdev_id %d status %d is_restart %d", vdev_id,
             (uint32_t)status, is_restart);
    wmi_event_send(e, WLAN_VDEV_START_RESP_EVENTID, WLAN_VDEV_START_RESP_LEN);
    mvr_account_failure(wlan_vdev_find_vdev(g_pdev_p, vdev_id), status);
}

/* The pdev id of every start response that names one: the vdev's MAC in
 * the host's numbering of pdevs (from 1 when the device's pdev ids are
 * 1-based, else from 0).  The success and the refusal inside the start
 * name the vdev's pdev the same way, so a host matches both to one pdev. */
static uint32_t resp_pdev_id(const wlan_vdev *vdev)
{
    const wlan_ctx *dev = g_pdev_p;
    const uint32_t off = dev != nullptr && (dev->resmgr_flags & WLAN_DEV_RESMGR_F_PDEV_ID_1BASED) ? 1u : 0u;
    return vdev->mac_id + off;
}

/* The response of a start refused inside wlan_vdev_start (NOL): every
 * field the vdev has, type 0. */
static void send_start_resp_now(wlan_vdev *vdev, int32_t status)
{
    wmi_evt_buf *e = wlan_vdev_start_resp_event_alloc();
    if (e == nullptr) {
        cmnos_error_trace_record();
        mvr_account_failure(vdev, status);
        return;
    }
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    const uint32_t link = wal_link_value(vdev);
    uint8_t *p = e->payload;
    memset(p, 0, WLAN_VDEV_START_RESP_LEN);
    wmi_le32_put(p, WLAN_VDEV_START_RESP_HDR);
    wmi_le32_put(p + 4, vdev->vdev_id);
    wmi_le32_put(p + 12, WLAN_VDEV_START_RESP_START);
    wmi_le32_put(p + 16, (uint32_t)status);
    wmi_le32_put(p + 20, info->chain_mask);
    wmi_le32_put(p + 24, (wlan_vdev_start_cfg_get()->smps_cfg & 0x8u) ? 2u : 3u);
    wmi_le32_put(p + 28, resp_pdev_id(vdev));
    wmi_le32_put(p + 32, info->tx_streams[1]);
    wmi_le32_put(p + 36, info->rx_streams[1]);
    wmi_le32_put(p + 40, info->max_tx_power);
    wmi_le32_put(p + 44, link);
    wmi_le32_put(p + 48, link < 2u ? 1u : 0u);
    wmi_event_send(e, WLAN_VDEV_START_RESP_EVENTID, WLAN_VDEV_START_RESP_LEN);
    mvr_account_failure(vdev, status);
}

/* ---- the checks ------------------------------------------------------------------------------ */

int32_t wlan_vdev_start_check(uint32_t vdev_id, uint32_t is_restart, wlan_vdev_chan_tlv chan)
{
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (vdev == nullptr)
        return WLAN_VDEV_START_REJECT;
    const uint32_t f = chan.chan_mhz;
    wlan_pdev *pdev = wlan_get_pdev(g_pdev_p, vdev->mac_id);
    wal_pdev *wp = pdev != nullptr ? pdev->wal_dev : nullptr;
    if (is_5g(f) || is_6g(f)) {
        if (wal_dfs_nol_check(wp, &f, 1, nullptr) != 0) {
            WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR, "VDEV_START NOL check Fail vdev_id= 0x%x ", vdev_id);
            return WLAN_VDEV_START_NOL;
        }
    }
    if (is_restart && (vdev->ic_opmode == WLAN_IC_OPMODE_STA || vdev->ic_opmode == WLAN_IC_OPMODE_AP) &&
        vdev->bss_peer == nullptr) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR, "VDEV_START BSS Peer not created vdev_id= 0x%x ",
                 vdev_id);
        return WLAN_VDEV_START_REJECT;
    }
    if (is_6g(f)) {
        const uint32_t caps = hcaTrxCmdSel_11764(PHYRF_TRX_KIND_6G_CAPS);
        if ((f == 5935u && (caps & 0x1u) == 0) || (f == 7115u && (caps & 0x2u) == 0)) {
            WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR,
                     "VDEV_START Fail vdev_id= 0x%x due to regulatory violation", vdev_id);
            return WLAN_VDEV_START_REG;
        }
    }
    return WLAN_VDEV_START_OK;
}

/* Whether the command's channel counts as DFS for the domain check. */
static bool cmd_chan_is_dfs(const wlan_vdev *vdev, uint32_t info)
{
    const bool dfs = (info & (WLAN_CHAN_INFO_DFS | WLAN_CHAN_INFO_DFS_CFREQ2)) != 0;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        return dfs && (info & WLAN_CHAN_INFO_STA_DFS) != 0;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        return dfs;
    return false;
}

/* Another active plain station (sub-opmode 0) than vdev. */
static bool other_plain_sta_active(const wlan_vdev *vdev)
{
    const wlan_ctx *dev = g_pdev_p;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *o = wlan_vdev_find_vdev(dev, i);
        if (o == nullptr || o == vdev || o->vdev_id == vdev->vdev_id)
            continue;
        if ((o->vdev_state & WLAN_VDEV_STATE_FREE) || !(o->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            continue;
        if (o->ic_opmode == WLAN_IC_OPMODE_STA && o->sub_opmode == 0)
            return true;
    }
    return false;
}

static void reject(uint32_t vdev_id, uint32_t is_restart, int32_t status, uint32_t logged)
{
    wlan_vdev_send_start_reject(vdev_id, is_restart, status);
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR, "VDEV_START_REJECT vdev_id: 0x%x Status: %d ", vdev_id,
             logged);
}

/* The command's channel TLV, or false when the host sent none or too
 * little of it to name a channel. */
static bool chan_tlv_get(const wmi_parsed_ent *ent, wlan_vdev_chan_tlv *out)
{
    const wmi_tlv_view v = wmi_tlv_view_of(ent);
    memset(out, 0, sizeof(*out));
    if (v.p == nullptr || v.len < 20u)      /* header, MHz, centres, info */
        return false;
    out->tlv_header = wmi_tlv_view_word(v, 0);
    out->chan_mhz = wmi_tlv_view_word(v, 4);
    out->band_center_freq1 = wmi_tlv_view_word(v, 8);
    out->band_center_freq2 = wmi_tlv_view_word(v, 12);
    out->info = wmi_tlv_view_word(v, 16);
    out->reg_info_1 = wmi_tlv_view_word(v, 20);
    out->reg_info_2 = wmi_tlv_view_word(v, 24);
    return true;
}

/* A channel the vdev's records and the resource manager can hold. */
static bool chan_tlv_valid(const wlan_vdev_chan_tlv *c)
{
    if (c->chan_mhz == 0 || c->chan_mhz > 7125u)
        return false;
    if (c->band_center_freq1 > 7125u || c->band_center_freq2 > 7125u)
        return false;
    return (c->info & WLAN_CHAN_INFO_PHY_MODE_MASK) <= WLAN_VDEV_START_PHY_MODE_MAX;
}

/* Multi-link parameters and partner links into the request.  The
 * partners are copied only for a multi-link vdev and never more than the
 * TLV holds or the request has room for. */
static void ml_into_req(const wmi_parsed_ent *cmd, wlan_vdev_start_req *req)
{
    const wmi_parsed_ent *ml = &cmd[WLAN_VDEV_START_ENT_ML];
    if (ml->value == nullptr || ml->count == 0)
        return;
    const wmi_tlv_view v = wmi_tlv_view_of(ml);
    req->ml_tlv_header = wmi_tlv_view_word(v, 0);
    req->link_param_flags = wmi_tlv_view_word(v, 4);
    if ((req->link_param_flags & WLAN_ML_F_IS_MLO) == 0)
        return;
    const wmi_parsed_ent *pl = &cmd[WLAN_VDEV_START_ENT_PARTNER];
    if (pl->value == nullptr)
        return;
    uint32_t n = pl->count;
    if (n > WLAN_VDEV_START_MAX_PARTNERS)
        n = WLAN_VDEV_START_MAX_PARTNERS;
    const uint8_t *p = static_cast<const uint8_t *>(pl->value);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = p + i * WLAN_VDEV_START_PARTNER_LEN;
        wlan_vdev_partner_link *d = &req->partner[i];
        d->tlv_header = wmi_le32_get(e);
        d->vdev_id = wmi_le32_get(e + 4);
        d->hw_link_id = wmi_le32_get(e + 8) & 0xFFu;
        d->mac_addr[0] = wmi_le32_get(e + 12);
        d->mac_addr[1] = wmi_le32_get(e + 16) & 0xFFFFu;
        d->flags = wmi_le32_get(e + 20);
    }
    req->num_partner_links = n;
}

/* ---- the command handler ------------------------------------------------------------------- */

/* The refusals of a start, in the order the host knows them; returns the
 * status (0: none) and the code the refusal logs. */
static int32_t start_refusal(const wmi_tlv_view &fx, wlan_vdev *vdev, uint32_t is_restart,
                             const wlan_vdev_chan_tlv &chan, bool dfs, uint32_t *logged)
{
    const uint32_t vdev_id = vdev->vdev_id;
    const uint32_t pref_tx = wmi_tlv_view_word(fx, VS_PREF_TX);
    const uint32_t pref_rx = wmi_tlv_view_word(fx, VS_PREF_RX);
    const wlan_vdev_start_mac *mac = wlan_vdev_start_mac_get(vdev->mac_id);
    int32_t status = WLAN_VDEV_START_OK;
    *logged = 0;
    if (dfs && (mac == nullptr || mac->dfs_domain != wmi_tlv_view_word(fx, VS_DFS_DOMAIN)))
        status = WLAN_VDEV_START_DFS_DOMAIN;
    if (status == 0)
        status = wlan_vdev_start_check(vdev_id, is_restart, chan);
    if (status == 0 && pref_tx > 2u && pref_rx > 2u)
        status = WLAN_VDEV_START_STREAMS;
    if (status == 0 && wmi_tlv_view_word(fx, VS_REQUESTOR) != VDEV_START_REQUESTOR_RESMGR &&
        vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->sub_opmode == 0 && other_plain_sta_active(vdev)) {
        status = WLAN_VDEV_START_REJECT;
        *logged = VDEV_START_STA_REJECT_LOGGED;
    }
    return status;
}

/* The SSID, the hidden flag and control flag 2 bit 0 of the command. */
static void start_ssid_and_flags(const wmi_tlv_view &fx, wlan_vdev *vdev, wlan_vdev_start_info *info, uint32_t flags)
{
    uint32_t ssid_len = wmi_tlv_view_word(fx, VS_SSID_LEN);
    if (ssid_len > sizeof(info->ssid))
        ssid_len = sizeof(info->ssid);
    memset(info->ssid, 0, sizeof(info->ssid));
    for (uint32_t i = 0; i < ssid_len; i++) {
        const uint32_t off = VS_SSID + i;
        info->ssid[i] = off < fx.len ? fx.p[off] : 0u;
    }
    info->ssid_len = ssid_len;
    if (flags & VS_F_HIDDEN_SSID)
        wlan_vdev_bits_set(&vdev->ctrl_flags, CTRL_HIDDEN_SSID);
    else
        wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_HIDDEN_SSID);
    if (flags & VS_F_CTRL2_BIT0)
        wlan_vdev_bits_set(&vdev->ctrl_flags2, 1u);
    else
        wlan_vdev_bits_clear(&vdev->ctrl_flags2, 1u);
}

/* What the start keeps of the command in the vdev's start record: the
 * streams, the DFS context and the beacon interval, DTIM period and rate. */
static void start_info_from_cmd(const wmi_tlv_view &fx, wlan_vdev *vdev, wlan_vdev_start_info *info, uint32_t flags,
                                bool dfs)
{
    if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
        info->ibss_interval = VDEV_START_IBSS_INTERVAL;
    const uint32_t pref_tx = wmi_tlv_view_word(fx, VS_PREF_TX);
    const uint32_t pref_rx = wmi_tlv_view_word(fx, VS_PREF_RX);
    for (int i = 0; i < 3; i++) {
        info->tx_streams[i] = (uint8_t)pref_tx;
        info->rx_streams[i] = (uint8_t)pref_rx;
    }
    if (dfs)
        vdev->offload_flags |= OFFLD_DFS_OK;
    else
        vdev->offload_flags &= ~OFFLD_DFS_OK;

    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP || dfs) {
        info->has_dfs_ctx = 1;
        info->dfs.cac_duration = wmi_tlv_view_word(fx, VS_CAC);
        info->dfs.dfs_domain = wmi_tlv_view_word(fx, VS_DFS_DOMAIN);
        info->dfs.timer_restarts++;
        info->dfs.running &= ~1u;
    }

    if (vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR)
        return;
    const uint32_t bcn_intval = wmi_tlv_view_word(fx, VS_BCN_INTVAL);
    const uint32_t dtim = wmi_tlv_view_word(fx, VS_DTIM);
    if (bcn_intval != 0) {
        /* The beacon core sets parameter 60 (interval x 1024 µs). */
        start_trace_param(vdev, 60, bcn_intval << 10);
        wlan_beacon_set_interval(vdev, bcn_intval);
    }
    if (dtim != 0)
        wlan_beacon_set_dtim_period(vdev, dtim);
    if (flags & VS_F_BCN_RATE)
        info->bcn_rate = wmi_tlv_view_word(fx, VS_BCN_RATE);
}

/* The start request of the command. */
static void start_req_from_cmd(const wmi_parsed_ent *cmd, const wmi_tlv_view &fx, const wlan_vdev *vdev,
                               const wlan_vdev_chan_tlv &chan, uint32_t flags, wlan_vdev_start_req *req)
{
    memset(req, 0, sizeof(*req));
    req->requestor_id = wmi_tlv_view_word(fx, VS_REQUESTOR);
    req->chan = chan;
    req->link_chan = chan;
    if (wmi_tlv_view_word(fx, VS_NO_HW_ACK) != 0)
        req->start_flags |= WLAN_VDEV_START_F_NO_HW_ACK;
    if ((flags & VS_F_BCN_RATE) && vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR)
        req->start_flags |= WLAN_VDEV_START_F_BCN_RATE;
    req->start_flags |= flags & VS_F_PASS_MASK;
    ml_into_req(cmd, req);
    const uint16_t punct = (uint16_t)(wmi_tlv_view_word(fx, VS_PUNCTURE) & 0xFFFFu);
    req->puncture_bitmap = punct;
    req->puncture_bitmap2 = punct;
}

/* A restart pauses the vdev and takes it down first; a start takes the
 * command's MBSSID flags, refused when the MAC has all its transmitting
 * MBSSID vdevs.  Returns false when the start is refused. */
static bool start_restart_or_mbssid(const wmi_tlv_view &fx, wlan_vdev *vdev, wlan_vdev_start_info *info,
                                    uint32_t is_restart)
{
    if (is_restart) {
        vdev->vdev_state |= VDEV_STATE_RESTART;
        (void)g_ops.pause(vdev, 0, WLAN_PAUSE_MOD_VDEV_STOP);
        info->wal_restart = 1;
        if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) || (wlan_vdev_bits_get(&vdev->ctrl_flags) & CTRL_DOWN_OWED)) {
            wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_DOWN_OWED);
            g_ops.down(vdev);
        }
        info->wal_restart = 0;
        return true;
    }
    const uint32_t mbssid = wmi_tlv_view_word(fx, VS_MBSSID_FLAGS);
    if (mbssid != 0) {
        info->vdev_flags_saved |= vdev->vdev_flags & 0xFu;
        vdev->vdev_flags = (vdev->vdev_flags & ~0xFu) | (mbssid & 0xFu);
        vdev->vdevid_trans = wmi_tlv_view_word(fx, VS_VDEVID_TRANS);
    }
    const wlan_vdev_start_mac *mac = wlan_vdev_start_mac_get(vdev->mac_id);
    if ((vdev->vdev_flags & VFLAG_MBSSID_TX) && mac != nullptr &&
        mac->mbssid_tx_count >= wlan_vdev_start_cfg_get()->mbssid_tx_max) {
        reject(vdev->vdev_id, 0, WLAN_VDEV_START_MBSSID, WLAN_VDEV_START_MBSSID);
        return false;
    }
    return true;
}

void wlan_vdev_start_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len, uint32_t is_restart)
{
    (void)len;
    is_restart = is_restart ? 1u : 0u;
    if (cmd == nullptr)
        return;
    const wmi_tlv_view fx = wmi_tlv_view_of(&cmd[WLAN_VDEV_START_ENT_FIXED]);
    if (fx.p == nullptr || fx.len < 8u)
        return;
    const uint32_t vdev_id = wmi_tlv_view_word(fx, VS_VDEV_ID);
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    /* An unknown or free vdev has nothing to start or restart; the
     * dispatcher's check has logged it. */
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);

    wlan_vdev_chan_tlv chan;
    const uint32_t pref_tx = wmi_tlv_view_word(fx, VS_PREF_TX);
    const uint32_t pref_rx = wmi_tlv_view_word(fx, VS_PREF_RX);
    const uint32_t mbssid = wmi_tlv_view_word(fx, VS_MBSSID_FLAGS);
    const uint32_t trans = wmi_tlv_view_word(fx, VS_VDEVID_TRANS);
    const bool bad_mbssid = !is_restart && mbssid != 0 &&
                            (((mbssid & VFLAG_MBSSID_TX) && (mbssid & VFLAG_MBSSID_NON_TX)) ||
                             wlan_vdev_find_vdev(g_pdev_p, trans) == nullptr);
    if (!chan_tlv_get(&cmd[WLAN_VDEV_START_ENT_CHAN], &chan)) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR, "VDEV_START no channel vdev_id %d", vdev_id);
        return;
    }
    if (!chan_tlv_valid(&chan) || pref_tx > VDEV_START_MAX_STREAMS || pref_rx > VDEV_START_MAX_STREAMS || bad_mbssid) {
        reject(vdev_id, is_restart, WLAN_VDEV_START_INVALID, WLAN_VDEV_START_INVALID);
        return;
    }

    const bool dfs = cmd_chan_is_dfs(vdev, chan.info);
    uint32_t logged = 0;
    const int32_t status = start_refusal(fx, vdev, is_restart, chan, dfs, &logged);
    if (status != 0) {
        reject(vdev_id, is_restart, status, logged ? logged : (uint32_t)status);
        return;
    }

    const uint32_t flags = wmi_tlv_view_word(fx, VS_FLAGS);
    start_ssid_and_flags(fx, vdev, info, flags);
    /* A restart onto another frequency. */
    if (is_restart && (info->chan.hdr[0] & 1u) && info->chan.chan.chan_mhz != (uint16_t)chan.chan_mhz)
        wlan_vdev_bits_set(&vdev->ctrl_flags, CTRL_CHAN_CHANGED);
    start_info_from_cmd(fx, vdev, info, flags, dfs);

    wlan_vdev_start_req req;
    start_req_from_cmd(cmd, fx, vdev, chan, flags, &req);
    if (!start_restart_or_mbssid(fx, vdev, info, is_restart))
        return;

    wlan_vdev_start(vdev, &req);

    const uint32_t phy = chan.info & WLAN_CHAN_INFO_PHY_MODE_MASK;
    if (phy >= 16u && phy <= 23u)
        wlan_vdev_set_he_ops(vdev, wmi_tlv_view_word(fx, VS_HE_OPS));
    start_set_param(vdev, 0x59, wmi_tlv_view_word(fx, VS_PARAM_59));
    start_set_param(vdev, 0x5a, wmi_tlv_view_word(fx, VS_PARAM_5A));
}

/* ---- the start ------------------------------------------------------------------------------- */

/* The band default beacon rate of frequency f. */
static uint32_t band_default_rate(uint32_t f)
{
    const wlan_vdev_start_cfg *c = wlan_vdev_start_cfg_get();
    if (is_2g(f))
        return c->bcn_rate[0];
    return is_6g(f) ? c->bcn_rate[2] : c->bcn_rate[1];
}

static void chan_desc_fill(wlan_vdev_chan_desc *d, const wlan_vdev_chan_tlv *c)
{
    memset(d, 0, sizeof(*d));
    d->chan_mhz = (uint16_t)c->chan_mhz;
    d->band_center_freq1 = (uint16_t)c->band_center_freq1;
    d->band_center_freq2 = (uint16_t)c->band_center_freq2;
    d->reg_max_power = (uint8_t)(c->reg_info_1 >> 16);
    d->max_tx_power = (uint8_t)(((c->reg_info_2 >> 8) & 0x7Fu) << 1);
    d->phy_mode = c->info & WLAN_CHAN_INFO_PHY_MODE_MASK;
    d->antenna_max = (uint8_t)c->reg_info_2;
    d->min_power = (uint16_t)(c->reg_info_1 & 0xFFu);
    d->max_power = (uint16_t)((c->reg_info_1 >> 8) & 0xFFu);
}

/* Whether the start is logged as the beginning of a start of a
 * multi-link station link (else control bit 28 marks an ordinary start). */
static bool sta_ml_begin(const wlan_vdev *vdev, const wlan_vdev_start_req *req, bool restart, bool suspended)
{
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return false;
    const uint32_t lp = req->link_param_flags;
    const bool is_mlo = (lp & WLAN_ML_F_IS_MLO) != 0;
    /* A repurposed link of a fresh start asks the MLO manager whether it
     * stays active; every other link does. */
    const bool repurposed_active = !(is_mlo && (lp & WLAN_ML_F_REPURPOSED) && !restart) ||
                                   mlomgr_is_link_active_after_vdev_repurp(g_pdev_p, vdev->vdev_id) != 0;
    if (is_mlo && (lp & WLAN_ML_F_IS_ASSOC) == 0 && !restart)
        return true;
    if (restart && (suspended || !repurposed_active))
        return true;
    return !restart && !repurposed_active;
}

/* What the steps of one start share. */
struct start_run {
    wlan_vdev *vdev;
    const wlan_vdev_start_req *req;
    wlan_pdev *pdev;
    wal_pdev *wp;
    wlan_vdev_start_info *info;
    const wlan_vdev_chan_tlv *c;
    uint32_t f;      /* the channel's frequency, MHz */
    uint32_t phy;    /* its phy mode */
    uint32_t mac_id; /* the MAC serving the channel */
    uint16_t cf;     /* the channel flags the start derives */
    bool restart, ap, sta, ibss, monitor;
    bool chan_dfs; /* the channel needs radar detection */
};

/* Logs the request and notes what it asks in the start record. */
static void start_begin(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    WLAN_LOG(VDEV_START_LOG_MODULE,
             VDEV_START_LOG_INFO,
             "VDEV_SEQ_DBG VDEV_START_CMD/AWGN_INT_DBG for vdev_id %d opmode 0x%x subopmode 0x%x phy_mode %d freq "
             "%dMHz flag 0x%x restart_resp %d wmi_flags = 0x%x cur_time = %u",
             vdev->vdev_id,
             vdev->ic_opmode,
             vdev->sub_opmode,
             r->phy,
             r->f,
             r->c->info,
             r->restart ? 1u : 0u,
             r->req->start_flags,
             (uint32_t)plat_get_time_us());
    info->requestor_id = r->req->requestor_id;
    info->start_flags = r->req->start_flags;
    info->link_param_flags = r->req->link_param_flags;
    vdev->offload_flags &= ~(OFFLD_BIT26 | OFFLD_BIT29);
    info->pm_state = 3;
}

/* The MAC serving the channel: only MACs the device has are indexed, and
 * a channel no MAC serves is refused; a vdev on another MAC migrates to it.
 * Counts the vdev as its MAC's
 * multiple-BSSID transmitter once, and logs the beginning of a multi-link
 * station link's start.  False when the start was refused. */
static bool start_choose_mac(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    r->mac_id = g_ops.chan_mac(vdev, r->c);
    if (r->mac_id >= WLAN_NUM_MACS || wlan_get_pdev(g_pdev_p, r->mac_id) == nullptr) {
        cmnos_error_trace_record();
        wlan_vdev_send_start_reject(vdev->vdev_id, r->restart ? 1u : 0u, WLAN_VDEV_START_REJECT);
        vdev->vdev_state &= (uint16_t)~VDEV_STATE_RESTART;
        return false;
    }
    /* The vdev moves to the MAC that serves its channel. */
    if (r->mac_id != vdev->mac_id) {
        const uint32_t bitmap = 1u << (vdev->vdev_id % 32u);
        wlan_vdev_migrate(&bitmap, g_pdev_p, r->mac_id);
    }

    if ((vdev->vdev_flags & VFLAG_MBSSID_TX) && !r->info->mbssid_counted && vdev->mac_id < WLAN_NUM_MACS) {
        g_mac[vdev->mac_id].mbssid_tx_count++;
        r->info->mbssid_counted = 1;
    }

    /* A suspended multi-link station is answered at once; its flag lives
     * in the multi-link context (none: not suspended). */
    const bool suspended = wlan_vdev_mlo_test_flag2(vdev) != 0;
    if (sta_ml_begin(vdev, r->req, r->restart, suspended)) {
        WLAN_LOG(VDEV_START_LOG_MODULE,
                 VDEV_START_LOG_INFO,
                 "VDEV_START_BEGIN: vdev_id[31-24]/mode[23-16]/mode[15-8]/ori_mac_id[7-0] = 0x%x restart :%d is "
                 "suspended_vdev(%d)",
                 (uint32_t)vdev->vdev_id << 24 | (uint32_t)vdev->ic_opmode << 16 | (uint32_t)vdev->sub_opmode << 8 |
                     vdev->mac_id,
                 r->restart ? 1u : 0u,
                 suspended ? 1u : 0u);
    } else {
        wlan_vdev_bits_set(&vdev->ctrl_flags, CTRL_BIT28);
    }
    return true;
}

/* Ends what the vdev was doing (down if up, then stopped), clears the
 * state of the previous start, chooses the beacon rate and makes the vdev
 * active on its MAC. */
static void start_end_previous(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    if (vdev->vdev_state & WLAN_VDEV_STATE_UP) {
        g_ops.down(vdev);
        info->transition |= TRANS_WAS_UP;
    }
    g_ops.stop(vdev);

    wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_BITS_13_14 | CTRL_BIT27 | CTRL_BIT29);
    vdev->offload_flags &= ~(OFFLD_BIT0 | OFFLD_BIT27);
    info->transition |= TRANS_RESET;

    /* A start on another MAC is recorded as an error: vdevs do not migrate here. */
    if (r->mac_id != vdev->mac_id)
        cmnos_error_trace_record();

    const bool chan_changed = (wlan_vdev_bits_get(&vdev->ctrl_flags) & CTRL_CHAN_CHANGED) != 0;
    if ((r->req->start_flags & WLAN_VDEV_START_F_BCN_RATE) == 0 && (chan_changed || !r->restart))
        info->bcn_rate = band_default_rate(r->f);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_CHAN_CHANGED);
    if (r->req->start_flags & WLAN_VDEV_START_F_BIT4)
        info->bcn_flag_bit22 = 1;

    if (!r->restart)
        wal_connection_unpause_all(vdev->wal_vdev_ptr);
    active_set(vdev);
}

/* The channel record: the vdev's description and the link's, with the
 * channel flags (radar, half and quarter rate, access point). */
static void start_fill_channel(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    const wlan_vdev_chan_tlv *c = r->c;
    info->chan.hdr[0] |= 1u;
    chan_desc_fill(&info->chan.chan, c);
    chan_desc_fill(&info->chan.link, &r->req->link_chan);
    uint16_t cf = 0;
    const uint32_t *cold = phyrf_debug_GetColdBootCalState();
    const bool dfs_as_plain = vdev->mac_id == 0 && cold != nullptr && (cold[0] & (0x8u << 8)) != 0;
    if (!dfs_as_plain) {
        if (c->info & WLAN_CHAN_INFO_DFS)
            cf |= WLAN_CHAN_F_DFS;
        if (c->info & WLAN_CHAN_INFO_DFS_CFREQ2)
            cf |= WLAN_CHAN_F_DFS_CFREQ2;
    }
    wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_BIT18 | CTRL_BIT19);
    if (c->info & WLAN_CHAN_INFO_HALF_RATE) {
        cf |= WLAN_CHAN_F_HALF;
        wlan_vdev_bits_set(&vdev->ctrl_flags, CTRL_BIT19);
    }
    if (c->info & WLAN_CHAN_INFO_QUARTER_RATE) {
        cf |= WLAN_CHAN_F_QUARTER;
        wlan_vdev_bits_set(&vdev->ctrl_flags, CTRL_BIT18);
    }
    cf |= WLAN_CHAN_F_BIT3;
    if (r->ap)
        cf |= WLAN_CHAN_F_AP;
    info->chan.chan.chan_flags = cf;
    info->max_tx_power = info->chan.chan.max_tx_power;
    r->cf = cf;
    r->chan_dfs = (cf & (WLAN_CHAN_F_DFS | WLAN_CHAN_F_DFS_CFREQ2)) != 0;
}

/* GreenAP keeps a PHY mode only for the channel it was recorded on. */
static void start_greenap_check(start_run *r)
{
    wlan_pdev *pdev = r->pdev;
    const wlan_vdev_chan_tlv *c = r->c;
    wlan_greenap *gap = &pdev->gap;
    if ((gap->saved_valid & WLAN_GAP_VLD_PHY) == 0)
        return;
    if (gap->saved_freq == r->f && pdev->cur_chan.band_center_freq1 == c->band_center_freq1 &&
        gap->saved_phymode == r->phy)
        return;
    WLAN_LOG(VDEV_START_LOG_MODULE,
             VDEV_START_LOG_INFO,
             "GreenAP clearing phy_mode_valid gap_chan:%d cur_chan:%d new_chan:%d gap_bcf1:%d cur_bcf1:%d "
             "new_bcf1:%d gap_phy:%d cur_phy:%d new_phy:%d",
             gap->saved_freq,
             pdev->cur_chan.mhz,
             r->f,
             pdev->gap_saved_chan.band_center_freq1,
             pdev->cur_chan.band_center_freq1,
             c->band_center_freq1,
             gap->saved_phymode,
             pdev->cur_chan.phy_mode,
             r->phy);
    gap->saved_valid &= ~WLAN_GAP_VLD_PHY;
}

/* Radar detection by operating mode: a station on a radar channel with
 * radar offload and an access point get the pdev's radar context and the
 * channel's domain; a monitor (or radar-monitor AP) only watches. */
static void start_dfs(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    wlan_vdev_start_mac *mac = &g_mac[vdev->mac_id];
    bool dfs_handled = false;
    info->dfs_ap = 0;
    if (r->sta && r->chan_dfs && (vdev->offload_flags & OFFLD_DFS_OK)) {
        if (mac->dfs_phyerr_offload)
            wal_dfs_set_pdev_ctx(r->wp, 1);
        dfs_handled = true;
    } else if (r->chan_dfs && (r->monitor || (r->ap && vdev->sub_opmode == VDEV_SUBOPMODE_DFS_MON))) {
        info->dfs_ap = 2;
    } else if (r->ap && r->chan_dfs) {
        info->chan.chan.chan_flags |= WLAN_CHAN_F_DFS_AP4 | WLAN_CHAN_F_DFS_AP5;
        if (mac->dfs_phyerr_offload)
            wal_dfs_set_pdev_ctx(r->wp, 1);
        info->dfs_ap = 1;
        dfs_handled = true;
    }
    if (!dfs_handled || !mac->dfs_phyerr_offload || !info->has_dfs_ctx)
        return;
    uint32_t ieee;
    if (wlan_vdev_freq_to_ieee(info->chan.link.band_center_freq1, &ieee) == 0) {
        const wlan_vdev_chan_desc &l = info->chan.link;
        wal_channel wc{};
        wc.mhz = l.chan_mhz;
        wc.band_center_freq1 = l.band_center_freq1;
        wc.band_center_freq2 = l.band_center_freq2;
        wc.phy_mode = (uint8_t)l.phy_mode;
        wc.flags = l.chan_flags;
        wc.band = l.chan_mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G;
        wal_dfs_set_domain(r->wp, info->dfs.dfs_domain, ieee, (r->c->info & WLAN_CHAN_INFO_DFS_CFG) ? 1u : 0u, &wc);
    } else
        WLAN_LOG(VDEV_START_LOG_MODULE,
                 VDEV_START_LOG_WARN,
                 "VDEV_START no channel number for %dMHz vdev_id %d",
                 info->chan.link.band_center_freq1,
                 vdev->vdev_id);
}

/* The non-occupancy list again: the multiple restart comes here without
 * the command's checks.  A channel on the list is answered at once and
 * suspends the MAC's transmit and scheduler once; false then. */
static bool start_nol_check(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    uint32_t f = r->f;
    if (!is_5g(f) && !is_6g(f))
        return true;
    if (wal_dfs_nol_check(r->wp, &f, 1, nullptr) == 0) {
        (void)wal_dfs_sched_resume(r->wp);
        return true;
    }
    send_start_resp_now(vdev, WLAN_VDEV_START_NOL);
    wlan_vdev_start_deactivate(vdev);
    WLAN_LOG(VDEV_START_LOG_MODULE,
             VDEV_START_LOG_ERR,
             "VDEV_SEQ_DBG VDEV_START_RESP sent by dfs_nol vdev_id %d pdev_id %d status %d",
             vdev->vdev_id,
             resp_pdev_id(vdev),
             (uint32_t)WLAN_VDEV_START_NOL);
    wlan_vdev_start_mac *mac = &g_mac[vdev->mac_id];
    if (!mac->dfs_suspended) {
        (void)wal_dfs_tx_suspend(r->wp);
        const uint32_t st = wal_dfs_sched_suspend(r->wp);
        mac->dfs_suspended = 1;
        WLAN_LOG(VDEV_START_LOG_MODULE,
                 VDEV_START_LOG_ERR,
                 "DFS_DBG suspend SCHED pdev_id %d Status=%d ts %dms",
                 vdev->mac_id,
                 st,
                 (uint32_t)(plat_get_time_us() / 1000u));
    }
    vdev->vdev_state &= (uint16_t)~VDEV_STATE_RESTART;
    return false;
}

/* Tells the vdev's event handlers of the channel and sets the WAL's
 * channel parameters; access points stay silent until up (a scan-radio
 * AP only on a radar channel). */
static void start_announce(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    wlan_vdev_start_mac *mac = &g_mac[vdev->mac_id];
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = 0;
    ev.data = (uintptr_t)&info->chan;
    wlan_vdev_event_notify(vdev, &ev);
    start_set_param(vdev, 0x10, r->f);
    start_set_param(vdev, 0x57, r->phy);

    if (r->ibss)
        mac->rx_filter_ibss++;
    vdev->vdev_state &= (uint16_t)~VDEV_STATE_RESP_OWED;
    if (info->dfs_ap == 1)
        mac->dfs_ap_users++;

    if (r->ap && vdev->sub_opmode != VDEV_SUBOPMODE_DFS_MON) {
        const bool scan_radio = (vdev->vdev_flags & VFLAG_SCAN_RADIO) != 0;
        if (!scan_radio || r->chan_dfs)
            (void)g_ops.pause(vdev, 0, WLAN_PAUSE_MOD_VDEV_START);
        if (scan_radio)
            wal_vdev_wifiradar_notify(r->wp, 1);
    }

    if (r->sta || r->ap) {
        start_set_param(vdev, 0x3b, 5);
        start_set_param(vdev, 0x3a, 1);
    }
}

/* The resource-manager link request, the link itself and the
 * high-priority window; the response follows from the resource manager. */
static void start_link(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    const wlan_vdev_start_req *req = r->req;
    wlan_vdev_link_req *lr = &info->link_req;
    memset(lr, 0, sizeof(*lr));
    lr->chan = &info->chan.chan;
    if (r->sta) {
        lr->flags |= LINK_REQ_F_STA;
        lr->duration = VDEV_START_STA_LINK_DURATION;
    }
    lr->dev_link_word = wlan_vdev_start_cfg_get()->dev_link_word;
    lr->mac_link_param = wlan_vdev_start_cfg_get()->mac_link_param;
    lr->priority = (r->ap && vdev->sub_opmode == 0) ? VDEV_START_AP_PRIORITY : 0u;
    if (info->dfs_ap != 0)
        info->chan.chan.chan_flags &= (uint16_t)~WLAN_CHAN_F_BIT3;
    if (info->dfs_ap == 2) {
        lr->flags |= LINK_REQ_F_DFS_MON;
        info->chan.chan.last |= 1u << 4;
    } else if (req->requestor_id == VDEV_START_REQUESTOR_RESMGR && (req->link_param_flags & WLAN_ML_F_IS_ASSOC)) {
        lr->flags |= LINK_REQ_F_DFS_MON;
    }

    memset(&info->smps, 0, sizeof(info->smps));
    info->smps.count = r->sta ? 7u : ((r->ibss || r->ap) ? 1u : 0u);

    wlan_vdev_set_bcn_rate_defaults(vdev, r->restart ? 0u : 1u);

    /* A suspended link keeps its channel time until it is resumed. */
    if (wlan_vdev_mlo_test_flag2(vdev))
        return;
    if (vdev->resmgr_link != nullptr) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_WARN, "resmgr link already exist: 0x%X vdev_id = %d",
                 (uint32_t)(uintptr_t)vdev->resmgr_link, vdev->vdev_id);
        info->link_exists_count++;
    }
    const uint32_t dbw = wlan_vdev_start_cfg_get()->dbg_dbw;
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO, "PROG_DFS: g_dbg_dbw:%d channel.phy_mode:%d", dbw, r->phy);
    lr->dbg_dbw = dbw;
    void *link = g_ops.link_create(vdev, r->wp, lr);
    if (link != nullptr)
        vdev->resmgr_link = link;
    g_ops.hp_start(vdev);
    if (req->requestor_id != VDEV_START_REQUESTOR_RESMGR)
        info->transition |= TRANS_HP_WINDOW;
}

/* A multi-link start: the context takes the link's parameters, the
 * peers' parked bandwidth updates are applied, and an access point's own
 * link and the links of its partners on other chips are made in the MLO
 * manager.  A start without multi-link parameters leaves the vdev a plain
 * one. */
static void start_mlo(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    const wlan_vdev_start_req *req = r->req;
    const uint32_t lp = req->link_param_flags;
    if (r->restart || info == nullptr)
        return;
    if ((lp & WLAN_ML_F_IS_MLO) == 0) {
        info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
        wlan_vdev_peers_bw_update(vdev);
        return;
    }
    r->info->ml_req_valid = 1;
    WLAN_LOG(VDEV_START_LOG_MODULE,
             VDEV_START_LOG_INFO,
             "mlo_vdev_start vdev_id|opmode|is_mlo|is_assoc = 0x%08x, emlsr %d",
             (uint32_t)vdev->vdev_id << 24 | (uint32_t)vdev->ic_opmode << 16 | 1u << 8 |
                 ((lp & WLAN_ML_F_IS_ASSOC) ? 1u : 0u),
             (lp & WLAN_ML_F_EMLSR) ? 1u : 0u);
    info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    wlan_vdev_peers_bw_update(vdev);
    info->flags &= ~(WLAN_VDEV_MLO_F_RESUMING | WLAN_VDEV_MLO_F_BIT17 | WLAN_VDEV_MLO_F_REPURPOSED);
    if (lp & WLAN_ML_F_REPURPOSED)
        info->flags |= WLAN_VDEV_MLO_F_REPURPOSED;
    if (!r->ap)
        return;
    mlomgr_link_params p;
    memset(&p, 0, sizeof(p));
    p.vdev_id = vdev->vdev_id;
    p.opmode = WLAN_IC_OPMODE_AP;
    p.mac_id = (uint8_t)vdev->mac_id;
    p.hw_link_id = (uint8_t)mlomgr_get_hw_link_id(vdev->mac_id);
    memcpy(p.mld_addr, info->mld_addr, 6);
    memcpy(p.link_addr, vdev->mac_addr, 6);
    p.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_COPY | MLOMGR_CREATE_F_LOCAL |
              ((lp & WLAN_ML_F_IS_ASSOC) ? MLOMGR_CREATE_F_ANCHOR : 0u);
    if (info->link == nullptr) {
        mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
        if (l != nullptr) {
            info->link = l;
            info->link_info = l;
            info->ml_bss = l->ml_bss;
        }
    }
    if (lp & WLAN_ML_F_DYN_ADD)
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO, "mlo_vdev_start : dyn_link_add");
    info->bcn_intval = wlan_vdev_get_beacon_interval(vdev);
    /* Partners on other chips; a hardware link id the MLO manager cannot
     * hold is refused there. */
    for (uint32_t i = 0; i < req->num_partner_links && i < WLAN_VDEV_START_MAX_PARTNERS; i++) {
        const wlan_vdev_partner_link &pl = req->partner[i];
        const bool force = (pl.flags & WLAN_PARTNER_F_FORCE_CREATE) != 0;
        if (pl.hw_link_id > MLOMGR_HW_LINK_MAX || mlomgr_hw_link_is_local(pl.hw_link_id))
            continue;
        if (!force && mlomgr_find_link_by_hw_link_id(info->ml_bss, pl.hw_link_id) != nullptr)
            continue;
        mlomgr_link_params q;
        memset(&q, 0, sizeof(q));
        q.vdev_id = (uint8_t)pl.vdev_id;
        q.opmode = WLAN_IC_OPMODE_AP;
        q.hw_link_id = (uint8_t)pl.hw_link_id;
        memcpy(q.mld_addr, info->mld_addr, 6);
        wlan_wmi_mac_addr_from_wmi(pl.mac_addr, q.link_addr);
        q.flags = MLOMGR_CREATE_F_AP | (force ? MLOMGR_CREATE_F_FORCE_CREATE : 0u);
        (void)mlomgr_create_link(&q, nullptr);
    }
    mlomgr_update_primary_link(info->ml_bss);
    /* The partners on other chips learn of this link. */
    resmgr_mlomgr_vdev_start_ipc(vdev);
}

/* Beacon transmission parameters, the start's log line, the channel kept
 * for a restart, a multi-link start's partner links and the response of a
 * suspended link. */
static void start_finish(start_run *r)
{
    wlan_vdev *vdev = r->vdev;
    wlan_vdev_start_info *info = r->info;
    const wlan_vdev_start_req *req = r->req;
    const wlan_vdev_chan_tlv *c = r->c;
    info->chan.chan.last = info->dfs_ap == 2 ? (1u << 4) : 0u;
    wlan_vdev_update_pdev_rssi_flag(vdev);
    if (r->ap && (vdev->vdev_flags & VFLAG_BCN_TX))
        start_set_param(vdev, 0x2a, 1);
    WLAN_LOG(VDEV_START_LOG_MODULE,
             VDEV_START_LOG_INFO,
             "VDEV_START: vdev_id[31-24]/mode[23-16]/mode[15-8]/mac_id[7-0] = 0x%x chan_mhz = %d  phy_mode=%d "
             "band_center_freq1=%d band_center_freq2=%d ldpc_rx_enabled=%d chan_flags :0x%x link_param_flags: 0x%x",
             (uint32_t)vdev->vdev_id << 24 | (uint32_t)vdev->ic_opmode << 16 | (uint32_t)vdev->sub_opmode << 8 |
                 vdev->mac_id,
             r->f,
             r->phy,
             c->band_center_freq1,
             c->band_center_freq2,
             0u,
             info->chan.chan.chan_flags,
             req->link_param_flags);
    if (r->ap && vdev->sub_opmode == VDEV_SUBOPMODE_8)
        start_set_param(vdev, 0x2a, 0);
    info->saved_chan = info->chan.chan;

    if (!r->restart && (req->link_param_flags & WLAN_ML_F_IS_MLO)) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
                 "VDEV START vdev_id : %d is_mlo_enabled : %d is_primary_vdev : %d", vdev->vdev_id, 1u,
                 (req->link_param_flags & WLAN_ML_F_PRIMARY) ? 1u : 0u);
        info->ml_req_valid = 1;
        info->ml_num_partners = req->num_partner_links;
        memcpy(info->ml_partner, req->partner, sizeof(info->ml_partner));
    }
    /* A suspended link is answered now: its channel comes with resumption. */
    if (wlan_vdev_mlo_test_flag2(vdev)) {
        wlan_vdev_send_start_resp(vdev);
        vdev->vdev_state |= VDEV_STATE_RESP_OWED;
    }
}

void wlan_vdev_start(wlan_vdev *vdev, const wlan_vdev_start_req *req)
{
    wlan_pdev *pdev =
        vdev != nullptr ? wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id) : nullptr;
    wal_pdev *wp = pdev != nullptr ? pdev->wal_dev : nullptr;
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || req == nullptr || wp == nullptr || info == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    g_last_req = *req;
    g_last_req_valid = 1;
    start_run r = {};
    r.vdev = vdev;
    r.req = req;
    r.pdev = pdev;
    r.wp = wp;
    r.info = info;
    r.c = &req->chan;
    r.f = r.c->chan_mhz;
    r.phy = r.c->info & WLAN_CHAN_INFO_PHY_MODE_MASK;
    r.restart = (vdev->vdev_state & VDEV_STATE_RESTART) != 0;
    r.ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;
    r.sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA;
    r.ibss = vdev->ic_opmode == WLAN_IC_OPMODE_IBSS;
    r.monitor = vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR;

    start_begin(&r);
    if (!start_choose_mac(&r))
        return;
    start_end_previous(&r);
    start_fill_channel(&r);
    start_greenap_check(&r);
    start_dfs(&r);
    if (!start_nol_check(&r))
        return;
    start_announce(&r);
    start_mlo(&r);
    start_link(&r);
    start_finish(&r);
}

/* ---- beacon rate defaults and the MAC's RSSI flag ---------------------------------------------- */

void wlan_vdev_set_bcn_rate_defaults(wlan_vdev *vdev, uint32_t fresh)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info == nullptr || (info->chan.hdr[0] & 1u) == 0)
        return;
    const uint32_t f = info->chan.chan.chan_mhz;
    const uint32_t mode = wlan_phymode_table_lookup(info->chan.chan.phy_mode, is_2g(f) ? 1u : 0u);
    if (mode <= 4u) {
        info->bcn_mode_words[0] = mode;
        info->bcn_mode_words[1] = mode;
    }
    if (!fresh)
        return;
    const uint32_t rate = band_default_rate(f);
    info->bcn_rate_words[0] = rate;
    info->bcn_rate_words[1] = rate;
    if (vdev->wal_vdev_ptr != nullptr)
        wal_vdev_set_non_data_rc_pdg_notify(vdev->wal_vdev_ptr, rate);
}

void wlan_vdev_update_pdev_rssi_flag(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_STA || !(vdev->vdev_state & WLAN_VDEV_STATE_UP))
        return;
    wlan_vdev_start_mac *mac = wlan_vdev_start_mac_get(vdev->mac_id);
    if (mac == nullptr)
        return;
    int32_t hi = rssi_monitor_get_beacon_rssi_avg(vdev);
    int32_t lo = hi;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *o = wlan_vdev_find_vdev(g_pdev_p, i);
        if (o == nullptr || o == vdev || o->mac_id != vdev->mac_id || o->ic_opmode != WLAN_IC_OPMODE_STA ||
            !(o->vdev_state & WLAN_VDEV_STATE_UP) || (o->vdev_state & WLAN_VDEV_STATE_FREE))
            continue;
        const int32_t r = rssi_monitor_get_beacon_rssi_avg(o);
        hi = r > hi ? r : hi;
        lo = r < lo ? r : lo;
    }
    if (hi >= mac->rssi_upper)
        mac->rssi_flag = 1;
    else if (lo < mac->rssi_lower)
        mac->rssi_flag = 0;
}

/* The HE operation word has the layout of the HE Operation element's
 * parameters: bits 0-2 default PE duration, 4-13 TXOP duration RTS
 * threshold, 24-29 BSS colour, 31 BSS colour disabled.  Each goes to its
 * vdev parameter, in this order. */
void wlan_vdev_set_he_ops(wlan_vdev *vdev, uint32_t he_ops)
{
    start_set_param(vdev, 0x1a, he_ops >> 31);
    start_set_param(vdev, 0x17, (he_ops >> 24) & 0x3Fu);
    start_set_param(vdev, 0x18, he_ops & 0x7u);
    start_set_param(vdev, 0x19, (he_ops >> 4) & 0x3FFu);
}

/* ---- start completion and the success responses ------------------------------------------------- */

/*
 * The start request's grant (the MAC is on the vdev's channel) lands here
 * through the schedule's callback on "WLAN RT0".  The host is answered
 * with the start response, or, for a vdev of a multiple restart, counted
 * towards the one multiple-restart response.  Every vdev of a multiple
 * restart is counted, failed ones too, so that the response goes out once
 * the last vdev is accounted for whatever became of the others.
 */

#define VDEV_STATE_AUTHORIZED (1u << 8)
#define OFFLD_BIT2 (1u << 2)
#define OFFLD_BIT5 (1u << 5)
#define OFFLD_BIT16 (1u << 16)
#define VDEV_SUBOPMODE_4 4u
#define DPD_STA_PAUSE_US 12000u
#define DFS_CAC_TAG 0x256u
#define MVR_ARRAY_TAG 16u

static void chan_switch_metrics(const wlan_vdev *vdev)
{
    const wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    const uint32_t t = s != nullptr ? wlan_vdev_sched_now() - s->start_us : 0u;
    const uint32_t pf = s != nullptr ? wlan_vdev_sched_pf_count() - s->start_pf : 0u;
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
             "CHAN_SWITCH_METRICS vdev_id = %d End-to-End FW 1)Channel Switch Time = %uus 2)Page Fault Count = %d ",
             vdev->vdev_id, t, pf);
}

void wlan_vdev_send_start_resp(wlan_vdev *vdev)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info == nullptr)
        return;
    wmi_evt_buf *e = wlan_vdev_start_resp_event_alloc();
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const bool restart = (vdev->vdev_state & VDEV_STATE_RESTART) != 0;
    vdev->vdev_state &= (uint16_t)~VDEV_STATE_RESTART;
    const uint32_t type = restart ? WLAN_VDEV_START_RESP_RESTART : WLAN_VDEV_START_RESP_START;
    const uint32_t link = wal_link_value(vdev);
    const uint32_t pdev_id = resp_pdev_id(vdev);
    uint8_t *p = e->payload;
    memset(p, 0, WLAN_VDEV_START_RESP_LEN);
    wmi_le32_put(p, WLAN_VDEV_START_RESP_HDR);
    wmi_le32_put(p + 4, vdev->vdev_id);
    wmi_le32_put(p + 8, 0);
    wmi_le32_put(p + 12, type);
    wmi_le32_put(p + 16, 0);
    wmi_le32_put(p + 20, info->chain_mask);
    wmi_le32_put(p + 24, (wlan_vdev_start_cfg_get()->smps_cfg & 0x8u) ? 2u : 3u);
    wmi_le32_put(p + 28, pdev_id);
    wmi_le32_put(p + 32, info->tx_streams[1]);
    wmi_le32_put(p + 36, info->rx_streams[1]);
    wmi_le32_put(p + 40, info->max_tx_power);
    wmi_le32_put(p + 44, link);
    wmi_le32_put(p + 48, link < 2u ? 1u : 0u);
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
             "VDEV_SEQ_DBG WMI_VDEV_START/RESTART_RESP/AWGN_INT_DBG pdev_id %d vdev_id = %d, opmode = %d,resp_type %d "
             "status %d cur_time = %u",
             pdev_id, vdev->vdev_id, vdev->ic_opmode, type, 0u, wlan_vdev_sched_now());
    wmi_event_send(e, WLAN_VDEV_START_RESP_EVENTID, WLAN_VDEV_START_RESP_LEN);
    chan_switch_metrics(vdev);
}

void wlan_vdev_send_multiple_restart_resp(wlan_vdev *vdev, int32_t status)
{
    const wlan_vdev_sched_mac *m = vdev != nullptr ? wlan_vdev_sched_mac_get(vdev->mac_id) : nullptr;
    if (m == nullptr)
        return;
    wmi_evt_buf *e = wlan_vdev_start_resp_event_alloc();
    if (e == nullptr) {
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_ERR,
                 "WMI_EVENT_ALLOC_FAILURE: vdev_id = %d, opmode = %d, evt_id = "
                 "WMI_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID",
                 vdev->vdev_id, vdev->ic_opmode);
        cmnos_error_trace_record();
        return;
    }
    const uint32_t pdev_id = resp_pdev_id(vdev);
    uint8_t *p = e->payload;
    memset(p, 0, WLAN_MVR_RESP_LEN);
    wmi_le32_put(p, WLAN_MVR_RESP_TAG << 16 | 12u);
    wmi_le32_put(p + 4, pdev_id);
    wmi_le32_put(p + 8, m->mvr_requester);
    wmi_le32_put(p + 12, (uint32_t)status);
    wmi_le32_put(p + 16, MVR_ARRAY_TAG << 16 | 4u);
    wmi_le32_put(p + 20, m->mvr_bitmap);
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
             "VDEV_SEQ_DBG VDEV_START WMI_PDEV_MULTIPLE_VDEV_RESTART_RESP pdev_id = %d status %d id_map:%d", pdev_id,
             (uint32_t)status, m->mvr_bitmap);
    wmi_event_send(e, WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID, WLAN_MVR_RESP_LEN);
    chan_switch_metrics(vdev);
}

void wlan_vdev_multiple_restart_expect(uint32_t mac_id, uint32_t count, uint32_t requester)
{
    wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(mac_id);
    if (m == nullptr)
        return;
    m->mvr_expected = count;
    m->mvr_done = 0;
    m->mvr_failed = 0;
    m->mvr_bitmap = 0;
    m->mvr_status = 0;
    m->mvr_requester = requester;
}

void wlan_vdev_multiple_restart_account(wlan_vdev *vdev, int32_t status)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    wlan_vdev_sched_mac *m = vdev != nullptr ? wlan_vdev_sched_mac_get(vdev->mac_id) : nullptr;
    if (s == nullptr || m == nullptr)
        return;
    s->mvr_queued = 0;
    vdev->vdev_state &= (uint16_t)~VDEV_STATE_RESTART;
    m->mvr_done++;
    if (status != 0) {
        m->mvr_failed++;
        if (m->mvr_status == 0)
            m->mvr_status = status;
    } else if (vdev->vdev_id < 32u) {
        m->mvr_bitmap |= 1u << vdev->vdev_id;
    }
    if (m->mvr_expected != 0 && m->mvr_done >= m->mvr_expected) {
        wlan_vdev_send_multiple_restart_resp(vdev, m->mvr_status);
        m->mvr_expected = 0;
        m->mvr_done = 0;
        m->mvr_failed = 0;
        m->mvr_bitmap = 0;
        m->mvr_status = 0;
    }
}

static void dpd_pause_done(wlan_vdev *vdev, void *arg, int32_t status)
{
    (void)arg, (void)status;
    (void)_wlan_vdev_unpause(vdev, WLAN_PAUSE_MOD_VDEV_START, nullptr, nullptr);
}

/* The restart's per-vdev work: beacon rates, peers, unpause. */
static void start_done_restart(wlan_vdev *vdev, wlan_vdev_start_info *info)
{
    wlan_vdev_set_bcn_rate_defaults(vdev, 0);
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO,
             "wal_vdev non_data_rc:0x%x bcast_data_rc:0x%x mcast_data_rc:0x%x beacon_rc:0x%x \n", info->bcn_rate_words[0],
             info->bcn_rate_words[1], info->bcn_rate_words[1], info->bcn_rate);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        vdev->vdev_state |= VDEV_STATE_AUTHORIZED;
    (void)_wlan_vdev_unpause(vdev, WLAN_PAUSE_MOD_VDEV_STOP, nullptr, nullptr);
}

static void start_done_dfs(wlan_vdev *vdev, wlan_vdev_start_info *info)
{
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || !info->has_dfs_ctx ||
        (info->chan.chan.chan_flags & (WLAN_CHAN_F_DFS | WLAN_CHAN_F_DFS_CFREQ2)) == 0)
        return;
    const wlan_vdev_start_mac *mac = wlan_vdev_start_mac_get(vdev->mac_id);
    const uint32_t offloaded = mac != nullptr ? mac->dfs_phyerr_offload : 0u;
    WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO, "PHYERR offload cac check, isDFSAP=%d phyerr_offloaded=%d",
             info->dfs_ap == 1 ? 1u : 0u, offloaded);
    if (!wlan_vdev_sched_cac_due(vdev))
        return;
    if (info->dfs.cac_duration == 0) {
        wlan_wmi_send_small_event(vdev, WLAN_DFS_CAC_COMPLETE_EVENTID, DFS_CAC_TAG);
        return;
    }
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    s->cac_timer_us = info->dfs.cac_duration * 1000u;
    info->dfs.running |= 1u;
    /* The offload's timer ends the check and tells the host (0xA002). */
    if (offloaded != 0)
        (void)wlan_dfs_cac_start(vdev, info->dfs.cac_duration);
}

void wlan_vdev_start_done(wlan_vdev *vdev)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (info == nullptr || s == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const bool sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA;
    const bool ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;

    /* 1. DPD calibration finished with the channel. */
    if ((wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_HP_STATE_MASK) == WLAN_VDEV_HP_STATE_PENDING) {
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK);
        wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_HP_STATE_RUNNING);
        if (!sta) {
            WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO, "WLAN_VDEV_DPD_CAL_DONE vdev_id:%d ch:%d",
                     vdev->vdev_id, info->chan.chan.chan_mhz);
            if (ap && vdev->bss_info != nullptr && (vdev->bss_info->flags & 0x104u))
                wlan_vdev_schedule_event_hdlr(vdev, WLAN_VDEV_SCHED_EV_TBTT);
        } else {
            s->dpd_pauses++;
            (void)_wlan_vdev_pause(vdev, DPD_STA_PAUSE_US, WLAN_PAUSE_MOD_VDEV_START, dpd_pause_done, nullptr);
        }
    }

    /* 2-3. Hooks, channel reached. */
    if ((vdev->vdev_state & VDEV_STATE_RESP_OWED) == 0) {
        if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR && vdev->sub_opmode != VDEV_SUBOPMODE_4 &&
            (vdev->offload_flags & OFFLD_BIT0) == 0)
            vdev->offload_flags |= OFFLD_BIT16;
    }
    uint32_t mhz = info->chan.chan.chan_mhz;
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = WLAN_VDEV_EVT_HP_START;
    ev.data = (uintptr_t)&mhz;
    wlan_vdev_event_notify(vdev, &ev);
    vdev->vdev_state |= VDEV_STATE_RESP_OWED;

    /* 4. A station hears its AP's frames while it connects (receive-filter
     * user bit 64 of its MAC, cleared when the start request ends). */
    if (sta) {
        wlan_pdev *pd = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
        if (pd != nullptr && pd->wal_dev != nullptr)
            wal_vdev_update_rx_filter(pd->wal_dev, 1, 64);
        vdev->offload_flags |= OFFLD_BIT2;
    }

    /* 5. Restart. */
    if (vdev->vdev_state & VDEV_STATE_RESTART)
        start_done_restart(vdev, info);

    /* 6. The channel's regulatory power is kept doubled. */
    info->max_tx_power = info->chan.chan.max_tx_power / 2u;

    /* 7. Responses. */
    if (!s->mvr_queued)
        wlan_vdev_send_start_resp(vdev);
    else
        wlan_vdev_multiple_restart_account(vdev, 0);

    /* 9-10. DFS channel-availability check; 6 GHz bandwidth change. */
    start_done_dfs(vdev, info);
    if (vdev->offload_flags & OFFLD_BIT5)
        WLAN_LOG(VDEV_START_LOG_MODULE, VDEV_START_LOG_INFO, "FCC-6G: bw change,send OMN");
}
