/*
 * The transmit status processor, tx_send_status_process (see wal_tx_isr.h):
 * the body of the transmit interrupt.  It reads the FES status TLV ring and
 * the hardware scheduler's command-status ring of the pdev, records what
 * they say in isr_status elements and, for a status that ends a PPDU, runs
 * the PPDU-done processing (the per-user accounting of the PPDU's MPDUs).
 *
 * A run: the TLV phase reads one train, from its FES start (at a 512-byte
 * boundary of the ring) to its FES end, and gives the ring's space back
 * to the hardware; the schedule-status phase takes one command-status
 * entry after the other; after each status that ends a PPDU the run goes
 * back to the TLV phase.  The run ends when the command-status ring is
 * empty, at an error, or when processing is held (context flags bit 1 or
 * 7 without bit 4).
 *
 * The user TLVs of a train give each user's MPDUs sent and acknowledged;
 * the PPDU-done puts them, the PPDU and the rate of the user's first
 * series into the user's element, which the completion DSR turns into
 * the rate-control element and the scheduler's record.
 *
 * Input from the hardware is checked before it is used: a position out
 * of the ring, a backlog above 7371 words, an FES start off a page
 * boundary, an unknown tag, a trigger type of 8 or more or a flush status
 * naming a queue outside the table is error 0xE: the processor holds all
 * further status processing (context flags bits 7 and 8) and commits one
 * type-5 element, and the pdev's recovery takes over; the transmit
 * resume of the recovery ends the hold.
 *
 * A sequence keeps its PPDUs on its list until it ends (a burst of
 * single-user PPDUs has one per user): a status is matched with the
 * sequence's current PPDU, the first whose status is not taken yet, and
 * the PPDU-done marks it taken.  A running sequence then goes on from
 * here with its next command (tx_send_seq_trig_isr_done, wal_tx_seq.cpp).
 *
 * Runs on the transmit interrupt side, under the pdev's run lock; never
 * waits on another thread except the bounded wait for a sequence whose
 * post is still finishing.
 */
#include <cstring>

#include "chips/int/tx_status_tlv.h"
#include "core/timer/timer_client.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_sring.h"
#include "whal/whal_xmit_control.h"

/* The one-shot debug switch of the overrun check (bit 4). */
uint8_t g_tx_status_dbg;

namespace {

constexpr uint32_t k_tag_fes_start = TX_TLV_FES_START;
constexpr uint32_t k_tag_user = TX_TLV_FES_USER;
constexpr uint32_t k_tag_fes_end = TX_TLV_FES_END;
constexpr uint32_t k_tag_rate = TX_TLV_RATE_SAMPLE;
constexpr uint32_t k_backlog_max = 7371;
constexpr uint32_t k_page = WHAL_HWSCH_FES_PAGE_WORDS;
constexpr uint32_t k_post_waits = 8;   /* waits of 100 µs for a post to finish */
constexpr uint32_t k_hold_max = 0xFCu; /* the hold byte saturates */

/* Tags the TLV phase accepts without action of its own. */
constexpr uint16_t k_quiet_tags[] = {TX_TLV_SKIP_48,
                                     TX_TLV_SKIP_49,
                                     TX_TLV_SKIP_4A,
                                     TX_TLV_SKIP_55,
                                     TX_TLV_PAD,
                                     TX_TLV_FES_USER_EXT,
                                     TX_TLV_PPDU_TX_EXT,
                                     TX_TLV_USER_ACK,
                                     TX_TLV_RESP_INFO_0,
                                     TX_TLV_RESP_INFO_1,
                                     TX_TLV_SKIP_E7,
                                     TX_TLV_PPDU_TX_MODE,
                                     TX_TLV_PPDU_TX_START,
                                     TX_TLV_PPDU_TX_BW,
                                     TX_TLV_SKIP_F1,
                                     TX_TLV_USER_MPDU_LIST,
                                     TX_TLV_BW_UPDATE,
                                     TX_TLV_SKIP_114,
                                     TX_TLV_PPDU_TX_EXT2,
                                     TX_TLV_USER_RECS_FIRST,
                                     TX_TLV_USER_RECS_FIRST + 1u,
                                     TX_TLV_USER_RECS_FIRST + 2u,
                                     TX_TLV_USER_RECS_FIRST + 3u,
                                     TX_TLV_USER_RECS_LAST,
                                     TX_TLV_USER_ACK_EXT,
                                     TX_TLV_USER_MPDU_BITMAP,
                                     TX_TLV_RESP_INFO_2,
                                     TX_TLV_RESP_INFO_3};

uint32_t tag_of(const uint32_t *tlv) { return (tlv[0] >> TX_TLV_HDR_TAG_SHIFT) & TX_TLV_HDR_TAG_MASK; }

bool quiet_tag(uint32_t t)
{
    for (uint16_t q : k_quiet_tags)
        if (q == t)
            return true;
    return false;
}

uint32_t ctx_flags(const tx_send_compl_ctx *c) { return __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST); }

