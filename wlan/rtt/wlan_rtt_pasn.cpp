/*
 * Ranging (RTT): secure-LTF keys (see wlan_rtt_pasn.h).
 */
#include "wlan/rtt/wlan_rtt_pasn.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/util/wlan_sha256.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_11az.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/resmgr/resmgr_types.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

const char k_sec_ltf_label[] = "Secure LTF Expansion";
constexpr uint32_t k_label_len = sizeof(k_sec_ltf_label) - 1;
constexpr uint16_t k_out_bits = RTT_SEC_LTF_KEY_BUF * 8;

uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

}  // namespace

uint32_t rtt_11az_sec_ltf_derive(const uint8_t *seed, uint32_t seed_len, uint64_t counter,
                                 uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    if (out == nullptr)
        return 0;
    memset(out, 0, RTT_SEC_LTF_KEY_BUF);
    if (seed == nullptr)
        seed_len = 0;
    uint8_t ctx[6];
    for (int i = 0; i < 6; i++)
        ctx[i] = (uint8_t)(counter >> (8 * (5 - i)));
    const uint8_t bits[2] = {(uint8_t)k_out_bits, (uint8_t)(k_out_bits >> 8)};
    uint8_t blk[SHA256_DIGEST_LEN];
    for (uint16_t i = 1, done = 0; done < RTT_SEC_LTF_KEY_BUF; i++) {
        const uint8_t iter[2] = {(uint8_t)i, (uint8_t)(i >> 8)};
        const uint8_t *addr[4] = {iter, reinterpret_cast<const uint8_t *>(k_sec_ltf_label), ctx, bits};
        const uint32_t len[4] = {2, k_label_len, 6, 2};
        const uint8_t empty = 0;
        if (wlan_hmac_sha256_vector(seed_len != 0 ? seed : &empty, seed_len, 4, addr, len, blk) != 0) {
            memset(out, 0, RTT_SEC_LTF_KEY_BUF);
            return 0;
        }
        const uint32_t take =
            RTT_SEC_LTF_KEY_BUF - done < SHA256_DIGEST_LEN ? RTT_SEC_LTF_KEY_BUF - done : SHA256_DIGEST_LEN;
        memcpy(out + done, blk, take);
        done = (uint16_t)(done + take);
    }
    memset(blk, 0, sizeof blk);
    return (uint32_t)out[0] | (uint32_t)out[1] << 8;
}

uint32_t wlan_rtt_11az_get_ista_rsta_tlf_keys(wlan_vdev *vdev, wlan_peer *peer, uint32_t ctr_lo, uint32_t ctr_hi16,
                                              uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    const wlan_keymgmt_keyseed *ks = nullptr;
    if (vdev != nullptr && peer != nullptr)
        ks = wlan_keymgmt_find_keyseed(vdev, peer->mac);
    uint32_t seed_len = ks != nullptr ? ks->seed_len : 0;
    if (seed_len > WLAN_KEYMGMT_SEED_LEN)
        seed_len = WLAN_KEYMGMT_SEED_LEN;
    if (seed_len == 0)
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "sec_ltf_key_seed_len is 0");
    uint64_t counter = ((uint64_t)(ctr_hi16 & 0xFFFFu) << 32) | ctr_lo;
    /* The unit test's forced counter and key replace the element's
     * counter and the derived keys (the SAC stays derived). */
    const wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt != nullptr && rtt->az.ut_ltf_iv_set)
        counter = rtt->az.ut_ltf_iv;
    const uint32_t sac = rtt_11az_sec_ltf_derive(ks != nullptr ? ks->seed : nullptr, seed_len, counter, out);
    if (rtt != nullptr && rtt->az.ut_ltf_key_set) {
        memcpy(out + 2, rtt->az.ut_ltf_key, RTT_SEC_LTF_KEY_LEN);
        memcpy(out + 2 + RTT_SEC_LTF_KEY_LEN, rtt->az.ut_ltf_key, RTT_SEC_LTF_KEY_LEN);
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_get_ista_rsta_tlf_keys: peer:%08x%04x aid:%d counter:0x%x%08x sac:0x%x out_len:%d "
             "seed_len:%d",
             peer != nullptr ? mac_hi(peer->mac) : 0u,
             peer != nullptr ? mac_lo(peer->mac) : 0u,
             peer != nullptr ? peer->aid : 0u,
             ctr_hi16 & 0xFFFFu,
             ctr_lo,
             sac,
             RTT_SEC_LTF_KEY_BUF,
             seed_len);
    return sac;
}

int32_t wlan_rtt_11az_next_sec_ltf_counter(wlan_vdev *vdev, wlan_peer *peer, uint64_t *counter, uint16_t *sac,
                                           uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    if (counter == nullptr || sac == nullptr || out == nullptr)
        return -1;
    uint64_t c = *counter;
    for (uint32_t t = 0; t < RTT_SEC_LTF_NEXT_TRIES; t++) {
        c = (c + 1) & RTT_SEC_LTF_COUNTER_MASK;
        const uint32_t s = wlan_rtt_11az_get_ista_rsta_tlf_keys(vdev, peer, (uint32_t)c, (uint32_t)(c >> 32), out);
        if (s != 0) {
            *counter = c;
            *sac = (uint16_t)s;
            return 0;
        }
    }
    return -1;
}

