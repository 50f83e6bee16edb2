/*
 * PPDU hand-off to the hardware queue and PPDU timing (see wal_tx_seq.h).
 *
 * Runs on the thread that posts PPDUs ("WLAN TAC0", and the interrupt
 * path for reposts).  The hand-off raises the queue counters the
 * completion gives back (atomically: the completion runs on other
 * threads), stamps the PPDU and pushes its descriptor onto the queue's
 * hardware command ring when the ring is set up; a PPDU of a timed
 * command whose start still lies ahead carries that start in its
 * descriptor, so that the MAC holds it until then.  The timing turns a
 * schedule command's timing record into a duration limit, a start and
 * their flags.  The descriptor allocation gives a sequence one tx_ppdu
 * record with a descriptor per hardware command of its list, from the
 * pdev's two pools.  The packet-information post, the TDMA schedule, the
 * FES mask and the debug snapshot of the hand-off are not made here.
 */
#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"

#define TX_SEQ_LOG_MODULE 7u
#define TX_SEQ_LOG_ERR 1u
#define TX_SEQ_LOG_INFO 3u

namespace {

const sched_cmd *g_resp_kind_cmd; /* the last command asked, for crash dumps */

using le::rd32;

bool kind_in(uint32_t kind, std::initializer_list<uint32_t> set)
{
    for (uint32_t k : set)
        if (k == kind)
            return true;
    return false;
}

/* The hardware command ring of queue q is set up. */
bool ring_ready(const wal_pdev *pdev, uint32_t q)
{
    const whal_hwsch_ctx *h = whal_hwsch_ctx_get(pdev->mac_id);
    return h != nullptr && q < WHAL_HWSCH_RINGS && h->ring_cfg[q] != nullptr &&
           h->ring_cfg[q]->sub_ring_info[0].base != nullptr;
}

/* A PPDU of a timed command (its start in TSF 1) whose start lies ahead
 * gets the start in its descriptor, in the global TSF the MAC counts:
 * TSF 1 is read before the global TSF, so that the time between the two
 * reads can only move the start later.  A start already past writes
 * nothing: the PPDU goes as it is posted. */
void ppdu_start_time(wal_pdev *pdev, const sched_cmd *c, uint8_t *desc)
{
    const int64_t left = (int64_t)(c->start_tsf - whal_get_tsf64(pdev->whal, 1));
    if (left <= 0)
        return;
    const uint64_t at = whal_get_global_tsf64(pdev->whal) + (uint64_t)left;
    whal_xmit_desc_set_start_time(desc, (uint32_t)at, TX_PPDU_DESC_START_KIND_TIME);
}

}  // namespace

void tx_send_ppdu_to_hwq(wal_pdev *pdev, tx_send_ctx *ctx, wal_txq *txq, tx_ppdu *ppdu, wal_tid *tid)
{
    tx_seq_pdev *sp = tx_seq_pdev_get(ctx);
    if (pdev == nullptr || sp == nullptr || txq == nullptr || ppdu == nullptr)
        return;
    auto *seq = static_cast<seq_ctrl *>(ppdu->seq);
    const uint32_t sub = seq != nullptr ? seq->sub_ring_id % WAL_TX_SEQ_POOL_ELEMS : 0u;
    const uint32_t id = (ppdu->desc != nullptr ? rd32(ppdu->desc + 24) : ppdu->ppdu_id) & 0xFFFFFFu;
    const uint32_t kind = (id >> 15) & 0x3Fu;
    const uint32_t now_ms = (uint32_t)cmnos_time_ms();
    if (__atomic_load_n(&sp->queued_ppdus, __ATOMIC_SEQ_CST) == 0)
        sp->first_queued_ms = now_ms;
    __atomic_fetch_or(&sp->hwq_use, 1u << txq->hwq_num, __ATOMIC_SEQ_CST);
    if (kind <= 43) {
        txq->last_post_ms[sub] = now_ms;
        ppdu->ppdu_id = id;
        if (seq != nullptr && (kind <= 8 || kind == 15 || kind == 17 || kind == 43))
            seq->ppdu_id = id;
        else if (seq != nullptr && kind_in(kind, {9, 10, 11, 16, 18, 24, 32, 33}))
            ppdu->ppdu_id = seq->ppdu_id;
    }
    const uint32_t users = ppdu->desc != nullptr ? ppdu->desc[9] : ppdu->num_users;
    __atomic_add_fetch(&sp->queued_ppdus, 1u, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&txq->num_queued_ppdus[sub], 1u, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&ppdu->flags, TX_PPDU_F_IN_HWQ, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&sp->queued_desc, users + 1u, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&txq->slot_inuse_mask, 1u << sub, __ATOMIC_SEQ_CST);
    const uint64_t ts = pdev->whal != nullptr ? whal_get_global_tsf64(pdev->whal) : cmnos_time_us();
    ppdu->post_ts_lo = (uint32_t)ts;
    ppdu->post_ts_hi = (uint32_t)(ts >> 32);
    (void)tid;
    const uint32_t flags = (txq->aggr ? 1u : 0u) | (uint32_t)(txq->hw_opts & 0xFFu) << WHAL_HWSCH_POST_BYTE_SHIFT;
    /* A schedule that names FES slots (the top four bits of its mask word)
     * has them set for its sub-ring before the push. */
    const sched_cmd *c = seq != nullptr ? seq->sched_cmd : nullptr;
    if ((g_wal_tx_seq_cfg.feature & WAL_TX_SEQ_FEAT_FES_MASK) && c != nullptr && c->fes_mask > 0x0FFFFFFFu &&
        pdev->whal != nullptr)
        whal_hwsch_set_fes_mask(pdev->whal, sub, c->fes_mask >> 28);
    if (c != nullptr && (c->timing_flags & SCHED_CMD_T_START_TIME) && ppdu->desc != nullptr && pdev->whal != nullptr)
        ppdu_start_time(pdev, c, ppdu->desc);
    if (ppdu->desc != nullptr && pdev->whal != nullptr && ring_ready(pdev, txq->hwq_num))
        _whal_hwsch_post_cmd(pdev->whal, txq->hwq_num, ppdu->desc, flags);
}

