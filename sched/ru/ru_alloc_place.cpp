/*
 * RU placement of one pattern: the users of each segment, in the order
 * their sizing left them, take the first free allowed RU of the largest
 * size not above their target; EHT users may then grow into 52+26 and
 * 106+26 MRUs, or with large MRUs into the free 242-tone channels next
 * to them.  For the downlink modes the placed users are sorted by
 * frequency and the per-20 MHz RU allocation subfields and the content
 * channel of every user are built.  The feasibility rules decide which
 * patterns the result can serve.
 *
 * The signalling uses the HE-SIG-B RU allocation subfield codes for both
 * generations; EHT MRUs are signalled by the codes of their parts.
 *
 * "WLAN_SCHED0", called by the mode paths of ru_alloc.cpp.
 */
#include "phy/wal_ru.h"
#include "platform/cmnos/cmnos_assert.h"
#include "sched/ru_alloc.h"

namespace {

// Unplaced users get a key above the real units, so sorting moves them to the end.
// ru_alloc_place_group relies on this.
uint32_t first_unit_of(const ru_user *u)
{
    return u->ru_index < 0 ? 0xFFFFu : ru_alloc_ru_first_unit(u->ru_size, (uint32_t)u->ru_index);
}

// The strict comparison keeps users with equal keys in their arriving order.
uint32_t by_unit(const ru_user *a, const ru_user *b) { return first_unit_of(a) < first_unit_of(b); }

/* The users in order of their first unit, users of the same unit in the
 * order they came (the insertion sort of ru_alloc_users_sort), each
 * user's first unit read once. */
void sort_by_unit(ru_user **a, uint32_t n)
{
    // The key array has a fixed size, so a longer list goes through the general sort.
    if (n > RU_MAX_USERS) {
        ru_alloc_users_sort(a, n, by_unit);
        return;
    }
    uint32_t key[RU_MAX_USERS];
    for (uint32_t i = 0; i < n; i++)
        key[i] = first_unit_of(a[i]);
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = i; j > 0 && key[j] < key[j - 1]; j--) {
            ru_user *t = a[j];
            a[j] = a[j - 1];
            a[j - 1] = t;
            // Keys move in step with their users; otherwise later comparisons would use another
            // user's unit.
            const uint32_t k = key[j];
            key[j] = key[j - 1];
            key[j - 1] = k;
        }
}

/* First unit of 20 MHz channel c. */
uint32_t chan_first(uint32_t c) { return 37 * (c / 4) + 9 * (c % 4) + (c % 4 >= 2 ? 1u : 0u); }

/* 1 when one of the RU's pieces overlaps channel c's nine units. */
bool covers(uint32_t size, uint32_t index, uint32_t c)
{
    uint8_t rec[WAL_RU_REC_LEN];
    // A lookup that yields no piece skips the loop, so such an RU covers nothing.
    const uint32_t n = wal_ru_table_lookup(size, index, rec);
    const uint32_t f = rec[0] | rec[1] << 8, l = rec[2] | rec[3] << 8;
    // Channel 5 starts at 37 + 9 = 46 and ends at unit 54. Unit 18 of each group of 37 lies
    // between the second and third channel and belongs to neither, so a 26-tone RU there covers no
    // channel.
    const uint32_t cf = chan_first(c), cl = cf + 8;
    for (uint32_t k = 0; k < n; k++) {
        // A single piece uses the whole 16-bit value. With two pieces, the low bytes bound the
        // first and the high bytes the second, so a gap between them does not count as covered.
        const uint32_t a = n == 1 ? f : k == 0 ? (f & 0xFFu) : f >> 8;
        const uint32_t b = n == 1 ? l : k == 0 ? (l & 0xFFu) : l >> 8;
        if (a <= cl && b >= cf)
            return true;
    }
    return false;
}