bool held(const tx_send_compl_ctx *c)
{
    const uint32_t f = ctx_flags(c);
    return (f & TX_CTX_F_STATUS_HELD) != 0 && !(f & TX_CTX_F_PAUSE_OFF);
}

uint32_t dist(uint32_t from, uint32_t to, uint32_t size) { return (to + size - from) % size; }

/* The 0xB7 repeat tracker: the third repeat of one instance is traced. */
void track_user(tx_send_isr_ctx *x, const uint32_t *tlv)
{
    const uint32_t inst = (tlv[0] >> 26) & 0x3Fu;
    if (!(x->b7 & (1u << 31)) || ((x->b7 >> 16) & 0x7FFFu) != inst) {
        x->b7 = 1u << 31 | inst << 16;
        return;
    }
    const uint32_t n = ((x->b7 >> 8) & 0xFFu) + 1u;
    x->b7 = (x->b7 & ~0xFF00u) | (n > 0xFF ? 0xFFu : n) << 8;
    if (n == 3) {
        x->st.b7_repeats++;
        cmnos_error_trace_record();
    }
}

/* The TLV ring phase: 0, or TX_STATUS_ERR. */
uint32_t tlv_phase(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x, tx_status_rec *st)
{
    whal_dev *dev = pdev->whal;
    whal_hwsch_ctx *hc = dev != nullptr ? whal_hwsch_ctx_get(dev->mac_id) : nullptr;
    whal_hwsch_fes_ring *r = hc != nullptr ? hc->status_cfg : nullptr;
    if (r == nullptr || r->base == nullptr || r->size == 0)
        return 0;
    const uint32_t size = r->size;
    const uint32_t hw = (r->HP != nullptr ? *r->HP : r->head) % size;
    const uint32_t base = r->tail_idx % size;
    const uint32_t sw = r->read_off % size;
    const bool overrun = hw != base && dist(base, hw, size) > k_backlog_max;
    const bool behind = dist(base, sw, size) > dist(base, hw, size);
    if (overrun || behind || (g_tx_status_dbg & 0x10u)) {
        x->st.overruns++;
        if (behind)
            x->st.pos_errors++;
        g_tx_status_dbg &= (uint8_t)~0x10u;
        return TX_STATUS_ERR;
    }
    x->b7 = 0x7FFFu << 16;
    if ((x->guard & 1u) || (x->guard2 & (1u << 28)))
        return 0;
    uint32_t err = 0;
    for (;;) {
        uint32_t *tlv = nullptr;
        if (whal_hwsch_fes_status_read(dev, &tlv) != WHAL_HWSCH_OK)
            return TX_STATUS_ERR;
        if (tlv == nullptr)
            break;
        x->st.tlvs++;
        const uint32_t tag = tag_of(tlv);
        if (tag == k_tag_rate)
            x->st.rate_samples++;
        if (tag != k_tag_user)
            x->b7 &= ~(1u << 31);
        bool end = false;
        if (tag == k_tag_fes_start) {
            if (x->seen_start)
                break;
            if (r->read_off % k_page != 0) {
                x->st.misplaced_starts++;
                return TX_STATUS_ERR;
            }
            x->seen_start = 1;
            x->st.fes_starts++;
            x->fes_user_bmap = 0;
            const uint32_t *pl = tlv + TX_STATUS_PAYLOAD_WORD;
            const uint32_t qword = pl[TX_FES_START_QUEUE_WORD];
            tx_send_set_cur_sch_ctxt(x, c, pl[TX_FES_START_SCHED_ID_WORD]);
            if (((qword >> TX_FES_START_QUEUE_SHIFT) & ((1u << TX_FES_START_QUEUE_WIDTH) - 1u)) == x->cur.queue_id &&
                ((qword >> TX_FES_START_KIND_SHIFT) & ((1u << TX_FES_START_KIND_WIDTH) - 1u)) == 1u)
                x->cur.flags |= 1u;
            x->fes_start.flags &= ~2u;
            x->fes_start.schedule_id = pl[TX_FES_START_SCHED_ID_WORD];
            x->fes_start.read_pos = r->read_off;
        } else if (tag == k_tag_user) {
            track_user(x, tlv);
            const uint32_t inst = (tlv[0] >> TX_TLV_HDR_USER_SHIFT) & TX_TLV_HDR_USER_MASK;
            x->fes_user_mpdus[inst] = tlv[TX_STATUS_PAYLOAD_WORD + TX_FES_USER_MPDUS_WORD];
            x->fes_user_bmap |= 1ull << inst;
        } else if (tag == k_tag_fes_end) {
            x->st.fes_ends++;
            if (!(x->guard & 2u))
                x->guard |= 1u;
            else
                x->guard &= ~2u;
            end = true;
        } else if (tag != k_tag_rate && !quiet_tag(tag)) {
            x->st.bad_tags++;
            err = TX_STATUS_ERR;
            break;
        }
        if (whal_hwsch_fes_status_advance(dev->mac_id, tlv) != WHAL_HWSCH_OK)
            return TX_STATUS_ERR;
        if (end) {
            /* The next train starts at the next page. */
            const uint32_t o = (r->read_off + k_page - 1) / k_page * k_page;
            r->read_off = o >= size ? 0u : o;
            break;
        }
    }
    whal_hwsch_fes_status_set_tail_idx(dev, r->read_off);
    (void)st;
    return err;
}

