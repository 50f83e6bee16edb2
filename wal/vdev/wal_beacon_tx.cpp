/*
 * Beacon send and completion.
 *
 * At each beacon alert the beacon builder of the WLAN layer installs the
 * pdev's beacon buffer and asks for the send of every due vdev.  A vdev
 * sends only while its beacon state is ready (no beacon of it in flight):
 * the send holds the buffer, builds the 64-bit transmit-parameter word and
 * queues the frame on the beacon TID (18) of the vdev's BSS peer through
 * the transmit path's management send, keeping the buffer; the completion
 * (on the management thread) makes the state ready again and tells the
 * pdev's registered beacon-completion callbacks, which release the buffer.
 * A send that does not reach the transmit path gives the buffer back at
 * once and stays ready.
 *
 * A second template record (its own ready bit) is requeued the same way
 * with the vdev's second buffer.
 *
 * Everything runs on the management thread ("WLAN BE"), which owns the
 * beacon TID, so nothing is locked.  The pdev's beacon and TID-18 send
 * peers (their pending counts) are changed atomically from the sending and
 * the completing threads.
 */
#include <cstring>

#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "sched/sched_algo.h"
#include "wal/wal_beacon.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"

static_assert(sizeof(void *) != 4 || __builtin_offsetof(kbf, hold_flags) == WAL_BCN_BUF_BUSY_OFS,
              "the handed-on byte of a beacon buffer");

uint32_t g_wal_bcn_tx_mask = 0xFFFFFFF9u;
uint32_t g_wal_bcn_tx_default = 4u;

namespace {

#define WAL_BCN_POWER_MAX 63u
#define WAL_BCN_STATUS_COUNTED 7u

/* Beacon record of a pdev: its beacon buffer, the completion callbacks and
 * the MAC's beacon statistics. */
struct wal_pdev_bcn_rec {
    kbf *buf;
    uint32_t hold;
    uint32_t ncb;
    struct {
        wal_bcn_done_cb_t cb;
        void *arg;
    } cb[WAL_BCN_DONE_CBS];
    wal_pdev_bcn_stats stats;
};

wal_pdev_bcn_rec g_pdev_bcn[WAL_SOC_MAX_PDEVS];

/* The pdev's beacon and TID-18 send peers. */
struct wal_pdev_send_peer {
    wal_peer *stored;
    uint32_t use_stored;
    uint32_t pending;
};
wal_pdev_send_peer g_send_peer[WAL_SOC_MAX_PDEVS][2];

wal_pdev_send_peer *send_peer(const wal_pdev *pdev, uint32_t which)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || which > WAL_PDEV_PEER_TID18)
        return nullptr;
    return &g_send_peer[pdev->mac_id][which];
}
uint32_t g_bcn_shared_mode;

wal_pdev_bcn_rec *pdev_bcn(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_pdev_bcn[pdev->mac_id];
}

/* Holding a buffer: a held one is taken again in shared-buffer mode;
 * otherwise a buffer still owned elsewhere (byte 72 bit 0) is refused. */
kbf *buf_hold(kbf *buf, uint32_t *count)
{
    if (buf == nullptr)
        return nullptr;
    if (!(g_bcn_shared_mode && *count != 0) && (buf->hold_flags & KBF_HOLD_HANDED_ON))
        return nullptr;
    (*count)++;
    return buf;
}

/* A release of a buffer not held (or another one) changes nothing. */
void buf_release(kbf **slot, uint32_t *count, const kbf *buf)
{
    if (*slot == nullptr || buf != *slot || *count == 0)
        return;
    if (--*count == 0)
        *slot = nullptr;
}

void bcn_send_done_cb(void *ctx, wal_peer *, kbf *buf, uint32_t status, const void *)
{
    wal_vdev_bcn_send_done((wal_vdev *)ctx, buf, status);
}

void bcn_requeue_done_cb(void *ctx, wal_peer *, kbf *buf, uint32_t status, const void *)
{
    wal_vdev_bcn_requeue_done((wal_bcn_tmpl *)ctx, buf, status);
}

/* Queues the held beacon buffer on the vdev's beacon TID through its BSS
 * peer; the buffer stays the beacon record's (the completion keeps it). */