void wlan_rtt_11az_build_sec_ltf_records(uint8_t rec1[RTT_SEC_LTF_REC_BYTES], const uint8_t ista[6],
                                         uint8_t rec2[RTT_SEC_LTF_REC_BYTES], const uint8_t rsta[6],
                                         const uint8_t counter_be[6], const uint8_t keys[RTT_SEC_LTF_KEY_BUF])
{
    uint8_t *recs[2] = {rec1, rec2};
    const uint8_t *addrs[2] = {ista, rsta};
    for (int r = 0; r < 2; r++) {
        uint8_t *rec = recs[r];
        if (rec == nullptr)
            continue;
        memset(rec, 0, RTT_SEC_LTF_REC_BYTES);
        if (keys != nullptr)
            memcpy(rec, keys + 2 + RTT_SEC_LTF_KEY_LEN * r, RTT_SEC_LTF_KEY_LEN);
        if (addrs[r] != nullptr)
            memcpy(rec + 16, addrs[r], 6);
        if (counter_be != nullptr)
            memcpy(rec + 22, counter_be, 6);
        for (int half = 0; half < 2; half++) {
            uint8_t *h = rec + 16 * half;
            for (int i = 0; i < 8; i++) {
                const uint8_t t = h[i];
                h[i] = h[15 - i];
                h[15 - i] = t;
            }
        }
    }
}

int32_t wlan_rtt_11az_rsta_lmr_sec_params(resp_ctxt *rc, const uint8_t *ie, uint32_t ie_len)
{
    if (rc == nullptr || rc->vdev == nullptr || rc->peer == nullptr || rc->peer->wal_peer_ptr == nullptr ||
        ie == nullptr || ie_len < 2u + RTT_SEC_LTF_IE_LEN || ie[0] != RTT_EID_EXT || ie[1] != RTT_SEC_LTF_IE_LEN ||
        ie[2] != RTT_EXT_SEC_LTF)
        return -1;
    wal_peer *wp = rc->peer->wal_peer_ptr;
    if (wal_rtt_11az_hw_info_of(wp) == nullptr)
        return -1;
    uint64_t ctr = 0;
    for (int i = 5; i >= 0; i--)
        ctr = ctr << 8 | ie[3 + i];
    const uint16_t ista_sac = (uint16_t)(ie[11] | ie[12] << 8);
    /* The initiator's counter: its keys and SAC into the MAC. */
    uint8_t keys[RTT_SEC_LTF_KEY_BUF];
    (void)wlan_rtt_11az_get_ista_rsta_tlf_keys(rc->vdev, rc->peer, (uint32_t)ctr, (uint32_t)(ctr >> 32), keys);
    uint8_t ctr_be[6];
    for (int i = 0; i < 6; i++)
        ctr_be[i] = (uint8_t)(ctr >> (8 * (5 - i)));
    uint8_t rec1[RTT_SEC_LTF_REC_BYTES], rec2[RTT_SEC_LTF_REC_BYTES];
    wlan_rtt_11az_build_sec_ltf_records(rec1, rc->peer_mac, rec2, rc->vdev->mac_addr, ctr_be, keys);
    /* The LMR's counter: the next one with a nonzero SAC. */
    uint64_t next = ctr;
    uint16_t sac = 0;
    const int32_t st = wlan_rtt_11az_next_sec_ltf_counter(rc->vdev, rc->peer, &next, &sac, keys);
    memset(keys, 0, sizeof keys);
    if (st != 0) {
        memset(rec1, 0, sizeof rec1);
        memset(rec2, 0, sizeof rec2);
        return -1;
    }
    (void)wal_rtt_11az_install_ltf_params(wp, ista_sac, rec1, rec2);
    memset(rec1, 0, sizeof rec1);
    memset(rec2, 0, sizeof rec2);
    uint8_t *e = rc->az_sec_ltf_ie;
    e[0] = RTT_EID_EXT;
    e[1] = RTT_SEC_LTF_IE_LEN;
    e[2] = RTT_EXT_SEC_LTF;
    for (int i = 0; i < 6; i++)
        e[3 + i] = (uint8_t)(next >> (8 * i));
    e[9] = (uint8_t)sac;
    e[10] = (uint8_t)(sac >> 8);
    e[11] = (uint8_t)ista_sac;
    e[12] = (uint8_t)(ista_sac >> 8);
    e[13] = 0;
    (void)wal_rtt_11az_set_sltf_params(wp->sw_peer_id, e);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RESP: Populate Resp secure ltf Params LMR val_sac:0x%x, meas_sac:0x%x, secure_ltf_counter %d",
             sac,
             ista_sac,
             (uint32_t)next);
    return 0;
}

/* ---- PASN sessions ------------------------------------------------------------------------------ */

