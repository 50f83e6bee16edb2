/*
 * The scheduler's side of transmit completions (see sched_algo_compl.h).
 *
 * The transmit completion DSR on "WLAN TAC0" writes a record per finished
 * PPDU (kind 0, SCHED_TX_COMPL_STATUS) and per finished schedule command
 * (kind 1) into the pdev's scheduler completion ring and raises signal 3
 * of "WLAN_SCHED0", where sched_algo_completion_hdlr drains it (or in
 * place, from message 29 of "WLAN TAC0", when the completion block asks).
 *
 * A PPDU record feeds the per-AC channel-access latency window and the DL
 * OFDMA state resting on it, the multi-link kick-out detection, the rate
 * control completion operation of the pdev, airtime charging and the
 * TID's completion streaks and short-PPDU history, and charges the PPDU's
 * duration to the peer's admitted WMM stream of the TID's access category.
 * A command record is finished by sched_algo_completion_process
 * (sched_algo_compl_cmd.cpp).
 *
 * A data TID's PPDU with users is counted in the pdev's PPDU statistics
 * by rate.  Not done here: the per-user marking, the rate-mask and SU-to-OFDMA feeds, AP
 * power save reports and the per-group airtime sums (the policies of the
 * scheduler keep no airtime groups).
 *
 * The ring has one writer ("WLAN TAC0") and one reader at a time; the
 * completion block's flag word changes by atomic read-modify-write, all
 * other state here belongs to the reading thread.
 */
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_compl_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_cbf.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev_ctrl.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_ERR 1u
#define SCHED_LOG_INFO 3u
#define SCHED_LP_PPDU 45u
#define SCHED_LP_CMD 50u
#define SCHED_BATCH 32u
#define SCHED_BATCH_REDUCED 16u
#define SCHED_CHAN_LAT_MIN_US 16u
// The sum is capped at 1000000, which fits the 20-bit time field of the stored word (at most
// 1048575), so it can't spill into the count kept from bit 20 up.
#define SCHED_STAKO_TIME_MAX_US 1000000u
#define SCHED_STAKO_TIME_MASK 0xFFFFFu
#define SCHED_STAKO_CNT_SHIFT 20u
#define SCHED_MLO_IPC_STAKO 19u
// The last TID number still treated as data: the checks compare with greater-than, so TIDs 0 to 16
// pass.
#define SCHED_DATA_TID_LAST 16u

/* The flag byte's bit that counts a PPDU in the second statistics set. */
#define SCHED_REC_EXT_STATS 0x4u

static sched_ppdu_rate_stats g_rate_stats[WAL_SOC_MAX_PDEVS];

// Gives null for a mac id outside the table. The update below accepts null, so the two can be
// chained without a check between them.
sched_ppdu_rate_stats *sched_algo_ppdu_rate_stats(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_rate_stats[mac_id] : nullptr;
}

// Files one PPDU under bandwidth, MCS and NSS. The whole PPDU is keyed by the rate of its first
// element, even when the record carries several. Transmit modes above 2 reach no table but can
// still set the last rate.
void sched_algo_ppdu_rate_stats_update(sched_ppdu_rate_stats *s, const sched_tx_compl_status *r)
{
    if (s == nullptr)
        return;
    const uint32_t code = r->rc.elems[0].rate_code;
    const uint32_t mcs = wal_rc_mcs(code), nss = wal_rc_nss(code), bw = sched_rec_bw(r);
    const bool mu = r->tx_mode == 2;
    // Checked before the keys are used as array indexes. The RU index matters only to mode 2, so a
    // value out of range in another mode does not reject the record.
    if (mcs >= SCHED_RATE_MCS || bw >= SCHED_BWS || (mu && r->ru_size_idx >= SCHED_RATE_RUS)) {
        s->bad_keys++;
        return;
    }
    // Set 0 counts each PPDU that passed the key check; set 1 counts only those that carry the
    // flag, so it is a subset of set 0.
    const uint32_t sets = (r->ext_bit & SCHED_REC_EXT_STATS) ? 2u : 1u;
    for (uint32_t i = 0; i < sets; i++) {
        sched_ppdu_rate_set &st = s->set[i];
        // Multi-user PPDUs are counted by PPDU only; MPDU totals, queued and failed, are kept for
        // modes 0 and 1.
        if (mu) {
            st.mu_ppdus[bw][mcs][nss]++;
            st.mu_ru_ppdus[r->ru_size_idx]++;
        } else if (r->tx_mode < 2) {
            st.su_ppdus[bw][mcs][nss]++;
            st.su_enqued[bw][mcs][nss] += sched_rec_enqued(r);
            st.su_failed[bw][mcs][nss] += sched_rec_failed(r);
        }
    }
    if (r->sched_flags & SCHED_F_KEEP_RATE) {
        s->last_mcs = (uint8_t)mcs;
        s->last_nss = (uint8_t)nss;
        s->last_bw = (uint8_t)bw;
        s->last_valid = 1;
    }
}