/* One schedule-status entry; 0, or TX_STATUS_ERR. */
uint32_t sch_entry(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x, const uint32_t *e, tx_status_rec *st)
{
    const uint32_t *pl = e + TX_STATUS_PAYLOAD_WORD;
    switch (tag_of(e)) {
    case TX_TLV_CMD_STATUS: return tx_send_proc_cmd_status_tlv(pdev, e, st);
    case TX_TLV_SCH_EVENT:
        st->flags |= TX_ST_F_EVENT;
        x->st.events++;
        return 0;
    case TX_TLV_SCH_CATCHUP: {
        st->flags |= TX_ST_F_CATCHUP;
        x->st.catchups++;
        const uint32_t a = pl[10] & 0xFFFFu, b = pl[10] >> 16;
        const bool ok = a != 0xFFFFu && b != 0xFFFFu && a != b && (((pl[1] >> 4) & 0xFFu) == 0 || (pl[0] & 0xFu) == 11);
        return ok ? tx_send_catchup_read(pdev, e, st) : 0u;
    }
    case TX_TLV_SCH_TRIGGER: {
        st->flags |= TX_ST_F_TRIGGER;
        const uint32_t type = pl[0] & 0xFu;
        if (type >= TX_ISR_TRIG_TYPES)
            return TX_STATUS_ERR;
        x->st.trig[type]++;
        if (type == 3 || type == 4 || type == 5 || type == 7) {
            const uint32_t sub = (pl[0] >> 5) & 0xFu;
            x->st.trig_sub[type][sub > 4 ? 5 : sub]++;
        }
        return 0;
    }
    case TX_TLV_SCH_FLUSH:
    case TX_TLV_SCH_FLUSH_EXT: {
        st->flags |= TX_ST_F_FLUSH;
        x->st.flush_status++;
        const uint32_t ring_idx = (pl[0] >> 8) & 0x1Fu;
        const uint32_t pause_bmap = pl[4] & 0xFFFFu;
        if (!((ring_idx < WHAL_HWSCH_RINGS) && (pause_bmap & (1u << ring_idx))))
            return TX_STATUS_ERR;
        if ((pl[0] & ~0x1F00u) == 0xFFFFE0FFu) {
            tx_send_completion_isr_hdlr_ring_unpause(pdev, ring_idx, pl[1], pl[1] >> 31);
            return 0;
        }
        return tx_send_proc_flushed_sched(pdev, e, st);
    }
    case TX_TLV_SIFS_RESP_TRIG: tx_send_proc_rx_sifs_resp_trigger_status_tlv(pdev, e, st); return 0;
    case TX_TLV_SCH_NAV: x->st.nav++; return 0;
    default:
        x->st.bad_sch_tags++;
        (void)c;
        return TX_STATUS_ERR;
    }
}

/* Users of the PPDU an entry names (its command status), for the room
 * check: users + 2 elements. */
