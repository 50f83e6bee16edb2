/*
 * The transmit interrupt's side of the ISR status ring (see wal_tx_isr.h):
 * isr_hdlr and its request word, the element operations that reserve,
 * fill and commit isr_status elements, the resume flush and the end of a
 * hardware queue's flush.
 *
 * isr_hdlr runs on the private service thread of the transmit-status
 * interrupt (through tx_isr_trampoline), which registers itself as WLAN
 * thread 12 + MAC index at its first request, or on the receiver of
 * message 24.  The pdev's run lock keeps the two from overlapping.  It
 * never waits for another thread: everything it hands on goes through the
 * ring, whose commit raises "WLAN TAC0" signal 1.
 *
 * A full ring is a broken invariant (the TAC thread frees what it
 * consumes, and the processor checks for room before it takes a PPDU):
 * the reservation asserts "isr_status".
 */
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_isr_testing.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"
#include "whal/whal_tsf.h"

#define TX_ISR_LOG_MODULE TX_COMPL_LOG_MODULE
#define TX_ISR_REG_INTR MAC_TX_INTR_OFF
#define TX_ISR_WHAL_INTR_TX_STATUS 1u
#define TX_ISR_TRACE_REQ 2u
#define TX_ISR_TRACE_HW_FLUSH 3u
#define TX_ISR_TRACE_UNPAUSE 4u

/* The transmit debug log and the status time stamp (soc option bit 2). */
uint32_t g_tx_isr_dbg_log;
uint32_t g_tx_isr_tsf_stamp;

/* ids 0-13 of the thread-name table: the interrupt threads of MACs 0 and 1
 * are ids 12 and 13. */
static const char *wlan_thread_id_name[WLAN_THREAD_NAME_TXABORT_TQM_SYNC + 1];
/* The interrupt is registered with the controller once per image. */
static uint32_t x_registered_irq;
/* The test observer of reservations (none in an image). */
static tx_isr_reserve_observer_fn x_reserve_observer;
static void *x_reserve_observer_arg;

namespace {

/* Frame type of schedule-id bits 15-20. */
constexpr uint8_t k_ftype[44] = {35, 36, 0,  0,  0,  0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 16, 18, 20, 22, 24, 25, 26, 27, 15, 17, 19, 21, 23, 28, 29, 30, 31, 32, 33, 34, 0};

/* A transmit trace event: its code and two words. */
void trace(wal_pdev *pdev, uint32_t code, uint32_t a, uint32_t b, uint32_t c2)
{
    tx_send_trace_isr(pdev, code, a, b | c2 << 16);
}

void ctx_or(tx_send_compl_ctx *c, uint32_t bits) { __atomic_fetch_or(&c->flags, bits, __ATOMIC_SEQ_CST); }
void ctx_clear(tx_send_compl_ctx *c, uint32_t bits) { __atomic_fetch_and(&c->flags, ~bits, __ATOMIC_SEQ_CST); }
uint32_t ctx_flags(const tx_send_compl_ctx *c) { return __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST); }

bool seq_done(const seq_ctrl *s) { return (s->seq_ctrl_flags & WAL_TX_SEQ_CTRL_COMPLETE) != 0; }

/* Every command the sequence posted has its status taken: the element of
 * its last status completes it on "WLAN TAC0", and a flush element would
 * complete it a second time. */
bool seq_all_reaped(const seq_ctrl *s)
{
    return s->posted && s->state.post_state == 0 && s->state.seq_cmds_posted != 0 &&
           s->state.seq_cmds_posted == s->state.seq_cmds_reaped_isr;
}

/* A type-3 element for every sequence of the queue from its head up to the
 * first one without abort mark, skipping those already generated. */
void flush_queue_seqs(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x, tx_send_hwq *txq)
{
    if (txq->parked != nullptr && txq->parked->abort_seq != 0)
        txq->parked = nullptr;
    for (seq_ctrl *s = txq->seq_head; s != nullptr; s = s->next_seq) {
        if (s->abort_seq == 0)
            break;
        if (seq_done(s) || seq_all_reaped(s))
            continue;
        isr_status *e = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_PPDU_DONE);
        x->reserved++;
        e->flags = TX_ISR_EF_FLUSHED_SEQ;
        e->seq_ctrl = s;
        e->queue_word = (uint32_t)txq->hwq_num << 8;
        e->ppdu_id = TX_ISR_PPDU_ID_FLUSH;
        *tx_isr_tlv_pos_word(e) |= TX_ISR_TLV_POS_NONE;
        s->state.seq_completion_status = 5;
        s->seq_ctrl_flags |= WAL_TX_SEQ_CTRL_COMPLETE;
    }
}

