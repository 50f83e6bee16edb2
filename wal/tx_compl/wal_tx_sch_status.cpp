/*
 * Schedule status of the transmit interrupt (see wal_tx_isr.h): the
 * current status context that an FES start names, the PPDU map, and the
 * handlers of the schedule-status entries that name one PPDU (command
 * status, flushed schedule, catch-up read, uplink response container).
 *
 * They run inside tx_send_status_process, on the interrupt side of the
 * pdev, under its run lock.
 *
 * The command status (tag 0xEA) is checked against the sequence its
 * schedule id names (queue, pool slot, current PPDU and its schedule id),
 * pairs with the FES end the TLV phase took, reads the PPDU's TLVs again
 * from the range it names (the catch-up read records them by kind in the
 * PPDU map, and each user's MPDUs sent and acknowledged from the PPDU's own
 * FES user TLV, which the PPDU-done reads), and reserves the PPDU's
 * per-user elements and its schedule status element; the processor then
 * runs the PPDU-done processing.  A status whose command ring slot differs
 * from its echo has no PPDU of its own: its TLVs are stepped over.  The
 * catch-up read hands the bandwidth TLV (0xED) to the bandwidth hand-off
 * (wal_tx_bw_recipe.h), whose refusal ends the read, and does not refill
 * TQM early.  A flush status naming one schedule completes the flushed PPDU
 * of its aborting sequence as a result-3 status without TLVs and recycles
 * the queue.  A catch-up status entry (0x10B) reads the TLV range it names;
 * when the range holds response information (0xE2, 0xE3) its payload goes
 * to "WLAN TAC0" as a response-statistics element.  An uplink response
 * container (0x18B) is counted only.
 */
#include "wal/wal_tx_isr.h"

#include <cstring>

#include "chips/int/tx_status_tlv.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/util/ring_if.h"

#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"

void tx_send_reset_cur_sch_ctxt(tx_send_isr_ctx *x)
{
    x->cur.queue_id = TX_ST_NO_QUEUE;
    x->cur.schedule_id = 0xFFFFFFFFu;
    x->cur.last_schedule_id = 0xFFFFFFFFu;
    x->cur.flags = 0;
    x->cur.seq = nullptr;
    x->cur.txq = nullptr;
}

void tx_send_clear_ppdu_map(tx_send_isr_ctx *x)
{
    memset(x->map.tlv, 0, sizeof(x->map.tlv));
    x->map.presence = 0;
    x->map.valid &= ~TX_ISR_MAP_VALID;
    x->map.cur = nullptr;
    x->user_bmap = 0;
}

