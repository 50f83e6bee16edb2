/*
 * PPDU completion feedback: the stages the completion DSR runs for a
 * PPDU-done entry of the ISR status ring.
 *
 * A type-2 entry (one per user of a PPDU) builds the rate-control record
 * of the user on the DSR's stack, handles a block-ack request's retries,
 * marks the PPDU for the excessive-retry accounting, counts its rate,
 * hands its MPDUs to dsr_proc_ppdu_done (wal_tx_compl_mpdu.cpp) and writes
 * the scheduler's SCHED_TX_COMPL_STATUS record in place in the pdev's
 * scheduler completion ring, which "WLAN_SCHED0" drains.  A type-3 entry
 * (a self-generated or single-status PPDU) counts the PPDU, hands its
 * self-generated descriptor back or to the uplink trigger completion, sends the peer events it asks for and hands
 * its raw status to the packet log.  Both end in the per-pdev statistics
 * (with the TWT service-period leakage histograms) and a trace record.
 *
 * Everything runs on "WLAN TAC0" inside the DSR.  The scheduler ring and
 * the uplink trigger descriptor ring have one producer (this thread); TID
 * flags change atomically because the enqueue and scheduler threads
 * change them too.  The DSR's stages do not allocate.
 *
 * What this file does not do: the ranging stages of the 802.11az kinds,
 * the sounding slots of the peers of a sounding PPDU, the per-PPDU debug
 * window, the coexistence failure logs and the host's PPDU statistics
 * TLVs are not produced; the rate statistics count the rate index only.
 */
#include "wal/wal_tx_compl.h"

#include <cstring>

#include "hostif/pktlog/pktlog.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "whal/whal_hwsch.h"

#define TX_LP_RATE 60u
#define TX_LP_STATS 61u
#define TX_LP_SERIAL 62u
#define TX_TRACE_USER 6u
#define TX_PKTLOG_REC_PPDU 3u
#define TX_PKTLOG_REC_PPDU2 10u
#define TX_PKTLOG_INFO_TYPE 2u
#define TX_PKTLOG_HDR_OFF 80u
#define TX_PKTLOG_FES_OFF 88u
#define TX_PKTLOG_WORDS_OFF 160u
#define TX_PKTLOG_TAIL_BYTES 8u
#define TX_CRASH_ON_STATUS_LIMIT 10u
#define TX_PEER_EVT_ACK 0x2u
#define TX_PEER_EVT_SELFGEN 0x80000000u
#define TX_SELFGEN_TRIG_BFRP 1u
#define TX_SELFGEN_TRIG_MUBAR 2u

bool tx_send_ftype_is_sounding(uint32_t ftype)
{
    return ftype == 7 || ftype == 8 || ftype == 9 || ftype == 10 || ftype == 13 || ftype == 14;
}

uint32_t tx_send_comp_status_map(uint32_t compl_status)
{
    static const uint8_t k_map[5] = {0, 1, 3, 1, 6};
    return compl_status < 5 ? k_map[compl_status] : 1u;
}

uint32_t tx_send_twt_leak_bin(uint32_t leak_us)
{
    if (leak_us == 0)
        return 0;
    const uint32_t step = leak_us / 100u;
    return 1u + (step < 8u ? step : 8u);
}

