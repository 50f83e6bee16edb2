/*
 * Transmit sequences (see wal_tx_seq.h): the attach of the sequences'
 * records, the "WLAN TAC0" handler of the schedule-command rings, the
 * acceptance check, the command walk, the post with its loop decisions and
 * the queue kick, the list and pool of a queue, the flush and the release
 * of every pending sequence of a pdev.
 *
 * Runs on "WLAN TAC0", except the continuation of a running sequence
 * after the PPDU-done of one of its commands (tx_send_seq_trig_isr_done
 * and the posts it makes), which runs on the transmit interrupt thread.
 * PPDU posts of both threads are taken one at a time under the post lock
 * of the sequences' block.  The loop decision reads the sequence, its
 * schedule command and the first user's TID; the peak rule and the
 * multi-link single-link rules are not made.
 */
#include "wal/wal_tx_seq.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_tid_acct.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_tlv.h"

#define TX_SEQ_LOG_MODULE 7u
#define TX_SEQ_LOG_ERR 1u
#define TX_SEQ_LOG_INFO 3u

wal_tx_seq_cfg g_wal_tx_seq_cfg;

namespace {
constexpr uint32_t ARENA_SOC = 3;
}  // namespace

namespace {

// The flags are shared with other threads, hence the atomic read. Without a completion context
// they read as 0, so nothing counts as paused, held or deferred.
uint32_t compl_flags(const wal_pdev *pdev)
{
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    return c != nullptr ? __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) : 0u;
}

wal_pdev *pdev_of(const wal_txq *q) { return q != nullptr && q->owner != nullptr ? q->owner->pdev : nullptr; }

void trace(const wal_pdev *pdev, uint32_t id, const void *rec, uint32_t bytes)
{
    // Thread, trace id and MAC are packed into one word with the module: thread in bits 8 to 12,
    // id from bit 16, MAC in bits 28 and 29.
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = pdev != nullptr ? pdev->mac_id & 3u : 0;
    wlan_dbg_trace_record(WAL_TX_TRACE_MODULE | thread << 8 | id << 16 | mac << 28, id, 1, rec, bytes);
}

/* The loop decision's first two rules and the bounded-iterations checks
 * of the post. */
bool bounded(const sched_cmd *c) { return (c->flags1 & SCHED_CMD_F1_MULTI_PPDU) != 0; }

// Many decisions look at the first user's TID alone. A sequence without users, such as one of
// self-generated frames, gives null, which the callers have to allow for.
wal_tid *first_tid(const seq_ctrl *seq) { return seq->num_users != 0 ? seq->users[0] : nullptr; }

}  // namespace

/* ---- attach ------------------------------------------------------------------------------ */

/* The hardware command ring of queue q: sub-ring 0's entries in DMA
 * memory, programmed into the scheduler, unless the ring has its memory
 * already. */
void tx_seq_cmd_ring_setup(wal_pdev *pdev, uint32_t q)
{
    // A second call for the same queue does nothing, as the base is set by then. If the memory
    // cannot be had the ring simply stays without a base, and nothing is reported.
    whal_hwsch_ctx *h = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->mac_id) : nullptr;
    if (h == nullptr || q >= WHAL_HWSCH_RINGS || h->ring_cfg[q] == nullptr ||
        h->ring_cfg[q]->sub_ring_info[0].base != nullptr)
        return;
    auto *mem = static_cast<uint8_t *>(cmnos_allocram(ARENA_SOC, TX_SEQ_CMD_RING_ENTRIES * WHAL_HWSCH_CMD_LEN, 64));
    if (mem == nullptr)
        return;
    // The entries are cleared before the scheduler is told of them, so that it cannot read
    // leftovers as commands.
    memset(mem, 0, TX_SEQ_CMD_RING_ENTRIES * WHAL_HWSCH_CMD_LEN);
    h->ring_cfg[q]->sub_ring_info[0].base = mem;
    h->ring_cfg[q]->sub_ring_info[0].size = TX_SEQ_CMD_RING_ENTRIES;
    h->ring_cfg[q]->sub_ring_info[0].head = 0;
    h->ring_cfg[q]->sub_ring_info[0].tail = 0;
    whal_hwsch_ring_program(pdev->whal, q, 0);
}

tx_send_ctx *tx_send_ctx_get(const wal_pdev *pdev)
{
    return pdev != nullptr ? static_cast<tx_send_ctx *>(pdev->tx_ctx) : nullptr;
}

tx_seq_pdev *tx_seq_pdev_get(const tx_send_ctx *ctx) { return ctx != nullptr ? ctx->seq : nullptr; }

// Sets up the block shared by the sequences of a pdev and the list, slots and pool of each queue.
// On a failed allocation it returns false with ctx->seq not set by this call, so the functions
// that need the block find none.
bool tx_seq_attach(wal_pdev *pdev, tx_send_ctx *ctx)
{
    if (pdev == nullptr || ctx == nullptr)
        return false;
    auto *sp = static_cast<tx_seq_pdev *>(cmnos_allocram(ARENA_SOC, sizeof(tx_seq_pdev), 0));
    if (sp == nullptr)
        return false;
    memset(sp, 0, sizeof(*sp));
    kora_mutex_init(&sp->mutex);
    kora_mutex_init(&sp->post_lock);
    sp->ppdu_pool = pool_mgr_create(sizeof(tx_ppdu), TX_SEQ_PPDU_RECS, POOL_MGR_F_ARENA_SOC, 0, 0);
    sp->desc_pool = pool_mgr_create(TX_SEQ_DESC_BYTES, TX_SEQ_DESC_RECS, POOL_MGR_F_ARENA_SOC, 0, 0);
    if (sp->ppdu_pool == nullptr || sp->desc_pool == nullptr)
        return false;
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        wal_txq &r = ctx->hwqs[q];
        r.seq_head = nullptr;
        // seq_tail holds the address of the link that the next append writes. For an empty list
        // that is the head itself, which lets tx_seq_list_append do without a special case.
        r.seq_tail = &r.seq_head;
        r.cur_seq = r.parked = nullptr;
        for (uint32_t &id : r.released_ids)
            id = WAL_TX_RELEASED_NONE;
        r.released_next = 0;
        memset(r.slots, 0, sizeof(r.slots));
        for (wal_txq_slot &s : r.slots)
            s.sched_id = -1;
        // A queue with a negative txqid gets an empty list and slots, but neither pool nor command
        // ring.
        if (r.txqid < 0)
            continue;
        auto *pool = static_cast<seq_ctrl *>(cmnos_allocram(ARENA_SOC, WAL_TX_SEQ_POOL_ELEMS * sizeof(seq_ctrl), 0));
        if (pool == nullptr)
            return false;
        memset(pool, 0, WAL_TX_SEQ_POOL_ELEMS * sizeof(seq_ctrl));
        for (uint32_t i = 0; i < WAL_TX_SEQ_POOL_ELEMS; i++) {
            // An element's place in the pool is also its slot and sub-ring number. tx_seq_free
            // checks this equality before it takes an element back.
            pool[i].sub_ring_id = (uint8_t)i;
            pool[i].in_pool = 1;
        }
        r.pool = pool;
        r.pool_used = 0;
        r.cmd_ring = wal_tx_sched_cmd_ring((uint32_t)r.txqid);
        tx_seq_cmd_ring_setup(pdev, q);
    }
    // Stored once the pools and queues are complete, so a reader that finds the block finds a
    // finished one.
    ctx->seq = sp;
    // The handler gets one argument per queue position, with that position's ring; the hardware
    // queue behind it is looked up again at each run.
    for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++) {
        sp->sig_arg[p].ring = wal_tx_sched_cmd_ring(p);
        sp->sig_arg[p].ctx = ctx;
        sp->sig_arg[p].qidx = p;
    }
    return true;
}

/* ---- "WLAN TAC0" ---------------------------------------------------------------------------- */