void sched_algo_rc_info_build(const sched_tx_compl_status *r, rc_txcomp_info *info)
{
    // Clearing first matters: series beyond num_elems must read as zero, and the flags below are
    // only ever ORed in.
    memset(info, 0, sizeof(*info));
    info->tx_mode = r->tx_mode;
    /* RU size codes start at the 26-tone RU (0); the rate records count
     * sizes from 1. */
    info->ru_size = r->tx_mode >= 2 ? (uint8_t)(r->ru_size_idx + 1u) : 0u;
    info->time_ms = (uint32_t)cmnos_time_ms();
    // The element count comes from the record, so it is limited before it drives the loop over the
    // series.
    const uint32_t n = r->rc.num_elems < RC_TX_DONE_MAX_ELEMS ? r->rc.num_elems : RC_TX_DONE_MAX_ELEMS;
    info->n_series = (uint8_t)n;
    for (uint32_t i = 0; i < n; i++) {
        const rc_tx_done_elem &e = r->rc.elems[i];
        rc_txcomp_series &s = info->series[i];
        s.rate_code = e.rate_code;
        s.bw_word = e.rate_word;
        s.nFrames = e.mpdus_tried;
        s.nBad = e.mpdus_failed;
        s.retries = e.count;
        // One delivered MPDU is enough: 10 tried with 9 failed gives 1, while 10 of 10 failed, or
        // nothing tried, gives 0.
        s.ack = e.mpdus_failed < e.mpdus_tried ? 1u : 0u;
        if (e.flags & RC_ELEM_F_SECOND_REC)
            s.flags |= RC_SER_F_RETRIED;
    }
}