namespace {

pasn_ctxt g_pasn[RTT_NUM_MACS];
bool g_pasn_timers; /* the contexts' timers are set up */

constexpr uint32_t k_hdr = 24;
constexpr uint32_t k_tid_mgmt = 19;
constexpr uint32_t k_sa_query_min = 28; /* header, category, action, transaction id */

pasn_ctxt *ctxt_of_vdev(const wlan_vdev *v) { return v != nullptr ? wlan_rtt_pasn_ctxt(v->mac_id) : nullptr; }

pasn_ctxt *ctxt_of_session(const pasn_session *s)
{
    for (pasn_ctxt &pc : g_pasn)
        if (s >= pc.s && s < pc.s + RTT_PASN_SESSIONS)
            return &pc;
    return nullptr;
}

void mac_from_wmi(uint8_t out[6], const uint8_t *w)
{
    memcpy(out, w, 4);
    out[4] = w[4];
    out[5] = w[5];
}

void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }

/* The WLAN peer of an address: the peer manager's, else the one a PASN
 * session of either radio holds. */
wlan_peer *peer_by_addr(wlan_rtt_ctxt *rtt, const uint8_t mac[6])
{
    if (wlan_peer *p = wlan_peer_find_by_macaddr_all(rtt->dev, mac))
        return p;
    for (pasn_ctxt &pc : g_pasn)
        if (pasn_session *s = wlan_rtt_pasn_find_session(&pc, mac))
            if (s->peer != nullptr)
                return s->peer;
    return nullptr;
}

void session_complete(pasn_ctxt *pc);

uint32_t role_of(const pasn_session *s) { return (s->flags >> RTT_PASN_F_ROLE_SHIFT) & 3u; }

/* A self address the session registered with the MAC goes back. */
void self_addr_release(pasn_session *s)
{
    if ((s->flags & RTT_PASN_F_SELF_REG) == 0)
        return;
    s->flags &= (uint8_t)~RTT_PASN_F_SELF_REG;
    wlan_rtt_deregister_mac_addr(s->vdev, s->self_addr);
}

void sa_query_send(pasn_ctxt *pc, pasn_session *s)
{
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_pasn_send_sa_query_req %p state = %d curr_trans_id = %d",
             (uint32_t)(uintptr_t)s,
             s->sa_query_state,
             s->trans_id);
    if (s->vdev == nullptr || s->peer == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_pasn_send_sa_query_req NULL vdev = 0x%x peer = 0x%x",
                 (uint32_t)(uintptr_t)s->vdev,
                 (uint32_t)(uintptr_t)s->peer);
        cmnos_error_trace_record();
        s->answered = 0;
        return;
    }
    const uint8_t *bssid = s->vdev->ic_opmode == WLAN_IC_OPMODE_AP ? s->vdev->mac_addr : s->peer_addr;
    wlan_frmgen_sa_query_req req = {s->vdev, s->peer, s->peer_addr, s->self_addr, bssid, 0, s->trans_id};
    kbf *b = wlan_frmgen_get_action_sa_query(&req);
    if (b == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_pasn_send_sa_query_req NULL kbf!!");
        s->answered = 0;
        return;
    }
    if (wlan_mgmt_txrx_send_from_local(
            s->vdev, s->peer, k_tid_mgmt, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, nullptr, nullptr) !=
        0) {
        s->answered = 0;
        return;
    }
    pc->sa_query_sent++;
    s->sa_query_state = RTT_PASN_SAQ_WAIT;
    s->trans_id++;
    s->answered = 1;
    cmnos_timer_arm(&s->sa_query_timer, (uint64_t)RTT_PASN_SAQ_TIMEOUT_MS * 1000u, 0);
}

void deauth_send(pasn_ctxt *pc, pasn_session *s)
{
    uint32_t iv = 0;
    if (s->peer == nullptr || s->peer->wal_peer_ptr == nullptr || s->vdev == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_pasn_send_deauth status = %d is_secure = %d", 1u, 1u);
        return;
    }
    iv = wal_peer_get_iv_len(s->peer->wal_peer_ptr->sw_peer_id);
    const uint32_t len = k_hdr + 2 + iv;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(len, &f);
    if (b == nullptr)
        return;
    const uint8_t *bssid = s->vdev->ic_opmode == WLAN_IC_OPMODE_AP ? s->vdev->mac_addr : s->peer_addr;
    const uint16_t seq = wlan_frmgen_next_seq_ctrl(s->vdev, nullptr, b);
    wlan_frmgen_build_hdr(f, seq, 0xC0, iv != 0 ? WLAN_FC1_PROTECTED : 0, s->peer_addr, s->self_addr, bssid);
    f[k_hdr + iv] = RTT_PASN_DEAUTH_REASON;
    f[k_hdr + iv + 1] = 0;
    const int32_t st = wlan_mgmt_txrx_send_from_local(
        s->vdev, s->peer, k_tid_mgmt, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, nullptr, nullptr);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_pasn_send_deauth status = %d is_secure = %d",
             (uint32_t)st,
             iv != 0 ? 1u : 0u);
    if (st == 0)
        pc->deauth_sent++;
}

