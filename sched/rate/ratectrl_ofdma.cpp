/*
 * OFDMA and MU-MIMO per-user rates and the uplink PSD boost (see
 * ratectrl_ofdma.h).
 */
#include "sched/ratectrl_ofdma.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "wal/wal_rate.h"

// Keeps a reference rate for each RU size class of a peer and picks the rate an RU uses. A
// completion enters through rc_ofdma_update, which finds the class record, counts the result,
// averages the PER and, on the first completion or a mode change, takes the rate used as the
// reference. rc_ofdma_rate_find then weighs the record's candidate lists by goodput and may move
// the reference. The lists fit only the reference they were built from, so both callers rebuild
// them after a change. The uplink functions do not use these records.
#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u

// The last valid row of the rate table. RC_OFDMA_RIX_NONE (0xFFFF) lies above it, so one
// comparison rejects both a bad rix and an unset reference.
#define RC_RIX_MAX 411u
#define OFDMA_NSS 2u
#define MAX_OFDMA_SPATIAL_STREAM OFDMA_NSS
#define OFDMA_ROW 16u

// Sizes 1 to 5 share index 7, 6 and 7 take 8, 8 to 10 take 9, and 11 to 15 take 10. The 0 for
// other sizes lies below RC_OFDMA_CLASS_FIRST, which is how rc_ofdma_user_of recognises a size
// without a class.
uint32_t rc_ofdma_ru_mask_idx(uint32_t ru_size)
{
    /* RU sizes 1..15 to the HE/EHT mask indices of their bandwidth. */
    static const uint8_t k_ru_mask[15] = {7, 7, 7, 7, 7, 8, 8, 9, 9, 9, 10, 10, 10, 10, 10};
    return ru_size >= 1 && ru_size <= 15 ? k_ru_mask[ru_size - 1] : 0u;
}

uint32_t rc_ofdma_mode_mask_idx(uint32_t mode, uint32_t rate_class)
{
    if ((mode == 2 || mode == 3) && rate_class >= 16 && rate_class <= 23)
        return mode == 2 ? 4u : 7u;
    if ((mode == 2 || mode == 3) && rate_class >= 24 && rate_class <= 32)
        return mode == 2 ? 5u : 8u;
    // The value returned after the trace is also the regular answer for mode 2 with classes 24 to
    // 32, so a caller cannot tell the error from the result alone.
    cmnos_error_trace_record();
    return 5;
}

uint32_t rc_low_bits_mask(uint32_t idx)
{
    static const uint8_t k_bits[5] = {1, 2, 4, 8, 16};
    if (idx > 4)
        return 0;
    return k_bits[idx] >= 16 ? 0xFFFFu : (1u << k_bits[idx]) - 1u;
}

void rc_ofdma_user_init(rc_ofdma_user *u, uint32_t mask_idx)
{
    memset(u, 0, sizeof(*u));
    u->mask_idx = (uint8_t)mask_idx;
    // Zero is a valid rix, so the cleared rate fields need the explicit none value. The PER slots
    // do stay at 0, which makes an untried rate score at its full speed in rc_ofdma_best.
    u->prev_ref_rix = u->ref_rix = u->trialBaseRate = RC_OFDMA_RIX_NONE;
    u->min_stay_ms = RC_OFDMA_MIN_STAY_SLOWER_MS;
}

uint32_t rc_ofdma_per_of(const rc_ofdma_user *u, uint32_t rix)
{
    if (rix > RC_RIX_MAX)
        return 100;
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    if (m == 0 || row >= OFDMA_NSS)
        return 100;
    // Two rows of 16 slots: row 1, position 5 is slot 21. The mask index found for the rix is not
    // part of the slot number, so rates of two bandwidths with the same row and position share one
    // PER.
    const uint32_t perIndex = row * OFDMA_ROW + pos, num_mcs = OFDMA_ROW;
    A_ASSERT(perIndex < (MAX_OFDMA_SPATIAL_STREAM * num_mcs));
    return u->per[perIndex];
}

