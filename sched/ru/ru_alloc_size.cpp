/*
 * RU sizing of one segment's users: by queue (method 0), weighted water
 * filling (method 1), static entries (method 2) and equal split
 * (method 3).  A method sets each kept user's chosen size and leaves the
 * users in the order the placement takes them; placement is in
 * ru_alloc_place.cpp.
 *
 * "WLAN_SCHED0", called by ru_alloc_pattern_run for each segment with
 * users.
 */
#include "phy/wal_ru.h"
#include "platform/cmnos/cmnos_timer.h"
#include "sched/ru_alloc.h"
#include "wal/wal_rate.h"

#include <cstring>

namespace {

uint32_t clamp_size(uint32_t s, const ru_user *u, const ru_group *g)
{
    const uint32_t hi = u->lim.max_size < g->max_size ? u->lim.max_size : g->max_size;
    if (s > hi)
        s = hi;
    if (s < u->lim.min_size)
        s = u->lim.min_size;
    return s;
}

uint32_t seg_units(const ru_group *g, uint32_t gen) { return wal_ru26_count(g->bw, gen); }

/* The largest size (in the size list, between the user's limits) that
 * carries its bytes in the PPDU time; the largest allowed when none. */
uint32_t ul_size_by_bytes(const ru_alloc_ctx *ctx, const ru_user *u, const ru_group *g, uint32_t ppdu)
{
    uint32_t len = 0;
    const uint8_t *l = ru_alloc_ru_size_list(g->bw, ctx->gen, ctx->large_mru ? 2u : 0u, &len);
    const uint32_t hi = u->lim.max_size < g->max_size ? u->lim.max_size : g->max_size;
    uint32_t best = hi;
    for (uint32_t i = 0; i < len; i++) {
        const uint32_t s = l[i];
        if (s < u->lim.min_size || s > hi)
            continue;
        const uint16_t rix = ru_alloc_mcs_cap_by_peer_cap(u->cand->ru, s, u->rix, ctx->gen);
        if (ru_alloc_bytes_in_time(s, ppdu, rix, u->rc_flags) >= u->bytes)
            return s;
    }
    return best;
}

/* Method 0 step 1: the useful size of each user from its airtime need. */
void need_sizes(ru_alloc_ctx *ctx, ru_group *g, uint32_t ppdu)
{
    const uint32_t units = seg_units(g, ctx->gen);
    for (uint32_t i = 0; i < g->n; i++) {
        ru_user *u = g->in[i];
        if (ru_alloc_mode_is_ul(ctx->mode)) {
            u->useful_size = (uint8_t)ul_size_by_bytes(ctx, u, g, ppdu);
            u->airtime = (uint16_t)ru_alloc_user_units_needed(ppdu, u, ctx->gen);
            continue;
        }
        const uint32_t air = ru_alloc_user_units_needed(ppdu, u, ctx->gen);
        u->airtime = (uint16_t)(air > 0xFFFFu ? 0xFFFFu : air);
        const uint32_t need = ppdu != 0 ? (air * units + ppdu - 1) / ppdu : units;
        u->useful_size = (uint8_t)clamp_size(ru_alloc_units_to_ru_size(ctx->category, need), u, g);
    }
}

void order_by_size(ru_group *g)
{
    ru_alloc_users_sort(g->out, g->kept, [](const ru_user *a, const ru_user *b) -> uint32_t {
        return a->size > b->size || (a->size == b->size && a->airtime > b->airtime);
    });
}

void copy_in_out(ru_group *g)
{
    for (uint32_t i = 0; i < g->n; i++)
        g->out[i] = g->in[i];
    g->kept = g->n;
}

}  // namespace

void ru_alloc_users_sort(ru_user **a, uint32_t n, uint32_t (*first)(const ru_user *, const ru_user *))
{
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = i; j > 0 && first(a[j], a[j - 1]); j--) {
            ru_user *t = a[j];
            a[j] = a[j - 1];
            a[j - 1] = t;
        }
}

