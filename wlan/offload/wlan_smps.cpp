/*
 * SMPS instances of virtual channels, their configuration changes and the
 * frames that announce them (see wlan_smps.h).
 *
 * Driven by the virtual-channel code (create, update, stop, delete, a
 * configuration change) and by the completions of the frames sent here,
 * all on the resource manager's thread; the change and fallback timers run
 * on the same thread's list.  Nothing here asserts on what a peer or the
 * host sends: a completion of a peer that left or of a round already over
 * only leaves the set, a bad command changes nothing.
 */
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_smps_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/resmgr/virtual_channel_arbiter.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_rssi_monitor.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"

/* The host's association flags of a peer. */
#define SMPS_PEER_F_HE (1u << 10)
#define SMPS_PEER_F_HT (1u << 12)
#define SMPS_PEER_F_VHT (1u << 25)

#define SMPS_LOG_INFO 2u
#define SMPS_LOG_ERR 3u

/* Completion context of a frame: instance, vdev, peer, resent. */
#define SMPS_CTX_PEER_MASK 0xFFFu
#define SMPS_CTX_VDEV_SHIFT 12u
#define SMPS_CTX_INST_SHIFT 20u
#define SMPS_CTX_RESENT (1u << 31)

namespace {

wlan_smps_inst g_smps_vc[WLAN_SMPS_VC_INSTANCES];
wlan_smps_vdev g_smps_vdev[WLAN_VDEV_TBL_SLOTS];
wlan_smps_hist_rec g_hist[WLAN_SMPS_HIST_RECS];
uint32_t g_hist_idx;
uint8_t g_options;

using le::rd32;

const uint8_t *fixed_of(const wmi_parsed_ent *tlvs, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((rd32(hdr) & 0xFFFFu) < need)
        return nullptr;
    return hdr + 4;
}

uint32_t popcount8(uint32_t m)
{
    uint32_t n = 0;
    for (m &= 0xFFu; m != 0; m &= m - 1)
        n++;
    return n;
}

uint32_t cfg_word0(const wlan_smps_cfg &c) { return (uint32_t)c.rx_chainmask | (uint32_t)c.tx_chainmask << 16; }
uint32_t cfg_word1(const wlan_smps_cfg &c) { return (uint32_t)c.channel_width | (uint32_t)c.ul_mu_disabled << 8; }

void cfg_unset(wlan_smps_cfg_req *r)
{
    r->cfg.rx_chainmask = 0xFF;
    r->cfg.tx_chainmask = 0xFF;
    r->cfg.channel_width = WLAN_SMPS_WIDTH_UNSET;
    r->cfg.ul_mu_disabled = WLAN_SMPS_UL_MU_UNSET;
    r->update_mask = 0;
}

void hist(const wlan_smps_inst *i, uint32_t stage)
{
    wlan_smps_hist_rec &h = g_hist[g_hist_idx];
    memset(&h, 0, sizeof(h));
    h.stage = stage;
    h.ts_us = (uint32_t)cmnos_time_us();
    h.inst = (uint32_t)(i - g_smps_vc);
    h.chain_word = i->chain_word;
    h.curr[0] = cfg_word0(i->curr);
    h.curr[1] = cfg_word1(i->curr);
    h.req[0] = cfg_word0(i->req.cfg);
    h.req[1] = cfg_word1(i->req.cfg);
    h.req[2] = i->req.update_mask;
    h.modes[0] = i->cfg_mode;
    h.modes[1] = i->host_forced_mode;
    h.modes[2] = i->fw_forced_mode;
    h.state = i->state;
    g_hist_idx = g_hist_idx + 1u >= WLAN_SMPS_HIST_RECS ? 0u : g_hist_idx + 1u;
}

uint32_t chain_cur(const wlan_smps_inst *i) { return i->chain_word >> WLAN_SMPS_CHAIN_CUR_SHIFT & 0xFu; }
uint32_t chain_next(const wlan_smps_inst *i) { return i->chain_word >> WLAN_SMPS_CHAIN_NEXT_SHIFT & 0xFu; }
void chain_set(wlan_smps_inst *i, uint32_t shift, uint32_t mode)
{
    i->chain_word = (uint16_t)((i->chain_word & ~(0xFu << shift)) | (mode & 0xFu) << shift);
}

/* Start event of a mode: 1 off, 2 static, 3 dynamic. */
uint32_t mode_event(uint32_t mode)
{
    switch (mode) {
    case WLAN_SMPS_MODE_OFF: return SMPS_EVT_STOP;
    case WLAN_SMPS_MODE_STATIC: return SMPS_EVT_STATIC;
    case WLAN_SMPS_MODE_DYNAMIC: return SMPS_EVT_DYNAMIC;
    default: return SMPS_EVT_INVALID;
    }
}

uint32_t effective_mode(const wlan_smps_inst *i)
{
    if (i->fw_forced_mode != 0)
        return i->fw_forced_mode;
    if (i->host_forced_mode != 0)
        return i->host_forced_mode;
    return i->cfg_mode;
}

bool mac_zero(const uint8_t *m)
{
    for (uint32_t k = 0; k < 6; k++)
        if (m[k] != 0)
            return false;
    return true;
}

void change_timeout(cmnos_timer *, uint32_t arg);

/* A static change the peers never took: the channel goes back to SMPS off
 * (every chain), the legacy configuration. */
void fallback_timeout(cmnos_timer *, uint32_t arg)
{
    wlan_smps_inst *i = reinterpret_cast<wlan_smps_inst *>((uintptr_t)arg);
    if (i == nullptr || !i->in_use || i->state != SMPS_STATE_STATIC_PENDING)
        return;
    wlan_smps_sm_post(i, SMPS_EVT_STOP);
}

/* The states that agree with a forced mode. */
bool state_fits(uint32_t mode, uint32_t state)
{
    switch (mode) {
    case WLAN_SMPS_MODE_OFF: return state == SMPS_STATE_OFF || state == SMPS_STATE_IDLE;
    case WLAN_SMPS_MODE_STATIC: return state == SMPS_STATE_STATIC || state == SMPS_STATE_STATIC_PENDING;
    case WLAN_SMPS_MODE_DYNAMIC: return state == SMPS_STATE_DYNAMIC || state == SMPS_STATE_DYNAMIC_PENDING;
    default: return true;
    }
}

/* No frame is owed: a machine that left the forced mode is taken back to
 * it, pending step and establishment both, as the peers have nothing more
 * to acknowledge. */
void readjust(wlan_smps_inst *i)
{
    const uint32_t m = i->fw_forced_mode;
    if (m == 0 || state_fits(m, i->state))
        return;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "STA_SMPS_VC_ACTION_FRAME_TX_COMPL : incorrect state readjustment \n");
    switch (m) {
    case WLAN_SMPS_MODE_OFF: wlan_smps_sm_post(i, SMPS_EVT_STOP); break;
    case WLAN_SMPS_MODE_STATIC:
        wlan_smps_sm_post(i, SMPS_EVT_STATIC);
        wlan_smps_sm_post(i, SMPS_EVT_DONE_FORCED);
        break;
    case WLAN_SMPS_MODE_DYNAMIC:
        wlan_smps_sm_post(i, SMPS_EVT_DYNAMIC);
        wlan_smps_sm_post(i, SMPS_EVT_DYNAMIC_EST);
        break;
    default: break;
    }
}
void frame_compl(void *ctx, uint32_t status);

