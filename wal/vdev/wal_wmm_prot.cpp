/*
 * WMM admission control (see wal_wmm_prot.h).
 *
 * Each second the used medium time is charged against the admitted time
 * (used = max(used, admitted) - admitted) and the AC is over while what
 * is left is at least the admission.  The step that finds an AC back
 * under its admission acts once: mode 1 unblocks the AC's TIDs, mode 0
 * blocks them for the re-queue on the target queue (3 for VO, 2 for VI):
 * once the block has taken, its completion (wal_wmmac_pause_cb, on the
 * same thread) moves each blocked TID to the target queue and unblocks it.
 *
 * The update runs once a second per peer with records, on the thread
 * that created them (the peer's owning thread, whose timer list holds the
 * peer's timer): in no-downgrade mode (2) an AC's TIDs that are still
 * blocked are flushed and released, then VO and VI are charged while the
 * peer's vdev admits them.
 *
 * Between the updates the scheduler's completion hands each PPDU's used
 * time to wal_wmmac_ppdu_used on the same thread: the PPDU that reaches
 * the admitted time marks the category over and blocks its two TIDs or
 * moves them to a lower queue at once; the update then finds the
 * category over and brings it back as above.
 */
#include "wal/wal_wmm_prot.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"

#define WAL_WMMAC_LOG_MODULE 2u
#define WAL_WMMAC_LOG_INFO 2u
#define WAL_WMMAC_PEERS 512u
#define WAL_WMMAC_VDEVS 32u

static wal_wmmac_peer g_wmmac_peers[WAL_WMMAC_PEERS];
/* Per vdev: bit 0 VI admitted, bit 1 VO admitted. */
static uint8_t g_wmmac_vdev_admit[WAL_WMMAC_VDEVS];

static uint32_t admit_bit(uint32_t ac) { return ac == WAL_WMMAC_AC_VO ? 2u : ac == WAL_WMMAC_AC_VI ? 1u : 0u; }

void wal_wmmac_vdev_admit_set(const wal_vdev *vdev, uint32_t ac, uint32_t on)
{
    if (vdev == nullptr || vdev->vdev_id >= WAL_WMMAC_VDEVS)
        return;
    if (on)
        g_wmmac_vdev_admit[vdev->vdev_id] |= (uint8_t)admit_bit(ac);
    else
        g_wmmac_vdev_admit[vdev->vdev_id] &= (uint8_t)~admit_bit(ac);
}

bool wal_wmmac_vdev_admits(const wal_vdev *vdev, uint32_t ac)
{
    return vdev != nullptr && vdev->vdev_id < WAL_WMMAC_VDEVS && (g_wmmac_vdev_admit[vdev->vdev_id] & admit_bit(ac));
}

wal_wmmac_peer *wal_wmmac_peer_get(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_WMMAC_PEERS || !g_wmmac_peers[peer->sw_peer_id].in_use)
        return nullptr;
    return &g_wmmac_peers[peer->sw_peer_id];
}

/* The vdev's VI and VO admission flags cleared. */
static void vdev_admission_clear(const wal_peer *peer)
{
    wal_wmmac_vdev_admit_set(peer->vdev, WAL_WMMAC_AC_VI, 0);
    wal_wmmac_vdev_admit_set(peer->vdev, WAL_WMMAC_AC_VO, 0);
}

/* The peer's context and its timer, the vdev's flags left as they are. */
static uint32_t wmmac_ctx_make(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_WMMAC_PEERS)
        return 2;
    wal_wmmac_peer *w = &g_wmmac_peers[peer->sw_peer_id];
    if (w->in_use)
        (void)cmnos_timer_disarm(&w->timer);
    memset(w, 0, sizeof(*w));
    for (wal_wmmac_ac_rec &a : w->ac) {
        a.one_sec = 1000000;
        a.target_q = 3;
    }
    w->in_use = 1;
    cmnos_timer_init(&w->timer);
    cmnos_timer_setfn(&w->timer, wal_wmmac_periodic_update, peer->sw_peer_id);
    cmnos_timer_arm(&w->timer, WAL_WMMAC_PERIOD_US, 0);
    return 0;
}