/* The channel holds of an SA Query (its answer is awaited on it) and of a
 * deauthentication. */
constexpr uint32_t k_chan_sa_query_us = 120000;
constexpr uint32_t k_chan_deauth_us = 20000;

/* The session's frames go out on the vdev's channel when the session has
 * no channel of its own or the vdev runs on it. */
bool on_session_chan(const pasn_session *s)
{
    return s->chan.mhz == 0 ||
           (s->vdev != nullptr && s->vdev->bss_info != nullptr && s->vdev->bss_info->chan_mhz == s->chan.mhz);
}

void chan_release(pasn_ctxt *pc)
{
    pc->chan_state = RTT_CHAN_NONE;
    pc->chan_for = nullptr;
    wlan_rtt_chan_hold_release(&pc->chan);
}

void pasn_chreq_cb(resmgr_chreq *, uint32_t event, void *arg)
{
    wlan_rtt_pasn_channel_switch_hdlr(static_cast<pasn_ctxt *>(arg), event);
}

void post_channel_switch(pasn_ctxt *pc);

/* Serves the current session: its frame goes out at once on its channel,
 * or once the channel asked for it is granted. */
void serve(pasn_ctxt *pc)
{
    pasn_session *s = pc->curr;
    if (s == nullptr)
        return;
    if (on_session_chan(s)) {
        post_channel_switch(pc);
        return;
    }
    /* One request per radio: an earlier session's hold ends here. */
    if (pc->chan_state != RTT_CHAN_NONE)
        chan_release(pc);
    pc->chan_state = RTT_CHAN_REQUESTED;
    pc->chan_for = s;
    const uint32_t dur = s->frame_state == RTT_PASN_FS_SA_QUERY ? k_chan_sa_query_us : k_chan_deauth_us;
    const int32_t st =
        wlan_rtt_pasn_chan_request(wlan_rtt_ctxt_get(), s->vdev, &s->chan, dur, pasn_chreq_cb, pc, &pc->chan);
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_channel_switch_req status %d", (uint32_t)st);
    if (st != 0 && pc->curr == s && pc->chan_for == s) {
        /* Refused: the session completes without its frame. */
        pc->chan_state = RTT_CHAN_NONE;
        pc->chan_for = nullptr;
        s->answered = 0;
        session_complete(pc);
    }
}

void post_channel_switch(pasn_ctxt *pc)
{
    pasn_session *s = pc->curr;
    const uint32_t fs = s->frame_state;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_post_channel_switch_handler frame_state %d", fs);
    /* The radio stays awake while the session's frame goes out. */
    if (s->vdev != nullptr)
        (void)wlan_rtt_pm_arb_req(wlan_rtt_ctxt_get(), s->vdev->mac_id, RTT_PM_STATE_HOLD, RTT_PM_CLIENT_PASN);
    /* An initiator's own address other than its vdev's is the MAC's while
     * its frame and the answer to it are on the air. */
    if (role_of(s) == RTT_PASN_ROLE_ISTA && (s->flags & RTT_PASN_F_SELF_REG) == 0 && s->vdev != nullptr) {
        if (!wlan_rtt_register_mac_addr(s->vdev, s->vdev->mac_id, s->self_addr)) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_pasn_post_channel_switch_handler Failed to register mac addr !!");
            /* Nothing goes out: the session completes unsent. */
            s->answered = 0;
            session_complete(pc);
            return;
        }
        if (memcmp(s->self_addr, s->vdev->mac_addr, 6) != 0)
            s->flags |= RTT_PASN_F_SELF_REG;
    }
    if (fs == RTT_PASN_FS_SA_QUERY)
        sa_query_send(pc, s);
    else if (fs == RTT_PASN_FS_DEAUTH)
        deauth_send(pc, s);
    session_complete(pc);
}

void schedule(pasn_ctxt *pc, pasn_session *s)
{
    if (pc == nullptr || s == nullptr)
        return;
    if (pc->curr == nullptr) {
        pc->curr = s;
        serve(pc);
    }
}

void session_complete(pasn_ctxt *pc)
{
    pasn_session *s = pc->curr;
    if (s == nullptr)
        return;
    const uint32_t fs = s->frame_state;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_schedule_session_comp state %d", fs);
    s->frame_state = RTT_PASN_FS_NONE;
    /* A query's answer comes to the registered address: it is kept until
     * the answer or the query's time-out. */
    if (!(fs == RTT_PASN_FS_SA_QUERY && s->sa_query_state == RTT_PASN_SAQ_WAIT))
        self_addr_release(s);
    pc->curr = nullptr;
    if (s->vdev != nullptr)
        (void)wlan_rtt_pm_arb_req(wlan_rtt_ctxt_get(), s->vdev->mac_id, RTT_PM_STATE_RELEASE, RTT_PM_CLIENT_PASN);
    if (fs == RTT_PASN_FS_DEAUTH) {
        wlan_rtt_pasn_delete_req(s, 0);
    } else if (fs == RTT_PASN_FS_SA_QUERY) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_pasn_sa_query_req_complete_hdlr sa_query_state %d",
                 s->sa_query_state);
        if (s->answered == 0)
            wlan_rtt_pasn_delete_req(s, 0);
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_scheduler_timeout curr_session = %p", 0u);
    /* The next waiting session. */
    for (pasn_session &n : pc->s)
        if ((n.flags & RTT_PASN_F_IN_USE) != 0 && n.frame_state != RTT_PASN_FS_NONE) {
            pc->curr = &n;
            serve(pc);
            return;
        }
}

