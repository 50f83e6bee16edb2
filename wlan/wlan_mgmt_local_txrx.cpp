/*
 * Frames the firmware sends for itself: build, queue on the WAL
 * management transmit, complete.
 *
 * A control frame (CTS to self, CF-End) is built in a small management
 * buffer and sent through the WAL's management send on the caller's
 * thread; at most four are in flight (a fifth is refused rather than
 * queued), and the WAL's completion runs the caller's completion once and
 * frees the buffer.
 */
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_mgmt_local_txrx_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define WLAN_MGMT_LOCAL_LOG_MODULE 6u
#define WLAN_MGMT_LOCAL_LOG_INFO 3u
#define WLAN_MGMT_LOCAL_LOG_ERR 5u
/* An HT Control field of the HE variant (bits 0 and 1), and the frame kind
 * the A-Control builder takes for a QoS (null) data frame. */
#define WLAN_MGMT_HTC_HE_VARIANT 3u
#define WLAN_MGMT_HTC_FRAME_DATA 0u

#define WLAN_MGMT_LOCAL_BUFS 4u

namespace {

/* A control frame in flight: its requester's completion. */
struct ctrl_ctx {
    uint8_t in_use;
    wlan_mgmt_local_cmpl_fn cmpl;
    void *ctx;
};

ctrl_ctx g_ctrl[WLAN_MGMT_LOCAL_BUFS];

ctrl_ctx *ctrl_take(void)
{
    for (auto &c : g_ctrl)
        if (!c.in_use) {
            c = ctrl_ctx{};
            c.in_use = 1;
            return &c;
        }
    return nullptr;
}

void put_u16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* CTS to self or CF-End (the frame builders'), or null for another kind. */
kbf *ctrl_build(wlan_vdev *vdev, uint32_t kind, uint32_t duration_us)
{
    if (duration_us > WLAN_FRM_DURATION_MAX)
        duration_us = WLAN_FRM_DURATION_MAX;
    if (kind == WLAN_FRMGEN_CTS2SELF)
        return wlan_frmgen_get_cts_to_self(vdev, 0, duration_us);
    if (kind == WLAN_FRMGEN_CTS2SELF_REL)
        return wlan_frmgen_get_cf_end(vdev, 0);
    return nullptr;
}

void ctrl_done(void *arg, wal_peer *, kbf *, uint32_t status, const void *)
{
    auto *c = static_cast<ctrl_ctx *>(arg);
    if (c == nullptr || !c->in_use)
        return;
    wlan_mgmt_local_cmpl_fn cmpl = c->cmpl;
    void *ctx = c->ctx;
    c->in_use = 0;
    if (cmpl != nullptr)
        cmpl(ctx, status == 0 ? 0 : -1);
}

wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    if (dev == nullptr || vdev->mac_id >= WLAN_NUM_MACS || dev->pdevs[vdev->mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[vdev->mac_id]->wal_dev;
}

/* The WAL peer a control frame of the vdev goes through: its own-address
 * peer on the MAC (a CTS to self), else the peer's or the BSS peer's; the
 * frame's TID is made on it when it has none yet (a station's own peer is
 * created without the control frames' TID).  Null when there is none. */
wal_peer *ctrl_wal_peer(const wlan_vdev *vdev, const wlan_peer *peer, const wal_pdev *wp, uint32_t tid)
{
    const wal_vdev *wv = vdev->wal_vdev_ptr;
    wal_peer *p = nullptr;
    if (wv != nullptr && wp->mac_id < WAL_VDEV_MAX_PDEVS && wv->own_peer[wp->mac_id] != nullptr)
        p = wv->own_peer[wp->mac_id];
    else if (peer != nullptr || vdev->bss_peer != nullptr)
        p = (peer != nullptr ? peer : vdev->bss_peer)->wal_peer_ptr;
    if (p == nullptr || wal_peer_get_tid(p, tid) != nullptr)
        return p;
    wal_tid *t = nullptr;
    return ar_wal_peer_alloc_tid_with_flags(p, tid, &t, 0) == WAL_TID_ALLOC_OK && t != nullptr ? p : nullptr;
}

}  // namespace

int32_t wlan_mgmt_local_send_ctrl(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, uint32_t duration_us, uint32_t tid,
                                  uint32_t rate, wlan_mgmt_local_cmpl_fn cmpl, void *ctx)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        return -1;
    wal_pdev *wp = vdev_wal_pdev(vdev);
    if (wp == nullptr)
        return -1;
    if (kind != WLAN_FRMGEN_CTS2SELF && kind != WLAN_FRMGEN_CTS2SELF_REL)
        return -1;
    ctrl_ctx *c = ctrl_take();
    if (c == nullptr)
        return -1;
    kbf *b = ctrl_build(vdev, kind, duration_us);
    if (b == nullptr) {
        c->in_use = 0;
        return -1;
    }
    const uint32_t len = kbf_len(b);
    c->cmpl = cmpl;
    c->ctx = ctx;
    const wal_local_cb cb = {c, ctrl_done};
    if (wal_mgmt_frame_send(
            wp, ctrl_wal_peer(vdev, peer, wp, tid), tid, vdev->vdev_id, nullptr, len, b, 0, &cb, rate, 0, nullptr, 0) !=
        0) {
        wlan_mgmt_buf_free(b);
        c->in_use = 0;
        return -1;
    }
    return 0;
}

int32_t wlan_send_cts_to_self(wlan_vdev *vdev, uint32_t kind, uint32_t duration_us, uint32_t tx_flags,
                              const wlan_cts2self_cmpl *cmpl)
{
    if (kind != WLAN_CTS2SELF_KIND)
        return -1;
    return wlan_mgmt_local_send_ctrl(vdev,
                                     nullptr,
                                     WLAN_FRMGEN_CTS2SELF,
                                     duration_us,
                                     tx_flags,
                                     WLAN_MGMT_RATE_DEFAULT,
                                     cmpl != nullptr ? cmpl->fn : nullptr,
                                     cmpl != nullptr ? cmpl->ctx : nullptr);
}

void wlan_mgmt_local_send_reset(void) { memset(g_ctrl, 0, sizeof(g_ctrl)); }

/* ---- local management frames ------------------------------------------------------- */

namespace {

/* What a sent frame's completion needs: its requester's callback. */
struct from_local_ctx {
    uint8_t used;
    wlan_mgmt_txrx_cmpl cmpl;
    wlan_mgmt_local_tx_params tx; /* wlan_mgmt_local_send's completion */
};
from_local_ctx g_from_local[64];
kora_mutex_t g_from_local_lock;
uint32_t g_from_local_ready;

void from_local_lock(void)
{
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&g_from_local_ready, &expected, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_mutex_init(&g_from_local_lock);
        __atomic_store_n(&g_from_local_ready, 2u, __ATOMIC_RELEASE);
    }
    while (__atomic_load_n(&g_from_local_ready, __ATOMIC_ACQUIRE) != 2)
        kora_sleep_ticks(1);
    kora_mutex_lock(&g_from_local_lock);
}

from_local_ctx *from_local_take(const wlan_mgmt_txrx_cmpl *cmpl, const wlan_mgmt_local_tx_params *tx)
{
    from_local_lock();
    from_local_ctx *c = nullptr;
    for (from_local_ctx &x : g_from_local)
        if (!x.used) {
            x.used = 1;
            x.cmpl = cmpl != nullptr ? *cmpl : wlan_mgmt_txrx_cmpl{};
            x.tx = tx != nullptr ? *tx : wlan_mgmt_local_tx_params{};
            c = &x;
            break;
        }
    kora_mutex_unlock(&g_from_local_lock);
    return c;
}

void from_local_give(from_local_ctx *c)
{
    from_local_lock();
    *c = from_local_ctx{};
    kora_mutex_unlock(&g_from_local_lock);
}

void from_local_done(void *arg, wal_peer *, kbf *buf, uint32_t status, const void *tx_status)
{
    from_local_ctx *c = static_cast<from_local_ctx *>(arg);
    const wlan_mgmt_txrx_cmpl cmpl = c->cmpl;
    const wlan_mgmt_local_tx_params tx = c->tx;
    from_local_give(c);
    if (cmpl.fn != nullptr)
        cmpl.fn(cmpl.ctx, status);
    if (tx.cmpl != nullptr)
        tx.cmpl(tx.ctx, buf, status, tx_status);
}

void buf_drop(kbf *buf)
{
    if (buf != nullptr && (buf->flags & KBF_F_KEEP_ON_FAIL) == 0)
        wlan_mgmt_buf_free(buf);
}

/* A management buffer holding len bytes of frame, zeroed; null when no
 * buffer is free. */

wlan_vdev *vdev_of(wlan_peer *peer) { return peer != nullptr ? peer->vdev : nullptr; }

}  // namespace