void ru_alloc_shuffle_users(ru_group *g, uint32_t t)
{
    for (uint32_t i = g->n; i >= 1; i--) {
        const uint32_t j = ((t >> (2 * (i - 1))) & 3u) % i;
        ru_user *x = g->in[i - 1];
        g->in[i - 1] = g->in[j];
        g->in[j] = x;
    }
}

void ru_alloc_group_build(const ru_alloc_state *st, uint32_t seg, ru_group *g)
{
    memset(static_cast<void *>(g), 0, sizeof(*g));
    if (seg >= st->n_segs)
        return;
    const ru_segment *s = &st->seg[seg];
    g->bw = s->bw;
    g->max_size = s->full_size;
    g->chan_mask = s->chan_mask;
    for (uint32_t i = 0; i < st->n_users && g->n < RU_GROUP_USERS; i++)
        if (st->user[i].lim.seg_mask == s->chan_mask)
            g->in[g->n++] = const_cast<ru_user *>(&st->user[i]);
    if (RU_FEAT(11))
        ru_alloc_shuffle_users(g, (uint32_t)cmnos_time_us());
}

void ru_alloc_size_by_queue(ru_alloc_ctx *ctx, ru_group *g, uint32_t ppdu)
{
    need_sizes(ctx, g, ppdu);
    const uint32_t units = seg_units(g, ctx->gen);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < g->n; i++)
        sum += ru_alloc_size_units(g->in[i]->useful_size);
    for (uint32_t i = 0; i < g->n; i++) {
        ru_user *u = g->in[i];
        const uint32_t own = ru_alloc_size_units(u->useful_size);
        const uint32_t scaled = sum != 0 ? (own * units + sum - 1) / sum : own;
        u->size = (uint8_t)clamp_size(ru_alloc_units_to_ru_size(ctx->category, scaled), u, g);
        u->units = (uint8_t)ru_alloc_size_units(u->size);
    }
    copy_in_out(g);
    order_by_size(g);
}

void ru_alloc_size_weighted(ru_alloc_ctx *ctx, ru_group *g, uint32_t ppdu)
{
    const bool ul = ru_alloc_mode_is_ul(ctx->mode) != 0;
    int32_t budget = (int32_t)seg_units(g, ctx->gen);
    if (ctx->category != 1 && ctx->category != 3) {
        const bool feat = ul ? RU_FEAT(3) : RU_FEAT(2);
        if (ctx->gen == RU_GEN_EHT)
            budget -= g->bw == 2 ? 1 : g->bw == 3 ? 2 : g->bw == 4 ? 4 : (g->bw == 0 && feat) ? 1 : 0;
        else if (feat)
            budget -= g->bw == 0 || g->bw == 2 ? 1 : g->bw == 3 ? 2 : 0;
    }
    need_sizes(ctx, g, ppdu);
    for (uint32_t i = 0; i < g->n; i++)
        g->in[i]->fixed = 0, g->in[i]->share = 0;
    int32_t remaining = budget;
    uint32_t fixed = 0;
    for (uint32_t round = 0; round < g->n && fixed < g->n; round++) {
        float wsum = 0;
        for (uint32_t i = 0; i < g->n; i++)
            if (!g->in[i]->fixed)
                wsum += g->in[i]->weight > 0 ? g->in[i]->weight : 1.0f;
        uint32_t now = 0;
        for (uint32_t i = 0; i < g->n; i++) {
            ru_user *u = g->in[i];
            if (u->fixed)
                continue;
            const float w = u->weight > 0 ? u->weight : 1.0f;
            float share = wsum > 0 ? w * (float)remaining / wsum : 0;
            const float lo = (float)ru_alloc_size_units(u->lim.min_size);
            if (share < lo)
                share = lo;
            u->share = share;
            const uint32_t useful = ru_alloc_size_units(u->useful_size);
            if (share >= (float)useful) {
                u->fixed = 1;
                u->size = u->useful_size;
                u->units = (uint8_t)useful;
                now++;
            }
        }
        for (uint32_t i = 0; i < g->n; i++)
            if (g->in[i]->fixed == 1) {
                remaining -= g->in[i]->units;
                g->in[i]->fixed = 2;
            }
        fixed += now;
        if (now == 0)
            break;
    }
    if (remaining < 0)
        remaining = 0;
    uint32_t fixed_units = 0;
    for (uint32_t i = 0; i < g->n; i++)
        if (g->in[i]->fixed)
            fixed_units += g->in[i]->units;
    for (uint32_t i = 0; i < g->n; i++) {
        ru_user *u = g->in[i];
        uint32_t units;
        if (fixed == g->n)
            units = fixed_units != 0 ? (u->units * (uint32_t)budget + fixed_units - 1) / fixed_units : u->units;
        else
            units = u->fixed ? u->units : (uint32_t)(u->share + 0.999f);
        u->size = (uint8_t)clamp_size(ru_alloc_units_to_ru_size(ctx->category, units), u, g);
        u->units = (uint8_t)ru_alloc_size_units(u->size);
    }
    copy_in_out(g);
    if (RU_FEAT(8))
        ru_alloc_users_sort(g->out, g->kept, [](const ru_user *a, const ru_user *b) -> uint32_t {
            const bool sa = a->cand->consec_skip_cnt > 3, sb = b->cand->consec_skip_cnt > 3;
            return (sa && !sb) || (sa == sb && a->size > b->size);
        });
    else
        order_by_size(g);
}

