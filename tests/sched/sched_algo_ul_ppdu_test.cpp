/*
 * The uplink PPDU count of an uplink OFDMA or BSRP result, whether it may
 * send several PPDUs, and the combined BSRP's candidates and bandwidths.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/log/wlan_log_mem.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_algo_ul_ppdu.h"
#include "tests/support/ul_report.h"
#include "wal/wal_peer.h"

namespace {

TEST(SchedUlPpdu, TheCountDividesTheUplinkTimeByTheTxop)
{
    struct row {
        uint32_t req_us, txop_us, max, cap, expect;
    };
    const row rows[] = {
        {10000, 2500, 15, 3, 3}, /* four fit, the cap keeps three */
        {2000, 2500, 15, 3, 1},  /* below one TXOP: still one */
        {5000, 2500, 15, 3, 2},
        {10000, 2500, 2, 3, 2}, /* the result's own maximum */
        {10000, 0, 15, 3, 1},   /* no TXOP: one, never a division by zero */
        {0, 2500, 15, 3, 1},
        {65535, 1, 0xFFFF, 7, 7},
    };
    for (const row &r : rows)
        EXPECT_EQ(sched_algo_ul_ppdu_count_of(r.req_us, r.txop_us, r.max, r.cap), r.expect)
            << r.req_us << "/" << r.txop_us;
}

TEST(SchedUlPpdu, SeveralPpdusOnlyForUplinkOfdmaWithinTheLimits)
{
    sched_ul_ppdu_reset();
    struct row {
        const char *what;
        uint32_t mode, users, txq, hflags;
        uint8_t multi_on;
        uint32_t expect;
    };
    const row rows[] = {
        {"two users of UL OFDMA", 8, 2, 8, 0, 1, 1},
        {"mode 9", 9, 3, 9, 0, 1, 1},
        {"BSRP modes count one", 10, 2, 8, 0, 1, 0},
        {"the option off", 8, 2, 8, 0, 0, 0},
        {"more users than the limit", 8, 9, 8, 0, 1, 0},
        {"queues 13 to 15", 8, 2, 13, 0, 1, 0},
        {"a result held to one PPDU", 8, 2, 8, 1u << 29, 1, 0},
    };
    for (const row &r : rows) {
        sched_ul_ppdu_cfg_get()->multi_ul_on = r.multi_on;
        sched_txq_ctxt q{};
        q.txq_id = (uint8_t)r.txq;
        auto res = std::make_unique<sch_result>();
        res->tx_mode = r.mode;
        res->num_users = (uint8_t)r.users;
        res->hflags = r.hflags;
        EXPECT_EQ(sched_algo_ul_multi_ppdu_ok(&q, nullptr, res.get()), r.expect) << r.what;
    }
    sched_ul_ppdu_reset();
}

sched_bsrp_result bsrp(uint32_t users, uint16_t usable, uint8_t pri_max_bw, bool su = false)
{
    sched_bsrp_result r{};
    r.num_users = (uint8_t)users;
    r.tx_mode = 10;
    r.usable_mask = usable;
    r.num_bws = 5;
    r.primary_max_bw = pri_max_bw;
    r.primary_su = su ? 1u : 0u;
    r.primary_bw = pri_max_bw;
    for (uint32_t i = 0; i < users && i < SCHED_BSRP_USERS; i++) {
        r.peer[i] = reinterpret_cast<wal_peer *>(0x1000u + 0x100u * i);
        r.user_bw_mask[i] = 0x1F;
    }
    return r;
}