/* One 20 MHz channel's RUs as the subfield coder reads them. */
struct chan_layout {
    uint8_t kind[9]; /* per unit: size of the RU that starts there, 0xFF none */
    uint8_t users[9];
    uint8_t big; /* an RU of 242 tones or more covers the channel */
    uint8_t big_size;
    // ru_alloc_he_sig_plan leaves this at zero, so its first pass gives a covered channel the
    // empty code. Its last loop then writes the codes of the RUs that are really placed.
    uint8_t big_users;
};

// Turns one channel's layout into its subfield code. Any position not marked as 52 or 106 tones is
// read as 26-tone units.
uint16_t he_subfield(const chan_layout &c, uint32_t centre_user)
{
    if (c.big) {
        // With a big size of 5, three users would give 192 + 2 = 194 and no users give 113.
        const uint32_t base = c.big_size == 5 ? 192u : c.big_size == 6 ? 200u : 208u;
        const uint32_t empty = c.big_size == 5 ? 113u : c.big_size == 6 ? 114u : 115u;
        return (uint16_t)(c.big_users != 0 ? base + (c.big_users - 1u) : empty);
    }
    const bool l106 = c.kind[0] == 3, r106 = c.kind[5] == 3;
    auto pair52 = [&](uint32_t u) { return c.kind[u] == 1; };
    // Each half becomes two bits, the upper one for its lower 52-tone position. A 52-tone RU at
    // unit 0 alone gives xl = 2.
    const uint32_t xl = (pair52(0) ? 2u : 0u) | (pair52(2) ? 1u : 0u),
                   xr = (pair52(5) ? 2u : 0u) | (pair52(7) ? 1u : 0u);
    // The middle 26-tone unit is signalled when a user holds it or when feature 5 forces it.
    const bool centre = centre_user != 0 || RU_FEAT(5);
    if (l106 && r106)
        return (uint16_t)(centre ? 128u : 96u);
    // The code without the middle unit is used only when the left half is two 52-tone RUs. With xl
    // = 2 the result is 32 + 16 = 48, whether or not a user sits in the middle.
    if (!l106 && r106)
        return (uint16_t)(!centre && xl == 3 ? 16u : 32u + 8u * xl);
    if (l106 && !r106)
        return (uint16_t)(!centre && xr == 3 ? 24u : 64u + 8u * xr);
    if (!centre && xl == 3 && xr == 3)
        return 112;
    // Both halves are made of 52- and 26-tone RUs here: xl = 3 with xr = 1 gives 13.
    return (uint16_t)(xl << 2 | xr);
}

}  // namespace

uint32_t ru_alloc_mru_upgrade_allowed(uint32_t method, uint32_t mode, uint32_t gen)
{
    if (gen != RU_GEN_EHT || !RU_FEAT(23))
        return 0;
    return (method <= 1 && mode <= 1) || (RU_FEAT(24) && method == 3 && mode == 2) ? 1u : 0u;
}