namespace {

/* The peer counters of the TID's peer, or null. */
tx_send_peer_compl *peer_of(wal_pdev *pdev, const tx_send_tidq *tq)
{
    if (tq == nullptr || tq->tid == nullptr || tq->tid->owner == nullptr)
        return nullptr;
    return tx_send_peer_compl_get(pdev, tq->tid->owner->sw_peer_id);
}

/* Step 2: the user's rate element. */
void rate_element(const isr_status *e, user_status *u, rc_tx_done_update_args *args)
{
    memset(u->rssi, 0x80, sizeof(u->rssi));
    u->rssi_summary = 0x80;
    if (u->compl_status == TX_USER_ST_FLUSH || u->rate_code == TX_RATE_CODE_NONE || (u->user_flags & (1u << 10)))
        return;
    uint32_t bw = (u->rate_word >> 21) & 7u;
    if (bw > 3)
        bw = 3;
    for (uint32_t i = 0; i < 8; i++) {
        const uint8_t b = u->ack.rssi[bw][i];
        u->rssi[i] = b == 0x80 ? (uint8_t)0x80 : (uint8_t)(b - 0x60);
    }
    memcpy(u->counters, u->ack.counters, sizeof(u->counters));
    u->rssi_summary = u->rssi[0];
    uint32_t flags = 0;
    if (u->ext_flags & (1u << 13))
        flags |= RC_ELEM_F_USER;
    if (u->compl_status == TX_USER_ST_FAIL)
        flags |= RC_ELEM_F_FAIL;
    if (u->first_mpdu_rec[0] == 0 && u->first_mpdu_rec[1] == 0 && (u->second_rec[0] != 0 || u->second_rec[1] != 0))
        flags |= RC_ELEM_F_SECOND_REC;
    const uint32_t mode = (u->user_flags >> 2) & 7u;
    if (mode == 2 || mode == 3)
        flags |= RC_ELEM_F_MU;
    if (mode == 1)
        flags |= RC_ELEM_F_OFDMA;
    if (u->rc_flags & (1u << 19))
        flags |= RC_ELEM_F_RC19;
    if (((u->ppdu_rec[2] >> 18) & 0xFFu) == 3)
        flags |= RC_ELEM_F_FLUSH3;
    {
        const rc_tx_done_update_args *rc_tx_done_update_args = args;
        A_ASSERT((rc_tx_done_update_args->num_elems < (2)));
    }
    rc_tx_done_elem &el = args->elems[args->num_elems];
    el.rate_code = u->rate_code;
    el.rate_word = u->rate_word;
    el.flags = flags;
    el.time_ms = (uint32_t)cmnos_time_ms();
    el.mpdus_tried = u->mpdus_tried;
    el.count = 1;
    el.mpdus_failed = u->mpdus_failed;
    el.rssi = u->rssi_summary;
    args->num_elems = 1;
    if ((e->flags & TX_ISR_F_HWSCH_DONE) && tx_send_compl_cfg_get()->no_fb_failed_ppdus &&
        ((u->first_mpdu_rec[1] & 1u) || (u->second_rec[1] & 1u))) {
        args->num_elems = 0;
        u->rc_flags |= 1u << 24;
    }
}

/* Step 3: a block-ack request; true when the PPDU is marked for the
 * excessive-retry accounting. */
bool bar_stage(wal_pdev *pdev, const isr_status *e, user_status *u, tx_send_tidq *tq, uint32_t *failed)
{
    if (!(e->flags & TX_ISR_F_BAR) || tq == nullptr || tq->tid == nullptr)
        return false;
    const tx_send_compl_cfg *cfg = tx_send_compl_cfg_get();
    wal_tid *tid = tq->tid;
    if (u->compl_status == TX_USER_ST_OK) {
        __atomic_and_fetch(&tid->flags, ~TX_TID_F_BAR_PENDING, __ATOMIC_SEQ_CST);
        tq->bar_retry = 0;
    } else {
        uint32_t limit = cfg->bar_retry_limit;
        const wal_peer *peer = tid->owner != nullptr ? tid->owner->peer : nullptr;
        if (peer != nullptr && peer->vdev != nullptr && peer->vdev->vdev_type < 32 &&
            (cfg->bar_marked_vdev_types & (1u << peer->vdev->vdev_type)))
            limit = cfg->bar_retry_limit_marked;
        if (++tq->bar_retry >= limit) {
            WLAN_LOG(
                TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "Retried BAR for %d times, clear BAR flag\n", tq->bar_retry);
            __atomic_and_fetch(&tid->flags, ~TX_TID_F_BAR_PENDING, __ATOMIC_SEQ_CST);
            tq->bar_retry = 0;
            tx_send_compl_ctx_get(pdev)->stats.bar_cleared++;
        }
    }
    if (u->compl_status > TX_USER_ST_FAIL)
        return false;
    if (cfg->bar_log_only) {
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_INFO,
                 "BAR tx failure tid_num: %d, tid_flags:0x%x\n",
                 WAL_TID_NO(tid),
                 tid->flags);
        return false;
    }
    *failed = u->compl_status == TX_USER_ST_OK ? 0u : 1u;
    return true;
}