uint32_t ctx_of(const wlan_smps_inst *i, const wlan_vdev *v, uint32_t peer_id)
{
    return (uint32_t)(i - g_smps_vc) << SMPS_CTX_INST_SHIFT | (uint32_t)v->vdev_id << SMPS_CTX_VDEV_SHIFT |
           (peer_id & SMPS_CTX_PEER_MASK);
}

wlan_peer *peer_by_id(const wlan_vdev *v, uint32_t id)
{
    uint32_t idx = 0;
    for (wlan_peer *p = wlan_vdev_peer_find(v, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(v, &idx))
        if (p->sw_peer_id == id)
            return p;
    if (v->bss_peer != nullptr && v->bss_peer->sw_peer_id == id)
        return v->bss_peer;
    return nullptr;
}

/* Receive streams and width the frames announce. */
uint32_t req_nss(const wlan_smps_inst *i)
{
    const uint32_t m =
        i->req.cfg.rx_chainmask != WLAN_SMPS_CHAINMASK_UNSET ? i->req.cfg.rx_chainmask : i->curr.rx_chainmask;
    const uint32_t n = popcount8(m);
    return n != 0 ? n : 1u;
}
uint32_t req_width(const wlan_smps_inst *i, const wlan_smps_vdev *sv)
{
    if ((i->req.update_mask & WLAN_SMPS_UPD_WIDTH) && i->req.cfg.channel_width <= 3)
        return i->req.cfg.channel_width;
    if (i->curr.channel_width <= 3)
        return i->curr.channel_width;
    if (sv != nullptr && sv->curr.channel_width <= 3)
        return sv->curr.channel_width;
    return 3;
}

int32_t send_frame(wlan_smps_inst *i, wlan_vdev *v, wlan_peer *p, uint32_t ctx)
{
    const bool vht = (p->peer_flags & (SMPS_PEER_F_VHT | SMPS_PEER_F_HE)) != 0;
    const wlan_smps_vdev *sv = wlan_smps_vdev_get(v);
    kbf *b;
    if (vht) {
        uint32_t nss = req_nss(i);
        if (v->ic_opmode == WLAN_IC_OPMODE_STA && p->nss != 0 && p->nss < nss)
            nss = p->nss;
        b = wlan_frmgen_get_action_omn(v, p, req_width(i, sv), nss - 1u, 0);
    } else {
        b = wlan_frmgen_get_action_smps(v, p, i->sm_power_control);
    }
    if (b == nullptr)
        return -1;
    const wlan_mgmt_txrx_cmpl c = {frame_compl, (void *)(uintptr_t)ctx};
    return wlan_mgmt_local_send_tid17(v, p, b, &c);
}

/* Sends the access point's notification to every associated VHT peer. */
void ap_notify(wlan_smps_inst *i, wlan_smps_vdev *sv)
{
    wlan_vdev *v = sv->vdev;
    uint32_t idx = 0;
    for (wlan_peer *p = wlan_vdev_peer_find(v, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(v, &idx)) {
        if (p->peer_type == WLAN_PEER_TYPE_BSS || (p->peer_type & WLAN_PEER_TYPE_INTERNAL) ||
            memcmp(p->mac, v->mac_addr, 6) == 0 || (p->assoc_state & 0xFu) != 3u)
            continue;
        if (!(p->peer_flags & (SMPS_PEER_F_VHT | SMPS_PEER_F_HE))) {
            WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                     SMPS_LOG_INFO,
                     "SMPS_AP Action frame could not send BW OMN notification connection is not VHT");
            continue;
        }
        const uint32_t id = p->sw_peer_id & SMPS_CTX_PEER_MASK;
        if (send_frame(i, v, p, ctx_of(i, v, id)) != 0)
            continue;
        wlan_smps_peer_set_add(&i->pending, id);
        wlan_smps_peer_set_add(&sv->omn_pending, id);
        i->frames_sent++;
    }
}

/* Tells every vdev on the channel; false when a station's frame could not
 * go (the change then fails). */
bool notify_peers(wlan_smps_inst *i)
{
    i->frame_pwr_ctrl = i->sm_power_control;
    i->frame_failed = 0;
    i->frames_sent = 0;
    bool ok = true;
    for (wlan_smps_vdev &sv : g_smps_vdev) {
        if (!sv.in_use || sv.vc_inst != i || sv.vdev == nullptr)
            continue;
        if (sv.is_sta)
            ok = wlan_smps_sta_send_action_frame(i, &sv) == 0 && ok;
        else
            ap_notify(i, &sv);
    }
    return ok;
}

void answer(wlan_smps_cfg_cb cb, void *ctx, int32_t status)
{
    if (cb != nullptr)
        cb(ctx, status);
}

void set_current_cfg(wlan_smps_inst *i)
{
    const wlan_smps_cfg_req &r = i->req;
    if (!(r.update_mask & WLAN_SMPS_UPD_VDEV)) {
        if (r.update_mask & WLAN_SMPS_UPD_RX_CHAINMASK)
            i->curr.rx_chainmask = r.cfg.rx_chainmask;
        if (r.update_mask & WLAN_SMPS_UPD_TX_CHAINMASK)
            i->curr.tx_chainmask = r.cfg.tx_chainmask;
        if (r.update_mask & WLAN_SMPS_UPD_WIDTH)
            i->curr.channel_width = r.cfg.channel_width;
        if (r.update_mask & WLAN_SMPS_UPD_UL_MU)
            i->curr.ul_mu_disabled = r.cfg.ul_mu_disabled;
    }
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "wlan_smps_set_current_cfg: channel_width=%d, rx_chainmask=0x%x, tx_chainmask=0x%x, ul_disablemu=%d",
             i->curr.channel_width,
             i->curr.rx_chainmask,
             i->curr.tx_chainmask,
             i->curr.ul_mu_disabled);
}

