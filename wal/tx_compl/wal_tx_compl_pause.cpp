/*
 * Transmit ring pause: stopping a set of hardware transmit queues and
 * learning when they are quiet.
 *
 * A requester marks the queues in the context's pause-request mask and
 * posts message 107 to "WLAN TAC0" with the newly requested queues; the
 * hardware answers each queue with a type-6 ISR status entry once its
 * pause has finished, which the DSR hands back here.  Both halves run on
 * "WLAN TAC0" (message 107 and the DSR).  A request marks the pending
 * PPDUs and the TIDs of the queues that have TIDs to pause, arms the pause
 * timer for the timed queue and triggers the transmit interrupt so that
 * the ISR issues the hardware pause; queues without TIDs get nothing.  A
 * queue is resumed by tx_send_ring_unpause (wal_tx_compl_dsr.cpp).
 *
 * The masks are shared with the requester and the ISR and change
 * atomically; sequence-slot states change under the queue's mutex.  A
 * finished event for a queue that still has TIDs is an impossible state
 * and stops the image after the TID is traced.
 */
#include "wal/wal_tx_compl.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_bits.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_compl_internal.h"

#define TX_PAUSE_TRACE_PPDU 5u
#define TX_PAUSE_TRACE_REQ 10u
#define TX_PAUSE_TRACE_TIDQ_MODULE 2u
#define TX_PAUSE_RESET_MODE 6u
#define TX_PAUSE_RESET_REASON 0x36u
#define TX_PAUSE_STATE_STARTED (1u << 3)

namespace {

void trace_req(tx_send_compl_ctx *c, uint32_t tag, uint32_t a, uint32_t b, uint32_t d)
{
    const uint32_t rec[5] = {tag, a, b, d, (uint32_t)cmnos_time_us()};
    tx_compl_trace(c->pdev, TX_COMPL_TRACE_MODULE, TX_PAUSE_TRACE_REQ, rec, sizeof(rec));
}

}  // namespace

void tx_send_mark_pending_ppdus(tx_send_compl_ctx *c, uint32_t mask)
{
    for (uint32_t r = 0; r < TX_SEND_SCHED_RINGS; r++) {
        const uint32_t hq = c->ring_to_hwq[r];
        if (hq >= WAL_TX_HWQS || !(mask & (1u << hq)))
            continue;
        tx_send_sched_ring *ring = c->sched_rows[r].ring;
        const uint32_t head = __atomic_load_n(&ring->head, __ATOMIC_ACQUIRE);
        for (uint32_t i = ring->tail; i != head; i = (i + 1) % TX_SEND_SCHED_RING_SLOTS) {
            tx_ppdu *p = ring->e[i].ppdu;
            if (p == nullptr)
                continue;
            __atomic_or_fetch(&p->flags, TX_PPDU_F_PAUSE_PENDING, __ATOMIC_SEQ_CST);
            const uint32_t rec[2] = {(uint32_t)(uintptr_t)p, p->ppdu_id};
            tx_compl_trace(c->pdev, TX_COMPL_TRACE_MODULE, TX_PAUSE_TRACE_PPDU, rec, sizeof(rec));
        }
    }
}