/* Step 7: the rate statistics. */
void rate_stats(tx_send_compl_ctx *c, const user_status *u, const tx_send_tidq *tq)
{
    if (u->rate_code == TX_RATE_CODE_NONE || !c->keep_rate_stats)
        return;
    const uint32_t bw = (u->rate_word >> 21) & 7u;
    const uint32_t rix = bw < BW_CNT ? wal_rate_lookup_by_bw(u->rate_code, bw) : WAL_RATE_NONE;
    if (rix > WAL_RATE_LAST_RIX) {
        c->stats.rate_unknown++;
        return;
    }
    c->stats.rate_rix[rix]++;
    if (tq != nullptr && tq->tid != nullptr && WAL_TID_NO(tq->tid) > WAL_NON_QOS_TID)
        c->stats.ppdus_mgmt++;
    tx_send_peer_compl *pc = peer_of(c->pdev, tq);
    if (pc != nullptr) {
        pc->last_rate_code = u->rate_code;
        pc->last_rssi = u->rssi_summary;
    }
}

/* Step 9: the scheduler completion record, written in place. */
void sched_record(tx_send_compl_ctx *c, const isr_status *e, user_status *u, tx_send_tidq *tq,
                  const rc_tx_done_update_args *args)
{
    const tx_ppdu *p = e->ppdu;
    const tx_send_hwq *h = tx_compl_hwq_of(c, e);
    uint32_t sched_flags = u->sched_flags;
    rc_tx_done_update_args rc = *args;
    if (h != nullptr && h->txqid >= 8 && h->txqid <= 11 && ((u->ppdu_rec[1] >> 14) & 7u) == 1) {
        /* An uplink-response queue: only an acknowledged trigger keeps its
         * element, marked; the rate update is dropped either way. */
        if ((u->ppdu_rec[2] >> 27) == 0 && rc.num_elems != 0)
            rc.elems[0].flags |= RC_ELEM_F_UL_OK;
        sched_flags &= ~SCHED_F_RATE_UPDATE;
    }
    uint32_t n = 1;
    const uint32_t slot = ring_if_get_reserve_idx(c->sched_compl_ring);
    auto *r = static_cast<sched_tx_compl_status *>(ring_if_reserve(c->sched_compl_ring, &n));
    if (r == nullptr) {
        c->stats.sched_rec_full++;
        return;
    }
    memset(r, 0, sizeof(*r));
    r->seq = p != nullptr ? p->seq : nullptr;
    if (tq == nullptr && slot <= TX_SEND_SCHED_COMPL_ENTRIES) {
        /* The TID the PPDU was built for, through the slot's queue view. */
        const user_info *ui = tx_ppdu_user_info(p, u->user_idx);
        wal_tid *tid = ui != nullptr ? ui->ptid : nullptr;
        if (tid != nullptr) {
            tq = &c->sched_tidq[slot];
            memset(tq, 0, sizeof(*tq));
            tq->tid = tid;
            tq->slot = TX_TIDQ_NO_SLOT;
        }
    }
    r->tidq = tq;
    r->rc = rc;
    if (u->valid & 0x4u) {
        r->fc = u->fc;
        r->qos_ctrl = u->qos_ctrl;
        r->ts_lo = u->ts_lo;
        r->tid_num = tq != nullptr && tq->tid != nullptr ? WAL_TID_NO(tq->tid) : 0u;
        r->ext_bit = (u->ext_flags >> 19) & 1u;
        r->tx_comp_status = tx_send_comp_status_map(u->compl_status);
        r->fields_valid = 1;
    }
    if (u->first_mpdu_rec[0] > u->ppdu_rec[3])
        r->first_mpdu_delta = (uint16_t)(u->first_mpdu_rec[0] - u->ppdu_rec[3]);
    r->ppdu_id = (uint16_t)e->ppdu_id;
    r->tx_mode = (uint8_t)((u->user_flags >> 2) & 7u);
    r->num_users = (uint8_t)(p != nullptr && p->num_users != 0 ? p->num_users : 1u);
    r->rc.elems[0].mpdus_tried = u->mpdus_tried;
    r->rc.elems[0].mpdus_failed = u->mpdus_failed;
    r->rc.elems[0].rate_word = u->rate_word;
    const auto *sq = p != nullptr ? static_cast<const seq_ctrl *>(p->seq) : nullptr;
    const sched_cmd *sc = sq != nullptr ? sq->sched_cmd : nullptr;
    r->seq_type = sched_algo_cmd_of_pool(sched_pdev_ctxt_get(c->pdev), sc) ? sc->sched_seq_type : 255u;
    if (e->fes != nullptr) {
        const fes_status *st = e->fes;
        if (st->end_lo > st->start_lo)
            r->duration_us = (uint16_t)(st->end_lo - st->start_lo > 0xFFFFu ? 0xFFFFu : st->end_lo - st->start_lo);
        if (p != nullptr && p->post_ts_lo != 0 && st->start_lo > p->post_ts_lo) {
            const uint32_t lat = st->start_lo - p->post_ts_lo;
            r->chan_acc_lat_us = (uint16_t)(lat > 0xFFFFu ? 0xFFFFu : lat);
        }
    }
    const uint32_t tid_flags = tq != nullptr && tq->tid != nullptr ? tq->tid->flags : 0u;
    if (((tid_flags & TX_TID_F_TEARDOWN_LO) && !(sched_flags & SCHED_F_KEEP_RATE)) || (u->status_byte & 0x40u)) {
        sched_flags &= ~SCHED_F_RATE_UPDATE;
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "tx_send_compl_sig_sched_algo: exclude rate update for flush or short TBD (%x, %x)",
                 tid_flags,
                 u->compl_status);
    }
    r->sched_flags = sched_flags;
    if (tx_compl_dbg())
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "tx_send_compl_sig_sched_algo: SCHED_TX_COMPL_STATUS generated, sched_cmd=0x%x, ppdu_id=0x%x, "
                 "tid_num=%d, tx_comp_status=%d",
                 e->sched_cmd,
                 e->ppdu_id,
                 r->tid_num,
                 r->tx_comp_status);
    (void)ring_if_write(c->sched_compl_ring, 1, 1);
}

