/*
 * The M-versus-N comparison of the uplink basic-trigger mode: allocate
 * once for the first M candidates alone and once for all N, estimate
 * the uplink bytes per microsecond of TXOP of each (trigger frame and
 * multi-STA block-ack included) and keep the better one; equal
 * efficiency keeps M.
 *
 * The M allocation's result and the per-candidate areas are kept in
 * file-scope scratch records while the N allocation runs ("WLAN_SCHED0"
 * only); a list longer than the scratch holds keeps the N allocation.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"
#include "wal/wal_rate.h"

#include <cstring>

namespace {

// Bounds every scratch array below. ru_alloc_m_vs_n turns away longer lists before the first save,
// so slot i stands for the i-th list entry without truncation.
constexpr uint32_t k_max_saved = 32;

// Cleared before each M run and copied to the caller's result if M is kept.
ru_result g_m_result;
// State of the candidates before either run, so that the N run can start from the same values as
// the M run.
ru_area g_saved[k_max_saved];
uint16_t g_saved_masks[k_max_saved][2];
// State left by the M run. It is filled only when that run succeeded, and its first m slots belong
// to the M users, who are appended first.
ru_area g_m_area[k_max_saved];
uint16_t g_m_masks[k_max_saved][2];

// Keeps area 0, pat_mask and the mode 1 mask. Any other field that a run changes is not brought
// back by restore.
void save(const ru_cand_list *l, ru_area *areas, uint16_t (*masks)[2])
{
    uint32_t i = 0;
    for (const ru_candidate *c = l->first; c != nullptr && i < k_max_saved; c = c->next, i++) {
        areas[i] = c->ru->area[0];
        masks[i][0] = c->ru->pat_mask;
        masks[i][1] = c->ru->pat_mask_mode[1];
    }
}

// Matches records to candidates by position and not by identity, so the list must have the order
// it had when it was saved.
void restore(const ru_cand_list *l, const ru_area *areas, const uint16_t (*masks)[2], uint32_t n)
{
    uint32_t i = 0;
    for (ru_candidate *c = l->first; c != nullptr && i < n; c = c->next, i++) {
        c->ru->area[0] = areas[i];
        c->ru->pat_mask = masks[i][0];
        c->ru->pat_mask_mode[1] = masks[i][1];
    }
}

/* Bytes of the candidates served in pattern p within duration dur. */
uint64_t served_bytes(const ru_cand_list *l, uint32_t p, uint32_t dur, bool *same_mcs, uint32_t *low_demand,
                      uint32_t *users, bool n_side)
{
    // The caller owns the outputs and must preset them: same_mcs is only ever cleared here, and
    // the two counters are only ever raised.
    uint64_t total = 0;
    int32_t mcs0 = -1;
    for (const ru_candidate *c = l->first; c != nullptr; c = c->next) {
        const ru_peer_rec *r = c->ru;
        // A user not served in this pattern in mode 1 adds neither bytes nor a count.
        if (!(r->pat_mask_mode[1] & (1u << p)))
            continue;
        const ru_area *a = &r->area[0];
        const uint32_t want = ru_alloc_user_bytes(c, 1);
        const uint32_t can = ru_alloc_bytes_in_time(a->ru_size[p], dur, a->resp_rix[p], a->resp_flags[p]);
        // A user is credited with no more than it has queued and no more than its RU carries in
        // dur: 5000 bytes wanted against 8000 possible counts as 5000.
        const uint32_t b = want < can ? want : can;
        total += b;
        (*users)++;
        // The first served user sets the reference MCS, with -1 meaning none seen yet; each later
        // one is compared with it.
        const int32_t mcs = (int32_t)ru_alloc_rix_mcs(a->resp_rix[p]);
        if (mcs0 < 0)
            mcs0 = mcs;
        else if (mcs != mcs0)
            *same_mcs = false;
        // Both limits must be undershot. The caller compares this count with the number of served
        // users.
        if (r->load < g_ru_alloc_cfg.mvn_load_limit && r->ul_stat < g_ru_alloc_cfg.mvn_ul_stat_limit)
            (*low_demand)++;
        if (RU_FEAT(7)) {
            if (n_side)
                WLAN_LOG(8u,
                         3u,
                         "M_VS_N: user_info(AID - %d) : mcs: %d, user_actual_bytes: %lu, max_trig_bytes: %lu, "
                         "user_ru_size: %d, queue_bytes: %lu \n",
                         (uint32_t)r->aid,
                         (uint32_t)mcs,
                         b,
                         can,
                         (uint32_t)a->ru_size[p],
                         want);
            else
                WLAN_LOG(8u,
                         3u,
                         "M_VS_N: user_info(AID - %d) : mcs: %d, user_actual_bytes: %lu, su_ul_max_ppdu_bytes: %lu, "
                         "ul_su_ru_size: %d, su_ul_queue_bytes: %lu \n",
                         (uint32_t)r->aid,
                         (uint32_t)mcs,
                         b,
                         can,
                         (uint32_t)a->ru_size[p],
                         want);
        }
    }
    return total;
}

}  // namespace