namespace {

constexpr uint32_t k_page = WHAL_HWSCH_FES_PAGE_WORDS;

uint32_t rd32_le(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t tag_of(const uint32_t *tlv) { return (tlv[0] >> TX_TLV_HDR_TAG_SHIFT) & TX_TLV_HDR_TAG_MASK; }
uint32_t len_of(const uint32_t *tlv) { return (tlv[0] >> 10) & 0xFFFu; }

bool map_ok(const tx_send_isr_ctx *x)
{
    return (x->map.queue_id != TX_ST_NO_QUEUE || x->map.schedule_id != 0xFFFFFFFFu) &&
           (x->map.valid & TX_ISR_MAP_VALID);
}

void record(tx_send_isr_ctx *x, tx_status_rec *st, uint32_t slot, uint32_t bit, const uint32_t *tlv)
{
    if (slot < TX_ISR_MAP_TLVS)
        x->map.tlv[slot] = tlv + 2;
    x->map.presence |= bit;
    st->catchup |= bit;
    x->map.tlv_count++;
}

/* Users of the PPDU being read: 1 for a queue of type 7, else the
 * current sequence's current PPDU's. */
uint32_t max_users(const tx_send_isr_ctx *x)
{
    if (x->cur.txq == nullptr || x->cur.txq->txqid == 7)
        return 1;
    const tx_ppdu *p = tx_seq_cur_ppdu(x->cur.seq);
    if (p == nullptr)
        return x->map.users != 0 ? x->map.users : 1u;
    const uint32_t n = p->desc != nullptr ? p->desc[9] : p->num_users;
    return n == 0 ? 1u : n;
}

/* The user element of user u, reserved when missing; false when u is not a
 * user of the PPDU. */
bool user_ok(tx_send_compl_ctx *c, tx_send_isr_ctx *x, uint32_t u)
{
    if (u >= max_users(x) || u >= TX_ISR_MAX_USERS)
        return false;
    if (!(x->user_bmap & (1ull << u)))
        (void)tx_send_get_isr_user_status(c, u, nullptr);
    A_ASSERT(x->user_st[u]);
    return true;
}

/* Queue types 8 to 11: their status counts one user. */
bool txq_has_one_user(const tx_send_isr_ctx *x)
{
    return x->cur.txq != nullptr && x->cur.txq->txqid >= 8 && x->cur.txq->txqid <= 11;
}

/* One TLV of the catch-up read at ring position pos; 0, or TX_STATUS_ERR. */
uint32_t reap_one(tx_send_compl_ctx *c, tx_send_isr_ctx *x, tx_status_rec *st, const uint32_t *tlv, uint32_t pos)
{
    const uint32_t tag = tag_of(tlv);
    const uint32_t *pl = tlv + TX_STATUS_PAYLOAD_WORD;
    if (st->flags & TX_ST_F_MAP_SET)
        return 0; /* the map is set: the TLVs are only stepped over */
    switch (tag) {
    case TX_TLV_FES_START: {
        if (pos % k_page != 0)
            return TX_STATUS_ERR;
        x->tlv_block = (pos / k_page) & 0x1FFu;
        const uint32_t sid = pl[TX_FES_START_SCHED_ID_WORD], qword = pl[TX_FES_START_QUEUE_WORD];
        const uint32_t q = (qword >> TX_FES_START_QUEUE_SHIFT) & ((1u << TX_FES_START_QUEUE_WIDTH) - 1u);
        if (sid != x->cur.last_schedule_id || (x->guard & 2u)) {
            tx_send_set_cur_sch_ctxt(x, c, sid);
            if (q != x->cur.queue_id) {
                x->st.catchup_queue_mismatch++;
                return TX_STATUS_ERR;
            }
        }
        if (st->queue_id == TX_ST_NO_QUEUE || st->schedule_id == 0xFFFFFFFFu || q != st->queue_id ||
            sid != st->schedule_id || WHAL_HWSCH_SCHID_GET_RINGIDX(sid) != q || (x->map.valid & TX_ISR_MAP_VALID)) {
            cmnos_error_trace_record();
            return TX_STATUS_ERR;
        }
        x->map.valid = TX_ISR_MAP_VALID | TX_ISR_MAP_SCH_PENDING;
        x->map.schedule_id = sid;
        /* The users' counts are this train's from here on. */
        x->fes_user_bmap = 0;
        x->map.queue_id = (uint8_t)q;
        x->map.users = (uint8_t)(txq_has_one_user(x) ? 1u
                                                     : (pl[TX_FES_START_USERS_WORD] >> TX_FES_START_USERS_SHIFT) &
                                                           ((1u << TX_FES_START_USERS_WIDTH) - 1u));
        x->map.tlv_count = 0;
        record(x, st, 0, TX_ISR_P_FES_START, tlv);
        if (((qword >> TX_FES_START_KIND_SHIFT) & ((1u << TX_FES_START_KIND_WIDTH) - 1u)) == 1u)
            x->cur.flags |= 1u;
        return 0;
    }
    case TX_TLV_FES_END:
        if (!map_ok(x))
            return TX_STATUS_ERR;
        x->block_count = (int32_t)((((pos / k_page) - x->tlv_block) & 0xFFu) + 1u);
        record(x, st, 4, TX_ISR_P_FES_END, tlv);
        x->map.valid = (x->map.valid & ~(TX_ISR_MAP_SCH_PENDING | TX_ISR_MAP_PENDING)) | TX_ISR_MAP_PENDING;
        return 0;
    case TX_TLV_PPDU_TX_BW:
    case TX_TLV_PPDU_TX_START:
    case TX_TLV_PPDU_TX_MODE:
    case TX_TLV_PPDU_TX_EXT:
    case TX_TLV_PPDU_TX_EXT2: {
        if (!map_ok(x))
            return TX_STATUS_ERR;
        const uint32_t slot = tag == TX_TLV_PPDU_TX_BW      ? 2
                              : tag == TX_TLV_PPDU_TX_START ? 1
                              : tag == TX_TLV_PPDU_TX_MODE  ? 3
                              : tag == TX_TLV_PPDU_TX_EXT   ? 10
                                                            : 15;
        const uint32_t bit = tag == TX_TLV_PPDU_TX_BW      ? 1
                             : tag == TX_TLV_PPDU_TX_START ? 2
                             : tag == TX_TLV_PPDU_TX_MODE  ? 3
                             : tag == TX_TLV_PPDU_TX_EXT   ? 8
                                                           : 9;
        record(x, st, slot, 1u << bit, tlv);
        if (tag != TX_TLV_PPDU_TX_START)
            return 0;
        /* the bandwidth the PPDU went out at: a refusal ends the read */
        const int32_t bw = tx_send_bw_status_handoff(c->pdev, x->cur.txq, x->cur.seq, tlv, nullptr, nullptr);
        return bw == 0 ? 0u : TX_STATUS_ERR;
    }
    case TX_TLV_FES_USER:
    case TX_TLV_FES_USER_EXT:
    case TX_TLV_USER_ACK:
    case TX_TLV_USER_ACK_EXT:
    case TX_TLV_USER_MPDU_LIST:
    case TX_TLV_USER_MPDU_BITMAP: {
        if (!map_ok(x))
            return TX_STATUS_ERR;
        const uint32_t u = (tlv[0] >> TX_TLV_HDR_USER_SHIFT) & TX_TLV_HDR_USER_MASK;
        const bool user_rec = tag == TX_TLV_USER_MPDU_LIST || tag == TX_TLV_USER_MPDU_BITMAP;
        if ((tag == TX_TLV_FES_USER || user_rec) && u != 0 && txq_has_one_user(x))
            return 0; /* stepped over */
        if (!user_ok(c, x, u))
            return TX_STATUS_ERR;
        const uint32_t slot = tag == TX_TLV_FES_USER ? 0 : tag == TX_TLV_FES_USER_EXT ? 1 : user_rec ? 3 : 2;
        const uint32_t bit = tag == TX_TLV_FES_USER ? 4 : tag == TX_TLV_FES_USER_EXT ? 5 : user_rec ? 7 : 6;
        if (user_rec && x->user_tlv[u][slot] != nullptr) {
            x->st.user_rec_repeats++;
            x->map.tlv_count--; /* replaced, not counted twice */
        }
        x->user_tlv[u][slot] = pl;
        if (tag == TX_TLV_FES_USER) {
            /* The user's MPDUs sent and acknowledged, as the PPDU-done
             * takes them: the PPDU's own, also when the TLV phase never
             * took this train. */
            x->fes_user_mpdus[u] = pl[TX_FES_USER_MPDUS_WORD];
            x->fes_user_bmap |= 1ull << u;
        }
        x->map.presence |= 1u << bit;
        st->catchup |= 1u << bit;
        x->map.tlv_count++;
        return 0;
    }
    case TX_TLV_USER_RECS_FIRST:
    case TX_TLV_USER_RECS_FIRST + 1u:
    case TX_TLV_USER_RECS_FIRST + 2u:
    case TX_TLV_USER_RECS_FIRST + 3u:
    case TX_TLV_USER_RECS_LAST: {
        if (!map_ok(x))
            return TX_STATUS_ERR;
        const uint32_t first = (tag - TX_TLV_USER_RECS_FIRST) * TX_USER_RECS_PER_TLV;
        const uint32_t n = tag == TX_TLV_USER_RECS_LAST ? TX_USER_RECS_IN_LAST : TX_USER_RECS_PER_TLV;
        if (len_of(tlv) < n * 32u)
            return TX_STATUS_ERR;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t *rec = pl + i * 8u;
            if (!(rec[0] & (1u << 31)))
                continue;
            if (!user_ok(c, x, first + i))
                return TX_STATUS_ERR;
            x->user_tlv[first + i][4] = rec;
        }
        x->map.presence |= TX_ISR_P_USER_REC;
        st->catchup |= TX_ISR_P_USER_REC;
        x->map.tlv_count++;
        return 0;
    }
    case TX_TLV_RESP_INFO_0: st->catchup |= TX_ISR_P_RESP_E2; return 0;
    case TX_TLV_RESP_INFO_1: st->catchup |= TX_ISR_P_RESP_E3; return 0;
    case TX_TLV_RESP_INFO_2:
        x->cur.pend[0] = pl;
        st->catchup |= 1u << 16;
        return 0;
    case TX_TLV_RESP_INFO_3:
        x->cur.pend[1] = pl;
        st->catchup |= 1u << 17;
        return 0;
    case 0: /* the zero header of a page's end */
    case TX_TLV_SKIP_48:
    case TX_TLV_SKIP_49:
    case TX_TLV_SKIP_4A:
    case TX_TLV_SKIP_55:
    case TX_TLV_PAD:
    case TX_TLV_SKIP_E7:
    case TX_TLV_SKIP_F1:
    case TX_TLV_BW_UPDATE:
    case TX_TLV_SKIP_114: return 0;
    default: return TX_STATUS_ERR;
    }
}

/* A range that lies in the part of the ring the TLV phase has not read
 * yet is read here in full: the ring's read position moves past it, to
 * the page where the next train starts, and its space goes back to the
 * hardware.  Left behind, the train would be taken by a later TLV phase
 * as a new one, whose FES end then waits for a command status that came
 * long ago, until a fifth status in a row resets the MAC.  A range the
 * TLV phase already took (behind the read position) moves nothing. */
void consume_range(wal_pdev *pdev, whal_hwsch_fes_ring *r, uint32_t first, uint32_t end)
{
    const uint32_t size = r->size;
    const uint32_t hw = (r->HP != nullptr ? *r->HP : r->head) % size;
    const uint32_t sw = r->read_off % size;
    const uint32_t pending = (hw + size - sw) % size;
    if ((first + size - sw) % size >= pending)
        return;
    /* As after the FES end of the TLV phase: the hardware starts each
     * train at a page. */
    uint32_t next = (end + k_page - 1) / k_page * k_page;
    if (next >= size)
        next = 0;
    r->read_off = next;
    whal_hwsch_fes_status_set_tail_idx(pdev->whal, next);
}

/* Pairing of a command status with the FES end the TLV phase took. */
uint32_t pair(tx_send_isr_ctx *x, const uint32_t *pl)
{
    const uint32_t a = pl[10] & 0xFFFFu, b = pl[10] >> 16;
    const bool range = a != 0xFFFFu && b != 0xFFFFu && a != b;
    if (range) {
        if (pl[0] == x->fes_start.schedule_id) {
            if (x->guard & 1u) {
                if (a == x->fes_start.read_pos)
                    x->guard = ((x->guard & ~1u) & ~0x3FFCu) | ((((x->guard >> 2) + 1u) & 0xFFFu) << 2);
            } else {
                x->guard = (x->guard & ~0x3FFC000u) | ((((x->guard >> 14) + 1u) & 0xFFFu) << 14) | 2u;
            }
        } else {
            x->guard += 1u << 26;
        }
        x->guard_sched = pl[0];
    }
    if (x->guard & 1u) {
        if (++x->in_a_row > 4) {
            x->st.cs_in_a_row++;
            return TX_STATUS_ERR;
        }
    } else {
        x->in_a_row = 0;
    }
    return 0;
}

/* The command status of a PPDU the release of every pending sequence
 * took back while the hardware held it (a peer's delete): the PPDU's
 * MPDUs were completed by that release, so the status has nothing left
 * to complete.  It pairs with its FES end as any status does, its TLV
 * range goes back to the hardware, and it is counted; no PPDU-done runs
 * and nothing asks for a reset. */
uint32_t released_status(wal_pdev *pdev, tx_send_isr_ctx *x, const uint32_t *pl)
{
    x->st.cs_released++;
    if (pair(x, pl) != 0)
        return TX_STATUS_ERR;
    if (x->cur.schedule_id == pl[TX_CMD_STATUS_SCHED_ID_WORD])
        tx_send_reset_cur_sch_ctxt(x);
    const uint32_t a = pl[TX_CMD_STATUS_RANGE_WORD] & 0xFFFFu, b = pl[TX_CMD_STATUS_RANGE_WORD] >> 16;
    whal_hwsch_ctx *hc = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    whal_hwsch_fes_ring *r = hc != nullptr ? hc->status_cfg : nullptr;
    if (a != 0xFFFFu && b != 0xFFFFu && a != b && r != nullptr && r->size != 0 && a < r->size && b < r->size)
        consume_range(pdev, r, a, (b + 1u) % r->size);
    return 0;
}

}  // namespace