kbf *wlan_mgmt_frame_buf(uint32_t len, uint8_t **frame)
{
    kbf *b = wlan_mgmt_buf_alloc(KBF_CB_LOCAL_BUILT, len <= KBF_SMGMT_BYTES - KBF_HEADROOM ? 1u : 0u);
    if (b == nullptr)
        b = wlan_mgmt_buf_alloc(KBF_CB_LOCAL_BUILT, 0);
    if (b == nullptr || !kbf_len_set(b, len)) {
        if (b != nullptr)
            wlan_mgmt_buf_free(b);
        return nullptr;
    }
    *frame = kbf_frame(b);
    memset(*frame, 0, len);
    return b;
}

namespace {

int32_t send_local(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t rate1, uint32_t rate2,
                   uint32_t flags, const wlan_mgmt_txrx_cmpl *cmpl, const wlan_mgmt_local_tx_params *tx, wal_pdev *pdev)
{
    if (buf == nullptr)
        return -1;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0) {
        buf_drop(buf);
        return -1;
    }
    if (peer == nullptr && vdev->ic_opmode <= WLAN_IC_OPMODE_AP) {
        peer = vdev->bss_peer;
        /* An access point's own entry carries its address. */
        if (peer == nullptr && vdev->ic_opmode == WLAN_IC_OPMODE_AP)
            peer = wlan_find_peer(vdev, vdev->mac_addr);
    }
    if (pdev == nullptr)
        pdev = vdev_wal_pdev(vdev);
    if (peer == nullptr || pdev == nullptr) {
        buf_drop(buf);
        return -1;
    }
    wal_peer *wp = peer->wal_peer_ptr;
    WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
             WLAN_MGMT_LOCAL_LOG_INFO,
             "MGMT_TXRX_SENT_FROM_LOCAL: macidh8/tid8/ptype16:0x%08x, cbflags=0x%08x, peerflag=0x%x,addr=0x%08x "
             "0x%04x cur_chan=%d ppdu_H32=0x%x ppdu_L32=0x%x",
             (uint32_t)pdev->mac_id << 24 | (tid & 0xFFu) << 16 | peer->peer_type,
             kbf_cb_get(buf)->cb_flags,
             peer->peer_flags,
             peer->mac_w[0],
             peer->mac_w[1] & 0xFFFFu,
             pdev->cur_chan.mhz,
             rate2,
             rate1);
    from_local_ctx *c = from_local_take(cmpl, tx);
    uint32_t st = WAL_LOCAL_ST_NO_DESC;
    if (c != nullptr) {
        const wal_local_cb cb = {c, from_local_done};
        const uint64_t rate = (uint64_t)rate2 << 32 | rate1;
        if (tid == WLAN_MGMT_TID_THREADSAFE || tid < WLAN_MGMT_TID_DATA_END)
            st = wal_local_data_frame_send_with_rate(pdev, wp, tid, buf, flags, &cb, rate, 0);
        else if (rate1 == WLAN_MGMT_RATE_DEFAULT && rate2 == WLAN_MGMT_RATE_DEFAULT)
            st = wal_local_mgmt_frame_send_default(pdev, wp, tid, buf, flags, &cb);
        else
            st = wal_local_frame_send_with_rate(pdev, wp, tid, buf, flags, &cb, rate, 0xFFFFFFFFu, 0);
    }
    if (st != 0) {
        if (c != nullptr)
            from_local_give(c);
        WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
                 WLAN_MGMT_LOCAL_LOG_ERR,
                 "MGMT_TXRX_SENT_FROM_LOCAL: send failure:%d, flags:%d",
                 st,
                 flags);
        buf_drop(buf);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t wlan_mgmt_txrx_send_from_local(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t rate1,
                                       uint32_t rate2, uint32_t flags, const wlan_mgmt_txrx_cmpl *cmpl, wal_pdev *pdev)
{
    return send_local(vdev, peer, tid, buf, rate1, rate2, flags, cmpl, nullptr, pdev);
}