uint32_t bcn_queue(wal_vdev *vdev, kbf *buf, wal_local_cmpl_fn done, void *ctx, uint64_t w)
{
    const wal_local_cb cb = {ctx, done};
    return wal_mgmt_frame_send(vdev->pdev,
                               vdev->bss_peer,
                               WAL_BCN_TID,
                               vdev->vdev_id,
                               nullptr,
                               kbf_len(buf),
                               buf,
                               0,
                               &cb,
                               w,
                               0,
                               nullptr,
                               WAL_LOCAL_REQ_KEEP_BUF);
}

/* The transmit word with the send flags applied: burst-restricted vdevs
 * (flag bits 23 and 24) carry flags bit 0 in low-word bit 26. */
uint64_t send_word(wal_vdev *vdev, uint32_t flags)
{
    uint64_t w = wal_vdev_bcn_tx_param(vdev);
    const uint32_t both = WAL_BCN_VFLAG_23 | WAL_BCN_VFLAG_24;
    if ((vdev->flags & both) == both) {
        w &= ~(uint64_t)WAL_BCN_TX_LOW_BIT26;
        if (flags & WAL_BCN_SEND_F_BIT26)
            w |= WAL_BCN_TX_LOW_BIT26;
    }
    return w;
}

/* After a queued send with flags: the next send time moves one period on,
 * and flags bit 1 sets the vdev's TSF-adjust bit. */
void after_send(wal_vdev *vdev, wal_vdev_bcn_state *st, uint32_t flags)
{
    if (flags == 0)
        return;
    st->next_send = wal_vdev_get_bss_tsf64(vdev) + st->period;
    if (flags & WAL_BCN_SEND_F_TSF_ADJ)
        vdev->flags |= WAL_BCN_VFLAG_TSF_ADJ;
}

}  // namespace

/* ---- send peers ------------------------------------------------------------------------ */

wal_peer *wal_pdev_send_peer_get(wal_pdev *pdev, uint32_t which, wal_peer *peer)
{
    wal_pdev_send_peer *s = send_peer(pdev, which);
    if (s == nullptr)
        return nullptr;
    __atomic_add_fetch(&s->pending, 1u, __ATOMIC_SEQ_CST);
    wal_peer *p = s->use_stored ? s->stored : peer;
    return p != nullptr && !(p->flags & WAL_PEER_F_DELETE_IN_PROGRESS) ? p : nullptr;
}

void wal_pdev_send_peer_release(wal_pdev *pdev, uint32_t which)
{
    wal_pdev_send_peer *s = send_peer(pdev, which);
    if (s == nullptr)
        return;
    uint32_t v = __atomic_load_n(&s->pending, __ATOMIC_SEQ_CST);
    while (v != 0 && !__atomic_compare_exchange_n(&s->pending, &v, v - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (v == 1)
        s->stored = nullptr;
}

void wal_pdev_send_peer_set(wal_pdev *pdev, uint32_t which, wal_peer *peer, uint32_t use_stored)
{
    if (wal_pdev_send_peer *s = send_peer(pdev, which)) {
        s->stored = peer;
        s->use_stored = use_stored;
    }
}

uint32_t wal_pdev_send_peer_pending(const wal_pdev *pdev, uint32_t which)
{
    const wal_pdev_send_peer *s = send_peer(pdev, which);
    return s != nullptr ? __atomic_load_n(&s->pending, __ATOMIC_SEQ_CST) : 0;
}

void wal_pdev_bcn_reset(void)
{
    memset(g_pdev_bcn, 0, sizeof(g_pdev_bcn));
    memset(g_send_peer, 0, sizeof(g_send_peer));
    g_bcn_shared_mode = 0;
}

const wal_pdev_bcn_stats *wal_pdev_bcn_stats_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev_bcn[mac_id].stats : nullptr;
}

/* ---- buffers ----------------------------------------------------------------------- */

void wal_bcn_buf_shared_mode_set(uint32_t on)
{
    g_bcn_shared_mode = on != 0;
}

void wal_bcn_buf_set(wal_pdev *pdev, kbf *buf)
{
    if (wal_pdev_bcn_rec *r = pdev_bcn(pdev))
        r->buf = buf;
}

kbf *wal_bcn_buf_hold(wal_pdev *pdev)
{
    wal_pdev_bcn_rec *r = pdev_bcn(pdev);
    return r != nullptr ? buf_hold(r->buf, &r->hold) : nullptr;
}

void wal_bcn_buf_release(wal_pdev *pdev, kbf *buf)
{
    if (wal_pdev_bcn_rec *r = pdev_bcn(pdev))
        buf_release(&r->buf, &r->hold, buf);
}

uint32_t wal_bcn_buf_hold_count(wal_pdev *pdev)
{
    const wal_pdev_bcn_rec *r = pdev_bcn(pdev);
    return r != nullptr ? r->hold : 0;
}

void wal_vdev_bcn_buf2_set(wal_vdev *vdev, kbf *buf)
{
    if (wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev))
        st->buf2 = buf;
}