uint32_t tx_send_seq_resp_kind(const sched_cmd *cmd)
{
    static constexpr uint8_t k_kind[6] = {0, 1, 2, 0, 4, 4};
    g_resp_kind_cmd = cmd;
    if (cmd == nullptr || cmd->sched_seq_type >= sizeof(k_kind))
        return 0;
    return k_kind[cmd->sched_seq_type];
}

bool tx_send_ring_has_room(ring_if *ring, uint32_t a, uint32_t b)
{
    return ring != nullptr && (uint64_t)ring_if_num_free(ring) >= (uint64_t)a + b + 8u;
}

void tx_seq_credit_return(wal_txq *txq, sched_cmd *cmd)
{
    /* The owner is the pdev's completion context, as on the completion
     * path. */
    sched_algo_txq_credit_return(txq != nullptr && txq->owner != nullptr ? txq->owner->compl_ctx : nullptr,
                                 (uint32_t)(uintptr_t)cmd);
}

/* ---- descriptors ----------------------------------------------------------------------------- */

uint32_t tx_send_alloc_ppdus(seq_ctrl *seq, tx_seq_pdev *pools, uint32_t count, void *user, uint32_t kind,
                             uint32_t list)
{
    if (seq == nullptr || pools == nullptr || list > 1)
        return 0;
    uint32_t n = 0;
    for (; n < count; n++) {
        auto *desc = static_cast<uint8_t *>(_pool_alloc(pools->desc_pool));
        if (desc == nullptr)
            break;
        auto *p = static_cast<tx_ppdu *>(_pool_alloc(pools->ppdu_pool));
        if (p == nullptr) {
            pool_mgr_free_to_pool(pools->desc_pool, desc);
            break;
        }
        memset(p, 0, sizeof(*p));
        memset(desc, 0, TX_SEQ_DESC_BYTES);
        p->desc = desc;
        p->user = user;
        p->kind = (uint8_t)kind;
        p->seq = seq;
        *seq->state.desc_tail[list] = p;
        seq->state.desc_tail[list] = &p->next;
        seq->state.desc_alloced[list]++;
        seq->state.desc_usable++;
    }
    return n;
}

uint32_t tx_send_alloc_seq_ppdus(seq_ctrl *seq, tx_seq_pdev *pools)
{
    uint32_t need = 0;
    for (uint32_t i = 0; i < seq->seq_len; i++) {
        const uint32_t t = SEQ_CMD_TYPE(seq->cmds[i][0]);
        if (t != SEQ_CMD_JUMP && t != SEQ_CMD_LOOP && t != SEQ_CMD_END)
            need++;
    }
    const uint32_t have = seq->state.desc_alloced[0];
    if (need <= have)
        return 1;
    const uint32_t got = tx_send_alloc_ppdus(seq, pools, need - have, nullptr, 0, 0);
    if (have + got < need) {
        WLAN_LOG(TX_SEQ_LOG_MODULE,
                 TX_SEQ_LOG_ERR,
                 "sched_id=0x%x, partial desc alloced (alloc=%u,req=%u)",
                 seq->sched_cmd != nullptr ? seq->sched_cmd->sched_id : 0u,
                 have + got,
                 need);
        return 0;
    }
    return 1;
}

