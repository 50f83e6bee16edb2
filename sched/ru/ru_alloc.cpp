/*
 * The RU allocator's entry: the context, the configuration and the mode
 * sequence.  ru_alloc runs the requested modes in the order 5, 0, 1, 4,
 * 3, 2, 6, 7, 8 and stops at the first that fails.  A mode runs either
 * the single-pass path (every pattern once, the served users written
 * back) or the passes path (a trigger-based exchange served in up to
 * four passes per pattern); both end with the uplink power step, the
 * PPDU durations and the pattern feasibility, which may drop patterns
 * and with them the users served only there.
 *
 * At the start of a request the candidates' per-request pattern masks
 * are cleared; the candidates still listed at the end are the served
 * users, the dropped list holds the others.  A mode whose static RU
 * slot (ru_alloc_ut.cpp) is configured for the bandwidth tried first is
 * sized by the slot; with feature bit 12 the single-pass path is the
 * factory-test allocation (ru_alloc_ftm.cpp).
 *
 * "WLAN_SCHED0" only; no locks, no heap.
 */
#include "sched/ru_alloc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl_ofdma.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rate.h"

#include <cstring>

namespace {

// The module id that the log calls of this file pass to WLAN_LOG.
constexpr uint32_t k_log_module = 8u;

// The request and result of the latest ru_alloc call. Only the pointers are stored, so they are
// good no longer than the caller keeps both objects.
const ru_input *g_last_in;
ru_result *g_last_res;

// The initialiser is positional, so its values must stay in the order in which ru_alloc_cfg
// declares its fields. A field inserted in the middle of the struct without a value here shifts
// the values after it, often without a compile error because most are small integers.
constexpr ru_alloc_cfg k_cfg_default = {
    RU_CFG_FEATURES_DEFAULT,
    {4, 4, 4, 4, 4},
    255,
    16,
    7,
    9,
    1u << 3,
    16,
    0,
    600,
    3000,
    1,
    0,
    0,
    0,
    100,
    100,
    {0, 0, 0, 0, 0},
    1000,
    90000,
    500,
    {0, 0, 0, 0, 0, 0},
    1,
    -1,
    255,
    255,
    -1,
    2,
    1,
    0,
    0,
    11,
    0,
    0,
    {0, 0, 0, 0, 0, 0, 0, 0},
    1000,
    0,
    0,
    1,
    5,
    11,
    0,
    0,
    0,
    16,
    4,
    255,
};

// The request flag that asks for a mode. The bits do not follow the mode numbers: mode 3 is bit 6
// and mode 4 is bit 5. There is no range check, so mode must be below RU_MODES.
uint32_t mode_flag(uint32_t mode)
{
    static const uint8_t k_bit[RU_MODES] = {1, 2, 4, 6, 5, 14, 15, 16, 17};
    return 1u << k_bit[mode];
}

bool single_pass(uint32_t mode, const ru_input *in)
{
    if (mode == 0 || mode == 1 || mode == 5)
        return true;
    // Mode 4 is the one mode that can go either way: either of its two pass flags sends it to
    // run_passes.
    return mode == 4 && !(in->flags & (RU_F_MODE4_PASSES | RU_F_MODE4_PASSES_B));
}

// Unlinks and returns the head, or null for an empty list.
ru_candidate *list_pop(ru_cand_list *l)
{
    ru_candidate *c = l->first;
    if (c == nullptr)
        return nullptr;
    // When the last entry leaves, last_next still points into that entry. Without the rewind the
    // next append would write into the popped candidate and the list would stay empty.
    l->first = c->next;
    if (l->first == nullptr)
        l->last_next = &l->first;
    l->count--;
    c->next = nullptr;
    return c;
}

// Appends the entries of from to to in their order and leaves from empty and ready for use. The
// two must be different lists, or the loop would not end.
void list_move_all(ru_cand_list *from, ru_cand_list *to)
{
    while (ru_candidate *c = list_pop(from))
        ru_cand_list_append(to, c);
}

void dump_request(ru_alloc_ctx *ctx, const ru_input *in, const ru_cand_list *cands)
{
    WLAN_LOG(k_log_module,
             3u,
             "RU_ALLOC DBG: id: %d, ru_input: flags: 0x%08x, pat_mask 0x%08x, ppdu_time: %d, input user count: %d",
             ctx->dbg_id,
             in->flags,
             (uint32_t)in->pats.pat_mask,
             (uint32_t)in->ppdu_time,
             cands->count);
    for (const ru_candidate *c = cands->first; c != nullptr; c = c->next) {
        const ru_peer_rec *r = c->ru;
        // A max_pat_idx past the rate array is logged with rix 0xFFFF, so the array is not read
        // out of bounds.
        WLAN_LOG(k_log_module,
                 3u,
                 "RU_ALLOC DBG: id: %d, aid: %d, max_pat_idx: %d, rix: %d, queue_depth: %u, qos_weight: %d, "
                 "consec_no_mpdu_tried: %d, consec_skip_cnt: %d",
                 ctx->dbg_id,
                 (uint32_t)r->aid,
                 (uint32_t)r->max_pat_idx,
                 r->max_pat_idx < RU_PATS ? (uint32_t)r->rix[r->max_pat_idx] : 0xFFFFu,
                 c->queue_depth,
                 (int32_t)c->qos_weight,
                 (uint32_t)c->consec_no_mpdu_tried,
                 (uint32_t)c->consec_skip_cnt);
    }
}

void dump_result(ru_alloc_ctx *ctx, const ru_input *in, const ru_cand_list *cands, const ru_cand_list *dropped,
                 const ru_result *res, uint32_t status)
{
    WLAN_LOG(k_log_module,
             3u,
             "RU_ALLOC DBG: id: %d, ru_result: ret_val: %d, num_users: %d, pat_mask 0x%08x, data_ppdu_dur[0]: %d, "
             "data_ppdu_dur[1]: %d, data_ppdu_dur[2]: %d",
             ctx->dbg_id,
             status,
             cands->count,
             (uint32_t)res->pat_mask,
             (uint32_t)res->data_ppdu_dur[0],
             (uint32_t)res->data_ppdu_dur[1],
             (uint32_t)res->data_ppdu_dur[2]);
    if (in->flags & RU_F_MODE2)
        WLAN_LOG(k_log_module,
                 3u,
                 "RU_ALLOC DBG: id: %d, ru_result: ul_ba_ppdu_duration_us[0]: %d, ul_ba_ppdu_duration_us[1]: %d, "
                 "ul_ba_ppdu_duration_us[2]: %d",
                 ctx->dbg_id,
                 (uint32_t)res->ul_ba_ppdu_duration_us[0][0],
                 (uint32_t)res->ul_ba_ppdu_duration_us[0][1],
                 (uint32_t)res->ul_ba_ppdu_duration_us[0][2]);
    for (const ru_candidate *c = dropped->first; c != nullptr; c = c->next)
        WLAN_LOG(k_log_module, 3u, "RU_ALLOC DBG: id: %d, DROPPED_USER: aid: %d", ctx->dbg_id, (uint32_t)c->ru->aid);
    // The id advances only after the result is logged, so the request and result lines of one call
    // carry the same id.
    ctx->dbg_id++;
}

/* Writes each placed user's RU into its peer RU record for pattern p:
 * the single-pass modes with their rate and downlink content channel,
 * the passes path (passes set) with the pass index (mode 7: the
 * full-band RU); modes 2 and 3 of the single-pass write only the masks. */
void writeback(ru_alloc_ctx *ctx, const ru_alloc_state *st, uint32_t p, uint32_t pass, bool passes)
{
    const uint32_t mode = ctx->mode, bit = 1u << p;
    for (uint32_t i = 0; i < st->n_placed; i++) {
        const ru_user *u = st->placed[i];
        // A negative index marks a user that got no RU. Its record is left as it was, so no
        // pattern bit claims service.
        if (u->ru_index < 0)
            continue;
        ru_peer_rec *r = u->cand->ru;
        // Modes share areas (0, 1 and 5 use the same one), so a later mode overwrites the sizes
        // and indexes an earlier one stored for the same pattern. Only pat_mask_mode keeps the
        // modes apart.
        ru_area *a = &r->area[ru_alloc_area_of_mode(mode)];
        if (passes || (mode != 2 && mode != 3)) {
            a->ru_size[p] = passes && mode == 7 ? (uint16_t)ru_alloc_full_size(st->bw) : u->ru_size;
            a->ru_index[p] = passes && mode == 7 ? 0u : (uint8_t)u->ru_index;
            a->pass[p] = (uint8_t)pass;
        }
        if (!passes && (mode == 0 || mode == 5)) {
            // Clears the pattern's bit before setting it, since a shared area may hold an older
            // value: cc_bits 0b011 with p 1 and content channel 0 becomes 0b001.
            a->cc_bits = (uint8_t)((a->cc_bits & ~bit) | (u->cc ? bit : 0u));
            a->cc_pos[p] = u->cc_pos;
        }
        if (!passes && (mode <= 1 || mode == 4 || mode == 5))
            a->resp_rix[p] = u->rix, a->resp_flags[p] = u->rc_flags;
        a->pat_mask |= (uint16_t)bit;
        r->pat_mask_mode[mode] |= (uint16_t)bit;
        r->pat_mask |= (uint16_t)bit;
        // The passes path sets the state itself, once all patterns are done.
        if (!passes)
            a->state = 3;
    }
}

// Gives each candidate the patterns its capabilities allow. The passes path needs these masks to
// count its users when no single-pass mode has run in this request; after a single-pass mode the
// masks hold the patterns actually served and must not be widened.
void ul_pattern_masks(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_result *res, uint32_t set)
{
    for (uint32_t k = 0; k < in->pats.n_order && k < RU_PATS; k++) {
        const uint32_t n = in->pats.order[k];
        if (n >= RU_PATS || !(set & (1u << n)))
            continue;
        // cap_bit is a full byte, and shifting a 32-bit value by 32 or more is undefined, so a
        // pattern naming such a bit gets no users.
        const uint32_t cap = in->pats.pat[n].cap_bit;
        for (ru_candidate *c = cands->first; c != nullptr; c = c->next)
            if (cap < 32 && (c->ru->cap_bitmap & (1u << cap))) {
                c->ru->pat_mask |= (uint16_t)(1u << n);
                res->pat_mask |= (uint16_t)(1u << n);
            }
    }
    ctx->pat_masks_done = 1;
}

// Tells whether a candidate counts among those a pattern must serve in the passes path. Modes
// without a capability condition count everyone.
bool takes_part(const ru_candidate *c, uint32_t mode, const ru_input *in)
{
    const uint32_t caps = c->ru->caps;
    if (mode == 3 && (in->flags & RU_F_MODE3_CAP_ONLY))
        return (caps & RU_CAP_MODE3) != 0;
    if (mode == 8)
        return (caps & RU_CAP_MODE8) != 0;
    if (mode == 4 && (in->flags & (RU_F_MODE4_PASSES | RU_F_MODE4_PASSES_B)))
        return (caps & RU_CAP_MODE4) != 0;
    return true;
}

// The patterns a mode works on. Method 2, the static slot, is confined to the pattern tried first,
// because the slot was matched against that pattern's bandwidth only; with no usable pattern the
// set is empty.
uint32_t pattern_set(const ru_alloc_ctx *ctx, const ru_input *in)
{
    if (ctx->method != 2)
        return in->pats.pat_mask;
    const int32_t f = ru_alloc_first_pattern(&in->pats, in->pats.pat_mask);
    return f >= 0 ? 1u << f : 0u;
}

// Serves each pattern in repeated passes until nobody remains or the passes run out, and keeps a
// pattern only if all its counted users were served. In mode 2, with three passes of four users,
// 10 users go 10, 6, 2, 0 and the pattern stays; 14 users end with 2 left and the pattern is
// removed.
uint32_t run_passes(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped, ru_result *res)
{
    const uint32_t mode = ctx->mode;
    uint32_t set = pattern_set(ctx, in);
    if (!ctx->pat_masks_done)
        ul_pattern_masks(ctx, in, cands, res, set);
    uint32_t passes = ru_alloc_passes_per_mode(mode);
    // A nonzero pass_limit cuts mode 3 to one pass whatever its value, so patterns that need more
    // are lost.
    if (mode == 3 && g_ru_alloc_cfg.pass_limit != 0)
        passes = 1;
    ru_alloc_state *st = &ctx->state;
    for (uint32_t k = 0; k < in->pats.n_order && k < RU_PATS; k++) {
        const uint32_t p = in->pats.order[k];
        if (p >= RU_PATS || !(set & (1u << p)))
            continue;
        // Users still to be served under this pattern, judged by the masks of the earlier modes or
        // of ul_pattern_masks.
        uint32_t remaining = 0;
        for (const ru_candidate *c = cands->first; c != nullptr; c = c->next)
            if ((c->ru->pat_mask & (1u << p)) && takes_part(c, mode, in))
                remaining++;
        uint32_t pass = 0;
        for (; pass < passes && remaining != 0; pass++) {
            ru_alloc_mcs_grouping(ctx, st, cands, p, in, cands->count);
            st->pass = (uint8_t)pass;
            // Avoids leaving one user alone for the next pass at 160 MHz: with 5 remaining and 4
            // admitted, one is held back, so the passes serve 3 and 2. At least two users stay in
            // the current pass.
            if (in->gen == RU_GEN_HE && mode == 2 && st->bw == 3 && st->n_users > 2 && remaining - st->n_users == 1)
                st->n_users--;
            if (st->n_users == 0)
                break;
            ru_alloc_pattern_run(ctx, st);
            writeback(ctx, st, p, pass, true);
            uint32_t served = 0;
            for (uint32_t i = 0; i < st->n_placed; i++)
                served += st->placed[i]->ru_index >= 0 ? 1u : 0u;
            // A pass that places nobody ends the pattern. The users left over then remove it from
            // the set below.
            if (served == 0)
                break;
            // Clamped at zero, because the subtraction is unsigned and would wrap if more users
            // were placed than were counted.
            remaining = served >= remaining ? 0 : remaining - served;
        }
        // The breaks skip the increment, so pass is the number of passes that placed someone.
        if (mode == 2)
            res->passes_m2[p] = (uint8_t)pass;
        if (mode == 3)
            res->passes_m3[p] = (uint8_t)pass;
        if (remaining != 0)
            set &= ~(1u << p);
    }
    for (ru_candidate *c = cands->first; c != nullptr; c = c->next)
        if (c->ru->pat_mask_mode[mode] != 0)
            c->ru->area[ru_alloc_area_of_mode(mode)].state = 3;
    // Also removes result patterns that were never in the set, as under method 2, where only one
    // pattern remains.
    uint32_t mask = res->pat_mask & set;
    if (ctx->method != 2)
        mask &= ru_alloc_pattern_feasible(ctx, res, cands, in);
    // NO_PATTERN is returned only when patterns are lost here. If the result mask was already 0,
    // nothing changes and the mode ends with RU_ALLOC_OK.
    if (mask != res->pat_mask) {
        ru_alloc_pattern_reduce(res, cands, dropped, mask, mode);
        if (mask == 0) {
            ctx->no_pattern[mode]++;
            return RU_ALLOC_NO_PATTERN;
        }
    }
    // The power step finalises the users' rates, so it has to come before the durations. Here both
    // run after the reduction and cover only the surviving patterns and users.
    ru_alloc_ul_power_step(ctx, in, cands, res);
    ru_alloc_dyn_ppdu_duration(in, cands, mode, res);
    return RU_ALLOC_OK;
}

}  // namespace