uint32_t wal_wmmac_init(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_WMMAC_PEERS)
        return 2;
    vdev_admission_clear(peer);
    return wmmac_ctx_make(peer);
}

void wal_wmmac_free(wal_peer *peer)
{
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr)
        return;
    (void)cmnos_timer_disarm(&w->timer);
    memset(w, 0, sizeof(*w));
}

static uint32_t ac_tids(uint32_t ac) { return ac == WAL_WMMAC_AC_VO ? 0xC0u : ac == WAL_WMMAC_AC_VI ? 0x30u : 0u; }

void wal_wmmac_status_update(wal_peer *peer, uint32_t ac)
{
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr || ac >= 4 || w->ac[ac].admitted == 0)
        return;
    wal_wmmac_ac_rec *a = &w->ac[ac];
    a->used = (a->used > a->admitted ? a->used : a->admitted) - a->admitted;
    const uint32_t over = a->used >= a->admitted ? 1u : 0u;
    const uint32_t prev = a->txq_status;
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_STATUS: peer=0x%x, used=%d, admitted=%d, txq_sts=%d/%d, downgrade=%d",
             (uint32_t)peer->sw_peer_id,
             a->used,
             a->admitted,
             prev,
             over,
             a->mode);
    const uint32_t tids = ac_tids(ac);
    if (prev == 1 && over == 0 && tids != 0) {
        if (a->mode == WAL_WMMAC_MODE_BLOCK) {
            w->blocked &= ~tids;
            (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, tids, nullptr, 0);
        } else if (a->mode == WAL_WMMAC_MODE_DOWNGRADE) {
            a->target_q = ac == WAL_WMMAC_AC_VO ? 3u : 2u;
            w->blocked |= tids;
            (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, tids, 0, wal_wmmac_pause_cb, peer->sw_peer_id);
        }
    }
    if (over != prev || over == 1)
        WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                 WAL_WMMAC_LOG_INFO,
                 "WMMAC_TXQ_STATUS ac=%d txq_status=0x%02x used=%d admitted=%d downgrade=%d",
                 ac,
                 over | (over ? 0x10u : 0u),
                 a->used,
                 a->admitted,
                 a->mode);
    a->txq_status = over;
}

void wal_wmmac_pause_cb(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || rsp->rsp_id != WAL_TX_PAUSE_RSP_PEER_BLOCK || rsp->u.peer.tids_on == 0)
        return;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)rsp->cb_arg);
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr)
        return;
    const uint32_t tids = rsp->u.peer.tids_on;
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_PAUSE_CB: peer=0x%x blocked tids=0x%x/0x%x",
             (uint32_t)peer->sw_peer_id,
             tids,
             w->blocked);
    for (uint32_t tidno = 4; tidno < 8; tidno++) {
        const uint32_t ac = tidno < 6 ? WAL_WMMAC_AC_VI : WAL_WMMAC_AC_VO;
        wal_tid *t = wal_peer_get_tid(peer, tidno);
        if (!((tids >> tidno) & 1u) || t == nullptr || w->ac[ac].mode != WAL_WMMAC_MODE_DOWNGRADE)
            continue;
        if ((w->blocked >> tidno) & 1u) {
            const uint32_t qid = (t->sched_word >> 1) & 0x1Fu, target = w->ac[ac].target_q & 0x1Fu;
            if (qid != target) {
                WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                         WAL_WMMAC_LOG_INFO,
                         "WMMAC_Q_REPRIO: peer=0x%x tid=%d qid:%d->%d",
                         (uint32_t)peer->sw_peer_id,
                         tidno,
                         qid,
                         target);
                wal_tid_word_and(t, &t->sched_word, ~(0x1Fu << 1));
                wal_tid_word_or(t, &t->sched_word, target << 1);
            }
        }
        w->blocked &= ~(1u << tidno);
        WLAN_LOG(WAL_WMMAC_LOG_MODULE, WAL_WMMAC_LOG_INFO, "WMMAC_PAUSE_CB: unblock tid(%d)=0x%x", tidno, 1u << tidno);
        (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, 1u << tidno, nullptr, 0);
    }
}