int32_t wlan_mgmt_txrx_send_from_local_rec(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t rate1,
                                           uint32_t rate2, uint32_t flags, const wlan_mgmt_local_tx_params *tx,
                                           wal_pdev *pdev)
{
    return send_local(vdev, peer, tid, buf, rate1, rate2, flags, nullptr, tx, pdev);
}

int32_t wlan_mgmt_local_send(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, kbf *buf, int32_t rate,
                             int32_t rate_flags, const wlan_mgmt_local_tx_params *tx)
{
    if (buf == nullptr || (kind != WLAN_MGMT_KIND_DISC && kind != WLAN_MGMT_KIND_PRB))
        return -1;
    /* The buffer stays the caller's when the send refuses it, and is the
     * caller's again at its completion. */
    const uint16_t keep = (uint16_t)(buf->flags & KBF_F_KEEP_ON_FAIL);
    buf->flags = (uint16_t)(buf->flags | KBF_F_KEEP_ON_FAIL);
    const bool dflt = rate == -1 && rate_flags == -1;
    const uint32_t r1 = dflt ? WLAN_MGMT_RATE_DEFAULT : (uint32_t)rate;
    const uint32_t r2 = dflt ? WLAN_MGMT_RATE_DEFAULT : (uint32_t)rate_flags;
    const int32_t st = send_local(vdev, peer, kind, buf, r1, r2, WAL_LOCAL_REQ_KEEP_BUF, nullptr, tx, nullptr);
    if (st != 0)
        buf->flags = (uint16_t)((buf->flags & ~KBF_F_KEEP_ON_FAIL) | keep);
    return st;
}

int32_t wlan_mgmt_local_send_default_rate(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t flags)
{
    return wlan_mgmt_txrx_send_from_local(
        vdev, peer, tid, buf, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, flags, nullptr, nullptr);
}

int32_t wlan_mgmt_local_send_tid17(wlan_vdev *vdev, wlan_peer *peer, kbf *buf, const wlan_mgmt_txrx_cmpl *cmpl)
{
    return wlan_mgmt_txrx_send_from_local(
        vdev, peer, WLAN_MGMT_TID_DEFAULT, buf, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, cmpl, nullptr);
}