ru_alloc_cfg g_ru_alloc_cfg = k_cfg_default;

// Restores every field, the feature bits included. Static slots and equal-split switches live in
// the context and are not touched.
void ru_alloc_cfg_reset(void) { g_ru_alloc_cfg = k_cfg_default; }

// last_next points into the list object itself, so a ru_cand_list must not be copied by value: the
// copy of an empty list would append into the original. Move entries between lists instead.
void ru_cand_list_init(ru_cand_list *l)
{
    l->first = nullptr;
    l->last_next = &l->first;
    l->count = 0;
}

// Works for empty and filled lists alike, because last_next is the address of either first or the
// tail's next. A candidate has a single next field and can be on one list at a time, so it must be
// unlinked before it is appended elsewhere.
void ru_cand_list_append(ru_cand_list *l, ru_candidate *c)
{
    c->next = nullptr;
    *l->last_next = c;
    l->last_next = &c->next;
    l->count++;
}

ru_alloc_ctx *ru_alloc_attach(wal_pdev *pdev)
{
    ru_alloc_ctx *ctx = static_cast<ru_alloc_ctx *>(
        cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(ru_alloc_ctx), alignof(ru_alloc_ctx)));
    if (ctx == nullptr)
        return nullptr;
    // Zeroing leaves all static slots and equal-split switches off and the counters at 0.
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    ctx->pdev = pdev;
    ctx->category = 2;
    // Without a pdev one receive chain is assumed.
    ctx->n_rx_chains = pdev != nullptr ? (uint32_t)__builtin_popcount(pdev->rx_chainmask) : 1u;
    ctx->work48 = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 48, 4));
    return ctx;
}

