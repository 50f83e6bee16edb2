/*
 * User selection of one pattern: which candidates take part, what each
 * may get (smallest and largest RU size, usable 20 MHz channels, rate)
 * and in which segment of the pattern it is served.  The pattern's
 * channels are cut into aligned power-of-two segments; a user's
 * channels may split a segment further.
 *
 * A candidate whose rate has no row at the pattern's bandwidth, or
 * carries 0 kbit/s, is not admitted for the pattern.  20 MHz-only peers
 * and every user of a punctured HE 80 MHz pattern carry an allowed-RU
 * table, which the placement checks.
 *
 * "WLAN_SCHED0", called by the mode paths of ru_alloc.cpp.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ru_alloc.h"
#include "wal/wal_rate.h"

#include <cstring>

namespace {

uint32_t seg_bw_of_channels(uint32_t n) { return n >= 16 ? 4u : n >= 8 ? 3u : n >= 4 ? 2u : n >= 2 ? 1u : 0u; }

/* Appends the aligned blocks of mask to the segment table. */
void cut_blocks(ru_alloc_state *st, uint32_t mask)
{
    uint32_t c = 0;
    while (c < 16 && st->n_segs < RU_MAX_SEGS) {
        if (!(mask & (1u << c))) {
            c++;
            continue;
        }
        uint32_t n = 16;
        while (n > 1 && ((c % n) != 0 || ((mask >> c) & ((1u << n) - 1u)) != ((1u << n) - 1u)))
            n /= 2;
        ru_segment *s = &st->seg[st->n_segs++];
        s->chan_mask = (uint16_t)(((1u << n) - 1u) << c);
        s->bw = (uint8_t)seg_bw_of_channels(n);
        s->full_size = (uint8_t)ru_alloc_full_size(s->bw);
        s->users = 0;
        c += n;
    }
}

/* Splits the segments that the allowed channels cut in two. */
void split_segments(ru_alloc_state *st, uint32_t allowed)
{
    for (uint32_t i = 0; i < st->n_segs; i++) {
        const uint32_t m = st->seg[i].chan_mask;
        if ((m & allowed) == 0 || (m & allowed) == m || st->seg[i].users != 0)
            continue;
        ru_segment saved[RU_MAX_SEGS];
        const uint32_t n = st->n_segs;
        memcpy(saved, st->seg, sizeof(saved));
        st->n_segs = (uint8_t)i;
        const uint32_t overlap = m & allowed, rest = m & ~allowed;
        const uint32_t first_ov = (uint32_t)__builtin_ctz(overlap);
        const uint32_t below = rest & ((1u << first_ov) - 1u), above = rest & ~below;
        cut_blocks(st, below);
        cut_blocks(st, overlap);
        cut_blocks(st, above);
        for (uint32_t j = i + 1; j < n && st->n_segs < RU_MAX_SEGS; j++)
            st->seg[st->n_segs++] = saved[j];
        return;
    }
}

uint32_t sig_mcs_index(uint32_t mcs, uint32_t gen)
{
    const uint32_t ovr = gen == RU_GEN_EHT ? g_ru_alloc_cfg.eht_sig_mcs_idx : g_ru_alloc_cfg.sig_mcs_idx;
    if (ovr != 255)
        return ovr;
    if (mcs <= 2)
        return 0;
    if (mcs <= 4)
        return 1;
    return gen == RU_GEN_EHT ? 2u : 3u;
}

uint32_t he_max_users(uint32_t bw, uint32_t idx)
{
    if (bw == 2 && idx == 0)
        return 18;
    if (bw == 3 && idx == 0)
        return 17;
    if (bw == 3 && idx == 1)
        return 45;
    return 255;
}

uint32_t chan_block(uint32_t cap, uint32_t pri20, uint32_t pat_mask)
{
    const uint32_t n = 1u << cap;
    const uint32_t base = pri20 & ~(n - 1u);
    return (((1u << n) - 1u) << base) & pat_mask;
}

/* The allowed-RU table of an HE 80 MHz pattern with one 20 MHz channel
 * punctured into *t (kept for the whole band); false for a mask that is
 * neither. */
