/*
 * Beacon transmission at the software beacon alert.
 *
 * The beacon core (wlan_beacon_swba_handler) calls
 * wlan_beacon_tx_offload_swba with the MAC and the bitmap of the vdevs due
 * for a beacon, on the thread the WAL delivers the alert on.  For each vdev
 * of the bitmap: the hold decision, the channel-switch countdown and its
 * TSF, the EMA template rotation, the stuck-beacon check, the frame built
 * from the template slot in use (wlan_beacon_build_frame) and its hand-over
 * to the MAC through wlan_mgmt_local_send (kind 18).  The beacon buffer is
 * the vdev's one pre-allocated buffer: it is handed over only when the
 * previous beacon completed (bcn_ctxt flag bit 0), and its completion
 * (wlan_beacon_tx_offload_compl.cpp) gives it back.  At the end of the
 * alert the host gets the switch-count event when a vdev asked for it.
 *
 * While the WAL pdev's beacon suspension is set the core calls
 * wlan_beacon_tx_offload_swba_countdown instead, which only steps the
 * MAC's shared switch count and reports it.
 *
 * The template commands write the same context on "WLAN RT0"; each field
 * the two share is a single byte or halfword store, so no lock is taken.
 * Nothing here allocates.
 *
 * Multi-link: the tree keeps no link-removal countdown, critical-update
 * state or quiet announcement for a multi-link vdev, so the per-beacon
 * multi-link step only tells the partner links of a running switch count.
 * The broadcast TID-to-link map (wlan_bcast_t2lm.h) is stepped before each
 * vdev's beacon (a map removing the link holds it) and acted on after it.  The
 * MAC keeps no beacon pause and no basic-rate override switch of its own,
 * and the WAL pdev no DTIM-adjust mode: those never hold a beacon, never
 * disable the 6 GHz rate override and never raise a DTIM-adjust request.
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_xmit_control.h"
#include "wlan/beacon/wlan_bcast_t2lm.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_up.h"

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_LOG_ERR 1u

#define BCN_SUBTYPE_MESH 6u
#define BCN_VDEV_F_MBSSID_TX 0x2u
#define BCN_VDEV_F_MBSSID_NONTX 0x4u
/* dev_flags bit 3: beacons on 6 GHz channels take the rate override. */
#define BCN_DEV_F_RATE_6G 0x8u
/* WAL vdev flags: bit 21 beacon transmission on (set at an access point's
 * attach; vdev parameter 42 starts and stops it);
 * bits 23 and 24 together: DTIM beacons adjust the TSF. */
#define BCN_WAL_F_BCN_TX (1u << 21)
#define BCN_WAL_F_DTIM_ADJ 0x1800000u
/* Peer state bit that refuses a beacon through the BSS peer. */
#define BCN_PEER_ST_BLOCK 0x02u
/* The Sequence Control field of the beacon's header. */
#define BCN_HDR_SEQ_AT 22u
#define BCN_HDR_SEQ_END 24u
#define BCN_CSA_TSF_LEAD_US 10000u
#define BCN_WAL_PARAM_CSA_TSF_LO 46u
#define BCN_WAL_PARAM_CSA_TSF_HI 47u
#define BCN_CSA_EVT_ALL 0xFFFFFFFFu
#define BCN_CSA_EVT_ZERO_REPEAT 0x80000000u
#define BCN_EID_CSA 37u
#define BCN_STUCK_ALERTS 4u
#define BCN_STUCK_MIN_MS 500u
#define BCN_FAIL_HEALTH 9u
#define BCN_6G_LO 5925u
#define BCN_6G_HI 7125u
#define BCN_RATE_OVERRIDE 0x8000000u
#define BCN_RATE_FLAGS_6G 64
#define BCN_ML_PRESENCE_BPCC 0x20u
#define BCN_ML_PRESENCE_BOTH 0x10u

