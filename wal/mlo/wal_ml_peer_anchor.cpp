/*
 * Anchor-link migration of a multi-link station (see wal_ml_peer_anchor.h).
 */
#include "wal/wal_ml_peer_anchor.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_anchor.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_emlsr.h"

#define ANCHOR_LOG_MODULE 9u
#define ANCHOR_LOG_INFO 3u
#define ANCHOR_LOG_ERR 5u
/* The hardware reset of a failed abort: the default flags, no reason. */
#define ANCHOR_RESET_FLAGS 2u

namespace {

wal_tx_pdev_ctx *txc(wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
}

/* The transmit state of the pdev: 1 while it runs. */
uint32_t tx_state(wal_pdev *pdev)
{
    const wal_tx_pdev_ctx *t = txc(pdev);
    return t != nullptr ? (uint32_t)(t->ready & 1u) : 0u;
}

uint32_t tx_flags(wal_pdev *pdev)
{
    const tx_send_compl_ctx *c = pdev != nullptr ? tx_send_compl_ctx_get(pdev) : nullptr;
    return c != nullptr ? __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) : 0u;
}

/* The live link peer of link idx on this chip, or none. */
wal_peer *link_peer(const wal_ml_peer *ml, uint32_t idx)
{
    if (idx >= WAL_ML_MAX_LINKS)
        return nullptr;
    const wal_ml_link &l = ml->links[idx];
    if (!(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != platform_mlo_this_chip_id())
        return nullptr;
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    if (id >= WAL_SW_PEER_ID_NONE)
        return nullptr;
    qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
    if (e == nullptr || e->peer == nullptr || e->ml_peer != ml || !(e->qpeer_flags & QPEER_F_ML_LINK))
        return nullptr;
    return e->peer;
}

void trace(uint32_t step, const wal_peer *np, const wal_peer *op)
{
    wal_pdev *npd = np->pdev, *opd = op->pdev;
    const uint32_t rec[3] = {
        step,
        (uint32_t)np->sw_peer_id | (uint32_t)op->sw_peer_id << 16,
        (npd != nullptr ? npd->mac_id & 0xFFu : 0xFFu) | (opd != nullptr ? (opd->mac_id & 0xFFu) << 8 : 0xFF00u) |
            tx_state(npd) << 16 | tx_state(opd) << 24,
    };
    /* The step goes to the debug trace with both peers and both pdevs'
     * MAC ids and transmit states, as they are at that step. */
    wlan_dbg_trace_record(WAL_ML_ANCHOR_TRACE_MODULE, WAL_ML_ANCHOR_TRACE_ID, 1, rec, sizeof(rec));
}

void wait(kora_sem_t *s)
{
    if (kora_sem_down_timeout(s, kora_us_to_ticks(WAL_ML_ANCHOR_WAIT_US)) != KORA_EOK) {
        cmnos_error_trace_record();
    }
}

/* Posts message 174 for pdev to thread_id and waits for its step-done;
 * true when the message went (a transmit data engine that got it parks
 * until may-continue).  On that thread itself its part runs here: the
 * transmit data engine then processes its statuses and is not parked (it
 * is the caller). */
bool meet(wal_pdev *pdev, wal_tx_pdev_ctx *t, uint32_t thread_id)
{
    if (cmnos_thread_get_current_id() == thread_id) {
        if (thread_id == WLAN_THREAD_ID_TX_DE)
            (void)tx_send_process_compl_status_hdlr(pdev);
        return false;
    }
    cmnos_thread_blk *thr = cmnos_thread_get_by_id(thread_id);
    if (thr == nullptr ||
        cmnos_thread_msg_send(thr, WAL_ML_ANCHOR_SYNC_MSG_ID, 0, (uint64_t)(uintptr_t)pdev, pdev->mac_id, 0) == 0) {
        cmnos_error_trace_record();
        return false;
    }
    wait(&t->sem[WAL_TX_SEM_ANCHOR_DONE]);
    return true;
}

/* The role switch under the soc's multi-link peer lock: the address
 * entries' anchor bits (the old peer's when it is on this chip), link bit
 * 21 and the anchor link index. */
void switch_roles(wal_ml_peer *ml, uint32_t old_idx, uint32_t new_idx, wal_peer *op, wal_peer *np)
{
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    kora_mutex_lock(&s->ml_peer_lock);
    if (op != nullptr)
        (void)wal_ml_peer_set_ast_anchor(op, op->pdev, 0);
    (void)wal_ml_peer_set_ast_anchor(np, np->pdev, 1);
    ml->links[old_idx].link_word &= ~WAL_ML_LINK_ANCHOR;
    ml->links[new_idx].link_word |= WAL_ML_LINK_ANCHOR;
    ml->id_word = (ml->id_word & ~(3u << WAL_ML_ID_ANCHOR_SHIFT)) | (new_idx & 3u) << WAL_ML_ID_ANCHOR_SHIFT;
    kora_mutex_unlock(&s->ml_peer_lock);
}

}  // namespace

