/*
 * TWT action frames of the access point on the WLAN side.
 *
 * Received: the offload manager offers every action frame to the TWT
 * frame filter on "WLAN RT0"; a TWT Setup, Teardown or Information frame
 * (category 22, actions 6, 7 and 11) from a station of an AP vdev is
 * parsed with the TWT codecs, checked against its own length, and posted
 * to the pdev's scheduler thread as event kind 12.  A frame that fails to
 * parse is dropped there.
 *
 * Sent: the TWT module, on "WLAN_SCHED0", hands each frame to
 * wlan_twt_build_frame, which builds it with the frame builders and sends
 * it as a local management frame of the peer.  Its completion arrives on
 * the pdev's thread; the frame's body and status go back to the scheduler
 * thread as a message, where the TWT module's callback runs.  A slot of a
 * small table keeps each frame from its send to its completion; the send
 * thread takes a free slot and the completion gives it back (atomically).
 */
#include "wlan/wlan_twt.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_codec.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/frames/wlan_framegen_internal.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_vdev.h"

#define WLAN_TWT_LOG_MODULE 6u
#define WLAN_TWT_LOG_INFO 3u
#define WLAN_TWT_LOG_ERR 3u
#define WLAN_TWT_HDR_LEN 24u
/* The completion message on the scheduler thread. */
#define WLAN_TWT_TX_CMPL_MSG_ID 113u
/* Frames in flight at once. */
#define WLAN_TWT_TX_SLOTS 16u
#define WLAN_TWT_BODY_MAX (TWT_SETUP_HDR_LEN + TWT_IE_BUF_BYTES)

namespace {

struct tx_slot {
    uint32_t busy; /* atomic */
    uint32_t ctx;
    twt_ap_tx_cb cb;
    wal_peer *peer;
    uint32_t len;
    uint8_t body[WLAN_TWT_BODY_MAX];
};

/* The message on the scheduler thread: a slot's content and the status. */
struct tx_cmpl_msg {
    uint32_t ctx;
    twt_ap_tx_cb cb;
    wal_peer *peer;
    uint32_t status;
    uint32_t len;
    uint8_t body[WLAN_TWT_BODY_MAX];
};

tx_slot g_slots[WLAN_TWT_TX_SLOTS];
wlan_twt_stats g_stats;

uint32_t frame_filter(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg;
    if (peer == nullptr || buf == nullptr || buf->frame == nullptr || buf->len < 1 ||
        (buf->frame[0] & 0xFCu) != WLAN_FC0_ACTION)
        return OFLD_RES_NONE;
    return wlan_twt_action_frame_handler(peer->vdev, peer, buf->frame, buf->len) != 0 ? OFLD_RES_CONSUMED
                                                                                      : OFLD_RES_NONE;
}

void tx_cmpl_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (length < offsetof(tx_cmpl_msg, body))
        return;
    const tx_cmpl_msg *m = (const tx_cmpl_msg *)payload;
    if (m->cb == nullptr || m->len > length - offsetof(tx_cmpl_msg, body))
        return;
    m->cb(m->ctx, m->peer, m->body, m->len, m->status);
}

/* The local send's completion, on the pdev's thread. */
void tx_done(void *ctx, uint32_t status)
{
    tx_slot *s = (tx_slot *)ctx;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0);
    const uint32_t n = (uint32_t)offsetof(tx_cmpl_msg, body) + s->len;
    tx_cmpl_msg *m = t != nullptr ? (tx_cmpl_msg *)cmnos_thread_msg_reserve(t, WLAN_TWT_TX_CMPL_MSG_ID, n) : nullptr;
    if (m != nullptr) {
        m->ctx = s->ctx;
        m->cb = s->cb;
        m->peer = s->peer;
        m->status = status;
        m->len = s->len;
        memcpy(m->body, s->body, s->len);
        cmnos_thread_msg_post(t);
    } else {
        g_stats.compl_lost++;
    }
    __atomic_store_n(&s->busy, 0u, __ATOMIC_RELEASE);
}