void wal_wmmac_periodic_update(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)arg);
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr)
        return;
    const wal_wmmac_ac_rec &vi = w->ac[WAL_WMMAC_AC_VI], &vo = w->ac[WAL_WMMAC_AC_VO];
    const uint32_t admit = (wal_wmmac_vdev_admits(peer->vdev, WAL_WMMAC_AC_VI) ? 1u : 0u) |
                           (wal_wmmac_vdev_admits(peer->vdev, WAL_WMMAC_AC_VO) ? 2u : 0u);
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_PERIODIC_UPDATE 0x%x 0x%x 0x%x 0x%x",
             w->blocked,
             vi.mode | vo.mode << 8,
             admit,
             vi.txq_status | vo.txq_status << 1);
    for (uint32_t ac : {WAL_WMMAC_AC_VI, WAL_WMMAC_AC_VO}) {
        const uint32_t mask = w->blocked & ac_tids(ac);
        if (w->ac[ac].mode != WAL_WMMAC_MODE_NO_DOWNGRADE || mask == 0)
            continue;
        (void)_wal_peer_flush_tids(peer, mask, WAL_WMMAC_FLUSH_REASON, 0);
        w->blocked &= ~mask;
        WLAN_LOG(WAL_WMMAC_LOG_MODULE, WAL_WMMAC_LOG_INFO, "WMMAC_NO_DOWNGRADE: unblock tid mask=0x%x", mask);
        (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, mask, nullptr, 0);
    }
    if (admit & 2u) {
        WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                 WAL_WMMAC_LOG_INFO,
                 "WMMAC_PERIODIC_UPDATE (VO): peer=0x%x, used=%d, admitted=%d",
                 (uint32_t)peer->sw_peer_id,
                 vo.used,
                 vo.admitted);
        wal_wmmac_status_update(peer, WAL_WMMAC_AC_VO);
    }
    if (admit & 1u) {
        WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                 WAL_WMMAC_LOG_INFO,
                 "WMMAC_PERIODIC_UPDATE (VI): peer=0x%x, used=%d, admitted=%d",
                 (uint32_t)peer->sw_peer_id,
                 vi.used,
                 vi.admitted);
        wal_wmmac_status_update(peer, WAL_WMMAC_AC_VI);
    }
    cmnos_timer_arm(&w->timer, WAL_WMMAC_PERIOD_US, 0);
}

/* ---- admission from the host --------------------------------------------------------- */

static void free_by_id(uint32_t sw_peer_id)
{
    if (sw_peer_id >= WAL_WMMAC_PEERS || !g_wmmac_peers[sw_peer_id].in_use)
        return;
    (void)cmnos_timer_disarm(&g_wmmac_peers[sw_peer_id].timer);
    memset(&g_wmmac_peers[sw_peer_id], 0, sizeof(g_wmmac_peers[sw_peer_id]));
}

uint32_t wal_wmmac_admission_post(wal_peer *peer, uint32_t ac, uint32_t admitted, uint32_t action)
{
    if (peer == nullptr || peer->pdev == nullptr)
        return 0;
    const uint32_t owner = wal_tx_pause_owner_thread(peer->pdev);
    const uint64_t p1 = (uint64_t)ac | (uint64_t)admitted << 32;
    /* A new peer's records clear the vdev's admission flags in the order of
     * the host's commands, here: the WMM parameters the host sets after the
     * peer's creation stand, however late the owning thread makes the
     * records. */
    if (action == WAL_WMMAC_ACT_CREATE && peer->sw_peer_id < WAL_WMMAC_PEERS)
        vdev_admission_clear(peer);
    if (cmnos_thread_get_current_id() == owner) {
        wal_wmmac_msg_hdlr(nullptr, p1, action, peer->sw_peer_id);
        return 1;
    }
    cmnos_thread_blk *t = cmnos_thread_get_by_id(owner);
    return t != nullptr ? cmnos_thread_msg_send(t, WAL_WMMAC_MSG_ID, 0, p1, action, peer->sw_peer_id) : 0u;
}