/* Calls fn for every hardware queue of the order list, each once, from
 * the last entry to the first (reverse) or the first to the last. */
template <typename F>
void each_ordered_queue(tx_send_compl_ctx *c, bool reverse, F fn)
{
    uint32_t visited = 0;
    for (uint32_t i = 0; i < WAL_TX_HWQ_POSITIONS; i++) {
        const uint32_t p = reverse ? WAL_TX_HWQ_POSITIONS - 1 - i : i;
        const uint32_t q = c->tx_ctx->hwq.hwq[p];
        if (q >= WAL_TX_HWQS || (visited & (1u << q)))
            continue;
        visited |= 1u << q;
        fn(&c->tx_ctx->hwqs[q]);
    }
}

void register_thread(tx_send_isr_ctx *x)
{
    const uint32_t thread_id = TX_SEND_ISR_THREAD + x->mac;
    A_ASSERT(thread_id < sizeof(wlan_thread_id_name) / sizeof(wlan_thread_id_name[0]));
    cmnos_thread_register_current(thread_id, wlan_thread_id_name[thread_id]);
    x->registered = 1;
}

void resume_flush(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x)
{
    ctx_or(c, TX_CTX_F_RESUME_FLUSH);
    if (!(ctx_flags(c) & TX_CTX_F_PAUSE_OFF))
        A_ASSERT(0);
    x->st.resume_flushes++;
    if (!(ctx_flags(c) & TX_CTX_F_RESUME_NO_CLEAN)) {
        each_ordered_queue(c, false, [](tx_send_hwq *txq) {
            for (seq_ctrl *s = txq->seq_head; s != nullptr; s = s->next_seq) {
                if (s->posted || seq_done(s))
                    continue;
                const wal_tid *t = s->users != nullptr ? s->users[0] : nullptr;
                if (t == nullptr || t->hw_count == 0) {
                    s->abort_seq = 0;
                    s->hold_flag |= 2u;
                }
            }
        });
    }
    /* The recovery ends the pairing of the reset hardware's FES ends with
     * their statuses (bits 0 and 1 and the count of statuses in a row):
     * an FES end left waiting would count every later status as one more
     * in a row and reset the MAC again at the first of them. */
    x->guard &= ~3u;
    x->in_a_row = 0;
    tx_send_status_process(pdev);
    each_ordered_queue(c, true, [&](tx_send_hwq *txq) { flush_queue_seqs(pdev, c, x, txq); });
    isr_status *end = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_SCHED_DONE);
    x->reserved++;
    end->flags = TX_ISR_EF_GROUP_END;
    *tx_isr_tlv_pos_word(end) |= TX_ISR_TLV_POS_NONE;
    tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
    /* The resume ends the recovery: a hold the status processor set at an
     * error (bit 7) ends with it, and the statuses of the reset hardware
     * are read again.  Left set, every schedule command would be refused
     * for good and its TID posted again at once, without end. */
    ctx_clear(c, TX_CTX_F_RESUME_FLUSH | TX_CTX_F_HOLD);
}

/* Request bit 3: the hardware queue flush of each queue taken, in
 * increasing order (tx_send_hwq_flush_isr: the flush registers and the
 * PPDU in flight); its end comes back as a flush status. */
void flush_queues(wal_pdev *pdev, tx_send_isr_ctx *x)
{
    const uint32_t q = __atomic_load_n(&x->flush_queues, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&x->flush_queues, ~q, __ATOMIC_SEQ_CST);
    for (uint32_t i = 0; i < WAL_TX_HWQS; i++) {
        if (!(q & (1u << i)))
            continue;
        x->st.queue_flushes++;
        __atomic_fetch_or(&x->flush_bmap, 1u << i, __ATOMIC_SEQ_CST);
        trace(pdev, TX_ISR_TRACE_REQ, TX_ISR_REQ_FLUSH_QUEUES, i, x->st.queue_flushes);
        tx_send_hwq_flush_isr(pdev, i);
    }
}