uint32_t wal_tx_tac_txq_sig_hdlr(void *arg)
{
    auto *a = static_cast<tx_seq_sig_arg *>(arg);
    if (a == nullptr || a->ctx == nullptr || a->ring == nullptr || a->qidx >= WAL_TX_HWQ_POSITIONS)
        return CMNOS_SIG_RES_CONTINUE;
    tx_send_ctx *ctx = a->ctx;
    wal_pdev *pdev = ctx->pdev;
    tx_seq_pdev *sp = ctx->seq;
    const uint32_t hwq = ctx->hwq.hwq[a->qidx];
    if (sp == nullptr || hwq >= WAL_TX_HWQS)
        return CMNOS_SIG_RES_CONTINUE;
    wal_txq *q = &ctx->hwqs[hwq];
    q->last_service_us = cmnos_time_us();
    // While completions are deferred the commands stay on the ring, unread. The mark is set once
    // per deferral and counted in a three-bit counter that goes from 7 back to 0; the mutex keeps
    // the read and the write of the flag word together among its holders.
    if ((g_wal_tx_seq_cfg.tx_flags & WAL_TX_SEQ_TXF_GEN_CHECK) && (compl_flags(pdev) & TX_CTX_F_DEFERRED)) {
        kora_mutex_lock(&sp->mutex);
        const uint16_t f = __atomic_load_n(&q->qflags, __ATOMIC_SEQ_CST);
        if (!(f & TX_HWQ_F_DEFER_MARK)) {
            const uint16_t cnt = (uint16_t)((((f & TX_HWQ_F_DEFER_CNT_MASK) >> TX_HWQ_F_DEFER_CNT_SHIFT) + 1u) & 7u);
            uint16_t nf = (uint16_t)((f & ~TX_HWQ_F_DEFER_CNT_MASK) | TX_HWQ_F_DEFER_MARK);
            nf = (uint16_t)(nf | cnt << TX_HWQ_F_DEFER_CNT_SHIFT);
            __atomic_store_n(&q->qflags, nf, __ATOMIC_SEQ_CST);
            sp->deferred++;
        }
        kora_mutex_unlock(&sp->mutex);
        q->defer_us = cmnos_time_us();
        const uint32_t rec[4] = {q->hwq_num, q->qflags, (uint32_t)q->defer_us, a->qidx};
        trace(pdev, WAL_TX_TRACE_SCHED_COMPL, rec, sizeof(rec));
        return CMNOS_SIG_RES_CONTINUE;
    }
    for (;;) {
        // A pause of the rings does not hold back the beacon queue, whose frames are bound to
        // time. Flags are read anew before each command, so a pause takes effect between two of
        // them.
        if (q->txqid != TX_HWQ_TXQID_BEACON && (compl_flags(pdev) & TX_CTX_F_RING_PAUSED))
            return CMNOS_SIG_RES_AGAIN;
        uint32_t n = 1;
        auto *e = static_cast<sched_cmd **>(ring_if_peek(a->ring, &n));
        if (e == nullptr || n == 0)
            return CMNOS_SIG_RES_CONTINUE;
        if (*e != nullptr)
            (*e)->tac_time_us = (uint32_t)cmnos_time_us();
        tx_send_seq_construct_sequence(pdev, q, *e);
        // The entry is given back after the sequence is built, because e points into the ring and
        // must not be overwritten before it has been read.
        ring_if_advance(a->ring, 1, 0);
        // With at most one free entry after the advance, the handler returns and asks for another
        // run instead of staying in its loop.
        if (ring_if_num_free(a->ring) <= 1u)
            return CMNOS_SIG_RES_AGAIN;
    }
}

/* ---- acceptance ----------------------------------------------------------------------------- */

uint32_t tx_seq_sched_cmd_allowed(wal_pdev *pdev, wal_txq *txq, sched_cmd *cmd)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    if (sp == nullptr || txq == nullptr || cmd == nullptr)
        return 0;
    const bool gen_check = (g_wal_tx_seq_cfg.tx_flags & WAL_TX_SEQ_TXF_GEN_CHECK) != 0;
    const uint32_t cf = compl_flags(pdev);
    // With the generation check on, a command made before the last change of sched_gen is stale
    // and refused. TX_CTX_F_DEFERRED then refuses nothing here, as the handler has already kept
    // such commands on the ring.
    if (gen_check && cmd->generation != sp->sched_gen) {
        sp->gen_mismatch++;
        return 0;
    }
    if ((txq->qflags & TX_HWQ_F_REFUSE_CMDS) || (cmd->cmd_flags & SCHED_CMD_B_SKIP_TID_CHECKS) ||
        (cf & TX_CTX_F_HOLD) || (!gen_check && (cf & TX_CTX_F_DEFERRED))) {
        sp->refused++;
        return 0;
    }
    /* A TID being cleaned up (one of the cleanup flush reasons under way)
     * takes no command.  The TID's flag word is not looked at: its bits of
     * the same values say other things (the own-address TIDs of an access
     * point's BSS peer, the peer-event and empty-queue reports). */
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        const wal_tid *t = u->tidq;
        const wal_tidq *tq = t != nullptr && t->tx != nullptr ? t->tx->tidq : nullptr;
        if (tq != nullptr && (__atomic_load_n(&tq->flush_reasons, __ATOMIC_SEQ_CST) & WAL_TID_FLUSH_R_CLEANUP)) {
            WLAN_LOG(TX_SEQ_LOG_MODULE,
                     TX_SEQ_LOG_ERR,
                     "SCHED CMD is not allowed due to WAL_TID_COMMON_CLEANUP_NOTIF, peer=%d, tid=%d",
                     u->sw_peer_id,
                     WAL_TID_NO(t));
            return 0;
        }
    }
    return 1;
}

/* ---- the walk ----------------------------------------------------------------------------------- */

uint32_t tx_seq_cmd_match_iteration(seq_ctrl *seq, void *arg, uint32_t w0, uint32_t w1)
{
    (void)arg, (void)w0;
    return ((w1 >> 8) & 0xFFFFu) == seq->state.iteration ? 1u : 0u;
}

// Returns the index of the next command to act on and leaves seq_cmd_indx_next one past it. Loop,
// jump and end entries are returned like any other, and the caller has to move the index for them.
// The walk asserts that it starts inside the list, so callers must not call it again after the
// last entry without resetting the index.
uint32_t tx_seq_get_curr_seq_ctrl_cmd_index(seq_ctrl *seq, void *arg)
{
    seq_state *st = &seq->state;
    for (uint32_t guard = 0;; guard++) {
        A_ASSERT(st->seq_cmd_indx_next < seq->seq_len);
        const uint32_t idx = st->seq_cmd_indx_next;
        const uint32_t w0 = seq->cmds[idx][0], w1 = seq->cmds[idx][1];
        const uint32_t kind = w1 & 0xFFu;
        /* A plain command is taken; an iteration command when it names the
         * sequence's iteration; a command of any other kind is passed over. */
        const bool taken =
            kind == SEQ_WALK_PLAIN || (kind == SEQ_WALK_ITER && tx_seq_cmd_match_iteration(seq, arg, w0, w1) != 0);
        if (taken) {
            st->seq_cmd_indx_next = (uint8_t)(idx + 1u);
            return idx;
        }
        // The top byte of the second word says where to go on from a passed-over entry:
        // SEQ_WALK_NEXT_FOLLOWING for the entry after it, any other value being an index.
        const uint32_t nb = w1 >> 24;
        st->seq_cmd_indx_next = (uint8_t)(nb == SEQ_WALK_NEXT_FOLLOWING ? idx + 1u : nb);
        /* A list whose skipped entries lead only to each other never ends. */
        A_ASSERT(st->seq_cmd_indx_next < seq->seq_len && guard < 256u);
    }
}

