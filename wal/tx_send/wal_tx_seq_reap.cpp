/*
 * The end of a transmit sequence (see wal_tx_seq.h): the reap of each
 * status of a sequence on "WLAN TAC0", the completion record of the
 * finished schedule command, the release of the sequence to its pool, the
 * completion of the finished sequences at the head of the queue and the
 * repost of a head sequence that must run again.
 *
 * The completion DSR (tx_send_completion_dsr_hdlr) hands each PPDU-done
 * element that names a sequence to tx_send_seq_trig_dsr_done through
 * tx_send_seq_done; the sequence's last status reports the schedule
 * command with tx_seq_trace_sched_complete (a 64-byte record in a kind-1
 * entry of the scheduler completion ring) and gives the element back.
 *
 * The release of a sequence completes the PPDUs still on its list
 * (tx_send_complete_seq_ppdus): the hardware queue's counts go back, and
 * the MPDUs of users whose status no DSR element took (a PPDU's own MPDU
 * list) go to their owner thread with the completion code of the PPDU's
 * status, where they are handed back to the host.
 *
 * What they do not do: keep a completed sequence parked for reuse, or hand
 * a multi-link slot pair over to its partner.
 *
 * Runs on "WLAN TAC0"; the pool, the slot records and the sequence list
 * change under the queue mutex or on that thread alone.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_seq_testing.h"

namespace {

uint32_t ctx_flags(const wal_pdev *pdev)
{
    const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    return c != nullptr ? __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) : 0u;
}

bool no_flag_types(uint32_t t) { return (t >= 7 && t <= 10) || (t >= 12 && t <= 14); }

/* The PPDU type bits of a descriptor: the top five bits of its type word. */
uint32_t ppdu_type_bits(const tx_ppdu *p)
{
    if (p == nullptr || p->desc == nullptr)
        return 0;
    uint32_t w = 0;
    memcpy(&w, p->desc + 24, 4);
    return w >> 27;
}

void fill_times(tx_seq_compl_rec *rec, const seq_ctrl *seq)
{
    for (uint32_t i = 0; i < 4; i++) {
        rec->ts[i][0] = (uint32_t)seq->state.ts[i];
        rec->ts[i][1] = (uint32_t)(seq->state.ts[i] >> 32);
    }
}

}  // namespace

void tx_send_seq_trig_dsr_done(wal_pdev *pdev, wal_txq *txq, const tx_seq_status_rec *st)
{
    seq_ctrl *seq = st->seq;
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    if (seq == nullptr || sp == nullptr)
        return;
    seq_state *s = &seq->state;
    tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_REAP, 0);
    if (st->flags & TX_SEQ_ST_COUNT)
        s->seq_cmds_reaped_dsr++;
    if (!(st->flags & TX_SEQ_ST_LAST)) {
        tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_REAP_MORE, 6);
        return;
    }
    sp->reaped++;
    if (s->repost_count != 0)
        sp->repost_hist[(s->repost_count > 10 ? 10u : s->repost_count) - 1u]++;
    sched_cmd *cmd = seq->sched_cmd;
    if (cmd == nullptr) {
        sp->no_sched_cmd++;
        cmnos_error_trace_record();
    }
    {
        const struct seq_state *seq_state = s;
        A_ASSERT(seq_state->seq_cmds_posted == seq_state->seq_cmds_reaped_isr);
        A_ASSERT(seq_state->seq_cmds_reaped_dsr == seq_state->seq_cmds_reaped_isr);
    }
    const bool flush = (st->flags & TX_SEQ_ST_FLUSH) != 0;
    if (flush)
        s->seq_completion_status = 5;
    tx_send_trace_seq_tries(pdev, txq, seq);
    tx_seq_compl_rec rec{};
    if ((st->rec_flags & (1u << 4)) && cmd != nullptr && (cmd->flags1 & (1u << 30)))
        rec.flags |= 0x40u;
    rec.mode_class = 3;
    rec.ppdu_type_bits = ppdu_type_bits(st->ppdu);
    fill_times(&rec, seq);
    if (st->ppdu != nullptr && (s->iteration == 1 || s->repost_count == 0) && rec.ppdu_type_bits == 7) {
        rec.flags |= TX_SEQ_COMPL_F_PPDU_TYPE7;
        uint32_t w = 0;
        if (st->ppdu->desc != nullptr)
            memcpy(&w, st->ppdu->desc + 24, 4);
        const uint32_t code = (w >> 18) & 0xFFu;
        rec.mode_class = (code == 5 || code == 7) ? 0u : (code == 14 || code == 52) ? 1u : code == 38 ? 2u : 3u;
    }
    const uint32_t type = cmd != nullptr ? cmd->sched_seq_type : 0u;
    if (!no_flag_types(type)) {
        if (s->repost_count == 0)
            rec.flags |= TX_SEQ_COMPL_F_NEVER_REPOSTED;
        else if (s->repost_count == s->repost_limit)
            rec.flags |= TX_SEQ_COMPL_F_REPOST_LIMIT;
    }
    tx_seq_list_unlink(txq, seq);
    const bool aborting = seq->abort_seq != 0;
    /* Parking is not kept: the sequence goes back to its pool. */
    seq->posted = 0;
    seq->seq_ctrl_flags |= WAL_TX_SEQ_CTRL_COMPLETE;
    tx_seq_release(sp, txq, seq);
    if (aborting)
        rec.flags |= TX_SEQ_COMPL_F_ABORT;
    if (flush)
        rec.flags |= TX_SEQ_COMPL_F_FLUSH;
    rec.status_word = st->status_word;
    tx_seq_trace_sched_complete(txq, (uint32_t)(uintptr_t)cmd, rec.flags, &rec);
    (void)tx_seq_complete_pending(pdev, txq);
    sp->completed++;
}

