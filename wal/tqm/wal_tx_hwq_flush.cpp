/*
 * Hardware queue flush (see wal_tx_hwq_flush.h).
 *
 * A flush is asked of the hardware scheduler by register writes and
 * answered by the queue's done bit; a queue whose bit does not come within
 * the polls is still handed on (the hardware may answer late), with an
 * error trace.  The per-queue flush of the interrupt path reads the
 * queue's indices and takes the queue's oldest PPDU still in the hardware
 * as the one in flight; an index the queue's PPDUs do not explain is
 * traced, never asserted on.
 */
#include "wal/wal_tx_hwq_flush.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_dev.h"

#define TX_HWQ_FLUSH_LOG_MODULE 7u
#define TX_HWQ_FLUSH_LOG_INFO 3u
#define TX_HWQ_FLUSH_RUNNING (1u << 11)
/* The transmit context's state bits that stop all transmit work. */
#define TX_HWQ_FLUSH_STOPPED 0x12u

namespace {

tx_send_hwq_flush_state g_flush[2];

wal_tx_pdev_ctx *tx_of(wal_pdev *pdev) { return static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx); }

uint32_t regs_of(const wal_pdev *pdev) { return (uint32_t)pdev->whal->regs; }

void write_flush(wal_pdev *pdev, uint32_t q)
{
    const uint32_t base = regs_of(pdev);
    hwio_write(base + TX_HWQ_FLUSH_R_ACK, 0);
    hwio_write(base + TX_HWQ_FLUSH_R_PREP, TX_HWQ_FLUSH_PREP_VALUE);
    hwio_write(base + TX_HWQ_FLUSH_R_CMD, TX_HWQ_FLUSH_CMD | 1u << q);
    tx_send_hwq_flush_state_get(pdev)->reg_writes++;
}

bool poll_done(wal_pdev *pdev, uint32_t q, uint32_t polls, int32_t pause_us)
{
    for (uint32_t i = 0; i < polls; i++) {
        if (hwio_read(regs_of(pdev) + TX_HWQ_FLUSH_R_DONE) & (1u << q))
            return true;
        cmnos_delay_us(pause_us);
    }
    return false;
}

void trace_queue(wal_pdev *pdev, uint32_t q, uint32_t a, uint32_t b)
{
    WLAN_LOG(
        TX_HWQ_FLUSH_LOG_MODULE, TX_HWQ_FLUSH_LOG_INFO, "hwq flush: mac %u queue %u 0x%x 0x%x", pdev->mac_id, q, a, b);
}

/* The queue's oldest PPDU still counted in the hardware queue. */
const tx_ppdu *oldest_in_hw(tx_send_hwq *h)
{
    for (const seq_ctrl *s = h->seq_head; s != nullptr; s = s->next_seq)
        for (const tx_ppdu *p = s->ppdu_head; p != nullptr; p = p->next)
            if (p->flags & TX_PPDU_F_IN_HWQ)
                return p;
    return nullptr;
}

}  // namespace

tx_send_hwq_flush_state *tx_send_hwq_flush_state_get(const wal_pdev *pdev)
{
    return &g_flush[pdev != nullptr && pdev->mac_id < 2 ? pdev->mac_id : 0u];
}

uint32_t tx_send_hwq_flush_mask(wal_pdev *pdev, uint32_t mask, tx_send_hwq_flush_rec *rec)
{
    if (rec != nullptr)
        *rec = tx_send_hwq_flush_rec{};
    wal_tx_pdev_ctx *t = pdev != nullptr ? tx_of(pdev) : nullptr;
    if (t == nullptr || pdev->whal == nullptr)
        return 0;
    tx_send_hwq_flush_state *st = tx_send_hwq_flush_state_get(pdev);
    uint32_t already = 0;
    kora_mutex_lock(&t->tx_lock);
    if (t->state & TX_HWQ_FLUSH_STOPPED) {
        kora_mutex_unlock(&t->tx_lock);
        return 0;
    }
    __atomic_fetch_or(&st->running, TX_HWQ_FLUSH_RUNNING, __ATOMIC_SEQ_CST);
    for (uint32_t q = 0; q < TX_SEND_HWQS; q++) {
        const uint32_t bit = 1u << q;
        if (!(mask & bit))
            continue;
        trace_queue(pdev, q, mask, st->flushing);
        __atomic_fetch_or(&st->in_progress, bit, __ATOMIC_SEQ_CST);
        tx_send_hwq *h = &t->hwqs[q];
        kora_mutex_lock(&h->mutex);
        if (__atomic_fetch_or(&st->flushing, bit, __ATOMIC_SEQ_CST) & bit) {
            kora_mutex_unlock(&h->mutex);
            already |= bit;
            continue;
        }
        write_flush(pdev, q);
        const bool done = poll_done(pdev, q, TX_HWQ_FLUSH_POLLS, TX_HWQ_FLUSH_POLL_US);
        kora_mutex_unlock(&h->mutex);
        if (!done) {
            st->not_done++;
            if (rec != nullptr)
                rec->not_done |= bit;
            cmnos_error_trace_record();
        } else {
            st->last_idx[q] = (uint8_t)hwio_read(regs_of(pdev) + TX_HWQ_FLUSH_R_LAST_IDX(q));
            trace_queue(pdev, q, st->last_idx[q], 1);
        }
        /* The flush record goes to the status interface, which only MAC 0
         * has. */
        if (pdev->mac_id != 0)
            A_ASSERT(0);
        st->handed++;
        if (rec != nullptr)
            rec->handed |= bit;
    }
    __atomic_fetch_and(&st->running, ~TX_HWQ_FLUSH_RUNNING, __ATOMIC_SEQ_CST);
    kora_mutex_unlock(&t->tx_lock);
    return already;
}