namespace {

wlan_bcn_tx_state g_tx;
wlan_bcn_send_fn g_send = wlan_mgmt_local_send;
uint8_t g_skip[WLAN_VDEV_TBL_SLOTS];
uint8_t g_bpcc[WLAN_VDEV_TBL_SLOTS];
/* The vdev's link was removed and the host is not yet told. */
uint8_t g_removal_report[WLAN_VDEV_TBL_SLOTS];

wal_pdev *mac_pdev(const wlan_ctx *dev, uint32_t mac_id)
{
    if (dev == nullptr || mac_id >= WLAN_NUM_MACS || dev->pdevs[mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[mac_id]->wal_dev;
}

bool usable(const wlan_vdev *v)
{
    return v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) &&
           !(wlan_vdev_bits_get(&v->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING);
}

bool active_on(const wlan_vdev *v, uint32_t mac_id)
{
    return usable(v) && (v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && v->mac_id == mac_id;
}

uint32_t map_words(uint32_t mac_id)
{
    const wlan_pdev_bcn *b = wlan_beacon_pdev_bcn(mac_id);
    const uint32_t w = b != nullptr ? b->map_words : 0;
    return w == 0 ? 1u : (w > WLAN_BCN_MAP_WORDS_MAX ? WLAN_BCN_MAP_WORDS_MAX : w);
}

/* The vdev ids the device can hold. */
uint32_t vdev_ids(const wlan_ctx *dev)
{
    const uint32_t n = dev != nullptr ? dev->res_cfg.num_vdevs : WLAN_VDEV_TBL_SLOTS;
    return n < WLAN_VDEV_TBL_SLOTS ? n : WLAN_VDEV_TBL_SLOTS;
}

uint32_t vdev_mhz(const wlan_vdev *v) { return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0; }

/* The vdev's transmitting vdev (itself unless it is a non-transmitted
 * member of a multiple-BSSID set). */
wlan_vdev *tx_vdev_of(wlan_vdev *v)
{
    if (!(v->vdev_flags & BCN_VDEV_F_MBSSID_NONTX))
        return v;
    return v->vdevid_trans < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(v->vdevid_trans) : nullptr;
}

/* The count into the template at off, and into the frame the beacon
 * buffer holds from it. */
void put_count(bcn_ctxt *c, uint32_t slot, uint32_t off, uint8_t count)
{
    bcn_tmpl_slot *s = &c->slots[slot];
    if (s->buf == nullptr || off == 0 || off >= s->len)
        return;
    s->buf[off] = count;
    wlan_bcn_frame_mirror(c, slot, off, count);
}

/* The completion of the beacon buffer's hand-over (ctx: the vdev). */
void bcn_sent_done(void *ctx, kbf *buf, uint32_t status, const void *)
{
    wlan_beacon_tx_completion_handler(static_cast<wlan_vdev *>(ctx), buf, status, nullptr);
}

/* Per vdev of the alert: what the end of the alert reports. */
struct alert {
    wlan_ctx *dev;
    uint32_t mac_id;
    uint32_t swba_delay;
    wlan_pmac *pm;
    wal_pdev *wp;
    uint32_t ids[WLAN_BCN_CSA_EVT_MAX_VDEVS];
    uint32_t n;
};

/* Step 1: 1 when the beacon is skipped. */
uint32_t hold_decision(alert &a, wlan_vdev *v)
{
    const uint32_t dns = 0; /* no multi-link reason holds a beacon */
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "handle_bcn  do_not_send_bcn = %d ", dns);
    const wal_vdev *wv = v->wal_vdev_ptr;
    const uint32_t paused = wv != nullptr && !(wv->flags & BCN_WAL_F_BCN_TX) ? 1u : 0u;
    const uint32_t on_chan = a.wp != nullptr && a.wp->cur_chan.mhz == vdev_mhz(v) ? 1u : 0u;
    uint32_t skip = dns;
    if (a.swba_delay != 0 || paused || !on_chan) {
        uint8_t &cnt = g_skip[v->vdev_id];
        if (cnt != 0xFF)
            cnt++;
        WLAN_LOG(BCN_LOG_MODULE,
                 BCN_LOG_INFO,
                 "BEACON TX ignored, vdev id:%x, mac_id:%x, bcn_tx_paused:%x, pdev_id:%x, swba_delay:%d "
                 "consec_beacon_skip:%d, on_chan = %x",
                 v->vdev_id,
                 v->mac_id,
                 paused,
                 a.mac_id,
                 a.swba_delay,
                 cnt,
                 on_chan);
        skip = 1;
    } else {
        g_skip[v->vdev_id] = 0;
    }
    if (skip)
        wlan_beacon_apply_pending_bpcc(v);
    return skip;
}

/* Step 3: the TSF of the switch. */
void csa_tsf(wlan_vdev *v, const bcn_ctxt *c)
{
    const uint32_t cnt = c->current_csa_count;
    wal_vdev *wv = v->wal_vdev_ptr;
    if (!(c->flags & BCN_CTXT_F_CSA) || cnt == 0 || cnt >= 255 || wv == nullptr)
        return;
    const uint64_t t =
        wal_vdev_get_bss_tsf64(wv) + BCN_CSA_TSF_LEAD_US + (uint64_t)cnt * wlan_vdev_get_beacon_interval(v) * 1024u;
    (void)wal_vdev_set_param(wv, BCN_WAL_PARAM_CSA_TSF_LO, (uint32_t)t);
    (void)wal_vdev_set_param(wv, BCN_WAL_PARAM_CSA_TSF_HI, (uint32_t)(t >> 32));
}

/* Step 4: the EMA template of this beacon. */
void ema_rotate(bcn_ctxt *c)
{
    if (c->pp == 0) {
        c->cur_idx = 0;
        return;
    }
    c->cur_idx = c->cur_idx == 0xFF ? 0u : (uint8_t)((c->cur_idx + 1u) % c->pp);
    if (c->pp_countdown != 0 && --c->pp_countdown == 0)
        c->pp = c->pending_pp;
}

/* Step 5 on a mesh vdev: the count follows the MAC's countdown time.  1
 * when the beacon is skipped. */
uint32_t mesh_count(alert &a, wlan_vdev *v, bcn_ctxt *c)
{
    const uint8_t cnt = c->current_csa_count;
    if (cnt == 0)
        return 1;
    const uint64_t u = a.pm->mesh_unit_us;
    const uint64_t total = u * (cnt & 0x7Fu);
    uint64_t elapsed;
    if (a.pm->mesh_started == 1) {
        a.pm->mesh_started = 0;
        elapsed = cmnos_time_us() - a.pm->mesh_start_us;
    } else {
        elapsed = (uint64_t)wlan_vdev_get_beacon_interval(v) * 1024u;
    }
    if (elapsed >= total)
        elapsed = 0;
    const uint32_t left = u != 0 ? (uint32_t)((total - elapsed) / u) : 0u;
    c->current_csa_count = (uint8_t)((left & 0x7Fu) | (cnt & 0x80u));
    bcn_ctxt_flags_set(c, BCN_CTXT_F_CSA_STEPPED);
    return 0;
}

/* Step 5 on other vdevs: the MAC's shared count.  Sets *update when the
 * count steps after the beacon; 1 when the beacon is skipped. */
uint32_t shared_count(alert &a, wlan_vdev *v, bcn_ctxt *c, uint32_t *update, uint32_t *send_evt)
{
    wlan_pmac *pm = a.pm;
    const uint8_t me = (uint8_t)(2u * v->vdev_id + 1u);
    if (!(pm->csa_owner & 1u) && !(c->flags & BCN_CTXT_F_DO_NOT_SEND))
        pm->csa_owner = me;
    if (pm->csa_owner == me)
        pm->csa_cur_sw_count = c->current_csa_count;
    else
        c->current_csa_count = pm->csa_cur_sw_count;
    const uint32_t cnt = c->current_csa_count;
    const uint32_t bm = c->csa_event_bitmap;
    if (cnt != 0) {
        pm->csa_cur_sw_count = (uint8_t)cnt;
        *update = 1;
        /* Bits 0 to 30 name counts; bit 31 is the repeat at count 0. */
        *send_evt = bm == BCN_CSA_EVT_ALL || (cnt <= 30 && (bm >> cnt & 1u)) ? 1u : 0u;
        return 0;
    }
    *send_evt = bm == 0 || bm == BCN_CSA_EVT_ALL || (bm & (1u | BCN_CSA_EVT_ZERO_REPEAT)) ? 1u : 0u;
    bcn_ctxt_flags_set(c, BCN_CTXT_F_DO_NOT_SEND);
    c->csa_event_bitmap = BCN_CSA_EVT_ZERO_REPEAT;
    return 1;
}

/* Step 5 whole: 1 when the beacon is skipped. */
uint32_t switch_count(alert &a, wlan_vdev *v, bcn_ctxt *c, uint32_t *update)
{
    if (!(c->flags & BCN_CTXT_F_CSA))
        return 0;
    uint32_t skip = 0, send_evt = 0;
    if (v->sub_opmode == BCN_SUBTYPE_MESH)
        skip = mesh_count(a, v, c);
    else
        skip = shared_count(a, v, c, update, &send_evt);
    if (c->slots != nullptr && c->cur_idx < c->slot_count) {
        const bcn_tmpl_slot *s = &c->slots[c->cur_idx];
        put_count(c, c->cur_idx, s->csa_offset, c->current_csa_count);
        put_count(c, c->cur_idx, s->ecsa_offset, c->current_csa_count);
    }
    if (send_evt && a.n < WLAN_BCN_CSA_EVT_MAX_VDEVS)
        a.ids[a.n++] = v->vdev_id;
    const uint32_t dns = c->flags & BCN_CTXT_F_DO_NOT_SEND ? 1u : 0u;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "BEACON TX bcn_ctxt->do_not_send_bcn_h8/bcn_ctxt->csa_in_progress_8/send_evt_to_host_16 : 0x%x "
             ",update_switch_count:%x, bcn_ctxt->current_csa_count:%x, bcn_ctxt->csa_event_bitmap:%d "
             "pmac->csa_cur_sw_count:%d",
             dns << 24 | 1u << 16 | send_evt,
             *update,
             c->current_csa_count,
             c->csa_event_bitmap,
             a.pm->csa_cur_sw_count);
    return skip;
}

/* The vdevs of a 64-bit map that are active on the MAC, each with fn. */
template <typename Fn>
void each_member(uint64_t map, uint32_t mac_id, Fn fn)
{
    for (uint32_t id = 0; map != 0 && id < 64 && id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (!(map >> id & 1u))
            continue;
        wlan_vdev *m = wlan_vdev_get(id);
        if (active_on(m, mac_id))
            fn(m);
    }
}

/* Step 6: 1 when the previous beacon has not completed. */
uint32_t stuck(alert &a, wlan_vdev *v, bcn_ctxt *c)
{
    if (c->flags & BCN_CTXT_F_BUF_FREE)
        return 0;
    wlan_beacon_dtim_update(v);
    if (v->vdev_flags & BCN_VDEV_F_MBSSID_TX)
        each_member(c->nontx_map[0] | c->nontx_map[1], a.mac_id, [v](wlan_vdev *m) {
            if (m != v)
                wlan_beacon_dtim_update(m);
        });
    if (c->stuck_cnt != 0xFF)
        c->stuck_cnt++;
    const uint32_t bi_ms = wlan_vdev_get_beacon_interval(v) * 1024u / 1000u;
    const uint32_t limit = 5u * bi_ms > BCN_STUCK_MIN_MS ? 5u * bi_ms : BCN_STUCK_MIN_MS;
    const uint32_t since = (uint32_t)cmnos_time_ms() - c->last_send_ms;
    if (c->stuck_cnt > BCN_STUCK_ALERTS && since > limit && wlan_bcn_offld_switches_get()->health_count)
        g_tx.health++;
    return 1;
}

void send_failed(alert &a, wlan_vdev *v)
{
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "WOW_RECV_MGMT frame_type = 0x%x", 0xFFFFFFFFu);
    g_tx.consec_fail++;
    wal_vdev_bcn_send_fail(v->wal_vdev_ptr, a.wp);
    if (g_tx.consec_fail > BCN_FAIL_HEALTH && wlan_bcn_offld_switches_get()->health_count)
        g_tx.health++;
}

/* Steps 7 to 9: build and hand over. */
void hand_over(alert &a, wlan_vdev *v, bcn_ctxt *c)
{
    wlan_peer *bss = v->bss_peer;
    if (bss != nullptr && (bss->state & BCN_PEER_ST_BLOCK)) {
        send_failed(a, v);
        return;
    }
    if (c->cur_idx < c->slot_count && (c->slots[c->cur_idx].flags & (BCN_SLOT_F_RNR_TBTT | BCN_SLOT_F_RNR_MLD)))
        wlan_beacon_rnr_refresh(v, c->cur_idx);
    bcn_build_result out;
    const int32_t built = wlan_beacon_build_frame(v, c, c->cur_idx, &out);
    wal_vdev *wv = v->wal_vdev_ptr;
    if (wv != nullptr)
        wv->flags &= ~WAL_BCN_VFLAG_TSF_ADJ;
    if (built != 0 || c->bcn_buf == nullptr) {
        send_failed(a, v);
        return;
    }
    if (wv != nullptr && (wv->flags & BCN_WAL_F_DTIM_ADJ) == BCN_WAL_F_DTIM_ADJ) {
        const wlan_beacon_ctx *bc = wlan_beacon_ctx_get(v);
        if (bc != nullptr && bc->dtim_period != 0 && bc->dtim_count == bc->dtim_period - 1u)
            wal_vdev_beacon_tsf_adjust(wv, 1);
    }
    int32_t rate = -1, rate_flags = -1;
    (void)wlan_bcn_rate_6g(v, &rate, &rate_flags);
    const wlan_mgmt_local_tx_params tx = {bcn_sent_done, v};
    /* The beacon's DTIM indication, its buffer taken and its count in
     * flight, all before the hand-over: its completion may come on
     * another thread before the send returns. */
    c->sent_dtim = (uint8_t)((out.has_tim && out.dtim_count == 0 ? WLAN_PS_AP_BCN_DTIM : 0u) |
                             (out.group ? WLAN_PS_AP_BCN_TIM_MCAST : 0u));
    const bcn_tmpl_slot *slot = c->cur_idx < c->slot_count ? &c->slots[c->cur_idx] : nullptr;
    const uint64_t nontx_map = slot != nullptr ? slot->nontx_map : 0;
    const uint32_t last_send_ms = c->last_send_ms;
    const uint8_t stuck_cnt = c->stuck_cnt;
    c->last_send_ms = (uint32_t)cmnos_time_ms();
    c->stuck_cnt = 0;
    bcn_ctxt_flags_clear(c, BCN_CTXT_F_BUF_FREE);
    if (!wlan_bcn_ctxt_hold(v, c)) {
        c->last_send_ms = last_send_ms;
        c->stuck_cnt = stuck_cnt;
        bcn_ctxt_flags_set(c, BCN_CTXT_F_BUF_FREE);
        c->sent_dtim = 0;
        send_failed(a, v);
        return;
    }
    if (g_send(v, bss, WLAN_MGMT_KIND_DISC, c->bcn_buf, rate, rate_flags, &tx) != 0) {
        c->sent_dtim = 0;
        c->last_send_ms = last_send_ms;
        c->stuck_cnt = stuck_cnt;
        bcn_ctxt_flags_set(c, BCN_CTXT_F_BUF_FREE);
        const bool gone = wlan_bcn_ctxt_unhold(v, c);
        /* A beacon that never went out (an alert before the access point
         * has its own peer to send through) leaves its sequence number to
         * the next one, so the beacons on the air count without a gap. */
        if (gone) {
            if (v->del_resp_pending)
                wlan_vdev_delete_complete(v);
            send_failed(a, v);
            return;
        }
        const uint8_t *f = kbf_frame(c->bcn_buf);
        if (f != nullptr && kbf_len(c->bcn_buf) >= BCN_HDR_SEQ_END)
            wlan_frmgen_seq_ctrl_unused(v, (uint16_t)(f[BCN_HDR_SEQ_AT] | f[BCN_HDR_SEQ_AT + 1] << 8));
        send_failed(a, v);
        return;
    }
    if (out.group && wv != nullptr)
        wal_vdev_beacon_tsf_adjust(wv, 1);
    if (v->vdev_flags & BCN_VDEV_F_MBSSID_TX) {
        each_member(nontx_map, a.mac_id, [v, &out](wlan_vdev *m) {
            if (m != v && m->wal_vdev_ptr != nullptr)
                wal_vdev_beacon_tsf_adjust(m->wal_vdev_ptr, out.nontx_group >> m->vdev_id & 1u ? 1u : 0u);
        });
    }
    g_tx.consec_fail = 0;
}

void one_vdev_held(alert &a, wlan_vdev *v, bcn_ctxt *c, uint32_t skip);

/* Steps 1 to 10 of one vdev of the alert. */
void one_vdev(alert &a, wlan_vdev *v)
{
    uint32_t skip = hold_decision(a, v);
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    const wal_vdev *wv = v->wal_vdev_ptr;
    if (wv == nullptr || !(wv->flags & WAL_VDEV_FLAG_UP) || c == nullptr || c->slots == nullptr)
        return;
    /* The alert holds the context while it works on it: a vdev down on
     * another thread meanwhile leaves its freeing to the end of the alert
     * (or to the beacon's completion). */
    if (!wlan_bcn_ctxt_hold(v, c))
        return;
    one_vdev_held(a, v, c, skip);
    if (wlan_bcn_ctxt_unhold(v, c) && v->del_resp_pending)
        wlan_vdev_delete_complete(v);
}

/* Steps 1 to 10 of one vdev of the alert, its context held. */
void one_vdev_held(alert &a, wlan_vdev *v, bcn_ctxt *c, uint32_t skip)
{
    /* A broadcast TID-to-link map that removes this link stops its beacons. */
    if (wlan_bcast_t2lm_process_mst(v) != 0)
        skip = 1;
    if (wlan_get_bcast_tid_to_link_map_exp_dur_exp(v) != 0)
        skip = 1;
    csa_tsf(v, c);
    ema_rotate(c);
    uint32_t update = 0;
    if (switch_count(a, v, c, &update))
        skip = 1;
    if (!skip && !stuck(a, v, c))
        hand_over(a, v, c);
    wlan_t2lm_post_process(v);
    if (update) {
        c->current_csa_count--;
        bcn_ctxt_flags_set(c, BCN_CTXT_F_CSA_STEPPED);
    }
}

/* The end of the alert: the multi-link step and the switch-count event. */
void alert_end(alert &a)
{
    for (uint32_t id = 0; id < vdev_ids(a.dev); id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (active_on(v, a.mac_id))
            wlan_mlo_csa_bcn_update(v);
    }
    if (a.n == 0)
        return;
    bool cancel = false;
    if (a.n == 1) {
        a.n = 0;
        for (uint32_t id = 0; id < vdev_ids(a.dev) && a.n < WLAN_BCN_CSA_EVT_MAX_VDEVS; id++) {
            wlan_vdev *v = wlan_vdev_get(id);
            const bcn_ctxt *c = wlan_bcn_ctxt(v);
            if (!usable(v) || v->mac_id != a.mac_id || c == nullptr || !(c->flags & BCN_CTXT_F_CSA) ||
                v->sub_opmode == BCN_SUBTYPE_MESH)
                continue;
            a.ids[a.n++] = id;
            if (c->current_csa_count != 0 && c->current_csa_count != (uint8_t)(a.pm->csa_cur_sw_count - 1u))
                cancel = true;
        }
    }
    if (cancel)
        return;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "send csa event - num_vdev_to_host=%d, csa_cur_sw_count=%d",
             a.n,
             a.pm->csa_cur_sw_count);
    wlan_beacon_send_switch_count_event(a.mac_id, a.n, a.ids, a.pm->csa_cur_sw_count);
    if (a.pm->csa_cur_sw_count == 0)
        a.pm->csa_owner = (uint8_t)(a.pm->csa_owner & ~1u);
}

}  // namespace

