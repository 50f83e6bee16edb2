/*
 * Transmit abort handshake, the thread side.  See wal_tx_abort.h.
 *
 * Step 7 runs on the pdev's completion thread, step 6 on its MAC thread
 * ("WLAN TAC0" for MAC 0), the hardware report on the transmit interrupt's
 * thread.  The sequence lists and sub-ring records of a queue are changed
 * under the queue's mutex; the pending-schedule rings are walked with the
 * consumer's peek index, which is put back afterwards.  For a pdev whose
 * completion context carries TX_CTX_F_ABORT_TQM_FLUSH, step 6 and the
 * hardware's report flush the pdev's TQM command queue (the scheduler's
 * queue of its MAC) unless the soc-wide multi-link switch is on.  The
 * abort does not notify partner links of TIDs whose flush was pending.
 */
#include "wal/wal_tx_abort.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_anchor.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"

#define TX_ABORT_LOG_MODULE 7u
#define TX_ABORT_LOG_INFO 3u
#define TX_ABORT_MACS 4u
#define SCHED_CMD_F1_ABORTED (1u << 28)
#define SEQ_ABORT_REASON_MLO_FLUSH (1u << 2)

uint32_t g_tx_send_feature = 0x1Bu;
volatile uint32_t g_tx_send_mlo_flush_word;

namespace {

tx_send_abort_state g_abort[TX_ABORT_MACS];
kora_mutex_t g_mlo_flush_lock; /* zero-filled: a free mutex */
uint32_t g_mlo_flush_marked;

void stamp(wal_pdev *pdev, tx_send_abort_state *s)
{
    if (pdev->mac_id == 0)
        s->last_ms = (uint32_t)cmnos_time_ms();
}

void rearm_queues(wal_pdev *pdev)
{
    if (pdev->whal != nullptr)
        whal_hwsch_unpause_all_queues(pdev->whal);
}

void send_step(wal_pdev *pdev, const char *thread, uint32_t step)
{
    cmnos_thread_blk *t = thread != nullptr ? cmnos_thread_find_by_name(thread) : nullptr;
    if (t != nullptr)
        (void)cmnos_thread_msg_send(
            t, TX_SEND_ABORT_MSG_ID, 0, (uint64_t)step << TX_SEND_ABORT_STEP_SHIFT, (uint32_t)(uintptr_t)pdev, 0);
}

/* Step 1: bit 28 of every schedule command waiting on a queue's ring. */
void mark_pending(tx_send_hwq *q)
{
    ring_if *r = q->cmd_ring;
    if (r == nullptr)
        return;
    const uint32_t saved = ring_if_get_peek_idx(r);
    /* Each peek takes the next entry. */
    for (;;) {
        uint32_t n = 1;
        auto *e = static_cast<sched_cmd **>(ring_if_peek(r, &n));
        if (e == nullptr || n == 0)
            break;
        if (*e != nullptr) {
            (*e)->flags1 |= SCHED_CMD_F1_ABORTED;
            WLAN_LOG(TX_ABORT_LOG_MODULE, TX_ABORT_LOG_INFO, "tx_send_halphy_abort_ppdu: sched_id %d", (*e)->sched_id);
        }
    }
    ring_if_set_peek_idx(r, saved);
}

/* Step 2.2: the sequences of one queue. */
void abort_seqs(tx_send_hwq *q)
{
    for (seq_ctrl *s = q->seq_head; s != nullptr; s = s->next_seq) {
        s->abort_seq = 1;
        if ((s->ac_mlo & SEQ_AM_MLO_SYNC) && s->sub_ring_id < WAL_TX_SEQ_POOL_ELEMS) {
            kora_mutex_lock(&q->mutex);
            uint32_t &st = q->slots[s->sub_ring_id].mlo_state;
            if (st != 3)
                st = 2;
            kora_mutex_unlock(&q->mutex);
        }
        kora_mutex_lock(&g_mlo_flush_lock);
        if (g_tx_send_mlo_flush_word != 0) {
            g_mlo_flush_marked++;
            s->abort_reason |= SEQ_ABORT_REASON_MLO_FLUSH;
        }
        kora_mutex_unlock(&g_mlo_flush_lock);
    }
}

}  // namespace

uint32_t tx_send_mlo_flush_marked(void) { return g_mlo_flush_marked; }

tx_send_abort_state *tx_send_abort_state_get(const wal_pdev *pdev)
{
    return pdev != nullptr ? &g_abort[pdev->mac_id % TX_ABORT_MACS] : nullptr;
}

