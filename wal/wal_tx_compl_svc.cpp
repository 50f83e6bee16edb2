/*
 * The transmit path's services around the completion DSR: the sequence
 * layer's operations the DSR calls, the calibration completion, the
 * excessive-retry checks and the owner threads' drain of the tx_status
 * rings.
 *
 * They run on "WLAN TAC0" inside the DSR, except the drain, which runs on
 * the owner thread of its ring ("WLAN_TX_DE" signal 5 for the data TIDs,
 * signal 5 of the pdev's management thread for the others).
 *
 * What they do: no transmit sequence is kept here, so tx_seq_completion
 * finds none completed and the drain of a queue's sequences ends at once;
 * reported and flushed schedule commands are counted per queue and
 * written to the scheduler's completion ring as kind-1 entries; the
 * calibration completion consumes its entry; the released MPDU lists of a
 * flushed TID are counted and emptied.  The excessive-retry kickout counts
 * the PPDUs handed to it without keeping the per-peer failure state.  The
 * drain takes each tx_status record, counts its frames and keeps the last
 * record; it does not return the frames to their pools.
 */
#include "wal/wal_tx_compl.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_seq.h"

namespace {

tx_send_svc_rec g_svc;
tx_send_compl_status_rec g_status;

uint32_t list_len(const wal_tid_frame *f)
{
    uint32_t n = 0;
    for (; f != nullptr; f = f->next)
        n++;
    return n;
}

/* Drains one tx_status ring: 0 when it is empty. */
uint32_t drain(ring_if *r, uint32_t thread_id)
{
    if (r == nullptr)
        return 0;
    while (const auto *s = static_cast<const tx_status *>(ring_if_get_next(r))) {
        g_status.records++;
        g_status.frames += list_len(s->a_head) + list_len(s->b_head);
        g_status.thread_id = thread_id;
        g_status.last = *s;
        ring_if_advance(r, 1, 1);
    }
    return 0;
}

}  // namespace

uint32_t tx_send_process_compl_status_hdlr(void *arg)
{
    const uint32_t me = cmnos_thread_get_current_id();
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = arg != nullptr ? static_cast<wal_pdev *>(arg) : soc->pdevs[i];
        tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
        if (c != nullptr) {
            if (me == WLAN_THREAD_ID_TX_DE)
                (void)drain(c->data_ring, me);
            if (me == c->mgmt_thread)
                (void)drain(c->mgmt_ring, me);
        }
        if (arg != nullptr)
            break;
    }
    return CMNOS_SIG_RES_CONTINUE;
}

tx_send_compl_status_rec *tx_send_compl_status_rec_get(void) { return &g_status; }

/* ---- the sequence layer ------------------------------------------------------------------- */

uint32_t tx_seq_completion(wal_pdev *pdev, tx_send_hwq *q, uint32_t *cmd_out)
{
    (void)pdev, (void)q;
    if (cmd_out != nullptr)
        *cmd_out = 0;
    return 1;
}

uint32_t tx_seq_completion_drain(wal_pdev *pdev, tx_send_hwq *q)
{
    uint32_t cmd = 0;
    uint32_t r;
    while ((r = tx_seq_completion(pdev, q, &cmd)) == 0)
        tx_seq_trace_sched_complete(q, cmd, 0, nullptr);
    return r;
}