uint32_t tx_seq_check_repost_allowed(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq)
{
    (void)pdev;
    (void)txq;
    if (seq->abort_seq != 0)
        return 0;
    for (uint32_t u = 0; u < seq->num_users; u++) {
        const wal_tid *t = seq->users != nullptr ? seq->users[u] : nullptr;
        if (t == nullptr)
            continue;
        /* The cleanup flush reasons, as the command check reads them; the
         * TID's flag word has other meanings for the same bits. */
        const wal_tidq *tq = t->tx != nullptr ? t->tx->tidq : nullptr;
        if (tq != nullptr && (__atomic_load_n(&tq->flush_reasons, __ATOMIC_SEQ_CST) & WAL_TID_FLUSH_R_CLEANUP))
            return 0;
        if ((t->byte_flags | t->flag_byte5) & (1u << 3))
            return 0;
    }
    return 1;
}

uint32_t tx_send_seq_post_next_seq_ctrl(wal_pdev *pdev, wal_txq *txq, sched_cmd **out)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    seq_ctrl *seq = txq->seq_head;
    const uint32_t f = ctx_flags(pdev);
    if (sp == nullptr || txq->cur_seq != nullptr || seq == nullptr || (seq->post_flags & 2u) ||
        (f & (TX_CTX_F_HOLD | TX_CTX_F_ABORT)) || seq->abort_seq != 0 || seq->posted)
        return 0;
    if (f & TX_CTX_F_DRAIN)
        return 0;
    tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_NEXT, 0);
    if (seq->hold_flag & 1u)
        return 0;
    if (seq->state.post_state == 0) {
        const struct seq_state *seq_state = &seq->state;
        A_ASSERT(seq_state->seq_completion_status != WAL_TX_ISR_SCHED_IN_PROGRESS);
    }
    tx_seq_list_unlink(txq, seq);
    *out = seq->sched_cmd;
    if (tx_seq_check_repost_allowed(pdev, txq, seq) == 0) {
        sp->repost_refused++;
        tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_REPOST, 7);
    } else {
        const uint32_t r = tx_seq_send_post_ppdu(pdev, seq, txq, seq->post_batch, 0);
        if (r == TX_SEQ_POST_NO_ROOM) {
            tx_seq_list_push_head(txq, seq);
            sp->repost_no_room++;
            tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_REPOST, 17);
            return 1;
        }
        if (r == TX_SEQ_POST_OK) {
            sp->reposted++;
            tx_send_trace_seq_post(pdev, txq, seq, TX_SEQ_TRACE_REPOST, 0);
            return 1;
        }
    }
    tx_seq_release(sp, txq, seq);
    sp->completed++;
    return 0;
}