// Returns false and leaves the list unchanged once it holds WAL_TXSEND_MAX_SEQLEN commands.
bool tx_seq_cmd_append(seq_ctrl *seq, uint32_t w0, uint32_t w1)
{
    if (seq->seq_len >= WAL_TXSEND_MAX_SEQLEN)
        return false;
    seq->cmds[seq->seq_len][0] = w0;
    seq->cmds[seq->seq_len][1] = w1;
    seq->seq_len++;
    return true;
}

/* ---- lists and pool --------------------------------------------------------------------------- */

void tx_seq_list_push_head(wal_txq *txq, seq_ctrl *seq)
{
    seq->next_seq = txq->seq_head;
    if (txq->seq_head == nullptr)
        txq->seq_tail = &seq->next_seq;
    txq->seq_head = seq;
}

void tx_seq_list_append(wal_txq *txq, seq_ctrl *seq)
{
    seq->next_seq = nullptr;
    *txq->seq_tail = seq;
    txq->seq_tail = &seq->next_seq;
}

// Walks the links rather than the elements, so the head needs no case of its own. If seq was the
// last, the tail goes back to the link that pointed to it. A seq that is not on the list is left
// alone, but cur_seq is cleared in either case when it names seq.
void tx_seq_list_unlink(wal_txq *txq, seq_ctrl *seq)
{
    for (seq_ctrl **p = &txq->seq_head; *p != nullptr; p = &(*p)->next_seq)
        if (*p == seq) {
            *p = seq->next_seq;
            if (txq->seq_tail == &seq->next_seq)
                txq->seq_tail = p;
            seq->next_seq = nullptr;
            break;
        }
    if (txq->cur_seq == seq)
        txq->cur_seq = nullptr;
}

// Takes the lowest free element, or returns null when all are in use. Apart from in_pool the
// element still has the contents of its last use, so the taker must set what it needs. pool_used
// is a byte, which allows for 8 elements at most.
seq_ctrl *tx_seq_pool_take(wal_txq *txq)
{
    if (txq == nullptr || txq->pool == nullptr)
        return nullptr;
    kora_mutex_lock(&txq->mutex);
    seq_ctrl *seq = nullptr;
    for (uint32_t i = 0; i < WAL_TX_SEQ_POOL_ELEMS; i++)
        if (!(txq->pool_used & (1u << i))) {
            txq->pool_used = (uint8_t)(txq->pool_used | 1u << i);
            seq = &txq->pool[i];
            seq->in_pool = 0;
            break;
        }
    kora_mutex_unlock(&txq->mutex);
    return seq;
}

// Gives an element back to its pool and resets its slot. seq->sched_cmd is cleared, so a caller
// that needs the command must read it beforehand.
void tx_seq_free(wal_txq *txq, seq_ctrl *seq)
{
    if (txq == nullptr || seq == nullptr || txq->pool == nullptr)
        return;
    const uint32_t s = seq->sub_ring_id;
    // An element that is not at its own place in this queue's pool belongs to another queue or is
    // damaged. It is recorded and left alone, since clearing the bit would free someone else's
    // element.
    if (s >= WAL_TX_SEQ_POOL_ELEMS || &txq->pool[s] != seq) {
        cmnos_error_trace_record();
        return;
    }
    wal_tx_selfgen_seq_release(seq);
    // Slot, in_pool and the used bit change under the mutex that tx_seq_pool_take holds, so no
    // taker sees the element free while its slot is still half reset.
    kora_mutex_lock(&txq->mutex);
    txq->slots[s].owner = 0;
    txq->slots[s].mlo_state = 0;
    txq->slots[s].in_use = 0;
    txq->slots[s].sched_id = -1;
    seq->in_pool = 1;
    seq->sched_cmd = nullptr;
    txq->pool_used = (uint8_t)(txq->pool_used & ~(1u << s));
    kora_mutex_unlock(&txq->mutex);
}

// Ends a sequence in the order its parts depend on each other: the PPDUs are completed, then
// freed, and then the element goes back to the pool. txq must not be null, and seq must already be
// off the queue's list, as it is not unlinked here.
void tx_seq_release(tx_seq_pdev *sp, wal_txq *txq, seq_ctrl *seq)
{
    /* The PPDUs still handed over complete first: their MPDUs go back to
     * their owner, their queue counts are given back. */
    if (seq != nullptr && seq->ppdu_head != nullptr)
        tx_send_complete_seq_ppdus(pdev_of(txq), txq, seq);
    tx_send_seq_free_ppdus(sp, seq, txq);
    tx_seq_free(txq, seq);
    // The counters stop at 0 rather than wrap. Sequences of txqid 13 to 15 are counted a second
    // time, in twt_seqs.
    if (txq->outstanding_seqs != 0)
        txq->outstanding_seqs--;
    if (txq->txqid >= 13 && txq->txqid <= 15 && sp->twt_seqs != 0)
        sp->twt_seqs--;
}

void tx_seq_flush(wal_txq *txq, seq_ctrl *seq)
{
    wal_pdev *pdev = pdev_of(txq);
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    if (seq == nullptr || sp == nullptr)
        return;
    // Read before the release, which clears the field; the trace below still needs it to name the
    // command.
    sched_cmd *cmd = seq->sched_cmd;
    tx_seq_release(sp, txq, seq);
    sp->flushed++;
    tx_seq_compl_rec rec{};
    // The completion record tells of a sequence that ended without a hardware status, so the
    // status word is all ones. It goes to the trace.
    rec.flags = TX_SEQ_COMPL_F_UNRUN;
    rec.status_word = 0xFFFFFFFFu;
    rec.mode_class = 3;
    tx_seq_trace_sched_complete(txq, (uint32_t)(uintptr_t)cmd, rec.flags, &rec);
}

// Must run before the PPDUs are freed. It keeps the ids of those the hardware holds and whose
// interrupt has not been handled, so that tx_seq_released_take can recognise their late statuses.
void tx_seq_released_note(wal_txq *txq, const seq_ctrl *seq)
{
    if (txq == nullptr || seq == nullptr)
        return;
    for (const tx_ppdu *p = seq->ppdu_head; p != nullptr; p = p->next) {
        const uint32_t f = __atomic_load_n(&p->flags, __ATOMIC_SEQ_CST);
        if (!(f & TX_PPDU_S_IN_HW) || (f & TX_PPDU_S_ISR_DONE))
            continue;
        // The descriptor's id is preferred over the one in the record; either is cut to 24 bits,
        // the width tx_seq_released_take compares.
        const uint32_t id = (p->desc != nullptr ? whal_desc_id(p->desc) : p->ppdu_id) & 0xFFFFFFu;
        // The ids form a ring: once it is full, a new one takes the place of the oldest.
        txq->released_ids[txq->released_next % WAL_TX_RELEASED_IDS] = id;
        txq->released_next = (uint8_t)((txq->released_next + 1u) % WAL_TX_RELEASED_IDS);
    }
}

// Each remembered id answers once, as it is erased when found, so a later status with the same id
// is not taken for one of a released PPDU.
bool tx_seq_released_take(wal_txq *txq, uint32_t schedule_id)
{
    if (txq == nullptr)
        return false;
    for (uint32_t &id : txq->released_ids)
        if (id == (schedule_id & 0xFFFFFFu)) {
            id = WAL_TX_RELEASED_NONE;
            return true;
        }
    return false;
}

/* ---- traces ------------------------------------------------------------------------------------ */

void tx_send_trace_seq_post(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq, uint32_t state, uint32_t code)
{
    const sched_cmd *c = seq != nullptr ? seq->sched_cmd : nullptr;
    const uint32_t rec[6] = {
        (cmnos_thread_get_current_id() & 0xFFu) | (pdev != nullptr ? (pdev->mac_id & 0xFFu) << 8 : 0u) |
            (txq != nullptr ? (uint32_t)txq->hwq_num << 16 : 0u) |
            (seq != nullptr ? (uint32_t)seq->sub_ring_id << 24 : 0u),
        seq != nullptr ? (uint32_t)(uint8_t)seq->state.post_state | (uint32_t)seq->bw << 8 : 0u,
        seq != nullptr ? seq->seq_ctrl_flags : 0u,
        seq != nullptr ? (uint32_t)seq->state.seq_cmds_posted | (uint32_t)seq->state.seq_cmds_reaped_isr << 8 : 0u,
        c != nullptr ? (uint32_t)c->sched_id | (uint32_t)c->sched_seq_type << 16 : 0u,
        state | code << 8,
    };
    trace(pdev, WAL_TX_TRACE_SEQ_POST, rec, sizeof(rec));
}