uint32_t wlan_mgmt_null_frame_tid(const wlan_peer *peer)
{
    if (peer != nullptr && peer->peer_type == WLAN_PEER_TYPE_SELF_AP)
        return WLAN_MGMT_TID_INTERNAL;
    const uint32_t t = cmnos_thread_get_current_id();
    if (t == WLAN_THREAD_ID_BE || t == WLAN_THREAD_ID_SCHED0)
        return WLAN_MGMT_TID_THREADSAFE;
    return WLAN_MGMT_TID_DEFAULT;
}

int32_t wlan_mgmt_send_null_ht_ctrl(wlan_vdev *vdev, wlan_peer *peer, uint32_t qos, uint32_t ht_ctrl,
                                    const wlan_mgmt_txrx_cmpl *cmpl, uint32_t tid)
{
    return wlan_mgmt_send_null_rate(
        vdev, peer, qos, ht_ctrl, tid, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, cmpl);
}

int32_t wlan_mgmt_send_null_rate(wlan_vdev *vdev, wlan_peer *peer, uint32_t qos, uint32_t ht_ctrl, uint32_t tid,
                                 uint32_t rate1, uint32_t rate2, const wlan_mgmt_txrx_cmpl *cmpl)
{
    if (vdev == nullptr || peer == nullptr)
        return -1;
    /* A plain Null keeps the addresses of the vdev's mode: a station's
     * third address is the peer's, any other vdev's its own. */
    const uint8_t *a3 = vdev->ic_opmode == WLAN_IC_OPMODE_STA ? peer->mac : vdev->mac_addr;
    const uint32_t flags = qos != 0 ? WLAN_FRMGEN_NULL_F_QOS : WLAN_FRMGEN_NULL_F_ADDR3;
    kbf *b = wlan_frmgen_build_null_frame(vdev, 0, flags, peer, peer->mac, vdev->mac_addr, a3, ht_ctrl, nullptr);
    if (b == nullptr)
        return -1;
    return wlan_mgmt_txrx_send_from_local(vdev, peer, tid, b, rate1, rate2, 0, cmpl, nullptr);
}

int32_t wlan_mgmt_send_null_frame(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_txrx_cmpl *cmpl)
{
    return wlan_mgmt_send_null_ht_ctrl(vdev, peer, 0, 0, cmpl, wlan_mgmt_null_frame_tid(peer));
}

uint32_t wlan_mgmt_omi_ht_ctrl(uint32_t ulmu_dis, uint32_t ulmu_data_dis, uint32_t bw, uint32_t rx_nss,
                               uint32_t tx_nsts, uint32_t ersu_dis, uint32_t ext)
{
    const uint32_t info = (rx_nss & 7u) | (bw & 3u) << 3 | (ulmu_dis & 1u) << 5 | (tx_nsts & 7u) << 6 |
                          (ersu_dis != 0 ? 1u : 0u) << 9 | (ulmu_data_dis & 1u) << 11;
    /* The frame's pending A-Control: the OM control, and in the extended
     * form first the EHT OM control, whose channel width extension (bit 1)
     * says 320 MHz.  The transmit path writes them after the HE variant. */
    tx_send_actrl st{};
    st.pending = TX_ACTRL_P_OM | (ext != 0 ? TX_ACTRL_P_EHT_OM : 0u);
    st.om_ctrl = (uint16_t)info;
    st.eht_om = bw == 4 ? 2u : 0u;
    uint32_t ht = WLAN_MGMT_HTC_HE_VARIANT, pos = 0;
    (void)tx_send_ht_ctrl_build(&st, WLAN_MGMT_HTC_FRAME_DATA, 0, &ht, &pos);
    return ht;
}

int32_t _wlan_local_send_peer_change_omi(wlan_peer *peer, uint32_t ulmu_dis, uint32_t ulmu_data_dis, uint32_t bw,
                                         uint32_t rx_nss, uint32_t tx_nsts, uint32_t ersu_dis,
                                         const wlan_mgmt_txrx_cmpl *cmpl, uint32_t ext)
{
    if (rx_nss > 7 || tx_nsts > 7 || ulmu_dis > 1 || ulmu_data_dis > 1 || bw > 4) {
        WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
                 WLAN_MGMT_LOCAL_LOG_ERR,
                 "_wlan_local_send_peer_change_omi()invalid rx=0x%x bw=0x%x ulmu=0x%x tx=0x%x ulmu_data=0x%x\n",
                 rx_nss,
                 bw,
                 ulmu_dis,
                 tx_nsts,
                 ulmu_data_dis);
        return -1;
    }
    if (peer == nullptr)
        return -1;
    const uint32_t use_ext = ext != 0 && (peer->ext_flags & WLAN_PEER_EXT_F_EXT_OMI) != 0 ? 1u : 0u;
    const uint32_t ht = wlan_mgmt_omi_ht_ctrl(ulmu_dis, ulmu_data_dis, bw, rx_nss, tx_nsts, ersu_dis, use_ext);
    WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
             WLAN_MGMT_LOCAL_LOG_INFO,
             "_wlan_local_send_peer_change_omi: ht_ctrl=0x%x, omi_actrl_shift=%d",
             ht,
             use_ext ? 16u : 6u);
    return wlan_mgmt_send_null_ht_ctrl(vdev_of(peer), peer, 1, ht, cmpl, wlan_mgmt_null_frame_tid(peer));
}