uint32_t entry_users(const uint32_t *e)
{
    const uint32_t w = e[TX_STATUS_PAYLOAD_WORD + TX_CMD_STATUS_RESULT_WORD];
    return tag_of(e) == TX_TLV_CMD_STATUS ? (w >> TX_CMD_STATUS_USERS_SHIFT) & ((1u << TX_CMD_STATUS_USERS_WIDTH) - 1u)
                                          : 0u;
}

/* The ring phase; returns true when the run goes on with the TLV phase. */
bool sch_phase(wal_pdev *pdev, tx_send_compl_ctx *c, tx_send_isr_ctx *x, bool *error)
{
    whal_hwsch_ctx *hc = whal_hwsch_ctx_get(pdev->whal->mac_id);
    whal_sring *cs = hc != nullptr ? hc->cmd_status_ring : nullptr;
    if (cs == nullptr)
        return false;
    for (;;) {
        tx_status_rec st;
        tx_status_start(&st);
        whal_sring_start_read(cs);
        const auto *e = static_cast<const uint32_t *>(whal_sring_read_nocopy(cs, WHAL_HWSCH_CS_WORDS * 4, 2));
        if (e == nullptr) {
            whal_sring_end_read(cs, 0);
            return false;
        }
        if (!tx_send_isr_room_for(c, entry_users(e))) {
            /* The status stays in the hardware ring until "WLAN TAC0" frees
             * elements (tx_send_completion_dsr_hdlr wakes the interrupt). */
            whal_sring_end_read(cs, 0);
            x->st.held_for_room++;
            x->room_wait = 1;
            return false;
        }
        e = static_cast<const uint32_t *>(whal_sring_read_nocopy(cs, WHAL_HWSCH_CS_WORDS * 4, 0));
        const uint32_t r = sch_entry(pdev, c, x, e, &st);
        whal_sring_end_read(cs, 0);
        if (r == TX_STATUS_HOLD)
            return false;
        if (r == TX_STATUS_ERR) {
            tx_send_status_error(pdev, &st);
            *error = true;
            return false;
        }
        if (st.flags & TX_ST_F_NEEDS_DONE) {
            tx_send_isr_proc_ppdu_done_tqm(pdev, &st);
            /* A PPDU-done deferred for its sequence's post keeps the PPDU
             * map, the PPDU's elements and the current context: the run
             * ends, and the next status is read once the deferred PPDU-done
             * has closed the PPDU (the next run takes it first). */
            return !__atomic_load_n(&x->deferred_valid, __ATOMIC_SEQ_CST);
        }
    }
}

/* A user's feedback from its FES user TLV: the PPDU it belongs to, its
 * MPDUs sent and not acknowledged, its completion status, and the rate of
 * its first series as the sequence built it.  Counts the hardware cannot
 * have (more acknowledged than sent) are dropped with an error trace. */
void user_feedback(tx_send_isr_ctx *x, isr_status *e, tx_ppdu *ppdu, uint32_t user)
{
    user_status *u = e->user;
    e->ppdu = ppdu;
    if (!(x->fes_user_bmap & (1ull << user)) || u->tidq != nullptr)
        return;
    const uint32_t sent = x->fes_user_mpdus[user] & 0xFFFFu, acked = x->fes_user_mpdus[user] >> TX_FES_USER_ACKED_SHIFT;
    if (acked > sent) {
        cmnos_error_trace_record();
        return;
    }
    u->mpdus_tried = (uint16_t)sent;
    u->mpdus_failed = (uint16_t)(sent - acked);
    u->compl_status = acked == sent ? TX_USER_ST_OK : TX_USER_ST_FAIL;
    const user_info *ui = tx_ppdu_user_info(ppdu, user);
    if (ui != nullptr && ui->rix < RATE_TABLE_SIZE) {
        u->rate_code = ui->rate_code;
        u->rate_word = ui->rc_flags;
    }
}

/* A user's frame control and QoS control as its sequence built them
 * (More Data and End Of Service Period included), and the frame-event
 * request: set when a registration of the user's peer, or of every peer
 * of its vdev, takes each completed frame (peer event 0x20000). */
void user_frame_note(user_status *u, const user_info *ui)
{
    u->sched_flags &= ~SCHED_F_FRAME_EVENT;
    if (ui == nullptr)
        return;
    u->fc = ui->fc;
    u->qos_ctrl = ui->qos;
    const qcache_peer *q = ui->ptid != nullptr ? ui->ptid->owner : nullptr;
    const wal_peer *p = q != nullptr ? q->peer : nullptr;
    if (p == nullptr)
        return;
    uint32_t mask = __atomic_load_n(&q->event_mask, __ATOMIC_ACQUIRE);
    if (p->vdev != nullptr)
        mask |= __atomic_load_n(&p->vdev->peer_evt_mask, __ATOMIC_ACQUIRE);
    if (mask & WAL_PEER_EVT_TX_FRAME)
        u->sched_flags |= SCHED_F_FRAME_EVENT;
}