void tx_send_set_cur_sch_ctxt(tx_send_isr_ctx *x, tx_send_compl_ctx *c, uint32_t schedule_id)
{
    if (schedule_id == x->cur.last_schedule_id && x->cur.schedule_id == schedule_id)
        return;
    x->cur.last_schedule_id = schedule_id;
    const uint32_t q = WHAL_HWSCH_SCHID_GET_RINGIDX(schedule_id);
    x->cur.flags = 0;
    x->cur.seq = nullptr;
    x->cur.txq = nullptr;
    if (q >= WAL_TX_HWQS) {
        x->cur.queue_id = TX_ST_NO_QUEUE;
        x->cur.schedule_id = 0xFFFFFFFFu;
        return;
    }
    tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
    x->cur.txq = txq;
    /* The slot indexes the pool: it must be below the pool's count. */
    const uint32_t slot = (schedule_id >> 13) & 3u;
    if (txq->txqid != 7 && txq->pool != nullptr && slot < WAL_TX_SEQ_POOL_ELEMS)
        x->cur.seq = &txq->pool[slot];
    x->cur.queue_id = (uint8_t)q;
    x->cur.schedule_id = schedule_id;
}

uint32_t tx_send_get_num_users_from_sched_id(tx_send_compl_ctx *c, uint32_t schedule_id)
{
    tx_send_isr_ctx *x = c->isr;
    const uint32_t q = WHAL_HWSCH_SCHID_GET_RINGIDX(schedule_id);
    const uint32_t slot = (schedule_id >> 13) & 3u;
    if (q < WAL_TX_HWQS && slot != 3) {
        const tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
        const seq_ctrl *seq = txq->pool != nullptr && txq->txqid != 7 ? &txq->pool[slot] : nullptr;
        const tx_ppdu *p = tx_seq_cur_ppdu(seq);
        if (p != nullptr && p->desc != nullptr && p->desc[11] != 11)
            return p->desc[9];
        if (p != nullptr && p->desc == nullptr)
            return p->num_users;
    }
    if (x->map.schedule_id == schedule_id && (x->map.valid & TX_ISR_MAP_VALID))
        return x->map.users;
    return 0;
}