bool punctured80_table(uint32_t chan_mask, const ru_allowed_rus **t)
{
    switch (chan_mask & 0xFu) {
    case 0xF: return true;
    case 0x7: *t = ru_alloc_allowed_table(RU_ALLOWED_HE80_0111); return true;
    case 0xB: *t = ru_alloc_allowed_table(RU_ALLOWED_HE80_1011); return true;
    case 0xD: *t = ru_alloc_allowed_table(RU_ALLOWED_HE80_1101); return true;
    case 0xE: *t = ru_alloc_allowed_table(RU_ALLOWED_HE80_1110); return true;
    default: cmnos_error_trace_record(); return false;
    }
}

}  // namespace

uint32_t ru_alloc_user_limits(const ru_alloc_ctx *ctx, const ru_peer_rec *r, const ru_alloc_state *st, uint32_t mode,
                              ru_user_limits *lim)
{
    const uint32_t bw = st->bw, cap = r->bw_cap > 4 ? 4u : r->bw_cap, ul = ru_alloc_mode_is_ul(mode);
    const uint32_t caps = r->caps;
    lim->chan_mask = (uint16_t)(cap >= bw ? st->chan_mask : chan_block(cap, ctx->pri20 % 16, st->chan_mask));
    lim->allowed = nullptr;
    if (ctx->gen == RU_GEN_HE) {
        switch (bw) {
        case 0: lim->max_size = 5; return 1;
        case 1:
            if (cap >= 1) {
                lim->max_size = 6;
                return 1;
            }
            if (ctx->freq != 0 && ctx->freq < 3000 && !(caps & RU_CAP_2G_20MHZ))
                return 0;
            lim->max_size = ((caps & RU_CAP_2G_20MHZ) && (caps & RU_CAP_HE_W4)) || (caps & RU_CAP_HE_W5) ? 5 : 3;
            lim->allowed = ru_alloc_allowed_table(RU_ALLOWED_HE20_40);
            return 1;
        case 2:
            if (cap >= 2) {
                lim->max_size = 8;
            } else if (cap == 0) {
                lim->max_size = (caps & RU_CAP_HE_W5) ? 5 : 3;
                lim->allowed = ru_alloc_allowed_table(RU_ALLOWED_HE20_80);
            } else {
                return 0;
            }
            return punctured80_table(st->chan_mask, &lim->allowed) ? 1u : 0u;
        case 3:
            if (cap >= 3) {
                lim->max_size = ul && (caps & RU_CAP_UL_2X996) && (mode == 3 || (g_ru_alloc_cfg.m_limit & 8u)) ? 11 : 8;
                return 1;
            }
            if (cap == 2 && (caps & RU_CAP_80_IN_160)) {
                lim->max_size = 8;
                return 1;
            }
            if (cap == 0 && (caps & RU_CAP_20_IN_160)) {
                lim->max_size = (caps & RU_CAP_HE_W5) ? 5 : 3;
                lim->allowed = ru_alloc_allowed_table(RU_ALLOWED_HE20_160);
                return 1;
            }
            return 0;
        default: cmnos_error_trace_record(); return 0;
        }
    }
    static const uint8_t k_full_max[RU_BWS] = {5, 6, 8, 11, 15};
    if (bw == 0) {
        lim->max_size = 5;
        return 1;
    }
    if (cap == 0) {
        if (bw == 4 && (caps & RU_CAP_EHT_NO_320))
            return 0;
        lim->max_size = ul ? 3 : (caps & RU_CAP_EHT_242) ? 5 : 3;
        lim->allowed = ru_alloc_allowed_table(RU_ALLOWED_EHT20_40 + (bw - 1u));
        return 1;
    }
    if (bw == 4) {
        if (cap == 4)
            lim->max_size = ul ? 15 : ctx->large_mru ? 14 : 11;
        else if (cap == 3)
            lim->max_size = 11;
        else if (cap == 2)
            lim->max_size = 8;
        else
            return 0;
        return 1;
    }
    if (cap >= bw) {
        lim->max_size = k_full_max[bw];
        return 1;
    }
    if (bw == 3 && cap == 2) {
        lim->max_size = 8;
        return 1;
    }
    if (cap == 1 && bw >= 2)
        return 0;
    lim->max_size = k_full_max[cap];
    return 1;
}