uint32_t tx_send_hwq_flush_request(wal_pdev *pdev, uint32_t mask)
{
    if (pdev == nullptr)
        return 0;
    const uint32_t todo = mask & ((1u << TX_SEND_HWQS) - 1u) &
                          ~__atomic_load_n(&tx_send_hwq_flush_state_get(pdev)->flushing, __ATOMIC_SEQ_CST);
    if (todo == 0)
        return 0;
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_TAC0) {
        (void)tx_send_hwq_flush_mask(pdev, todo, nullptr);
        return todo;
    }
    cmnos_thread_blk *tac = cmnos_thread_get_by_id(WLAN_THREAD_ID_TAC0);
    if (tac == nullptr ||
        cmnos_thread_msg_send(tac, TX_SEND_PAUSE_RINGS_MSG_ID, 0, todo, (uint32_t)(uintptr_t)pdev, 0) == 0) {
        cmnos_error_trace_record();
        return 0;
    }
    return todo;
}

void tx_send_hwq_flush_isr(wal_pdev *pdev, uint32_t q)
{
    wal_tx_pdev_ctx *t = pdev != nullptr ? tx_of(pdev) : nullptr;
    if (t == nullptr || pdev->whal == nullptr || q >= TX_SEND_HWQS)
        return;
    if (pdev->mac_id != 0)
        A_ASSERT(0);
    if (t->state & TX_HWQ_FLUSH_STOPPED)
        return;
    tx_send_hwq_flush_state *st = tx_send_hwq_flush_state_get(pdev);
    __atomic_fetch_or(&st->flushing, 1u << q, __ATOMIC_SEQ_CST);
    write_flush(pdev, q);
    const bool done = poll_done(pdev, q, TX_HWQ_FLUSH_ISR_POLLS, 1);
    const uint32_t cur = hwio_read(regs_of(pdev) + TX_HWQ_FLUSH_R_CUR_IDX(q)) & 0xFFu;
    const uint32_t last = hwio_read(regs_of(pdev) + TX_HWQ_FLUSH_R_LAST_IDX(q)) & 0xFFu;
    if (!done)
        st->not_done++;
    st->last_idx[q] = (uint8_t)last;
    trace_queue(pdev, q, cur << 8 | last, done ? 1u : 0u);
    tx_send_hwq *h = &t->hwqs[q];
    kora_mutex_lock(&h->seq_lock);
    const tx_ppdu *p = oldest_in_hw(h);
    kora_mutex_unlock(&h->seq_lock);
    st->in_flight[q] = p;
    if (p == nullptr && (h->ppdu_count != 0 || h->ppdu_pending != 0))
        cmnos_error_trace_record();
    __atomic_fetch_or(&st->flushed, 1u << q, __ATOMIC_SEQ_CST);
    trace_queue(pdev, q, p != nullptr ? p->ppdu_id : 0xFFFFFFFFu, st->flushed);
}

void tx_send_hwq_flush_end(wal_pdev *pdev, uint32_t q)
{
    if (pdev == nullptr || q >= TX_SEND_HWQS)
        return;
    tx_send_hwq_flush_state *st = tx_send_hwq_flush_state_get(pdev);
    __atomic_fetch_and(&st->flushing, ~(1u << q), __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&st->in_progress, ~(1u << q), __ATOMIC_SEQ_CST);
    /* A link-ownership clear that waited for the queue goes on. */
    wal_mlo_link_ownership_hwq_flushed(pdev, q);
}

bool tx_send_hwq_flush_allowed(wal_pdev *pdev)
{
    wal_tx_pdev_ctx *t = pdev != nullptr ? tx_of(pdev) : nullptr;
    return t != nullptr && pdev->whal != nullptr &&
           !(__atomic_load_n(&t->state, __ATOMIC_SEQ_CST) & TX_HWQ_FLUSH_STOPPED);
}

void tx_send_tid_flush_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    if (pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t mask = (uint32_t)p1 & ~TX_SEND_TID_FLUSH_F_TID & ((1u << TX_SEND_HWQS) - 1u);
    wal_tid *tid = (p1 & TX_SEND_TID_FLUSH_F_TID) ? reinterpret_cast<wal_tid *>((uintptr_t)p3) : nullptr;
    if (tid == nullptr || tid->hw_count != 0)
        (void)tx_send_hwq_flush_mask(pdev, mask, nullptr);
    /* The partner TID of a link-ownership clear: with its hardware queue
     * flushed, the TQM removes its MPDUs. */
    const wal_tidq *q = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    if (q != nullptr && (q->flush_flags & WAL_TID_FL_LOR_IN_PROG))
        wal_mlo_link_ownership_remove_mpdus(wal_mlo_link_ownership_partner_tid_get(tid));
}