// Estimates the microseconds spent around the data PPDU. Bad input is recorded and gives 0, which
// leaves the caller's TXOP as the data duration alone.
uint32_t ru_alloc_m_vs_n_overhead(uint32_t users, uint16_t trig_rc, uint16_t mba_rc, uint32_t bw)
{
    if (bw >= BW_CNT) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t ti = rt_code_to_index(trig_rc, bw), bi = rt_code_to_index(mba_rc, bw);
    if (ti > WAL_RATE_LAST_RIX || bi > WAL_RATE_LAST_RIX) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t tk = wal_rate_get_kbps_by_gi(ti, 0), bk = wal_rate_get_kbps_by_gi(bi, 0);
    // Both rates are divisors below, so a zero rate has to stop here.
    if (tk == 0 || bk == 0) {
        cmnos_error_trace_record();
        return 0;
    }
    // Bits times 1000 over kbps gives microseconds, rounded down. With 2 users and both rates at
    // 6000 kbps, 326 trigger bits take 54 us and 960 block-ack bits take 160 us, so the function
    // returns 54 + 160 + 88 = 302.
    const uint32_t tbits = 48u * users + 230u, mbits = 480u * users;
    const uint32_t tdur = tbits * 1000u / tk, mdur = mbits * 1000u / bk;
    if (RU_FEAT(7))
        WLAN_LOG(8u,
                 3u,
                 "M_VS_N: num_users: %d, mba_bits: %lu, trigger bits: %lu, trigger_dur_us %d mba_dur_us %d \n",
                 users,
                 mbits,
                 tbits,
                 tdur + 20u,
                 mdur + 20u);
    return tdur + mdur + 88u;
}

// Returns 0 for N and 1 for M.
uint32_t ru_alloc_m_vs_n_choose(uint64_t n_bytes, uint64_t n_txop, uint64_t m_bytes, uint64_t m_txop)
{
    // Cross-multiplying compares bytes per microsecond without a division, so no precision is lost
    // and a zero TXOP cannot trap. 30000 bytes in 3000 us against 20000 in 2000 us gives 60000000
    // on both sides, a tie, hence 1.
    return n_bytes * m_txop > m_bytes * n_txop ? 0u : 1u;
}

// Takes the highest listed pattern in the mask: mask 0b0101 with four patterns gives index 2. If
// no listed bit is set, it returns 0 with a bandwidth of 5, so an index of 0 alone does not prove
// that pattern 0 was set.
int32_t ru_alloc_pattern_pick(uint32_t mask, uint32_t n_list, const ru_input *in, uint32_t *bw)
{
    for (int32_t i = (int32_t)(n_list < RU_PATS ? n_list : RU_PATS) - 1; i >= 0; i--)
        if (mask & (1u << i)) {
            *bw = in->pats.pat[i].bw;
            return i;
        }
    *bw = 5;
    return 0;
}