uint32_t wal_vdev_wmmac_post(wal_peer *peer, uint32_t w0, uint32_t w1, uint32_t w2)
{
    if (peer == nullptr || peer->pdev == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_STA)
        return 0;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_tx_pause_owner_thread(peer->pdev));
    return t != nullptr
               ? cmnos_thread_msg_send(t, WAL_WMMAC_MSG_ID, 0, (uint64_t)w0 | (uint64_t)w1 << 32, w2, peer->sw_peer_id)
               : 0u;
}

void wal_wmmac_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    const uint32_t ac = (uint32_t)p1, admitted = (uint32_t)(p1 >> 32), action = p2;
    if (action == WAL_WMMAC_ACT_FREE) {
        free_by_id(p3);
        return;
    }
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)p3);
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (peer == nullptr)
        return;
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr || action == WAL_WMMAC_ACT_CREATE) {
        if (wmmac_ctx_make(peer) != 0 || action == WAL_WMMAC_ACT_CREATE)
            return;
        w = wal_wmmac_peer_get(peer);
    }
    if (ac != WAL_WMMAC_AC_VI && ac != WAL_WMMAC_AC_VO)
        return;
    wal_wmmac_ac_rec *a = &w->ac[ac];
    const uint32_t tids = ac_tids(ac);
    const bool acm = wal_wmmac_vdev_admits(peer->vdev, ac);
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_ADD_DELTS: ac=%d admitted=%d acm=%d block=0x%x downgrade=0x%x",
             ac,
             admitted,
             acm ? 1u : 0u,
             (w->blocked & tids) << 24,
             a->mode | action << 8);
    if (a->mode == WAL_WMMAC_MODE_BLOCK && action == WAL_WMMAC_ACT_REMOVE && acm) {
        if ((w->blocked & tids) != tids) {
            w->blocked |= tids;
            (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, tids, 0, nullptr, 0);
        }
        (void)_wal_peer_flush_tids(peer, tids, WAL_WMMAC_FLUSH_REASON, 0);
    } else if ((w->blocked & tids) != 0) {
        const uint32_t mask = w->blocked & tids;
        w->blocked &= ~tids;
        (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, mask, nullptr, 0);
    }
    a->admitted = admitted;
    if (action <= WAL_WMMAC_MODE_BLOCK)
        a->mode = action;
    (void)cmnos_timer_disarm(&w->timer);
    cmnos_timer_arm(&w->timer, WAL_WMMAC_PERIOD_US, 0);
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_UPDATE: used_time=%d admitted_time=%d, downgrade=%d",
             a->used,
             a->admitted,
             a->mode);
}

/* ---- the crossing of the admitted time ------------------------------------------------ */

void wal_wmmac_block_tids(wal_peer *peer, uint32_t tid_mask)
{
    if (peer == nullptr || tid_mask == 0)
        return;
    (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, tid_mask, 0, wal_wmmac_pause_cb, peer->sw_peer_id);
}

void wal_wmmac_set_queue(wal_peer *peer, uint32_t tidno, uint32_t qid)
{
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr || tidno < 4 || tidno > 7)
        return;
    const uint32_t ac = tidno < 6 ? WAL_WMMAC_AC_VI : WAL_WMMAC_AC_VO;
    w->ac[ac].target_q = qid & 0x1Fu;
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    if (t == nullptr)
        return;
    /* A TID with nothing queued is blocked, and the block's completion
     * moves it (wal_wmmac_pause_cb); one with frames moves at once. */
    if (wal_tid_pending_frames(t, 0) == 0) {
        w->blocked |= 1u << tidno;
        wal_wmmac_block_tids(peer, 1u << tidno);
        return;
    }
    uint32_t word = __atomic_load_n(&t->sched_word, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(&t->sched_word,
                                        &word,
                                        (word & ~WAL_TID_SW_TXQ_MASK) | (qid & 0x1Fu) << WAL_TID_SW_TXQ_SHIFT,
                                        false,
                                        __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
    }
    wal_tid_changed(t);
}