void tx_send_trace_sched_cmd(wal_pdev *pdev, const wal_txq *txq, const sched_cmd *cmd)
{
    if (cmd == nullptr)
        return;
    const uint32_t rec[4] = {
        (uint32_t)cmd->sched_id | (uint32_t)cmd->sched_seq_type << 16 | (uint32_t)cmd->num_users << 24,
        cmd->flags1,
        cmd->flags2,
        (txq != nullptr ? (uint32_t)txq->hwq_num : 0xFFu) | (uint32_t)cmd->txq_id << 8 |
            (uint32_t)cmd->round_count << 16,
    };
    trace(pdev, WAL_TX_TRACE_SCHED_CMD, rec, sizeof(rec));
}

void tx_send_trace_seq_tries(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq)
{
    if (seq == nullptr)
        return;
    const sched_cmd *c = seq->sched_cmd;
    const seq_state &st = seq->state;
    // The first three words name the schedule command and its flags; the fourth packs the
    // iteration, the repost count and limit and the tries into a byte each. Without a queue the
    // number is traced as 0xFF.
    const uint32_t rec[5] = {
        c != nullptr ? (uint32_t)c->sched_id | (uint32_t)c->sched_seq_type << 16 | (uint32_t)c->num_users << 24 : 0u,
        c != nullptr ? c->flags1 : 0u,
        seq->seq_ctrl_flags,
        (uint32_t)st.iteration | (uint32_t)st.repost_count << 8 | (uint32_t)st.repost_limit << 16 |
            (uint32_t)seq->steps.tries << 24,
        (uint32_t)(uint8_t)st.seq_completion_status | (txq != nullptr ? (uint32_t)txq->hwq_num << 8 : 0xFF00u) |
            (uint32_t)seq->sub_ring_id << 16,
    };
    trace(pdev, WAL_TX_TRACE_SEQ_TRIES, rec, sizeof(rec));
}

void tx_seq_trace_hwq_kick(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq, uint32_t time_word)
{
    uint32_t slot = 0;
    if (seq != nullptr && seq->sub_ring_id < WAL_TX_SEQ_POOL_ELEMS) {
        // The slot word packs the in-use bit, then mlo_state from bit 1, the link from bit 6, the
        // owner from bit 10 and the ring head from bit 22. It is read without the queue's mutex,
        // so it is a snapshot for the trace.
        const wal_txq_slot &s = txq->slots[seq->sub_ring_id];
        slot = (s.in_use ? 1u : 0u) | (s.mlo_state & 0x1Fu) << 1 | (uint32_t)(s.link & 0xFu) << 6 |
               (s.owner & 0xFFFu) << 10 | (uint32_t)s.ring_head << 22;
    }
    const uint64_t tsf = pdev != nullptr && pdev->whal != nullptr ? whal_get_tsf64(pdev->whal, 1) : 0u;
    const uint32_t rec[7] = {(uint32_t)(uintptr_t)seq,
                             txq->hwq_num,
                             (uint32_t)tsf,
                             (uint32_t)(tsf >> 32),
                             (uint32_t)cmnos_time_ms(),
                             time_word,
                             slot};
    trace(pdev, WAL_TX_TRACE_HWQ_KICK, rec, sizeof(rec));
}

/* ---- the queue kick ------------------------------------------------------------------------------ */

void tx_send_trig_hwsch_cmd_ring(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq)
{
    if (pdev == nullptr || txq == nullptr || pdev->whal == nullptr)
        return;
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    uint32_t ring = 0;
    bool trigger = true;
    if (seq != nullptr) {
        // With rings per slot each sequence has the ring of its slot number; otherwise all share
        // ring 0.
        ring = txq->per_slot_rings ? seq->sub_ring_id : 0u;
        const uint32_t lt = seq->last_cmd_type;
        // A PPDU of a multi-link synchronised sequence is not always started from here: the slot's
        // state decides, and it is read and changed under the mutex.
        if ((seq->ac_mlo & SEQ_AM_MLO_SYNC) && (lt == SEQ_CMD_PPDU_DATA || lt == SEQ_CMD_PPDU_MU) &&
            seq->sub_ring_id < WAL_TX_SEQ_POOL_ELEMS) {
            kora_mutex_lock(&txq->mutex);
            wal_txq_slot &s = txq->slots[seq->sub_ring_id];
            const uint32_t head = whal_hwsch_get_cmd_ring_head(pdev->whal, txq->hwq_num, ring);
            switch (s.mlo_state) {
            case 2:
            case 4:
            case 5:
                // In states 2, 4 and 5 the start is held back: the ring position is noted and the
                // state becomes 4. In states 1 and 3 the position is noted as well, but the kick
                // goes out.
                s.ring_head = (uint8_t)head;
                s.mlo_state = 4;
                trigger = false;
                break;
            case 1:
            case 3: s.ring_head = (uint8_t)head; break;
            default:
                // Any other state ends the call at once, with neither kick nor trace, which is why
                // the mutex is released here as well.
                trigger = false;
                kora_mutex_unlock(&txq->mutex);
                return;
            }
            kora_mutex_unlock(&txq->mutex);
        }
    }
    if (trigger) {
        whal_hwsch_trig_cmd_ring(pdev->whal, txq->hwq_num, ring);
        if (sp != nullptr)
            sp->kicks++;
    }
    // Bit 8 marks a kick that was held back, so the trace shows those too.
    const uint32_t op = 5u | (uint32_t)txq->hwq_num << 16 | (trigger ? 0u : 1u << 8);
    whal_xmit_cmd_trace(pdev->mac_id, 5, op);
    tx_seq_trace_hwq_kick(pdev, txq, seq, (uint32_t)txq->last_service_us);
}

/* ---- the loop decision ------------------------------------------------------------------------------ */

tx_seq_loop_rec g_tx_seq_loop;

