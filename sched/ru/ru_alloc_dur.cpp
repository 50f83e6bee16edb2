/*
 * PPDU durations of a mode, per pass and pattern, the trigger and
 * multi-STA block-ack rate codes, and the rate and airtime helpers of
 * the sizing steps (bytes in a time, airtime needed, MCS caps).
 *
 * A user whose rate row is past the rate table, or carries 0 kbit/s at
 * its RU, has no rate: it adds no duration.
 *
 * "WLAN_SCHED0", called at the end of each mode path of ru_alloc.cpp.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"
#include "wal/wal_rate.h"

#include <cstring>

namespace {

uint32_t kbps_of(uint16_t rix, uint32_t rc_flags, uint32_t size)
{
    return rix > WAL_RATE_LAST_RIX ? 0u : wal_rate_code_to_kbps(rix, rc_flags, size);
}

uint32_t ceil_div64(uint64_t a, uint64_t b) { return b != 0 ? (uint32_t)((a + b - 1) / b) : 0u; }

}  // namespace

uint32_t ru_alloc_rix_mcs(uint16_t rix)
{
    return rix > WAL_RATE_LAST_RIX ? 0u : wal_rc_mcs(wal_rate_table.rows[rix].rate_code);
}

uint16_t ru_alloc_rix_cap_mcs(uint16_t rix, uint32_t cap)
{
    if (rix > WAL_RATE_LAST_RIX)
        return rix;
    const uint32_t code = wal_rate_table.rows[rix].rate_code;
    if (wal_rc_mcs(code) <= cap)
        return rix;
    const uint32_t bw = wal_rate_get_bw_flags(&wal_rate_table, rix) >> WAL_RC_FLAG_BW_SHIFT;
    const uint16_t out =
        rt_code_to_index(wal_rc_make(wal_rc_preamble(code), wal_rc_nss(code), cap), bw < BW_CNT ? bw : 0u);
    return out <= WAL_RATE_LAST_RIX ? out : rix;
}

uint32_t ru_alloc_bytes_in_time(uint32_t size, uint32_t time_us, uint16_t rix, uint32_t rc_flags)
{
    return (uint32_t)((uint64_t)kbps_of(rix, rc_flags, size) * time_us / 8000u);
}

uint16_t ru_alloc_mcs_cap_by_peer_cap(const ru_peer_rec *p, uint32_t size, uint16_t rix, uint32_t gen)
{
    (void)gen;
    if (size > 4 || (p->caps & RU_CAP_MCS1011_SMALL))
        return rix;
    return ru_alloc_rix_cap_mcs(rix, 9);
}

uint16_t ru_alloc_ul_fixed_rate(const ru_peer_rec *p, uint16_t rix)
{
    if (rix > WAL_RATE_LAST_RIX)
        return rix;
    const uint32_t streams = p->ul_streams & 7u;
    if (streams == 0) {
        cmnos_error_trace_record();
        return rix;
    }
    const uint32_t pre = wal_rc_preamble(wal_rate_table.rows[rix].rate_code);
    const uint32_t bw = wal_rate_get_bw_flags(&wal_rate_table, rix) >> WAL_RC_FLAG_BW_SHIFT & 7u;
    return rt_code_to_index(wal_rc_make(pre, streams - 1u, (uint32_t)(p->ul_mcs >> 4)), bw);
}

uint16_t ru_alloc_mcs_cap_many_users(uint32_t peer_flags, uint32_t n_cands, uint16_t rix)
{
    if (n_cands < g_ru_alloc_cfg.many_users || !(peer_flags & RU_PEER_F_CAP))
        return rix;
    return ru_alloc_rix_cap_mcs(rix, g_ru_alloc_cfg.many_users_mcs);
}

uint16_t ru_alloc_mcs_cap_low_load(const ru_candidate *c, uint16_t rix)
{
    const uint32_t cap = g_ru_alloc_cfg.low_load_mcs;
    if (cap == 255 || c->ru->load >= g_ru_alloc_cfg.low_load_limit || !(c->ru->flags & RU_PEER_F_CAP))
        return rix;
    return ru_alloc_rix_cap_mcs(rix, cap);
}

uint32_t ru_alloc_user_units_needed(uint32_t ppdu_time, const ru_user *u, uint32_t gen)
{
    const uint32_t size = u->lim.max_size;
    const uint16_t rix = ru_alloc_mcs_cap_by_peer_cap(u->cand->ru, size, u->rix, gen);
    const uint32_t kbps = kbps_of(rix, u->rc_flags, size);
    if (kbps == 0)
        return ppdu_time;
    const uint64_t fit = (uint64_t)kbps * ppdu_time / 1000u;
    const uint64_t bits = (uint64_t)u->bytes * 8u < fit ? (uint64_t)u->bytes * 8u : fit;
    return ceil_div64(bits * 1000u, kbps);
}

uint16_t ru_alloc_lowest_mcs_rc(uint32_t mcs) { return mcs > 4 ? 1u : mcs > 2 ? 2u : 3u; }

uint32_t ru_alloc_min_bytes(uint32_t bytes)
{
    uint32_t minb = bytes > 1460 ? 1600u : bytes;
    if (g_ru_alloc_cfg.addnl_bytes_en)
        minb += g_ru_alloc_cfg.addnl_bytes;
    return minb;
}

uint32_t ru_alloc_min_bytes_duration(uint32_t min_bytes, uint32_t kbps)
{
    return kbps != 0 ? ceil_div64((uint64_t)min_bytes * 8000u, kbps) + 32u : 0u;
}

uint32_t ru_alloc_final_duration(uint32_t mode, uint32_t shortest, uint32_t longest, uint32_t min_bytes_dur)
{
    if (mode != 1 || !g_ru_alloc_cfg.dyn_dur || longest - shortest < g_ru_alloc_cfg.dyn_dur_thresh)
        return longest;
    const uint32_t m = min_bytes_dur > shortest ? min_bytes_dur : shortest;
    return longest < m ? longest : m;
}

uint32_t ru_alloc_stored_duration(uint32_t mode, uint32_t final_us)
{
    const uint32_t extra = mode >= 1 && mode <= 4 ? g_ru_alloc_cfg.extra_us[mode] : 0u;
    const uint32_t v = (mode == 7 ? final_us : (final_us > 32 ? final_us : 32u)) + extra;
    return v > 0xFFFFu ? 0xFFFFu : v;
}

void ru_alloc_dyn_ppdu_duration(const ru_input *in, const ru_cand_list *cands, uint32_t mode, ru_result *res)
{
    uint32_t shortest[RU_PASSES][RU_PATS], longest[RU_PASSES][RU_PATS], lowest[RU_PASSES][RU_PATS];
    uint32_t min_bytes_dur[RU_PATS] = {};
    uint32_t pass_mask[RU_PASSES] = {};
    for (uint32_t a = 0; a < RU_PASSES; a++)
        for (uint32_t p = 0; p < RU_PATS; p++)
            shortest[a][p] = 0xFFFFFFFFu, longest[a][p] = 0, lowest[a][p] = 10;
    const bool dl = mode == 0 || mode == 5;
    const uint32_t area = ru_alloc_area_of_mode(mode);
    uint32_t kept = 0xFFFFFFFFu;
    for (const ru_candidate *c = cands->first; c != nullptr; c = c->next) {
        const ru_peer_rec *r = c->ru;
        const ru_area *a = &r->area[area];
        for (uint32_t p = 0; p < RU_PATS; p++) {
            if (!(r->pat_mask_mode[mode] & (1u << p)))
                continue;
            const uint32_t pass = dl ? 0u : a->pass[p] % RU_PASSES;
            const uint32_t size = a->ru_size[p];
            const uint16_t rix = a->resp_rix[p];
            const uint32_t kbps = kbps_of(rix, a->resp_flags[p], size);
            if (kbps == 0)
                continue;
            pass_mask[pass] |= 1u << p;
            const uint32_t bytes = ru_alloc_user_bytes(c, mode);
            const uint32_t at_time = (uint32_t)((uint64_t)kbps * in->ppdu_time / 8000u);
            const uint32_t ub = bytes < at_time ? bytes : at_time;
            const uint32_t dur = ceil_div64((uint64_t)ub * 8000u, kbps);
            const uint32_t minb = ru_alloc_min_bytes(bytes);
            if (RU_FEAT(7))
                WLAN_LOG(8u,
                         3u,
                         "RU_ALLOC_DBG: Dyn PPDU Duration - user_min_bytes = %u, addnl_bytes_added = %u",
                         minb,
                         g_ru_alloc_cfg.addnl_bytes_en ? g_ru_alloc_cfg.addnl_bytes : 0u);
            const uint32_t mbd = ru_alloc_min_bytes_duration(minb, kbps);
            if (mbd > min_bytes_dur[p])
                min_bytes_dur[p] = mbd;
            if (dur > longest[pass][p])
                longest[pass][p] = dur;
            if (dur < shortest[pass][p])
                shortest[pass][p] = dur;
            const uint32_t mcs = ru_alloc_rix_mcs(rix);
            if (mcs < lowest[pass][p])
                lowest[pass][p] = mcs;
            if ((in->flags & RU_F_KEEP_MIN) && at_time != 0 && c->queue_depth / at_time < kept)
                kept = c->queue_depth / at_time;
        }
    }
    if (in->flags & RU_F_KEEP_MIN)
        res->min_ppdus = (uint8_t)(kept > 10 ? 10 : kept);
    for (uint32_t pass = 0; pass < RU_PASSES; pass++)
        for (uint32_t p = 0; p < RU_PATS; p++) {
            if (!(pass_mask[pass] & (1u << p)))
                continue;
            const uint32_t fin = ru_alloc_final_duration(mode, shortest[pass][p], longest[pass][p], min_bytes_dur[p]);
            if (RU_FEAT(7))
                WLAN_LOG(8u,
                         3u,
                         "RU_ALLOC_DBG: Dyn PPDU Duration -  min_dur = %u, min_bytes_ppdu_dur = %u, max_dur = %u, "
                         "final_selected_dur = %u",
                         shortest[pass][p],
                         min_bytes_dur[p],
                         longest[pass][p],
                         fin);
            const uint32_t stored = ru_alloc_stored_duration(mode, fin);
            switch (mode) {
            case 0:
            case 5: res->data_ppdu_dur[p] = (uint16_t)stored; break;
            case 1:
            case 4:
                res->dur_m14[pass][p] = (uint16_t)stored;
                if (pass == 0)
                    res->data_ppdu_dur[p] = (uint16_t)stored;
                break;
            case 2:
            case 6: res->ul_ba_ppdu_duration_us[pass][p] = (uint16_t)stored; break;
            case 7: res->dur_m7[pass][p] = (uint16_t)stored; break;
            default: res->dur_m38[pass][p] = (uint16_t)stored; break;
            }
            const uint32_t low = lowest[pass][p];
            switch (mode) {
            case 6: res->trig_rc[pass][p] = 3; break;
            case 8: res->trig_rc_m28[pass][p] = 3; break;
            case 7: res->trig_rc_m7[pass][p] = 3; break;
            case 3:
                res->trig_rc_m3[pass][p] = g_ru_alloc_cfg.mode3_rc_variant ? (uint16_t)(low > 4   ? 0x403
                                                                                        : low > 2 ? 0x401
                                                                                                  : 0x400)
                                                                           : ru_alloc_lowest_mcs_rc(low);
                break;
            case 2:
                res->trig_rc_m28[pass][p] = g_ru_alloc_cfg.mode2_ovr_en && in->tx_mode == 2
                                                ? g_ru_alloc_cfg.mode2_ovr
                                                : (uint16_t)(low == 0   ? 3
                                                             : low <= 2 ? 2
                                                                        : 1);
                break;
            default: res->trig_rc[pass][p] = ru_alloc_lowest_mcs_rc(low); break;
            }
            if (mode == 1 || mode == 4 || mode == 0 || mode == 5)
                res->mba_rc[pass][p] = ru_alloc_lowest_mcs_rc(low);
        }
}