uint32_t tx_seq_complete_pending(wal_pdev *pdev, wal_txq *txq)
{
    for (;;) {
        sched_cmd *cmd = nullptr;
        const uint32_t r = tx_send_seq_post_next_seq_ctrl(pdev, txq, &cmd);
        if (r != 0 || cmd == nullptr)
            return r;
        tx_seq_compl_rec rec{};
        rec.flags = TX_SEQ_COMPL_F_PENDING;
        rec.status_word = 0xFFFFFFFFu;
        rec.mode_class = 3;
        tx_seq_trace_sched_complete(txq, (uint32_t)(uintptr_t)cmd, rec.flags, &rec);
    }
}

/* ---- PPDU completion ----------------------------------------------------------------------- */

namespace {

/* The tx_comp_status of a PPDU by its status's completion code. */
uint32_t ppdu_comp(const tx_ppdu *p)
{
    if (p->fes_code == 0)
        return TX_COMP_FAIL;
    const uint32_t code = p->fes_code - 1u;
    return code == FES_CODE_OK ? TX_COMP_OK : code == FES_CODE_FLUSH ? TX_COMP_FLUSH : TX_COMP_FAIL;
}

uint32_t g_no_ppdu;
uint32_t g_no_user_ppdus; /* PPDUs released without per-user status */

/* The PPDU of a user left the hardware: the TID's count goes back (the
 * MPDUs a send-N queued into it left the TID's allowance when the post
 * queued them), and a held TID whose last PPDU it was is reported drained
 * to the pause unless a schedule command of it is still in flight (its
 * completion reports it then). */
void hw_count_put(wal_tid *tid)
{
    if (tid == nullptr)
        return;
    kora_mutex_lock(&tid->mutex);
    const uint32_t left = tid->hw_count != 0 ? __atomic_sub_fetch(&tid->hw_count, 1u, __ATOMIC_SEQ_CST) : 0u;
    kora_mutex_unlock(&tid->mutex);
    wal_peer *peer = tid->owner != nullptr ? tid->owner->peer : nullptr;
    if (left == 0 && peer != nullptr && tid->tx != nullptr && (tid->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT) &&
        wal_tid_tx_pause_state(tid) != TX_PAUSE_ACTIVE && __atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) == 0)
        _ar_wal_peer_tidq_empty(peer, tid);
}

/* The caller value of the record of a send-N's PPDU (requeue: not an
 * aborted sequence's): its frames settling when the air took them, else
 * 0.  Plain PPDUs never come here. */
uint32_t sendn_settling(wal_tid *tid, const tx_ppdu *ppdu, bool requeue)
{
    const uint32_t n = ppdu->mpdus.count;
    if (!requeue || ppdu_comp(ppdu) != TX_COMP_OK || ppdu->mpdus.head == nullptr || !tx_settle_add(tid, n))
        return 0;
    return TX_STATUS_FW_SETTLING | n;
}

}  // namespace

const user_info *tx_ppdu_user_info(const tx_ppdu *ppdu, uint32_t u)
{
    if (ppdu == nullptr)
        return nullptr;
    if (ppdu->user != nullptr)
        return static_cast<const user_info *>(ppdu->user);
    const auto *seq = static_cast<const seq_ctrl *>(ppdu->seq);
    if (seq == nullptr || u >= WAL_TX_SEQ_MAX_USERS || !seq->uinfo[u].valid)
        return nullptr;
    return &seq->uinfo[u];
}

sched_user_rec *tx_seq_sched_user_of(const seq_ctrl *seq, const wal_tid *tid)
{
    if (seq == nullptr || tid == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < seq->num_users && i < WAL_TX_SEQ_MAX_USERS; i++)
        if (sched_user_rec *u = seq->sched_user_tbl[i]; u != nullptr && u->tidq == tid)
            return u;
    return nullptr;
}

void tx_ppdu_tqm_settled(const tx_ppdu *ppdu, const wal_tid *tid, uint32_t n)
{
    if (ppdu == nullptr)
        return;
    sched_algo_user_tqm_settle(tx_seq_sched_user_of(static_cast<const seq_ctrl *>(ppdu->seq), tid), n);
}