void seq_status_flags(tx_send_compl_ctx *c, isr_status *e, seq_ctrl *seq)
{
    if (seq != nullptr && seq->abort_seq != 0) {
        e->flags |= 1u << 2;
        e->flags &= ~(1u << 5);
    }
    if (seq == nullptr && (ctx_flags(c) & TX_CTX_F_PAUSE_OFF))
        e->flags &= ~(1u << 5);
}

/* The PPDU-done deferred for a sequence's post still names the current
 * PPDU of a sequence in use: the queue's pool slot is not complete and
 * its current PPDU carries the status's schedule. */
bool deferred_ppdu_held(const tx_send_compl_ctx *c, const tx_status_rec *st)
{
    if (st->queue_id >= WAL_TX_HWQS)
        return false;
    const tx_send_hwq *txq = &c->tx_ctx->hwqs[st->queue_id];
    const uint32_t slot = (st->schedule_id >> 13) & 3u;
    if (txq->txqid == 7 || txq->pool == nullptr)
        return true; /* completed without a sequence */
    if (slot >= WAL_TX_SEQ_POOL_ELEMS)
        return false;
    const seq_ctrl *seq = &txq->pool[slot];
    const tx_ppdu *p = tx_seq_cur_ppdu(seq);
    if ((seq->seq_ctrl_flags & WAL_TX_SEQ_CTRL_COMPLETE) || p == nullptr || p->seq != seq)
        return false;
    uint32_t pid = p->ppdu_id;
    if (p->desc != nullptr)
        memcpy(&pid, p->desc + 24, sizeof(pid));
    return (pid & 0xFFFFFFu) == (st->schedule_id & 0xFFFFFFu);
}

}  // namespace

bool tx_send_isr_room_for(tx_send_compl_ctx *c, uint32_t users) { return ring_if_num_free(c->isr_ring) >= users + 2u; }

void tx_send_isr_room_freed(wal_pdev *pdev)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x != nullptr && __atomic_exchange_n(&x->room_wait, 0u, __ATOMIC_SEQ_CST) != 0 && x->intr_line != 0)
        (void)kora_intr_raise(x->intr_line);
}

/* The poster sets the posted mark and then reads the deferral; the
 * processor sets the deferral and then reads the mark again: one of the two
 * sees the other and raises the interrupt, whose run takes the deferred
 * PPDU-done first. */
void tx_send_isr_post_done(wal_pdev *pdev)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    if (x != nullptr && __atomic_load_n(&x->deferred_valid, __ATOMIC_SEQ_CST) != 0 && x->intr_line != 0)
        (void)kora_intr_raise(x->intr_line);
}

namespace {

/* The error's log: the status, the TLV ring's positions and the counts
 * of the checks that end a run with error 0xE, so the log says which
 * check fired. */
void status_error_log(wal_pdev *pdev, const tx_send_isr_ctx *x, const tx_status_rec *st)
{
    whal_hwsch_ctx *hc = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    const whal_hwsch_fes_ring *r = hc != nullptr ? hc->status_cfg : nullptr;
    uint32_t size = 0, hw = 0, base = 0, sw = 0;
    if (r != nullptr && r->size != 0) {
        size = r->size;
        hw = (r->HP != nullptr ? *r->HP : r->head) % size;
        base = r->tail_idx % size;
        sw = r->read_off % size;
    }
    const tx_send_isr_stats &n = x->st;
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_ERR,
             "tx status error %u: queue %u sched 0x%x flags 0x%x, status ring %u of %u unread (hw %u base %u read %u)",
             n.errors,
             st->queue_id,
             st->schedule_id,
             st->flags,
             size != 0 ? dist(base, hw, size) : 0u,
             size,
             hw,
             base,
             sw);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_ERR,
             "tx status error counts: overrun %u position %u start %u tag %u sch tag %u in a row %u no map %u "
             "other sched %u no ppdu %u",
             n.overruns,
             n.pos_errors,
             n.misplaced_starts,
             n.bad_tags,
             n.bad_sch_tags,
             n.cs_in_a_row,
             n.cs_no_map,
             n.cs_other_sched,
             n.cs_no_ppdu);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_ERR,
             "tx status error counts: bad sched %u bad slot %u flushed bad %u queue mismatch %u gone %u stalls %u",
             n.cs_bad_sched,
             n.cs_bad_slot,
             n.flushed_bad,
             n.catchup_queue_mismatch,
             n.deferred_gone,
             n.catchup_stalls);
}

}  // namespace