void rc_ofdma_count(rc_ofdma_user *u, uint32_t failed)
{
    if (g_ratectrl_cfg.ofdma_min_stay == 0)
        return;
    // Both counters stop at 255 instead of wrapping. They are cleared together and a failure is
    // counted along with its completion, so failures never exceed total and the percentage in
    // rc_ofdma_min_stay stays at or below 100.
    if (u->total < 0xFFu)
        u->total++;
    if (failed && u->failures < 0xFFu)
        u->failures++;
}

static uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Judges a window only once it holds at least eight failures; until then the counters keep growing
// across calls. A high failure share lengthens the stay and a low one may shorten it, and either
// way a new window starts.
void rc_ofdma_min_stay(rc_ofdma_user *u, uint32_t now, uint32_t sw_id)
{
    const rc_cfg &c = g_ratectrl_cfg;
    if (c.ofdma_min_stay == 0 || u->total == 0 || u->failures <= RC_OFDMA_FAIL_QUIET)
        return;
    const bool log = c.ofdma_dbg != 0;
    if (log)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "OFDMA_MIN_STAY_TIME: sw_id %u fail %u, total %u cur_time %u cur_rate_start_time %u "
                 "last_min_stay_update %u",
                 sw_id,
                 u->failures,
                 u->total,
                 now,
                 u->cur_rate_start_ms,
                 u->last_min_stay_update_ms);
    // The percentage is rounded down and the steps are exclusive: 8 failures in 20 give 40 and use
    // mult[0], while 8 in 40 give exactly 20 and use mult[2].
    const uint32_t p = (uint32_t)u->failures * 100u / u->total;
    const uint32_t max = c.min_stay_max_ms;
    if (p > 10) {
        const uint32_t mult = p > 30 ? c.min_stay_mult[0] : p > 20 ? c.min_stay_mult[1] : c.min_stay_mult[2];
        u->min_stay_ms = min_u(u->min_stay_ms * mult, max);
        // Restarting the stay here matters to rc_ofdma_rate_find, which tests expiry right after
        // this call: following a raise the reference counts as just started, so the slower
        // candidates are not tried in that pass.
        u->cur_rate_start_ms = now;
        u->last_min_stay_update_ms = now;
    } else {
        // The stay shrinks only when the last raise is more than min_stay_max_ms ago. The unsigned
        // subtraction stays right when the millisecond counter wraps, and the test of mult[0]
        // prevents a division by zero.
        if (now - u->last_min_stay_update_ms > max && c.min_stay_mult[0] != 0) {
            u->min_stay_ms /= c.min_stay_mult[0];
            u->cur_rate_start_ms = now;
        }
        const uint32_t floored =
            u->min_stay_ms > RC_OFDMA_MIN_STAY_FLOOR_MS ? u->min_stay_ms : RC_OFDMA_MIN_STAY_FLOOR_MS;
        // The maximum is applied after the floor, so a configured maximum below 50 ms wins over
        // the floor.
        u->min_stay_ms = min_u(floored, max);
    }
    u->total = 0;
    u->failures = 0;
    if (log)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "OFDMA_MIN_STAY_TIME: min stay time %u  cur_time %u cur_rate_start_time %u last_min_stay_update %u",
                 u->min_stay_ms,
                 now,
                 u->cur_rate_start_ms,
                 u->last_min_stay_update_ms);
}

