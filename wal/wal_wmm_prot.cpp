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
 */
#include "wal/wal_wmm_prot.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"

#define WAL_WMMAC_LOG_MODULE 2u
#define WAL_WMMAC_LOG_INFO 2u
#define WAL_WMMAC_PEERS 512u

// Indexed directly by sw_peer_id, so ids of 512 and up have no record; in_use tells a live slot
// from a cleared one.
static wal_wmmac_peer g_wmmac_peers[WAL_WMMAC_PEERS];

wal_wmmac_peer *wal_wmmac_peer_get(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_WMMAC_PEERS || !g_wmmac_peers[peer->sw_peer_id].in_use)
        return nullptr;
    return &g_wmmac_peers[peer->sw_peer_id];
}

uint32_t wal_wmmac_init(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_WMMAC_PEERS)
        return 2;
    wal_wmmac_peer *w = &g_wmmac_peers[peer->sw_peer_id];
    // Starting from zero drops the usage and blocked bits left by an earlier peer with the same
    // id. admitted is then 0, so wal_wmmac_status_update skips each AC until an admission is set.
    memset(w, 0, sizeof(*w));
    for (wal_wmmac_ac_rec &a : w->ac) {
        a.one_sec = 1000000;
        a.target_q = 3;
    }
    w->in_use = 1;
    return 0;
}

void wal_wmmac_free(wal_peer *peer)
{
    // Clearing in_use makes a pause completion that arrives after the free find no record and
    // return.
    if (peer != nullptr && peer->sw_peer_id < WAL_WMMAC_PEERS)
        memset(&g_wmmac_peers[peer->sw_peer_id], 0, sizeof(g_wmmac_peers[0]));
}

// TID bit masks: 0xC0 is TIDs 6 and 7, 0x30 is TIDs 4 and 5. The other ACs get 0, so their status
// is tracked and logged but no TID is blocked or unblocked.
static uint32_t ac_tids(uint32_t ac) { return ac == WAL_WMMAC_AC_VO ? 0xC0u : ac == WAL_WMMAC_AC_VI ? 0x30u : 0u; }

void wal_wmmac_status_update(wal_peer *peer, uint32_t ac)
{
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    if (w == nullptr || ac >= 4 || w->ac[ac].admitted == 0)
        return;
    wal_wmmac_ac_rec *a = &w->ac[ac];
    // Taking the larger value first keeps the subtraction from going below zero. With admitted
    // 100, used 250 becomes 150 (over); with no new usage the next step leaves 50 (not over). A
    // used of 40 becomes 0.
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
    // Acts only on the change from over to not over; a steady state in either direction sends no
    // request.
    if (prev == 1 && over == 0 && tids != 0) {
        if (a->mode == WAL_WMMAC_MODE_BLOCK) {
            // Despite its name, this mode lifts a block here.
            w->blocked &= ~tids;
            (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, tids, nullptr, 0);
        } else if (a->mode == WAL_WMMAC_MODE_DOWNGRADE) {
            a->target_q = ac == WAL_WMMAC_AC_VO ? 3u : 2u;
            // The bits are set before the request because wal_wmmac_pause_cb moves only TIDs
            // marked here. The callback gets the peer id, not the pointer, and looks the peer up
            // again.
            w->blocked |= tids;
            (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, tids, 0, wal_wmmac_pause_cb, peer->sw_peer_id);
        }
    }
    // Bit 4 is added for the trace alone: an AC that is over prints 0x11 while txq_status stores
    // 1.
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
    // A null peer also ends here, since wal_wmmac_peer_get answers null for it; peer can be used
    // from this point on.
    if (w == nullptr)
        return;
    const uint32_t tids = rsp->u.peer.tids_on;
    WLAN_LOG(WAL_WMMAC_LOG_MODULE,
             WAL_WMMAC_LOG_INFO,
             "WMMAC_PAUSE_CB: peer=0x%x blocked tids=0x%x/0x%x",
             (uint32_t)peer->sw_peer_id,
             tids,
             w->blocked);
    // Only TIDs 4 to 7 belong to VI and VO; the split at 6 must match the masks in ac_tids.
    for (uint32_t tidno = 4; tidno < 8; tidno++) {
        const uint32_t ac = tidno < 6 ? WAL_WMMAC_AC_VI : WAL_WMMAC_AC_VO;
        wal_tid *t = wal_peer_get_tid(peer, tidno);
        if (!((tids >> tidno) & 1u) || t == nullptr || w->ac[ac].mode != WAL_WMMAC_MODE_DOWNGRADE)
            continue;
        // The blocked bit gates only the queue move; the unblock below runs either way.
        if ((w->blocked >> tidno) & 1u) {
            // The queue id sits in bits 1 to 5 of sched_word: 0x05 means queue 2 with bit 0 set.
            const uint32_t qid = (t->sched_word >> 1) & 0x1Fu, target = w->ac[ac].target_q & 0x1Fu;
            if (qid != target) {
                WLAN_LOG(WAL_WMMAC_LOG_MODULE,
                         WAL_WMMAC_LOG_INFO,
                         "WMMAC_Q_REPRIO: peer=0x%x tid=%d qid:%d->%d",
                         (uint32_t)peer->sw_peer_id,
                         tidno,
                         qid,
                         target);
                // Atomic updates keep changes other threads make to the remaining bits of the
                // word. For 0x05 and target 3, the clear gives 0x01 and the set gives 0x07.
                __atomic_fetch_and(&t->sched_word, ~(0x1Fu << 1), __ATOMIC_SEQ_CST);
                __atomic_fetch_or(&t->sched_word, target << 1, __ATOMIC_SEQ_CST);
            }
        }
        w->blocked &= ~(1u << tidno);
        WLAN_LOG(WAL_WMMAC_LOG_MODULE, WAL_WMMAC_LOG_INFO, "WMMAC_PAUSE_CB: unblock tid(%d)=0x%x", tidno, 1u << tidno);
        (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, 1u << tidno, nullptr, 0);
    }
}