void wlan_mgmt_txrx_omi_req_completion(void *ctx, uint32_t status)
{
    wal_pdev *pdev = static_cast<wal_pdev *>(ctx);
    if (pdev == nullptr)
        return;
    const uint32_t mu = status == 0 ? 1u : 0u;
    WLAN_LOG(
        WLAN_MGMT_LOCAL_LOG_MODULE, WLAN_MGMT_LOCAL_LOG_INFO, "wlan_mgmt_txrx_omi_req_completion: set mu  as %d\n", mu);
    wal_pdev_set_param(pdev, WLAN_PDEV_PARAM_MU, mu);
}

int32_t wlan_mgmt_send_ps_poll(wlan_vdev *vdev, uint32_t kind)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr)
        return -1;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(16, &f);
    if (b == nullptr)
        return -1;
    const wlan_peer *bss = vdev->bss_peer;
    f[0] = 0xA4;
    f[1] = 0x10;
    const uint32_t aid = (bss->aid & 0x3FFFu) | 0xC000u;
    f[2] = (uint8_t)aid;
    f[3] = (uint8_t)(aid >> 8);
    memcpy(f + 4, bss->mac, 6);
    memcpy(f + 10, vdev->mac_addr, 6);
    uint32_t r1 = WLAN_MGMT_RATE_DEFAULT, r2 = WLAN_MGMT_RATE_DEFAULT;
    if (kind == WLAN_PS_POLL_KIND_FIXED_RATE) {
        r1 = (vdev->vdev_state & WLAN_VDEV_STATE_PS_POLL_RATE2) != 0 ? 0x40000044u : 0x40000003u;
        r2 = 0;
    }
    return wlan_mgmt_txrx_send_from_local(vdev, vdev->bss_peer, WLAN_MGMT_TID_DEFAULT, b, r1, r2, 0, nullptr, nullptr);
}

int32_t wlan_mgmt_send_bar(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, uint32_t ssn,
                           const wlan_mgmt_txrx_cmpl *cmpl)
{
    if (vdev == nullptr || peer == nullptr || tid > 15)
        return -1;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(20, &f);
    if (b == nullptr)
        return -1;
    f[0] = 0x84;
    f[1] = 0x00;
    memcpy(f + 4, peer->mac, 6);
    memcpy(f + 10, vdev->mac_addr, 6);
    f[16] = 0x04;
    f[17] = (uint8_t)(tid << 4);
    const uint32_t sc = (ssn & 0xFFFu) << 4;
    f[18] = (uint8_t)sc;
    f[19] = (uint8_t)(sc >> 8);
    return wlan_mgmt_local_send_tid17(vdev, peer, b, cmpl);
}

namespace {

/* Frame control, RA, TA, BSSID and the vdev's next 12-bit sequence number
 * of a management frame of subtype fc0 in f (24 bytes). */
void mgmt_header(uint8_t *f, uint32_t fc0, wlan_vdev *vdev, const uint8_t ra[6], const uint8_t bssid[6])
{
    wlan_frmgen_build_hdr(
        f, wlan_frmgen_next_seq_ctrl(vdev, nullptr, nullptr), (uint8_t)fc0, 0, ra, vdev->mac_addr, bssid);
}

/* Deauthentication (0xC0) or disassociation (0xA0): header and reason. */
int32_t send_reason_frame(wlan_vdev *vdev, const uint8_t ra[6], uint32_t fc0, uint32_t reason)
{
    if (vdev == nullptr || ra == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        return -1;
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(26, &f);
    if (b == nullptr)
        return -1;
    kbf_cb_get(b)->cb_flags |= WLAN_FRMGEN_BUF_F_MGMT;
    mgmt_header(f, fc0, vdev, ra, vdev->mac_addr);
    put_u16(f + 24, reason);
    return wlan_mgmt_local_send_tid17(vdev, nullptr, b, nullptr);
}

/* An action frame's buffer: header (BSSID the BSS peer's address on a
 * station vdev, else the vdev's), category, action code and room for
 * body_len bytes at *body; null when no buffer is free. */
kbf *action_buf(wlan_vdev *vdev, const wlan_peer *peer, uint32_t category, uint32_t action, uint32_t body_len,
                uint8_t **body)
{
    uint8_t *f = nullptr;
    kbf *b = wlan_mgmt_frame_buf(26 + body_len, &f);
    if (b == nullptr)
        return nullptr;
    kbf_cb_get(b)->cb_flags |= WLAN_FRMGEN_BUF_F_MGMT;
    const bool sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->bss_peer != nullptr;
    mgmt_header(f, 0xD0u, vdev, peer->mac, sta ? vdev->bss_peer->mac : vdev->mac_addr);
    f[24] = (uint8_t)category;
    f[25] = (uint8_t)action;
    *body = f + 26;
    return b;
}

/* The vdev (live) and the peer (the given one, else the BSS peer). */
wlan_peer *action_peer(const wlan_vdev *vdev, wlan_peer *peer)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        return nullptr;
    return peer != nullptr ? peer : vdev->bss_peer;
}

}  // namespace