void peer_delete_req_event(pasn_session *s, uint32_t fw_deleted)
{
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(RTT_PASN_DEL_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_pasn_peer_delete_req_event : memory allocation failed %d",
                 RTT_PASN_DEL_EVT_BYTES);
        cmnos_error_trace_record();
        return;
    }
    uint8_t *p = e->payload;
    memset(p, 0, RTT_PASN_DEL_EVT_BYTES);
    put32(p, RTT_PASN_TLV_VDEV << 16 | 4u);
    put32(p + 4, s->vdev != nullptr ? s->vdev->vdev_id : 0u);
    put32(p + 8, 18u << 16 | 16u);
    put32(p + 12, RTT_PASN_TLV_PEER << 16 | 12u);
    memcpy(p + 16, s->peer_addr, 6);
    put32(p + 24, (fw_deleted & 1u) | 0x2u);
    wmi_event_send(e, RTT_PASN_DEL_EVT_ID, RTT_PASN_DEL_EVT_BYTES);
    if (pasn_ctxt *pc = ctxt_of_session(s))
        pc->del_events++;
}

}  // namespace

pasn_ctxt *wlan_rtt_pasn_ctxt(uint32_t mac_id) { return mac_id < RTT_NUM_MACS ? &g_pasn[mac_id] : nullptr; }

void wlan_rtt_pasn_channel_switch_hdlr(pasn_ctxt *pc, uint32_t event)
{
    if (pc == nullptr || pc->chan_state == RTT_CHAN_NONE)
        return;
    /* The request serves the current session until its frame is out. */
    const bool waiting = pc->chan_state == RTT_CHAN_REQUESTED && pc->curr != nullptr && pc->curr == pc->chan_for;
    switch (event) {
    case RESMGR_CHREQ_EV_GRANT:
        if (!waiting)
            return;
        pc->chan_state = RTT_CHAN_GRANTED;
        post_channel_switch(pc);
        return;
    case RESMGR_CHREQ_EV_COMPLETE:
    case 3:
    case RESMGR_CHREQ_EV_TERMINATED:
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_abort_chnl_switch ocs_req");
        chan_release(pc);
        if (waiting) {
            pc->curr->answered = 0;
            session_complete(pc);
        }
        return;
    default: return;
    }
}

void wlan_rtt_pasn_init(void)
{
    wlan_rtt_pasn_deinit();
    g_pasn_timers = true;
    for (uint32_t m = 0; m < RTT_NUM_MACS; m++) {
        pasn_ctxt &pc = g_pasn[m];
        memset(&pc, 0, sizeof pc);
        cmnos_timer_init(&pc.sched_timer);
        cmnos_timer_setfn(&pc.sched_timer, wlan_rtt_pasn_scheduler_timeout, m);
        for (uint32_t i = 0; i < RTT_PASN_SESSIONS; i++) {
            cmnos_timer_init(&pc.s[i].sa_query_timer);
            cmnos_timer_setfn(&pc.s[i].sa_query_timer, wlan_rtt_pasn_sa_query_timeout_hdlr, m << 8 | i);
        }
    }
}

void wlan_rtt_pasn_deinit(void)
{
    if (!g_pasn_timers)
        return;
    g_pasn_timers = false;
    for (pasn_ctxt &pc : g_pasn) {
        if (pc.chan_state != RTT_CHAN_NONE)
            chan_release(&pc);
        cmnos_timer_disarm(&pc.sched_timer);
        for (pasn_session &s : pc.s)
            cmnos_timer_disarm(&s.sa_query_timer);
    }
}

pasn_session *wlan_rtt_pasn_find_session(pasn_ctxt *pc, const uint8_t peer_addr[6])
{
    if (pc == nullptr || peer_addr == nullptr)
        return nullptr;
    for (pasn_session &s : pc->s)
        if ((s.flags & RTT_PASN_F_IN_USE) != 0 && memcmp(s.peer_addr, peer_addr, 6) == 0)
            return &s;
    return nullptr;
}