// Moves the reference and restarts what was measured against the old one: the failure window, the
// trial fields and the mismatch count. The PER slots are kept, as they belong to rates and not to
// the reference. The candidate lists are left as they were, so the caller has to rebuild them.
void rc_ofdma_rate_change(const wal_rate_tbl *table, rc_ofdma_user *u, uint32_t new_rix, uint32_t now)
{
    if (new_rix > RC_RIX_MAX) {
        cmnos_error_trace_record();
        return;
    }
    const wal_rate_tbl *t = table != nullptr ? table : &wal_rate_table;
    u->total = 0;
    u->failures = 0;
    u->trialBaseRate = RC_OFDMA_RIX_NONE;
    u->trial_cnt = 0;
    u->complMismatchCnt = 0;
    const uint32_t old = u->ref_rix;
    const uint32_t old_kbps = old <= RC_RIX_MAX ? t->rows[old].kbps[0] : 0u;
    const uint32_t new_kbps = t->rows[new_rix].kbps[0];
    const bool faster = old <= RC_RIX_MAX && new_kbps > old_kbps;
    if (faster) {
        const uint32_t old_per = rc_ofdma_per_of(u, old);
        // This is the PER at which the new rate delivers no more than the old one did. From 100000
        // kbps at 10 % PER to 150000 kbps: 90 * 100000 / 150000 = 60, so break-even is 40 %.
        u->break_even_per = (uint8_t)(100u - (100u - old_per) * old_kbps / new_kbps);
        // Each step up halves the stay down to the floor: 200 ms becomes 100, then 50, and stays
        // at 50. A faster rate can thus be left again sooner.
        u->min_stay_ms =
            u->min_stay_ms / 2u > RC_OFDMA_MIN_STAY_FLOOR_MS ? u->min_stay_ms / 2u : RC_OFDMA_MIN_STAY_FLOOR_MS;
    } else {
        // This branch also takes an equal speed and the first reference, when there is no old rate
        // to compare with. With the minimum-stay feature on, a stay already raised above 200 ms is
        // kept, up to the maximum.
        u->break_even_per = 100;
        if (g_ratectrl_cfg.ofdma_min_stay == 0)
            u->min_stay_ms = RC_OFDMA_MIN_STAY_SLOWER_MS;
        else
            u->min_stay_ms =
                min_u(u->min_stay_ms > RC_OFDMA_MIN_STAY_SLOWER_MS ? u->min_stay_ms : RC_OFDMA_MIN_STAY_SLOWER_MS,
                      g_ratectrl_cfg.min_stay_max_ms);
    }
    u->prev_ref_rix = (uint16_t)old;
    u->ref_rix = (uint16_t)new_rix;
    u->ref_per = (uint8_t)rc_ofdma_per_of(u, new_rix);
    u->cur_rate_start_ms = now;
    u->flags &= (uint8_t)~1u;
}

// The best goodput is passed in and out, so successive calls over different lists continue one
// contest. A candidate must be strictly better; on a tie the one nearer the end of the list wins
// because it is seen first.
uint32_t rc_ofdma_best(const uint16_t *cand, uint32_t n, const rc_ofdma_user *u, uint32_t nss_limit,
                       float *best_goodput, float floor, uint32_t per_limit, uint32_t best_rix_in)
{
    uint32_t best = best_rix_in;
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t rix = cand[i];
        if (rix > RC_RIX_MAX)
            continue;
        const uint32_t per = rc_ofdma_per_of(u, rix);
        const uint32_t nss = wal_rc_nss(wal_rate_table.rows[rix].rate_code);
        // Goodput is the success percentage times the speed: 20 % PER at 100000 kbps scores
        // 8000000. Capping the PER at 100 keeps the unsigned subtraction from wrapping to a huge
        // score.
        const float gp = (float)(100u - (per > 100 ? 100u : per)) * (float)wal_rate_table.rows[rix].kbps[0];
        // The NSS taken from a rate code counts from 0, hence the plus one against a limit that
        // counts streams.
        if (nss + 1 <= nss_limit && gp > *best_goodput && gp > floor && per < per_limit) {
            *best_goodput = gp;
            best = rix;
        }
    }
    return best;
}