namespace {

/* The smallest size of the peer's size list whose bytes in the PPDU time
 * reach the user's bytes; -1 when the list runs past the largest size. */
int32_t smallest_size(const ru_alloc_ctx *ctx, const ru_peer_rec *r, const ru_user *u, uint32_t mode, uint32_t ppdu)
{
    uint32_t cap = r->bw_cap > 4 ? 4u : r->bw_cap;
    /* HE has no 320 MHz sizes */
    if (ctx->gen == RU_GEN_HE && cap > 3)
        cap = 3;
    uint32_t len = 0;
    const uint8_t *l = ru_alloc_ru_size_list(cap, ctx->gen, ctx->large_mru ? 2u : 0u, &len);
    const uint32_t need = u->bytes > 1460 ? (u->bytes < 1600 ? u->bytes : 1600u) : u->bytes;
    for (uint32_t i = 0; i < len; i++) {
        const uint32_t s = l[i];
        if (s > u->lim.max_size)
            return -1;
        if (s == 0 && ru_alloc_mode_is_ul(mode) && ctx->ul_small_ru_off)
            continue;
        /* Mode 1 with the per-RU flag asks rate control for the size's
         * uplink rate; mode 0 for the size's downlink rate, which the
         * user then goes at. */
        const uint16_t base = mode == 1 && (r->flags & RU_PEER_F_UL_RU) ? ratectrl_ul_ru_rate_get(s, r->rc, u->rix)
                              : mode == 0                               ? ratectrl_dl_ru_rate_get(s, r->rc, u->rix)
                                                                        : u->rix;
        const uint16_t rix = ru_alloc_mcs_cap_by_peer_cap(r, s, base, ctx->gen);
        if (ru_alloc_bytes_in_time(s, ppdu, rix, u->rc_flags) >= need)
            return (int32_t)s;
    }
    return -1;
}

uint32_t min_seg_bw(uint32_t size) { return size > 11 ? 4u : size > 8 ? 3u : size > 6 ? 2u : size == 6 ? 1u : 0u; }

/* The MCS windows of modes 0 and 1: false when the user falls outside. */
struct mcs_window {
    uint32_t lo, hi;
    bool open;
};
bool window_admit(mcs_window *w, uint32_t mcs, uint32_t mode)
{
    static const uint8_t k_dl_lo[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 8, 9, 9};
    static const uint8_t k_dl_hi[14] = {9, 9, 9, 9, 9, 9, 10, 10, 11, 13, 13, 13, 13, 13};
    static const uint8_t k_ul_lo[14] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 7, 9, 10, 10};
    static const uint8_t k_ul_hi[14] = {7, 7, 8, 8, 9, 9, 9, 10, 10, 11, 13, 13, 13, 13};
    if (mcs > 13)
        mcs = 13;
    if (!w->open) {
        w->open = true;
        w->lo = 0;
        w->hi = g_ru_alloc_cfg.rc_max_mcs;
    }
    if (mcs < w->lo || mcs > w->hi)
        return false;
    const uint8_t *lo = mode == 0 ? k_dl_lo : k_ul_lo, *hi = mode == 0 ? k_dl_hi : k_ul_hi;
    w->lo = w->lo > lo[mcs] ? w->lo : lo[mcs];
    w->hi = w->hi < hi[mcs] ? w->hi : hi[mcs];
    return true;
}

/* The candidate's rate for the pattern and mode; WAL_RATE_NONE when it
 * has none there. */
uint16_t mode_rate(ru_alloc_ctx *ctx, const ru_input *in, ru_candidate *c, uint32_t p, uint32_t bw, uint32_t n_listed,
                   uint32_t *rc_flags)
{
    ru_peer_rec *r = c->ru;
    const uint32_t mode = ctx->mode;
    ru_area *a = &r->area[ru_alloc_area_of_mode(mode)];
    uint16_t rix = r->rix[p];
    *rc_flags = r->rc_flags[p];
    switch (mode) {
    case 0:
    case 5:
        rix = ru_alloc_mcs_cap_low_load(c, rix);
        if (mode == 0)
            rix = ru_alloc_mcs_cap_many_users(r->flags, n_listed, rix);
        break;
    case 1:
        if (r->ul_fixed == 1)
            rix = ru_alloc_ul_fixed_rate(r, rix);
        break;
    case 2:
    case 4:
    case 6:
    case 8:
        a->state = 3;
        rix = ru_alloc_resp_rate(a, rix, *rc_flags, bw, mode, -1, p, in->tx_mode);
        *rc_flags = a->resp_flags[p];
        break;
    case 3: {
        a->state = 3;
        const uint32_t v = r->mode3_mcs_code & 0xFu;
        const bool tbl = g_ru_alloc_cfg.resp_mcs_tbl != 0;
        const int32_t cap = v <= 3 ? (tbl ? 7 : 3) : v <= 7 ? (tbl ? 3 : 1) : 0;
        rix = ru_alloc_resp_rate(a, rix, *rc_flags, bw, mode, cap, p, in->tx_mode);
        *rc_flags = a->resp_flags[p];
        break;
    }
    case 7: {
        a->state = 2;
        rix = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, r->nss, 0), bw < BW_CNT ? bw : 0u);
        *rc_flags = (bw & WAL_RC_FLAG_BW_MASK) << WAL_RC_FLAG_BW_SHIFT | WAL_RATE_GI_1_6 << WAL_RC_FLAG_GI_SHIFT;
        a->resp_rix[p] = rix;
        a->resp_flags[p] = *rc_flags;
        break;
    }
    default: break;
    }
    return rix;
}