void tx_seq_trace_sched_complete(tx_send_hwq *q, uint32_t cmd, uint32_t flags, const tx_seq_compl_rec *rec)
{
    const uint32_t status = rec != nullptr ? rec->flags : flags;
    g_svc.sched_complete++;
    g_svc.last_sched_flags = status;
    if (q == nullptr)
        return;
    q->sched_complete++;
    q->last_sched_cmd = cmd;
    q->last_sched_flags = status;
    auto *sc = rec != nullptr ? reinterpret_cast<sched_cmd *>((uintptr_t)cmd) : nullptr;
    tx_send_compl_ctx *c = q->owner != nullptr ? tx_send_compl_ctx_get(q->owner->pdev) : nullptr;
    if (c == nullptr || c->sched_compl_ring == nullptr)
        return;
    uint32_t n = 1;
    auto *e = static_cast<sched_compl_cmd_rec *>(ring_if_reserve(c->sched_compl_ring, &n));
    if (e == nullptr || n == 0) {
        g_svc.sched_compl_lost++;
        return;
    }
    memset(e, 0, SCHED_COMPL_REC_BYTES);
    e->kind = SCHED_COMPL_KIND_CMD;
    e->txq_id = (uint8_t)q->txqid;
    e->cmd = reinterpret_cast<sched_cmd *>((uintptr_t)cmd);
    if (rec != nullptr) {
        e->rec = *rec;
    } else {
        e->rec.flags = flags;
        e->rec.status_word = 0xFFFFFFFFu;
        e->rec.mode_class = 3;
    }
    if (sc != nullptr) {
        e->rec.sched_id = sc->sched_id;
        sc->compl_time_us = (uint32_t)cmnos_time_us();
    }
    if (tx_compl_dbg())
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "tx_seq_trace_sched_complete: TX_SEQ_SCHED_COMPLETE_EVENTID sched_cmd=0x%x, queue_id=0x%x, flags=0x%x",
                 sc != nullptr ? sc->sched_id : cmd,
                 q->hwq_num,
                 status);
    const uint32_t tr[5] = {cmd, q->hwq_num, status, e->rec.mode_class, (uint32_t)cmnos_time_us()};
    tx_compl_trace(q->owner->pdev, TX_COMPL_TRACE_MODULE, WAL_TX_TRACE_SCHED_COMPL, tr, sizeof(tr));
    (void)ring_if_write(c->sched_compl_ring, 1, 1);
}

void tx_send_seq_done(wal_pdev *pdev, void *seq, isr_status *entry)
{
    (void)pdev, (void)seq, (void)entry;
    g_svc.seq_done++;
}

void tx_send_halphy_compl(wal_pdev *pdev, isr_status *entry)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || entry == nullptr)
        return;
    g_svc.halphy++;
    const fes_status *st = entry->fes;
    if (st != nullptr && FES_CODE(st) == FES_CODE_FLUSH)
        WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "HALPHY_TX_TBTT_FLUSH : DPD packet is flushed out");
    else if (st != nullptr && FES_CODE(st) != FES_CODE_OK)
        WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "HALPHY_TX_ABORT : DPD packet is  aborted");
    tx_send_reclaim_isr_status(c, c->isr_ring, entry);
}

void tx_send_cleanup_ppdus(wal_pdev *pdev, tx_send_hwq *q, tx_send_tidq *tidq, tx_send_cleanup_rec *scratch)
{
    (void)pdev, (void)q, (void)tidq;
    g_svc.cleanup++;
    if (scratch != nullptr)
        scratch->n = 0;
}

uint32_t tx_send_release_mpdu_list(tx_send_cleanup_rec *scratch, uint16_t *counter, tx_mpdu_list *list)
{
    (void)scratch, (void)counter;
    if (list == nullptr)
        return 0;
    const uint32_t n = list_len(list->head);
    tx_mpdu_list_init(list);
    g_svc.released += n;
    return n;
}

void tx_send_tidq_seq_cleanup(tx_send_hwq *q, tx_send_tidq *tidq)
{
    (void)q;
    g_svc.seq_cleanup++;
    if (tidq != nullptr)
        tidq->flags = (uint8_t)(tidq->flags & ~TX_TIDQ_F_SEQ_PENDING);
}

void tx_send_seq_slot_done(tx_send_hwq *q, tx_send_tidq *tidq, uint32_t slot)
{
    g_svc.slot_done++;
    if (q == nullptr || tidq == nullptr || slot == TX_TIDQ_NO_SLOT)
        return;
    kora_mutex_lock(&q->mutex);
    tidq->slot = TX_TIDQ_NO_SLOT;
    tidq->slot_state = 0;
    kora_mutex_unlock(&q->mutex);
}

uint32_t tx_send_tid_xretry_check(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, user_status *user, uint32_t zero)
{
    (void)pdev, (void)tidq, (void)failed, (void)user, (void)zero;
    g_svc.xretry_check++;
    return 0;
}

void tx_send_xretry_set(tx_send_tidq *tidq)
{
    (void)tidq;
    g_svc.xretry_set++;
}

void tx_send_xretry_sta_kickout(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, isr_status *entry)
{
    (void)pdev, (void)entry;
    g_svc.kickout++;
    if (failed)
        g_svc.kickout_failed++;
    g_svc.kickout_tidq = tidq;
}

tx_send_svc_rec *tx_send_svc_rec_get(void) { return &g_svc; }

void tx_send_svc_rec_reset(void)
{
    g_svc = tx_send_svc_rec{};
    g_status = tx_send_compl_status_rec{};
}