wlan_bcn_tx_state *wlan_bcn_tx_state_get(void) { return &g_tx; }

void wlan_bcn_send_fn_set(wlan_bcn_send_fn fn) { g_send = fn != nullptr ? fn : wlan_mgmt_local_send; }

wlan_bcn_send_fn wlan_bcn_send_fn_get(void) { return g_send; }

uint32_t wlan_bcn_rate_6g(wlan_vdev *vdev, int32_t *rate, int32_t *rate_flags)
{
    const uint32_t mhz = vdev != nullptr ? vdev_mhz(vdev) : 0u;
    if (mhz < BCN_6G_LO || mhz > BCN_6G_HI || !g_tx.rate_6g)
        return 0;
    const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev->wal_vdev_ptr);
    const uint32_t code = st != nullptr && st->rate >= 0 ? (uint32_t)st->rate : 0u;
    const uint32_t mode = whal_xmit_mode_table_lookup(vdev->bss_info->phymode);
    *rate = (int32_t)(code | mode << 19 | BCN_RATE_OVERRIDE);
    *rate_flags = BCN_RATE_FLAGS_6G;
    return 1;
}

void wlan_beacon_tx_offload_swba(wlan_ctx *dev, uint32_t mac_id, const uint32_t *vdev_bitmap, uint32_t swba_delay)
{
    if (wlan_bcn_offld_switches_get()->bcn_stop != 0 || vdev_bitmap == nullptr)
        return;
    g_tx.rate_6g = dev != nullptr && (dev->dev_flags & BCN_DEV_F_RATE_6G) ? 1u : 0u;
    alert a{};
    a.dev = dev;
    a.mac_id = mac_id;
    a.swba_delay = swba_delay;
    a.pm = wlan_pmac_get(mac_id);
    a.wp = mac_pdev(dev, mac_id);
    if (a.pm == nullptr)
        return;
    const uint32_t words = map_words(mac_id);
    /* The switch owner without a bit in the map gives up the count when
     * the walk passes its id (a later vdev may take it over). */
    uint32_t owner = WLAN_BCN_MAP_WORDS_MAX * 32u;
    if (a.pm->csa_owner & 1u) {
        const uint32_t o = a.pm->csa_owner >> 1;
        if (o < 32u * words && !(vdev_bitmap[o / 32u] >> (o % 32u) & 1u) && o < WLAN_VDEV_TBL_SLOTS &&
            usable(wlan_vdev_get(o)))
            owner = o;
    }
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t bits = vdev_bitmap[w]; bits != 0; bits &= bits - 1u) {
            const uint32_t id = 32 * w + (uint32_t)__builtin_ctz(bits);
            if (id >= WLAN_VDEV_TBL_SLOTS)
                break;
            if (id > owner) {
                a.pm->csa_owner = (uint8_t)(a.pm->csa_owner & ~1u);
                owner = WLAN_BCN_MAP_WORDS_MAX * 32u;
            }
            wlan_vdev *v = wlan_vdev_get(id);
            if (usable(v))
                one_vdev(a, v);
        }
    if (owner != WLAN_BCN_MAP_WORDS_MAX * 32u)
        a.pm->csa_owner = (uint8_t)(a.pm->csa_owner & ~1u);
    alert_end(a);
}