/* The TWT downlink leakage of a PPDU that ended at end_us. */
void twt_leak(tx_send_compl_ctx *c, uint32_t end_us, bool uplink)
{
    if (c->twt_sp_end_us == 0)
        return;
    const uint32_t leak = end_us > c->twt_sp_end_us ? end_us - c->twt_sp_end_us : 0u;
    uint32_t *hist = uplink ? c->stats.twt_ul_leak : c->stats.twt_dl_leak;
    hist[tx_send_twt_leak_bin(leak)]++;
    if (!tx_send_compl_cfg_get()->twt_dbg_enable || leak == 0)
        return;
    if (uplink)
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "twt_dbg_leak_ul: update_ul_stats twt_sp leakage detected by %u us",
                 leak);
    else
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "twt_dbg_leak: update_dl_stats twt_sp leakage detected by %u us",
                 leak);
}

/* Step 10: the per-pdev statistics. */
void stats_stage(tx_send_compl_ctx *c, const isr_status *e, const user_status *u)
{
    latency_profile_enter(TX_LP_STATS);
    const tx_ppdu *p = e->ppdu;
    if (p != nullptr && p->ftype < 48)
        c->stats.ftype_cnt[p->ftype]++;
    if (u != nullptr && u->compl_status < 8)
        c->stats.status_cnt[u->compl_status]++;
    if (u != nullptr)
        twt_leak(c, u->ts_lo, false);
    else if (e->fes != nullptr)
        twt_leak(c, e->fes->end_lo, p != nullptr && p->ftype == TXSEND_FTYPE_UL);
    latency_profile_exit(TX_LP_STATS);
}