void tx_send_status_error(wal_pdev *pdev, const tx_status_rec *st)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    __atomic_fetch_or(&c->flags, TX_CTX_F_SCHED_RESET | TX_CTX_F_HOLD, __ATOMIC_SEQ_CST);
    x->st.errors++;
    status_error_log(pdev, x, st);
    const uint32_t rec[3] = {st->queue_id, st->schedule_id, st->flags};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_STATUS_ERR, rec, sizeof(rec));
    if (st->queue_id != TX_ST_NO_QUEUE && st->schedule_id != 0xFFFFFFFFu) {
        const uint32_t n = tx_send_get_num_users_from_sched_id(c, st->schedule_id);
        for (uint32_t u = 0; u < n && u < TX_ISR_MAX_USERS; u++)
            if (x->user_st[u] != nullptr)
                x->user_st[u]->flags |= TX_ISR_EF_ERROR;
        if (x->map.cur != nullptr)
            x->map.cur->flags |= TX_ISR_EF_ERROR;
    }
    tx_send_clear_ppdu_map(x);
    if (st->schedule_id == x->cur.schedule_id)
        tx_send_reset_cur_sch_ctxt(x);
    if (ring_if_num_free(c->isr_ring) == 0)
        return;
    isr_status *e = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_SCHED_RESET);
    x->reserved++;
    x->st.unmatched++;
    e->flags = 0;
    *tx_isr_tlv_pos_word(e) |= 0xFFFFu;
    tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
}

void tx_send_status_process(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr || c->isr == nullptr || pdev->whal == nullptr)
        return;
    tx_send_isr_ctx *x = c->isr;
    if (held(c))
        return;
    if (__atomic_load_n(&x->req, __ATOMIC_SEQ_CST) & TX_ISR_REQ_FLUSH_QUEUES) {
        __atomic_fetch_or(&c->flags, TX_CTX_F_ISR_DEFERRED, __ATOMIC_SEQ_CST);
        return;
    }
    x->room_wait = 0;
    x->st.status_runs++;
    if (__atomic_load_n(&x->deferred_valid, __ATOMIC_SEQ_CST)) {
        tx_status_rec st = x->deferred;
        __atomic_store_n(&x->deferred_valid, 0u, __ATOMIC_SEQ_CST);
        if (!deferred_ppdu_held(c, &st)) {
            /* The sequence went between the two runs (the release of every
             * sequence at a peer's delete): the hardware's status outlived
             * the PPDU it names.  It is counted and ends as any status
             * without its PPDU does, through the error path. */
            x->st.deferred_gone++;
            tx_send_status_error(pdev, &st);
            return;
        }
        tx_send_isr_proc_ppdu_done_tqm(pdev, &st);
        if (__atomic_load_n(&x->deferred_valid, __ATOMIC_SEQ_CST))
            return;
    }
    x->seen_start = 0;
    for (;;) {
        if (held(c))
            return;
        tx_status_rec st;
        tx_status_start(&st);
        if (tlv_phase(pdev, c, x, &st) == TX_STATUS_ERR) {
            tx_send_status_error(pdev, &st);
            return;
        }
        bool error = false;
        if (!sch_phase(pdev, c, x, &error) || error)
            return;
    }
}

/* ---- PPDU-done --------------------------------------------------------------------------------- */