namespace {

/* The handler's entry, sched_algo_completion_hdlr, sits in
 * sched_algo_compl_entry.cpp; the drain below keeps no record. */

const sched_compl_cfg k_cfg_default = [] {
    sched_compl_cfg c{};
    c.compl_time_budget_ms = 1;
    c.chan_acc_lat_count_all = 1;
    c.chan_acc_lat_dlofdma_floor_us = 200;
    c.chan_acc_lat_dlofdma_rise_us = 10;
    c.chan_acc_lat_dlofdma_hold_ms = 1000;
    c.chan_acc_lat_min_samples = 10;
    c.mlo_stako_thresh_ms = 500;
    c.mlo_stako_min_count = 4;
    c.short_ppdu_hist_us = 400;
    c.pmlo_est_on = 1;
    c.cmd_fail_latency_us = 50000;
    c.bsr_miss_limit = 4;
    c.trig_timeout_cap_ms = 2000;
    c.pmlo_unit_cap = 200;
    return c;
}();

/* RU size tables (units of 26-tone RUs) by RU size index, and the
 * full-band units by bandwidth index. */
constexpr uint8_t k_ru_mru[16] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
// A 0 marks an RU size index this table does not hold. sched_algo_ru_units turns it into a failure
// rather than an airtime of nothing.
constexpr uint8_t k_ru_plain[16] = {1, 2, 0, 4, 0, 9, 18, 0, 37, 0, 0, 74, 0, 0, 0, 0};
constexpr uint8_t k_full_mru[SCHED_BWS] = {9, 18, 37, 74, 148};
// The 0 for bandwidth index 4 makes every lookup through the plain tables fail at 320 MHz, which
// also keeps it from being used as a divisor.
constexpr uint8_t k_full_plain[SCHED_BWS] = {9, 18, 37, 74, 0};
/* Sequence types 3-14: whether they use the multiple-RU table. */
constexpr bool k_seq_mru[12] = {true, false, true, false, false, true, false, true, false, false, false, true};

// The table starts at type 3, so the range test has to come before the index is formed. Types 3,
// 5, 8, 10 and 14 give true.
bool seq_uses_mru(uint32_t seq) { return seq >= 3 && seq <= 14 && k_seq_mru[seq - 3]; }

/* Sequence types whose PPDU records end after the latency and kick-out. */
bool seq_ends_early(uint32_t seq) { return (seq >= 7 && seq <= 10) || seq == 13 || seq == 14; }

// Bins 0 to 4 are 100 us wide, bins 5 to 7 are 500 us wide and bin 8 takes the rest: 499 gives 4,
// 500 gives 5, 1999 gives 7 and 2000 gives 8. A histogram indexed with it needs nine entries.
uint32_t lat_hist_bin(uint32_t us)
{
    if (us < 500)
        return us / 100;
    if (us < 2000)
        return 4 + us / 500;
    return 8;
}

// Adds one to the four-bit counter at shift and stops at 15, because a carry would change the
// field above it in the shared word.
uint32_t sat_nibble_inc(uint32_t word, uint32_t shift)
{
    const uint32_t v = (word >> shift) & 0xFu;
    return v < 15 ? word + (1u << shift) : word;
}

wal_tidq *tidq_of(const wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr; }

// Null when any link of the chain from TID to owner to peer is missing; callers test the result
// before using it.
wal_peer *peer_of(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

/* PPDU steps 13 and 14: the airtime of a PPDU to its peer and queue. */
void charge_airtime(sched_pdev_ctxt *ctx, sched_txq_ctxt *q, wal_tid *tid, const sched_tx_compl_status *r)
{
    // Only queues under the QoS policy are charged, and only for PPDUs that had users.
    if (q->sched_policy != SCHED_POLICY_QOS || r->num_users == 0)
        return;
    // For mode 2 this is the RU's share of the duration. The per-AC sum and the queue's sequence
    // duration below take the full duration instead, so the totals are not meant to match.
    const uint32_t airtime = sched_algo_ppdu_airtime(r, r->seq_type);
    /* Airtime fairness holds a peer back by the airtime its PPDUs took. */
    if (sched_algo_qos_atf_active(sched_algo_qos_pdev(ctx)))
        sched_atf_tx_airtime_add(ctx, sched_algo_qos_tid_find(ctx, tid), airtime);
    if (g_sched_compl_cfg.airtime_on) {
        wal_peer *peer = peer_of(tid);
        if (peer != nullptr)
            peer->sched_airtime_us += airtime;
        ctx->compl_stats.airtime_total_us += airtime;
        ctx->compl_stats.ac_airtime_us[q->category & 3u] += r->duration_us;
    }
    q->seq_duration_us += r->duration_us;
}

/* PPDU steps 16, 17 and 19: the TID's streaks and short-PPDU history. */
void tid_history(wal_tid *tid, const sched_tx_compl_status *r)
{
    // Updates several fields packed into one word of the TID. The word is read, changed and stored
    // more than once here, so the order of those steps matters.
    wal_tidq *tq = tidq_of(tid);
    if (tq == nullptr)
        return;
    const sched_compl_cfg &cfg = g_sched_compl_cfg;
    // A PPDU without users counts as an empty one and leaves the multi-user failure streak alone.
    if (r->num_users == 0) {
        sched_algo_tid_empty_streak_update(tid, r->seq_type, 0);
    } else {
        uint32_t w = tq->sched_compl_word;
        // The streak grows only when a mode 2 PPDU lost all its MPDUs, and only with the option
        // on. Clearing is wider: a PPDU of any mode that delivered at least one MPDU resets it.
        // With nothing enqueued, neither happens.
        if (cfg.mu_fail_streak_en && r->tx_mode == 2 && sched_rec_enqued(r) != 0 &&
            sched_rec_failed(r) >= sched_rec_enqued(r))
            w = sat_nibble_inc(w, SCHED_TCW_MUFAIL_SHIFT);
        if (sched_rec_enqued(r) != 0 && sched_rec_failed(r) < sched_rec_enqued(r))
            w &= ~(0xFu << SCHED_TCW_MUFAIL_SHIFT);
        // Must be stored before the next call, which reads the word afresh to change its
        // empty-streak field; a later store of w would undo that change.
        wal_tid_word_set(tid, &tq->sched_compl_word, w);
        sched_algo_tid_empty_streak_update(tid, r->seq_type, sched_rec_enqued(r));
    }
    if (WAL_TID_NO(tid) > SCHED_DATA_TID_LAST)
        return;
    // Read again because the empty-streak update may just have changed the word.
    uint32_t w = tq->sched_compl_word;
    if (sched_rec_enqued(r) != 0) {
        // Eight PPDUs of history, the newest in bit 0. A history of 0x81 followed by a short PPDU
        // becomes 0x03: the shift drops the oldest bit and the new one is set. PPDUs that enqueued
        // nothing do not shift it.
        uint32_t h = (w >> SCHED_TCW_SHORT_SHIFT) & 0xFFu;
        h = (h << 1) & 0xFFu;
        // Short means a single MPDU within the duration limit, on a TID that has the flag set;
        // with the default limit, 400 us still counts and 401 us does not.
        if (sched_rec_enqued(r) == 1 && (tid->flags & WAL_TID_F_BIT2) && r->duration_us <= cfg.short_ppdu_hist_us)
            h |= 1u;
        w = (w & ~(0xFFu << SCHED_TCW_SHORT_SHIFT)) | h << SCHED_TCW_SHORT_SHIFT;
    }
    // A limit of 0 turns this test off and leaves the bit as it was. Otherwise the bit describes
    // only the latest single-user PPDU, with no history.
    if (cfg.su_short_ppdu_us != 0 && r->num_users == 1) {
        if (r->duration_us < cfg.su_short_ppdu_us)
            w |= SCHED_TCW_SU_SHORT;
        else
            w &= ~SCHED_TCW_SU_SHORT;
    }
    wal_tid_word_set(tid, &tq->sched_compl_word, w);
}

/* The PPDU steps of a kind-0 record. */
void ppdu_done(wal_pdev *pdev, sched_pdev_ctxt *ctx, sched_tx_compl_status *r)
{
    const sched_compl_cfg &cfg = g_sched_compl_cfg;
    ctx->compl_stats.ppdus++;
    wal_tid *tid = r->tidq != nullptr ? r->tidq->tid : nullptr;
    // A record without a TID gets the first invalid queue number, so the test below drops it after
    // it was counted. Past that test tid is not null.
    const uint32_t txq_id = tid != nullptr ? WAL_TID_TXQ(tid) : SCHED_TXQS;
    if (txq_id >= SCHED_TXQS)
        return;
    sched_txq_ctxt *q = &ctx->txq[txq_id];
    /* The completion carries its PPDU id as the completion value and no
     * ATF offset. */
    const sched_pktlog_done done{(uint8_t)txq_id, (uint8_t)q->dl_cmd_count, r->ppdu_id, 0, r->seq_type, r->num_users};
    (void)sched_algo_pktlog_sched_done(ctx, &done);
    wal_peer *peer = peer_of(tid);
    // Queues 8 to 11 map to history words 0 to 3 of the peer; each PPDU shifts in one bit, the
    // newest in bit 0.
    if (txq_id >= 8 && txq_id <= 11 && peer != nullptr)
        peer->sched_hist_word[txq_id - 8] =
            peer->sched_hist_word[txq_id - 8] << 1 | ((r->sched_flags2 & SCHED_F2_HIST) ? 1u : 0u);
    if (sched_qos_peer *pp = sched_algo_qos_peer_of(ctx, tid)) {
        pp->cnt.ppdus++;
        pp->cnt.mpdus_enq += sched_rec_enqued(r);
        pp->cnt.mpdus_failed += sched_rec_failed(r);
    }
    const uint32_t ac = q->category & 3u;
    // This is 0 only when counting all is off and every enqueued MPDU failed, or none was
    // enqueued. The same value is the success argument of the kick-out check, so with
    // chan_acc_lat_count_all set each PPDU counts as a success there too.
    const uint32_t is_sample = cfg.chan_acc_lat_count_all != 0 || sched_rec_enqued(r) != sched_rec_failed(r) ? 1u : 0u;
    (void)sched_algo_chan_acc_lat_update(ctx, ac, r->chan_acc_lat_us, is_sample, r->ppdu_id, 1);
    // Has to follow the latency update, since it compares the window average with the one before
    // it. If that update ignored the PPDU, the state is evaluated on unchanged averages.
    sched_algo_dlofdma_state_update(&ctx->chan_lat[ac], ac, (uint32_t)cmnos_time_ms());
    sched_algo_mlo_stako_check(tid, pdev, is_sample, r->chan_acc_lat_us, 0);
    // For these sequence types nothing below applies: no WMM time, rate control, airtime or TID
    // streaks.
    if (seq_ends_early(r->seq_type))
        return;
    wal_wmmac_update_used_time(tid, r->duration_us);
    if (cfg.debug)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "RATECTRL_DBGID_WAL_RCUPDATE  NumTxDnElem=0x%x SwPpduFlags=0x%x autorate:%d",
                 r->num_users,
                 r->sched_flags,
                 (r->sched_flags & SCHED_F_RATE_UPDATE) ? 1u : 0u);
    if (WAL_TID_NO(tid) <= SCHED_DATA_TID_LAST && r->num_users != 0)
        sched_algo_ppdu_rate_stats_update(sched_algo_ppdu_rate_stats(pdev->mac_id), r);
    /* Step 10: rate control. */
    const auto rc = [pdev, tid](sched_tx_compl_status *rec) {
        if (pdev->rc_ops.txcomp_update == nullptr || tid == nullptr)
            return;
        // Lives on the stack and is shared by both callbacks, so it is valid only until the second
        // one returns.
        rc_txcomp_info info;
        sched_algo_rc_info_build(rec, &info);
        pdev->rc_ops.txcomp_update(pdev, tid->owner, &info);
        /* The peer's rate statistics follow the update. */
        if (pdev->rc_ops.txcomp_stats != nullptr)
            pdev->rc_ops.txcomp_stats(tid->owner, &info);
    };
    // Modes 0 to 2 reach rate control; higher modes skip it but are still charged airtime and
    // entered in the TID's history.
    if (r->tx_mode == 2) {
        if (sched_rec_failed(r) > sched_rec_enqued(r))
            ctx->compl_stats.rc_bad_counts++;
        else
            rc(r);
    } else if (r->tx_mode < 2) {
        // The debug override comes before the count checks, so they and the later steps work on
        // the changed record.
        if (cfg.dbg_force_all_failed) {
            r->rc.elems[0].mpdus_failed = r->rc.elems[0].mpdus_tried;
            r->sched_flags2 |= SCHED_F2_FORCED_FAIL;
        }
        // The short-PPDU skip is off at 0 and applies only when nothing failed, so a short PPDU
        // with losses still reaches rate control.
        if (sched_rec_failed(r) > sched_rec_enqued(r))
            ctx->compl_stats.rc_bad_counts++; /* no PER sample from counts the model cannot have */
        else if (cfg.rc_short_ppdu_skip_us != 0 && sched_rec_failed(r) == 0 &&
                 r->duration_us <= cfg.rc_short_ppdu_skip_us)
            ctx->compl_stats.rc_skipped_short++;
        else
            rc(r);
    }
    charge_airtime(ctx, q, tid, r);
    tid_history(tid, r);
    if (cfg.debug)
        WLAN_LOG(
            SCHED_LOG_MODULE,
            SCHED_LOG_INFO,
            "SCHED_ALGO_DBG: sched_algo_ppdu_completion_hdlr curr_time_us: %d, ppdu_duration_us: %d, sw_peer_id: %d, "
            "ptid->tid_num: %d, num_enqued: %d, num_failed: %d, ratecode: 0x%x, flags: 0x%x",
            (uint32_t)cmnos_time_us(),
            r->duration_us,
            tid->owner != nullptr ? (uint32_t)tid->owner->sw_peer_id : 0xFFFFu,
            WAL_TID_NO(tid),
            sched_rec_enqued(r),
            sched_rec_failed(r),
            r->rc.elems[0].rate_code,
            r->sched_flags);
}

}  // namespace