uint32_t wlan_rtt_pasn_add_session(pasn_ctxt *pc, wlan_vdev *vdev, wlan_peer *peer, const uint8_t self[6],
                                   const uint8_t peer_addr[6], uint32_t role, const rtt_chan_rec *chan)
{
    if (pc == nullptr || self == nullptr || peer_addr == nullptr) {
        cmnos_error_trace_record();
        return 2;
    }
    if (wlan_rtt_pasn_find_session(pc, peer_addr) != nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_pasn_add_session: session already present peer_mac 0x%x:0x%x",
                 peer_addr[4],
                 peer_addr[5]);
        cmnos_error_trace_record();
        return 2;
    }
    for (pasn_session &s : pc->s) {
        if ((s.flags & RTT_PASN_F_IN_USE) != 0)
            continue;
        cmnos_timer saved = s.sa_query_timer;
        memset(&s, 0, sizeof s);
        s.sa_query_timer = saved;
        s.vdev = vdev;
        s.peer = peer;
        s.flags = (uint8_t)(RTT_PASN_F_IN_USE | (role & 3u) << RTT_PASN_F_ROLE_SHIFT);
        memcpy(s.self_addr, self, 6);
        memcpy(s.peer_addr, peer_addr, 6);
        s.trans_id = 1;
        if (chan != nullptr)
            s.chan = *chan;
        return 0;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_ERR,
             "wlan_rtt_pasn_add_session: no free session for peer_mac 0x%x:0x%x",
             peer_addr[4],
             peer_addr[5]);
    cmnos_error_trace_record();
    return 2;
}

void wlan_rtt_pasn_delete_session(wlan_peer *peer)
{
    pasn_ctxt *pc = peer != nullptr ? ctxt_of_vdev(peer->vdev) : nullptr;
    pasn_session *s = peer != nullptr ? wlan_rtt_pasn_find_session(pc, peer->mac) : nullptr;
    if (s == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_pasn_delete_session(): NULL pasn_session peer_mac 0x%x:0x%x:",
                 peer != nullptr ? peer->mac[4] : 0u,
                 peer != nullptr ? peer->mac[5] : 0u);
        return;
    }
    cmnos_timer_disarm(&s->sa_query_timer);
    self_addr_release(s);
    if (pc->chan_for == s)
        chan_release(pc);
    if (pc->curr == s)
        pc->curr = nullptr;
    void (*cb)(void *) = s->cmpl;
    void *arg = s->cmpl_arg;
    cmnos_timer saved = s->sa_query_timer;
    memset(s, 0, sizeof *s);
    s->sa_query_timer = saved;
    if (cb != nullptr)
        cb(arg);
}

void wlan_rtt_pasn_delete_req(pasn_session *s, uint32_t delete_peer)
{
    if (s == nullptr || (s->flags & RTT_PASN_F_IN_USE) == 0)
        return;
    s->pasn_state = RTT_PASN_DELETE_REQ;
    s->frame_state = RTT_PASN_FS_NONE;
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt != nullptr && (rtt->az.cfg_flags & 0x04u) != 0)
        return;
    pasn_session copy = *s;
    if (delete_peer != 0 && s->peer != nullptr)
        wlan_peer_delete(s->peer, 1);
    peer_delete_req_event(&copy, delete_peer);
}

void wlan_rtt_pasn_sa_query_timeout_hdlr(cmnos_timer *, uint32_t arg)
{
    pasn_ctxt *pc = wlan_rtt_pasn_ctxt(arg >> 8);
    if (pc == nullptr || (arg & 0xFFu) >= RTT_PASN_SESSIONS)
        return;
    pasn_session *s = &pc->s[arg & 0xFFu];
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_pasn_sa_query_timeout_hdlr %p sa_query_state %d",
             (uint32_t)(uintptr_t)s,
             s->sa_query_state);
    if (s->sa_query_state != RTT_PASN_SAQ_WAIT)
        return;
    s->sa_query_state = RTT_PASN_SAQ_TIMED_OUT;
    if (pc->curr != s)
        self_addr_release(s);
    wlan_rtt_pasn_delete_req(s, 0);
}

void wlan_rtt_pasn_scheduler_timeout(cmnos_timer *, uint32_t arg)
{
    pasn_ctxt *pc = wlan_rtt_pasn_ctxt(arg);
    if (pc == nullptr || pc->curr != nullptr)
        return;
    for (pasn_session &s : pc->s)
        if ((s.flags & RTT_PASN_F_IN_USE) != 0 && s.frame_state != RTT_PASN_FS_NONE) {
            schedule(pc, &s);
            return;
        }
}

/* ---- frames from the peer ------------------------------------------------------------------ */