int32_t wlan_mgmt_send_deauth(wlan_vdev *vdev, const uint8_t ra[6], uint32_t reason)
{
    return send_reason_frame(vdev, ra, 0xC0u, reason);
}

int32_t wlan_mgmt_send_disassoc(wlan_vdev *vdev, const uint8_t ra[6], uint32_t reason)
{
    return send_reason_frame(vdev, ra, 0xA0u, reason);
}

int32_t wlan_mgmt_send_smps_action(wlan_vdev *vdev, wlan_peer *peer, uint32_t enabled, uint32_t dynamic,
                                   const wlan_mgmt_txrx_cmpl *cmpl)
{
    peer = action_peer(vdev, peer);
    if (peer == nullptr)
        return -1;
    kbf *b = wlan_frmgen_get_action_smps(vdev, peer, (enabled != 0 ? 1u : 0u) | (dynamic != 0 ? 2u : 0u));
    if (b == nullptr)
        return -1;
    return wlan_mgmt_local_send_tid17(vdev, peer, b, cmpl);
}

int32_t wlan_mgmt_send_action(wlan_vdev *vdev, wlan_peer *peer, uint32_t category, uint32_t action, const uint8_t *body,
                              uint32_t body_len, uint32_t tid, uint32_t flags, const wlan_mgmt_txrx_cmpl *cmpl)
{
    peer = action_peer(vdev, peer);
    if (peer == nullptr || body_len > WLAN_ACTION_BODY_MAX || (body == nullptr && body_len != 0))
        return -1;
    uint8_t *out = nullptr;
    kbf *b = action_buf(vdev, peer, category, action, body_len, &out);
    if (b == nullptr)
        return -1;
    if (body_len != 0)
        memcpy(out, body, body_len);
    return wlan_mgmt_txrx_send_from_local(
        vdev, peer, tid, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, flags, cmpl, nullptr);
}

int32_t wlan_mgmt_send_ba_action(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_ba_params *p,
                                 const wlan_mgmt_txrx_cmpl *cmpl)
{
    if (vdev == nullptr || peer == nullptr || p == nullptr || p->tid > 15 || p->action > WLAN_BA_ACTION_DELBA ||
        p->buf_size > 0x3FFu)
        return -1;
    if (action_peer(vdev, peer) == nullptr)
        return -1;
    /* ADDBA: parameter set (A-MSDU, immediate policy, TID, buffer size)
     * with the starting sequence control or the status; DELBA: its
     * parameter set (initiator bit 11, TID bits 12-15) and the reason. */
    wlan_frmgen_ba_params bp = {};
    if (p->action == WLAN_BA_ACTION_DELBA) {
        bp.param_set = (uint16_t)((p->initiator != 0 ? 1u : 0u) << 11 | p->tid << 12);
        bp.ssc = (uint16_t)p->reason;
    } else {
        bp.param_set = (uint16_t)((p->amsdu != 0 ? 1u : 0u) | 1u << 1 | p->tid << 2 | p->buf_size << 6);
        bp.ssc = (uint16_t)(p->action == WLAN_BA_ACTION_ADDBA_REQ ? (p->ssn & 0xFFFu) << 4 : p->status);
    }
    if (p->action != WLAN_BA_ACTION_DELBA && (p->ext_caps & 0x100u)) {
        bp.caps = (uint8_t)p->ext_caps;
        bp.options = WLAN_FRMGEN_BA_OPT_ADDBA_EXT;
    }
    kbf *b = wlan_frmgen_get_action_ba(vdev, peer, 0, p->action, p->dialog, &bp);
    if (b == nullptr)
        return -1;
    const uint32_t tid = wlan_peer_ml_link_flag_test(peer, 0) ? WLAN_MGMT_TID_ML_BA : WLAN_MGMT_TID_DEFAULT;
    return wlan_mgmt_txrx_send_from_local(
        vdev, peer, tid, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, cmpl, nullptr);
}

namespace {

/* A Block Ack action frame of the WAL's in flight: its record for the
 * WAL, and the completion it goes back to. */
struct ba_inflight {
    wal_ba_frame frame;
    wal_ba_tx_cmpl cmpl;
    wal_peer *wp;
    volatile uint32_t used;
};
ba_inflight g_ba_inflight[32];

void ba_sent(void *ctx, uint32_t status)
{
    ba_inflight *f = (ba_inflight *)ctx;
    if (f->cmpl.handler != nullptr)
        f->cmpl.handler(f->cmpl.qpeer, f->wp, &f->frame, status);
    __atomic_store_n(&f->used, 0u, __ATOMIC_RELEASE);
}

}  // namespace