void tx_send_proc_failed_cmd_status(tx_send_isr_ctx *x, tx_status_rec *st, uint32_t users)
{
    st->flags |= TX_ST_F_MAP_SET;
    if (x->map.valid & TX_ISR_MAP_VALID)
        A_ASSERT(st->schedule_id == x->map.schedule_id);
    x->map.valid |= TX_ISR_MAP_VALID | TX_ISR_MAP_FROM_CMD;
    x->map.queue_id = st->queue_id;
    x->map.users = (uint8_t)users;
    x->map.schedule_id = st->schedule_id;
}

uint32_t tx_send_reap_fes_tlvs(wal_pdev *pdev, tx_status_rec *st, uint32_t first, uint32_t last)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    whal_hwsch_ctx *hc = pdev->whal != nullptr ? whal_hwsch_ctx_get(pdev->whal->mac_id) : nullptr;
    whal_hwsch_fes_ring *r = hc != nullptr ? hc->status_cfg : nullptr;
    if (r == nullptr || r->base == nullptr || r->size == 0 || first >= r->size || last >= r->size)
        return TX_STATUS_ERR;
    x->st.catchup_reads++;
    const uint32_t size = r->size;
    /* The range is written once the hardware's head is past its last TLV. */
    const uint32_t span = (last + size - first) % size;
    for (uint32_t i = 0;; i++) {
        const uint32_t hw = (r->HP != nullptr ? *r->HP : r->head) % size;
        if ((hw + size - first) % size > span)
            break;
        if (i == TX_ISR_CATCHUP_POLLS) {
            x->st.catchup_stalls++;
            x->tlv_stalled = 1;
            break;
        }
        x->st.catchup_polls++;
        kora_busywait_us(1);
    }
    uint32_t pos = first;
    for (uint32_t n = 0; n < size; n++) {
        const uint32_t *tlv = r->base + pos;
        const uint32_t words = 2u + (len_of(tlv) + 3u) / 4u;
        if (pos + words > size)
            return TX_STATUS_ERR;
        const uint32_t e = reap_one(c, x, st, tlv, pos);
        if (e != 0)
            return e;
        if (pos == last) {
            x->catchup_presence = st->catchup;
            consume_range(pdev, r, first, (pos + words) % size);
            return 0;
        }
        const uint32_t next = (pos + words) % size;
        if ((next + size - first) % size > span)
            return TX_STATUS_ERR; /* the range does not end at a TLV */
        pos = next;
    }
    return TX_STATUS_ERR;
}