// Gives each kept user of the group an RU, then cuts the group down to those placed. Earlier users
// choose first, so the order in g->out decides who gets the scarce large RUs.
void ru_alloc_place_group(ru_alloc_ctx *ctx, ru_alloc_state *st, ru_group *g)
{
    ru_tone_map *m = &st->map;
    // For this method the user arrives with an index already proposed. The claim may return
    // another index or size, so both are written back.
    if (ctx->method == 2) {
        for (uint32_t i = 0; i < g->kept; i++) {
            ru_user *u = g->out[i];
            uint32_t size = u->size;
            const int32_t idx =
                ru_alloc_tone_map_claim(m, (uint32_t)(u->ru_index < 0 ? 0 : u->ru_index), u->size, &size);
            u->ru_index = (int16_t)idx;
            u->ru_size = (uint8_t)size;
        }
    } else {
        uint32_t len = 0;
        const uint8_t *l = ru_alloc_ru_size_list(st->bw, ctx->gen, ctx->large_mru ? 2u : 0u, &len);
        for (uint32_t i = 0; i < g->kept; i++) {
            ru_user *u = g->out[i];
            u->ru_index = -1;
            // An impossible size is recorded and the user stays unplaced, while the rest of the
            // group goes on.
            if (u->size >= RU_SIZES || u->lim.min_size >= RU_SIZES) {
                cmnos_error_trace_record();
                continue;
            }
            uint32_t target = u->size;
            // The last user may exceed its own target, up to the smaller of its limit and the
            // group's maximum, so that it can use what the others left free.
            if (i + 1 == g->kept)
                target = u->lim.max_size < g->max_size ? u->lim.max_size : g->max_size;
            for (int32_t j = (int32_t)len - 1; j >= 0 && u->ru_index < 0; j--) {
                const uint32_t s = l[j];
                // Stopping here relies on the size list being in ascending order, as it is walked
                // from its end.
                if (s < u->lim.min_size)
                    break;
                if (s > target)
                    continue;
                // The search resumes one past an index that was free but not allowed, so a refused
                // RU is not offered again.
                for (int32_t x = 0; (x = ru_alloc_tone_map_next_free(m, s, x)) >= 0; x++) {
                    if (ru_alloc_ru_allowed(st->bw, s, (uint32_t)x, &u->lim, 1, ctx->gen)) {
                        ru_alloc_tone_map_mark(m, s, (uint32_t)x);
                        u->ru_index = (int16_t)x;
                        u->ru_size = (uint8_t)s;
                        break;
                    }
                }
            }
        }
    }
    // The sort must come before the cut: it gathers the unplaced users at the tail, where the
    // smaller count hides them. With five users of whom one is unplaced, that one lands in slot 4
    // and kept becomes 4.
    sort_by_unit(g->out, g->kept);
    uint32_t placed = 0;
    for (uint32_t i = 0; i < g->kept; i++)
        placed += g->out[i]->ru_index >= 0 ? 1u : 0u;
    g->kept = (uint8_t)placed;
}

// Adds one free neighbouring 26-tone unit to a 52- or 106-tone RU. If no entry fits, the user
// keeps its RU unchanged.
void ru_alloc_small_mru_upgrade(ru_tone_map *m, ru_user *u, uint32_t mode, uint32_t bw)
{
    (void)mode;
    if (u->ru_index < 0 || (u->ru_size != 1 && u->ru_size != 3))
        return;
    const uint32_t mru = u->ru_size == 1 ? 2u : 4u, n = ru_alloc_ru_count(bw, mru, RU_GEN_EHT);
    // At most two table entries that contain the user's RU are tried.
    uint32_t seen = 0;
    for (uint32_t k = 0; k < n && seen < 2; k++) {
        /* the entry's parts: the user's RU and one 26-tone unit */
        uint8_t rec[WAL_RU_REC_LEN], own[WAL_RU_REC_LEN];
        if (wal_ru_table_lookup(mru, k, rec) != 1 || wal_ru_table_lookup(u->ru_size, (uint32_t)u->ru_index, own) != 1)
            continue;
        const uint32_t f = rec[0], l = rec[2], of = own[0], ol = own[2];
        // Skips entries that do not contain the whole of the user's present RU.
        if (of < f || ol > l)
            continue;
        seen++;
        // The added unit lies at the end of the entry that the RU does not reach. An RU on units 2
        // to 3 within an entry of 2 to 4 needs unit 4.
        const uint32_t extra = of == f ? l : f;
        if (!ru_alloc_tone_map_is_free(m, 0, extra) || !ru_alloc_ru_allowed(bw, mru, k, &u->lim, 1, RU_GEN_EHT))
            continue;
        // Only the new unit is marked, as the RU itself was marked when it was placed.
        ru_alloc_tone_map_mark(m, 0, extra);
        u->ru_size = (uint8_t)mru;
        u->ru_index = (int16_t)k;
        return;
    }
}