// A mode past the table records an error trace and is answered as downlink.
uint32_t ru_alloc_mode_is_ul(uint32_t mode)
{
    static const uint8_t k_ul[RU_MODES] = {0, 1, 1, 1, 1, 0, 1, 1, 1};
    if (mode >= RU_MODES) {
        cmnos_error_trace_record();
        return 0;
    }
    return k_ul[mode];
}

uint32_t ru_alloc_passes_per_mode(uint32_t mode)
{
    static const uint8_t k_passes[RU_MODES] = {1, 1, 3, 4, 1, 4, 4, 4, 4};
    // Mode 0 has no passes and is treated like a mode past the table: an error trace and one pass.
    if (mode == 0 || mode >= RU_MODES) {
        cmnos_error_trace_record();
        return 1;
    }
    return k_passes[mode];
}

// Returns the last entry of the bandwidth, not the first: entries with bw 3, 2, 2 searched for 2
// give index 2. No match gives -1.
int32_t ru_alloc_pattern_find(const ru_pat_block *b, uint32_t bw)
{
    int32_t found = -1;
    for (uint32_t i = 0; i < b->n_pat && i < RU_PATS; i++)
        if (b->pat[i].bw == bw)
            found = (int32_t)i;
    return found;
}

// Scans from the back, the same direction as ru_alloc_run_patterns, so both agree on which pattern
// comes first. With order {0, 2, 1} and mask 0b101, pattern 1 is not in the mask and 2 is
// returned.
int32_t ru_alloc_first_pattern(const ru_pat_block *b, uint32_t mask)
{
    for (int32_t k = (int32_t)(b->n_order < RU_PATS ? b->n_order : RU_PATS) - 1; k >= 0; k--)
        if (b->order[k] < RU_PATS && (mask & (1u << b->order[k])))
            return b->order[k];
    return -1;
}