uint32_t wal_ml_peer_set_ast_anchor(wal_peer *peer, wal_pdev *pdev, uint32_t value)
{
    (void)pdev;
    wal_ast_entry *a = peer != nullptr ? wal_ast_peer_entry(peer) : nullptr;
    if (a == nullptr) {
        cmnos_error_trace_record();
        return WAL_AST_EINVAL;
    }
    if (value != 0)
        a->w[8] = a->w[8] | WAL_AST_W8_ANCHOR;
    else
        a->w[8] = a->w[8] & ~WAL_AST_W8_ANCHOR;
    wal_ast_entry_sync(peer, peer->ast_index, WAL_AST_SYNC_COMMIT);
    return WAL_AST_OK;
}

void wal_ml_peer_anchor_sync_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p2;
    (void)p3;
    auto *pdev = (wal_pdev *)(uintptr_t)p1;
    wal_tx_pdev_ctx *t = txc(pdev);
    if (t == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t me = cmnos_thread_get_current_id();
    if (me == wal_pdev_peer_thread_id(pdev, 1)) {
        kora_sem_up(&t->sem[WAL_TX_SEM_ANCHOR_DONE]);
    } else if (me == WLAN_THREAD_ID_TX_DE) {
        (void)tx_send_process_compl_status_hdlr(pdev);
        kora_sem_up(&t->sem[WAL_TX_SEM_ANCHOR_DONE]);
        /* Parked until the roles have switched. */
        (void)kora_sem_down(&t->sem[WAL_TX_SEM_ANCHOR_CONT]);
    }
}