// Grows placed users of size 5 and up into whole free 242-tone channels. Earlier users in the
// placed list take their pick first.
void ru_alloc_large_mru_upgrade(ru_alloc_state *st, uint32_t mode)
{
    ru_tone_map *m = &st->map;
    uint32_t free_mask = 0, free_cnt = 0;
    const uint32_t n242 = ru_alloc_ru_count(st->bw, 5, RU_GEN_EHT);
    // A channel counts as free only if it is in the pattern's channel mask and none of its tones
    // are taken.
    for (uint32_t i = m->lo[5]; i < n242; i++)
        if ((st->chan_mask & (1u << i)) && ru_alloc_tone_map_is_free(m, 5, i))
            free_mask |= 1u << i, free_cnt++;
    // Size 10 is open only to a lone uplink user at bandwidth 3.
    const bool allow10 = ru_alloc_mode_is_ul(mode) && st->n_placed == 1 && st->bw == 3;
    for (uint32_t i = 0; i < st->n_placed && free_cnt != 0; i++) {
        ru_user *u = st->placed[i];
        if (u->ru_index < 0 || u->ru_size < 5)
            continue;
        const uint32_t cur = ru_alloc_ru_chan_mask(u->ru_size, (uint32_t)u->ru_index);
        // Starts at the user's maximum and works down, so the first fit is the largest possible
        // growth.
        for (uint32_t s = u->lim.max_size; s > u->ru_size; s--) {
            if (s == 10 && !allow10)
                continue;
            // The number of further channels needed. The division discards the odd middle unit of
            // an 80 MHz block: going from 9 to 37 units gives 28 / 9 = 3.
            const uint32_t extra = (ru_alloc_size_units(s) - ru_alloc_size_units(u->ru_size)) / 9;
            if (extra > free_cnt || ru_alloc_ru_count(st->bw, s, RU_GEN_EHT) == 0)
                continue;
            bool done = false;
            for (uint32_t k = 0; k < ru_alloc_ru_count(st->bw, s, RU_GEN_EHT) && !done; k++) {
                const uint32_t cm = ru_alloc_ru_chan_mask(s, k);
                // The new RU must contain all channels of the old one, and every channel it adds
                // must still be free.
                if ((cm & cur) != cur || (cm & ~(cur | free_mask)) != 0 ||
                    !ru_alloc_ru_allowed(st->bw, s, k, &u->lim, 0, RU_GEN_EHT))
                    continue;
                ru_alloc_tone_map_mark(m, s, k);
                u->ru_size = (uint8_t)s;
                u->ru_index = (int16_t)k;
                // Without this update the next user could be given the same channels.
                free_mask &= ~cm;
                free_cnt -= extra;
                done = true;
            }
            if (done)
                break;
        }
    }
}

// Runs one pattern from an empty tone map. The upgrades wait until all segments are placed, so
// they use leftover tones and cannot take an RU from a later segment's user.
void ru_alloc_pattern_run(ru_alloc_ctx *ctx, ru_alloc_state *st)
{
    ru_alloc_tone_map_init(&st->map, st->bw, ctx->gen);
    st->n_placed = 0;
    ru_group *g = &ctx->group;
    for (uint32_t s = 0; s < st->n_segs; s++) {
        ru_alloc_group_build(st, s, g);
        // A segment without users leaves its tones free, where the upgrades may still use them.
        if (g->n == 0)
            continue;
        switch (ctx->method) {
        case 0: ru_alloc_size_by_queue(ctx, g, st->ppdu_time); break;
        case 1: ru_alloc_size_weighted(ctx, g, st->ppdu_time); break;
        case 2: ru_alloc_size_static(ctx, g); break;
        default: ru_alloc_size_equal(ctx, g); break;
        }
        ru_alloc_place_group(ctx, st, g);
        for (uint32_t i = 0; i < g->kept && st->n_placed < RU_MAX_USERS; i++)
            st->placed[st->n_placed++] = g->out[i];
    }
    const bool small = ru_alloc_mru_upgrade_allowed(ctx->method, ctx->mode, ctx->gen) != 0;
    if (small)
        for (uint32_t i = 0; i < st->n_placed; i++)
            if (!(st->placed[i]->cand->ru->caps & RU_CAP_NO_SMALL_MRU))
                ru_alloc_small_mru_upgrade(&st->map, st->placed[i], ctx->mode, st->bw);
    if (ctx->large_mru)
        ru_alloc_large_mru_upgrade(st, ctx->mode);
    // An upgrade can lower a user's first unit, so the sort has to follow the upgrades.
    // ru_alloc_he_sig_plan numbers the users in this order.
    if (ctx->mode == 0 || ctx->mode == 5)
        sort_by_unit(st->placed, st->n_placed);
}