static void acm_mark(wal_tid *tid, bool on)
{
    if (on)
        wal_tid_word_or(tid, &tid->sched_word, WAL_TID_SW_WMMAC_ACM);
    else
        wal_tid_word_and(tid, &tid->sched_word, ~WAL_TID_SW_WMMAC_ACM);
}

/* The queue a de-prioritised category moves to: a voice queue goes to the
 * video queue unless video needs admission too, everything else to the
 * best-effort queue. */
static uint32_t deprio_queue(const wal_vdev *vdev, uint32_t qid)
{
    if (qid == WAL_WMMAC_AC_VO && !wal_wmmac_vdev_admits(vdev, WAL_WMMAC_AC_VI))
        return WAL_WMMAC_AC_VI;
    return WAL_WMMAC_Q_BE;
}

static void exceeded(wal_peer *peer, wal_wmmac_peer *w, wal_wmmac_ac_rec *a, uint32_t ac, uint32_t qid)
{
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_USED_TIME_EXCEED: used=%d admitted=%d wmmac_q=%d",
             a->used,
             a->admitted,
             qid);
    a->txq_status = 1;
    const uint32_t tids = ac_tids(ac);
    const uint32_t first = ac == WAL_WMMAC_AC_VO ? 6u : 4u;
    if (a->mode == WAL_WMMAC_MODE_BLOCK) {
        for (uint32_t tidno = first; tidno < first + 2; tidno++)
            WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                     WAL_WMMAC_LOG_INFO,
                     "WMMAC_Q_DROP: peer=0x%x tid(%d)=0x%x",
                     (uint32_t)peer->sw_peer_id,
                     tidno,
                     1u << tidno);
        w->blocked |= tids;
        wal_wmmac_block_tids(peer, tids);
        return;
    }
    if (a->mode != WAL_WMMAC_MODE_DOWNGRADE)
        return;
    const uint32_t to = deprio_queue(peer->vdev, qid);
    for (uint32_t tidno = first; tidno < first + 2; tidno++) {
        WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                 WAL_WMMAC_LOG_INFO,
                 "WMMAC_Q_DEPRIO: peer=0x%x tid=%d qid:%d->%d",
                 (uint32_t)peer->sw_peer_id,
                 tidno,
                 qid,
                 to);
        wal_wmmac_set_queue(peer, tidno, to);
    }
}

void wal_wmmac_ppdu_used(wal_tid *tid, uint32_t used_us)
{
    if (tid == nullptr || tid->owner == nullptr || used_us == 0)
        return;
    wal_peer *peer = tid->owner->peer;
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr || peer->vdev == nullptr)
        return;
    const wal_vdev *vdev = peer->vdev;
    if (!wal_wmmac_vdev_admits(vdev, WAL_WMMAC_AC_VI) && !wal_wmmac_vdev_admits(vdev, WAL_WMMAC_AC_VO)) {
        acm_mark(tid, false);
        return;
    }
    const uint32_t qid = WAL_TID_TXQ(tid);
    if (qid != WAL_WMMAC_AC_VI && qid != WAL_WMMAC_AC_VO)
        return;
    uint32_t ac = WAL_TID_AC(tid);
    if (ac > WAL_WMMAC_AC_VO)
        ac = 0;
    const bool acm = (ac == WAL_WMMAC_AC_VI || ac == WAL_WMMAC_AC_VO) && wal_wmmac_vdev_admits(vdev, ac);
    acm_mark(tid, acm);
    if (!acm)
        return;
    wal_wmmac_ac_rec *a = &w->ac[ac];
    /* No stream admitted, or already over: nothing to account. */
    if (a->admitted == 0 || a->txq_status != 0)
        return;
    a->used = used_us > 0xFFFFFFFFu - a->used ? 0xFFFFFFFFu : a->used + used_us;
    if (a->used < a->admitted)
        return;
    exceeded(peer, w, a, ac, qid);
}