/* The round's frames are out (or none was owed): the change is done. */
void chainmask_change_handle_done(wlan_smps_inst *i, int32_t status)
{
    if (status == 0 && i->frame_pwr_ctrl == WLAN_SMPS_PWR_CTRL_OFF && i->frames_sent != 0)
        wlan_smps_sm_post(i, SMPS_EVT_PEERS_ACKED);
    const uint32_t stage = i->cfg_change_stage;
    wlan_smps_cfg_notify_done(i, status);
    if (stage == 1u)
        wlan_smps_sm_post(i, i->fw_forced_mode != 0 ? SMPS_EVT_DONE_FORCED : SMPS_EVT_DONE);
}

/* Starts the change of a request already taken into i->req. */
int32_t run_request(wlan_smps_inst *i)
{
    const wlan_smps_cfg &n = i->req.cfg;
    if (!i->enabled) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "wlan_smps_vc_cfg_notify: ERR: SMPS not supported on the vc");
        cfg_unset(&i->req);
        return WLAN_SMPS_CFG_NOT_PENDING;
    }
    if (n.rx_chainmask == WLAN_SMPS_CHAINMASK_UNSET || n.tx_chainmask == WLAN_SMPS_CHAINMASK_UNSET ||
        n.channel_width == WLAN_SMPS_WIDTH_UNSET || n.ul_mu_disabled == WLAN_SMPS_UL_MU_UNSET) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_vc_cfg_notify: invalid smps cfg notification value. new_cfg.channel_width=%d",
                 n.channel_width);
        cfg_unset(&i->req);
        return WLAN_SMPS_CFG_NOT_PENDING;
    }
    const uint32_t mhz = i->params.vc != nullptr ? i->params.vc->chan.chan_mhz : 0u;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "wlan_smps_vc_cfg_notify: compl_args=%p, mhz=%d, cfg_change_stage=%d, curr_vc_inactive=%d, "
             "curr_vc_rxchain_mode=%x",
             (uint32_t)(uintptr_t)i->cb_ctx,
             mhz,
             i->cfg_change_stage,
             (uint32_t)!i->enabled,
             chain_cur(i));
    const uint32_t next = popcount8(n.rx_chainmask) > 1u ? 3u : 1u;
    chain_set(i, WLAN_SMPS_CHAIN_NEXT_SHIFT, next);
    const uint32_t timeout_us = i->params.timeout * 1000u;
    if (next == chain_cur(i)) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "wlan_smps_vc_cfg_notify: same vc_rxchain_mode=%d", next);
        if (!(i->req.update_mask & (WLAN_SMPS_UPD_WIDTH | WLAN_SMPS_UPD_UL_MU | WLAN_SMPS_UPD_RX_NSS))) {
            set_current_cfg(i);
            cfg_unset(&i->req);
            return WLAN_SMPS_CFG_NOT_PENDING;
        }
        i->cfg_change_stage = 2;
        plat_timer_arm(&i->change_timer, timeout_us, 0);
        const bool ok = notify_peers(i);
        if (!ok)
            chainmask_change_handle_done(i, WLAN_SMPS_CFG_FAILED);
        else if (i->pending.count == 0)
            chainmask_change_handle_done(i, 0);
        return WLAN_SMPS_CFG_PENDING;
    }
    uint32_t event;
    if (next == 1u) {
        i->fw_forced_mode = WLAN_SMPS_MODE_STATIC;
        event = SMPS_EVT_STATIC;
    } else {
        i->fw_forced_mode = WLAN_SMPS_MODE_NONE;
        const uint32_t m = i->host_forced_mode != 0 ? i->host_forced_mode : i->cfg_mode;
        event = m == 0 ? SMPS_EVT_STOP : mode_event(m);
    }
    if (i->chain_word & WLAN_SMPS_CHAIN_VDEV_LEVEL) {
        i->pending_event = event;
        hist(i, WLAN_SMPS_HIST_VDEV_PENDING);
        return WLAN_SMPS_CFG_PENDING;
    }
    plat_timer_arm(&i->change_timer, timeout_us, 0);
    i->cfg_change_stage = 1;
    hist(i, WLAN_SMPS_HIST_CHAIN_CHANGE);
    wlan_smps_sm_post(i, event);
    const bool ok = notify_peers(i);
    if (!ok)
        chainmask_change_handle_done(i, WLAN_SMPS_CFG_FAILED);
    else if (i->pending.count == 0)
        chainmask_change_handle_done(i, 0);
    return WLAN_SMPS_CFG_PENDING;
}

void change_timeout(cmnos_timer *, uint32_t arg)
{
    wlan_smps_inst *i = reinterpret_cast<wlan_smps_inst *>((uintptr_t)arg);
    if (i == nullptr || !i->in_use || i->cfg_change_stage == 0)
        return;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "wlan_smps_cfg_change_timeout \n");
    hist(i, WLAN_SMPS_HIST_TIMEOUT);
    wlan_smps_peer_set_clear(&i->pending);
    const uint32_t ev = i->fw_forced_mode != 0 ? SMPS_EVT_DONE_FORCED : SMPS_EVT_DONE;
    wlan_smps_cfg_notify_done(i, WLAN_SMPS_CFG_FAILED);
    wlan_smps_sm_post(i, ev);
}