uint32_t wlan_rtt_auth_frame_rx_handler(const uint8_t *frame, uint32_t len)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || rtt->dev == nullptr || frame == nullptr || len < k_hdr + 6)
        return RTT_AUTH_NOT_PASN;
    wlan_vdev *vdev = nullptr;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS && vdev == nullptr; i++) {
        wlan_vdev *v = rtt->dev->vdev_tbl[i];
        if (v != nullptr && v->vdev_state != WLAN_VDEV_STATE_FREE &&
            (v->ic_opmode == WLAN_IC_OPMODE_AP || v->ic_opmode == WLAN_IC_OPMODE_STA) &&
            memcmp(v->mac_addr, frame + 4, 6) == 0)
            vdev = v;
    }
    const uint32_t alg = (uint32_t)frame[k_hdr] | (uint32_t)frame[k_hdr + 1] << 8;
    if (vdev == nullptr || alg != RTT_PASN_AUTH_ALG)
        return RTT_AUTH_NOT_PASN;
    const uint32_t seq = (uint32_t)frame[k_hdr + 2] | (uint32_t)frame[k_hdr + 3] << 8;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_auth_frame_rx_handler() PASN auth rx, so allow. auth_transaction_seq_no=%d",
             seq);
    rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, vdev);
    if (vr != nullptr && seq >= 1 && seq <= 3) {
        vr->rsta.auth_rx[seq - 1]++;
        wlan_rtt_11az_log_pasn_auth(vdev, vr);
    }
    return RTT_AUTH_TO_HOST;
}

uint32_t wlan_rtt_deauth_frame_rx_handler(wlan_peer *peer, offldmgr_rxbuf *buf)
{
    if (peer == nullptr || peer->peer_type != WLAN_PEER_TYPE_PASN || buf == nullptr || buf->frame == nullptr)
        return 0;
    pasn_ctxt *pc = ctxt_of_vdev(peer->vdev);
    pasn_session *s = wlan_rtt_pasn_find_session(pc, peer->mac);
    if (s == nullptr)
        return 0;
    if (buf->len < k_hdr + 2) {
        pc->drops++;
        return 0;
    }
    const uint32_t is_wep = (buf->frame[1] & WLAN_FC1_PROTECTED) != 0 ? 1u : 0u;
    const uint32_t iv =
        is_wep != 0 && peer->wal_peer_ptr != nullptr ? wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id) : 0u;
    if (buf->len < k_hdr + iv + 2 || (is_wep != 0 && iv == 0)) {
        pc->drops++;
        return 0;
    }
    const uint32_t reason = (uint32_t)buf->frame[k_hdr + iv] | (uint32_t)buf->frame[k_hdr + iv + 1] << 8;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_deauth_frame_rx_handler() rx peer_mac:0x%x:0x%x pasn_state %d is_wep: %d buf %p reason %d",
             peer->mac[4],
             peer->mac[5],
             s->pasn_state,
             is_wep,
             (uint32_t)(uintptr_t)buf,
             reason);
    if (is_wep != 0) {
        if (s->pasn_state == RTT_PASN_AUTHORIZED)
            wlan_rtt_pasn_delete_req(s, 0);
        return 1;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_pasn_trigger_sa_query_req %p frame_state = %d sa_query_state = %d",
             (uint32_t)(uintptr_t)s,
             s->frame_state,
             s->sa_query_state);
    if (s->pasn_state == RTT_PASN_AUTHORIZED && s->frame_state != RTT_PASN_FS_DEAUTH &&
        s->sa_query_state != RTT_PASN_SAQ_WAIT) {
        s->frame_state = RTT_PASN_FS_SA_QUERY;
        schedule(pc, s);
    }
    return 1;
}

uint32_t wlan_rtt_sa_query_rx_handler(wlan_peer *peer, uint32_t iv_len, offldmgr_rxbuf *buf)
{
    if (peer == nullptr || peer->peer_type != WLAN_PEER_TYPE_PASN || buf == nullptr || buf->frame == nullptr)
        return 0;
    pasn_ctxt *pc = ctxt_of_vdev(peer->vdev);
    if (buf->len < iv_len + k_sa_query_min) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_sa_query_rx_handler Invalid frame framelen %d", buf->len);
        if (pc != nullptr)
            pc->drops++;
        return 0;
    }
    if (buf->len < k_hdr || (buf->frame[1] & WLAN_FC1_PROTECTED) == 0)
        return 0;
    pasn_session *s = wlan_rtt_pasn_find_session(pc, peer->mac);
    if (s == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_sa_query_rx_handler NULL session");
        return 0;
    }
    const uint8_t *body = buf->frame + k_hdr + iv_len;
    const uint32_t tid = (uint32_t)body[2] | (uint32_t)body[3] << 8;
    if (body[1] == 1) {
        if (s->sa_query_state == RTT_PASN_SAQ_WAIT && tid == (uint8_t)(s->trans_id - 1)) {
            cmnos_timer_disarm(&s->sa_query_timer);
            s->sa_query_state = RTT_PASN_SAQ_IDLE;
            if (pc->curr != s)
                self_addr_release(s);
        }
        return 1;
    }
    if (body[1] == 0) {
        if (s->vdev == nullptr || s->peer == nullptr) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_pasn_send_sa_query_rsp NULL vdev = 0x%x peer = 0x%x",
                     (uint32_t)(uintptr_t)s->vdev,
                     (uint32_t)(uintptr_t)s->peer);
            return 1;
        }
        const uint8_t *bssid = s->vdev->ic_opmode == WLAN_IC_OPMODE_AP ? s->vdev->mac_addr : s->peer_addr;
        wlan_frmgen_sa_query_req req = {s->vdev, s->peer, s->peer_addr, s->self_addr, bssid, 1, (uint16_t)tid};
        kbf *b = wlan_frmgen_get_action_sa_query(&req);
        const int32_t st = b != nullptr ? wlan_mgmt_txrx_send_from_local(s->vdev,
                                                                         s->peer,
                                                                         k_tid_mgmt,
                                                                         b,
                                                                         WLAN_MGMT_RATE_DEFAULT,
                                                                         WLAN_MGMT_RATE_DEFAULT,
                                                                         0,
                                                                         nullptr,
                                                                         nullptr)
                                        : -1;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_pasn_send_sa_query_rsp tx_status=%d transaction_id %d",
                 (uint32_t)st,
                 tid);
        return 1;
    }
    return 0;
}