bool mode_skips(const ru_alloc_ctx *ctx, const ru_input *in, const ru_candidate *c, uint32_t p)
{
    const ru_peer_rec *r = c->ru;
    const uint32_t mode = ctx->mode, bit = 1u << p;
    const ru_area *a = &r->area[ru_alloc_area_of_mode(mode)];
    if (!(r->allowed_pat_mask & bit))
        return true;
    if ((mode == 2 || mode == 3) && !(r->pat_mask & bit))
        return true;
    const bool passes =
        !(mode <= 1 || mode == 5 || (mode == 4 && !(in->flags & (RU_F_MODE4_PASSES | RU_F_MODE4_PASSES_B))));
    if (passes && (a->pat_mask & bit))
        return true;
    if (mode == 3 && (in->flags & RU_F_MODE3_CAP_ONLY) && !(r->caps & RU_CAP_SOUNDING))
        return true;
    if (mode == 4 && (in->flags & (RU_F_MODE4_PASSES | RU_F_MODE4_PASSES_B)) && !(r->caps & RU_CAP_MODE4))
        return true;
    if (mode == 8 && !(r->caps & RU_CAP_MODE8))
        return true;
    return false;
}

/* Step 5: each admitted user takes one segment. */
void assign_segments(ru_alloc_ctx *ctx, ru_alloc_state *st, ru_user *adm, uint32_t n)
{
    ru_user *order[RU_MAX_USERS];
    for (uint32_t i = 0; i < n; i++) {
        ru_user *u = &adm[i];
        u->n_segs = 0;
        for (uint32_t s = 0; s < st->n_segs; s++)
            if ((st->seg[s].chan_mask & u->lim.chan_mask) == st->seg[s].chan_mask)
                u->n_segs++;
        order[i] = u;
    }
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = i; j > 0 && order[j]->n_segs < order[j - 1]->n_segs; j--) {
            ru_user *t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (uint32_t i = 0; i < n; i++) {
        ru_user *u = order[i];
        int32_t best = -1;
        for (uint32_t s = 0; s < st->n_segs; s++) {
            const ru_segment *g = &st->seg[s];
            if (ctx->method != 2 && ((g->chan_mask & u->lim.chan_mask) != g->chan_mask || g->bw < u->lim.min_seg_bw))
                continue;
            if (best < 0) {
                best = (int32_t)s;
                continue;
            }
            const ru_segment *b = &st->seg[best];
            const uint32_t nc = (uint32_t)__builtin_popcount(g->chan_mask),
                           nb = (uint32_t)__builtin_popcount(b->chan_mask);
            /* fewer users per channel; on a tie more channels */
            if (g->users * nb < b->users * nc || (g->users * nb == b->users * nc && nc > nb))
                best = (int32_t)s;
        }
        if (best >= 0) {
            st->seg[best].users++;
            u->lim.seg_mask = st->seg[best].chan_mask;
        }
    }
}

}  // namespace

uint32_t ru_alloc_segments_build(ru_alloc_state *st, uint16_t chan_mask, uint32_t bw)
{
    st->n_segs = 0;
    const uint32_t n = bw <= 4 ? 1u << bw : 16u;
    cut_blocks(st, chan_mask & ((1u << n) - 1u));
    return st->n_segs;
}