// Works in three passes: a code for each channel, a content channel for each user, then the codes
// of the large RUs, which depend on the second pass.
void ru_alloc_he_sig_plan(const ru_alloc_state *st, ru_sig *sig, uint32_t eht)
{
    *sig = ru_sig{};
    sig->eht = (uint8_t)(eht != 0);
    const uint32_t n_chan = st->bw < RU_BWS ? 1u << st->bw : 1u;
    sig->n_sub = (uint8_t)n_chan;
    for (uint32_t i = 0; i < st->n_placed; i++) {
        ru_user *u = st->placed[i];
        u->cc = 0;
        u->cc_pos = 0;
    }
    /* Users of RUs inside a channel go to its content channel (odd and
     * even channels, per 80 MHz for EHT); larger RUs to the emptier one. */
    for (uint32_t c = 0; c < n_chan; c++) {
        chan_layout lay{};
        for (uint32_t k = 0; k < 9; k++)
            lay.kind[k] = 0xFF;
        const uint32_t cf = chan_first(c);
        uint32_t centre_user = 0;
        for (uint32_t i = 0; i < st->n_placed; i++) {
            ru_user *u = st->placed[i];
            if (u->ru_index < 0 || !covers(u->ru_size, (uint32_t)u->ru_index, c))
                continue;
            if (u->ru_size >= 5 && u->ru_size != 2 && u->ru_size != 4) {
                lay.big = 1;
                // Sizes 6 and 7 share one code family, and everything above them uses the family
                // of 8.
                lay.big_size = (uint8_t)(u->ru_size == 5 ? 5 : u->ru_size == 6 || u->ru_size == 7 ? 6 : 8);
                continue;
            }
            const uint32_t f = first_unit_of(u);
            // Unsigned on purpose: an RU that starts below this channel wraps to a huge value and
            // fails the test against 9.
            const uint32_t rel = f - cf;
            // An MRU is entered as its 52- or 106-tone part, at the MRU's first unit.
            const uint32_t size = u->ru_size == 2 ? 1u : u->ru_size == 4 ? 3u : u->ru_size;
            if (rel < 9) {
                lay.kind[rel] = (uint8_t)size;
                lay.users[rel] = 1;
                // Unit 4 is the middle of the nine. For channel 1, which starts at 9, that is a
                // 26-tone RU at unit 13.
                if (rel == 4 && size == 0)
                    centre_user = 1;
            }
        }
        /* Unallocated positions: the largest free RU of up to 242 tones. */
        if (!lay.big) {
            bool all_free = true;
            for (uint32_t k = 0; k < 9; k++)
                all_free = all_free && lay.kind[k] == 0xFF;
            // A wholly unused channel is signalled as an empty 242-tone RU, which gives code 113.
            if (all_free) {
                lay.big = 1;
                lay.big_size = 5;
            } else {
                for (uint32_t k = 0; k < 9; k++) {
                    if (lay.kind[k] != 0xFF)
                        continue;
                    bool inside = false;
                    for (uint32_t j = 0; j < 9 && !inside; j++)
                        if (lay.kind[j] != 0xFF) {
                            // RUs filled in by earlier turns of this loop count too, so a free
                            // 106-tone RU entered at unit 0 also settles units 1 to 3.
                            const uint32_t w = ru_alloc_size_units(lay.kind[j]);
                            inside = k > j && k < j + w;
                        }
                    if (inside)
                        continue;
                    uint32_t s = 0;
                    // Each channel has two 106-tone and four 52-tone positions. In channel 1, unit
                    // 5 is 106-tone index 3 and unit 7 is 52-tone index 7. If neither size is
                    // free, the unit stays at 26 tones.
                    if ((k == 0 || k == 5) && ru_alloc_tone_map_is_free(&st->map, 3, 2 * c + (k == 5)))
                        s = 3;
                    else if ((k == 0 || k == 2 || k == 5 || k == 7) &&
                             ru_alloc_tone_map_is_free(&st->map,
                                                       1,
                                                       4 * c + (k == 0   ? 0
                                                                : k == 2 ? 1
                                                                : k == 5 ? 2
                                                                         : 3)))
                        s = 1;
                    lay.kind[k] = (uint8_t)s;
                }
            }
        }
        sig->subfield[c] = he_subfield(lay, centre_user);
    }
    /* Content channels and positions. */
    for (uint32_t i = 0; i < st->n_placed; i++) {
        ru_user *u = st->placed[i];
        if (u->ru_index < 0)
            continue;
        const uint32_t f = first_unit_of(u);
        const uint32_t s80 = f / 37, r = f % 37;
        // EHT counts users separately for each 80 MHz block, in pairs of counters, while HE uses
        // the first pair throughout.
        const uint32_t base = eht ? 2u * (s80 % 4) : 0u;
        uint32_t cc;
        if (u->ru_size < 5 || u->ru_size == 2 || u->ru_size == 4) {
            // The middle unit of an 80 MHz block belongs to no 20 MHz channel, so its user goes to
            // content channel 0 and a bit records its use.
            if (r == 18) {
                cc = 0;
                sig->centre26 |= (uint8_t)(1u << (s80 & 1u));
            } else {
                // Unit 50 gives block 1 and remainder 13, hence channel 5 and content channel 1.
                const uint32_t ch = 4 * s80 + (r < 9 ? 0u : r < 18 ? 1u : r < 28 ? 2u : 3u);
                cc = ch % 2;
            }
        } else {
            // Compares the users counted so far, so the result depends on the order of the placed
            // list. A tie goes to content channel 0.
            cc = sig->users_cc[base + 1] < sig->users_cc[base] ? 1u : 0u;
        }
        u->cc = (uint8_t)cc;
        // The position is read before the counter moves, so the first user gets 0.
        u->cc_pos = sig->users_cc[base + cc];
        sig->users_cc[base + cc]++;
    }
    /* An RU of 242 tones or more carries its users' code on the content
     * channel that holds them and the empty code on the other. */
    for (uint32_t i = 0; i < st->n_placed; i++) {
        const ru_user *u = st->placed[i];
        if (u->ru_index < 0 || u->ru_size < 5 || u->ru_size == 2 || u->ru_size == 4)
            continue;
        const uint32_t size = u->ru_size == 5 ? 5u : u->ru_size <= 7 ? 6u : 8u;
        const uint32_t base = size == 5   ? 192u
                              : size == 6 ? 200u
                                          : 208u,
                       empty = size == 5   ? 113u
                               : size == 6 ? 114u
                                           : 115u;
        // A size 6 RU over channels 0 and 1 whose user is on content channel 1 gives 114 on
        // channel 0 and 200 on channel 1. Size 5 lies within one channel, so it takes its base
        // code there in either case.
        for (uint32_t c = 0; c < n_chan; c++)
            if (covers(u->ru_size, (uint32_t)u->ru_index, c))
                sig->subfield[c] = (uint16_t)(c % 2 == u->cc || size == 5 ? base : empty);
    }
}