// Asked when the walk meets a loop entry. 0 means go round again, and the caller then moves to the
// entry's target; 1 means leave, and the walk goes on after the entry. out_code may be null and is
// written when leaving: 9 for a halt, 7 for the special ends of a TID or sequence, 0 otherwise.
uint32_t tx_seq_pre_post_check(seq_state *st, seq_ctrl *seq, tx_ppdu *ppdu, uint32_t *out_code)
{
    (void)ppdu;
    const sched_cmd *c = seq->sched_cmd;
    auto leave = [out_code](uint32_t code) {
        if (out_code != nullptr)
            *out_code = code;
        return 1u;
    };
    if (seq->seq_ctrl_flags & SEQ_F_STOP)
        return leave(0);
    if (g_wal_tx_seq_cfg.halt != 0)
        return leave(9);
    wal_tid *t0 = first_tid(seq);
    /* A TID in transmit mode 6 ends its exchange when it asks to (its
     * second flag word) or the sequence was marked for it. */
    if (t0 != nullptr && WAL_TID_KIND(t0) == WAL_TID_KIND_MODE6 &&
        ((t0->flags2 & WAL_TID_F2_MODE6_END) || (seq->seq_ctrl_flags & SEQ_F_MODE6_END)))
        return leave(7);
    // iteration counts from 0, so with a round_count of 4 iteration 3 may still go round and
    // iteration 4 may not.
    if (c == nullptr || st->iteration >= c->round_count)
        return leave(0);
    if (seq->seq_ctrl_flags & SEQ_F_STOP_USER)
        return leave(0);
    // When rounds are counted per peer, the peers still to be served decide and SEQ_F_BOUNDED_END
    // is not looked at.
    if (c->flags1 & SCHED_CMD_F1_PER_PEER_ROUNDS) {
        if (c->peer_count <= seq->peer_index)
            return leave(0);
    } else if (seq->seq_ctrl_flags & SEQ_F_BOUNDED_END) {
        return leave(0);
    }
    if (seq->seq_ctrl_flags & SEQ_F_END_CODE7)
        return leave(7);
    // Until the interrupt path has reaped a command there is no result to judge by, so the checks
    // for a drained or paused TID and for free descriptors are left out and the loop goes on.
    if (st->seq_cmds_reaped_isr == 0)
        return 0;
    /* A data schedule's TID with nothing left queued is drained. */
    if (t0 != nullptr && c->sched_seq_type == 0 && !(c->flags1 & SCHED_CMD_F1_PER_PEER_ROUNDS) &&
        tx_send_tid_queue_depth(t0, 0) == 0 && TID_NUM_MPDUS_PENDING(t0) == 0) {
        wal_tid_word_or(t0, &t0->sched_state, WAL_TID_SS_DRAINED);
        g_tx_seq_loop.drained++;
        g_tx_seq_loop.last_drain_us = cmnos_time_us();
        return leave(0);
    }
    /* A paused TID goes no further unless the schedule allows it. */
    if (t0 != nullptr && (__atomic_load_n(&t0->sched_state, __ATOMIC_SEQ_CST) & WAL_TID_SS_PAUSED) &&
        !(c->cmd_flags & SCHED_CMD_B_ALLOW_PAUSED))
        return leave(0);
    if (seq->seq_ctrl_flags & SEQ_F_ALL_DESC)
        return 0;
    // Every usable descriptor is with the hardware, so another round would have none to post with.
    if ((uint32_t)(st->seq_cmds_posted - st->seq_cmds_reaped_isr) == st->desc_usable)
        return leave(0);
    return 0;
}

/* ---- held PPDUs --------------------------------------------------------------------------------------- */

uint32_t tx_seq_post_held_ppdus(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, void *arg)
{
    (void)arg;
    seq_state *st = &seq->state;
    if (st->post_state == 1)
        return TX_SEQ_POST_REFUSED;
    if (st->post_state != 2)
        return TX_SEQ_POST_OK;
    if (seq->ppdu_head == nullptr)
        return TX_SEQ_POST_NO_ROOM;
    uint32_t posted = 0;
    tx_send_ctx *ctx = tx_send_ctx_get(pdev);
    for (tx_ppdu *p = seq->ppdu_head; p != nullptr; p = p->next)
        if (!(p->flags & TX_PPDU_F_IN_HWQ)) {
            tx_send_ppdu_to_hwq(pdev, ctx, txq, p, first_tid(seq));
            posted++;
        }
    if (posted == 0)
        return TX_SEQ_POST_NO_ROOM;
    st->held_count = 0;
    st->held_word = 0;
    st->post_state = 0;
    return TX_SEQ_POST_OK;
}

/* ---- the interrupt path's continuation --------------------------------------------------------------- */

uint32_t tx_seq_post_next_selfgen(wal_pdev *pdev, wal_txq *txq, seq_state *st, seq_ctrl *seq, sched_cmd *cmd,
                                  uint32_t status_flags)
{
    if (!(status_flags & TX_SEQ_NEXT_F_CONT))
        return 1;
    if (seq == nullptr || st == nullptr || txq == nullptr)
        return 0;
    // The command about to be posted is counted in, and the byte cast keeps the difference right
    // when the counters wrap. With 3 posted and 2 reaped the result is 2, so a post_batch of 2
    // stops here and one of 3 goes on.
    const uint32_t in_flight = (uint32_t)(uint8_t)(st->seq_cmds_posted - st->seq_cmds_reaped_isr) + 1u;
    if (seq->post_batch <= in_flight || st->seq_cmd_indx_next > 11 || st->seq_cmd_indx_next >= seq->seq_len)
        return 0;
    // PPDU, loop, jump and end entries are not handled here; they are left in place for
    // tx_send_seq_trig_isr_done.
    if (SEQ_CMD_TYPE(seq->cmds[st->seq_cmd_indx_next][0]) > SEQ_CMD_SELFGEN_LAST)
        return 0;
    const uint8_t at = st->seq_cmd_indx_next;
    const uint32_t idx = tx_seq_get_curr_seq_ctrl_cmd_index(seq, nullptr);
    st->seq_cmds_posted++;
    const uint32_t nx = st->seq_cmd_indx_next;
    // A loop entry next means this command closes the round. If no further round can follow,
    // SEQ_F_STOP is set already before the post.
    if (cmd != nullptr && nx < seq->seq_len && SEQ_CMD_TYPE(seq->cmds[nx][0]) == SEQ_CMD_LOOP) {
        const bool whole = (cmd->flags1 & (SCHED_CMD_F1_ROUND_WHOLE)) != 0;
        if (bounded(cmd)) {
            // With round_count 4 and no whole rounds, iteration 3 is the last. The remaining time
            // must also exceed what is needed: with 300 µs per command and a batch of 2, 600 µs
            // left stops the sequence and 601 does not.
            const uint32_t last = whole ? cmd->round_count : cmd->round_count - 1u;
            const uint64_t need = (uint64_t)cmd->txtime_us * (whole ? 1u : seq->post_batch);
            if ((int32_t)st->iteration >= (int32_t)last || cmd->txop_cur <= need)
                seq->seq_ctrl_flags |= SEQ_F_STOP;
        } else if ((cmd->flags1 & SCHED_CMD_F1_MULTI_PPDU_ALT) && (int32_t)st->iteration >= cmd->round_count - 1) {
            seq->seq_ctrl_flags |= SEQ_F_STOP;
        }
    }
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    const uint32_t r = g_tx_seq_post_ops.post_selfgen(pdev, seq, txq, idx);
    if (r != TX_SEQ_POST_OK) {
        /* A command that did not go out is not waited for: the sequence
         * ends with the statuses of those that did. */
        st->seq_cmds_posted--;
        st->seq_cmd_indx_next = at;
        seq->seq_ctrl_flags |= SEQ_F_STOP;
        tx_send_trace_seq_post(pdev, txq, seq, 6, r == TX_SEQ_POST_NO_ROOM ? 17u : 2u);
        return 0;
    }
    seq->last_cmd_type = (uint8_t)SEQ_CMD_TYPE(seq->cmds[idx][0]);
    if (sp != nullptr)
        sp->isr_posts++;
    tx_send_trace_seq_post(pdev, txq, seq, 6, 0);
    /* The kick follows the post: the hardware takes the ring up to the
     * command just written, so a sequence whose last command goes out
     * from here (the ranging sequence's report after its first batch)
     * still gets its status and ends. */
    tx_send_trig_hwsch_cmd_ring(pdev, txq, seq);
    return 0;
}

// Takes the PPDU prepared in hold when SEQ_F_HELD_PPDUS is set, and builds one in the ordinary way
// otherwise. An empty hold gives NO_ROOM and leaves the flag set.
uint32_t tx_seq_post_or_hold_ppdu(wal_pdev *pdev, wal_txq *txq, user_info *user, tx_send_ctx *ctx, seq_ctrl *seq,
                                  tx_seq_user_hold *hold, uint32_t cmd_index)
{
    if (!(seq->seq_ctrl_flags & SEQ_F_HELD_PPDUS))
        return g_tx_seq_post_ops.post_ppdu(pdev, seq, nullptr, txq, cmd_index);
    tx_ppdu *p = hold != nullptr ? hold->ppdu : nullptr;
    if (p == nullptr)
        return TX_SEQ_POST_NO_ROOM;
    p->cmd_idx = (uint8_t)cmd_index;
    p->seq = seq;
    __atomic_fetch_or(&p->flags, TX_PPDU_S_HELD, __ATOMIC_SEQ_CST);
    // The PPDU's own link is ended before it is joined to the list, so a walk along the list never
    // runs on into an old link. The tail link then moves to the new element.
    p->next = nullptr;
    *seq->ppdu_tail_link = p;
    seq->ppdu_tail_link = &p->next;
    tx_send_ppdu_to_hwq(pdev, ctx, txq, p, user != nullptr ? user->ptid : nullptr);
    // The PPDU now belongs to the sequence's list. Emptying the hold and clearing the flag keep it
    // from being posted a second time.
    hold->ppdu = nullptr;
    hold->mpdus = 0;
    hold->bytes = 0;
    tx_seq_pdev *sp = tx_seq_pdev_get(ctx);
    if (sp != nullptr)
        sp->held_posts++;
    seq->seq_ctrl_flags &= ~SEQ_F_HELD_PPDUS;
    return TX_SEQ_POST_OK;
}

