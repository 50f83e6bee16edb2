/*
 * The RU allocator's power step, run at the end of each mode once its RUs
 * are placed (single-pass and passes paths alike).  For every pattern of
 * the result and every candidate served in it: the user's rate is
 * finalised (caps, per-RU uplink rate, fixed uplink rate), an uplink user
 * gets the UL Target RSSI its Trigger asks for, and for EHT an adjustable
 * user next to a much stronger RU loses MCS notches so that the leakage
 * of its neighbours does not drown it.
 *
 * Runs on "WLAN_SCHED0" with the rest of the allocator.  The peer power
 * figures, RU sizes and rates come from the scheduler's records: every
 * table index is bounded, and the power-imbalance lists stop at their
 * capacity.
 */
#include "sched/ru_alloc.h"

#include <algorithm>
#include <cmath>

#include "platform/log/wlan_log.h"
#include "sched/ratectrl_ofdma.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rx_ul_tpc.h"

namespace {

constexpr uint32_t k_log_module = 8u;
constexpr uint32_t k_log_info = 3u;

constexpr int32_t k_target_min_100x = -11000;
constexpr int32_t k_target_max_100x = -2000;
constexpr int32_t k_ref_headroom_100x = 600;
constexpr uint32_t k_ref_ru_size = 8; /* the per-RU limit's reference: 996 tones */
constexpr uint32_t k_5g_first_mhz = 3000;
constexpr uint32_t k_manual_trig_bit = 1u << 1;
constexpr uint32_t k_feat_imbalance = 16;
constexpr uint32_t k_feat_imb_log = 7;
constexpr int32_t k_no_neighbour_db = -120;
constexpr int32_t k_equal_window_db = 2;
constexpr int32_t k_equal_bonus_db = 3;
constexpr int32_t k_db_per_notch = 3;
constexpr uint32_t k_second_tag = 0x80u;
constexpr uint32_t k_large_mru_tones = 484;
constexpr uint32_t k_rate_nss_shift = 5;
constexpr uint32_t k_rate_nss_mask = 7;

/* -5183 + 1000 x log10(tones / 26) per RU size, hundredths of a dBm. */
const int16_t k_ref_rssi_100x[RU_SIZES] = {
    -5183, -4882, -4706, -4573, -4477, -4214, -3913, -3773, -3600, -3428, -3362, -3300, -3204, -3123, -3057, -2998};

/* Per MCS 0..13, dB: neighbour leakage, required ratio, margin. */
constexpr uint32_t k_imb_mcs = 14;
const int8_t k_leak[k_imb_mcs] = {-24, -24, -24, -26, -28, -30, -30, -30, -34, -34, -36, -36, -38, -38};
const int8_t k_ratio[k_imb_mcs] = {-10, -12, -13, -14, -15, -18, -20, -22, -26, -28, -32, -34, -36, -36};
const int8_t k_margin[k_imb_mcs] = {6, 6, 6, 6, 6, 6, 6, 6, 4, 3, 2, 1, 0, 0};

uint32_t imb_mcs(uint32_t mcs) { return mcs < k_imb_mcs ? mcs : k_imb_mcs - 1u; }

/* The power-limit term of a size, hundredths of a dB truncated; 0 where
 * the limit is not a number. */
int32_t limit_100x(uint32_t size, uint32_t mhz)
{
    const float v = wal_rx_ul_ru_power_limit(size, mhz);
    return std::isnan(v) ? 0 : (int32_t)(100.0f * v);
}

uint16_t finalise_rate(const ru_alloc_ctx *ctx, const ru_candidate *c, uint32_t mode, uint32_t p, uint32_t listed,
                       bool *fixed)
{
    ru_peer_rec *r = c->ru;
    ru_area *a = &r->area[ru_alloc_area_of_mode(mode)];
    uint16_t rix = a->resp_rix[p];
    if (mode == 0 && !g_ru_alloc_cfg.rate_override) {
        rix = ru_alloc_mcs_cap_low_load(c, rix);
        rix = ru_alloc_mcs_cap_many_users(r->flags, listed, rix);
    }
    if (mode == 1 && (r->flags & RU_PEER_F_UL_RU))
        rix = ratectrl_ul_ru_rate_get(a->ru_size[p], r->rc, rix);
    rix = ru_alloc_mcs_cap_by_peer_cap(r, a->ru_size[p], rix, ctx->gen);
    if (ru_alloc_size_tones(a->ru_size[p]) > 242)
        a->resp_flags[p] |= RU_RESP_F_ABOVE_242;
    *fixed = mode == 1 && r->ul_fixed == 1 && (r->flags & RU_PEER_F_CAP);
    if (*fixed)
        rix = ru_alloc_ul_fixed_rate(r, rix);
    return rix;
}

int8_t target_of(const ru_alloc_ctx *ctx, const ru_peer_rec *r, uint32_t size, uint16_t rix, bool fixed)
{
    const ru_alloc_cfg &cfg = g_ru_alloc_cfg;
    if (cfg.manual_target_rssi != 0) {
        if (r->aid >= 1 && r->aid <= RU_AID_TARGETS && cfg.aid_target_rssi[r->aid - 1] != 0)
            return cfg.aid_target_rssi[r->aid - 1];
        return cfg.manual_target_rssi;
    }
    if (!fixed)
        return (int8_t)(ru_alloc_ul_target_rssi_100x(ctx, r, size, rix) / 100);
    if (!(cfg.manual_trig & k_manual_trig_bit))
        return 0;
    WLAN_LOG(k_log_module, k_log_info, "ULOFDMA_MANUAL_TRIG target_rssi = %d", (int32_t)cfg.manual_trig_target);
    return cfg.manual_trig_target;
}

void imb_append(ru_imb_area *imb, bool second, uint16_t *rix, int32_t per_tone, uint32_t adjustable, uint32_t first,
                uint32_t last, uint32_t notch_lim)
{
    uint16_t &n = second ? imb->n_second : imb->n_first;
    if (n >= RU_IMB_ENTRIES || (uint32_t)imb->n_first + imb->n_second >= RU_IMB_ENTRIES)
        return;
    ru_imb_entry &e = (second ? imb->second : imb->first)[n++];
    e.rix = rix;
    e.per_tone = (int8_t)std::clamp(per_tone, -128, 127);
    e.adjustable = (uint8_t)adjustable;
    e.first = (uint8_t)first;
    e.last = (uint8_t)last;
    e.notch_lim = (uint8_t)notch_lim;
}

void imb_entry_add(ru_alloc_ctx *ctx, ru_peer_rec *r, ru_area *a, uint32_t p, uint32_t bw)
{
    const uint32_t size = a->ru_size[p];
    int32_t first[2], last[2];
    const uint32_t n = ru_alloc_ru_unit_ranges(size, a->ru_index[p], first, last);
    if (n == 0)
        return;
    const int32_t power =
        a->target_rssi[p] + r->target_rssi_error_100x / 100 + (int32_t)wal_rate_chain_gain(ctx->n_rx_chains) / 100;
    const int32_t per_tone = ru_alloc_per_ru_power(power, size, bw);
    const uint32_t adj = (r->flags & RU_PEER_F_CAP) ? 1u : 0u;
    imb_append(&ctx->imb, false, &a->resp_rix[p], per_tone, adj, (uint32_t)first[0], (uint32_t)last[0], r->notch_lim);
    if (n == 2 && ru_alloc_size_tones(size) > k_large_mru_tones)
        imb_append(
            &ctx->imb, true, &a->resp_rix[p], per_tone, adj, (uint32_t)first[1], (uint32_t)last[1], r->notch_lim);
}

ru_imb_entry *imb_at(ru_imb_area *imb, uint32_t tag)
{
    return (tag & k_second_tag) ? &imb->second[tag & ~k_second_tag] : &imb->first[tag];
}

int32_t interference_from(const ru_imb_entry *nb)
{
    const int32_t off = g_ru_alloc_cfg.intf_offset_db;
    if (nb == nullptr)
        return k_no_neighbour_db - off;
    return k_leak[imb_mcs(ru_alloc_rix_mcs(*nb->rix))] + nb->per_tone - off;
}

void imb_adjust(ru_imb_area *imb)
{
    const uint32_t n = (uint32_t)imb->n_first + imb->n_second;
    for (uint32_t i = 0; i < imb->n_first; i++)
        imb->order[i] = (uint8_t)i;
    for (uint32_t i = 0; i < imb->n_second; i++)
        imb->order[imb->n_first + i] = (uint8_t)(k_second_tag | i);
    std::stable_sort(imb->order, imb->order + n, [imb](uint8_t x, uint8_t y) {
        return imb_at(imb, x)->first < imb_at(imb, y)->first;
    });
    const uint32_t gap = g_ru_alloc_cfg.nb_gap;
    /* Each entry sees its neighbours' MCS as they were before this pass. */
    uint8_t mcs_before[RU_IMB_ENTRIES];
    for (uint32_t i = 0; i < n; i++)
        mcs_before[i] = (uint8_t)ru_alloc_rix_mcs(*imb_at(imb, imb->order[i])->rix);
    uint16_t lowered[RU_IMB_ENTRIES];
    for (uint32_t i = 0; i < n; i++) {
        ru_imb_entry *e = imb_at(imb, imb->order[i]);
        lowered[i] = *e->rix;
        if (!e->adjustable)
            continue;
        const ru_imb_entry *pre = nullptr, *next = nullptr;
        if (i > 0 && e->first <= imb_at(imb, imb->order[i - 1])->last + gap + 1)
            pre = imb_at(imb, imb->order[i - 1]);
        if (i + 1 < n && imb_at(imb, imb->order[i + 1])->first <= e->last + gap + 1)
            next = imb_at(imb, imb->order[i + 1]);
        const int32_t off = g_ru_alloc_cfg.intf_offset_db;
        const int32_t i_pre =
            pre != nullptr ? k_leak[imb_mcs(mcs_before[i - 1])] + pre->per_tone - off : interference_from(nullptr);
        const int32_t i_next =
            next != nullptr ? k_leak[imb_mcs(mcs_before[i + 1])] + next->per_tone - off : interference_from(nullptr);
        if (RU_FEAT(k_feat_imb_log)) {
            WLAN_LOG(k_log_module,
                     k_log_info,
                     "RU Power imbalance Adjust: pre mcs %d, per_tone_pwr %d, interference_from_pre %d",
                     pre != nullptr ? (uint32_t)mcs_before[i - 1] : 0u,
                     pre != nullptr ? (int32_t)pre->per_tone : 0,
                     i_pre);
            WLAN_LOG(k_log_module,
                     k_log_info,
                     "RU Power imbalance Adjust: next mcs %d, per_tone_pwr %d, interference_from_next %d",
                     next != nullptr ? (uint32_t)mcs_before[i + 1] : 0u,
                     next != nullptr ? (int32_t)next->per_tone : 0,
                     i_next);
        }
        int32_t intf = std::max(i_pre, i_next);
        if (std::abs(i_pre - i_next) <= k_equal_window_db)
            intf += k_equal_bonus_db;
        const uint32_t mcs = mcs_before[i];
        const uint32_t m = imb_mcs(mcs);
        const int32_t margin = (intf - e->per_tone) - (k_ratio[m] + k_margin[m]);
        uint32_t notches = ru_alloc_imb_notches(margin, mcs);
        if (notches == 0)
            continue;
        WLAN_LOG(k_log_module,
                 k_log_info,
                 "RU Power imbalance Adjust: mcs %d, pre mcs %d per_tone_pwr %d, interference_from_neigbor %d, "
                 "margin %d, num_notches %d",
                 mcs,
                 pre != nullptr ? (uint32_t)mcs_before[i - 1] : 0u,
                 (int32_t)e->per_tone,
                 intf,
                 margin,
                 notches);
        const uint16_t rix = *e->rix;
        const uint32_t nss =
            rix <= WAL_RATE_LAST_RIX ? (wal_rate_table.rows[rix].rate_code >> k_rate_nss_shift & k_rate_nss_mask) : 0u;
        const uint32_t lim = g_ru_alloc_cfg.notch_mcs_limit;
        if (lim != 0 && e->notch_lim != 0 && nss == 0 && mcs >= lim)
            notches = 0;
        lowered[i] = ru_alloc_rix_cap_mcs(rix, mcs - notches);
    }
    for (uint32_t i = 0; i < n; i++)
        *imb_at(imb, imb->order[i])->rix = lowered[i];
    imb->n_first = 0;
    imb->n_second = 0;
}

}  // namespace