TEST(SchedUlBsrp, CandidatesAndBandwidthsDecideTheCombinedBsrp)
{
    sched_ul_ppdu_reset();
    struct row {
        const char *what;
        uint32_t candidates;
        sched_bsrp_result r;
        uint16_t drop_mask; /* users whose RU lacks the chosen bandwidth */
        uint32_t expect, users_left;
    };
    const row rows[] = {
        {"three candidates are never combined", 3, bsrp(3, 0x7, 2), 0, 3, 0},
        {"four on the primary's bandwidth", 4, bsrp(4, 0x7, 2), 0, 0, 4},
        {"widest usable 80 MHz against a 40 MHz primary", 4, bsrp(4, 0x7, 1), 0, 3, 0},
        {"an SU primary takes its own bandwidth", 4, bsrp(4, 0x7, 1, true), 0, 0, 4},
        {"users without the bandwidth are dropped", 4, bsrp(4, 0x7, 2), 0x5, 0, 2},
        {"every user dropped", 4, bsrp(4, 0x7, 2), 0xF, 3, 0},
        {"nothing usable", 4, bsrp(4, 0x0, 2), 0, 3, 0},
    };
    for (const row &x : rows) {
        sched_bsrp_result r = x.r;
        for (uint32_t i = 0; i < SCHED_BSRP_USERS; i++)
            if (x.drop_mask & (1u << i))
                r.user_bw_mask[i] = (uint16_t)(r.user_bw_mask[i] & ~(1u << 2));
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(sched_algo_freq_bsrp_build(&r, x.candidates), x.expect) << x.what;
        EXPECT_EQ(r.num_users, x.users_left) << x.what;
        for (uint32_t i = r.num_users; i < SCHED_BSRP_USERS; i++)
            EXPECT_EQ(r.peer[i], nullptr) << x.what;
        const bool mismatch = x.expect == 3 && x.r.usable_mask != 0 && x.candidates >= 4 && x.drop_mask == 0;
        EXPECT_EQ(ul_report::log_count(seq,
                                       "freq_bsrp_dbg - Non-SU TX mode -Max BW mismatch - all users dropped, "
                                       "tx_ppdu_max_bw = %d, bw = %d"),
                  mismatch ? 1u : 0u)
            << x.what;
    }
    /* The kept users stay in their order. */
    sched_bsrp_result r = bsrp(4, 0x7, 2);
    wal_peer *third = r.peer[2];
    r.user_bw_mask[0] = r.user_bw_mask[1] = 0x3;
    EXPECT_EQ(sched_algo_freq_bsrp_build(&r, 4), 0u);
    EXPECT_EQ(r.peer[0], third);
    EXPECT_EQ(r.chosen_mask, 1u << 2);
}

/* BSRP candidates of a combined-BSRP list, one per peer, each with the
 * widest bandwidth index its peer supports. */
struct comb_list {
    sched_cand_node node[6]{};
    sched_cand_list l{};
    comb_list(uint32_t mode, std::initializer_list<uint8_t> bws)
    {
        l.head = nullptr;
        l.tail = &l.head;
        uint32_t i = 0;
        for (uint8_t bw : bws) {
            sched_cand_node &n = node[i];
            n.peer = reinterpret_cast<wal_peer *>(0x2000u + 0x100u * i);
            n.tidq = reinterpret_cast<wal_tid *>(0x9000u + 0x40u * i);
            n.bw_class = bw;
            sched_cand_list_append(&l, &n);
            i++;
        }
        l.tx_mode = mode;
    }
};

/* The frequency-domain combination of a built result with the BSRP
 * candidates: the result's bandwidths and the candidates' decide the
 * subchannel pattern, the result's BSRP record takes the users the
 * allocation keeps with their own TIDs; a refusal leaves it empty. */
TEST(SchedUlBsrp, ABuiltResultTakesTheCombinedBsrpUsersAndTheirPattern)
{
    sched_ul_ppdu_reset();
    sched_freq_bsrp_reset();
    struct row {
        const char *what;
        uint32_t list_mode;
        std::initializer_list<uint8_t> bws;
        uint8_t res_bw_mask, res_users, seq_type;
        uint32_t expect;
        uint16_t pattern;      /* the users' subchannels */
        uint32_t dropped_user; /* the candidate left out, 99 none */
    };
    const row rows[] = {
        {"four 80 MHz candidates beside an 80 MHz SU primary", 11, {2, 2, 2, 2}, 0x7, 1, 0, 4, 0xF, 99},
        {"a multi-user primary on 80 MHz", 11, {2, 2, 2, 2}, 0x7, 3, 0, 4, 0xF, 99},
        {"a 40 MHz candidate lacks the chosen 80 MHz", 10, {2, 1, 2, 2}, 0x7, 1, 0, 3, 0xF, 1},
        {"a single-bandwidth primary on 40 MHz", 11, {2, 2, 2, 2}, 0x2, 1, 0, 4, 0x3, 99},
        {"three candidates are never combined", 11, {2, 2, 2}, 0x7, 1, 0, 0, 0, 99},
        {"candidates narrower than the primary", 11, {1, 1, 1, 1}, 0x7, 1, 0, 0, 0, 99},
        {"a 160 MHz BSRP sequence loses its 160 MHz pattern", 11, {3, 3, 3, 3}, 0xF, 1, 8, 0, 0, 99},
        {"a list not of a BSRP mode", 8, {2, 2, 2, 2}, 0x7, 1, 0, 0, 0, 99},
        {"a result without bandwidths", 11, {2, 2, 2, 2}, 0x0, 1, 0, 0, 0, 99},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.what);
        comb_list c(x.list_mode, x.bws);
        auto res = std::make_unique<sch_result>();
        res->bw_mask = x.res_bw_mask;
        res->num_users = x.res_users;
        res->seq_type = x.seq_type;
        res->bsrp.num_users = 7; /* what an earlier pass left */
        EXPECT_EQ(sched_algo_freq_comb(nullptr, res.get(), &c.l), x.expect);
        EXPECT_EQ(res->bsrp.num_users, x.expect);
        if (x.expect == 0)
            continue;
        EXPECT_EQ(res->bsrp.tx_mode, x.list_mode);
        EXPECT_EQ(res->bsrp.pattern, x.pattern);
        EXPECT_EQ(res->bsrp.pat.ent[res->bsrp.pat.count_a - 1].pattern, x.pattern);
        uint32_t k = 0;
        for (uint32_t i = 0; i < x.bws.size(); i++) {
            if (i == x.dropped_user)
                continue;
            EXPECT_EQ(res->bsrp.peer[k], c.node[i].peer) << i;
            EXPECT_EQ(res->bsrp.tidq[k], c.node[i].tidq) << i;
            k++;
        }
        EXPECT_EQ(k, x.expect);
    }
    sched_ul_ppdu_reset();
}