// The live settings, which the code reads on each use; sched_compl_cfg_reset puts the defaults
// back.
sched_compl_cfg g_sched_compl_cfg = k_cfg_default;

void sched_compl_cfg_reset(void) { g_sched_compl_cfg = k_cfg_default; }

// Drains the ring in bounded batches. It asks to be called again while entries remain and tells a
// drain waiter only once the ring is empty.
uint32_t sched_algo_completion_run(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    /* Without the completion path's ring there is nothing to drain. */
    if (c == nullptr || c->sched_compl_ring == nullptr)
        return 0;
    ring_if *ring = c->sched_compl_ring;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    const sched_compl_cfg &cfg = g_sched_compl_cfg;
    const uint32_t limit = cfg.reduced_batch && pdev->mac_id == 1 ? SCHED_BATCH_REDUCED : SCHED_BATCH;
    const uint64_t start_ms = cmnos_time_ms();
    uint32_t handled = 0;
    while (void *e = ring_if_get_next(ring)) {
        // Both record kinds begin with their kind word, so it can be read before the entry's type
        // is known.
        const uint32_t kind = *static_cast<const uint32_t *>(e);
        if (cfg.debug)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_completion_hdlr: status_type %d sched_id 0x%x ppdu_id 0x%x",
                     kind,
                     kind == SCHED_COMPL_KIND_CMD ? static_cast<const sched_compl_cmd_rec *>(e)->rec.sched_id : 0u,
                     kind == SCHED_COMPL_KIND_PPDU ? static_cast<const sched_tx_compl_status *>(e)->ppdu_id : 0u);
        if (kind == SCHED_COMPL_KIND_CMD) {
            cbf_mimo_ctrl(pdev);
            latency_profile_enter(SCHED_LP_CMD);
            sched_algo_completion_process(pdev, static_cast<sched_compl_cmd_rec *>(e));
            latency_profile_exit(SCHED_LP_CMD);
        } else if (kind == SCHED_COMPL_KIND_PPDU) {
            /* The PPDU's record, as the completion path wrote it on the
             * ring, goes to its users' accounts. */
            auto *r = static_cast<sched_tx_compl_status *>(e);
            latency_profile_enter(SCHED_LP_PPDU);
            // Without a scheduler context the record is not accounted but is still consumed, so
            // the ring keeps moving.
            if (ctx != nullptr)
                ppdu_done(pdev, ctx, r);
            latency_profile_exit(SCHED_LP_PPDU);
        } else if (ctx != nullptr) {
            ctx->compl_stats.skipped++;
        }
        // The handlers work directly on the entry's memory, so the entry is given back only after
        // they are finished with it.
        ring_if_advance(ring, 1, 0);
        handled++;
        // Tested after each record, so a call handles at least one entry even when the budget is
        // already spent. Reaching either the count or the time limit ends the batch.
        if (handled < limit && cmnos_time_ms() - start_ms < cfg.compl_time_budget_ms)
            continue;
        if (cfg.run_to_completion)
            continue;
        // Leaving here skips the drain notification below, which must not be sent while entries
        // remain.
        if (ring_if_has_pending(ring))
            return CMNOS_SIG_RES_AGAIN;
        break;
    }
    /* Drained: a waiter for the empty ring (drain-wait bit with the
     * enable bit) is told once. */
    const uint32_t both = TX_CTX_F_SCHED_DRAIN_WAIT | TX_CTX_F_IDLE_A;
    if (!ring_if_has_pending(ring) && (__atomic_load_n(&c->flags, __ATOMIC_SEQ_CST) & both) == both) {
        // The wait bit is cleared before the signal is raised. In the other order, a waiter that
        // woke and asked again could have its new request wiped out.
        __atomic_fetch_and(&c->flags, ~TX_CTX_F_SCHED_DRAIN_WAIT, __ATOMIC_SEQ_CST);
        sched_algo_compl_ring_drain_notify(&c->sched_drain_sig);
    }
    return CMNOS_SIG_RES_CONTINUE;
}