kbf *wal_vdev_bcn_buf2_hold(wal_vdev *vdev)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    A_ASSERT(st != nullptr && st->buf2 != nullptr);
    return buf_hold(st->buf2, &st->buf2_hold);
}

void wal_vdev_bcn_buf2_release(wal_vdev *vdev, kbf *buf)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    A_ASSERT(st != nullptr && st->buf2 != nullptr);
    buf_release(&st->buf2, &st->buf2_hold, buf);
}

/* ---- transmit word ---------------------------------------------------------------- */

uint64_t wal_vdev_bcn_tx_param(wal_vdev *vdev)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr)
        return ~0ull;
    const bool rate_unset = st->rate == -1;
    const uint32_t rate = rate_unset ? 0u : (uint16_t)st->rate;
    uint32_t low = rate;
    uint32_t high = 0;
    bool all_ones = false;
    if (st->power <= WAL_BCN_POWER_MAX) {
        uint8_t io = 1;
        phyrf_phy_ctx *phy = vdev->pdev != nullptr ? vdev->pdev->phy : nullptr;
        const uint32_t p18 = phyrf_GetTrxParam18(phy, &io, rate_unset ? 1u : 0u, rate);
        high = (p18 * st->power) << WAL_BCN_TX_HIGH_POWER_SHIFT | WAL_BCN_TX_HIGH_BIT1;
    } else if (rate_unset) {
        all_ones = true;
    }
    const uint32_t f = vdev->flags;
    const uint32_t restricted = WAL_BCN_VFLAG_TSF_ADJ | WAL_BCN_VFLAG_23 | WAL_BCN_VFLAG_24;
    bool masked = (f & restricted) == restricted;
    if (!masked && !(f & WAL_BCN_VFLAG_23) && st->one_shot == 1) {
        st->one_shot = 0;
        masked = true;
    }
    if (masked) {
        if (all_ones) {
            low = g_wal_bcn_tx_default;
            high = 0;
            all_ones = false;
        } else {
            low = (low & g_wal_bcn_tx_mask) | WAL_BCN_TX_LOW_BIT26;
        }
    }
    if (all_ones)
        return ~0ull;
    return (uint64_t)high << 32 | low;
}

/* ---- send and completion ------------------------------------------------------------ */

uint32_t wal_vdev_bcn_send(wal_vdev *vdev, uint32_t flags)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr || vdev->pdev == nullptr || !st->ready)
        return WAL_BCN_NOT_READY;
    st->ready = 0;
    vdev->flags &= ~WAL_BCN_VFLAG_TSF_ADJ;
    kbf *buf = wal_bcn_buf_hold(vdev->pdev);
    if (buf == nullptr) {
        /* No completion will come: the state must not stay in flight. */
        st->ready = 1;
        return WAL_BCN_NO_BUF;
    }
    const uint64_t w = send_word(vdev, flags);
    if (bcn_queue(vdev, buf, bcn_send_done_cb, vdev, w) != 0) {
        wal_bcn_buf_release(vdev->pdev, buf);
        st->ready = 1;
        return WAL_BCN_NOT_QUEUED;
    }
    after_send(vdev, st, flags);
    return WAL_BCN_SENT;
}

void wal_vdev_bcn_send_done(wal_vdev *vdev, void *buf, uint32_t status)
{
    (void)buf;
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr)
        return;
    st->ready = 1;
    const wal_pdev_bcn_rec *r = pdev_bcn(vdev->pdev);
    if (r == nullptr)
        return;
    const uint32_t s = status == WAL_BCN_DONE_STATUS3 ? WAL_BCN_DONE_STATUS3 : WAL_BCN_DONE_OK;
    for (uint32_t i = 0; i < r->ncb && i < WAL_BCN_DONE_CBS; i++)
        r->cb[i].cb(vdev, s, r->cb[i].arg);
}