uint32_t rc_ul_psd_boost(uint32_t user_idx, const rc_ul_user *ul, uint32_t trial_rix)
{
    if (trial_rix > RC_RIX_MAX || ul == nullptr || ul->ref_rix > RC_RIX_MAX)
        return trial_rix;
    const uint32_t trial_bw = wal_rate_get_bw_flags(&wal_rate_table, trial_rix) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    if (trial_bw > 3)
        return trial_rix;
    // The reference has to be expressed at the trial's bandwidth before it can replace the trial
    // rate. Without the boost, that converted reference is the answer, not trial_rix.
    uint32_t ref = ul->ref_rix;
    const uint32_t ref_bw = wal_rate_get_bw_flags(&wal_rate_table, ref) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    if (ref_bw != trial_bw) {
        ref = rt_code_to_index(wal_rate_table.rows[ref].rate_code, trial_bw);
        if (ref > RC_RIX_MAX)
            return trial_rix;
    }
    if (!ul->psd_boost || !(ul->ul_flags & 1u))
        return ref;
    const uint32_t code = wal_rate_table.rows[ref].rate_code;
    uint32_t mcs = wal_rc_mcs(code);
    if (mcs > 13)
        mcs = 13; /* EHT MCS 14 and 15 have no HE equivalent */
    const uint32_t ref_nss = wal_rc_nss(code);
    // Takes the first HE rate valid in the peer's uplink mask, lowering the MCS before the stream
    // count. From NSS index 1 and MCS 9 it tries MCS 9 to 0 on that index, then 9 to 0 on index 0.
    // The counters are signed so that the loops can end below zero.
    for (int32_t nss = (int32_t)ref_nss; nss >= 0; nss--)
        for (int32_t m = (int32_t)mcs; m >= 0; m--) {
            const uint16_t rix =
                rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, (uint32_t)nss, (uint32_t)m), trial_bw);
            if (rix > RC_RIX_MAX)
                continue;
            uint32_t mi = 0, bit = 0;
            wal_rate_get_tbl_entry(&wal_rate_table, rix, &mi, &bit);
            if (mi < 16 && (ul->ul_mask[mi] >> bit & 1u)) {
                if (g_ratectrl_cfg.ul_dbg)
                    WLAN_LOG(RC_LOG_MODULE,
                             RC_LOG_INFO,
                             "UL_PSD_BOOST_DBG: AID: %d, bw: %d, ref_mcs: %d, ref_nss: %d, ru_try: %d, boosted mcs: "
                             "%d, boosted nss: %d",
                             ul->aid,
                             trial_bw,
                             wal_rc_mcs(code),
                             ref_nss,
                             user_idx,
                             (uint32_t)m,
                             (uint32_t)nss);
                return rix;
            }
        }
    return trial_rix;
}

uint16_t ratectrl_ul_ru_rate_get(uint32_t ru_size, const rc_node *node, uint16_t ref_rix)
{
    if (ref_rix > RC_RIX_MAX || node == nullptr || ru_size >= 16)
        return ref_rix;
    const uint32_t held = node->ul_ru_rix[ru_size];
    if (held > RC_RIX_MAX)
        return ref_rix;
    // A held legacy, HT or VHT rate is refused here. The rate code, unlike the rix, carries no
    // bandwidth, so below it can be looked up again at the bandwidth of ref_rix.
    const uint32_t code = wal_rate_table.rows[held].rate_code;
    const uint32_t pre = wal_rc_preamble(code);
    if (pre != WAL_RATE_PREAMBLE_HE && pre != WAL_RATE_PREAMBLE_EHT)
        return ref_rix;
    const uint32_t ref_bw = wal_rate_get_bw_flags(&wal_rate_table, ref_rix) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    const uint32_t held_bw = wal_rate_get_bw_flags(&wal_rate_table, held) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    uint32_t out = held;
    if (held_bw != ref_bw) {
        out = rt_code_to_index(code, ref_bw);
        if (out > RC_RIX_MAX)
            return ref_rix;
    }
    if (g_ratectrl_cfg.ul_dbg) {
        const uint32_t ref_code = wal_rate_table.rows[ref_rix].rate_code;
        WLAN_LOG(
            RC_LOG_MODULE,
            RC_LOG_INFO,
            "UL_PSD_BOOST_DBG: AID: %d, bw: %d, ref_mcs: %d, ref_nss: %d, ru_try: %d, boosted mcs: %d, boosted nss: "
            "%d",
            node->sw_peer_id,
            ref_bw,
            wal_rc_mcs(ref_code),
            wal_rc_nss(ref_code),
            ru_size,
            wal_rc_mcs(code),
            wal_rc_nss(code));
    }
    return (uint16_t)out;
}