namespace {

/* A user's TID in cleanup ends the sequence after this PPDU. */
bool user_in_cleanup(const seq_ctrl *seq)
{
    // Looks at every user, not just the first, since one PPDU may carry frames of several TIDs.
    for (uint32_t u = 0; u < seq->num_users && seq->users != nullptr; u++) {
        const wal_tid *t = seq->users[u];
        const wal_tidq *tq = t != nullptr && t->tx != nullptr ? t->tx->tidq : nullptr;
        if (tq != nullptr && (__atomic_load_n(&tq->flush_reasons, __ATOMIC_SEQ_CST) & WAL_TID_FLUSH_R_CLEANUP))
            return true;
    }
    return false;
}

/* The PPDU command idx from the interrupt path: posted under the post
 * lock, then the queue kicked; a refusal takes the index back. */
uint32_t isr_post_ppdu(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, uint32_t idx, uint32_t type)
{
    seq_state *st = &seq->state;
    tx_send_ctx *ctx = tx_send_ctx_get(pdev);
    tx_seq_pdev *sp = tx_seq_pdev_get(ctx);
    if (sp != nullptr)
        kora_mutex_lock(&sp->post_lock);
    // A multi-user command may use the PPDU held ready for it; a data command is built anew. The
    // post lock keeps this apart from a PPDU post on "WLAN TAC0", and it is released before the
    // kick.
    const uint32_t r = type == SEQ_CMD_PPDU_MU
                           ? tx_seq_post_or_hold_ppdu(pdev, txq, &seq->uinfo[0], ctx, seq, &seq->hold, idx)
                           : g_tx_seq_post_ops.post_ppdu(pdev, seq, nullptr, txq, idx);
    if (sp != nullptr)
        kora_mutex_unlock(&sp->post_lock);
    if (r != TX_SEQ_POST_OK) {
        // The index goes back to the refused command, the sequence is marked to stop and the
        // refusal becomes its completion status, so the next interrupt does not try again.
        st->seq_cmd_indx_next = (uint8_t)idx;
        seq->seq_ctrl_flags |= SEQ_F_STOP;
        st->seq_completion_status = (int8_t)r;
        tx_send_trace_seq_post(pdev, txq, seq, 6, r == TX_SEQ_POST_NO_ROOM ? 17u : 2u);
        return r;
    }
    st->seq_cmds_posted++;
    seq->last_cmd_type = (uint8_t)type;
    if (sp != nullptr)
        sp->isr_posts++;
    tx_send_trace_seq_post(pdev, txq, seq, 6, 0);
    tx_send_trig_hwsch_cmd_ring(pdev, txq, seq);
    return TX_SEQ_POST_OK;
}

}  // namespace

// Continues a running sequence after one of its commands completed, posting at most one more. It
// returns 1 when the sequence is not in progress or the status does not let it continue, otherwise
// 0 or the code of a refused PPDU post.
uint32_t tx_send_seq_trig_isr_done(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, isr_status *e, uint32_t status_flags)
{
    if (seq == nullptr || txq == nullptr)
        return 1;
    seq_state *st = &seq->state;
    tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_ISR_DONE, 0);
    if (st->seq_completion_status != WAL_TX_ISR_SCHED_IN_PROGRESS || !(status_flags & TX_SEQ_NEXT_F_CONT)) {
        tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_ISR_END, 1);
        return 1;
    }
    /* The stops a status asks for: nothing more is posted. */
    int8_t stop = WAL_TX_ISR_SCHED_IN_PROGRESS;
    // A stop asked for by the status entry goes before a TID in cleanup; the first ends the
    // sequence with status 3, the second with 0.
    if (e != nullptr && (e->flags & SEQ_ISR_EF_STOP_3))
        stop = 3;
    else if (user_in_cleanup(seq))
        stop = 0;
    if (stop != WAL_TX_ISR_SCHED_IN_PROGRESS) {
        st->seq_completion_status = stop;
        seq->seq_ctrl_flags |= SEQ_F_STOP;
        tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
        if (sp != nullptr)
            sp->isr_stops++;
        tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_ISR_END, 2u + (uint32_t)stop);
        return 0;
    }
    uint32_t result = 0;
    /* Each entry is looked at once at most: a list whose jumps lead only
     * to each other posts nothing. */
    for (uint32_t steps = 0; steps <= WAL_TXSEND_MAX_SEQLEN; steps++) {
        if ((seq->seq_ctrl_flags & SEQ_F_STOP) || st->seq_cmd_indx_next >= seq->seq_len)
            break;
        // Remembered because the walk moves the index, and a self-generated command has to be
        // found again by tx_seq_post_next_selfgen, which walks by itself.
        const uint8_t at = st->seq_cmd_indx_next;
        const uint32_t idx = tx_seq_get_curr_seq_ctrl_cmd_index(seq, nullptr);
        const uint32_t w0 = seq->cmds[idx][0];
        const uint32_t type = SEQ_CMD_TYPE(w0);
        if (type == SEQ_CMD_JUMP) {
            st->seq_cmd_indx_next = (uint8_t)SEQ_CMD_TARGET(w0);
            continue;
        }
        if (type == SEQ_CMD_LOOP) {
            uint32_t code = 0;
            // When the check says to leave, the index is not touched: the walk has already moved
            // it past the loop entry.
            if (tx_seq_pre_post_check(st, seq, nullptr, &code) == 0)
                st->seq_cmd_indx_next = (uint8_t)SEQ_CMD_TARGET(w0);
            continue;
        }
        if (type == SEQ_CMD_END) {
            // The index stays on the end entry, so another call arrives here again and does not
            // run off the list.
            st->seq_cmd_indx_next = (uint8_t)idx;
            break;
        }
        if (type == SEQ_CMD_PPDU_DATA || type == SEQ_CMD_PPDU_MU) {
            result = isr_post_ppdu(pdev, txq, seq, idx, type);
            break;
        }
        /* A self-generated command: the continuation takes it itself. */
        st->seq_cmd_indx_next = at;
        // A command of type 3 carries a user number. One for a user the sequence does not have is
        // not posted, and the index stays on it.
        if (type != 3u || SEQ_CMD_PARAM(w0) < seq->num_users)
            (void)tx_seq_post_next_selfgen(pdev, txq, st, seq, seq->sched_cmd, status_flags);
        break;
    }
    tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_ISR_END, 0);
    return result;
}

/* ---- the post ------------------------------------------------------------------------------------------ */