uint32_t wal_pdev_bcn_done_register(wal_pdev *pdev, wal_bcn_done_cb_t cb, void *arg)
{
    wal_pdev_bcn_rec *r = pdev_bcn(pdev);
    if (r == nullptr || cb == nullptr)
        return 2;
    if (r->ncb >= WAL_BCN_DONE_CBS)
        return 8;
    r->cb[r->ncb].cb = cb;
    r->cb[r->ncb].arg = arg;
    r->ncb++;
    return 0;
}

uint32_t wal_vdev_bcn_requeue(wal_bcn_tmpl *tmpl, uint32_t flags)
{
    wal_vdev *vdev = tmpl != nullptr ? tmpl->vdev : nullptr;
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr || vdev->pdev == nullptr || !(tmpl->flags & WAL_BCN_TMPL_READY))
        return WAL_BCN_NOT_READY;
    if (st->buf2 == nullptr)
        return WAL_BCN_NO_BUF;
    tmpl->flags &= ~WAL_BCN_TMPL_READY;
    kbf *buf = wal_vdev_bcn_buf2_hold(vdev);
    if (buf == nullptr) {
        tmpl->flags |= WAL_BCN_TMPL_READY;
        return WAL_BCN_NO_BUF;
    }
    const uint64_t w = send_word(vdev, flags);
    if (bcn_queue(vdev, buf, bcn_requeue_done_cb, tmpl, w) != 0) {
        wal_vdev_bcn_buf2_release(vdev, buf);
        tmpl->flags |= WAL_BCN_TMPL_READY;
        return WAL_BCN_NOT_QUEUED;
    }
    after_send(vdev, st, flags);
    return WAL_BCN_SENT;
}

void wal_vdev_bcn_requeue_done(wal_bcn_tmpl *tmpl, void *buf, uint32_t status)
{
    (void)buf, (void)status;
    if (tmpl != nullptr)
        tmpl->flags |= WAL_BCN_TMPL_READY;
}

/* ---- scheduler trigger and statistics ----------------------------------------------- */

void wal_vdev_bcn_tid_trigger(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr)
        return;
    wal_tid *tid = wal_peer_get_tid(vdev->bss_peer, WAL_BCN_TID);
    if (tid == nullptr)
        return;
    const sched_trigger_msg trig = {vdev->bss_peer->sw_peer_id, (uint8_t)WAL_BCN_TID, 0, tid, 0};
    sched_algo_send_trigger(tid, &trig);
}

void wal_vdev_bcn_send_fail(wal_vdev *vdev, wal_pdev *pdev)
{
    if (wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev))
        st->stats.send_fail++;
    const wal_soc *soc = wal_soc_get();
    if (pdev != nullptr && soc != nullptr && pdev->mac_id < soc->num_pdevs && pdev->mac_id < WAL_SOC_MAX_PDEVS)
        g_pdev_bcn[pdev->mac_id].stats.send_fail++;
}

void wal_vdev_bcn_tx_stats(wal_vdev *vdev, uint32_t status)
{
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev);
    if (st == nullptr || vdev->pdev == nullptr)
        return;
    wal_vdev_bcn_stats &s = st->stats;
    const wal_soc *soc = wal_soc_get();
    const uint32_t mac = vdev->pdev->mac_id;
    wal_pdev_bcn_stats *ms =
        soc != nullptr && mac < soc->num_pdevs && mac < WAL_SOC_MAX_PDEVS ? &g_pdev_bcn[mac].stats : nullptr;
    const uint64_t now = wal_vdev_get_bss_tsf64(vdev);
    if (status == 0) {
        s.tx_ok++;
        if (ms != nullptr)
            ms->tx_ok++;
        /* A success closes the open run of failures: its duration and
         * length stay until the next run closes. */
        if (s.fail_run_open) {
            s.last_fail_run_us = now - s.fail_run_start_tsf;
            s.fail_run_open = 0;
            s.last_run_fail = s.consec_fail;
            s.consec_fail = 0;
        }
        return;
    }
    if (!s.fail_run_open) {
        s.fail_run_open = 1;
        s.fail_run_start_tsf = now;
    }
    s.last_fail_tsf = now;
    s.tx_fail++;
    if (ms != nullptr)
        ms->tx_fail++;
    s.consec_fail++;
    if (status <= WAL_BCN_STATUS_COUNTED)
        s.status_cnt[status - 1]++;
    else
        s.status_other++;
}