uint32_t ru_alloc_user_bytes(const ru_candidate *c, uint32_t mode)
{
    const ru_peer_rec *r = c->ru;
    switch (mode) {
    case 0: return c->queue_depth + 82;
    case 1: {
        const uint32_t b = c->queue_depth + 82;
        return RU_FEAT(9) && r->ul_q_est < b ? r->ul_q_est : b;
    }
    case 2: return r->ba_win_code == 0 ? 64u : r->ba_win_code == 1 ? 94u : 160u;
    case 3: return r->ul_q_est;
    case 4: return 272;
    case 5: return 200;
    case 6: return 20;
    case 7: return 0;
    case 8: return 200;
    default: return 0;
    }
}

uint32_t ru_alloc_resp_mcs_class(uint32_t mcs, uint32_t bw)
{
    static const uint8_t k_tbl[16] = {0, 0, 0, 1, 1, 3, 3, 5, 5, 7, 7, 7, 7, 7, 0, 0};
    if (bw >= 3)
        return mcs <= 2 ? 0u : mcs <= 4 ? 1u : 3u;
    return k_tbl[mcs & 15u];
}

uint16_t ru_alloc_resp_rate(ru_area *area, uint16_t rix, uint32_t rc_flags, uint32_t bw, uint32_t mode, int32_t cap,
                            uint32_t pat, uint32_t tx_mode)
{
    if (rix > WAL_RATE_LAST_RIX || pat >= RU_PATS || bw >= BW_CNT) {
        if (pat < RU_PATS)
            area->resp_rix[pat] = WAL_RATE_NONE;
        return WAL_RATE_NONE;
    }
    const uint32_t code = wal_rate_table.rows[rix].rate_code;
    uint32_t pre = wal_rc_preamble(code), mcs = wal_rc_mcs(code);
    if (mode == 4 && tx_mode == 0 && (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK)) {
        pre = WAL_RATE_PREAMBLE_EHT;
        mcs = g_ru_alloc_cfg.resp_mcs;
    }
    uint32_t v = mcs <= 2 ? 0u : mcs <= 4 ? 1u : 3u;
    if (mode == 3 && g_ru_alloc_cfg.resp_mcs_tbl)
        v = ru_alloc_resp_mcs_class(mcs, bw);
    if (cap >= 0 && v > (uint32_t)cap)
        v = (uint32_t)cap;
    uint32_t nss = 0;
    bool skip6 = false;
    const ru_alloc_cfg &k = g_ru_alloc_cfg;
    if (mode == 3) {
        if (k.mode3_floor >= 0 && v < (uint32_t)k.mode3_floor)
            v = (uint32_t)k.mode3_floor;
        if (k.mode3_ovr1 != 255)
            v = k.mode3_ovr1;
        if (k.mode3_ovr2 != 255)
            v = k.mode3_ovr2;
        if (k.mode3_streams > 0)
            nss = (uint32_t)(k.mode3_streams - 1);
    } else {
        if (k.mode3_ovr1 != 255)
            v = k.mode3_ovr1;
        if (k.mode2_limit_en && tx_mode == 2 && mode == 2) {
            v = v < k.mode2_limit ? v : k.mode2_limit;
            skip6 = true;
        }
    }
    if (!skip6 && (mode == 6 || mode == 8)) {
        pre = WAL_RATE_PREAMBLE_HE;
        v = 0;
    }
    const uint32_t rc = pre << 8 | nss << 5 | (v & 31u);
    const uint16_t out = rt_code_to_index(rc, bw);
    area->resp_rix[pat] = out;
    area->resp_flags[pat] = (rc_flags & WAL_RC_FLAG_LDPC) | WAL_RATE_GI_3_2 << WAL_RC_FLAG_GI_SHIFT |
                            (bw & WAL_RC_FLAG_BW_MASK) << WAL_RC_FLAG_BW_SHIFT;
    return out;
}