void sched_algo_compl_ring_drain_notify(kora_signal_t *sig)
{
    if (sig != nullptr)
        (void)kora_signal_set(sig, 1u);
}

/* ---- channel-access latency ------------------------------------------------------------------ */

uint32_t sched_algo_chan_acc_lat_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t latency_us, uint32_t is_sample,
                                        uint32_t ppdu_id, uint32_t windowed)
{
    if (ctx == nullptr)
        return 0;
    sched_chan_acc_lat_rec &r = ctx->chan_lat[ac & 3u];
    const bool dbg = g_sched_compl_cfg.chan_acc_lat_dbg != 0;
    // Only the low 16 bits of the PPDU id are compared, and the stored id moves only on windowed
    // updates. A repeated id or a latency of 16 us or less changes nothing and returns the running
    // average.
    if ((int16_t)ppdu_id == r.ppduid_prev || latency_us <= SCHED_CHAN_LAT_MIN_US)
        return r.samples != 0 ? r.tot_latency / r.samples : 0u;
    if (windowed) {
        // The outgoing average is kept for the OFDMA state's rise test, and the oldest sample
        // leaves the sum before its slot is overwritten below.
        r.prev_avg_chan_lat = r.avg_chan_lat;
        r.window_sum -= r.window[r.window_idx];
    }
    // The latency is added even when the PPDU is no sample, so waits of failed PPDUs raise the
    // average: 300 us uncounted and then 500 us counted give 800 / 1 = 800.
    r.tot_latency += latency_us;
    if (is_sample)
        r.samples++;
    const uint32_t avg = r.samples != 0 ? r.tot_latency / r.samples : 0u;
    if (dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "PMLO CHAN_ACC_LAT_DBG : ac = %u , chan_latency = %u, tot_latency = %u, samples = %u , avg = %u",
                 ac,
                 latency_us,
                 r.tot_latency,
                 r.samples,
                 avg);
    ctx->compl_stats.lat_hist[lat_hist_bin(avg)]++;
    if (!windowed)
        return avg;
    // Clamped to the 16 bits stored. The sum must take this value rather than latency_us, because
    // exactly what the slot holds is subtracted later.
    const uint16_t sample = (uint16_t)(latency_us > 0xFFFFu ? 0xFFFFu : latency_us);
    r.window_sum += sample;
    // The shift divides by 128 however many samples have arrived, so the average starts low: ten
    // samples of 1280 in an otherwise zero window give 12800 >> 7 = 100.
    r.avg_chan_lat = (uint16_t)(r.window_sum >> 7);
    r.window[r.window_idx] = sample;
    r.ppduid_prev = (int16_t)ppdu_id;
    r.window_idx = (uint8_t)((r.window_idx + 1u) % SCHED_CHAN_LAT_WINDOW);
    if (dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "CHAN_ACC_LAT_DBG : Prev. avg_chan_lat = %u , new_value = %u, Curr. avg_chan_lat = %u ,ac = %u "
                 "ppduid_prev %u ",
                 r.prev_avg_chan_lat,
                 sample,
                 r.avg_chan_lat,
                 ac,
                 (uint32_t)(uint16_t)r.ppduid_prev);
    // The histogram takes the window average as well as the running one above, so a windowed call
    // adds two entries.
    ctx->compl_stats.lat_hist[lat_hist_bin(r.avg_chan_lat)]++;
    return avg;
}