uint32_t wlan_mgmt_send_ba_action_cb(wal_peer *wp, uint32_t zero, uint32_t action, uint32_t token,
                                     const uint16_t *params, const wal_ba_tx_cmpl *cmpl)
{
    (void)zero;
    wlan_peer *peer = wp != nullptr ? (wlan_peer *)wp->owner : nullptr;
    if (peer == nullptr || peer->wal_peer_ptr != wp || peer->vdev == nullptr || params == nullptr || cmpl == nullptr ||
        action > WLAN_BA_ACTION_DELBA)
        return 0;
    ba_inflight *f = nullptr;
    for (ba_inflight &r : g_ba_inflight)
        if (__atomic_exchange_n(&r.used, 1u, __ATOMIC_ACQ_REL) == 0) {
            f = &r;
            break;
        }
    if (f == nullptr)
        return 0;
    f->frame = {nullptr, (uint8_t)action, 0, params[0]};
    f->cmpl = *cmpl;
    f->wp = wp;
    wlan_mgmt_ba_params p = {};
    p.action = action;
    p.dialog = token;
    if (action == WLAN_BA_ACTION_DELBA) {
        p.tid = (params[0] >> 12) & 0xFu;
        p.initiator = (params[0] >> 11) & 1u;
        p.reason = params[1];
    } else {
        p.tid = (params[0] >> 2) & 0xFu;
        p.amsdu = params[0] & 1u;
        p.buf_size = (params[0] >> 6) & 0x3FFu;
        p.ssn = (uint32_t)params[1] >> 4;
        p.status = params[1];
        p.ext_caps = params[2];
    }
    const wlan_mgmt_txrx_cmpl c = {ba_sent, f};
    if (wlan_mgmt_send_ba_action(peer->vdev, peer, &p, &c) != 0) {
        __atomic_store_n(&f->used, 0u, __ATOMIC_RELEASE);
        return 0;
    }
    wal_ba_kbf_list_add(wp, &f->frame);
    return 1;
}

/* ---- the WAL's callback forms -------------------------------------------------------- */

namespace {

/* The WLAN peer of a WAL peer, with its vdev, or null. */
wlan_peer *cb_peer(wal_peer *wp)
{
    wlan_peer *peer = wp != nullptr ? (wlan_peer *)wp->owner : nullptr;
    return peer != nullptr && peer->wal_peer_ptr == wp && peer->vdev != nullptr ? peer : nullptr;
}

/* An action kind; the control frames' kinds share the prefix. */
bool action_kind(uint32_t kind)
{
    return (kind & 0xFF0000u) == WLAN_FRMGEN_ACTION(0) && kind != WLAN_FRMGEN_CTS2SELF &&
           kind != WLAN_FRMGEN_CTS2SELF_REL;
}

}  // namespace

uint32_t wlan_mgmt_send_bar_cb(wal_peer *wp, uint32_t tid, uint32_t ssn)
{
    wlan_peer *peer = cb_peer(wp);
    return peer != nullptr && wlan_mgmt_send_bar(peer->vdev, peer, tid, ssn, nullptr) == 0 ? 1u : 0u;
}

int32_t wlan_mgmt_local_send_frmgen(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, const uint8_t *body,
                                    uint32_t body_len, const wlan_mgmt_txrx_cmpl *cmpl)
{
    if (!action_kind(kind))
        return -1;
    return wlan_mgmt_send_action(
        vdev, peer, (kind >> 8) & 0xFFu, kind & 0xFFu, body, body_len, WLAN_MGMT_TID_DEFAULT, 0, cmpl);
}

uint32_t wlan_mgmt_send_action_cb(uint32_t subtype, wal_peer *wp, uint8_t byte)
{
    wlan_peer *peer = cb_peer(wp);
    return peer != nullptr && wlan_mgmt_local_send_frmgen(
                                  peer->vdev, peer, WLAN_FRMGEN_ACTION(subtype & 0xFFFFu), &byte, 1, nullptr) == 0
               ? 1u
               : 0u;
}

uint32_t wlan_mgmt_send_frmgen_cb(uint32_t kind, uint32_t subtype, wal_peer *wp, uint32_t arg)
{
    wlan_peer *peer = cb_peer(wp);
    const uint8_t byte = (uint8_t)arg;
    return peer != nullptr && kind == WLAN_FRMGEN_ACTION(0) &&
                   wlan_mgmt_local_send_frmgen(
                       peer->vdev, peer, WLAN_FRMGEN_ACTION(subtype & 0xFFFFu), &byte, 1, nullptr) == 0
               ? 1u
               : 0u;
}

uint32_t wlan_mgmt_send_wifi_radar_action_cb(uint32_t subtype, wal_peer *wp, uint8_t byte, uint32_t word)
{
    wlan_peer *peer = cb_peer(wp);
    if (peer == nullptr)
        return 0;
    wlan_vdev *vdev = peer->vdev;
    WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
             WLAN_MGMT_LOCAL_LOG_INFO,
             "WIFI_RADAR_DBG vdev_id:%d, peer_id:%d, kbf:%x",
             vdev->vdev_id,
             wp->sw_peer_id,
             word);
    uint8_t *body = nullptr;
    kbf *b = action_buf(vdev, peer, (subtype >> 8) & 0xFFu, subtype & 0xFFu, 1, &body);
    if (b == nullptr)
        return 0;
    body[0] = byte;
    const uint32_t rate1 = (word & 0xFFFFE000u) | WLAN_WIFI_RADAR_RATE_FLAG, rate2 = word << 19;
    return wlan_mgmt_txrx_send_from_local(vdev, peer, WLAN_MGMT_TID_DEFAULT, b, rate1, rate2, 0, nullptr, nullptr) == 0
               ? 1u
               : 0u;
}