void frame_compl(void *vctx, uint32_t status)
{
    const uint32_t ctx = (uint32_t)(uintptr_t)vctx;
    const uint32_t idx = ctx >> SMPS_CTX_INST_SHIFT & 0x7Fu;
    const uint32_t vdev_id = ctx >> SMPS_CTX_VDEV_SHIFT & 0xFFu;
    const uint32_t peer_id = ctx & SMPS_CTX_PEER_MASK;
    if (idx >= WLAN_SMPS_VC_INSTANCES || vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    wlan_smps_inst *i = &g_smps_vc[idx];
    wlan_smps_vdev *sv = &g_smps_vdev[vdev_id];
    if (!i->in_use || !wlan_smps_peer_set_has(&i->pending, peer_id))
        return;
    wlan_vdev *v = sv->in_use ? sv->vdev : nullptr;
    wlan_peer *p = v != nullptr ? peer_by_id(v, peer_id) : nullptr;
    if (status != 0 && !(ctx & SMPS_CTX_RESENT) && p != nullptr) {
        if (!sv->is_sta) {
            const uint32_t r = peer_id / 256u < sizeof(sv->retry) ? ++sv->retry[peer_id / 256u] : 0u;
            WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "SMPS Action TX frame not sent, attemps:%d", r);
        }
        if (send_frame(i, v, p, ctx | SMPS_CTX_RESENT) == 0)
            return;
    }
    wlan_smps_peer_set_del(&i->pending, peer_id);
    if (status != 0)
        i->frame_failed = 1;
    if (sv->in_use && !sv->is_sta) {
        wlan_smps_peer_set_del(&sv->omn_pending, peer_id);
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_INFO,
                 "STA_SMPS_VHT_OP_MODE_NOTIF_PEER_COMPLETE : vdevid = %d peerid = %d completion_status = %d "
                 "peer_smps_frames_sent_mask = %d vedevNotif = %dsm_power_control = %d, vcLastSMpwrCntrl = %d",
                 vdev_id,
                 peer_id,
                 status,
                 sv->omn_pending.count,
                 (uint32_t)(i->chain_word & WLAN_SMPS_CHAIN_VDEV_LEVEL),
                 i->frame_pwr_ctrl,
                 i->sm_power_control);
        if (status != 0)
            WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                     SMPS_LOG_ERR,
                     "SMPS action frame attempt mask %d smps_power_control %d",
                     sv->omn_pending.count,
                     i->frame_pwr_ctrl);
    }
    if (i->pending.count != 0 || i->cfg_change_stage == 0)
        return;
    const uint32_t valid = i->frame_pwr_ctrl == i->sm_power_control ? 1u : 0u;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "STA_SMPS_VC_ACTION_FRAME_TX_COMPL : action_valid = %d \n",
             valid && !i->frame_failed ? 1u : 0u);
    if (i->frame_failed && i->fw_forced_mode == 0) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "STA_SMPS_VC_ACTION_FRAME_TX_COMPL : fallback on legacy SMPS configuration \n");
        if (i->state == SMPS_STATE_STATIC_PENDING)
            plat_timer_arm(&i->fallback_timer, i->params.timeout * 1000u, 0);
    }
    chainmask_change_handle_done(i, i->frame_failed ? WLAN_SMPS_CFG_FAILED : 0);
    if (i->in_use && i->pending.count == 0)
        readjust(i);
}

wlan_smps_vdev *vdev_rec(const wlan_vdev *v)
{
    return v != nullptr && v->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_smps_vdev[v->vdev_id] : nullptr;
}

/* ---- RSSI switching and the vdev's notifications (station instances) ---- */

/* A threshold as the host gave it (value + 160; 128 kept, meaning none). */
bool thresh_dbm(uint8_t t, int32_t *dbm)
{
    if (t == 128u || t == 0u)
        return false;
    *dbm = (int32_t)t - 160;
    return true;
}

/* The receive streams a region asks for: one on a strong signal (region
 * 0), every configured one on a weak signal (region 1). */
uint32_t region_streams(const wlan_vdev *v, uint32_t region)
{
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    const uint32_t configured = info != nullptr && info->rx_streams[1] != 0 ? info->rx_streams[1] : 1u;
    return region == 0 ? 1u : configured;
}

void rssi_cb(void *arg, uint32_t type, int32_t rssi);

/* Registers the current region's threshold with the RSSI monitor: region
 * 0 watches for a low crossing, region 1 for a high one.  Without the
 * option bit, a connection or a threshold, the client is switched off. */
void rssi_register(wlan_smps_vdev *sv)
{
    wlan_vdev *v = sv->vdev;
    rssi_monitor_disable_thresholds(v, WLAN_SMPS_RSSI_CLIENT, RSSI_MON_EN_LOW | RSSI_MON_EN_HIGH);
    int32_t dbm = 0;
    if (!(g_options & WLAN_SMPS_OPT_RSSI_SWITCH) || !sv->peer_is_auth ||
        !thresh_dbm(sv->rssi_thresh[sv->rssi_region], &dbm))
        return;
    const uint8_t en = sv->rssi_region == 0 ? (uint8_t)RSSI_MON_EN_LOW : (uint8_t)RSSI_MON_EN_HIGH;
    const uint32_t slot = sv->rssi_region == 0 ? 0u : 1u;
    /* The client's record is kept from the first registration on. */
    rssi_monitor_ctx *c = rssi_monitor_get(v);
    for (rssi_monitor_client *k = c != nullptr ? c->head : nullptr; k != nullptr; k = k->next)
        if (k->client_id == WLAN_SMPS_RSSI_CLIENT) {
            k->enable = en;
            k->thresh[slot] = (int8_t)dbm;
            k->cb = rssi_cb;
            k->cb_arg = sv;
            rssi_monitor_arbiter_config_hw(c);
            return;
        }
    uint8_t r[12] = {};
    r[0] = en;
    r[2] = (uint8_t)WLAN_SMPS_RSSI_CLIENT;
    r[8 + slot] = (uint8_t)(int8_t)dbm;
    (void)rssi_monitor_enable_thresholds(v, r, rssi_cb, sv);
}

/* The region's streams become the vdev's current preferred receive
 * streams in its start record (the WAL vdev is not reprogrammed here). */
void apply_region(wlan_smps_vdev *sv)
{
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(sv->vdev);
    if (info != nullptr)
        info->rx_streams[0] = (uint8_t)region_streams(sv->vdev, sv->rssi_region);
}