void ru_alloc_eht_sig_plan(const ru_alloc_state *st, ru_sig *sig, uint32_t mru)
{
    (void)mru;
    ru_alloc_he_sig_plan(st, sig, 1);
}

// Returns the subset of the result's patterns that pass the rules. It reads the areas and masks in
// the candidates' records, so those must already be filled in for this mode.
uint32_t ru_alloc_pattern_feasible(const ru_alloc_ctx *ctx, const ru_result *res, const ru_cand_list *cands,
                                   const ru_input *in)
{
    const uint32_t mode = ctx->mode;
    if (mode >= RU_MODES) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t area = ru_alloc_area_of_mode(mode);
    const bool dl = mode == 0 || mode == 5;
    uint32_t ok = 0;
    for (uint32_t p = 0; p < RU_PATS; p++) {
        if (!(res->pat_mask & (1u << p)))
            continue;
        const ru_pat_entry *pe = &in->pats.pat[p];
        const uint32_t bw = pe->bw < RU_BWS ? pe->bw : 0u, n_chan = 1u << bw;
        // Channel bits beyond the pattern's bandwidth are ignored.
        const uint32_t chans = pe->chan_mask & ((1u << n_chan) - 1u);
        bool feasible = true;
        if (dl) {
            const uint32_t pri = ctx->pri20 % n_chan;
            bool pri_cov = false;
            uint32_t tones = 0, users = 0;
            for (const ru_candidate *c = cands->first; c != nullptr; c = c->next) {
                const ru_area *a = &c->ru->area[area];
                if (!(c->ru->pat_mask_mode[mode] & (1u << p)))
                    continue;
                users++;
                tones += ru_alloc_size_tones(a->ru_size[p]);
                pri_cov = pri_cov || covers(a->ru_size[p], a->ru_index[p], pri);
            }
            const uint32_t per = RU_FEAT(19) ? 4u * 52u : 4u * 26u;
            // Downlink needs the primary channel covered and a minimum of tones per usable
            // channel. Four channels need 416 tones, or 832 with feature 19.
            feasible = pri_cov && tones >= per * (uint32_t)__builtin_popcount(chans);
            if (feasible && ctx->gen == RU_GEN_HE) {
                static const uint8_t k_common[4] = {18, 18, 27, 43};
                static const uint8_t k_bps[6] = {26, 52, 78, 104, 156, 208};
                const uint32_t idx = res->sig[p].sig_mcs;
                // Index 0 and anything above 5 fall back to 26 bits per symbol.
                const uint32_t bps = idx >= 1 && idx <= 5 ? k_bps[idx] : 26u;
                for (uint32_t cc = 0; cc < 2; cc++) {
                    const uint32_t u = res->sig[p].users_cc[cc];
                    // Users are coded in pairs of 52 bits, with 31 for an odd one left over. Five
                    // users at bandwidth 2 make 27 + 104 + 31 = 162 bits, which is 7 symbols at 26
                    // bits each. More than 16 symbols on either content channel rules the pattern
                    // out.
                    const uint32_t bits = k_common[bw > 3 ? 3 : bw] + 52u * (u / 2) + (u % 2 ? 31u : 0u);
                    if ((bits + bps - 1) / bps > 16)
                        feasible = false;
                }
            }
            (void)users;
        } else {
            // Mode 4 has a single pass unless one of its two flags is set.
            uint32_t passes = mode == 1 || (mode == 4 && !(in->flags & (RU_F_MODE4_PASSES | RU_F_MODE4_PASSES_B)))
                                  ? 1u
                                  : ru_alloc_passes_per_mode(mode);
            for (uint32_t pass = 0; pass < passes && feasible; pass++) {
                uint32_t covered = 0;
                bool any = false;
                for (const ru_candidate *c = cands->first; c != nullptr; c = c->next) {
                    const ru_area *a = &c->ru->area[area];
                    if (!(c->ru->pat_mask_mode[mode] & (1u << p)) || a->pass[p] != pass)
                        continue;
                    any = true;
                    for (uint32_t ch = 0; ch < n_chan; ch++)
                        if (covers(a->ru_size[p], a->ru_index[p], ch))
                            covered |= 1u << ch;
                }
                // A pass that has users must cover every usable channel by itself; coverage from
                // another pass does not count.
                if (any && (chans & ~covered) != 0)
                    feasible = false;
                // The first pass must have a user, while later passes may be empty.
                if (!any && pass == 0)
                    feasible = false;
            }
        }
        if (feasible)
            ok |= 1u << p;
    }
    return ok;
}