namespace {

/* Step 3: the timed start of the sequence's slot. */
void timed_start(wal_pdev *pdev, wal_txq *txq, const sched_cmd *c, tx_seq_pdev *sp)
{
    const uint32_t qt = (uint32_t)txq->txqid;
    // The slot follows the queue type: 13 has slot 0, 15 has slot 4 or 5 according to link_sel,
    // and the others share slot 1.
    const uint32_t slot = qt == 13 ? 0u : qt == 15 ? (c->link_sel != 0 ? 5u : 4u) : 1u;
    // Several sequences may belong to one start time. The window is programmed for the first of
    // them and left alone for the rest, as a second call would set the delay anew from the present
    // moment.
    if (sp->slot_set[slot] && sp->slot_start[slot] == (uint32_t)c->start_tsf)
        return;
    const uint64_t tsf = whal_get_tsf64(pdev->whal, 1);
    /* The difference is signed: a start already past is 32 µs from now. */
    const int64_t left = (int64_t)(c->start_tsf - tsf);
    const uint32_t delay = left > (int64_t)TX_TIMING_MIN_US ? (uint32_t)left : TX_TIMING_MIN_US;
    whal_xmit_set_queue_tx_window(pdev->whal, slot, delay, TX_TIMING_DEFAULT_US);
    sp->slot_start[slot] = (uint32_t)c->start_tsf;
    sp->slot_set[slot] = 1;
    // The other queue types have a start window only; what follows gives type 15 its end as well,
    // in window 6 or 7.
    if (qt != 15)
        return;
    // An end already past becomes an offset of 0, as the negative difference would turn into a
    // huge unsigned one.
    const int64_t end_left = (int64_t)(c->end_tsf - tsf);
    const uint32_t end_off = end_left > 0 ? (uint32_t)end_left : 0u;
    (void)whal_xmit_set_queue_window(pdev->whal, c->link_sel != 0 ? 7u : 6u, delay, end_off);
    // On a change of link_sel the slot of the other selection is set too: with what is left of the
    // previous command's time if that has not run out, else with zeros. The new selection and end
    // are then kept for the next change.
    if (c->link_sel != sp->saved_sel) {
        const uint32_t other = c->link_sel != 0 ? 4u : 5u;
        const int64_t saved_left = (int64_t)(sp->saved_end - tsf);
        if (saved_left > 0)
            (void)whal_xmit_set_queue_window(pdev->whal, other, (uint32_t)saved_left, end_off);
        else
            whal_xmit_set_queue_tx_window(pdev->whal, other, 0, 0);
        sp->saved_sel = c->link_sel;
    }
    sp->saved_end = c->end_tsf;
}

// Brings the progress of a sequence to its start. Setting the status to in progress is what makes
// this happen once, since tx_seq_send_post_ppdu calls it whenever the status is anything else.
// post_state, desc_usable and the control flags are not touched.
void first_post_reset(seq_ctrl *seq)
{
    seq_state *st = &seq->state;
    st->seq_cmd_indx_next = st->seq_cmds_posted = st->seq_cmds_reaped_isr = st->seq_cmds_reaped_dsr = 0;
    st->seq_completion_status = WAL_TX_ISR_SCHED_IN_PROGRESS;
    st->repost_count = st->iteration = st->repost_limit = 0;
    st->users_done = st->user_cursor = 0;
    st->held_word = 0;
    st->sched_ref = 0;
    memset(st->ts, 0, sizeof(st->ts));
    st->misc = 0;
    st->bw_update_pending = 1;
    // The command's remaining time starts again from its full allowance; tx_seq_post_next_selfgen
    // compares it with the time another round needs.
    if (seq->sched_cmd != nullptr)
        seq->sched_cmd->txop_cur = seq->sched_cmd->txop_us;
    seq->post_flags = (uint8_t)(seq->post_flags & ~SEQ_PF_MONITORED);
}

}  // namespace

// Posts from "WLAN TAC0" and from the interrupt path both go through this table, so replacing an
// entry changes both.
tx_seq_post_ops g_tx_seq_post_ops = {tx_send_post_ppdu, tx_send_selfgen_post};

namespace {

// Posts one command and returns the post's code. PPDU posts take the post lock, which the
// interrupt path uses too; self-generated ones do not.
uint32_t post_one(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t idx)
{
    const uint32_t type = SEQ_CMD_TYPE(seq->cmds[idx][0]);
    const sched_cmd *c = seq->sched_cmd;
    if (type > SEQ_CMD_SELFGEN_LAST) {
        tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
        if (sp != nullptr)
            kora_mutex_lock(&sp->post_lock);
        const uint32_t r = g_tx_seq_post_ops.post_ppdu(pdev, seq, nullptr, txq, idx);
        if (sp != nullptr)
            kora_mutex_unlock(&sp->post_lock);
        // A failure after the first round of a stop-on-fail schedule cuts round_count to 1, so the
        // next loop check leaves. BOUNDED tells the caller that this is an end and not a shortage.
        if (r != TX_SEQ_POST_OK && (c->flags1 & SCHED_CMD_F1_STOP_ON_FAIL) && seq->state.iteration != 0) {
            seq->sched_cmd->round_count = 1;
            return TX_SEQ_POST_BOUNDED;
        }
        return r;
    }
    return g_tx_seq_post_ops.post_selfgen(pdev, seq, txq, idx);
}

}  // namespace