/* ---- the host's commands ------------------------------------------------------------------- */

void wlan_rtt_pasn_auth_status_cmd_hdlr(const wmi_parsed_ent *tlvs, uint32_t n)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || rtt->dev == nullptr || tlvs == nullptr || n == 0 || tlvs[0].value == nullptr)
        return;
    const uint32_t num = tlvs[0].count;
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_pasn_auth_status_cmd_hdlr num_tlv %d", num);
    const uint8_t *e = static_cast<const uint8_t *>(tlvs[0].value);
    for (uint32_t i = 0; i < num; i++, e += RTT_PASN_STATUS_ENTRY) {
        uint8_t peer_mac[6], self[6];
        mac_from_wmi(peer_mac, e + 4);
        const uint32_t status = wmi_le32_get(e + 12);
        mac_from_wmi(self, e + 16);
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_pasn_auth_status_cmd_hdlr peer 0x%x:0x%x status %d",
                 peer_mac[4],
                 peer_mac[5],
                 status);
        wlan_peer *peer = peer_by_addr(rtt, peer_mac);
        if (peer == nullptr || peer->vdev == nullptr) {
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_pasn_auth_status_cmd_hdlr PEER not found");
            continue;
        }
        pasn_ctxt *pc = ctxt_of_vdev(peer->vdev);
        pasn_session *s = wlan_rtt_pasn_find_session(pc, peer_mac);
        if (s == nullptr) {
            if (peer->vdev->ic_opmode != WLAN_IC_OPMODE_AP || peer->peer_type != WLAN_PEER_TYPE_PASN) {
                cmnos_error_trace_record();
                continue;
            }
            const uint8_t *own =
                (self[0] | self[1] | self[2] | self[3] | self[4] | self[5]) != 0 ? self : peer->vdev->mac_addr;
            if (wlan_rtt_pasn_add_session(pc, peer->vdev, peer, own, peer_mac, RTT_PASN_ROLE_RSTA, nullptr) != 0)
                continue;
            s = wlan_rtt_pasn_find_session(pc, peer_mac);
        }
        if (status == 0)
            s->pasn_state = RTT_PASN_AUTHORIZED;
        if (role_of(s) != RTT_PASN_ROLE_ISTA)
            continue;
        /* The initiator of the peer: authorized once, from its wait for the
         * PASN result (state 15); a failure ends its instance with 41. */
        init_ctxt *ic = wlan_rtt_11az_find_init(rtt, peer_mac);
        if (ic == nullptr)
            continue;
        const uint32_t already = (ic->az_req_flags & RTT_AZ_REQ_AUTHORIZED) != 0 ? 1u : 0u;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_ista_set_peer_authorized dest_mac 0x%x:0x%x curr_state %d authorized %d",
                 peer_mac[4],
                 peer_mac[5],
                 ic->curr_state,
                 already);
        if (already != 0)
            continue;
        if (status == 0 && ic->curr_state != RTT_AZ_ST_READY_SEC) {
            cmnos_error_trace_record();
            continue;
        }
        if (status == 0)
            ic->az_authorized = 1;
        wlan_rtt_11az_ista_set_peer_authorized(ic, status == 0 ? 1u : 0u);
    }
}

void wlan_rtt_pasn_deauth_cmd_hdlr(const wmi_parsed_ent *tlvs, uint32_t n)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || rtt->dev == nullptr || tlvs == nullptr || n == 0)
        return;
    const wmi_tlv_view v = wmi_tlv_view_of(&tlvs[0]);
    if (v.p == nullptr || v.len < 24)
        return;
    uint8_t mac[6];
    mac_from_wmi(mac, v.p + 16);
    wlan_peer *peer = peer_by_addr(rtt, mac);
    if (peer == nullptr || (peer->state & WLAN_PEER_ST_DEL_IN_PROG) != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_pasn_deauth_cmd_hdlr PEER not found or delete in progress!! (0x%x:0x%x)",
                 mac[4],
                 mac[5]);
        return;
    }
    pasn_ctxt *pc = ctxt_of_vdev(peer->vdev);
    pasn_session *s = wlan_rtt_pasn_find_session(pc, mac);
    if (s == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    s->frame_state = RTT_PASN_FS_DEAUTH;
    schedule(pc, s);
}