/* ---- the multi-user state and its completion update ------------------------------------------ */

void rc_ofdma_state_init(rc_ofdma_state *st)
{
    if (st == nullptr)
        return;
    st->header = RC_OFDMA_STATE_MAGIC;
    for (uint32_t i = 0; i < RC_OFDMA_CLASSES; i++)
        rc_ofdma_user_init(&st->user[i], RC_OFDMA_CLASS_FIRST + i);
}

rc_ofdma_user *rc_ofdma_user_of(rc_ofdma_state *st, uint32_t ru_size)
{
    const uint32_t m = rc_ofdma_ru_mask_idx(ru_size);
    // The header test keeps an uninitialised state from being read as records. A size of 8 has
    // mask index 9 and so yields user[2]. The pointer leads into st and lives no longer than it.
    if (st == nullptr || st->header != RC_OFDMA_STATE_MAGIC || m < RC_OFDMA_CLASS_FIRST ||
        m >= RC_OFDMA_CLASS_FIRST + RC_OFDMA_CLASSES)
        return nullptr;
    return &st->user[m - RC_OFDMA_CLASS_FIRST];
}

uint32_t rc_ofdma_candidates(const wal_rate_tbl *table, const rc_ofdma_user *u, uint64_t mask, uint32_t ref_rix,
                             uint32_t nss_count, uint16_t *out, uint32_t max, uint32_t only_first, uint32_t faster)
{
    if (u == nullptr || out == nullptr || ref_rix > RC_RIX_MAX)
        return 0;
    const wal_rate_tbl *t = table != nullptr ? table : &wal_rate_table;
    const uint32_t m = u->mask_idx;
    const uint32_t geom = rc_geom_mcs(m), first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, m);
    const uint32_t ref_kbps = t->rows[ref_rix].kbps[0];
    const uint32_t rows = nss_count < OFDMA_NSS ? nss_count : OFDMA_NSS;
    uint32_t n = 0;
    for (uint32_t row = 0; row < rows && n < max; row++)
        for (uint32_t k = 0; k < geom && n < max; k++) {
            const uint32_t pos = faster ? k : geom - 1u - k;
            // Mask bits and rix run in parallel, row after row: with 12 rates a row, row 1
            // position 3 is bit 15 and rix first + 15. Bits from 64 on are rejected before the
            // shift, which would be undefined for them.
            const uint32_t bit = row * geom + pos, rix = first + bit;
            if (bit >= 64 || rix > RC_RIX_MAX || !((mask >> bit) & 1u))
                continue;
            const uint32_t kbps = t->rows[rix].kbps[0];
            // Equal speed is skipped in both directions, so the reference is never its own
            // candidate.
            if (faster ? kbps <= ref_kbps : kbps >= ref_kbps)
                continue;
            out[n++] = (uint16_t)rix;
            if (only_first)
                break;
        }
    return n;
}

namespace {

/* Both candidate lists around the record's reference, from the peer's
 * valid rates of the record's mask index. */
void cand_rebuild(const rc_ctx *ctx, rc_ofdma_user *u)
{
    // Without a rate set for the peer, or with a mask index outside it, every rate counts as
    // valid. Both lists depend on ref_rix, so this must run after the reference has been changed.
    const uint64_t mask = ctx->rs != nullptr && u->mask_idx < RC_MASK_IDX_CNT ? ctx->rs->rate_mask[u->mask_idx] : ~0ull;
    u->n_higher =
        (uint8_t)rc_ofdma_candidates(ctx->table, u, mask, u->ref_rix, OFDMA_NSS, u->higher, RC_OFDMA_CAND_MAX, 0, 1);
    u->n_lower =
        (uint8_t)rc_ofdma_candidates(ctx->table, u, mask, u->ref_rix, OFDMA_NSS, u->lower, RC_OFDMA_CAND_MAX, 0, 0);
}

}  // namespace