uint8_t tx_send_free_ppdu_list(tx_seq_pdev *pools, uint8_t *count, tx_ppdu **head, tx_ppdu ***tail)
{
    uint8_t freed = 0;
    for (tx_ppdu *p = *head; p != nullptr;) {
        tx_ppdu *next = p->next;
        if (p->desc != nullptr)
            pool_mgr_free_to_pool(pools->desc_pool, p->desc);
        p->desc = nullptr;
        pool_mgr_free_to_pool(pools->ppdu_pool, p);
        freed++;
        if (count != nullptr && *count != 0)
            (*count)--;
        p = next;
    }
    *head = nullptr;
    *tail = head;
    return freed;
}

void tx_send_seq_free_ppdus(tx_seq_pdev *pools, seq_ctrl *seq, wal_txq *txq)
{
    if (pools == nullptr || seq == nullptr)
        return;
    if (seq->sched_cmd != nullptr)
        tx_seq_credit_return(txq, seq->sched_cmd);
    for (uint32_t l = 0; l < 2; l++)
        (void)tx_send_free_ppdu_list(
            pools, &seq->state.desc_alloced[l], &seq->state.desc_head[l], &seq->state.desc_tail[l]);
    seq->state.desc_usable = 0;
    /* PPDUs handed over and not yet taken back by a completion go with
     * the sequence. */
    seq->ppdu_building = nullptr;
    (void)tx_send_free_ppdu_list(pools, nullptr, &seq->ppdu_head, &seq->ppdu_tail_link);
}

/* ---- timing ----------------------------------------------------------------------------------- */

void tx_send_sched_timing(wal_pdev *pdev, const tx_send_timing_in *in, tx_send_timing *out)
{
    static constexpr uint32_t k_start_flag[4] = {0x200, 0x400, 0x100, 0x800};
    if (in->start_mode >= 1 && in->start_mode <= 4) {
        out->start = in->start;
        out->flags |= TX_TIMING_F_START | k_start_flag[in->start_mode - 1];
    }
    switch (in->dur_mode) {
    case 1: out->flags |= TX_TIMING_F_DUR1; break;
    case 2:
    case 3: {
        const uint64_t tsf = pdev == nullptr || pdev->whal == nullptr ? 0u
                             : in->dur_mode == 2                      ? whal_get_tsf64(pdev->whal, 1)
                                                                      : whal_get_global_tsf64(pdev->whal);
        const int64_t left = (int64_t)(in->end - tsf);
        uint64_t lim = 0;
        if (left > 0xFFFFFFFFll)
            out->flags2 |= 1u << 6;
        else if (left > 0)
            lim = (uint64_t)left;
        if (lim > TX_TIMING_DEFAULT_US)
            lim = TX_TIMING_DEFAULT_US;
        if (lim < TX_TIMING_MIN_US)
            lim = TX_TIMING_MIN_US;
        out->dur_limit_us = lim;
        out->flags |= TX_TIMING_F_LIMIT;
        break;
    }
    case 4: out->flags |= TX_TIMING_F_LIMIT; break;
    default: break;
    }
}

uint32_t tx_send_ppdu_timing(wal_pdev *pdev, uint32_t tidno, uint32_t queue_type, const tx_send_timing_in *in,
                             uint32_t *flags_rec, tx_send_timing *out)
{
    *out = tx_send_timing{};
    const uint32_t fr = flags_rec != nullptr ? *flags_rec : 0u;
    if (tidno == 18 || queue_type == 6) {
        if (fr & TX_TIMING_REC_VDEV_TRIG) {
            const uint64_t tsf = pdev != nullptr && pdev->whal != nullptr ? whal_get_tsf64(pdev->whal, 1) : 0u;
            const int64_t left = (int64_t)(in->vdev_trig_tsf - tsf);
            uint64_t start;
            if (left <= 0) {
                WLAN_LOG(TX_SEQ_LOG_MODULE,
                         TX_SEQ_LOG_INFO,
                         "ppdu start time (%u) is in the past of current tsf (%u), deliver 1ms",
                         (uint32_t)in->vdev_trig_tsf,
                         (uint32_t)tsf);
                start = 1000;
            } else {
                start = (uint64_t)left;
            }
            out->start = start;
            out->dur_limit_us = TX_TIMING_BURST_US;
            out->flags |= TX_TIMING_F_LIMIT;
        }
        if (queue_type == 6) {
            out->dur_limit_us = TX_TIMING_DEFAULT_US;
            out->flags |= TX_TIMING_F_LIMIT;
        }
    } else if (in->start_mode != 0 || in->dur_mode != 0) {
        tx_send_sched_timing(pdev, in, out);
    } else if (tidno != 29) {
        out->dur_limit_us = TX_TIMING_DEFAULT_US;
        out->flags |= TX_TIMING_F_LIMIT;
    }
    if (!in->no_start && in->trig_start_us != 0) {
        out->start = in->trig_start_us;
        out->flags |= TX_TIMING_F_START;
    }
    if (flags_rec != nullptr)
        *flags_rec |= out->flags;
    return out->flags;
}