uint32_t ru_alloc_imb_notches(int32_t margin_db, uint32_t mcs)
{
    if (margin_db <= 0)
        return 0;
    const uint32_t n = (uint32_t)((margin_db + k_db_per_notch - 1) / k_db_per_notch);
    return n < mcs ? n : mcs;
}

int32_t ru_alloc_ul_target_rssi_100x(const ru_alloc_ctx *ctx, const ru_peer_rec *r, uint32_t size, uint16_t rix)
{
    if (size >= RU_SIZES)
        size = RU_SIZES - 1u;
    const uint32_t mhz = ctx->freq;
    const uint32_t bw = wal_rx_ul_rate_bw(rix);
    const uint32_t mcs = ru_alloc_rix_mcs(rix);
    const uint32_t backoff = wal_rx_ul_tpc_calc(ctx->pdev, bw, mcs);
    /* A backoff the tables do not hold asks for no extra power. */
    const int32_t d_mcs = backoff == WAL_UL_TPC_NAN ? 0 : (int16_t)backoff;
    const int32_t d_ru = limit_100x(k_ref_ru_size, mhz) - limit_100x(size, mhz);
    const ru_alloc_cfg &cfg = g_ru_alloc_cfg;
    const int32_t a = r->rssi_ref_100x - std::max(d_mcs, d_ru) + k_ref_headroom_100x;
    const int32_t b = k_ref_rssi_100x[size] + cfg.ref_offset_100x +
                      (mhz >= k_5g_first_mhz ? cfg.band_offset_5g_100x : cfg.band_offset_2g_100x);
    int32_t t = std::min(a, b) - (r->target_rssi_error_100x + (int32_t)wal_rate_chain_gain(ctx->n_rx_chains));
    t = std::clamp(t, k_target_min_100x, k_target_max_100x);
    if (cfg.ul_tpc_log) {
        WLAN_LOG(k_log_module,
                 k_log_info,
                 "UL_TPC_DBG: AID: %d, bw: %d, ru_size: %d, mcs: %d, delta_p_mcs_100x: %d, delta_p_ru_100x: %d, "
                 "rssi_ref_100x: %d, target_rssi_error_100x: %d => target_rssi_100x: %d",
                 (uint32_t)r->aid,
                 bw,
                 size,
                 mcs,
                 d_mcs,
                 d_ru,
                 (int32_t)r->rssi_ref_100x,
                 (int32_t)r->target_rssi_error_100x,
                 t);
    }
    return t;
}