tx_slot *slot_take(void)
{
    for (tx_slot &s : g_slots) {
        uint32_t free = 0;
        if (__atomic_compare_exchange_n(&s.busy, &free, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return &s;
    }
    return nullptr;
}

/* A body (category on) of the length its action allows: a teardown of
 * its flow field alone, an information frame of exactly the next TWT its
 * size names, a setup of exactly its one element. */
bool body_len_ok(const uint8_t *body, uint32_t blen)
{
    static const uint8_t next_twt_octets[4] = {0, 4, 6, 8};
    switch (body[1]) {
    case TWT_ACTION_TEARDOWN: return blen == 3;
    case TWT_ACTION_INFO:
        return blen >= 3 && blen == 3u + next_twt_octets[(body[2] >> TWT_INFO_SIZE_SHIFT) & TWT_INFO_SIZE_MASK];
    case TWT_ACTION_SETUP: return blen >= TWT_SETUP_HDR_LEN + 3u && blen == TWT_SETUP_HDR_LEN + 2u + body[4];
    default: return false;
    }
}

kbf *build(wlan_vdev *v, wlan_peer *p, wal_vdev *vdev, uint32_t kind, const twt_ap_tx_content *c)
{
    switch (kind) {
    case TWT_AP_TX_SETUP:
        if (c->setup == nullptr)
            return nullptr;
        twt_build_ie(c->setup, vdev, wlan_frmgen_twt_ie_buf());
        return wlan_frmgen_get_action_twt_setup(v, p, c->setup->dialog_token);
    case TWT_AP_TX_TEARDOWN:
        return wlan_frmgen_get_action_twt_teardown(v,
                                                   p,
                                                   c->teardown.broadcast,
                                                   c->teardown.broadcast ? c->teardown.btwt_id : c->teardown.flow_id,
                                                   c->teardown.all);
    case TWT_AP_TX_INFO: {
        uint8_t f[WLAN_FRMGEN_TWT_INFO_MAX];
        const uint32_t n = twt_build_info_field(&c->info, f);
        return wlan_frmgen_get_action_twt_info(v, p, f, n);
    }
    default: return nullptr;
    }
}

}  // namespace

void wlan_twt_init(void)
{
    (void)offldmgr_register_nondata(WLAN_TWT_OFLD_NAME_ID, frame_filter, nullptr, WLAN_TWT_OFLD_MASK);
    cmnos_thread_msg_data_handler_set(WLAN_TWT_TX_CMPL_MSG_ID, tx_cmpl_msg_hdlr, nullptr);
    twt_ap_ops_get()->send_frame = wlan_twt_build_frame;
}

uint32_t wlan_twt_action_frame_handler(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *frame, uint32_t len)
{
    if (vdev == nullptr || peer == nullptr || frame == nullptr || len < WLAN_TWT_HDR_LEN + 2)
        return 0;
    /* Only plain frames: a protected or +HTC one carries more before its body. */
    if ((frame[1] & (WLAN_FC1_PROTECTED | WLAN_FC1_ORDER)) != 0)
        return 0;
    const uint8_t *body = frame + WLAN_TWT_HDR_LEN;
    const uint32_t blen = len - WLAN_TWT_HDR_LEN;
    if (body[0] != TWT_ACTION_CATEGORY)
        return 0;
    const uint32_t act = body[1];
    if (act != TWT_ACTION_SETUP && act != TWT_ACTION_TEARDOWN && act != TWT_ACTION_INFO)
        return 0;
    WLAN_LOG(WLAN_TWT_LOG_MODULE,
             WLAN_TWT_LOG_INFO,
             "wlan_twt_action_frame_handler: cat=%d, act=%d, len=%d",
             body[0],
             act,
             len);
    g_stats.rx_frames++;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || wv == nullptr || peer->wal_peer_ptr == nullptr ||
        !body_len_ok(body, blen)) {
        g_stats.rx_dropped++;
        return 1;
    }
    if (wlan_twt_ap_vdev_enabled(vdev) == 0) {
        WLAN_LOG(WLAN_TWT_LOG_MODULE, WLAN_TWT_LOG_ERR, "AP TWT: Vdev id = %d not TWT enabled", vdev->vdev_id);
        g_stats.rx_dropped++;
        return 1;
    }
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_FRAME_RX;
    e.a = wv;
    e.b = peer->wal_peer_ptr;
    uint32_t n = TWT_AP_EVT_FRAME_BYTES;
    uint32_t rc = 1;
    if (act == TWT_ACTION_SETUP) {
        e.u.frame.type = TWT_AP_FRAME_SETUP;
        rc = twt_parse_setup_frame(&e.u.frame.setup, body, blen, wv);
        /* The record holds 32 sets: a frame claiming more is refused. */
        if (rc == 0 && e.u.frame.setup.twt_ie.num_sets > TWT_MAX_PARAM_SETS)
            rc = 1;
        n += TWT_SETUP_DETAILS_BYTES(rc == 0 ? e.u.frame.setup.twt_ie.num_sets : 0u);
    } else if (act == TWT_ACTION_TEARDOWN) {
        e.u.frame.type = TWT_AP_FRAME_TEARDOWN;
        rc = twt_parse_teardown_frame(&e.u.frame.teardown, body, blen);
        n += sizeof(twt_teardown);
    } else {
        e.u.frame.type = TWT_AP_FRAME_INFO;
        rc = twt_parse_info_field(&e.u.frame.info, body + 2, blen - 2);
        n += sizeof(twt_info);
    }
    if (rc != 0 || twt_ap_post_event(&e, n) != 0)
        g_stats.rx_dropped++;
    return 1;
}