void tx_send_abort_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    if (pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    switch ((uint32_t)(p1 >> TX_SEND_ABORT_STEP_SHIFT)) {
    case TX_SEND_ABORT_STEP_SUSPEND: tx_send_abort_sched_suspend(pdev); break;
    case TX_SEND_ABORT_STEP_ABORT: tx_send_abort_step(pdev); break;
    default:
        WLAN_LOG(TX_ABORT_LOG_MODULE, TX_ABORT_LOG_INFO, "tx_send_abort_msg_hdlr: step %d", (uint32_t)(p1 >> 60));
        break;
    }
}

void tx_send_abort_sched_suspend(wal_pdev *pdev)
{
    tx_send_abort_state *s = tx_send_abort_state_get(pdev);
    stamp(pdev, s);
    s->aborts++;
    s->abort_state = 2;
    (void)sched_algo_pdev_suspend(pdev, 0);
    if (!(g_tx_send_feature & TX_SEND_FEAT_SINGLE_STEP_ABORT))
        send_step(pdev, pdev->hw_cfg != nullptr ? pdev->hw_cfg->compl_thread : nullptr, TX_SEND_ABORT_STEP_ABORT);
}

bool tx_send_abort_tqm_flush(wal_pdev *pdev)
{
    if (pdev == nullptr || g_tx_send_mlo_frameq_all != 0)
        return false;
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || !(__atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) & TX_CTX_F_ABORT_TQM_FLUSH))
        return false;
    wal_tqm_cmdq *q = wal_tqm_ctxt_get() != nullptr ? sched_algo_tqm_cmdq(pdev) : nullptr;
    if (q == nullptr)
        return false;
    wal_tqm_flush_cmdq(q);
    return true;
}

void tx_send_abort_step(wal_pdev *pdev)
{
    stamp(pdev, tx_send_abort_state_get(pdev));
    tx_send_halphy_abort_ppdu(pdev);
    (void)tx_send_abort_tqm_flush(pdev);
    rearm_queues(pdev);
    tx_send_abort_done(pdev);
}

void tx_send_halphy_abort_ppdu(wal_pdev *pdev)
{
    tx_send_ctx *ctx = tx_send_ctx_get(pdev);
    if (ctx == nullptr)
        return;
    if (!(g_tx_send_feature & TX_SEND_FEAT_SINGLE_STEP_ABORT))
        for (uint32_t i = 0; i < WAL_TX_HWQ_POSITIONS; i++)
            if (ctx->hwqs[i].txqid >= 0)
                mark_pending(&ctx->hwqs[i]);
    uint32_t seen = 0;
    for (uint32_t k = WAL_TX_HWQ_POSITIONS; k-- > 0;) {
        const uint32_t qi = ctx->hwq.hwq[k];
        if (qi >= WAL_TX_HWQS || (seen & (1u << qi)))
            continue;
        seen |= 1u << qi;
        tx_send_hwq *q = &ctx->hwqs[qi];
        if (q->txqid < 0)
            continue;
        if (q->txqid == TX_HWQ_TXQID_PAPRD) {
            /* a DPD packet sent and not yet completed is on this queue */
            halphy_send_ctx *h = wal_tx_halphy_ctx_get(pdev);
            if (h != nullptr && __atomic_load_n(&h->dpd_pending, __ATOMIC_SEQ_CST) != 0 &&
                __atomic_load_n(&h->hwq_pending, __ATOMIC_SEQ_CST) != 0) {
                h->dpd_abort[0] = h->dpd_abort[1] = 1;
                WLAN_LOG(TX_ABORT_LOG_MODULE, TX_ABORT_LOG_INFO, " tx_send_halphy_abort_ppdu : DPD packet is  aborted");
            }
            continue;
        }
        abort_seqs(q);
    }
}

void tx_send_abort_done(wal_pdev *pdev)
{
    tx_send_abort_state *s = tx_send_abort_state_get(pdev);
    if (s == nullptr)
        return;
    if (__atomic_add_fetch(&s->done_cnt, 1u, __ATOMIC_SEQ_CST) != 2)
        return;
    __atomic_store_n(&s->done_cnt, 0u, __ATOMIC_SEQ_CST);
    rearm_queues(pdev);
    s->releases++;
    tx_send_ctx *ctx = tx_send_ctx_get(pdev);
    if (ctx != nullptr)
        kora_sem_up(&ctx->sem[WAL_TX_SEM_ABORT]);
}