namespace {

/* Marks queue q's TIDs pending; true when it has TIDs to pause. */
bool pause_queue(tx_send_compl_ctx *c, tx_send_hwq *h, uint32_t *counted)
{
    h->qflags = (uint16_t)(h->qflags & ~TX_HWQ_F_PAUSED);
    trace_req(c, 5, h->hwq_num, 0, 0);
    if (h->tidq_head == nullptr || (h->qflags & TX_HWQ_F_PAUSE_PENDING))
        return false;
    uint32_t n = 0;
    for (const tx_send_tidq *tq = h->tidq_head; tq != nullptr; tq = tq->next)
        if (!(tq->flags & TX_TIDQ_F_DELETING))
            n++;
    *counted += n;
    if (n == 0)
        return false;
    h->qflags = (uint16_t)(h->qflags | TX_HWQ_F_PAUSE_PENDING);
    for (tx_send_tidq *tq = h->tidq_head; tq != nullptr; tq = tq->next) {
        tq->pending = 1;
        if (tq->slot == TX_TIDQ_NO_SLOT)
            continue;
        kora_mutex_lock(&h->mutex);
        if (tq->slot_state != TX_TIDQ_SLOT_KEEP)
            tq->slot_state = TX_TIDQ_SLOT_PAUSING;
        kora_mutex_unlock(&h->mutex);
    }
    return true;
}

void pause_request(tx_send_compl_ctx *c, uint32_t mask)
{
    wal_pdev *pdev = c->pdev;
    __atomic_and_fetch(&c->pause_req_mask, ~mask, __ATOMIC_SEQ_CST);
    c->stats.pause_requests++;
    if (tx_ctx_flags(c) & (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF)) {
        for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
            if (!(mask & (1u << q)))
                continue;
            c->tx_ctx->hwqs[q].qflags = (uint16_t)(c->tx_ctx->hwqs[q].qflags | TX_HWQ_F_PAUSED);
            trace_req(c, 5, q, 0, 0x0101u);
        }
        return;
    }
    tx_send_mark_pending_ppdus(c, mask);
    uint32_t pausing = 0;
    uint32_t counted = 0;
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        if ((mask & (1u << q)) && pause_queue(c, &c->tx_ctx->hwqs[q], &counted))
            pausing |= 1u << q;
    }
    if (pausing == 0)
        return;
    WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "pdev:%u, pause ring(%x:%x)", pdev->mac_id, mask, pausing);
    if (tx_send_compl_cfg_get()->tx_compl_dsr_budget != 0) {
        tx_ctx_flags_set(c, TX_CTX_F_PAUSE_INLINE);
        (void)tx_send_completion_dsr_hdlr(pdev);
        tx_ctx_flags_clear(c, TX_CTX_F_PAUSE_INLINE);
    }
    trace_req(c, 0, mask, counted, pausing);
    if (c->timed_queue >= 0 && (pausing & (1u << c->timed_queue))) {
        if (cmnos_thread_get_current() != nullptr)
            cmnos_timer_arm(&c->pause_timer, TX_SEND_PAUSE_TIMER_US, 0);
        c->pause_timer_armed = 1;
    }
    __atomic_or_fetch(&c->pending_pause_mask, pausing, __ATOMIC_SEQ_CST);
    __atomic_or_fetch(&c->tx_ctx->pause_state, TX_PAUSE_STATE_STARTED, __ATOMIC_SEQ_CST);
    cmnos_intr_trigger(TX_SEND_COMPL_IRQ + pdev->mac_id);
}

void pause_finished(tx_send_compl_ctx *c, uint32_t q, uint32_t reset)
{
    wal_pdev *pdev = c->pdev;
    if (c->timed_queue >= 0 && q == (uint32_t)c->timed_queue && c->pause_timer_armed) {
        if (cmnos_thread_get_current() != nullptr)
            cmnos_timer_disarm(&c->pause_timer);
        c->pause_timer_armed = 0;
    }
    if (q < WAL_TX_HWQS) {
        tx_send_hwq *h = &c->tx_ctx->hwqs[q];
        if (h->tidq_head != nullptr) {
            const tx_send_tidq *tq = h->tidq_head;
            const uint32_t rec[6] = {cmnos_thread_get_current_id(), pdev->mac_id, q, (uint32_t)(uintptr_t)tq, 11, 4};
            tx_compl_trace(pdev, TX_PAUSE_TRACE_TIDQ_MODULE, TX_PAUSE_TRACE_PPDU, rec, sizeof(rec));
            A_ASSERT(0);
        }
        if (h->qflags & TX_HWQ_F_PAUSE_PENDING) {
            h->qflags = (uint16_t)(h->qflags & ~TX_HWQ_F_PAUSE_PENDING);
            trace_req(c, 4, q, 1, 0);
        }
    }
    WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "pdev:%u, RING(%x) pause finished(%x)", pdev->mac_id, q, reset);
    if (reset)
        (void)_wal_dev_reset(pdev, TX_PAUSE_RESET_MODE, TX_PAUSE_RESET_REASON);
}

}  // namespace

void tx_send_pause_rings_msg_hdlr(uint64_t mask, uint32_t finished, wal_pdev *pdev, uint32_t reset)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    if (finished == 0) {
        pause_request(c, (uint32_t)mask & ((1u << WAL_TX_HWQS) - 1u));
        return;
    }
    pause_finished(c, cmnos_lowest_set_bit64(mask), reset);
}

void tx_send_pause_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(reinterpret_cast<wal_pdev *>((uintptr_t)arg));
    if (c == nullptr)
        return;
    c->pause_timer_armed = 0;
    c->stats.pause_timeouts++;
}