uint32_t wlan_twt_build_frame(wal_vdev *vdev, wal_peer *peer, uint32_t kind, const twt_ap_tx_content *c,
                              const twt_ap_tx_compl *compl_rec)
{
    wlan_vdev *v = wlan_vdev_wal_vdev_to_vdev(vdev);
    wlan_peer *p = wlan_peer_of_wal_peer(peer);
    if (v == nullptr || p == nullptr || c == nullptr || compl_rec == nullptr || kind > TWT_AP_TX_INFO) {
        g_stats.tx_refused++;
        return 1;
    }
    tx_slot *s = slot_take();
    if (s == nullptr) {
        g_stats.tx_refused++;
        return 1;
    }
    kbf *b = build(v, p, vdev, kind, c);
    const uint32_t flen = b != nullptr ? kbf_len(b) : 0;
    if (b == nullptr || flen < WLAN_TWT_HDR_LEN + 2 || flen - WLAN_TWT_HDR_LEN > sizeof(s->body)) {
        if (b != nullptr)
            wlan_mgmt_buf_free(b);
        __atomic_store_n(&s->busy, 0u, __ATOMIC_RELEASE);
        g_stats.tx_refused++;
        return 1;
    }
    s->ctx = compl_rec->ctx;
    s->cb = compl_rec->cb;
    s->peer = peer;
    s->len = flen - WLAN_TWT_HDR_LEN;
    memcpy(s->body, kbf_frame(b) + WLAN_TWT_HDR_LEN, s->len);
    const wlan_mgmt_txrx_cmpl cmpl = {tx_done, s};
    if (wlan_mgmt_txrx_send_from_local(
            v, p, WLAN_MGMT_TID_DEFAULT, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, &cmpl, nullptr) != 0) {
        __atomic_store_n(&s->busy, 0u, __ATOMIC_RELEASE);
        g_stats.tx_refused++;
        return 1;
    }
    g_stats.tx_frames++;
    return 0;
}

const wlan_twt_stats *wlan_twt_stats_get(void) { return &g_stats; }