void isr_run(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x)
{
    if (pdev->whal != nullptr)
        hwio_write((uint32_t)pdev->whal->regs + TX_ISR_REG_INTR, 3u);
    (void)cmnos_intr_done(TX_SEND_COMPL_IRQ);
    x->st.runs++;
    const uint32_t req = __atomic_load_n(&x->req, __ATOMIC_SEQ_CST);
    if (g_tx_isr_dbg_log)
        WLAN_LOG(TX_ISR_LOG_MODULE, 1, "isr_hdlr (pdev=%d): req=%x", pdev->mac_id, req);
    if (req != 0) {
        trace(pdev, TX_ISR_TRACE_REQ, req, 0, 0);
        __atomic_fetch_and(&x->req, ~req, __ATOMIC_SEQ_CST);
        /* Only the interrupt's own thread registers: a WLAN thread that
         * runs isr_hdlr for message 24 leaves the request to it. */
        if ((req & TX_ISR_REQ_REGISTER) && cmnos_thread_get_current() != nullptr)
            __atomic_fetch_or(&x->req, TX_ISR_REQ_REGISTER, __ATOMIC_SEQ_CST);
        else if (req & TX_ISR_REQ_REGISTER)
            register_thread(x);
        if (req & TX_ISR_REQ_RESUME)
            resume_flush(pdev, c, x);
        /* Abort done: the hardware side's report of the abort handshake
         * (the second report releases the waiter), after the abort's TQM
         * flush. */
        if (req & TX_ISR_REQ_ABORT_DONE) {
            (void)tx_send_abort_tqm_flush(pdev);
            tx_send_abort_done(pdev);
        }
        if (req & TX_ISR_REQ_FLUSH_QUEUES)
            flush_queues(pdev, x);
        /* Bit 4 has no action of its own. */
        if (!(ctx_flags(c) & TX_CTX_F_ISR_DEFERRED))
            return;
        ctx_clear(c, TX_CTX_F_ISR_DEFERRED);
    }
    if (ctx_flags(c) & TX_CTX_F_STATUS_HELD)
        return;
    if (cmnos_thread_get_current() == nullptr)
        A_ASSERT(0);
    tx_send_status_process(pdev);
}

}  // namespace

uint32_t *tx_isr_tlv_pos_word(isr_status *e)
{
    if (e->user != nullptr)
        return &e->user->word2;
    return &e->fes->hwsch_word;
}

uint8_t tx_send_isr_ftype(uint32_t schedule_id)
{
    const uint32_t k = (schedule_id >> 15) & 0x3Fu;
    return k < sizeof(k_ftype) ? k_ftype[k] : 40u;
}

void tx_status_start(tx_status_rec *s)
{
    memset(s, 0, sizeof(*s));
    s->queue_id = TX_ST_NO_QUEUE;
    s->schedule_id = 0xFFFFFFFFu;
}

/* ---- attach and the interrupt ------------------------------------------------------ */

tx_send_isr_ctx *tx_send_isr_ctx_get(const wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    return c != nullptr ? c->isr : nullptr;
}