void wlan_beacon_tx_offload_swba_countdown(wlan_ctx *dev, uint32_t mac_id)
{
    wlan_pmac *pm = wlan_pmac_get(mac_id);
    if (pm == nullptr)
        return;
    const uint32_t was = pm->csa_cur_sw_count;
    if (was != 0)
        pm->csa_cur_sw_count--;
    uint32_t ids[WLAN_BCN_CSA_EVT_MAX_VDEVS];
    uint32_t n = 0;
    for (uint32_t id = 0; dev != nullptr && id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (!active_on(v, mac_id))
            continue;
        wlan_beacon_apply_pending_bpcc(v);
        wlan_mlo_csa_bcn_update(v);
        if (wlan_bcn_ctxt(v) != nullptr && n < WLAN_BCN_CSA_EVT_MAX_VDEVS)
            ids[n++] = id;
    }
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "BEACON_DIAG: send csa event - num_vdev_to_host=%d, csa_cur_sw_count=%d",
             n,
             pm->csa_cur_sw_count);
    wlan_beacon_send_switch_count_event(mac_id, n, ids, pm->csa_cur_sw_count);
    if (was == 0)
        pm->csa_owner = (uint8_t)(pm->csa_owner & ~1u);
}

uint32_t wlan_beacon_swba_host_needed(wlan_ctx *dev, const uint32_t *vdev_bitmap)
{
    if (vdev_bitmap == nullptr)
        return 0;
    const uint32_t words = map_words(0);
    uint32_t need = 0;
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t b = 0; b < 32; b++) {
            if (!(vdev_bitmap[w] >> b & 1u))
                continue;
            const uint32_t id = 32 * w + b;
            wlan_vdev *v = id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(id) : nullptr;
            if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
                return 0;
            if (dev == nullptr || !dev->bcn_fw_tx) {
                need = 1;
                continue;
            }
            bcn_ctxt *c = wlan_bcn_ctxt(v);
            if (c == nullptr)
                continue;
            const uint8_t *req = wlan_bcn_swba_req(v);
            if (req == nullptr || *req == 0) {
                bcn_ctxt_flags_clear(c, BCN_CTXT_F_SWBA_EVT);
                continue;
            }
            if (c->flags & BCN_CTXT_F_SWBA_EVT)
                need = 1;
        }
    return need;
}