// Also the range check for ru_alloc_method, which indexes static_slot by generation and mode only
// after this has returned nonzero.
uint32_t ru_alloc_static_ru_enabled(const ru_alloc_ctx *ctx, uint32_t mode, uint32_t gen)
{
    if (ctx == nullptr || mode >= RU_MODES || gen > RU_GEN_EHT)
        return 0;
    return ctx->static_slot[gen][mode].enabled;
}

// Picks the sizing method in rising precedence: the request flags, then equal split, which forces
// 3, then a matching static slot, which forces 2.
uint32_t ru_alloc_method(const ru_alloc_ctx *ctx, const ru_input *in, uint32_t mode)
{
    uint32_t m = 3;
    // RU_F_METHOD1 wins when both method flags are set; with neither, the method is 0.
    if (mode == 0 || mode == 1)
        m = (in->flags & RU_F_METHOD1) ? 1u : (in->flags & RU_F_METHOD3) ? 3u : 0u;
    else if (mode == 3)
        m = RU_FEAT(22) ? 0u : (in->flags & RU_F_MODE3_METHOD0) ? 0u : 3u;
    // The mode test guards equal_split against an index past its end.
    if ((mode < RU_MODES && ctx->equal_split[mode]) || RU_FEAT(0))
        m = 3;
    if (ru_alloc_static_ru_enabled(ctx, mode, in->gen)) {
        const int32_t f = ru_alloc_first_pattern(&in->pats, in->pats.pat_mask);
        // A slot configured for another bandwidth than that of the pattern tried first is ignored,
        // and the method chosen above stands.
        if (f >= 0 && in->pats.pat[f].bw == ctx->static_slot[in->gen][mode].bw)
            m = 2;
    }
    return m;
}