void ru_alloc_ul_tpc_adjust(ru_alloc_ctx *ctx, ru_cand_list *cands, uint32_t mode, const ru_pat_block *pats,
                            uint32_t pat_mask)
{
    if (mode >= RU_MODES)
        return;
    const uint32_t area = ru_alloc_area_of_mode(mode);
    const bool ul = ru_alloc_mode_is_ul(mode) != 0;
    const bool imb = ul && ctx->gen == RU_GEN_EHT && RU_FEAT(k_feat_imbalance);
    uint32_t listed = 0;
    for (const ru_candidate *c = cands->first; c != nullptr; c = c->next)
        listed++;
    ctx->imb.n_first = 0;
    ctx->imb.n_second = 0;
    for (uint32_t p = 0; p < RU_PATS; p++) {
        if (!(pat_mask & (1u << p)))
            continue;
        const uint32_t bw = pats != nullptr ? pats->pat[p].bw : 0u;
        for (ru_candidate *c = cands->first; c != nullptr; c = c->next) {
            ru_peer_rec *r = c->ru;
            ru_area *a = &r->area[area];
            if (!(r->pat_mask_mode[mode] & (1u << p)) || a->ru_size[p] >= RU_SIZES)
                continue;
            bool fixed = false;
            a->resp_rix[p] = finalise_rate(ctx, c, mode, p, listed, &fixed);
            if (!ul)
                continue;
            a->target_rssi[p] = target_of(ctx, r, a->ru_size[p], a->resp_rix[p], fixed);
            if (imb)
                imb_entry_add(ctx, r, a, p, bw);
        }
        if (imb)
            imb_adjust(&ctx->imb);
    }
}

void ru_alloc_ul_power_step(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_result *res)
{
    ru_alloc_ul_tpc_adjust(ctx, cands, ctx->mode, in != nullptr ? &in->pats : nullptr, res->pat_mask);
}