void wlan_beacon_apply_pending_bpcc(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *m = wlan_vdev_mlo_ctx(vdev);
    if (m == nullptr || !wlan_vdev_is_mlo(vdev) || !(m->update_flags & WLAN_BCN_MLO_UPD_BPCC_INC) ||
        vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    g_bpcc[vdev->vdev_id]++;
    m->update_flags &= ~WLAN_BCN_MLO_UPD_BPCC_INC;
    /* A kept frame holds the old count. */
    if (bcn_ctxt *c = wlan_bcn_ctxt(vdev))
        wlan_bcn_frame_forget(c);
}

uint8_t wlan_beacon_bpcc(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_bpcc[vdev->vdev_id] : 0;
}

void wlan_mlo_csa_bcn_update(wlan_vdev *vdev)
{
    if (vdev == nullptr || !wlan_vdev_is_mlo(vdev))
        return;
    wlan_vdev *tx = tx_vdev_of(vdev);
    const bcn_ctxt *c = wlan_bcn_ctxt(tx);
    const wlan_pmac *pm = wlan_pmac_get(vdev->mac_id);
    if (c == nullptr || pm == nullptr)
        return;
    mlomgr_vdev_mlo_info *m = wlan_vdev_mlo_ctx(vdev);
    if (m != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS) {
        uint8_t &report = g_removal_report[vdev->vdev_id];
        if (report) {
            report = 0;
            wlan_beacon_send_link_removal_event(vdev);
        }
        /* The own link's removal count-down, one step per beacon interval;
         * at 0 the link is removed (its beacons lose the Basic Multi-Link
         * element) and the RNR is rewritten. */
        if (m->update_flags & MLOMGR_UPD_REMOVAL_PENDING) {
            if (m->removal_tbtt != 0)
                m->removal_tbtt--;
            if (m->removal_tbtt == 0) {
                m->update_flags = (m->update_flags & ~MLOMGR_UPD_REMOVAL_PENDING) | MLOMGR_UPD_REMOVAL_DONE;
                wlan_beacon_tmpl_mark_update(vdev, 1, 1);
                report = 1;
            }
        }
    }
    if ((c->flags & BCN_CTXT_F_CSA) && pm->csa_cur_sw_count != 0) {
        wlan_vdev_mlo_partner_notify_pending(vdev, BCN_EID_CSA, pm->csa_cur_sw_count);
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "MLO_CSA : curr_link CSA Count = %d ", pm->csa_cur_sw_count);
    }
    /* The partner links' announced count-downs step with this link's
     * beacons. */
    resmgr_mlomgr_foreign_link_inactive(vdev);
}