uint32_t ru_alloc_large_mru_allowed(uint32_t method, uint32_t gen)
{
    return gen == RU_GEN_EHT && RU_FEAT(25) && method != 2 ? 1u : 0u;
}

// Only modes 0 and 1 depend on large_mru, so the caller must update that field first. With feature
// bit 13 set, mode 0 gives 4 with large MRUs and 0 without; with it clear, 3 and 1.
uint32_t ru_alloc_category(const ru_alloc_ctx *ctx, uint32_t mode)
{
    const uint32_t lm = ctx->large_mru;
    if (mode >= 5 && mode <= 8)
        return 1;
    if (mode >= 2 && mode <= 4)
        return 0;
    if (mode == 0)
        return RU_FEAT(13) ? (lm ? 4u : 0u) : (lm ? 3u : 1u);
    if (mode == 1)
        return RU_FEAT(14) ? 2u : (lm ? 4u : 0u);
    return 2;
}

// Narrows the result to mask and moves to dropped every candidate that this mode serves in none of
// the patterns left, even if another mode serves it. With mask 0b101, a user whose mode mask is
// 0b010 is dropped and one with 0b110 is kept with 0b100. Mask 0 drops everyone; a mask equal to
// the present one changes nothing.
void ru_alloc_pattern_reduce(ru_result *res, ru_cand_list *cands, ru_cand_list *dropped, uint32_t mask, uint32_t mode)
{
    if (res->pat_mask == mask)
        return;
    // Kept users are gathered aside, since appending them to the list being emptied would never
    // end.
    ru_cand_list keep;
    ru_cand_list_init(&keep);
    while (ru_candidate *c = list_pop(cands)) {
        ru_peer_rec *r = c->ru;
        if (mask != 0 && (r->pat_mask_mode[mode] & mask)) {
            r->pat_mask_mode[mode] &= (uint16_t)mask;
            r->pat_mask &= (uint16_t)mask;
            r->area[ru_alloc_area_of_mode(mode)].pat_mask &= (uint16_t)mask;
            ru_cand_list_append(&keep, c);
        } else {
            // A dropped user's masks are not cleared, so membership of the list, not the masks,
            // tells who is served.
            ru_cand_list_append(dropped, c);
        }
    }
    list_move_all(&keep, cands);
    res->pat_mask = (uint16_t)mask;
}