void rssi_cb(void *arg, uint32_t type, int32_t)
{
    wlan_smps_vdev *sv = static_cast<wlan_smps_vdev *>(arg);
    if (sv == nullptr || !sv->in_use || !sv->is_sta)
        return;
    if (type == RSSI_MON_LOW)
        sv->rssi_region = 1;
    else if (type == RSSI_MON_HIGH)
        sv->rssi_region = 0;
    else
        return;
    apply_region(sv);
    rssi_register(sv);
}

/* The start of the evaluation: the region of the beacon RSSI average,
 * then its threshold. */
void rssi_arm(wlan_smps_vdev *sv)
{
    int32_t dbm = 0;
    const int32_t avg = sv->vdev->bcn_rssi_avg;
    if ((g_options & WLAN_SMPS_OPT_RSSI_SWITCH) && avg != WLAN_RSSI_NONE && thresh_dbm(sv->rssi_thresh[0], &dbm)) {
        sv->rssi_region = avg < dbm ? 1 : 0;
        apply_region(sv);
    }
    rssi_register(sv);
}

/* The current configuration from the BSS peer's capabilities. */
void init_sta_curr_config(wlan_smps_vdev *sv)
{
    wlan_vdev *v = sv->vdev;
    wlan_peer *p = v != nullptr ? v->bss_peer : nullptr;
    if (v == nullptr || p == nullptr) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_sta_smps_update_vdev_curr_config: sta_handle(0x%x) or peer(0x%x) is NULL",
                 (uint32_t)(uintptr_t)sv,
                 (uint32_t)(uintptr_t)p);
        return;
    }
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    if (v->wal_vdev_ptr == nullptr || info == nullptr) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_sta_smps_update_vdev_curr_config: Cannot init STA current config due to wal_vdev is NULL or "
                 "vdev config is NULL 0x%x",
                 (uint32_t)(uintptr_t)v);
        return;
    }
    const uint32_t nss = p->nss != 0 ? p->nss : 1u;
    const uint32_t rx = info->rx_streams[1] != 0 && info->rx_streams[1] < nss ? info->rx_streams[1] : nss;
    const uint32_t tx = info->tx_streams[1] != 0 && info->tx_streams[1] < nss ? info->tx_streams[1] : nss;
    sv->curr.rx_chainmask = (uint16_t)(rx - 1u);
    sv->curr.tx_chainmask = (uint16_t)(tx - 1u);
    sv->curr.channel_width = v->ap_operate_bw <= 3 ? v->ap_operate_bw : (uint8_t)WLAN_SMPS_WIDTH_UNSET;
    sv->curr.ul_mu_disabled = 0;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "wlan_smps_init_sta_curr_config: bandwidth=%d, ul_disablemu=%d rxnss=%d, txnss=%d vc_handle=0x%x",
             sv->curr.channel_width,
             sv->curr.ul_mu_disabled,
             rx,
             tx,
             (uint32_t)(uintptr_t)sv->vc_inst);
}

bool peer_authorized(const wlan_vdev *v)
{
    const wlan_peer *p = v->bss_peer;
    if (p == nullptr || p->wal_peer_ptr == nullptr)
        return false;
    const qcache_peer *q = _wal_get_qcache_peer(p->wal_peer_ptr->sw_peer_id);
    return q != nullptr && (q->qpeer_flags & QPEER_F_AUTHORIZED) != 0;
}

void sta_vdev_notif(wlan_vdev *v, void *evt, void *arg)
{
    wlan_smps_vdev *sv = static_cast<wlan_smps_vdev *>(arg);
    if (evt == nullptr || sv == nullptr || !sv->in_use || !sv->is_sta || sv->vdev != v)
        return;
    const uint32_t type = static_cast<const wlan_vdev_event *>(evt)->code;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "wlan_smps_sta_vdev_notif_handler[%d]: type=%d, peer_is_auth=%d, preferred_rx_streams=%d",
             (uint32_t)v->vdev_id,
             type,
             (uint32_t)sv->peer_is_auth,
             region_streams(v, sv->rssi_region));
    switch (type) {
    case WLAN_SMPS_VDEV_NOTIF_DOWN:
    case WLAN_SMPS_VDEV_NOTIF_STOP:
        sv->peer_is_auth = 0;
        rssi_register(sv);
        break;
    case WLAN_SMPS_VDEV_NOTIF_PEER_STATE: {
        const uint8_t was = sv->peer_is_auth;
        sv->peer_is_auth = peer_authorized(v) ? 1 : 0;
        if (sv->peer_is_auth && !was) {
            init_sta_curr_config(sv);
            rssi_arm(sv);
        }
        break;
    }
    case WLAN_SMPS_VDEV_NOTIF_UP:
    case WLAN_SMPS_VDEV_NOTIF_POST_MIGRATE: rssi_arm(sv); break;
    case WLAN_SMPS_VDEV_NOTIF_PRE_MIGRATE: rssi_register(sv); break;
    default: break;
    }
}

void vdev_create(wlan_vdev *v, bool sta)
{
    wlan_smps_vdev *sv = vdev_rec(v);
    if (sv == nullptr)
        return;
    memset(sv, 0, sizeof(*sv));
    sv->in_use = 1;
    sv->is_sta = sta ? 1 : 0;
    sv->vdev = v;
    sv->curr.rx_chainmask = 0xFF;
    sv->curr.tx_chainmask = 0xFF;
    sv->curr.channel_width = WLAN_SMPS_WIDTH_UNSET;
    sv->curr.ul_mu_disabled = WLAN_SMPS_UL_MU_UNSET;
    if (sta && v->evt_tail != nullptr)
        (void)wlan_vdev_event_handler_register(v, sta_vdev_notif, sv);
}

void vdev_delete(wlan_vdev *v, bool sta)
{
    wlan_smps_vdev *sv = vdev_rec(v);
    if (sv == nullptr || !sv->in_use || sv->is_sta != (sta ? 1 : 0))
        return;
    if (sta) {
        rssi_monitor_disable_thresholds(v, WLAN_SMPS_RSSI_CLIENT, RSSI_MON_EN_LOW | RSSI_MON_EN_HIGH);
        if (v->evt_tail != nullptr)
            (void)wlan_vdev_event_handler_unregister(v, sta_vdev_notif, sv);
    }
    const uint32_t keep[2] = {sv->param_word[0], sv->param_word[1]};
    memset(sv, 0, sizeof(*sv));
    sv->param_word[0] = keep[0];
    sv->param_word[1] = keep[1];
}

}  // namespace