void ru_alloc_mcs_grouping(ru_alloc_ctx *ctx, ru_alloc_state *st, ru_cand_list *cands, uint32_t p, const ru_input *in,
                           uint32_t n_listed)
{
    memset(static_cast<void *>(st), 0, sizeof(*st));
    /* A pattern index beyond the request's entries admits nobody. */
    if (p >= RU_PATS)
        return;
    st->ppdu_time = in->ppdu_time;
    st->flags = in->flags;
    st->pat_idx = (uint8_t)p;
    const ru_pat_entry *pe = &in->pats.pat[p];
    st->bw = (uint8_t)(pe->bw < RU_BWS ? pe->bw : 0u);
    st->chan_mask = pe->chan_mask;
    const uint32_t mode = ctx->mode, ul = ru_alloc_mode_is_ul(mode);
    uint32_t lowest_mcs = 13;
    st->max_users = ctx->gen == RU_GEN_EHT ? 255u : (uint8_t)he_max_users(st->bw, sig_mcs_index(lowest_mcs, ctx->gen));
    if (ctx->method == 2) {
        st->n_segs = 1;
        st->seg[0] = ru_segment{st->bw, (uint8_t)ru_alloc_full_size(st->bw), st->chan_mask, 0};
    } else {
        ru_alloc_segments_build(st, st->chan_mask, st->bw);
    }
    uint32_t limit = g_ru_alloc_cfg.users_per_bw[st->bw];
    if (ul && limit > 4)
        limit = 4;
    if (limit > RU_MAX_USERS)
        limit = RU_MAX_USERS;
    mcs_window win{};
    const bool window = (mode == 0 && RU_FEAT(18)) || (mode == 1 && RU_FEAT(17));
    ru_user adm[RU_MAX_USERS];
    uint32_t n = 0;
    for (ru_candidate *c = cands->first; c != nullptr && n < limit && n < st->max_users; c = c->next) {
        if (mode_skips(ctx, in, c, p))
            continue;
        ru_peer_rec *r = c->ru;
        A_ASSERT_CHECK_(r->rate_series != 0, "Assertion rate_sched->tries[rc_series] failed", "ru_allocator", 2345);
        ru_user *u = &adm[n];
        *u = ru_user{};
        u->cand = c;
        u->weight = c->qos_weight;
        u->ru_index = -1;
        u->rix = mode_rate(ctx, in, c, p, st->bw, n_listed, &u->rc_flags);
        /* No row for the rate at this bandwidth, or no bits: no rate. */
        if (u->rix > WAL_RATE_LAST_RIX || wal_rate_code_to_kbps(u->rix, u->rc_flags, 5) == 0)
            continue;
        u->bytes = ru_alloc_user_bytes(c, mode);
        if (!ru_alloc_user_limits(ctx, r, st, mode, &u->lim)) {
            ctx->no_limits[mode]++;
            continue;
        }
        if (u->lim.max_size > ru_alloc_full_size(st->bw))
            u->lim.max_size = (uint8_t)ru_alloc_full_size(st->bw);
        const int32_t mn = smallest_size(ctx, r, u, mode, st->ppdu_time);
        if (mn < 0) {
            ctx->no_limits[mode]++;
            continue;
        }
        u->lim.min_size = (uint8_t)mn;
        u->lim.min_seg_bw = (uint8_t)min_seg_bw((uint32_t)mn);
        const uint32_t no_centre = ul ? (mode == 2 ? (RU_FEAT(3) && RU_FEAT(27)) : RU_FEAT(3)) : RU_FEAT(2);
        u->lim.centre_ok = no_centre ? 0u : 1u;
        const uint32_t mcs = ru_alloc_rix_mcs(u->rix);
        if (window && !window_admit(&win, mcs, mode)) {
            if (mode == 0)
                WLAN_LOG(8u, 3u, "Dropping user from DL OFDMA grouping - dissimilar MCS");
            continue;
        }
        split_segments(st, u->lim.chan_mask);
        bool fits = false;
        for (uint32_t s = 0; s < st->n_segs && !fits; s++)
            fits = (st->seg[s].chan_mask & u->lim.chan_mask) == st->seg[s].chan_mask;
        if (!fits && ctx->method != 2) {
            ctx->no_segment[mode]++;
            continue;
        }
        n++;
        if (ctx->gen == RU_GEN_HE && mcs < lowest_mcs) {
            lowest_mcs = mcs;
            st->max_users = (uint8_t)he_max_users(st->bw, sig_mcs_index(lowest_mcs, ctx->gen));
        }
        if (mode == 2 && n >= g_ru_alloc_cfg.mode2_max_users)
            break;
    }
    assign_segments(ctx, st, adm, n);
    for (uint32_t i = 0; i < n; i++)
        if (adm[i].lim.seg_mask != 0)
            st->user[st->n_users++] = adm[i];
}