uint32_t ru_alloc_run_patterns(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped,
                               ru_result *res)
{
    const uint32_t mode = ctx->mode;
    // Set before any pattern runs, so that a later passes mode builds on the patterns served here
    // and not on bare capabilities.
    ctx->pat_masks_done = 1;
    if (RU_FEAT(12))
        return ru_alloc_ftm(ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u, in, cands, dropped, res);
    const uint32_t set = pattern_set(ctx, in), n_listed = cands->count;
    ru_alloc_state *st = &ctx->state;
    // Goes from the last listed pattern to the first, with the count clamped to the array; an
    // empty order starts at -1 and runs no pattern.
    for (int32_t k = (int32_t)(in->pats.n_order < RU_PATS ? in->pats.n_order : RU_PATS) - 1; k >= 0; k--) {
        const uint32_t p = in->pats.order[k];
        if (p >= RU_PATS || !(set & (1u << p)))
            continue;
        if (cands->first == nullptr)
            break;
        ru_alloc_mcs_grouping(ctx, st, cands, p, in, n_listed);
        if (st->n_users == 0)
            continue;
        ru_alloc_pattern_run(ctx, st);
        uint32_t placed = 0;
        for (uint32_t i = 0; i < st->n_placed; i++)
            placed += st->placed[i]->ru_index >= 0 ? 1u : 0u;
        // A pattern that places nobody never gets its bit in the result.
        if (placed == 0)
            continue;
        // Only the two downlink modes carry RU allocation signalling.
        if (mode == 0 || mode == 5)
            ru_alloc_he_sig_plan(st, &res->sig[p], in->gen);
        writeback(ctx, st, p, st->pass, false);
        res->pat_mask |= (uint16_t)(1u << p);
    }
    // Sorts everyone afresh. Users dropped by an earlier mode are tested again too, and pat_mask
    // gathers all modes, so a user served only by an earlier mode stays listed.
    list_move_all(cands, dropped);
    ru_cand_list back;
    ru_cand_list_init(&back);
    while (ru_candidate *c = list_pop(dropped)) {
        if (c->ru->pat_mask & res->pat_mask)
            ru_cand_list_append(cands, c);
        else
            ru_cand_list_append(&back, c);
    }
    list_move_all(&back, dropped);
    ru_alloc_ul_power_step(ctx, in, cands, res);
    ru_alloc_dyn_ppdu_duration(in, cands, mode, res);
    if (cands->first == nullptr) {
        ctx->nothing[mode]++;
        return RU_ALLOC_NONE;
    }
    // A static allocation is accepted as configured, without the feasibility test.
    if (ctx->method == 2)
        return RU_ALLOC_OK;
    // Unlike in run_passes, feasibility is judged after the durations of this mode have been
    // written to the result.
    const uint32_t mask = res->pat_mask & ru_alloc_pattern_feasible(ctx, res, cands, in);
    if (mask != res->pat_mask) {
        ru_alloc_pattern_reduce(res, cands, dropped, mask, mode);
        if (mask == 0) {
            ctx->no_pattern[mode]++;
            return RU_ALLOC_NO_PATTERN;
        }
    }
    return RU_ALLOC_OK;
}