tx_send_isr_ctx *tx_send_isr_attach(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return nullptr;
    if (c->isr == nullptr) {
        auto *x = static_cast<tx_send_isr_ctx *>(cmnos_allocram_soc_arena(sizeof(tx_send_isr_ctx)));
        memset(x, 0, sizeof(*x));
        kora_mutex_init(&x->run_lock);
        x->mac = (uint8_t)(pdev->mac_id & 0xFFu);
        const cmnos_intr_cfg *row = cmnos_intr_cfg_get(TX_SEND_COMPL_IRQ);
        x->intr_line = row != nullptr ? row->line : 0u;
        tx_send_reset_cur_sch_ctxt(x);
        for (uint32_t i = 0; i < sizeof(wlan_thread_id_name) / sizeof(wlan_thread_id_name[0]); i++)
            wlan_thread_id_name[i] = wlan_thread_names[i];
        c->isr = x;
    }
    /* The scheduler's two report rings, once per MAC. */
    whal_hwsch_ctx *hc = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    if (hc != nullptr && hc->status_cfg != nullptr && hc->status_cfg->setup == 0) {
        whal_hwsch_fes_ring_init(pdev->whal);
        whal_hwsch_cmd_status_ring_init(pdev->whal);
    }
    /* Before the interrupt is enabled: the thread registers at its first
     * run; an interrupt already pending runs isr_hdlr now. */
    __atomic_fetch_or(&c->isr->req, TX_ISR_REQ_REGISTER, __ATOMIC_SEQ_CST);
    cmnos_intr_pending_run(TX_SEND_COMPL_IRQ, tx_isr_trampoline);
    cmnos_thread_msg_fn_set(TX_RX_SYNC_MSG_ID, cmnos_msg_fn_call(tx_rx_sync_msg_hdlr), nullptr);
    /* The interrupt's private service thread, and the MAC's transmit-status
     * interrupt (request type 1). */
    if (!x_registered_irq && cmnos_intr_ctrl_handle_get() != nullptr) {
        x_registered_irq = 1;
        (void)cmnos_intr_attach(TX_SEND_COMPL_IRQ, pdev);
        (void)cmnos_intr_enable(TX_SEND_COMPL_IRQ);
    }
    if (pdev->whal != nullptr)
        whal_intr_enable(pdev->whal, 1u << TX_ISR_WHAL_INTR_TX_STATUS);
    return c->isr;
}

void tx_isr_trampoline(uint32_t irq)
{
    auto *pdev = static_cast<wal_pdev *>(cmnos_intr_handler_get(irq));
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x == nullptr)
        return;
    /* A software trigger from a WLAN thread arrives on that thread: the
     * interrupt is raised again for its own service thread, and the thread
     * the interrupt's signal is bound to ("WLAN TAC0" signal 1, the DSR)
     * runs as the trigger asks. */
    const uint32_t me = cmnos_thread_get_current_id();
    if (me != CMNOS_THREAD_ID_NONE && me != TX_SEND_ISR_THREAD + x->mac) {
        if (x->intr_line != 0)
            (void)kora_intr_raise(x->intr_line);
        const uint32_t word = cmnos_intr_binding_word_get(irq);
        cmnos_thread_blk *t = (word & 0xFFu) != CMNOS_INTR_UNBOUND_BIT ? cmnos_thread_get_by_id(word >> 16) : nullptr;
        if (t != nullptr)
            cmnos_thread_signal_raise(t->sig, word & 0xFFu);
        return;
    }
    (void)isr_hdlr(pdev);
}

void tx_send_isr_request(wal_pdev *pdev, uint32_t bits)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x == nullptr)
        return;
    __atomic_fetch_or(&x->req, bits, __ATOMIC_SEQ_CST);
    /* The interrupt's own thread serves it. */
    if (x->intr_line != 0)
        (void)kora_intr_raise(x->intr_line);
}

uint32_t isr_hdlr(void *arg)
{
    auto *pdev = static_cast<wal_pdev *>(arg);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || c->isr == nullptr)
        return 0;
    tx_send_isr_ctx *x = c->isr;
    kora_mutex_lock(&x->run_lock);
    isr_run(pdev, c, x);
    kora_mutex_unlock(&x->run_lock);
    return 0;
}

void tx_send_isr_run_lock(wal_pdev *pdev)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x != nullptr)
        kora_mutex_lock(&x->run_lock);
}

void tx_send_isr_run_unlock(wal_pdev *pdev)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x != nullptr)
        kora_mutex_unlock(&x->run_lock);
}

void tx_send_isr_sync_run(wal_pdev *pdev)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x == nullptr)
        return;
    x->st.msg24_runs++;
    (void)tx_send_completion_dsr_hdlr(pdev);
    (void)isr_hdlr(pdev);
}

/* Message 24: kind 3 runs the completion DSR and then isr_hdlr of the
 * pdev (the payload word) on the receiving thread; kind 2, the receive
 * status reap, is not served here.  Every kind ends with the global
 * synchronisation object. */