int32_t wlan_mgmt_local_mac_cmp(const uint8_t *a, const uint8_t *b) { return memcmp(a, b, 6); }

void wlan_mgmt_deauth_disassoc_tx_compl(void *ctx, uint32_t status)
{
    const wlan_peer *peer = static_cast<const wlan_peer *>(ctx);
    WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
             WLAN_MGMT_LOCAL_LOG_INFO,
             "LOCAL MGMT DEAUTH-DISASSOC tx compl. status 0x%x",
             status);
    wlan_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    if (vdev == nullptr || vdev->pm_client == nullptr)
        return;
    if (vdev->deauth_pending > 0)
        vdev->deauth_pending--;
    if (vdev->deauth_pending <= 0)
        (void)wlan_pm_arb_vote(vdev->pm_client->owner, vdev->pm_client, 0);
}

int32_t wlan_mgmt_rx_drop_check(const uint8_t *frame, uint32_t len, uint16_t err_flags)
{
    if (err_flags == 0)
        return 0;
    if ((err_flags & (1u << 0 | 1u << 1 | 1u << 2 | 1u << 6)) != 0)
        return -1;
    if ((err_flags & (1u << 7)) == 0)
        return 0;
    if (frame == nullptr || len < 24)
        return -1;
    const bool more_frag = (frame[1] & 0x04u) != 0;
    const bool frag_no = (frame[22] & 0x0Fu) != 0;
    if (more_frag || frag_no)
        return 0;
    /* A QoS data frame (type 2, subtype bit 3): its A-MSDU bit (QoS
     * control bit 7), after the fourth address when both DS bits are set. */
    if ((frame[0] & 0x0Cu) == 0x08u && (frame[0] & 0x80u) != 0) {
        const uint32_t qos_off = (frame[1] & 0x03u) == 0x03u ? 30u : 24u;
        if (len < qos_off + 2)
            return -1;
        if ((frame[qos_off] & 0x80u) != 0)
            return 0;
    }
    return -1;
}

int32_t wlan_peer_unit_test_cmd(uint32_t nargs, const uint32_t *args, uint32_t vdev_id)
{
    wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    if (vdev == nullptr || args == nullptr || nargs == 0)
        return -1;
    if (args[0] != 1)
        return -1;
    if (nargs <= 6) {
        WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE, WLAN_MGMT_LOCAL_LOG_ERR, "Invalid input for OMI unit test.\n");
        return -1;
    }
    /* The address: argument 1 the first four bytes, argument 2 the last two. */
    uint8_t mac[6];
    for (uint32_t i = 0; i < 4; i++)
        mac[i] = (uint8_t)(args[1] >> (8 * i));
    mac[4] = (uint8_t)args[2];
    mac[5] = (uint8_t)(args[2] >> 8);
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    if (peer == nullptr && vdev->dev != nullptr)
        peer = wlan_peer_find_by_macaddr_all(vdev->dev, mac);
    if (peer == nullptr) {
        WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
                 WLAN_MGMT_LOCAL_LOG_ERR,
                 "setUnitTestCmd 13 9 1 %x %x - couldn't find peer!",
                 args[1],
                 args[2]);
        return -1;
    }
    const uint32_t rx_nss = args[3];
    const uint32_t bw = nargs > 9 && args[9] == 1 ? 4u : args[4];
    const uint32_t ulmu_dis = args[5];
    const uint32_t tx_nsts = args[6];
    const uint32_t ersu_dis = nargs > 7 ? (args[7] != 0 ? 1u : 0u) : 1u;
    const uint32_t ulmu_data_dis = nargs > 8 ? args[8] : 0u;
    const uint32_t ext = nargs > 10 ? args[10] : 1u;
    WLAN_LOG(WLAN_MGMT_LOCAL_LOG_MODULE,
             WLAN_MGMT_LOCAL_LOG_INFO,
             "OMI: Unit test with rx_nss = 0x%lx, bw = 0x%lx, ulmu disable = 0x%lx, tx_nss = 0x%lx, er_su disable "
             "%d, ulmu_data_disable = 0x%lx\n",
             rx_nss,
             bw,
             ulmu_dis,
             tx_nsts,
             ersu_dis,
             ulmu_data_dis);
    const wlan_mgmt_txrx_cmpl cmpl = {wlan_mgmt_txrx_omi_req_completion, vdev_wal_pdev(vdev)};
    return _wlan_local_send_peer_change_omi(peer, ulmu_dis, ulmu_data_dis, bw, rx_nss, tx_nsts, ersu_dis, &cmpl, ext);
}