// Returns the status of the first mode that failed, or RU_ALLOC_OK, also when no mode was
// requested. The caller must pass a cleared result, because pattern bits are only ever added to it
// before a reduction.
uint32_t ru_alloc(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped, ru_result *res)
{
    g_last_in = in;
    g_last_res = res;
    // Whatever the caller had on the dropped list is forgotten.
    ru_cand_list_init(dropped);
    ctx->gen = in->gen;
    ctx->pat_masks_done = 0;
    ctx->round_down = 0;
    // The write-back only adds bits, so old ones would pass for service in this request. Sizes,
    // indexes and rates are not cleared and mean something only where the pattern bit is set.
    for (ru_candidate *c = cands->first; c != nullptr; c = c->next) {
        ru_peer_rec *r = c->ru;
        r->pat_mask = 0;
        memset(r->pat_mask_mode, 0, sizeof(r->pat_mask_mode));
        for (uint32_t a = 0; a < RU_AREAS; a++)
            r->area[a].pat_mask = 0, r->area[a].state = 0;
    }
    if (RU_FEAT(7))
        dump_request(ctx, in, cands);
    static const uint8_t k_order[RU_MODES] = {5, 0, 1, 4, 3, 2, 6, 7, 8};
    uint32_t status = RU_ALLOC_OK;
    for (uint32_t i = 0; i < RU_MODES && status == RU_ALLOC_OK; i++) {
        const uint32_t mode = k_order[i];
        if (!(in->flags & mode_flag(mode))) {
            // Marks the area as not requested. Mode 6 shares it but runs later, so its state 3
            // replaces this 1 for the users it serves.
            if (mode == 2)
                for (ru_candidate *c = cands->first; c != nullptr; c = c->next)
                    c->ru->area[ru_alloc_area_of_mode(2)].state = 1;
            continue;
        }
        ctx->mode = mode;
        // The order matters: the large-MRU choice needs the method, the category needs the
        // large-MRU choice, and round_down needs the category.
        ctx->method = ru_alloc_method(ctx, in, mode);
        // Mode 5 leaves the field as it stands, since its category is 1 either way.
        if (mode != 5)
            ctx->large_mru = ru_alloc_large_mru_allowed(ctx->method, in->gen);
        ctx->category = ru_alloc_category(ctx, mode);
        // Mode 1 always rounds down. Mode 0 does so with categories 0 and 4, which it gets only
        // with feature bit 13 set.
        ctx->round_down = mode == 1 || ((mode == 5 || mode == 0) && (ctx->category == 0 || ctx->category == 4));
        if (single_pass(mode, in)) {
            // The comparison of serving few against serving all is made for the basic trigger mode
            // under method 1 only; it takes the place of the plain single-pass run.
            if (mode == 1 && ctx->method == 1 && RU_FEAT(10))
                status = ru_alloc_m_vs_n(ctx, in, cands, dropped, res);
            else
                status = ru_alloc_run_patterns(ctx, in, cands, dropped, res);
        } else {
            status = run_passes(ctx, in, cands, dropped, res);
        }
    }
    // Failed requests are logged as well, with their status.
    if (RU_FEAT(7))
        dump_result(ctx, in, cands, dropped, res, status);
    return status;
}