uint32_t tx_send_proc_cmd_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    const uint32_t *pl = entry + TX_STATUS_PAYLOAD_WORD;
    x->st.cmd_status++;
    const uint32_t sid = pl[TX_CMD_STATUS_SCHED_ID_WORD];
    const uint32_t q =
        (pl[TX_CMD_STATUS_QUEUE_WORD] >> TX_CMD_STATUS_QUEUE_SHIFT) & ((1u << TX_CMD_STATUS_QUEUE_WIDTH) - 1u);
    const uint32_t result = pl[TX_CMD_STATUS_RESULT_WORD] >> TX_CMD_STATUS_RESULT_SHIFT;
    /* 1: the schedule and its queue. */
    if (sid == 0xFFFFFFFFu || q >= WAL_TX_HWQS) {
        x->st.cs_bad_sched++;
        cmnos_error_trace_record();
        cmnos_error_trace_record();
        return TX_STATUS_ERR;
    }
    st->schedule_id = sid;
    st->queue_id = (uint8_t)q;
    tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
    const bool second = (pl[TX_CMD_STATUS_SUB_WORD] >> TX_CMD_STATUS_SUB_BIT) != 0;
    const uint32_t slot_word = second ? pl[TX_CMD_STATUS_SLOT_WORD] >> 8 : pl[TX_CMD_STATUS_SLOT_WORD];
    const uint32_t cmd_slot = slot_word & 0xFFu, echo = (slot_word >> 16) & 0xFFu;
    /* 2: the sequence the schedule id names. */
    if (((sid >> 15) & 0x3Fu) != 0x3Fu && txq->txqid != 7) {
        const uint32_t slot = (sid >> 13) & 3u;
        if (txq->pool == nullptr || slot >= WAL_TX_SEQ_POOL_ELEMS) {
            x->st.cs_bad_slot++;
            return TX_STATUS_ERR;
        }
        const seq_ctrl *seq = &txq->pool[slot];
        const tx_ppdu *p = tx_seq_cur_ppdu(seq);
        const uint32_t pid = p == nullptr ? 0u : p->desc != nullptr ? rd32_le(p->desc + 24) : p->ppdu_id;
        if ((p == nullptr || (pid & 0xFFFFFFu) != (sid & 0xFFFFFFu)) && tx_seq_released_take(txq, sid))
            return released_status(pdev, x, pl);
        if (p == nullptr) {
            x->st.cs_no_ppdu++;
            return TX_STATUS_ERR;
        }
        if ((pid & 0xFFFFFFu) != (sid & 0xFFFFFFu)) {
            x->st.cs_other_sched++;
            return TX_STATUS_ERR;
        }
    }
    if ((result == 5 || result == 6) && ((pl[1] >> (second ? 28 : 24)) & 0xFu) == 0 && pdev->whal != nullptr) {
        whal_hwsch_ctx *hc = whal_hwsch_ctx_get(pdev->whal->mac_id);
        const whal_hwsch_sub_ring *sr =
            hc != nullptr && hc->ring_cfg[q] != nullptr ? &hc->ring_cfg[q]->sub_ring_info[second ? 1 : 0] : nullptr;
        if (sr != nullptr && sr->base != nullptr && cmd_slot < sr->size &&
            rd32_le(sr->base + cmd_slot * WHAL_HWSCH_CMD_LEN) == sid) {
            x->st.cs_in_ring++;
            return TX_STATUS_HOLD;
        }
    }
    const uint32_t a = pl[TX_CMD_STATUS_RANGE_WORD] & 0xFFFFu, b = pl[TX_CMD_STATUS_RANGE_WORD] >> 16;
    const bool range = a != 0xFFFFu && b != 0xFFFFu && a != b;
    /* 3: a status without a PPDU of its own. */
    if (cmd_slot != echo) {
        st->flags |= TX_ST_F_ORPHAN;
        x->st.cs_orphans++;
        if (pair(x, pl) != 0)
            return TX_STATUS_ERR;
        if (range && ring_if_num_free(c->isr_ring) != 0) {
            isr_status *e = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_HWSCH);
            x->reserved++;
            e->queue_word = q << 8;
            e->fes->compl_word = pl[0];
            *tx_isr_tlv_pos_word(e) = b;
            x->last_eor = e;
        }
        return 0;
    }
    /* 4: pairing. */
    if (pair(x, pl) != 0)
        return TX_STATUS_ERR;
    /* 6: users. */
    uint32_t users = txq_has_one_user(x) && txq == x->cur.txq ? 1u : tx_send_get_num_users_from_sched_id(c, sid);
    if (users == 0)
        users = 1;
    if (users !=
        ((pl[TX_CMD_STATUS_RESULT_WORD] >> TX_CMD_STATUS_USERS_SHIFT) & ((1u << TX_CMD_STATUS_USERS_WIDTH) - 1u)))
        x->st.cs_users_differ++;
    /* 7: the catch-up read of the PPDU's TLVs. */
    const uint32_t reason =
        (pl[TX_CMD_STATUS_RESULT_WORD] >> TX_CMD_STATUS_REASON_SHIFT) & ((1u << TX_CMD_STATUS_REASON_WIDTH) - 1u);
    const bool again = range && a == x->range[0] && b == x->range[1] && result == 7 &&
                       (reason == 5 || reason == 9 || reason == 13 || reason == 31 || reason == 38 || reason == 69);
    const bool read = range && !again;
    uint32_t tlvs_read = 0;
    if (result != 7 && read) {
        const uint32_t r = tx_send_reap_fes_tlvs(pdev, st, a, b);
        if (r != 0) {
            tx_send_proc_failed_cmd_status(x, st, users);
            return r == TX_STATUS_ERR ? TX_STATUS_ERR : TX_STATUS_HOLD;
        }
        tlvs_read = 1;
        x->guard2 &= ~(1u << 28);
        if (!(x->map.presence & TX_ISR_P_FES_END))
            x->block_count = (int32_t)(pl[TX_CMD_STATUS_PAGES_WORD] & 0xFFFFu);
        if ((pl[14] >> 16) != x->tlv_block || (pl[14] & 0xFFFFu) != (uint32_t)x->block_count) {
            x->st.cs_block_mismatch++;
            if (g_tx_status_dbg & 2u)
                return TX_STATUS_ERR;
        }
    } else {
        tx_send_proc_failed_cmd_status(x, st, users);
        if (read && tx_send_reap_fes_tlvs(pdev, st, a, b) != 0)
            return TX_STATUS_ERR;
    }
    /* 8: the PPDU is complete. */
    if (result != 7 && !(st->flags & TX_ST_F_MAP_SET)) {
        /* The range held no FES start of the PPDU (a range the hardware
         * never wrote is read as it is once the polls give up): hardware
         * input, error 0xE rather than a stop. */
        if (!((x->map.queue_id != TX_ST_NO_QUEUE || x->map.schedule_id != 0xFFFFFFFFu) &&
              (x->map.valid & TX_ISR_MAP_VALID))) {
            x->st.cs_no_map++;
            return TX_STATUS_ERR;
        }
        st->flags |= TX_ST_F_PPDU;
        x->map.valid |= TX_ISR_MAP_DONE;
    }
    if (range) {
        x->range[0] = (uint16_t)a;
        x->range[1] = (uint16_t)b;
    }
    /* 9: the elements of the PPDU. */
    x->map.valid &= ~TX_ISR_MAP_PENDING;
    for (uint32_t u = 0; u < users && u < TX_ISR_MAX_USERS; u++)
        if (!(x->user_bmap & (1ull << u)))
            (void)tx_send_get_isr_user_status(c, u, pl);
    (void)tx_send_get_isr_sch_status(c, pl, q, tlvs_read);
    x->st.cs_matched++;
    return 0;
}