void tx_rx_sync_msg_hdlr(void *arg, uint64_t kind, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p3;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    if (kind == TX_RX_SYNC_KIND_TX && pdev != nullptr)
        tx_send_isr_sync_run(pdev);
    cmnos_global_obj_sync();
}

/* ---- elements ------------------------------------------------------------------------ */

isr_status *tx_send_get_isr_status_head(wal_pdev *pdev, ring_if *ring, int8_t type)
{
    const uint32_t idx = ring_if_get_reserve_idx(ring);
    uint32_t n = 1;
    auto *isr_status = static_cast<struct isr_status *>(ring_if_reserve(ring, &n));
    A_ASSERT(isr_status);
    memset(isr_status, 0, sizeof(*isr_status));
    isr_status->type = type;
    isr_status->ring_idx = (uint16_t)idx;
    if (type == TX_ISR_USER_DONE)
        isr_status->user = reinterpret_cast<user_status *>(isr_status->area);
    else
        isr_status->fes = reinterpret_cast<fes_status *>(isr_status->area);
    if (g_tx_isr_tsf_stamp && pdev != nullptr && pdev->whal != nullptr)
        isr_status->tsf = whal_get_global_tsf32(pdev->whal);
    if (x_reserve_observer != nullptr)
        x_reserve_observer(ring, isr_status, x_reserve_observer_arg);
    return isr_status;
}

void tx_send_isr_reserve_observer_set(tx_isr_reserve_observer_fn fn, void *arg)
{
    x_reserve_observer_arg = arg;
    x_reserve_observer = fn;
}

void tx_send_update_isr_status_head_and_trigger_tac(ring_if *ring, uint16_t *reserved)
{
    if (g_tx_isr_dbg_log)
        WLAN_LOG(TX_ISR_LOG_MODULE, 1, "tx_send_update_isr_status_head_and_trigger_tac: num_elem %d", *reserved);
    if (*reserved != 0)
        (void)ring_if_write(ring, *reserved, 1);
    *reserved = 0;
}

void tx_send_isr_trigger_dsr(tx_send_compl_ctx *ctx, isr_status *e, const tx_status_rec *st)
{
    tx_send_isr_ctx *x = ctx->isr;
    const auto *seq = static_cast<const seq_ctrl *>(e->seq_ctrl);
    const bool recycle = seq != nullptr && (seq->seq_ctrl_flags & (1u << 6)) != 0;
    e->flags |= TX_ISR_EF_PPDU_DONE;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (g_tx_isr_dbg_log)
        WLAN_LOG(TX_ISR_LOG_MODULE, 1, "tx_send_isr_trigger_dsr: recycle_ring=%d", recycle ? 1u : 0u);
    if (!recycle && !(ctx_flags(ctx) & TX_CTX_F_RESUME_FLUSH))
        tx_send_update_isr_status_head_and_trigger_tac(ctx->isr_ring, &x->reserved);
    if (e->fes != nullptr) {
        e->fes->pktlog_buf[0] = const_cast<uint32_t *>(x->cur.pend[0]);
        e->fes->pktlog_buf[1] = const_cast<uint32_t *>(x->cur.pend[1]);
    }
    x->cur.pend[0] = x->cur.pend[1] = nullptr;
    tx_send_clear_ppdu_map(x);
    if (st != nullptr && st->schedule_id == x->cur.schedule_id)
        tx_send_reset_cur_sch_ctxt(x);
    if (recycle)
        tx_send_completion_isr_hdlr_ring_unpause(ctx->pdev, ISR_QUEUE_ID(e), 0, 0);
}