/* ---- the peer set ------------------------------------------------------------------------- */

void wlan_smps_peer_set_add(wlan_smps_peer_set *s, uint32_t id)
{
    if (s == nullptr || id >= WLAN_SMPS_PEER_IDS || wlan_smps_peer_set_has(s, id))
        return;
    s->bits[id / 32u] |= 1u << (id % 32u);
    s->count++;
}

bool wlan_smps_peer_set_del(wlan_smps_peer_set *s, uint32_t id)
{
    if (!wlan_smps_peer_set_has(s, id))
        return false;
    s->bits[id / 32u] &= ~(1u << (id % 32u));
    s->count--;
    return true;
}

bool wlan_smps_peer_set_has(const wlan_smps_peer_set *s, uint32_t id)
{
    return s != nullptr && id < WLAN_SMPS_PEER_IDS && (s->bits[id / 32u] >> (id % 32u) & 1u) != 0;
}

void wlan_smps_peer_set_clear(wlan_smps_peer_set *s)
{
    if (s != nullptr)
        memset(s, 0, sizeof(*s));
}

/* ---- the virtual channel's instance --------------------------------------------------------- */

wlan_smps_inst *wlan_smps_virtual_chan_create(const wlan_smps_vc_params *params)
{
    if (params == nullptr)
        return nullptr;
    for (auto &i : g_smps_vc) {
        if (i.in_use)
            continue;
        memset(&i, 0, sizeof(i));
        i.in_use = 1;
        i.params = *params;
        i.registered = 1;
        i.curr.rx_chainmask = 0xFF;
        i.curr.tx_chainmask = 0xFF;
        i.curr.channel_width = WLAN_SMPS_WIDTH_UNSET;
        i.curr.ul_mu_disabled = WLAN_SMPS_UL_MU_UNSET;
        cfg_unset(&i.req);
        i.pending_event = 0xFFu;
        /* Every chain is on until the first change. */
        chain_set(&i, WLAN_SMPS_CHAIN_CUR_SHIFT, 3u);
        cmnos_timer_init(&i.change_timer);
        cmnos_timer_setfn(&i.change_timer, change_timeout, (uint32_t)(uintptr_t)&i);
        cmnos_timer_init(&i.fallback_timer);
        cmnos_timer_setfn(&i.fallback_timer, fallback_timeout, (uint32_t)(uintptr_t)&i);
        wlan_smps_sm_init(&i);
        return &i;
    }
    cmnos_error_trace_record();
    return nullptr;
}

void wlan_smps_set_modes(wlan_smps_inst *inst, uint32_t cfg_mode, uint32_t host_forced, uint32_t fw_forced)
{
    if (inst == nullptr || !inst->in_use)
        return;
    inst->cfg_mode = cfg_mode;
    inst->host_forced_mode = host_forced;
    inst->fw_forced_mode = fw_forced;
}

void wlan_smps_vc_set_mode(wlan_smps_inst *inst, uint32_t mode)
{
    inst->vc_chain_mode = (uint8_t)mode;
    inst->sm_power_control = (uint8_t)mode;
    wlan_smps_peer_set_clear(&inst->pending);
}

void wlan_smps_virtual_chan_start(wlan_smps_inst *inst, uint32_t dynamic)
{
    if (inst == nullptr || !inst->in_use || inst->enabled)
        return;
    inst->enabled = 1;
    inst->dyn_supported = dynamic ? 1 : 0;
    const uint32_t m = effective_mode(inst);
    uint32_t ev;
    if (m == 0) {
        ev = SMPS_EVT_START;
    } else if (m == WLAN_SMPS_MODE_DYNAMIC && !inst->dyn_supported) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_virtual_chan_start: INVALID_SMPS_EVENT event=%d, dynamicSMPSSupported=%d",
                 (uint32_t)SMPS_EVT_DYNAMIC,
                 (uint32_t)inst->dyn_supported);
        return;
    } else {
        ev = mode_event(m);
    }
    wlan_smps_sm_post(inst, ev);
}

void wlan_smps_virtual_chan_stop(wlan_smps_inst *inst)
{
    if (inst == nullptr || !inst->in_use)
        return;
    inst->stopped = 1;
    inst->stop_count++;
    if (!inst->enabled)
        return;
    inst->enabled = 0;
    wlan_smps_sm_post(inst, SMPS_EVT_STOP);
}

void wlan_smps_virtual_chan_update(wlan_smps_inst *inst, uint32_t dynamic, uint32_t arg)
{
    (void)arg;
    if (inst == nullptr || !inst->in_use)
        return;
    inst->stopped = 0;
    inst->dynamic = dynamic ? 1 : 0;
    inst->update_count++;
    if (inst->enabled && effective_mode(inst) == WLAN_SMPS_MODE_STATIC && inst->state == SMPS_STATE_STATIC) {
        inst->dyn_supported = dynamic ? 1 : 0;
        WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "wlan_smps_virtual_chan_update: restart_smps_sm %d", 0u);
        return;
    }
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "wlan_smps_virtual_chan_update: restart_smps_sm %d", 1u);
    if (inst->enabled) {
        inst->enabled = 0;
        wlan_smps_sm_post(inst, SMPS_EVT_STOP);
    }
    wlan_smps_virtual_chan_start(inst, dynamic);
}

void STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(wlan_smps_inst *inst)
{
    if (inst == nullptr || !inst->in_use)
        return;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE");
    cmnos_timer_disarm(&inst->change_timer);
    cmnos_timer_disarm(&inst->fallback_timer);
    hist(inst, WLAN_SMPS_HIST_DELETED);
    const wlan_smps_cfg_cb cb = inst->cb;
    void *ctx = inst->cb_ctx;
    const wlan_smps_queued_req q = inst->queued;
    for (wlan_smps_vdev &sv : g_smps_vdev)
        if (sv.vc_inst == inst)
            sv.vc_inst = nullptr;
    memset(inst, 0, sizeof(*inst));
    answer(cb, ctx, WLAN_SMPS_CFG_DELETED);
    if (q.valid)
        answer(q.cb, q.ctx, WLAN_SMPS_CFG_DELETED);
}

void wlan_smps_vdev_event(void *inst, uint32_t event, void *arg) { (void)inst, (void)event, (void)arg; }