void tx_send_complete_ppdu(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, tx_ppdu *ppdu, void *compl_rec)
{
    (void)txq, (void)compl_rec;
    if (ppdu == nullptr) {
        g_no_ppdu++;
        return;
    }
    const sched_cmd *cmd = seq->sched_cmd;
    const bool requeue = seq->abort_seq == 0 || (cmd != nullptr && (cmd->txq_id == 4 || cmd->txq_id == 16));
    for (uint32_t u = 0; u < seq->num_users && u < 32; u++) {
        if (!(ppdu->user_mask & (1u << u)))
            continue;
        ppdu->user_mask &= ~(1u << u);
        const auto *ui = static_cast<const user_info *>(ppdu->user);
        wal_tid *tid = ui != nullptr && ui->ptid != nullptr ? ui->ptid
                       : seq->users != nullptr              ? seq->users[u]
                                                            : nullptr;
        /* A send-N's frames the air took are settling from before the
         * PPDU leaves the hardware count (which may end the send-N) until
         * the completion's reader lowers their counts, so whoever the
         * send-N's end reaches first does not take them for waiting. */
        const uint32_t settling = ppdu->sendn_mpdus_queued != 0 ? sendn_settling(tid, ppdu, requeue) : 0u;
        hw_count_put(tid);
        if (ppdu->mpdus.head == nullptr)
            continue;
        wal_tid_frame *list = ppdu->mpdus.head;
        tx_mpdu_list_init(&ppdu->mpdus);
        /* Requeued MPDUs go as the entry's second list, released ones as
         * its first; the owner thread tells them apart by the code. */
        const uint32_t comp = requeue ? ppdu_comp(ppdu) : TX_COMP_FLUSH;
        _dsr_hdlr(pdev,
                  tid,
                  nullptr,
                  0,
                  settling,
                  requeue ? nullptr : list,
                  requeue ? list : nullptr,
                  0,
                  comp,
                  cmd != nullptr ? cmd->sched_id : 0u);
    }
    ppdu->user_mask = 0;
}

void tx_send_complete_seq_ppdus(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(tx_send_ctx_get(pdev));
    const uint32_t sub_ring_id = seq->sub_ring_id % WAL_TX_SEQ_POOL_ELEMS;
    while (tx_ppdu *p = seq->ppdu_head) {
        seq->ppdu_head = p->next;
        if (seq->ppdu_head == nullptr)
            seq->ppdu_tail_link = &seq->ppdu_head;
        p->next = nullptr;
        if (txq != nullptr && (__atomic_fetch_and(&p->flags, ~TX_PPDU_F_IN_HWQ, __ATOMIC_SEQ_CST) & TX_PPDU_F_IN_HWQ)) {
            A_ASSERT(txq->num_queued_ppdus[sub_ring_id]);
            __atomic_sub_fetch(&txq->num_queued_ppdus[sub_ring_id], 1u, __ATOMIC_SEQ_CST);
            if (sp != nullptr && __atomic_load_n(&sp->queued_ppdus, __ATOMIC_SEQ_CST) != 0)
                __atomic_sub_fetch(&sp->queued_ppdus, 1u, __ATOMIC_SEQ_CST);
        }
        if (p == seq->ppdu_building)
            seq->ppdu_building = nullptr;
        if (p->flags0 & TX_PPDU_F0_NO_USER) {
            /* No per-user status (a self-generated exchange): the PPDU
             * goes back as it is, its users are not completed. */
            g_no_user_ppdus++;
            p->user_mask = 0;
        } else {
            tx_send_complete_ppdu(pdev, txq, seq, p, nullptr);
        }
        /* A self-generated PPDU whose completion never came (a flushed or
         * released sequence) gives its descriptor block and frames back
         * here, and its record gets its own descriptor again. */
        (void)wal_tx_selfgen_ppdu_done(pdev, p);
        tx_send_release_tx_ppdu(seq, p);
    }
}

uint32_t tx_send_no_user_ppdus_get(void) { return g_no_user_ppdus; }