void wal_ml_peer_anchor_migrate(uint32_t new_idx, wal_ml_peer *ml)
{
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t old_idx = (ml->id_word >> WAL_ML_ID_ANCHOR_SHIFT) & 3u;
    wal_peer *np = link_peer(ml, new_idx);
    wal_peer *op = link_peer(ml, old_idx);
    wal_pdev *pdev = op != nullptr ? op->pdev : nullptr;
    wal_tx_pdev_ctx *t = txc(pdev);
    if (np == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (op == nullptr || t == nullptr) {
        /* The old anchor sits on a partner chip (or has no transmit
         * context here): nothing of this image drains; the roles move. */
        switch_roles(ml, old_idx, new_idx, nullptr, np);
        return;
    }
    /* The old anchor's pdev drains here: the transmit data engine and the
     * scheduler thread meet the migration in turn. */
    WLAN_LOG(ANCHOR_LOG_MODULE,
             ANCHOR_LOG_INFO,
             "Anchor_Link START Migration old link peer_id %d, new link peer id %d",
             op->sw_peer_id,
             np->sw_peer_id);
    __atomic_fetch_or(&pdev->mig_tx_flags, WAL_PDEV_MIG_TX_F_PEER, __ATOMIC_SEQ_CST);
    trace(1, np, op);
    bool aborted = false;
    if (tx_state(pdev) == 1 && !(tx_flags(pdev) & (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF))) {
        WLAN_LOG(ANCHOR_LOG_MODULE, ANCHOR_LOG_INFO, "Anchor_Link TX abort old_peer id %d\n", op->sw_peer_id);
        /* A failed abort resets the hardware, and the migration goes on. */
        if (wal_tx_abort(pdev, WAL_ML_ANCHOR_ABORT_MODULE) == 0) {
            WLAN_LOG(ANCHOR_LOG_MODULE,
                     ANCHOR_LOG_ERR,
                     "Anchor_Link Migration failed: tx:%x reset_cause %x",
                     0u,
                     WAL_ML_ANCHOR_RESET_CAUSE);
            (void)wal_dev_reset_hw(
                pdev->whal, nullptr, pdev->chan_change_flag, ANCHOR_RESET_FLAGS, WAL_ML_ANCHOR_RESET_CAUSE, 0);
        }
        (void)wal_tx_abort_resume(pdev, 1, WAL_ML_ANCHOR_ABORT_MODULE);
        WLAN_LOG(ANCHOR_LOG_MODULE, ANCHOR_LOG_INFO, "Anchor_Link end TX abort old_peer id %d\n", op->sw_peer_id);
        aborted = true;
    }
    __atomic_fetch_and(&pdev->mig_tx_flags, ~WAL_PDEV_MIG_TX_F_PEER, __ATOMIC_SEQ_CST);
    /* The transmit data engine takes its statuses and stays parked. */
    const bool txde_parked = meet(pdev, t, WLAN_THREAD_ID_TX_DE);
    trace(2, np, op);
    if (cmnos_thread_get_current_id() != WLAN_THREAD_ID_TX_DE)
        (void)tx_send_process_compl_status_hdlr(pdev);
    (void)meet(pdev, t, wal_pdev_peer_thread_id(pdev, 1));
    trace(3, np, op);
    tx_send_anchor_link_migrate(op);
    trace(4, np, op);
    switch_roles(ml, old_idx, new_idx, op, np);
    if (txde_parked)
        kora_sem_up(&t->sem[WAL_TX_SEM_ANCHOR_CONT]);
    if (aborted && tx_state(pdev) == 1) {
        /* The scheduler resumes the pdev it stopped for the abort. */
        (void)wal_tx_ctrl_msg_send(pdev);
    }
    WLAN_LOG(
        ANCHOR_LOG_MODULE, ANCHOR_LOG_INFO, "Anchor_Link Migration Ended new link is peer_id %d\n", np->sw_peer_id);
    trace(5, np, op);
}

/* ---- EMLSR of the station ------------------------------------------------------------- */

namespace {

wal_vdev *anchor_vdev(const wal_ml_peer *ml)
{
    wal_peer *p = link_peer(ml, (ml->id_word >> WAL_ML_ID_ANCHOR_SHIFT) & 3u);
    return p != nullptr ? p->vdev : nullptr;
}

}  // namespace

void wal_ml_peer_emlsr_bcn_protection_enable(wal_ml_peer *ml, uint32_t enable)
{
    if (ml == nullptr || ml->mlo == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer_mlo *c = ml->mlo;
    const uint32_t emlsr = (ml->id_word & WAL_ML_ID_EMLSR) ? 1u : 0u;
    WLAN_LOG(ANCHOR_LOG_MODULE,
             ANCHOR_LOG_INFO,
             "wal_ml_peer_emlsr_bcn_protection_enable emlsr state = 0x%x timer state = %d\n",
             emlsr,
             enable);
    wal_vdev *vdev = anchor_vdev(ml);
    if (vdev == nullptr)
        return;
    if (enable != 0) {
        /* A cycle of an earlier enable stops first. */
        if (c->bcn_prot_status & WAL_ML_BCN_PROT_BOUND) {
            (void)cmnos_timer_disarm(&c->bcn_prot_timer);
            (void)cmnos_timer_disarm(&c->bcn_prot_defer_timer);
        }
        c->bcn_prot_ml_id = wal_ml_peer_id_of(ml);
        plat_timer_init(&c->bcn_prot_timer, wal_vdev_emlsr_bcn_prot_start_expiry, c->bcn_prot_ml_id);
        plat_timer_init(&c->bcn_prot_defer_timer, wal_vdev_emlsr_bcn_prot_defer_expiry, c->bcn_prot_ml_id);
        c->bcn_prot_status |= WAL_ML_BCN_PROT_BOUND;
        vdev->emlsr.flags |= WAL_VDEV_EMLSR_PROT_EN;
        wal_vdev_emlsr_bcn_prot_start_timer(vdev, c);
        return;
    }
    if (!(c->bcn_prot_status & WAL_ML_BCN_PROT_BOUND))
        return;
    if (emlsr && (c->bcn_prot_status & WAL_ML_BCN_PROT_RUNNING)) {
        c->bcn_prot_status |= WAL_ML_BCN_PROT_DEFER;
        wal_vdev_emlsr_bcn_prot_enable_aid(vdev, c);
    }
    vdev->emlsr.flags &= (uint8_t)~WAL_VDEV_EMLSR_PROT_EN;
    (void)cmnos_timer_disarm(&c->bcn_prot_timer);
    (void)cmnos_timer_disarm(&c->bcn_prot_defer_timer);
    c->bcn_prot_status &= ~WAL_ML_BCN_PROT_RUNNING;
}

void wal_ml_peer_emlsr_set(wal_peer *peer, uint32_t enable)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_ml_peer_emlsr_enable(ml, enable);
    wal_ml_peer_emlsr_bcn_protection_enable(ml, enable);
}