// Posts up to max_cmds commands of a sequence, lists it on its queue and kicks the hardware. It
// returns OK, the code of the command that was refused, BOUNDED when a failure ended the rounds,
// or NOTHING without a command or a usable descriptor. Even with a refusal code earlier commands
// of the batch may be out, so the code does not mean that the sequence is idle.
uint32_t tx_seq_send_post_ppdu(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t max_cmds, uint32_t no_queue)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    sched_cmd *c = seq->sched_cmd;
    seq_state *st = &seq->state;
    if (sp == nullptr || c == nullptr)
        return TX_SEQ_POST_NOTHING;
    sp->posts++;
    tx_send_trace_seq_post(pdev, txq, seq, 3, 0);
    /* 1: descriptors. */
    if (!(seq->seq_ctrl_flags & SEQ_F_ALL_DESC)) {
        // Tried again at each post until the sequence has all its descriptors. Fewer will do, as
        // the batch is cut to desc_usable; the post gives up when all the usable ones are in
        // flight.
        if (tx_send_alloc_seq_ppdus(seq, sp))
            seq->seq_ctrl_flags |= SEQ_F_ALL_DESC;
        else if ((uint32_t)(st->seq_cmds_posted - st->seq_cmds_reaped_isr) == st->desc_usable) {
            seq->seq_ctrl_flags |= SEQ_F_STOP;
            return TX_SEQ_POST_NOTHING;
        }
    }
    /* 3: the timed start. */
    if (st->post_state != 1 && (c->timing_flags & SCHED_CMD_T_START_TIME) && pdev->whal != nullptr)
        timed_start(pdev, txq, c, sp);
    /* 4: the first post. */
    if (st->seq_completion_status != WAL_TX_ISR_SCHED_IN_PROGRESS)
        first_post_reset(seq);
    /* 5 and 7: the batch. */
    if (st->desc_usable < max_cmds)
        seq->post_batch = st->desc_usable;
    uint32_t result = TX_SEQ_POST_OK;
    bool kicked = false, any = false;
    /* Once the sequence's first post filled its PPDUs, the frames its
     * users took are off their TIDs: the scheduler may offer what is left
     * to other commands (the command's claims go). */
    const bool first = st->seq_cmds_posted == 0;
    // A held sequence has its PPDUs built already, so they are handed over and the list is not
    // walked again.
    if (st->post_state == 2) {
        result = tx_seq_post_held_ppdus(pdev, txq, seq, nullptr);
        any = result == TX_SEQ_POST_OK;
    } else {
        // The batch is the smaller of what was asked for and what has a descriptor: max_cmds 4
        // with desc_usable 2 walks two commands.
        const uint32_t n = (max_cmds < st->desc_usable ? max_cmds : st->desc_usable) & 0xFFu;
        for (uint32_t round = 0; round < n; round++) {
            uint32_t idx = tx_seq_get_curr_seq_ctrl_cmd_index(seq, nullptr);
            uint32_t type = SEQ_CMD_TYPE(seq->cmds[idx][0]);
            if (type == SEQ_CMD_LOOP) {
                uint32_t code = 0;
                if (tx_seq_pre_post_check(st, seq, nullptr, &code) == 0) {
                    const uint32_t tgt = SEQ_CMD_TARGET(seq->cmds[idx][0]);
                    st->seq_cmd_indx_next = (uint8_t)tgt;
                    const uint32_t t = c->sched_seq_type;
                    // The round entered now is the last when iteration + 1 reaches round_count,
                    // for example 3 of 4. For these bounded schedule types the stop is set at
                    // once, before its commands are posted.
                    if ((t == 0 || (t >= 7 && t <= 10) || t == 16) && bounded(c) && tgt < seq->seq_len &&
                        SEQ_CMD_TYPE(seq->cmds[tgt][0]) != 5u && st->iteration + 1u >= c->round_count)
                        seq->seq_ctrl_flags |= SEQ_F_STOP;
                }
                // Either the loop's target or, when the loop was left, the entry after it.
                idx = tx_seq_get_curr_seq_ctrl_cmd_index(seq, nullptr);
                type = SEQ_CMD_TYPE(seq->cmds[idx][0]);
            }
            if (type == SEQ_CMD_JUMP) {
                st->seq_cmd_indx_next = (uint8_t)SEQ_CMD_TARGET(seq->cmds[idx][0]);
                idx = tx_seq_get_curr_seq_ctrl_cmd_index(seq, nullptr);
                type = SEQ_CMD_TYPE(seq->cmds[idx][0]);
            }
            if (type == SEQ_CMD_END) {
                // The end entry is kept as the next one, so a later post finds it again instead of
                // walking past the list.
                st->seq_cmd_indx_next = (uint8_t)idx;
                if (any)
                    result = TX_SEQ_POST_OK;
                break;
            }
            const uint32_t nx = st->seq_cmd_indx_next;
            if (nx < seq->seq_len && SEQ_CMD_TYPE(seq->cmds[nx][0]) == SEQ_CMD_LOOP &&
                (c->flags1 & (SCHED_CMD_F1_MULTI_PPDU | SCHED_CMD_F1_MULTI_PPDU_ALT)) &&
                c->round_count <= st->iteration)
                seq->seq_ctrl_flags |= SEQ_F_STOP;
            // A user asked to stop, but the round is completed first: the stop is set at commands
            // of type 16 and 17 and at the type 3 command of the last user, whose number is
            // num_users less one.
            if ((type == 16 || type == 17 || (type == 3 && SEQ_CMD_PARAM(seq->cmds[idx][0]) + 1u == seq->num_users)) &&
                (seq->seq_ctrl_flags & SEQ_F_STOP_USER))
                seq->seq_ctrl_flags |= SEQ_F_STOP;
            if (g_wal_tx_seq_cfg.dbg & 1u) {
                const sched_user_rec *u = c->users;
                WLAN_LOG(TX_SEQ_LOG_MODULE,
                         TX_SEQ_LOG_INFO,
                         "tx_seq_send_post_ppdu: peer_id %d tid_num %d\n",
                         u != nullptr ? u->sw_peer_id : 0xFFFFu,
                         u != nullptr ? u->tid_num : 0xFFu);
            }
            tx_send_trace_seq_post(pdev, txq, seq, 5, 0);
            const uint32_t r = post_one(pdev, seq, txq, idx);
            tx_send_trace_seq_post(pdev, txq, seq, 6, r == TX_SEQ_POST_OK ? 0u : r == TX_SEQ_POST_NO_ROOM ? 17u : 2u);
            if (r == TX_SEQ_POST_BOUNDED) {
                if (any && first)
                    sched_algo_cmd_claims_release(c);
                return r;
            }
            if (r == TX_SEQ_POST_OK) {
                any = true;
                st->seq_cmds_posted++;
                seq->last_cmd_type = (uint8_t)type;
                // A non-zero post_state means that the PPDUs are built but held back. The first
                // success moves it to 2, the state in which tx_seq_post_held_ppdus hands them
                // over, and from the second command on early kicks are ruled out.
                if (st->post_state != 0) {
                    if (st->post_state == 2 && st->seq_cmds_posted > 1)
                        seq->seq_ctrl_flags |= SEQ_F_NO_EARLY_KICK;
                    st->post_state = 2;
                    tx_send_trace_seq_post(pdev, txq, seq, 4, 0);
                }
                // In a batch of one or two commands the hardware is started after each post
                // instead of at the end. kicked then spares the final kick.
                if (n <= 2 && !(seq->seq_ctrl_flags & (1u | SEQ_F_NO_EARLY_KICK)) && st->post_state == 0) {
                    tx_send_trig_hwsch_cmd_ring(pdev, txq, seq);
                    kicked = true;
                }
                continue;
            }
            result = r;
            // Nothing is out, so the sequence is put back to its start. Status 0 is not in
            // progress, which makes the next call run first_post_reset again.
            if (!any) {
                st->seq_completion_status = 0;
                st->seq_cmd_indx_next = 0;
                st->post_state = 0;
                tx_send_trace_seq_post(pdev, txq, seq, 4, r);
                return r;
            }
            // Commands posted before the refusal stay out: the sequence is still listed and kicked
            // below, and the refusal's code is returned.
            break;
        }
        if (n == 0)
            result = TX_SEQ_POST_OK;
    }
    if (any && first)
        sched_algo_cmd_claims_release(c);
    /* 8 and 9. */
    if (st->post_state != 0)
        return result;
    if (!(seq->post_flags & SEQ_PF_NO_QUEUE)) {
        // no_queue keeps a sequence that is on the list already from being pushed twice, which
        // would tie its link to itself.
        if (no_queue == 0)
            tx_seq_list_push_head(txq, seq);
        txq->cur_seq = seq;
    }
    // The kick is left out when an early one was made or when the post was refused with nothing
    // out.
    if (!kicked && !(!any && result != TX_SEQ_POST_OK))
        tx_send_trig_hwsch_cmd_ring(pdev, txq, seq);
    /* The kick may have completed a command already: its PPDU-done waits
     * for this mark. */
    __atomic_store_n(&seq->posted, (uint8_t)1, __ATOMIC_SEQ_CST);
    // Comes after the posted mark, so that the interrupt side finds the mark set when it takes up
    // what it had put off.
    tx_send_isr_post_done(pdev);
    tx_send_trace_seq_post(pdev, txq, seq, 4, 0);
    return result;
}

/* ---- release of every pending sequence ---------------------------------------------------------------- */

void wal_tx_seq_release_all(wal_pdev *pdev)
{
    tx_send_ctx *ctx = tx_send_ctx_get(pdev);
    if (ctx == nullptr || ctx->seq == nullptr)
        return;
    /* The status processor runs on its own thread and walks the PPDU lists
     * freed here: it is held off between two of its runs, so that a
     * hardware status for a released sequence comes to a run that finds no
     * PPDU for it rather than to one that matched the PPDU before it went.
     * The PPDUs the hardware still holds are remembered first: their
     * statuses end without a PPDU-done and without a reset. */
    tx_send_isr_run_lock(pdev);
    for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++) {
        const uint32_t hwq = ctx->hwq.hwq[p];
        if (hwq >= WAL_TX_HWQS)
            continue;
        wal_txq *q = &ctx->hwqs[hwq];
        seq_ctrl *s = q->seq_head;
        if (s == nullptr)
            continue;
        // The list is taken off the queue before its members are released, because tx_seq_flush
        // does not unlink them and the queue would otherwise point at elements already back in the
        // pool.
        q->seq_head = nullptr;
        q->seq_tail = &q->seq_head;
        q->cur_seq = nullptr;
        while (s != nullptr) {
            // Read before the flush: afterwards the element is back in the pool and may be taken
            // and linked elsewhere.
            seq_ctrl *next = s->next_seq;
            s->next_seq = nullptr;
            // The ids have to be noted while the PPDU records still exist, as tx_seq_flush frees
            // them.
            tx_seq_released_note(q, s);
            tx_seq_flush(q, s);
            s = next;
        }
    }
    tx_send_isr_run_unlock(pdev);
}