// M is 1 or 2, which is why two slots for the M users are enough in ru_alloc_m_vs_n.
uint32_t ru_alloc_m_count(const ru_alloc_ctx *ctx, const ru_input *in, const ru_cand_list *cands)
{
    (void)ctx;
    if (in->gen != RU_GEN_HE || cands->count < 2 || cands->first == nullptr)
        return 1;
    const int32_t p160 = ru_alloc_pattern_find(&in->pats, 3);
    bool has160 = false;
    // A pattern counts only if it has bandwidth 3 and its bit is set in the input mask as well.
    for (uint32_t i = 0; i < in->pats.n_pat && i < RU_PATS; i++)
        if (in->pats.pat[i].bw == 3 && (in->pats.pat_mask & (1u << i)))
            has160 = true;
    (void)p160;
    // Only the head of the list is tested for bandwidth, so the order of the candidates affects M.
    const ru_peer_rec *r = cands->first->ru;
    if (!has160 || r->bw_cap <= 2)
        return 1;
    // M drops back to 1 only when the peer has the flag and bit 3 of m_limit is set; either one
    // alone still gives 2.
    return !(r->caps & RU_CAP_FLAG2) || !(g_ru_alloc_cfg.m_limit & 8u) ? 2u : 1u;
}

// The N run comes second on purpose: when N is kept, the records, the lists and the result already
// hold its outcome and the function can just return. Keeping M takes the rebuild at the end.
uint32_t ru_alloc_m_vs_n(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped,
                         ru_result *res)
{
    const uint32_t m = ru_alloc_m_count(ctx, in, cands);
    // With no candidate beyond the M there is nothing to compare. Past this line the list has more
    // than m entries, so the walk to the M-th entry cannot meet null.
    if (cands->count <= m || cands->count > k_max_saved)
        return ru_alloc_run_patterns(ctx, in, cands, dropped, res);
    const uint32_t n_all = cands->count;
    save(cands, g_saved, g_saved_masks);
    /* Detach all but the first M. */
    ru_candidate *rest = nullptr;
    {
        ru_candidate *c = cands->first;
        for (uint32_t i = 1; i < m; i++)
            c = c->next;
        rest = c->next;
        c->next = nullptr;
        // The tail pointer must follow the cut, or an append during the M run would link behind
        // the detached part.
        cands->last_next = &c->next;
        cands->count = m;
    }
    g_m_result = ru_result{};
    // A separate dropped list keeps the M run's rejects out of the caller's list, since those
    // users still compete in the N run.
    ru_cand_list m_dropped;
    ru_cand_list_init(&m_dropped);
    const uint32_t m_status = ru_alloc_run_patterns(ctx, in, cands, &m_dropped, &g_m_result);
    /* The M list may have moved users into its dropped list: rebuild the
     * full list in its first order from the saved heads. */
    ru_cand_list all;
    ru_cand_list_init(&all);
    ru_candidate *m_users[2] = {};
    {
        uint32_t k = 0;
        ru_cand_list *parts[2] = {cands, &m_dropped};
        for (ru_cand_list *pl : parts)
            for (ru_candidate *c = pl->first; c != nullptr && k < 2; c = c->next)
                m_users[k++] = c;
    }
    for (uint32_t i = 0; i < m; i++)
        if (m_users[i] != nullptr)
            ru_cand_list_append(&all, m_users[i]);
    while (rest != nullptr) {
        // The next pointer is read before the append, which may relink the node.
        ru_candidate *n = rest->next;
        ru_cand_list_append(&all, rest);
        rest = n;
    }
    // This must come before the restore, which overwrites the same fields.
    if (m_status == RU_ALLOC_OK)
        save(&all, g_m_area, g_m_masks);
    restore(&all, g_saved, g_saved_masks, n_all);
    *cands = all;
    // The tail pointer of an empty list aims at the list's own head, so the copied one would point
    // into the local variable.
    if (cands->first == nullptr)
        cands->last_next = &cands->first;
    const uint32_t n_status = ru_alloc_run_patterns(ctx, in, cands, dropped, res);
    bool use_m = false;
    // Neither chosen counter moves when both runs fail.
    if (n_status != RU_ALLOC_OK && m_status != RU_ALLOC_OK)
        return n_status;
    // M is the only usable allocation here, so no efficiency is compared.
    if (n_status != RU_ALLOC_OK) {
        use_m = true;
    } else if (m_status != RU_ALLOC_OK || n_all == 1 || res->pat_mask == 0 || g_m_result.pat_mask == 0) {
        ctx->mvn_n_chosen++;
        return RU_ALLOC_OK;
    } else {
        if (in->pats.n_order > RU_PATS) {
            cmnos_error_trace_record();
            ctx->mvn_n_chosen++;
            return RU_ALLOC_OK;
        }
        // Each side is judged on its own highest pattern, so the two bandwidths can differ.
        uint32_t mbw = 5, nbw = 5;
        const int32_t mp = ru_alloc_pattern_pick(g_m_result.pat_mask, in->pats.n_pat, in, &mbw);
        const int32_t np = ru_alloc_pattern_pick(res->pat_mask, in->pats.n_pat, in, &nbw);
        /* M bytes come from the M areas, which the N run overwrote. */
        ru_area tmp[k_max_saved];
        uint16_t tmpm[k_max_saved][2];
        const ru_candidate *firsts[2] = {m_users[0], m_users[1]};
        bool same_m = true, same_n = true;
        uint32_t low_m = 0, low_n = 0, users_m = 0, users_n = 0;
        uint64_t m_bytes = 0;
        for (uint32_t i = 0; i < m; i++) {
            ru_candidate *c = const_cast<ru_candidate *>(firsts[i]);
            if (c == nullptr)
                continue;
            // The M values are swapped in for one measurement, and the N values are put back below
            // because N may still win.
            tmp[i] = c->ru->area[0];
            tmpm[i][0] = c->ru->pat_mask;
            tmpm[i][1] = c->ru->pat_mask_mode[1];
            c->ru->area[0] = g_m_area[i];
            c->ru->pat_mask = g_m_masks[i][0];
            c->ru->pat_mask_mode[1] = g_m_masks[i][1];
            // served_bytes follows next, so without this cut it would also count the candidates
            // behind this one.
            ru_candidate *saved_next = c->next;
            c->next = nullptr;
            ru_cand_list one{c, &c->next, 1};
            m_bytes += served_bytes(&one, (uint32_t)mp, g_m_result.data_ppdu_dur[mp], &same_m, &low_m, &users_m, false);
            c->next = saved_next;
            c->ru->area[0] = tmp[i];
            c->ru->pat_mask = tmpm[i][0];
            c->ru->pat_mask_mode[1] = tmpm[i][1];
        }
        const uint64_t n_bytes =
            served_bytes(cands, (uint32_t)np, res->data_ppdu_dur[np], &same_n, &low_n, &users_n, true);
        // When every served N user has low demand, N is kept whatever the efficiency. The zero
        // test stops an empty set from passing as all low.
        if (users_n != 0 && low_n == users_n) {
            ctx->mvn_n_chosen++;
            return RU_ALLOC_OK;
        }
        const uint32_t m_over =
            ru_alloc_m_vs_n_overhead(users_m, g_m_result.trig_rc[0][mp], g_m_result.mba_rc[0][mp], mbw);
        const uint32_t n_over = ru_alloc_m_vs_n_overhead(users_n, res->trig_rc[0][np], res->mba_rc[0][np], nbw);
        const uint64_t m_txop = m_over + g_m_result.data_ppdu_dur[mp], n_txop = n_over + res->data_ppdu_dur[np];
        // The bias applies only above this many M bytes: 100000 when the M pattern's bandwidth
        // exceeds 2, otherwise 50000.
        const uint64_t thresh = mbw > 2 ? 100000u : 50000u;
        uint64_t mb = m_bytes;
        // A percentage on the M bytes, used when the N users have mixed MCS. With a bias of 90,
        // 200000 bytes count as 180000, which favours N; a value above 100 favours M.
        if (mb > thresh && g_ru_alloc_cfg.biasfor2users != 100 && !same_n)
            mb = mb * g_ru_alloc_cfg.biasfor2users / 100u;
        const bool n_wins = !ru_alloc_m_vs_n_choose(n_bytes, n_txop, mb, m_txop);
        if (RU_FEAT(7)) {
            WLAN_LOG(
                8u,
                3u,
                "M_VS_N: total_n_user_ul_bytes: %llu, n_user_ppdu_duration: %lu, estimated_n_user_overhead_us: %lu, "
                "total_n_user_txop_duration: %lu, num_ul_n_users: %d trig_rc %d, mba_rc %d \n",
                (uint32_t)n_bytes,
                (uint32_t)res->data_ppdu_dur[np],
                n_over,
                (uint32_t)n_txop,
                users_n,
                (uint32_t)res->trig_rc[0][np],
                (uint32_t)res->mba_rc[0][np]);
            WLAN_LOG(
                8u,
                3u,
                "M_VS_N: total_m_user_ul_bytes: %llu, m_user_ppdu_duration: %lu, estimated_m_user_overhead_us: %lu, "
                "total_m_user_txop_duration: %lu, biasfor2users: %lu trig_rc %d, mba_rc %d m_vs_n %d\n",
                (uint32_t)mb,
                (uint32_t)g_m_result.data_ppdu_dur[mp],
                m_over,
                (uint32_t)m_txop,
                (uint32_t)g_ru_alloc_cfg.biasfor2users,
                (uint32_t)g_m_result.trig_rc[0][mp],
                (uint32_t)g_m_result.mba_rc[0][mp],
                n_wins ? 0u : 1u);
        }
        if (n_wins) {
            ctx->mvn_n_chosen++;
            return RU_ALLOC_OK;
        }
        use_m = true;
    }
    if (use_m) {
        /* Every candidate not among the M goes to the dropped list. */
        ru_cand_list keep;
        ru_cand_list_init(&keep);
        ru_cand_list others;
        ru_cand_list_init(&others);
        // The N run may have left an M user in either list, so both are emptied and sorted again.
        ru_cand_list *parts[2] = {cands, dropped};
        for (ru_cand_list *pl : parts) {
            while (ru_candidate *c = pl->first) {
                pl->first = c->next;
                pl->count--;
                const bool is_m = c == m_users[0] || (m == 2 && c == m_users[1]);
                ru_cand_list_append(is_m ? &keep : &others, c);
            }
            // The drained list must be a valid empty list again, since users are appended to
            // dropped below.
            pl->last_next = &pl->first;
        }
        *res = g_m_result;
        for (uint32_t i = 0; i < m; i++)
            if (m_users[i] != nullptr) {
                // The records still hold the N outcome. They must be put back before the split
                // below, which reads pat_mask.
                m_users[i]->ru->area[0] = g_m_area[i];
                m_users[i]->ru->pat_mask = g_m_masks[i][0];
                m_users[i]->ru->pat_mask_mode[1] = g_m_masks[i][1];
            }
        /* the served M users stay listed, unserved ones are dropped */
        ru_cand_list_init(cands);
        while (ru_candidate *c = keep.first) {
            keep.first = c->next;
            // An M user stays listed if it shares at least one pattern with the kept result.
            ru_cand_list_append((c->ru->pat_mask & res->pat_mask) ? cands : dropped, c);
        }
        while (ru_candidate *c = others.first) {
            others.first = c->next;
            ru_cand_list_append(dropped, c);
        }
        ctx->mvn_m_chosen++;
    }
    return RU_ALLOC_OK;
}