// Low latency has to last for the hold time before the state becomes disabled, while a single
// evaluation at or above the low threshold, or a clear rise, allows it again.
void sched_algo_dlofdma_state_update(sched_chan_acc_lat_rec *r, uint32_t ac, uint32_t now_ms)
{
    const sched_compl_cfg &cfg = g_sched_compl_cfg;
    const int32_t avg = r->avg_chan_lat, prev = r->prev_avg_chan_lat;
    const int32_t low = cfg.chan_acc_lat_dlofdma_low_us, floor = cfg.chan_acc_lat_dlofdma_floor_us;
    // With the defaults (floor 200, rise 10) and a previous average of 195, an average of 206 is a
    // rise and 205 is not.
    const bool rise = avg > floor && avg > prev + (int32_t)cfg.chan_acc_lat_dlofdma_rise_us;
    uint32_t &st = r->chan_acc_lat_based_dlofdma_state;
    switch (st) {
    case SCHED_DLOFDMA_ALLOWED:
        // A low threshold of 0 never lets the state leave allowed, as the average is not negative.
        if (low > avg) {
            st = SCHED_DLOFDMA_PENDING;
            r->state_time_ms = now_ms;
        }
        break;
    case SCHED_DLOFDMA_PENDING:
        // Recovery is tested before the hold time, so an average that has come back wins even when
        // the hold has expired. The unsigned difference stays right when the millisecond clock
        // wraps.
        if (avg >= low || rise)
            st = SCHED_DLOFDMA_ALLOWED;
        else if (now_ms - r->state_time_ms >= cfg.chan_acc_lat_dlofdma_hold_ms)
            st = SCHED_DLOFDMA_DISABLED;
        break;
    case SCHED_DLOFDMA_DISABLED:
        if (rise) {
            st = SCHED_DLOFDMA_ALLOWED;
            if (cfg.chan_acc_lat_dbg)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "CHAN_ACC_LAT_DBG - Enabling OFDMA since new chan acc lat is greater than prior value");
        } else if (avg >= low) {
            st = SCHED_DLOFDMA_ALLOWED;
        }
        break;
    default: break;
    }
    if (cfg.chan_acc_lat_dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "CHAN_ACC_LAT_DBG : chan_acc_lat_based_dlofdma_state = %u, average channel latency = %u , ac = %u",
                 st,
                 (uint32_t)avg,
                 ac);
}

