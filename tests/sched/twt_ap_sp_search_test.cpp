/*
 * The TWT AP's side of the scheduler's SP tracking: which of a peer's
 * sessions are gathered (individual first, at most the per-peer records,
 * the rest counted without stopping), and the SP search over them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/twt_ap.h"

namespace {

struct peer_rig {
    twt_ap_vdev tv{};
    twt_peer tp{};
    std::vector<twt_ap_twt_session_t> ind;
    std::vector<twt_ap_btwt_session_t> bc;

    /* n individual sessions (paused: the indexes given), m broadcast
     * sessions of the vdev, the peer a member of those in member. */
    peer_rig(uint32_t n, std::vector<uint32_t> paused, uint32_t m, uint32_t member) : ind(n), bc(m)
    {
        tp.tvdev = &tv;
        for (uint32_t i = 0; i < n; i++) {
            ind[i].session_id = (uint8_t)i;
            ind[i].next_sp_start = 1000u * (i + 1);
            ind[i].wake_dura_us = 100;
            ind[i].wake_intvl_us = 102400;
            ind[i].peer_next = i + 1 < n ? &ind[i + 1] : nullptr;
        }
        for (uint32_t p : paused)
            ind[p].state_flags |= TWT_SESS_SF_PAUSED;
        tp.sess_head = n != 0 ? &ind[0] : nullptr;
        for (uint32_t i = 0; i < m; i++) {
            bc[i].btwt_id = (uint8_t)(i % TWT_BTWT_IDS);
            bc[i].cur.target_wake_time = 500000u + i;
            bc[i].cur.wake_dura_us = 200;
            bc[i].cur.wake_intvl_us = 51200;
            bc[i].vdev_next = i + 1 < m ? &bc[i + 1] : nullptr;
        }
        tv.btwt_head = m != 0 ? &bc[0] : nullptr;
        tp.btwt_member_bitmap = member;
    }
};

/* A station in more sessions than the records hold keeps the first ones,
 * individual sessions first; the others are counted, the image goes on. */
TEST(TwtApSessions, TheFirstSessionsAreGatheredAndTheRestCounted)
{
    struct row {
        uint32_t ind;
        std::vector<uint32_t> paused;
        uint32_t bc, member;
        uint32_t kept, dropped, first_bc_id;
    } rows[] = {
        {3, {1}, 10, 0x3FDu, 8, 3, 0},      /* 2 individual + 9 memberships */
        {0, {}, 32, 0xFFFFFFFFu, 8, 24, 0}, /* every broadcast id */
        {2, {}, 4, 0x0u, 2, 0, 0xFF},       /* no memberships */
        {9, {}, 0, 0, 8, 1, 0xFF},          /* only individual sessions */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.ind << "+" << r.bc);
        peer_rig g(r.ind, r.paused, r.bc, r.member);
        const uint32_t before = ap_twt_sessions_dropped();
        const int traces = cmnos_error_trace_get()->index;
        twt_ap_sess_ent ents[MAX_TWT_SESSION_PER_STA + 1] = {};
        ents[MAX_TWT_SESSION_PER_STA].next_sp = 0xABCDu; /* past the records */
        uint32_t uniform = 0, dropped = 0xFFFFu;
        const uint32_t n = ap_twt_peer_sessions(&g.tp, ents, MAX_TWT_SESSION_PER_STA, &uniform, &dropped);
        EXPECT_EQ(n, r.kept);
        EXPECT_EQ(dropped, r.dropped);
        EXPECT_EQ(ap_twt_sessions_dropped() - before, r.dropped);
        /* The trace ring's index wraps after its last entry. */
        const int ring = (int)CMNOS_ERROR_TRACE_ENTRIES;
        EXPECT_EQ(((cmnos_error_trace_get()->index - traces) % ring + ring) % ring, r.dropped != 0 ? 1 : 0);
        EXPECT_EQ(ents[MAX_TWT_SESSION_PER_STA].next_sp, 0xABCDu);
        EXPECT_EQ(uniform, 1u);
        /* Individual sessions come first, unpaused, in the peer's order. */
        uint32_t i = 0;
        for (const twt_ap_twt_session_t &s : g.ind)
            if ((s.state_flags & TWT_SESS_SF_PAUSED) == 0 && i < n) {
                EXPECT_EQ(ents[i].s, &s);
                EXPECT_EQ(ents[i].bs, nullptr);
                i++;
            }
        if (r.first_bc_id != 0xFF && i < n) {
            ASSERT_NE(ents[i].bs, nullptr);
            EXPECT_EQ(ents[i].bs->btwt_id, r.first_bc_id);
            EXPECT_EQ(ents[i].next_sp, ents[i].bs->cur.target_wake_time);
        }
    }
}

TEST(TwtApSessions, SpSearch)
{
    const twt_ap_sess_ent ents[] = {
        {10000, 1000, 100000, nullptr, nullptr},  /* 0: [10000, 11000) every 100000 */
        {10500, 2000, 0, nullptr, nullptr},       /* 1: [10500, 12500) once */
        {~0ull - 500, 1000, 7, nullptr, nullptr}, /* 2: would end past 2^64 */
    };
    struct row {
        uint64_t after;
        uint32_t starting;
        int32_t idx;
        uint64_t start, end;
    } rows[] = {
        {9000, 0, 0, 10000, 11000},
        {10999, 0, 0, 10000, 11000}, /* still running */
        {11000, 0, 1, 10500, 12500}, /* 0 ended, 1 runs */
        {10000, 1, 0, 10000, 11000}, /* starting at or after */
        {10001, 1, 1, 10500, 12500},
        {12500, 0, 0, 110000, 111000}, /* 1 is over for good, 0 moves on */
        {12500, 1, 0, 110000, 111000},
        {110001, 1, 0, 210000, 211000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.after);
        uint64_t s = 0, e = 0;
        EXPECT_EQ(ap_twt_sp_search(ents, 3, r.after, r.starting, &s, &e), r.idx);
        if (r.idx >= 0) {
            EXPECT_EQ(s, r.start);
            EXPECT_EQ(e, r.end);
        }
    }
    /* An SP that would end past 2^64 µs is never returned. */
    uint64_t s = 0, e = 0;
    EXPECT_EQ(ap_twt_sp_search(&ents[2], 1, 0, 0, &s, &e), -1);
    EXPECT_EQ(ap_twt_sp_search(&ents[2], 1, 0, 1, &s, &e), -1);
    EXPECT_EQ(ap_twt_sp_search(ents, 0, 0, 0, &s, &e), -1);
}

}  // namespace