void tx_send_completion_isr_hdlr_ring_unpause(wal_pdev *pdev, uint32_t q, uint32_t status_word, uint32_t from_hardware)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || c->isr == nullptr || q >= WAL_TX_HWQS)
        return;
    tx_send_isr_ctx *x = c->isr;
    __atomic_fetch_and(&x->flush_bmap, ~(1u << q), __ATOMIC_SEQ_CST);
    tx_send_hwq_flush_end(pdev, q);
    tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
    uint32_t hw_flags = TX_ISR_EF_HW_FLUSH;
    if (!(ctx_flags(c) & TX_CTX_F_NO_FLUSH_ENTRIES)) {
        flush_queue_seqs(pdev, c, x, txq);
    } else {
        if (from_hardware == 0 || !(status_word & (1u << 30)))
            return;
        hw_flags = TX_ISR_EF_HW_FLUSH_DEFERRED;
    }
    if (from_hardware == 0 && pdev->whal != nullptr) {
        const uint32_t mode = txq->flush_byte != 0 ? WHAL_HWSCH_QCMD_RESUME_FLUSH : WHAL_HWSCH_QCMD_RESUME;
        const uint32_t qw = hwio_read((uint32_t)pdev->whal->regs + WHAL_HWSCH_R_QUEUE(q));
        whal_hwsch_queue_cmd(pdev->whal, q, mode, 0);
        trace(pdev, TX_ISR_TRACE_UNPAUSE, q, qw & 0x1Fu, (qw >> 8) & 0xFFu);
    }
    isr_status *e = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_PAUSE);
    x->reserved++;
    e->flags = TX_ISR_EF_GROUP_END;
    if (from_hardware != 0) {
        e->flags |= hw_flags;
        trace(pdev, TX_ISR_TRACE_HW_FLUSH, q, status_word, 0);
        e->flush_word = status_word;
    }
    e->queue_word = q << 8;
    *tx_isr_tlv_pos_word(e) |= TX_ISR_TLV_POS_NONE;
    tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
}

isr_status *tx_send_get_isr_user_status(tx_send_compl_ctx *ctx, uint32_t user, const uint32_t *cmd_status)
{
    tx_send_isr_ctx *x = ctx->isr;
    isr_status *e = tx_send_get_isr_status_head(ctx->pdev, ctx->isr_ring, TX_ISR_USER_DONE);
    x->reserved++;
    user_status *u = e->user;
    u->user_idx = (uint8_t)user;
    if (cmd_status != nullptr) {
        e->flags |= TX_ISR_EF_FROM_CMD;
        e->queue_word = ((cmd_status[1] >> 17) & 0x1Fu) << 8;
        e->ppdu_id = cmd_status[0] & 0xFFFFFFu;
        e->ftype = tx_send_isr_ftype(cmd_status[0]);
    } else {
        e->ppdu_id = x->cur.schedule_id & 0xFFFFFFu;
        e->queue_word = (uint32_t)x->cur.queue_id << 8;
        e->ftype = tx_send_isr_ftype(x->cur.schedule_id);
    }
    u->user_flags = 0;
    u->rate_code = TX_RATE_CODE_NONE;
    tx_mpdu_list_init(&u->free_list);
    tx_mpdu_list_init(&u->requeue_list);
    if (user < TX_ISR_MAX_USERS) {
        x->user_st[user] = e;
        x->user_bmap |= 1ull << user;
    }
    return e;
}

isr_status *tx_send_get_isr_sch_status(tx_send_compl_ctx *ctx, const uint32_t *cmd_status, uint32_t q,
                                       uint32_t tlvs_read)
{
    tx_send_isr_ctx *x = ctx->isr;
    const uint32_t *sch_status_tlv = cmd_status;
    A_ASSERT((q == x->map.queue_id) && (x->map.valid & TX_ISR_MAP_VALID) && sch_status_tlv);
    isr_status *e = tx_send_get_isr_status_head(ctx->pdev, ctx->isr_ring, TX_ISR_PPDU_DONE);
    x->reserved++;
    fes_status *f = e->fes;
    /* The 72 payload bytes: the completion word and the FES offsets are
     * where the completion reads them. */
    f->compl_word = cmd_status[2];
    f->hwsch_word = (cmd_status[10] & 0xFFFFu) << 16 | (cmd_status[10] >> 16);
    f->retry = 1;
    e->queue_word = q << 8;
    e->ppdu_id = x->map.schedule_id & 0xFFFFFFu;
    e->sched_cmd = x->map.schedule_id;
    e->ftype = tx_send_isr_ftype(x->map.schedule_id);
    e->kind = x->map.users;
    x->map.cur = e;
    if (tlvs_read == 0) {
        e->flags |= TX_ISR_EF_NO_TLVS;
        f->hwsch_word = 0xFFFFFFFFu;
        x->st.no_tlvs++;
    }
    return e;
}