// Turns each AC's running totals into the period average and starts a new period. The sliding
// window and its average are left alone.
void sched_algo_chan_acc_lat_period_close(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr)
        return;
    for (uint32_t ac = 0; ac < 4; ac++) {
        sched_chan_acc_lat_rec &r = ctx->chan_lat[ac];
        if (r.tot_latency == 0) {
            r.period_avg = 0;
        } else if (r.samples < g_sched_compl_cfg.chan_acc_lat_min_samples) {
            // Too few samples give no usable average: the period reports 0 and its totals are
            // dropped, not carried into the next one.
            r.tot_latency = r.samples = r.period_avg = 0;
        } else {
            r.period_avg = r.tot_latency / r.samples;
            if (g_sched_compl_cfg.chan_acc_lat_dbg)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "PMLO CHAN_ACC_LAT_DBG window : ac = %u , tot_latency = %u, samples = %u , avg = %u",
                         ac,
                         r.tot_latency,
                         r.samples,
                         r.period_avg);
            r.tot_latency = r.samples = 0;
        }
    }
}

void sched_algo_chan_acc_lat_get_period_avg(wal_pdev *pdev, uint32_t out[4])
{
    const sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    // The output is not in AC index order: out[0] to out[3] hold ACs 3, 2, 0 and 1. Without a
    // context all four are 0.
    static constexpr uint8_t k_order[4] = {3, 2, 0, 1};
    for (uint32_t i = 0; i < 4; i++)
        out[i] = ctx != nullptr ? ctx->chan_lat[k_order[i]].period_avg : 0u;
}

/* ---- multi-link kick-out ------------------------------------------------------------------------ */