void wlan_smps_vdev_event_compl(void *inst, uint32_t event, void *arg) { (void)inst, (void)event, (void)arg; }

/* ---- configuration changes ------------------------------------------------------------------- */

int32_t wlan_smps_queue_vc_cfg(wlan_smps_inst *inst, const wlan_smps_cfg_req *req, wlan_smps_cfg_cb cb, void *ctx)
{
    if (inst->queued.valid) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "wlan_smps_queue_vc_cfg: ERR: something is already queued");
        return WLAN_SMPS_CFG_NOT_PENDING;
    }
    inst->queued.valid = 1;
    inst->queued.cb = cb;
    inst->queued.ctx = ctx;
    inst->queued.req = *req;
    hist(inst, WLAN_SMPS_HIST_QUEUED);
    return WLAN_SMPS_CFG_PENDING;
}

int32_t wlan_smps_vc_cfg_notify(wlan_smps_inst *inst, const wlan_smps_cfg_req *req, wlan_smps_cfg_cb cb, void *ctx)
{
    if (inst == nullptr || !inst->in_use || req == nullptr)
        return WLAN_SMPS_CFG_NOT_PENDING;
    if (inst->cfg_change_stage != 0 || inst->cb != nullptr)
        return wlan_smps_queue_vc_cfg(inst, req, cb, ctx);
    inst->req = *req;
    inst->cb = cb;
    inst->cb_ctx = ctx;
    const int32_t r = run_request(inst);
    if (r == WLAN_SMPS_CFG_NOT_PENDING) {
        inst->cb = nullptr;
        inst->cb_ctx = nullptr;
    }
    return r;
}

void wlan_smps_cfg_notify_done(wlan_smps_inst *inst, int32_t status)
{
    if (inst == nullptr || !inst->in_use)
        return;
    cmnos_timer_disarm(&inst->change_timer);
    inst->cfg_change_stage = 0;
    wlan_smps_peer_set_clear(&inst->pending);
    if (status == 0) {
        set_current_cfg(inst);
        chain_set(inst, WLAN_SMPS_CHAIN_CUR_SHIFT, chain_next(inst));
    }
    hist(inst, WLAN_SMPS_HIST_DONE);
    const wlan_smps_cfg_cb cb = inst->cb;
    void *ctx = inst->cb_ctx;
    inst->cb = nullptr;
    inst->cb_ctx = nullptr;
    cfg_unset(&inst->req);
    answer(cb, ctx, status);
    if (!inst->in_use || !inst->queued.valid || inst->cb != nullptr || inst->cfg_change_stage != 0)
        return;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "wlan_smps_vc_cfg_notify queued cfg \n");
    const wlan_smps_queued_req q = inst->queued;
    memset(&inst->queued, 0, sizeof(inst->queued));
    hist(inst, WLAN_SMPS_HIST_RESUMED);
    inst->req = q.req;
    inst->cb = q.cb;
    inst->cb_ctx = q.ctx;
    if (run_request(inst) == WLAN_SMPS_CFG_NOT_PENDING) {
        inst->cb = nullptr;
        inst->cb_ctx = nullptr;
        answer(q.cb, q.ctx, 0);
    }
}

uint32_t wlan_smps_virtual_chan_count(void)
{
    uint32_t n = 0;
    for (const auto &i : g_smps_vc)
        n += i.in_use;
    return n;
}

void wlan_smps_virtual_chan_reset(void)
{
    for (auto &i : g_smps_vc) {
        if (!i.in_use)
            continue;
        cmnos_timer_disarm(&i.change_timer);
        cmnos_timer_disarm(&i.fallback_timer);
    }
    memset(g_smps_vc, 0, sizeof(g_smps_vc));
    memset(g_smps_vdev, 0, sizeof(g_smps_vdev));
    memset(g_hist, 0, sizeof(g_hist));
    g_hist_idx = 0;
    g_options = 0;
    wlan_smps_sm_forget();
}

const wlan_smps_hist_rec *wlan_smps_hist_get(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_hist_idx;
    return g_hist;
}

/* ---- per-vdev instances ------------------------------------------------------------------------ */

void STA_SMPS_CREATE_STA_INSTANCE(wlan_vdev *vdev)
{
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "STA_SMPS_CREATE_STA_INSTANCE");
    vdev_create(vdev, true);
}
void STA_SMPS_DELETE_STA_INSTANCE(wlan_vdev *vdev)
{
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "STA_SMPS_DELETE_STA_INSTANCE");
    vdev_delete(vdev, true);
}
void STA_SMPS_CREATE_NON_STA_INSTANCE(wlan_vdev *vdev)
{
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "STA_SMPS_CREATE_NON_STA_INSTANCE");
    vdev_create(vdev, false);
}
void STA_SMPS_DELETE_NON_STA_INSTANCE(wlan_vdev *vdev)
{
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "STA_SMPS_DELETE_NON_STA_INSTANCE");
    vdev_delete(vdev, false);
}

void wlan_smps_sta_attach_virtual_chan_ctxt(wlan_vdev *vdev, wlan_smps_inst *inst)
{
    wlan_smps_vdev *sv = vdev_rec(vdev);
    if (sv == nullptr || !sv->in_use)
        return;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "wlan_smps_sta_attach_virtual_chan_ctxt");
    sv->vc_inst = inst != nullptr && inst->in_use ? inst : nullptr;
}

wlan_smps_vdev *wlan_smps_vdev_get(const wlan_vdev *vdev)
{
    wlan_smps_vdev *sv = vdev_rec(vdev);
    return sv != nullptr && sv->in_use ? sv : nullptr;
}

uint8_t wlan_smps_options_get(void) { return g_options; }

