/*
 * Builders for the RU allocator's records: candidates with their peer RU
 * records at an HE or EHT rate, requests with pattern entries, and a
 * context as the scheduler's pdev attach leaves it.  The allocator is a
 * set of plain functions: tests call it directly on the test thread.
 */
#pragma once

#include <cstring>
#include <vector>

#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/ru_alloc.h"
#include "sched/ru_alloc_testing.h"
#include "wal/wal_rate.h"

struct RuAllocRig {
    ru_alloc_ctx ctx{};
    ru_input in{};
    ru_result res{};
    ru_cand_list cands{}, dropped{};
    ru_candidate cand[20]{};
    ru_peer_rec peer[20]{};
    uint32_t n = 0;

    explicit RuAllocRig(uint32_t gen = RU_GEN_HE)
    {
        ru_alloc_cfg_reset();
        ctx.category = 2;
        ctx.gen = gen;
        in.gen = gen;
        in.ppdu_time = 2000;
        ru_cand_list_init(&cands);
        ru_cand_list_init(&dropped);
    }
    /* A test's changes to the allocator's configuration end with its rig. */
    ~RuAllocRig() { ru_alloc_cfg_reset(); }
    RuAllocRig(const RuAllocRig &) = delete;
    RuAllocRig &operator=(const RuAllocRig &) = delete;
    /* Pattern entry idx of bandwidth bw over chan_mask, listed and allowed. */
    void pattern(uint32_t idx, uint32_t bw, uint32_t chan_mask)
    {
        in.pats.pat[idx].bw = (uint8_t)bw;
        in.pats.pat[idx].chan_mask = (uint16_t)chan_mask;
        in.pats.pat[idx].cap_bit = 0;
        in.pats.pat_mask |= (uint16_t)(1u << idx);
        in.pats.order[in.pats.n_order++] = (uint8_t)idx;
        if (in.pats.n_pat <= idx)
            in.pats.n_pat = (uint8_t)(idx + 1);
    }
    static uint16_t rate(uint32_t gen, uint32_t mcs, uint32_t bw, uint32_t nss_minus_1 = 0)
    {
        return rt_code_to_index(
            wal_rc_make(gen == RU_GEN_EHT ? WAL_RATE_PREAMBLE_EHT : WAL_RATE_PREAMBLE_HE, nss_minus_1, mcs), bw);
    }
    /* A candidate with queued bytes at MCS mcs on every pattern; bw_cap
     * the peer's bandwidth capability. */
    ru_candidate *add(uint32_t bytes, uint32_t mcs, uint32_t bw_cap = 4)
    {
        ru_peer_rec *r = &peer[n];
        *r = ru_peer_rec{};
        r->rate_series = 1;
        r->aid = (uint16_t)(n + 1);
        r->bw_cap = (uint8_t)bw_cap;
        r->allowed_pat_mask = 0x1F;
        r->cap_bitmap = 1;
        r->ul_q_est = bytes + 82;
        r->caps = RU_CAP_MCS1011_SMALL;
        for (uint32_t p = 0; p < RU_PATS; p++) {
            const uint32_t bw = in.pats.pat[p].bw;
            r->rix[p] = rate(in.gen, mcs, bw);
            r->rc_flags[p] = (bw << WAL_RC_FLAG_BW_SHIFT) | (WAL_RATE_GI_0_8 << WAL_RC_FLAG_GI_SHIFT);
        }
        ru_candidate *c = &cand[n++];
        *c = ru_candidate{};
        c->qos_weight = 1.0f;
        c->queue_depth = bytes;
        c->ru = r;
        ru_cand_list_append(&cands, c);
        return c;
    }
    uint32_t run() { return ru_alloc(&ctx, &in, &cands, &dropped, &res); }
    /* c placed by mode in pattern p on RU (size, index) at MCS mcs, as the
     * mode's placement leaves it for the power step. */
    void place(ru_candidate *c, uint32_t mode, uint32_t p, uint32_t size, uint32_t index, uint32_t mcs)
    {
        ru_peer_rec *r = c->ru;
        ru_area *a = &r->area[ru_alloc_area_of_mode(mode)];
        r->pat_mask_mode[mode] |= (uint16_t)(1u << p);
        a->ru_size[p] = (uint16_t)size;
        a->ru_index[p] = (uint8_t)index;
        a->resp_rix[p] = rate(in.gen, mcs, in.pats.pat[p].bw);
        res.pat_mask |= (uint16_t)(1u << p);
    }
    /* Runs the power step of mode. */
    void power_step(uint32_t mode)
    {
        ctx.mode = mode;
        ru_alloc_ul_power_step(&ctx, &in, &cands, &res);
    }
    static ru_area &area(ru_candidate *c, uint32_t mode) { return c->ru->area[ru_alloc_area_of_mode(mode)]; }
    bool listed(const ru_candidate *c) const
    {
        for (const ru_candidate *x = cands.first; x != nullptr; x = x->next)
            if (x == c)
                return true;
        return false;
    }
    bool was_dropped(const ru_candidate *c) const
    {
        for (const ru_candidate *x = dropped.first; x != nullptr; x = x->next)
            if (x == c)
                return true;
        return false;
    }
};

/* Log records with this format written since seq. */
inline uint32_t ru_log_count(uint32_t seq, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            n++;
    }
    return n;
}