void wlan_beacon_tmpl_mark_update(wlan_vdev *vdev, uint32_t what, uint32_t value)
{
    if (vdev == nullptr || what > 2)
        return;
    wlan_vdev *tx = tx_vdev_of(vdev);
    bcn_ctxt *c = wlan_bcn_ctxt(tx);
    if (c == nullptr || c->slots == nullptr)
        return;
    static const uint8_t bit[3] = {1u << 3, 1u << 4, 1u << 6};
    for (uint32_t s = 0; s < c->slot_count; s++) {
        bcn_tmpl_slot &sl = c->slots[s];
        if (tx != vdev && (vdev->vdev_id >= 64 || !(sl.nontx_map >> vdev->vdev_id & 1u)))
            continue;
        sl.flags = (uint8_t)(value ? sl.flags | bit[what] : sl.flags & ~bit[what]);
        if (what == 2)
            sl.flags = (uint8_t)(sl.flags | 1u << 5);
    }
}

void wlan_ml_set_bpcc(uint8_t *element, uint32_t value)
{
    if (element == nullptr || element[1] < 2 || !(element[3] & BCN_ML_PRESENCE_BPCC))
        return;
    const uint32_t at = (element[3] & BCN_ML_PRESENCE_BOTH) ? 13u : 12u;
    if (at < 2u + element[1])
        element[at] = (uint8_t)value;
}

void wlan_bcn_swba_reset(void)
{
    g_tx = wlan_bcn_tx_state{};
    g_send = wlan_mgmt_local_send;
    memset(g_skip, 0, sizeof(g_skip));
    memset(g_bpcc, 0, sizeof(g_bpcc));
    memset(g_removal_report, 0, sizeof(g_removal_report));
    wlan_bcast_t2lm_reset();
}