void ru_alloc_size_static(ru_alloc_ctx *ctx, ru_group *g)
{
    const ru_static_slot *s = &ctx->static_slot[ctx->gen & 1u][ctx->mode % RU_MODES];
    copy_in_out(g);
    if (RU_FEAT(4))
        ru_alloc_users_sort(g->out, g->kept, [](const ru_user *a, const ru_user *b) -> uint32_t {
            return a->cand->ru->aid < b->cand->ru->aid;
        });
    const uint32_t n = s->n < 4 ? s->n : 4u;
    g->kept = (uint8_t)(g->kept < n ? g->kept : n);
    for (uint32_t i = 0; i < g->kept; i++) {
        g->out[i]->size = s->size[i];
        g->out[i]->ru_index = s->index[i];
    }
}

void ru_alloc_size_equal(ru_alloc_ctx *ctx, ru_group *g)
{
    copy_in_out(g);
    if (RU_FEAT(4))
        ru_alloc_users_sort(g->out, g->kept, [](const ru_user *a, const ru_user *b) -> uint32_t {
            return a->cand->ru->aid < b->cand->ru->aid;
        });
    ru_tone_map scratch;
    ru_alloc_tone_map_init(&scratch, g->bw, ctx->gen);
    uint32_t len = 0;
    const uint8_t *l = ru_alloc_ru_size_list(g->bw, ctx->gen, ctx->large_mru ? 2u : 0u, &len);
    uint32_t kept = 0;
    const uint32_t n = g->kept;
    for (uint32_t i = 0; i < n; i++) {
        ru_user *u = g->out[i];
        const uint32_t k = n - i;
        const uint32_t hi = u->lim.max_size < g->max_size ? u->lim.max_size : g->max_size;
        int32_t chosen = -1, fallback = -1;
        for (int32_t j = (int32_t)len - 1; j >= 0 && chosen < 0; j--) {
            const uint32_t s = l[j];
            if (s > hi || s < u->lim.min_size)
                continue;
            uint32_t cnt = 0;
            for (int32_t x = 0; cnt < k && (x = ru_alloc_tone_map_next_free(&scratch, s, x)) >= 0; x++)
                cnt++;
            if (cnt >= k)
                chosen = (int32_t)s;
            else if (fallback < 0 && cnt >= 1)
                fallback = (int32_t)s;
        }
        if (chosen < 0)
            chosen = fallback;
        if (chosen < 0)
            continue;
        u->size = (uint8_t)chosen;
        u->units = (uint8_t)ru_alloc_size_units(u->size);
        /* The chosen RU leaves the counts of every size it overlaps. */
        const int32_t at = ru_alloc_tone_map_next_free(&scratch, (uint32_t)chosen, 0);
        if (at >= 0)
            ru_alloc_tone_map_mark(&scratch, (uint32_t)chosen, (uint32_t)at);
        g->out[kept++] = u;
    }
    g->kept = (uint8_t)kept;
}