uint32_t tx_send_proc_flushed_sched(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    const uint32_t *pl = entry + 2;
    x->st.flushed_sched++;
    const uint32_t sid = pl[0];
    const uint32_t q = (pl[0] >> 8) & 0x1Fu;
    /* A command status of its own: the queue, result 3, no TLV range. */
    uint32_t cs[WHAL_HWSCH_CS_WORDS - 2] = {};
    cs[0] = sid;
    cs[1] = q << 17 | 1u << 24;
    cs[2] = 3u << 27;
    cs[10] = 0xFFFFFFFFu;
    st->queue_id = (uint8_t)q;
    st->schedule_id = sid;
    x->cur.pend[0] = x->cur.pend[1] = nullptr;
    /* The schedule names a sequence of the queue's pool that is being
     * aborted and still holds the flushed PPDU; anything else from the
     * hardware is error 0xE. */
    tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
    const uint32_t slot = (sid >> 13) & 3u;
    seq_ctrl *seq_ctrl =
        txq->pool != nullptr && txq->txqid != 7 && slot < WAL_TX_SEQ_POOL_ELEMS ? &txq->pool[slot] : nullptr;
    if (seq_ctrl == nullptr || !seq_ctrl->abort_seq || (seq_ctrl->seq_ctrl_flags & WAL_TX_SEQ_CTRL_COMPLETE) ||
        tx_seq_cur_ppdu(seq_ctrl) == nullptr) {
        if (q < WAL_TX_HWQS && tx_seq_released_take(txq, sid)) {
            /* A PPDU the release of every pending sequence took back: it
             * was completed then, and its flush ends here. */
            x->st.cs_released++;
            return 0;
        }
        x->st.flushed_bad++;
        return TX_STATUS_ERR;
    }
    uint32_t users = txq_has_one_user(x) && txq == x->cur.txq ? 1u : tx_send_get_num_users_from_sched_id(c, sid);
    if (users == 0)
        users = 1;
    for (uint32_t u = 0; u < users && u < TX_ISR_MAX_USERS; u++)
        if (!(x->user_bmap & (1ull << u)))
            (void)tx_send_get_isr_user_status(c, u, cs);
    if ((x->map.valid & TX_ISR_MAP_VALID) && x->map.schedule_id != sid) {
        x->st.flushed_bad++;
        return TX_STATUS_ERR;
    }
    tx_send_proc_failed_cmd_status(x, st, users);
    A_ASSERT(!((x->map.valid & TX_ISR_MAP_SCH_PENDING) || (x->map.valid & TX_ISR_MAP_PENDING)));
    isr_status *e = tx_send_get_isr_sch_status(c, cs, q, 0);
    e->flags |= TX_ISR_EF_FLUSHED_SCHED;
    /* The PPDU-done of the flushed PPDU recycles the queue: the end of
     * its flush hands the queue's aborted sequences on. */
    seq_ctrl->seq_ctrl_flags |= 1u << 6;
    return 0;
}

uint32_t tx_send_catchup_read(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = c->isr;
    const uint32_t *pl = entry + 2;
    const uint32_t r = tx_send_reap_fes_tlvs(pdev, st, pl[10] & 0xFFFFu, pl[10] >> 16);
    if (r == TX_STATUS_ERR)
        return r;
    /* Response information met (0xE2 or 0xE3): the entry's payload goes to
     * "WLAN TAC0" as a response-statistics element, committed by the
     * PPDU-done of this status. */
    if ((st->catchup & (TX_ISR_P_RESP_E2 | TX_ISR_P_RESP_E3)) && x->last_catchup == nullptr) {
        isr_status *e = tx_send_get_isr_status_head(pdev, c->isr_ring, TX_ISR_RESP_STATS);
        x->reserved++;
        memcpy(e->area, pl, WHAL_HWSCH_CS_WORDS * 4 - 8);
        x->last_catchup = e;
    }
    return r;
}

void tx_send_proc_rx_sifs_resp_trigger_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    (void)entry;
    (void)st;
    tx_send_isr_ctx_get(pdev)->st.events++;
}