/* Step 11: trace record 6 of the user. */
void trace_user(const wal_pdev *pdev, const isr_status *e, const user_status *u)
{
    const uint32_t rec[7] = {e->sched_cmd,
                             e->ppdu_id,
                             u != nullptr ? u->compl_status : 0xFFu,
                             u != nullptr ? (uint32_t)u->mpdus_tried | (uint32_t)u->mpdus_failed << 16 : 0u,
                             u != nullptr ? u->rate_code : 0u,
                             u != nullptr ? tx_w64(u->ack_bitmap) != 0 : 0u,
                             ISR_QUEUE_ID(e)};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_USER, rec, sizeof(rec));
}

/* Step 12: a serialised completion stops the run while the first four
 * schedule-status rings hold completions. */
bool serial_stop(const tx_send_compl_ctx *c, const tx_send_tidq *tq)
{
    if (!tx_send_compl_cfg_get()->serial_compl || tq == nullptr || tq->tid == nullptr ||
        WAL_TID_NO(tq->tid) > WAL_NON_QOS_TID)
        return false;
    for (uint32_t r = 0; r < 4; r++) {
        const tx_send_sched_row &row = c->sched_rows[r];
        if (row.in_use && tx_send_sched_ring_count(row.ring) != 0)
            return true;
    }
    return false;
}

/* Type 3 step 2: the self-generated descriptor of a beamforming report
 * poll or MU-BAR Trigger goes back to its pool; every other Trigger's goes
 * to the pdev's uplink trigger completion (signal 8 of "WLAN BE"), which
 * waits for the responses and releases it.  A descriptor that is not an
 * element of the pdev's pool, or that the trigger completion holds already,
 * is left alone (counted); one the full ring cannot take is released. */
void selfgen_release(tx_send_compl_ctx *c, fes_status *st, const tx_ppdu *p)
{
    auto *d = static_cast<wal_tx_selfgen_desc *>(st->selfgen_desc);
    if (d == nullptr)
        return;
    st->selfgen_desc = nullptr;
    wal_pdev *pdev = c->pdev;
    const uint32_t trig = (d->trig_word >> 7) & 0xFu;
    const uint32_t idx = wal_tx_selfgen_desc_index(pdev, d);
    if (wal_tx_selfgen_desc_by_index(pdev, idx) != d) {
        c->stats.selfgen_foreign++;
        return;
    }
    if (trig == TX_SELFGEN_TRIG_BFRP || trig == TX_SELFGEN_TRIG_MUBAR) {
        wal_tx_selfgen_desc_free(pdev, d, 0);
        return;
    }
    if (wal_rx_ul_trig_held(pdev, d)) {
        c->stats.selfgen_held++;
        return;
    }
    const uint32_t tx_time = (uint32_t)wal_pdev_get_global_tsf64(pdev);
    const uint32_t flags = (tx_ctx_flags(c) & TX_CTX_F_ABORT) ? UL_TRIG_F_ABORTED : 0u;
    if (wal_rx_ul_trig_desc_post(pdev, d, tx_time, (int32_t)FES_CODE(st), wal_tx_selfgen_ppdu_bw(pdev, p), flags))
        return;
    c->stats.selfgen_ring_full++;
    wal_tx_selfgen_desc_free(pdev, d, 0);
}