void tx_send_isr_user_account(user_status *u, tx_send_tidq *tq, uint16_t ssn, const uint32_t sent[2],
                              const uint32_t acked[2], uint32_t tried, isr_status *e)
{
    /* Both bitmaps move from the status's start to the TID's window start;
     * an offset of 64 or more leaves nothing acknowledged or sent. */
    const uint32_t off = (uint32_t)(ssn - tq->ssn) & 0xFFFu;
    uint64_t s = (uint64_t)sent[1] << 32 | sent[0];
    uint64_t a = (uint64_t)acked[1] << 32 | acked[0];
    if (off >= 64) {
        s = 0;
        a = 0;
    } else {
        s <<= off;
        a <<= off;
    }
    uint32_t nack = 0, nfail = 0;
    tx_mpdu_list *l = &tq->lists[0];
    wal_tid_frame **link = &l->head;
    uint32_t bit = 0;
    while (*link != nullptr) {
        wal_tid_frame *f = *link;
        const bool ok = bit < 64 && (a >> bit) & 1u;
        if (ok) {
            *link = f->next;
            f->next = nullptr;
            l->count--;
            tx_mpdu_list_append(&u->free_list, f);
            nack++;
        } else {
            nfail++;
            if (tried != 0)
                f->desc[0] |= 1u << 15;
            link = &f->next;
        }
        bit++;
    }
    l->tail = link;
    /* What stays in flight goes back for a requeue, in order. */
    while (l->head != nullptr) {
        wal_tid_frame *f = l->head;
        l->head = f->next;
        f->next = nullptr;
        tx_mpdu_list_append(&u->requeue_list, f);
    }
    tx_mpdu_list_init(l);
    const uint64_t failed = s ^ a;
    u->ssn = tq->ssn;
    u->ack_bitmap[0] = (uint32_t)a;
    u->ack_bitmap[1] = (uint32_t)(a >> 32);
    u->requeue_bitmap[0] = (uint32_t)failed;
    u->requeue_bitmap[1] = (uint32_t)(failed >> 32);
    u->mpdus_tried = (uint16_t)tried;
    u->mpdus_failed = (uint16_t)nfail;
    u->counters[0] = (uint16_t)nack;
    u->tidq = tq;
    if (e != nullptr)
        e->flags |= TX_ISR_EF_ACCOUNTED;
}

void tx_send_isr_sendn_frms_account(tx_send_isr_ctx *x, const user_status *u, const tx_ppdu *ppdu, const user_info *ui,
                                    seq_ctrl *seq)
{
    if (ui == nullptr || seq == nullptr || !(ui->allow_n_flags & TX_USER_ALLOWN_SENDN))
        return;
    const uint32_t queued = ppdu->sendn_mpdus_queued;
    uint32_t tried = u->mpdus_tried;
    if (tried > queued) {
        /* A hardware count: the allowance never gains from it. */
        x->st.sendn_over++;
        cmnos_error_trace_record();
        tried = queued;
    }
    seq->sendn_frms_tried = (uint16_t)(seq->sendn_frms_tried + tried - queued);
}