int32_t wlan_smps_sta_send_action_frame(wlan_smps_inst *inst, wlan_smps_vdev *sv)
{
    if (inst == nullptr || sv == nullptr || sv->vdev == nullptr)
        return -1;
    wlan_vdev *v = sv->vdev;
    wlan_peer *p = v->bss_peer;
    if (p == nullptr || mac_zero(p->mac)) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_sta_send_action_frame: could not send action frame NULL mac address");
        return -1;
    }
    const uint32_t upd = inst->req.update_mask;
    const bool vht = (p->peer_flags & (SMPS_PEER_F_VHT | SMPS_PEER_F_HE)) != 0;
    const uint32_t next = chain_next(inst);
    const uint32_t cur = chain_cur(inst);
    if ((upd & (WLAN_SMPS_UPD_WIDTH | WLAN_SMPS_UPD_UL_MU)) && !vht) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_sta_send_action_frame: could not send BW OMN/OMI notification connection is not VHT");
        return -1;
    }
    if (!vht && next == cur) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_sta_send_action_frame:HT: unexpected update_cfg & rxchain: next_vc_rxchain_mode=%d, "
                 "curr_vc_rxchain_mode=%d, update_cfg=0x%x",
                 next,
                 cur,
                 upd);
        return -1;
    }
    if (vht && next == cur && !(upd & (WLAN_SMPS_UPD_WIDTH | WLAN_SMPS_UPD_UL_MU | WLAN_SMPS_UPD_RX_NSS))) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE,
                 SMPS_LOG_ERR,
                 "wlan_smps_sta_send_action_frame:VHT: unexpected update_cfg & rxchain: next_vc_rxchain_mode=%d, "
                 "curr_vc_rxchain_mode=%d, update_cfg=0x%x",
                 next,
                 cur,
                 upd);
        return -1;
    }
    const uint32_t id = p->sw_peer_id & SMPS_CTX_PEER_MASK;
    const int32_t r = send_frame(inst, v, p, ctx_of(inst, v, id));
    if (r == 0) {
        wlan_smps_peer_set_add(&inst->pending, id);
        inst->frames_sent++;
    }
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "wlan_smps_sta_send_action_frame: sm_power_control=%d, ret_value=%d",
             inst->sm_power_control,
             (uint32_t)r);
    return r;
}

void wlan_smps_get_omn_ie(const wlan_vdev *vdev, uint8_t out[4])
{
    memset(out, 0, 4);
    const wlan_smps_vdev *sv = wlan_smps_vdev_get(vdev);
    const wlan_smps_inst *i = sv != nullptr ? sv->vc_inst : nullptr;
    if (i == nullptr || i->sm_power_control == WLAN_SMPS_PWR_CTRL_OFF)
        return;
    const uint32_t vc_bw = i->curr.channel_width;
    const uint32_t vdev_bw = sv->curr.channel_width <= 3 ? sv->curr.channel_width : vc_bw;
    const uint32_t width = vdev_bw <= 3 ? vdev_bw & 3u : 3u;
    const uint32_t nss = popcount8(i->curr.rx_chainmask);
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "Updating omn IE: sm_power_control=%d, vc_bw = %d, vdev_bw = %d, rx_chainmask = 0x%x",
             i->sm_power_control,
             vc_bw,
             vdev_bw,
             i->curr.rx_chainmask);
    out[0] = 3;
    out[1] = 199;
    out[2] = 1;
    out[3] = (uint8_t)((((nss != 0 ? nss : 1u) - 1u) << 4 & 0x70u) | width);
}

/* ---- host commands ---------------------------------------------------------------------------- */

void wlan_smps_force_mode_cmd(void *, uint32_t, wmi_parsed_ent *, uint32_t) {}

void wlan_smps_param_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const uint8_t *f = fixed_of(tlvs, 12);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = rd32(f), param = rd32(f + 4), value = rd32(f + 8);
    wlan_vdev *v = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        cmnos_error_trace_record();
        return;
    }
    wlan_smps_vdev *rec = vdev_rec(v);
    if (param == 5u) {
        g_options = value != 0 ? (uint8_t)(g_options | WLAN_SMPS_OPT_RSSI_SWITCH)
                               : (uint8_t)(g_options & ~WLAN_SMPS_OPT_RSSI_SWITCH);
        return;
    }
    if (param != 3u && param != 4u)
        return;
    rec->param_word[param - 3u] = value;
    if (!rec->in_use || !rec->is_sta)
        return;
    const uint8_t t = value == 128u ? (uint8_t)128 : (uint8_t)(value + 160u);
    /* 3: the threshold of region 1; 4: of region 0. */
    rec->rssi_thresh[param == 3u ? 1 : 0] = t;
}

void wlan_smps_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    if (args == nullptr || num_args < 3u)
        return;
    const uint32_t vdev_id = args[1], rx = args[2];
    uint32_t tx = num_args > 3u ? args[3] : 0u;
    WLAN_LOG(WLAN_SMPS_LOG_MODULE,
             SMPS_LOG_INFO,
             "SMPS: test input num_args=%d vdevId=%d rx_chainmask=0x%x tx_chainmask=0x%x",
             num_args,
             vdev_id,
             rx,
             tx);
    wlan_vdev *v = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    const resmgr_vc_link *link = v != nullptr ? static_cast<const resmgr_vc_link *>(v->resmgr_link) : nullptr;
    virtual_chan *vc = link != nullptr ? link->vc : nullptr;
    /* A mask needs a chain and fits the 8-bit chain masks; 0xFF means unset. */
    if (vc == nullptr || vc->smps == nullptr || rx == 0u || rx >= WLAN_SMPS_CHAINMASK_UNSET ||
        tx >= WLAN_SMPS_CHAINMASK_UNSET) {
        WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_ERR, "SMPS: test cfg fail");
        return;
    }
    if (tx == 0u && v->wal_vdev_ptr != nullptr && v->wal_vdev_ptr->pdev != nullptr) {
        uint32_t hw_rx = 0;
        wal_get_hw_chainmask(v->wal_vdev_ptr->pdev, &tx, &hw_rx);
    }
    if (tx == 0u || tx >= WLAN_SMPS_CHAINMASK_UNSET)
        tx = rx;
    const int32_t ret = resmgr_vc_smps_chain_notify(vc, tx, rx);
    WLAN_LOG(WLAN_SMPS_LOG_MODULE, SMPS_LOG_INFO, "SMPS: test cfg ret=%d", (uint32_t)ret);
}

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry k_entries[] = {
    E(wlan_smps_force_mode_cmd, WMI_STA_SMPS_FORCE_MODE_CMDID),
    E(wlan_smps_param_cmd, WMI_STA_SMPS_PARAM_CMDID),
};
#undef E

static wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_smps_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }

const wmi_dispatch_tbl *wlan_smps_wmi_tbl_get(void) { return &g_tbl; }