/* The feedback of a self-generated PPDU to its statistics: a user's
 * status (type 2: its completion status as the completion word) or the
 * PPDU's (type 3: the summary's completion word, word 2 and its further
 * word).  The entry's completion flag (bit 5) marks a user or PPDU that
 * failed, bit 10 a user whose response came back. */
constexpr uint32_t SG_ENTRY_F_FAILED = 1u << 5;
constexpr uint32_t SG_ENTRY_F_RESPONDED = 1u << 10;
constexpr uint32_t SG_NO_LINK = 0xFFu;

void selfgen_feedback_user(wal_pdev *pdev, const tx_ppdu *p, const user_status *u)
{
    wal_tx_selfgen_compl s{};
    s.type = TX_ISR_USER_DONE;
    s.compl_word = u->compl_status;
    s.entry_flags = u->compl_status == 0 ? SG_ENTRY_F_RESPONDED : SG_ENTRY_F_FAILED;
    s.user_ppdu_w1 = u->ppdu_rec[2];
    s.link = SG_NO_LINK;
    (void)wal_tx_selfgen_ppdu_completed(pdev, p, &s);
}

void selfgen_feedback_ppdu(wal_pdev *pdev, const tx_ppdu *p, const fes_status *st)
{
    wal_tx_selfgen_compl s{};
    s.type = TX_ISR_PPDU_DONE;
    s.fes_compl = st->compl_word;
    s.fes_w2 = st->retry;
    s.fes_more = st->misc_word;
    s.entry_flags = FES_CODE(st) != FES_CODE_OK ? SG_ENTRY_F_FAILED : 0u;
    s.link = SG_NO_LINK;
    (void)wal_tx_selfgen_ppdu_completed(pdev, p, &s);
}

/* Type 3 step 6: the peer events the PPDU asks for. */
void ppdu_peer_events(const isr_status *e, const tx_ppdu *p, uint32_t code)
{
    if (!(p->flags0 & TX_PPDU_F0_PEER_EVENT) && !(p->flags2 & TX_PPDU_F2_PEER_EVENT))
        return;
    qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return;
    if ((p->flags0 & TX_PPDU_F0_PEER_EVENT) && (e->flags & TX_ISR_F_NO_EVENT) && (p->fc & 0x8000u)) {
        /* The notifier copies the event's whole record (of the largest size). */
        const uint32_t evt[WAL_PEER_EVT_MAX_BYTES / 4] = {TX_PEER_EVT_ACK, 0, p->tid, p->sw_peer_id};
        wal_peer_notify_event(q->peer, evt, TX_PEER_EVT_ACK);
    }
    if (p->flags2 & TX_PPDU_F2_PEER_EVENT) {
        const uint32_t evt[WAL_PEER_EVT_MAX_BYTES / 4] = {
            TX_PEER_EVT_SELFGEN, 0, code == FES_CODE_OK ? 1u : 0u, p->frame_kind};
        wal_peer_notify_event(q->peer, evt, TX_PEER_EVT_SELFGEN);
    }
}

}  // namespace

/* ---- type 2 ------------------------------------------------------------------------------- */