void sched_algo_mlo_stako_check(wal_tid *tid, wal_pdev *pdev, uint32_t success, uint32_t latency_us, uint32_t force)
{
    if (tid == nullptr || pdev == nullptr || WAL_TID_NO(tid) > SCHED_DATA_TID_LAST)
        return;
    const qcache_peer *e = tid->owner;
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (peer == nullptr || !(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr ||
        !tx_send_compl_cfg_get()->mlo_stako_enable)
        return;
    const uint32_t thresh = (uint32_t)g_sched_compl_cfg.mlo_stako_thresh_ms * 1000u;
    // One word per data TID of the peer: accumulated latency in bits 0-19 and the count of
    // threshold crossings in a row in bits 20-23.
    uint32_t &w = peer->sched_stako_word[WAL_TID_NO(tid)];
    // A success restarts the time from this PPDU's latency, not from zero. Without one it
    // accumulates: 450000 stored plus 60000 gives 510000, which crosses the default threshold of
    // 500000. The 64-bit sum cannot wrap before the cap is applied.
    uint64_t t = (success ? 0u : (w & SCHED_STAKO_TIME_MASK)) + (uint64_t)latency_us;
    if (t > SCHED_STAKO_TIME_MAX_US)
        t = SCHED_STAKO_TIME_MAX_US;
    uint32_t cnt = (w >> SCHED_STAKO_CNT_SHIFT) & 0xFu;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (t >= thresh) {
        cnt = (cnt + 1u) & 0xFu;
        if (ctx != nullptr)
            ctx->compl_stats.stako_crossings++;
    } else {
        cnt = 0;
    }
    w = (uint32_t)(t & SCHED_STAKO_TIME_MASK) | cnt << SCHED_STAKO_CNT_SHIFT;
    // With the default minimum of 4, the fourth crossing in a row is the first to go on; force
    // skips the count but not the checks that follow.
    if (!force && cnt < g_sched_compl_cfg.mlo_stako_min_count)
        return;
    // The word above is kept on every pdev, but only mac 0 sends messages to the other links.
    if (pdev->mac_id != 0)
        return;
    const wal_ml_peer *ml = e->ml_peer;
    for (uint32_t k = 0; k < WAL_ML_MAX_LINKS; k++) {
        const wal_ml_link &l = ml->links[k];
        const uint32_t need = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE;
        // Only links that are both valid and active are told, and the link this peer itself is on
        // is left out.
        if ((l.link_word & need) != need || wal_ml_link_sw_peer_id(&l) == e->sw_peer_id)
            continue;
        const uint32_t wds[3] = {
            wal_ml_peer_id_of(ml) | (uint32_t)e->sw_peer_id << 16, WAL_TID_NO(tid), (uint32_t)tid->seq_base};
        if (wal_mlo_link_msg_send(pdev, e, k, SCHED_MLO_IPC_STAKO, wds, 3) && ctx != nullptr)
            ctx->compl_stats.stako_ipc_sent++;
    }
}

void sched_algo_tid_empty_streak_update(wal_tid *tid, uint32_t seq_type, uint32_t enqueued)
{
    wal_tidq *tq = tidq_of(tid);
    if (tq == nullptr || seq_ends_early(seq_type))
        return;
    // Counts PPDUs in a row that enqueued nothing, up to 15; one that enqueued anything sets the
    // count back to 0.
    if (enqueued == 0)
        wal_tid_word_set(tid, &tq->sched_compl_word, sat_nibble_inc(tq->sched_compl_word, SCHED_TCW_EMPTY_SHIFT));
    else
        wal_tid_word_set(tid, &tq->sched_compl_word, tq->sched_compl_word & ~(0xFu << SCHED_TCW_EMPTY_SHIFT));
}

uint32_t sched_algo_tid_compl_word(const wal_tid *tid)
{
    const wal_tidq *tq = tidq_of(tid);
    return tq != nullptr ? tq->sched_compl_word : 0u;
}

/* ---- airtime ---------------------------------------------------------------------------------- */

bool sched_algo_ru_units(uint32_t ru_idx, uint32_t bw, bool mru, uint32_t *units, uint32_t *full)
{
    *units = ru_idx < 16 ? (mru ? k_ru_mru : k_ru_plain)[ru_idx] : 0u;
    *full = bw < SCHED_BWS ? (mru ? k_full_mru : k_full_plain)[bw] : 0u;
    // Both values must be known; otherwise both outputs are zeroed, so a caller never sees half a
    // result and must check the return before dividing.
    if (*units != 0 && *full != 0)
        return true;
    *units = *full = 0;
    return false;
}

uint32_t sched_algo_ppdu_airtime(const sched_tx_compl_status *r, uint32_t seq_type)
{
    // Outside mode 2 the PPDU is charged its full duration.
    if (r->tx_mode != 2)
        return r->duration_us;
    uint32_t units = 0, full = 0;
    if (!sched_algo_ru_units(r->ru_size_idx, sched_rec_bw(r), seq_uses_mru(seq_type), &units, &full)) {
        /* An RU size the tables do not hold: the whole PPDU is charged. */
        cmnos_error_trace_record();
        return r->duration_us;
    }
    // A 1000 us PPDU on 9 of 37 units is charged 9000 / 37 = 243 us, rounded down. The product is
    // formed in 64 bits so that a long duration cannot overflow it.
    return (uint32_t)((uint64_t)r->duration_us * units / full);
}

/* The rerun of the pending queues sits in sched_algo_rerun.cpp. */