void rc_ofdma_update(void *vdev, rc_ctx *ctx, const rc_txcomp_series *s)
{
    (void)vdev;
    if (ctx == nullptr || ctx->node == nullptr || s == nullptr)
        return;
    const uint32_t bw = s->bw_word >> 21 & 7u;
    // A bandwidth out of range or a zero rate code becomes 412, one above the last valid rix, and
    // so ends in the error path below.
    const uint32_t rix = bw < BW_CNT && s->rate_code != 0 ? rt_code_to_index(s->rate_code, bw) : RC_RIX_MAX + 1u;
    rc_ofdma_user *u = rix <= RC_RIX_MAX ? rc_ofdma_user_of(&ctx->node->mu_state, ctx->ru_size) : nullptr;
    if (u == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t now = (uint32_t)cmnos_time_ms();
    // Counting comes before the reference check, so when that check moves the reference,
    // rc_ofdma_rate_change clears this count too and the new window starts empty.
    rc_ofdma_count(u, s->ack == 0 ? 1u : 0u);
    if (g_ratectrl_cfg.ofdma_dbg)
        WLAN_LOG(
            RC_LOG_MODULE,
            RC_LOG_INFO,
            "OFDMA_RC_DBG: aid: %d, ref_rix: %d, trialBaseRate: %d, complMismatchCnt: %d, ru_size: %d, rc_mode: %d",
            ctx->node->sw_peer_id,
            u->ref_rix,
            u->trialBaseRate,
            u->complMismatchCnt,
            ctx->ru_size,
            u->rc_mode);
    if (u->rc_mode != ctx->tx_mode || u->ref_rix > RC_RIX_MAX) {
        rc_ofdma_rate_change(ctx->table, u, rix, now);
        u->rc_mode = (uint8_t)ctx->tx_mode;
        cand_rebuild(ctx, u);
    }
    uint32_t m, row, pos;
    rc_rix_pos(rix, &m, &row, &pos);
    // Only a series with a plausible frame count moves the average; 3 bad of 12 frames is a sample
    // of 25 %. With nBad at most nFrames the sample cannot pass 100, and the row and position
    // tests keep the index within per.
    if (m != 0 && row < OFDMA_NSS && pos < OFDMA_ROW && s->nFrames > 0 && s->nBad <= s->nFrames) {
        uint8_t &per = u->per[row * OFDMA_ROW + pos];
        per = rc_per_ewma(rix, row, per, s->nBad * 100u / s->nFrames, s, nullptr, 0, 0);
        if (rix == u->ref_rix)
            u->ref_per = per;
    }
    if (rix != u->ref_rix && rix != u->trialBaseRate)
        u->complMismatchCnt++;
    u->last_compl_ms = now;
}

uint32_t rc_ofdma_rate_find(rc_ctx *ctx, uint32_t now)
{
    rc_ofdma_user *u =
        ctx != nullptr && ctx->node != nullptr ? rc_ofdma_user_of(&ctx->node->mu_state, ctx->ru_size) : nullptr;
    if (u == nullptr || u->ref_rix > RC_RIX_MAX)
        return RC_OFDMA_RIX_NONE;
    const wal_rate_tbl *t = ctx->table != nullptr ? ctx->table : &wal_rate_table;
    // This may restart or change the stay, so it has to come before the expiry test, which reads
    // both fields.
    rc_ofdma_min_stay(u, now, ctx->node->sw_peer_id);
    /* Past its minimum stay the reference may be lowered, and its PER
     * counts as 100 against the slower rates. */
    const bool expired = now - u->cur_rate_start_ms > u->min_stay_ms;
    if (expired)
        u->flags |= 1u;
    const uint32_t ref = u->ref_rix;
    const uint32_t ref_per = expired ? 100u : rc_ofdma_per_of(u, ref);
    // An expired reference starts the contest at goodput 0, so it gives way to any candidate that
    // scores above the floor. Before expiry a faster candidate must beat the reference's measured
    // goodput.
    float best_gp = (float)(100u - ref_per) * (float)t->rows[ref].kbps[0];
    const uint32_t be = u->break_even_per <= 100 ? u->break_even_per : 100u;
    // For a reference scoring 9000000 with a break-even of 40 %, the floor is 5400000. After a
    // step down break-even is 100, the product is 0 and the minimum of 10 applies.
    float floor = best_gp * (float)(100u - be) / 100.0f;
    if (floor < 10.0f)
        floor = 10.0f;
    const uint32_t per_limit = ctx->rc_profile == 1 ? 101u : 100u;
    uint32_t best = rc_ofdma_best(u->higher, u->n_higher, u, OFDMA_NSS, &best_gp, floor, per_limit, ref);
    // The slower list continues with the best goodput left by the faster one, so a slower rate
    // wins only if it beats the best faster candidate as well.
    if (expired)
        best = rc_ofdma_best(u->lower, u->n_lower, u, OFDMA_NSS, &best_gp, floor, per_limit, best);
    if (best != ref && best <= RC_RIX_MAX) {
        if (g_ratectrl_cfg.ofdma_dbg)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "OFDMA_RC_DBG: aid: %d, ref_rix: %d, trialBaseRate: %d, complMismatchCnt: %d, ru_size: %d, "
                     "rc_mode: %d",
                     ctx->node->sw_peer_id,
                     best,
                     u->trialBaseRate,
                     u->complMismatchCnt,
                     ctx->ru_size,
                     u->rc_mode);
        rc_ofdma_rate_change(t, u, best, now);
        cand_rebuild(ctx, u);
    }
    return u->ref_rix;
}