int32_t tx_send_user_ppdu_done(wal_pdev *pdev, isr_status *e)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    user_status *u = e->user;
    if (c == nullptr || u == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    tx_ppdu *p = e->ppdu;
    if (p == nullptr)
        cmnos_error_trace_record();
    tx_send_tidq *tq = u->tidq;
    rc_tx_done_update_args args;
    memset(&args, 0, sizeof(args));
    args.rc_cookie = u->rc_cookie;
    const bool skip = p != nullptr && (p->ftype == TXSEND_FTYPE_BAR || (p->flags0 & TX_PPDU_F0_NO_USER));
    if (!skip) {
        latency_profile_enter(TX_LP_RATE);
        rate_element(e, u, &args);
        uint32_t failed = 1;
        bool mark = bar_stage(pdev, e, u, tq, &failed);
        if ((u->rc_flags & (1u << 14)) && (u->sched_flags & SCHED_F_BIT6))
            mark = true;
        if (mark)
            tx_send_xretry_sta_kickout(pdev, tq, failed, e);
        latency_profile_exit(TX_LP_RATE);
        if (u->mpdus_tried != 0 && p != nullptr && u->user_idx < 64) {
            uint64_t sent = tx_w64(p->users_sent) | 1ull << u->user_idx;
            tx_w64_set(p->users_sent, sent);
            if ((p->flags1 & TX_PPDU_F1_ACK_EXPECT) && (e->flags & TX_ISR_F_BAR) && u->compl_status != 0)
                tx_w64_set(p->ack_expected, tx_w64(p->ack_expected) & ~(1ull << u->user_idx));
        }
        if (p != nullptr && tx_send_ftype_is_sounding(p->ftype)) {
            tx_send_peer_tx_ts_update(pdev, u);
            tx_send_xretry_sta_kickout(pdev, tq, u->compl_status != 0 ? 1u : 0u, e);
        }
        rate_stats(c, u, tq);
    }
    if (tq != nullptr)
        dsr_proc_ppdu_done(pdev, e, tq);
    else if (u->tqm_tid != nullptr) {
        /* A user the MAC made of its TID's TQM MSDU queue, without
         * frame-queue state; its frame's completion goes to the peer's
         * registrations when they asked for it. */
        wal_tqm_user_tried(u->tqm_tid, u->mpdus_tried);
        tx_ppdu_tqm_settled(p, u->tqm_tid, u->mpdus_tried);
        if (u->sched_flags & SCHED_F_FRAME_EVENT)
            tx_send_frame_compl_event(pdev, u->tqm_tid, u, e, 0);
    }
    const bool no_record = (tq != nullptr && ((tq->queue_word >> 1) & 0x1Fu) == 6) ||
                           (p != nullptr && (p->ftype == TXSEND_FTYPE_BAR || (p->flags0 & TX_PPDU_F0_NO_USER)));
    if (!no_record)
        sched_record(c, e, u, tq, &args);
    if (p != nullptr)
        selfgen_feedback_user(pdev, p, u);
    stats_stage(c, e, u);
    trace_user(pdev, e, u);
    latency_profile_enter(TX_LP_SERIAL);
    const bool stop = serial_stop(c, tq);
    latency_profile_exit(TX_LP_SERIAL);
    return stop ? TX_SEND_DSR_SERIAL : 0;
}

/* ---- type 3 ------------------------------------------------------------------------------- */