void tx_send_isr_proc_ppdu_done_tqm(wal_pdev *pdev, tx_status_rec *st)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    x->st.ppdu_done++;
    if (st->flags & (TX_ST_F_CATCHUP | TX_ST_F_ORPHAN)) {
        isr_status **last = (st->flags & TX_ST_F_CATCHUP) ? &x->last_catchup : &x->last_eor;
        if (*last != nullptr) {
            (*last)->flags |= TX_ISR_EF_PPDU_DONE;
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            if (!(ctx_flags(c) & TX_CTX_F_PAUSE_OFF))
                tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
            *last = nullptr;
        }
        return;
    }
    const uint32_t queue_id = st->queue_id;
    A_ASSERT(queue_id < WHAL_NUM_TX_QUEUES);
    A_ASSERT(queue_id == WHAL_HWSCH_SCHID_GET_RINGIDX(st->schedule_id));
    tx_send_hwq *txq = &c->tx_ctx->hwqs[queue_id];
    isr_status *isr_status = x->map.cur;
    if (txq->txqid == 7 || txq->pool == nullptr) {
        /* A queue without sequences: the PPDU is completed as it is. */
        if (isr_status != nullptr) {
            seq_status_flags(c, isr_status, nullptr);
            tx_send_isr_trigger_dsr(c, isr_status, st);
        }
        return;
    }
    seq_ctrl *seq = &txq->pool[(st->schedule_id >> 13) & 3u];
    A_ASSERT(!(seq->seq_ctrl_flags & WAL_TX_SEQ_CTRL_COMPLETE));
    tx_ppdu *ppdu = tx_seq_cur_ppdu(seq);
    A_ASSERT(ppdu);
    A_ASSERT(seq == ppdu->seq);
    A_ASSERT(isr_status != nullptr && queue_id == ISR_QUEUE_ID(isr_status) &&
             WHAL_HWSCH_SCHID_GET_PPDU_ID(st->schedule_id) == isr_status->ppdu_id);
    /* The post of the sequence may still be finishing on "WLAN TAC0": a
     * bounded wait, then the PPDU-done waits for the next run. */
    for (uint32_t i = 0; !seq->posted && i < k_post_waits; i++) {
        x->st.post_waits++;
        timer_client_sleep(100, T_USEC, false);
        seq->hold_flag = (uint8_t)(seq->hold_flag > k_hold_max - 4 ? k_hold_max : seq->hold_flag + 4);
    }
    if (!__atomic_load_n(&seq->posted, __ATOMIC_SEQ_CST)) {
        x->st.post_wait_deferred++;
        x->deferred = *st;
        __atomic_store_n(&x->deferred_valid, 1u, __ATOMIC_SEQ_CST);
        /* The post may have ended since the last look, before it could
         * see the deferral (tx_send_isr_post_done). */
        if (__atomic_load_n(&seq->posted, __ATOMIC_SEQ_CST) && x->intr_line != 0)
            (void)kora_intr_raise(x->intr_line);
        return;
    }
    tx_seq_pdev *sp = tx_seq_pdev_get(c->tx_ctx);
    const uint32_t users = ppdu->desc != nullptr ? ppdu->desc[9] : ppdu->num_users;
    if (sp != nullptr)
        __atomic_sub_fetch(&sp->queued_desc, users + 1u, __ATOMIC_SEQ_CST);
    seq->state.seq_cmds_reaped_isr++;
    __atomic_fetch_or(&ppdu->flags, TX_PPDU_S_ISR_DONE, __ATOMIC_SEQ_CST);
    isr_status->seq_ctrl = seq;
    isr_status->cmd_idx = ppdu->cmd_idx;
    isr_status->ppdu = ppdu;
    if (ctx_flags(c) & TX_CTX_F_STATUS_HELD || seq->abort_seq != 0)
        isr_status->fes->flags |= 1u << 15;
    if (ctx_flags(c) & TX_CTX_F_PAUSE_OFF)
        isr_status->fes->flags |= 1u << 16;
    for (uint32_t usr_indx = 0; usr_indx < users && usr_indx < TX_ISR_MAX_USERS; usr_indx++) {
        A_ASSERT(x->user_bmap & (1ull << usr_indx));
        user_status *u = x->user_st[usr_indx]->user;
        user_feedback(x, x->user_st[usr_indx], ppdu, usr_indx);
        /* A user the MAC made of its TID's TQM MSDU queue keeps the TID
         * for the DSR: the PPDU record goes back to its sequence first. */
        const user_info *ui = tx_ppdu_user_info(ppdu, usr_indx);
        user_frame_note(u, ui);
        if (ui != nullptr && ui->ptid != nullptr && (ui->ptid->flags & TX_TID_F_TQM_QUEUE))
            u->tqm_tid = ui->ptid;
        tx_send_tidq *ptid = u->tidq;
        if (ptid == nullptr)
            continue;
        kora_mutex_t *m = ptid->tid != nullptr ? &ptid->tid->mutex : nullptr;
        if (m != nullptr)
            kora_mutex_lock(m);
        const uint32_t ba[2] = {(u->user_flags & 0x1BCEu) ? 0u : u->ack_bitmap[0],
                                (u->user_flags & 0x1BCEu) ? 0u : u->ack_bitmap[1]};
        const uint32_t sent[2] = {u->requeue_bitmap[0], u->requeue_bitmap[1]};
        tx_send_isr_user_account(u, ptid, u->ssn, sent, ba, u->mpdus_tried, x->user_st[usr_indx]);
        if (m != nullptr)
            kora_mutex_unlock(m);
        tx_send_isr_sendn_frms_account(x, u, ppdu, tx_ppdu_user_info(ppdu, usr_indx), seq);
        const uint32_t slot = ptid->txqid[0] == (uint8_t)txq->txqid ? 0u : 1u;
        A_ASSERT(TIDQ_NUM_PPDUS_IN_HWQ(ptid, (uint8_t)txq->txqid) > 0);
        __atomic_sub_fetch(&ptid->ppdus_in_hwq[slot], (uint16_t)1, __ATOMIC_SEQ_CST);
    }
    seq_status_flags(c, isr_status, seq);
    /* A running sequence goes on from here with its next command; the DSR
     * takes the rest. */
    const bool cont = seq->abort_seq == 0 && !(ctx_flags(c) & TX_CTX_F_STATUS_HELD) &&
                      !(isr_status->flags & TX_ISR_EF_ERROR) && seq->state.post_state == 0;
    (void)tx_send_seq_trig_isr_done(pdev, txq, seq, isr_status, cont ? TX_SEQ_NEXT_F_CONT : 0u);
    tx_send_isr_trigger_dsr(c, isr_status, st);
}