void ratectrl_dl_ru_rate_words(const rc_node *node, uint32_t w[3])
{
    if (node == nullptr) {
        w[0] = w[1] = w[2] = 0;
        return;
    }
    const rc_ofdma_state &st = node->mu_state;
    static_assert(RC_OFDMA_CLASSES == 4, "two classes a word");
    w[0] = st.header;
    // The lower class sits in the low half: references 0x0102 and 0xFFFF give 0xFFFF0102. If
    // ratectrl_dl_ru_rate_get comes to read another field of the node, these words must cover it
    // too.
    w[1] = (uint32_t)st.user[0].ref_rix | (uint32_t)st.user[1].ref_rix << 16;
    w[2] = (uint32_t)st.user[2].ref_rix | (uint32_t)st.user[3].ref_rix << 16;
}

uint16_t ratectrl_dl_ru_rate_get(uint32_t ru_size, const rc_node *node, uint16_t rix)
{
    if (node == nullptr || rix > RC_RIX_MAX || ru_size >= 16)
        return rix;
    /* The records count RU sizes from 1 (the 26-tone RU). */
    const rc_ofdma_user *u = rc_ofdma_user_of(const_cast<rc_ofdma_state *>(&node->mu_state), ru_size + 1u);
    if (u == nullptr || u->ref_rix > RC_RIX_MAX)
        return rix;
    const uint32_t code = wal_rate_table.rows[u->ref_rix].rate_code;
    const uint32_t pre = wal_rc_preamble(code);
    if (pre != WAL_RATE_PREAMBLE_HE && pre != WAL_RATE_PREAMBLE_EHT)
        return rix;
    const uint32_t bw = wal_rate_get_bw_flags(&wal_rate_table, rix) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    const uint32_t out = rt_code_to_index(code, bw);
    return out <= RC_RIX_MAX ? (uint16_t)out : rix;
}