int32_t tx_send_ppdu_done(wal_pdev *pdev, isr_status *e, bool type_stage)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return 0;
    fes_status *st = e->fes;
    tx_ppdu *p = e->ppdu;
    if (type_stage && st != nullptr) {
        const tx_send_compl_cfg *cfg = tx_send_compl_cfg_get();
        const uint32_t code = FES_CODE(st);
        if (!(e->flags & TX_ISR_F_NO_STATS))
            c->stats.ppdus++;
        if ((cfg->pktlog_flags & 0x2u) && pktlog_pdev_enabled(pdev->mac_id) && pktlog_state_get()->ppdu_bufs) {
            pktlog_ppdu_buffer_post(st->pktlog_buf[0], e->ppdu_id, pdev->mac_id, TX_PKTLOG_REC_PPDU);
            pktlog_ppdu_buffer_post(st->pktlog_buf[1], e->ppdu_id, pdev->mac_id, TX_PKTLOG_REC_PPDU2);
        }
        if (code == FES_CODE_COUNTED)
            c->stats.code10++;
        if (p != nullptr && st->retry <= 1) {
            p->start_lo = st->start_lo;
            p->start_hi = st->start_hi;
        }
        /* The status of the PPDU that carried a Trigger names its
         * descriptor, once. */
        if (st->selfgen_desc == nullptr)
            st->selfgen_desc = wal_tx_selfgen_ppdu_trig_take(pdev, p);
        selfgen_release(c, st, p);
        if (cfg->crash_on_status != 0 && cfg->crash_on_status == code && p != nullptr &&
            tx_send_ftype_is_sounding(p->ftype)) {
            const bool panic_check = ++c->stats.crash_on_status_cnt < TX_CRASH_ON_STATUS_LIMIT;
            A_ASSERT(panic_check);
        }
        if (st->resp_word & (1u << 16))
            c->stats.resp_ba++;
        if (st->resp_word & (1u << 17))
            c->stats.resp_trig++;
        if (p != nullptr)
            ppdu_peer_events(e, p, code);
    }
    stats_stage(c, e, nullptr);
    trace_user(pdev, e, nullptr);
    if (type_stage)
        tx_send_ppdu_pktlog(pdev, e, p);
    /* A self-generated PPDU is counted in its statistics and gives its
     * descriptor block and frames back before the sequence releases its
     * own records. */
    if (type_stage && p != nullptr) {
        if (st != nullptr)
            selfgen_feedback_ppdu(pdev, p, st);
        (void)wal_tx_selfgen_ppdu_done(pdev, p);
    }
    return 0;
}

/* ---- packet log ------------------------------------------------------------------------------- */

void tx_send_ppdu_pktlog(wal_pdev *pdev, isr_status *e, tx_ppdu *ppdu)
{
    (void)ppdu;
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    const fes_status *st = e->fes;
    if (c == nullptr || st == nullptr || e->type != TX_ISR_PPDU_DONE || !pktlog_pdev_enabled(pdev->mac_id))
        return;
    const uint32_t start = st->hwsch_word >> 16;
    const uint32_t end = st->hwsch_word & 0xFFFFu;
    const uint32_t ring_words = pdev->whal != nullptr ? whal_hwsch_status_words(pdev->whal) : 0u;
    uint32_t n = 0;
    if (start != FES_HWSCH_NONE && ring_words != 0 && start < ring_words && end < ring_words)
        n = start > end ? ring_words - start + end : end - start;
    /* What is written: the header, the summary, n status words and the
     * tail; n never exceeds the status buffer. */
    const uint32_t len = n != 0 ? TX_PKTLOG_WORDS_OFF + 4u * n + TX_PKTLOG_TAIL_BYTES : TX_PKTLOG_WORDS_OFF;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, TX_PKTLOG_INFO_TYPE, len) == 0 || data == nullptr) {
        c->stats.pktlog_drops++;
        return;
    }
    auto *b = static_cast<uint8_t *>(data);
    static const uint8_t k_hdr[9] = {0xD4, 0x21, 0x01, 0, 0, 0, 0, 0, 0};
    memcpy(b + TX_PKTLOG_HDR_OFF, k_hdr, sizeof(k_hdr));
    memcpy(b + TX_PKTLOG_FES_OFF, st, sizeof(*st));
    if (n != 0) {
        auto *w = reinterpret_cast<uint32_t *>(b + TX_PKTLOG_WORDS_OFF);
        const uint32_t got = whal_hwsch_status_read(pdev->whal, start, end, w, n);
        memset(b + TX_PKTLOG_WORDS_OFF + 4u * got, 0, 4u * (n - got));
        memcpy(b + TX_PKTLOG_WORDS_OFF + 4u * n, k_hdr + 1, TX_PKTLOG_TAIL_BYTES);
    }
    wal_soc_pkt_info_post_ext(&data, TX_PKTLOG_INFO_TYPE, len, 0, 0, pdev->mac_id);
}