/* The combined poll's users take the RUs of its widest subchannel
 * pattern: a 20 MHz subchannel each while there are enough, else two
 * 106-tone or four 52-tone RUs to a subchannel; a user without peer or
 * TID is left out and the others close up. */
TEST(SchedUlBsrp, TheCombinedPollsUsersTakeTheRusOfItsPattern)
{
    wal_peer peers[SCHED_BSRP_USERS_MAX] = {};
    wal_tid tids[SCHED_BSRP_USERS_MAX] = {};
    for (uint32_t i = 0; i < SCHED_BSRP_USERS_MAX; i++)
        peers[i].sw_peer_id = (uint16_t)(40 + i);
    struct row {
        uint32_t mask; /* the pattern's bandwidths */
        uint32_t users;
        int32_t missing; /* a user without its TID, -1 none */
        uint32_t placed, bw, ru_size;
    } const rows[] = {
        {0x7, 4, -1, 4, 2, SCHED_RU_SIZE_242}, /* 80 MHz: four subchannels */
        {0x3, 4, -1, 4, 1, SCHED_RU_SIZE_106}, /* 40 MHz: two to a subchannel */
        {0x1, 4, -1, 4, 0, SCHED_RU_SIZE_52},  /* 20 MHz: four to it */
        {0x1, 2, -1, 2, 0, SCHED_RU_SIZE_106},
        {0x3, 3, 1, 2, 1, SCHED_RU_SIZE_242},
        {0x0, 4, -1, 4, 0, SCHED_RU_SIZE_52}, /* no pattern: the primary 20 MHz */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mask * 100 + r.users);
        auto cmd = std::make_unique<sched_cmd>();
        (void)sched_algo_bsrp_pattern_build(r.mask, &cmd->bsrp_pat);
        wal_peer *p[SCHED_BSRP_USERS_MAX];
        wal_tid *t[SCHED_BSRP_USERS_MAX];
        for (uint32_t i = 0; i < SCHED_BSRP_USERS_MAX; i++) {
            p[i] = &peers[i];
            t[i] = (int32_t)i == r.missing ? nullptr : &tids[i];
        }
        EXPECT_EQ(sched_algo_bsrp_users_place(cmd.get(), p, t, r.users, 11), r.placed);
        ASSERT_EQ(cmd->num_users2, r.placed);
        EXPECT_EQ(cmd->bsrp_mode, 11u);
        uint32_t from = 0;
        for (uint32_t i = 0; i < r.placed; i++, from++) {
            if ((int32_t)from == r.missing)
                from++;
            EXPECT_EQ(cmd->bsrp_users[i].peer, &peers[from]);
            EXPECT_EQ(cmd->bsrp_users[i].tidq, &tids[from]);
            EXPECT_EQ(cmd->bsrp_users[i].sw_peer_id, peers[from].sw_peer_id);
            EXPECT_EQ(cmd->bsrp_users[i].bw_idx, r.bw);
            EXPECT_EQ(cmd->bsrp_users[i].ru_size, r.ru_size);
            EXPECT_EQ(cmd->bsrp_users[i].ru_idx, i);
        }
    }
    /* An 11ax poll keeps its mode; nothing to place leaves none. */
    auto cmd = std::make_unique<sched_cmd>();
    wal_peer *p[1] = {&peers[0]};
    wal_tid *t[1] = {nullptr};
    EXPECT_EQ(sched_algo_bsrp_users_place(cmd.get(), p, t, 1, 10), 0u);
    EXPECT_EQ(cmd->num_users2, 0u);
    t[0] = &tids[0];
    EXPECT_EQ(sched_algo_bsrp_users_place(cmd.get(), p, t, 1, 10), 1u);
    EXPECT_EQ(cmd->bsrp_mode, 10u);
}

}  // namespace
