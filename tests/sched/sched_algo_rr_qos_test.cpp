/*
 * The round-robin and QoS policies in process on the data engine's soc:
 * three authorised stations of the access point (and the station vdev's
 * access point as a peer of another vdev) with frames queued through the
 * enqueue, rounds run on "WLAN_SCHED0" and the commands read from their
 * queue's command ring.  Round robin: list rotation, side lists, the user
 * walks, the SU fallback, the PPDU cap and the extra list.  QoS: the
 * alternation that the TXOP usage gives, the SU service of a TID its DL
 * OFDMA mode refuses, the metric presets, the bounded
 * heap, sort need, ATF windows, uplink removal, the registration counters
 * and the dispatch and completion accounting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

#include "sched/ratectrl.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tlt.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_txmode.h"
#include "tests/support/log_records.h"
#include "tests/support/ru_ftm_plan.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/timer_thread.h"
#include "tests/support/tx_post_rig.h"
#include "wal/wal_rate.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmm_prot.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace sched_trigger_test;

const uint8_t kMacB[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x41};
const uint8_t kMacC[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x42};

std::string mac_text(const uint8_t *m);

std::string peer_text(wal_peer *p)
{
    uint8_t m[6] = {};
    (void)wal_peer_get_mac_addr_dbg(p, m);
    return mac_text(m);
}

std::string mac_text(const uint8_t *m)
{
    if (m == nullptr)
        return "";
    char b[18];
    snprintf(b, sizeof(b), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

class SchedPolicy : public ThreeStationSchedTest {
protected:
    SchedPolicy() : ThreeStationSchedTest(kMacB, kMacC) {}
    void SetUp() override
    {
        ThreeStationSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        for (sched_txq_ctxt &q : ctx->txq)
            (void)cmd_ring_drain(ctx, q.txq_id);
        sched_algo_rr_cfg_reset();
        sched_algo_qos_cfg_reset();
    }
    /* n host frames on TID tidno of p, the TID registered. */
    wal_tid *queued(wal_peer *p, uint32_t tidno, uint32_t n = 1)
    {
        wal_tid *t = tid_of(p, tidno);
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(p, tidno, 60, 0x00801000u + i * 0x100u);
            EXPECT_EQ(enque(p, t, fr), 0u);
        }
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
    sched_txq_ctxt *queue_of(wal_tid *t)
    {
        sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)];
        q->flag_word &= (uint16_t)~SCHED_TXQ_F_TWO_LIST;
        g_sched_round_cfg.ac_cmd_limit[q->txq_id & 3u] = 1; /* one command per round */
        return q;
    }
    /* The three stations as HE peers, each TID 0 with n frames queued
     * and a block-ack session, on one queue the QoS policy serves. */
    struct he_trio {
        wal_tid *a, *b, *c;
        sched_txq_ctxt *q;
    };
    void he_trio_on_qos(uint32_t n, he_trio *out)
    {
        for (wal_peer *p : {peer, pb, pc})
            caps(p, 0x20, WAL_PEER_TRIG_CAP_HE);
        out->a = queued(peer, 0, n);
        out->b = queued(pb, 0, n);
        out->c = queued(pc, 0, n);
        for (wal_tid *t : {out->a, out->b, out->c})
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
        out->q = queue_of(out->a);
        ASSERT_EQ(queue_of(out->c), out->q);
        out->q->sched_policy = SCHED_POLICY_QOS;
    }
    /* One round on q: the TID of the one command it posted (null for
     * none); the command's completion is played by clearing the counts
     * and giving back the frames it claimed, which it never took. */
    wal_tid *round(sched_txq_ctxt *q, std::vector<wal_tid *> tids)
    {
        on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
        std::vector<sched_cmd *> c = cmd_ring_drain(ctx, q->txq_id);
        for (sched_cmd *x : c)
            sched_algo_cmd_claims_release(x);
        q->cmds_in_flight = 0;
        for (wal_tid *t : tids) {
            t->sched_cmds = 0;
            wal_tid_changed(t);
        }
        return c.size() == 1 && c[0]->users != nullptr ? c[0]->users->tidq : nullptr;
    }
    /* A pass's result as the round clears it, with room for 8 users. */
    sch_result *fresh_pass(sched_txq_ctxt *q)
    {
        sch_result *res = &ctx->result;
        memset(res, 0, SCH_RESULT_PASS_BYTES);
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->candidates = 1;
        res->max_users = 8;
        q->user_cap = 8;
        return res;
    }
    static std::vector<wal_tid *> list_of(const sched_tid_list &l)
    {
        std::vector<wal_tid *> v;
        for (wal_tid *t = l.head; t != nullptr; t = t->sched_next)
            v.push_back(t);
        return v;
    }
    sched_qos_pdev *qos() { return sched_algo_qos_pdev(ctx); }
    /* A full master sort of q's downlink list with capacity cap: the TIDs
     * of its container list in order. */
    std::vector<wal_tid *> sort(sched_txq_ctxt *q, uint16_t cap)
    {
        sched_qos_list &l = qos()->txq[q->txq_id].list[0];
        l.capacity = cap;
        l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        on_thread(kSched, [&] { sched_algo_qos_master_sort(q, res, 0); });
        std::vector<wal_tid *> v;
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            v.push_back(k->qt->tid);
        return v;
    }
    sched_qos_tid *rec(wal_tid *t) { return sched_algo_qos_tid_find(ctx, t); }
};

/* ---- round robin ------------------------------------------------------------------------------------ */

/* Three stations with a BE frame each: every round sends one SU command
 * and the stations follow in list rotation.  A station whose TID the skip
 * handler puts behind (a command pending on a TID not linked to its
 * queue) is served after the others. */
TEST_F(SchedPolicy, RoundRobinRotatesAndServesASkippedStationAfterTheOthers)
{
    wal_tid *a = queued(peer, 0), *b = queued(pb, 0), *c = queued(pc, 0);
    sched_txq_ctxt *q = queue_of(a);
    ASSERT_EQ(WAL_TID_TXQ(b), q->txq_id);
    const std::vector<wal_tid *> all = {a, b, c};
    std::vector<wal_tid *> got;
    for (int i = 0; i < 4; i++)
        got.push_back(round(q, all));
    EXPECT_EQ(got, (std::vector<wal_tid *>{a, b, c, a}));
    got.clear();
    b->sched_cmds = 3; /* past the pending limit */
    got.push_back(round(q, {a, c}));
    b->sched_cmds = 0;
    got.push_back(round(q, all));
    got.push_back(round(q, all));
    EXPECT_EQ(got, (std::vector<wal_tid *>{c, a, b}));
}

/* A primary with class 15 (no block-ack session), 18 or 37 stays SU while
 * HE stations of its vdev wait; with class 16 an HE primary gathers the
 * HE stations of its vdev, never a TID of another vdev, one with two
 * pending commands or itself twice; the RU allocator places nobody, so
 * the result falls back to SU with the fell-back word. */
TEST_F(SchedPolicy, RoundRobinUserWalkAndSuFallback)
{
    for (wal_peer *p : {peer, pb, pc, ap_peer})
        caps(p, 0x20, 0);
    wal_tid *a = queued(peer, 0), *b = queued(pb, 0), *c = queued(pc, 0), *x = queued(ap_peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    ASSERT_EQ(WAL_TID_TXQ(x), q->txq_id);
    sch_result *res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    EXPECT_EQ(res->num_users, 1u);
    EXPECT_EQ(res->tx_mode, 0u);
    EXPECT_EQ(res->fell_back, 0u);
    EXPECT_EQ(res->max_ppdus, 10u);
    sched_algo_free_result_lists(ctx, res);

    for (wal_tid *t : {a, b, c, x})
        __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    /* The walk itself: b joins, c with two pending commands and x of the
     * other vdev do not, a is not added again. */
    res = fresh_pass(q);
    res->user_tidq[0] = a;
    res->num_users = 1;
    c->sched_cmds = 2;
    sched_tid_list l;
    sched_tid_list_init(&l);
    for (wal_tid *t : {a, b, c, x})
        sched_tid_list_append(&l, t);
    on_thread(kSched, [&] { sched_algo_rr_dl_users_add(q, &l, res, 4); });
    EXPECT_EQ(res->num_users, 2u);
    EXPECT_EQ(res->user_tidq[0], a);
    EXPECT_EQ(res->user_tidq[1], b);
    c->sched_cmds = 0;
    res->num_users = 0;
    res->user_tidq[0] = res->user_tidq[1] = nullptr;
    /* Nor does b while its one pending command claims all it has queued;
     * a frame more and it does. */
    res = fresh_pass(q);
    res->user_tidq[0] = a;
    res->num_users = 1;
    b->sched_cmds = 1;
    const uint16_t qs = b->q_state;
    b->q_state = (uint16_t)(qs | tx_send_tid_queue_depth(b, 0));
    sched_tid_list_init(&l);
    sched_tid_list_append(&l, b);
    on_thread(kSched, [&] { sched_algo_rr_dl_users_add(q, &l, res, 4); });
    EXPECT_EQ(res->num_users, 1u) << "b's frames are its command's";
    fr_prm more = host_frame(pb, 0, 60, 0x00802000u);
    ASSERT_EQ(enque(pb, b, more), 0u);
    on_thread(kSched, [&] { sched_algo_rr_dl_users_add(q, &l, res, 4); });
    EXPECT_EQ(res->num_users, 2u);
    EXPECT_EQ(res->user_tidq[1], b);
    b->q_state = qs;
    b->sched_cmds = 0;
    res->num_users = 0;
    res->user_tidq[0] = res->user_tidq[1] = nullptr;

    /* The whole round: the OFDMA result falls back to SU. */
    const uint32_t calls = ru_alloc_call_count();
    q->list[0].head = nullptr;
    q->list[0].tail = &q->list[0].head;
    for (wal_tid *t : {a, b, c, x})
        sched_tid_list_append(&q->list[0], t);
    res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    EXPECT_EQ(ru_alloc_call_count(), calls + 1u);
    EXPECT_EQ(res->num_users, 1u);
    EXPECT_EQ(res->tx_mode, 0u);
    EXPECT_EQ(res->fell_back, 1u);
    EXPECT_EQ(res->user_tidq[0], a);
    EXPECT_EQ(res->user_tidq[1], nullptr);
    ASSERT_NE(res->dl.head, nullptr);
    EXPECT_EQ(res->dl.head->tidq, a);
    EXPECT_EQ(res->dl.head->next, nullptr);
    sched_algo_free_result_lists(ctx, res);
}

/* Rate control of each peer holds HE (or, with preamble, another
 * generation's) MCS 7 on one stream at 20 MHz while the object lives (a
 * node is made for a peer without one); the peers' own rate objects come
 * back at the end. */
class he_rates {
public:
    explicit he_rates(std::vector<wal_peer *> peers, uint32_t preamble = WAL_RATE_PREAMBLE_HE) : n_(peers.size())
    {
        for (size_t i = 0; i < n_; i++) {
            const uint16_t id = peers[i]->sw_peer_id;
            nodes_[i] = rc_node_of_peer_id(id);
            mine_[i] = nodes_[i] == nullptr;
            if (mine_[i])
                nodes_[i] = rc_node_alloc(&wp_[i], id, RC_RATE_LIMIT_NONE);
            if (nodes_[i] == nullptr)
                continue;
            saved_[i] = nodes_[i]->rs;
            rc_rate_obj_init(&rs_[i]);
            rs_[i].su.group_mask = 1;
            rs_[i].su.groups[0].cur_rix = (int16_t)rt_code_to_index(wal_rc_make(preamble, 0, 7), 0);
            nodes_[i]->rs = &rs_[i];
        }
    }
    ~he_rates()
    {
        for (size_t i = 0; i < n_; i++) {
            if (nodes_[i] == nullptr)
                continue;
            nodes_[i]->rs = saved_[i];
            if (mine_[i])
                rc_node_free(&wp_[i]);
        }
    }
    bool ok() const
    {
        for (size_t i = 0; i < n_; i++)
            if (nodes_[i] == nullptr)
                return false;
        return true;
    }

private:
    static constexpr size_t kMax = 4;
    size_t n_;
    wlan_peer wp_[kMax]{};
    rc_rate_obj rs_[kMax]{};
    rc_node *nodes_[kMax] = {};
    rc_rate_obj *saved_[kMax] = {};
    bool mine_[kMax] = {};
};

/* Two HE stations whose rate control holds an HE rate give one downlink
 * OFDMA result: the RU allocator places both on 106-tone RUs 0 and 1 of
 * the 20 MHz PPDU, the result keeps its two users and carries the RU
 * allocation subfield of the 20 MHz channel: 96, two 106-tone RUs. */
TEST_F(SchedPolicy, RoundRobinOfdmaPlacesHeUsers)
{
    for (wal_peer *p : {peer, pb})
        caps(p, 0x20, 0);
    wal_tid *a = queued(peer, 0), *b = queued(pb, 0);
    for (wal_tid *t : {a, b})
        __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    he_rates he({peer, pb});
    ASSERT_TRUE(he.ok());
    sched_txq_ctxt *q = queue_of(a);
    q->list[0].head = nullptr;
    q->list[0].tail = &q->list[0].head;
    for (wal_tid *t : {a, b})
        sched_tid_list_append(&q->list[0], t);
    const uint32_t calls = ru_alloc_call_count();
    sch_result *res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    EXPECT_EQ(ru_alloc_call_count(), calls + 1u);
    EXPECT_EQ(res->tx_mode, 4u);
    EXPECT_EQ(res->fell_back, 0u);
    EXPECT_EQ(res->num_users, 2u);
    uint32_t seen = 0;
    for (sched_user_rec *u = res->dl.head; u != nullptr; u = u->next) {
        EXPECT_EQ(u->ru_size[0], 3u);
        seen |= 1u << u->ru_idx;
    }
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(res->ru_sig.n_sub, 1u);
    EXPECT_EQ(res->ru_sig.sub[0], 96u);
    sched_algo_free_result_lists(ctx, res);
}

/* A downlink OFDMA build with the kept RU allocation on gives exactly
 * what the allocator gives: random station sets of two to four HE
 * stations, each step one random change (or none) to what the build
 * hands the allocator or what the allocator reads besides: the users,
 * their queued bytes and rates, the PPDU's bandwidth and time, the mode,
 * a station's rate-control RU rates, the allocator's settings and its
 * context's equal split.  After each change the build runs with the
 * cache and then without, and both give the same result, users, RUs,
 * rates and allocator context words and counter steps; every unchanged
 * step takes the kept allocation, placed or fallen back to SU. */
TEST_F(SchedPolicy, KeptRuAllocationsGiveWhatTheAllocatorGivesOverRandomChanges)
{
    std::vector<wal_peer *> peers = {peer, pb, pc, ap_peer};
    for (wal_peer *p : peers)
        caps(p, 0x20, 0);
    he_rates he(peers);
    ASSERT_TRUE(he.ok());
    std::vector<wal_tid *> tids;
    std::vector<rc_node *> nodes;
    std::vector<rc_ofdma_state> saved_mu;
    for (wal_peer *p : peers) {
        tids.push_back(tid_of(p, 0));
        nodes.push_back(rc_node_of_peer_id(p->sw_peer_id));
        ASSERT_NE(nodes.back(), nullptr);
        saved_mu.push_back(nodes.back()->mu_state);
    }
    sched_txq_ctxt *q = queue_of(tids[0]);
    ru_alloc_ctx *ra = ctx->ru_ctx;
    ASSERT_NE(ra, nullptr);
    const ru_alloc_cfg cfg0 = g_ru_alloc_cfg;
    const uint32_t split0 = ra->equal_split[0];
    auto he_rix = [](uint32_t nss, uint32_t mcs, uint32_t bw) {
        return rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, nss, mcs), bw);
    };
    struct station {
        uint32_t bytes;
        uint16_t rix[SCHED_BWS];
    };
    struct world {
        std::vector<uint32_t> who; /* indexes into peers, in user order */
        uint32_t mode, bw;
        uint16_t txop;
        station st[4];
    };
    std::mt19937 rng(154);
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    auto random_rates = [&](station &s) {
        const uint32_t nss = pick(2), mcs = pick(12);
        for (uint32_t b = 0; b < SCHED_BWS; b++)
            s.rix[b] = he_rix(nss, mcs, b);
    };
    auto random_set = [&](world &w) {
        std::vector<uint32_t> all = {0, 1, 2, 3};
        std::shuffle(all.begin(), all.end(), rng);
        all.resize(2 + pick(3));
        w.who = all;
    };
    world w{};
    w.mode = 4;
    w.bw = 0;
    w.txop = 2000;
    random_set(w);
    for (station &s : w.st) {
        s.bytes = 200 + pick(8000);
        random_rates(s);
    }
    struct built {
        uint32_t mode, users, fell_back;
        std::vector<uint32_t> placed; /* per user: station, bandwidth, RU size and index, rates */
        std::vector<uint8_t> sig, ra_words;
        bool operator==(const built &o) const
        {
            return mode == o.mode && users == o.users && fell_back == o.fell_back && placed == o.placed &&
                   sig == o.sig && ra_words == o.ra_words;
        }
    };
    auto build = [&](bool cache) {
        g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
        sch_result *res = fresh_pass(q);
        res->tx_mode = w.mode;
        res->round_txop[0] = w.txop;
        for (uint32_t i : w.who) {
            sched_user_rec *u = nullptr;
            on_thread(kSched, [&] { u = sched_algo_user_rec_of_tid(&ctx->txq[0], tids[i]); });
            EXPECT_NE(u, nullptr);
            if (u == nullptr)
                break;
            u->bytes = w.st[i].bytes;
            u->bw_idx = (uint8_t)w.bw;
            memcpy(u->rix, w.st[i].rix, sizeof(u->rix));
            res->user_tidq[res->num_users++] = tids[i];
            sched_user_list_append(&res->dl, u);
        }
        std::vector<uint32_t> cnt0((offsetof(ru_alloc_ctx, work48) - offsetof(ru_alloc_ctx, dbg_id)) / 4);
        memcpy(cnt0.data(), reinterpret_cast<const uint8_t *>(ra) + offsetof(ru_alloc_ctx, dbg_id), cnt0.size() * 4);
        on_thread(kSched, [&] { (void)sched_algo_result_ofdma_build(q, res); });
        built b{res->tx_mode, res->num_users, res->fell_back, {}, {}, {}};
        for (const sched_user_rec *u = res->dl.head; u != nullptr; u = u->next) {
            b.placed.push_back((uint32_t)(std::find(tids.begin(), tids.end(), u->tidq) - tids.begin()));
            b.placed.insert(b.placed.end(), {u->bw_idx, u->ru_size[u->bw_idx % SCHED_BWS], u->ru_idx});
            b.placed.insert(b.placed.end(), u->rix, u->rix + SCHED_BWS);
        }
        const uint8_t *sig = reinterpret_cast<const uint8_t *>(&res->ru_sig);
        b.sig.assign(sig, sig + sizeof(res->ru_sig));
        /* The context's words as the build left them, and how far it moved
         * each counter. */
        const uint8_t *raw = reinterpret_cast<const uint8_t *>(ra);
        b.ra_words.assign(raw + offsetof(ru_alloc_ctx, gen), raw + offsetof(ru_alloc_ctx, dbg_id));
        for (size_t k = 0; k < cnt0.size(); k++) {
            uint32_t v;
            memcpy(&v, raw + offsetof(ru_alloc_ctx, dbg_id) + 4 * k, 4);
            v -= cnt0[k];
            b.ra_words.insert(b.ra_words.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 4);
        }
        b.ra_words.insert(b.ra_words.end(),
                          reinterpret_cast<const uint8_t *>(&ra->imb.n_first),
                          reinterpret_cast<const uint8_t *>(&ra->imb.n_first) + 2 * sizeof(uint16_t));
        sched_algo_free_result_lists(ctx, res);
        return b;
    };
    const char *const kinds[] = {"nothing",
                                 "station set",
                                 "queued bytes",
                                 "rates",
                                 "bandwidth",
                                 "PPDU time",
                                 "mode",
                                 "rate control's RU rate",
                                 "allocator setting",
                                 "equal split"};
    uint32_t placed_steps = 0, kept_steps = 0, kept_placed = 0, kept_fallbacks = 0;
    for (int step = 0; step < 400; step++) {
        const uint32_t kind = pick(3) == 0 ? 0u : 1u + pick(9);
        SCOPED_TRACE(std::string("step ") + std::to_string(step) + ": " + kinds[kind]);
        station &s = w.st[w.who[pick((uint32_t)w.who.size())]];
        switch (kind) {
        case 1: random_set(w); break;
        case 2: s.bytes = pick(4) == 0 ? pick(300) : 200 + pick(20000); break;
        case 3: random_rates(s); break;
        case 4: w.bw = pick(4); break;
        case 5: w.txop = pick(4) == 0 ? 0 : (uint16_t)(300 + pick(5000)); break;
        case 6: w.mode = w.mode == 4 ? 5u : 4u; break;
        case 7: {
            /* Every size class of one station at one rate, or none. */
            rc_ofdma_state &mu = nodes[w.who[pick((uint32_t)w.who.size())]]->mu_state;
            const uint16_t ref = pick(4) == 0 ? (uint16_t)RC_OFDMA_RIX_NONE : he_rix(pick(2), pick(12), 0);
            for (rc_ofdma_user &u : mu.user)
                u.ref_rix = ref;
            break;
        }
        case 8:
            switch (pick(3)) {
            case 0: g_ru_alloc_cfg.users_per_bw[pick(RU_BWS)] = (uint8_t)(1 + pick(8)); break;
            case 1: g_ru_alloc_cfg.features ^= 1u << (pick(2) == 0 ? 18 : 25); break;
            default: g_ru_alloc_cfg.rc_max_mcs = (uint8_t)(5 + pick(7)); break;
            }
            break;
        case 9: ra->equal_split[0] ^= 1u; break;
        default: break;
        }
        const uint32_t k0 = ru_alloc_kept_count();
        const built cached = build(true);
        const bool kept = ru_alloc_kept_count() != k0;
        const uint32_t k1 = ru_alloc_kept_count();
        const built plain = build(false);
        ASSERT_EQ(ru_alloc_kept_count(), k1) << "the plain build took the kept allocation";
        ASSERT_TRUE(cached == plain) << "the kept allocation differs from the allocator's";
        if (kind == 0 && step != 0)
            EXPECT_TRUE(kept) << "an unchanged build ran the allocator again";
        const bool placed = cached.fell_back == 0 && cached.users >= 2;
        placed_steps += placed ? 1u : 0u;
        kept_placed += kept && placed ? 1u : 0u;
        kept_fallbacks += kept && !placed ? 1u : 0u;
        kept_steps += kept ? 1u : 0u;
    }
    /* Both paths ran often, with placed results and with fallbacks. */
    EXPECT_GT(placed_steps, 100u);
    EXPECT_GT(kept_placed, 30u);
    EXPECT_GT(kept_fallbacks, 10u);
    EXPECT_LT(kept_steps, 300u);
    g_ru_alloc_cfg = cfg0;
    ra->equal_split[0] = split0;
    for (size_t i = 0; i < nodes.size(); i++)
        nodes[i]->mu_state = saved_mu[i];
    sched_algo_qos_cfg_reset();
}

/* The round-robin round of three HE stations goes on the air as one
 * downlink OFDMA PPDU: the command the round dispatches carries the RUs
 * the allocator placed its users at, the transmit sequence posts one
 * descriptor with a user each, and the hardware model sends the three
 * frames with one TSF and one A-MPDU reference, each in HE MU format with
 * its user's RU and the PPDU's RU allocation subfield, as tshark reads
 * them from the capture. */
TEST_F(SchedPolicy, RoundRobinOfdmaRoundGoesOnTheAirAsOneMuPpdu)
{
    tx_post_rig::start();
    struct uninstall {
        ~uninstall() { hw_hwsch::uninstall(); }
    } models;
    wal_peer *peers[3] = {peer, pb, pc};
    for (wal_peer *p : peers)
        caps(p, 0x20, 0);
    he_rates he({peer, pb, pc});
    ASSERT_TRUE(he.ok());
    /* One ARP-sized frame for each station, to its own address. */
    wal_tid *tids[3] = {};
    for (uint32_t i = 0; i < 3; i++) {
        auto *buf = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(buf, nullptr);
        memset(buf, 0x5A, 60);
        ASSERT_EQ(wal_peer_get_mac_addr_dbg(peers[i], buf), 0u);
        memcpy(buf + 6, ap->mac_addr, 6);
        buf[12] = 0x08;
        buf[13] = 0x06;
        tids[i] = tid_of(peers[i], 0);
        ASSERT_NE(tids[i], nullptr);
        fr_prm fr = host_frame(peers[i], 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)buf));
        ASSERT_EQ(enque(peers[i], tids[i], fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(tids[i]); });
        __atomic_fetch_or(&tids[i]->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    }
    sched_txq_ctxt *q = queue_of(tids[0]);
    /* The queue takes multi-user commands: up to four users, from the
     * secondary descriptor pools. */
    q->user_cap = 4;
    q->sec_user_limit = 4;
    q->list[0].head = nullptr;
    q->list[0].tail = &q->list[0].head;
    for (wal_tid *t : tids)
        sched_tid_list_append(&q->list[0], t);
    on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
    std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, q->txq_id);
    ASSERT_EQ(cmds.size(), 1u);
    sched_cmd *cmd = cmds[0];
    EXPECT_EQ(cmd->sched_seq_type, 4u);
    EXPECT_EQ(cmd->num_users, 3u);
    ASSERT_EQ(cmd->ru_sig.n_sub, 1u);
    /* The users' RUs as the allocator placed them, by station. */
    std::map<std::string, std::pair<uint32_t, uint32_t>> placed;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
        if (u->peer != nullptr)
            placed[peer_text(u->peer)] = {u->ru_size[u->bw_idx], u->ru_idx};
    ASSERT_EQ(placed.size(), 3u);
    tx_send_ctx *tx = tx_send_ctx_get(pdev);
    ASSERT_NE(tx, nullptr);
    wal_txq *wq = nullptr;
    for (wal_txq &h : tx->hwqs)
        if (h.txqid == (int32_t)cmd->txq_id)
            wq = &h;
    ASSERT_NE(wq, nullptr);
    tx_send_seq_construct_sequence(pdev, wq, cmd);
    ASSERT_EQ(hw_hwsch::air_refused(), 0u);
    const std::vector<hw_air::tx_frame> air = hw_air::sent();
    ASSERT_EQ(air.size(), 3u);
    /* The RU sizes of the system's codes as radiotap counts them. */
    static const uint8_t k_rt_size[6] = {0, 1, 0, 2, 0, 3};
    for (const hw_air::tx_frame &f : air) {
        ASSERT_GE(f.bytes.size(), 10u);
        SCOPED_TRACE(mac_text(f.bytes.data() + 4));
        EXPECT_EQ(f.tsf, air[0].tsf);
        EXPECT_EQ(f.sched_id, air[0].sched_id);
        EXPECT_TRUE(f.phy.mu);
        EXPECT_EQ(f.phy.preamble, 4u);
        const auto it = placed.find(mac_text(f.bytes.data() + 4));
        ASSERT_NE(it, placed.end());
        ASSERT_LT(it->second.first, 6u);
        EXPECT_EQ(f.phy.ru_size, k_rt_size[it->second.first]);
        EXPECT_EQ(f.phy.ru_offset, it->second.second);
        EXPECT_EQ(f.phy.n_sub, 1u);
        EXPECT_EQ(f.phy.sub[0], cmd->ru_sig.sub[0]);
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = ::testing::TempDir() + "/sched_ofdma_air.pcap";
    ASSERT_TRUE(hw_air::write_pcap(path));
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + path +
        " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_1.ppdu_format"
        " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_2.ru_allocation_offset"
        " -e radiotap.he_mu.chan1_rus_0_index -e radiotap.mactime -e radiotap.ampdu.reference 2>/dev/null"));
    std::string line;
    std::set<std::string> stations;
    std::set<std::string> times;
    while (std::getline(rows, line)) {
        std::vector<std::string> v;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            v.push_back(x);
        ASSERT_EQ(v.size(), 7u) << line;
        const auto it = placed.find(v[0]);
        ASSERT_NE(it, placed.end()) << line;
        stations.insert(v[0]);
        EXPECT_EQ(std::stoul(v[1], nullptr, 0), 2u) << "HE MU: " << line;
        EXPECT_EQ(std::stoul(v[2], nullptr, 0), 4u + k_rt_size[it->second.first]) << line;
        EXPECT_EQ(std::stoul(v[3], nullptr, 0), it->second.second) << line;
        EXPECT_EQ(std::stoul(v[4], nullptr, 0), cmd->ru_sig.sub[0]) << line;
        times.insert(v[5] + "/" + v[6]);
    }
    EXPECT_EQ(stations.size(), 3u);
    EXPECT_EQ(times.size(), 1u) << "one TSF and one A-MPDU reference";
    sched_algo_cmd_release(q, cmd);
}

/* The factory test's tone plan on the air: with the phy's transmit
 * configuration written (as the factory test's transmit command leaves
 * it, feature bit 12 on), the round's OFDMA users take the plan's RUs in
 * order instead of the allocator's sizing, and the hardware model sends
 * them in one HE MU PPDU carrying the plan's RU allocation subfield, as
 * tshark reads them.  A plan the request cannot take (another bandwidth,
 * another client count) drops every candidate and the round goes out as
 * a single-user PPDU. */
struct ftm_plan_case {
    const char *name;
    uint32_t bw, sub, clients, stations;
    const char *log;                               /* the refusal's log, null when taken */
    std::map<uint32_t, std::vector<uint32_t>> rus; /* station index: {size code, index} */
};

void PrintTo(const ftm_plan_case &c, std::ostream *os) { *os << c.name; }

class SchedFtmAir : public SchedPolicy, public ::testing::WithParamInterface<ftm_plan_case> {};

TEST_P(SchedFtmAir, RoundRobinFactoryTestPlanGoesOnTheAirOnItsRus)
{
    const ftm_plan_case &c = GetParam();
    struct restore {
        ru_alloc_cfg cfg = g_ru_alloc_cfg;
        ~restore()
        {
            g_ru_alloc_cfg = cfg;
            *ru_alloc_ftm_tx_cfg(0) = ru_ftm_tx_cfg{};
            hw_hwsch::uninstall();
        }
    } keep;
    wal_peer *peers[3] = {peer, pb, pc};
    for (wal_peer *p : peers)
        caps(p, 0x20, 0);
    he_rates he({peer, pb, pc});
    ASSERT_TRUE(he.ok());
    tx_post_rig::start();
    ru_ftm_tx_cfg *cfg = ru_ftm::write(pdev->mac_id, false, c.bw, {c.sub, c.sub}, c.clients, 9, 1, 1);
    ASSERT_NE(cfg, nullptr);
    std::vector<wal_tid *> tids;
    for (uint32_t i = 0; i < c.stations; i++) {
        auto *buf = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(buf, nullptr);
        memset(buf, 0x5A, 60);
        ASSERT_EQ(wal_peer_get_mac_addr_dbg(peers[i], buf), 0u);
        memcpy(buf + 6, ap->mac_addr, 6);
        buf[12] = 0x08;
        buf[13] = 0x06;
        wal_tid *t = tid_of(peers[i], 0);
        ASSERT_NE(t, nullptr);
        fr_prm fr = host_frame(peers[i], 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)buf));
        ASSERT_EQ(enque(peers[i], t, fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
        tids.push_back(t);
    }
    sched_txq_ctxt *q = queue_of(tids[0]);
    q->user_cap = 4;
    q->sec_user_limit = 4;
    q->list[0].head = nullptr;
    q->list[0].tail = &q->list[0].head;
    for (wal_tid *t : tids)
        sched_tid_list_append(&q->list[0], t);
    const uint32_t seq = log_records::mark();
    on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
    std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, q->txq_id);
    ASSERT_EQ(cmds.size(), 1u);
    sched_cmd *cmd = cmds[0];
    if (c.log != nullptr) {
        EXPECT_EQ(log_records::of(seq, c.log).size(), 1u);
        EXPECT_EQ(cmd->num_users, 1u) << "the single-user fallback";
        EXPECT_NE(cmd->sched_seq_type, 4u);
    } else {
        EXPECT_EQ(cmd->sched_seq_type, 4u);
        ASSERT_EQ(cmd->num_users, 2u);
        ASSERT_EQ(cmd->ru_sig.n_sub, 1u);
        EXPECT_EQ(cmd->ru_sig.sub[0], c.sub);
        std::map<std::string, std::vector<uint32_t>> want;
        for (const auto &r : c.rus)
            want[peer_text(peers[r.first])] = r.second;
        std::map<std::string, std::vector<uint32_t>> placed;
        for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
            if (u->peer != nullptr)
                placed[peer_text(u->peer)] = {u->ru_size[u->bw_idx], u->ru_idx};
        EXPECT_EQ(placed, want);
        tx_send_ctx *tx = tx_send_ctx_get(pdev);
        ASSERT_NE(tx, nullptr);
        wal_txq *wq = nullptr;
        for (wal_txq &h : tx->hwqs)
            if (h.txqid == (int32_t)cmd->txq_id)
                wq = &h;
        ASSERT_NE(wq, nullptr);
        tx_send_seq_construct_sequence(pdev, wq, cmd);
        ASSERT_EQ(hw_hwsch::air_refused(), 0u);
        ASSERT_EQ(hw_air::sent().size(), 2u);
        if (test_support::have_tshark()) {
            const std::string path = ::testing::TempDir() + "/sched_ftm_air.pcap";
            ASSERT_TRUE(hw_air::write_pcap(path));
            std::istringstream rows(test_support::shell_output(
                "tshark -r " + path +
                " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_1.ppdu_format"
                " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_2.ru_allocation_offset"
                " -e radiotap.he_mu.chan1_rus_0_index 2>/dev/null"));
            /* radiotap's RU size: 5 the 52-tone RU, 6 the 106. */
            std::map<std::string, std::string> air;
            for (std::string line; std::getline(rows, line);) {
                std::vector<std::string> v;
                std::istringstream in(line);
                for (std::string x; std::getline(in, x, ',');)
                    v.push_back(x);
                ASSERT_EQ(v.size(), 5u) << line;
                EXPECT_EQ(std::stoul(v[1], nullptr, 0), 2u) << "HE MU: " << line;
                EXPECT_EQ(std::stoul(v[4], nullptr, 0), c.sub) << line;
                air[v[0]] =
                    std::to_string(std::stoul(v[2], nullptr, 0)) + "/" + std::to_string(std::stoul(v[3], nullptr, 0));
            }
            EXPECT_EQ(air,
                      (std::map<std::string, std::string>{{peer_text(peers[0]), "6/0"}, {peer_text(peers[1]), "5/2"}}));
        }
    }
    for (sched_cmd *k : cmds)
        sched_algo_cmd_release(q, k);
}

/* Subfield 24: a 106-tone RU, then two 52-tone RUs; the two clients take
 * the 106 and the first 52. */
INSTANTIATE_TEST_SUITE_P(
    Plans, SchedFtmAir,
    ::testing::Values(ftm_plan_case{"a 106 and a 52 for two clients", 0, 24, 2, 2, nullptr, {{0, {3, 0}}, {1, {1, 2}}}},
                      ftm_plan_case{"a 40 MHz plan", 1, 192, 2, 2, "FTM_DBG : there is a issue with pattern inde", {}},
                      ftm_plan_case{"three stations, two clients",
                                    0,
                                    24,
                                    2,
                                    3,
                                    "FTM_DBG : cannot do ftm allocation as no of peers differ",
                                    {}}),
    [](const ::testing::TestParamInfo<ftm_plan_case> &i) {
        std::string n;
        for (const char *p = i.param.name; *p; p++)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

/* Three EHT stations: the round's command is a mode-5 decision whose
 * signalling is EHT-SIG's, and the hardware model sends one EHT MU PPDU
 * whose capture gives every user's frame the U-SIG and EHT TLVs: 20 MHz,
 * DL OFDMA, the user's RU size and index as radiotap counts them and the
 * channel's RU allocation subfield. */
TEST_F(SchedPolicy, RoundRobinEhtOfdmaRoundGoesOnTheAirWithItsEhtFields)
{
    tx_post_rig::start();
    struct uninstall {
        ~uninstall() { hw_hwsch::uninstall(); }
    } models;
    wal_peer *peers[3] = {peer, pb, pc};
    for (wal_peer *p : peers)
        caps(p, WAL_PEER_CAP_EHT | 0x20, 0);
    he_rates eht({peer, pb, pc}, WAL_RATE_PREAMBLE_EHT);
    ASSERT_TRUE(eht.ok());
    wal_tid *tids[3] = {};
    for (uint32_t i = 0; i < 3; i++) {
        auto *buf = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(buf, nullptr);
        memset(buf, 0x5A, 60);
        ASSERT_EQ(wal_peer_get_mac_addr_dbg(peers[i], buf), 0u);
        memcpy(buf + 6, ap->mac_addr, 6);
        buf[12] = 0x08;
        buf[13] = 0x06;
        tids[i] = tid_of(peers[i], 0);
        ASSERT_NE(tids[i], nullptr);
        fr_prm fr = host_frame(peers[i], 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)buf));
        ASSERT_EQ(enque(peers[i], tids[i], fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(tids[i]); });
        __atomic_fetch_or(&tids[i]->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    }
    sched_txq_ctxt *q = queue_of(tids[0]);
    q->user_cap = 4;
    q->sec_user_limit = 4;
    q->list[0].head = nullptr;
    q->list[0].tail = &q->list[0].head;
    for (wal_tid *t : tids)
        sched_tid_list_append(&q->list[0], t);
    on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
    std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, q->txq_id);
    ASSERT_EQ(cmds.size(), 1u);
    sched_cmd *cmd = cmds[0];
    EXPECT_EQ(cmd->sched_seq_type, 5u);
    EXPECT_EQ(cmd->num_users, 3u);
    ASSERT_EQ(cmd->ru_sig.n_sub, 1u);
    EXPECT_EQ(cmd->ru_sig.eht, 1u);
    const uint32_t sub0 = cmd->ru_sig.sub[0] | (cmd->ru_sig.sub_hi & 1u) << 8;
    std::map<std::string, std::pair<uint32_t, uint32_t>> placed;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next)
        if (u->peer != nullptr)
            placed[peer_text(u->peer)] = {u->ru_size[u->bw_idx], u->ru_idx};
    ASSERT_EQ(placed.size(), 3u);
    tx_send_ctx *tx = tx_send_ctx_get(pdev);
    ASSERT_NE(tx, nullptr);
    wal_txq *wq = nullptr;
    for (wal_txq &h : tx->hwqs)
        if (h.txqid == (int32_t)cmd->txq_id)
            wq = &h;
    ASSERT_NE(wq, nullptr);
    tx_send_seq_construct_sequence(pdev, wq, cmd);
    ASSERT_EQ(hw_hwsch::air_refused(), 0u);
    const std::vector<hw_air::tx_frame> air = hw_air::sent();
    ASSERT_EQ(air.size(), 3u);
    /* The system's sizes 0 (26), 1 (52), 2 (52+26), 3 (106), 4 (106+26),
     * 5 (242) as radiotap's EHT field counts them. */
    static const uint8_t k_rt_size[6] = {0, 1, 8, 2, 9, 3};
    std::map<std::string, uint32_t> data1;
    for (const hw_air::tx_frame &f : air) {
        ASSERT_GE(f.bytes.size(), 10u);
        SCOPED_TRACE(mac_text(f.bytes.data() + 4));
        EXPECT_EQ(f.tsf, air[0].tsf);
        EXPECT_TRUE(f.phy.mu);
        EXPECT_TRUE(f.phy.eht_sig);
        EXPECT_EQ(f.phy.preamble, 5u);
        const auto it = placed.find(mac_text(f.bytes.data() + 4));
        ASSERT_NE(it, placed.end());
        ASSERT_LT(it->second.first, 6u);
        EXPECT_EQ(f.phy.ru_size, k_rt_size[it->second.first]);
        EXPECT_EQ(f.phy.ru_offset, it->second.second);
        /* data 1: RU size, RU index, channel 0's subfield and its known bit */
        data1[mac_text(f.bytes.data() + 4)] =
            k_rt_size[it->second.first] | it->second.second << 5 | sub0 << 13 | 1u << 22;
    }
    /* The capture: each frame's radiotap header ends with the U-SIG TLV
     * (20 MHz, DL OFDMA, the EHT-SIG MCS) and the EHT TLV of its user. */
    const std::string path = ::testing::TempDir() + "/sched_eht_ofdma_air.pcap";
    ASSERT_TRUE(hw_air::write_pcap(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> cap((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rd16 = [&](size_t at) { return (uint32_t)cap[at] | (uint32_t)cap[at + 1] << 8; };
    auto rd32 = [&](size_t at) { return rd16(at) | rd16(at + 2) << 16; };
    size_t at = 24, frames = 0;
    while (at + 16 <= cap.size()) {
        const size_t incl = rd32(at + 8), rt = at + 16;
        ASSERT_LE(rt + incl, cap.size());
        const size_t rt_len = rd16(rt + 2);
        /* the U-SIG TLV (4 + 12 bytes) and the EHT TLV (4 + 44) */
        ASSERT_GE(rt_len, 8u + 64u);
        const size_t usig = rt + rt_len - 64, e = usig + 16;
        EXPECT_EQ(rd32(rt + 4) & (1u << 28), 1u << 28);
        EXPECT_EQ(rd32(usig), 33u | 12u << 16);
        EXPECT_EQ(rd32(usig + 4), 0x7u) << "EHT, 20 MHz, downlink";
        EXPECT_EQ(rd32(usig + 8), 0x4120u | (uint32_t)(cmd->ru_sig.sig_mcs & 3u) << 15);
        EXPECT_EQ(rd32(e), 34u | 44u << 16);
        const std::string ra = mac_text(&cap[rt + rt_len + 4]);
        ASSERT_EQ(data1.count(ra), 1u) << ra;
        EXPECT_EQ(rd32(e + 4 + 8), data1[ra]) << ra;
        EXPECT_EQ(rd32(e + 4 + 40), 0x92u | 7u << 21 | 1u << 25) << "MCS 7, one stream";
        frames++;
        at = rt + incl;
    }
    EXPECT_EQ(frames, 3u);
    sched_algo_cmd_release(q, cmd);
}

/* A list whose every TID is put behind gives no result and keeps the TIDs
 * in side-list order; DL OFDMA results take PPDU cap 1 unless the
 * single-PPDU bit is set; the extra list holds at most 16 registered
 * TIDs in list order. */
TEST_F(SchedPolicy, RoundRobinSideListsPpduCapAndExtraList)
{
    wal_tid *a = queued(peer, 0), *b = queued(pb, 0), *c = queued(pc, 0);
    sched_txq_ctxt *q = queue_of(a);
    for (wal_tid *t : {a, b, c})
        t->sched_cmds = 3;
    sch_result *res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    EXPECT_EQ(res->num_users, 0u);
    EXPECT_EQ(res->user_tidq[0], nullptr);
    EXPECT_EQ(list_of(q->list[0]), (std::vector<wal_tid *>{a, b, c}));
    for (wal_tid *t : {a, b, c})
        t->sched_cmds = 0;

    for (uint32_t mode : {4u, 5u}) {
        for (uint8_t bit : {0, 1}) {
            res = fresh_pass(q);
            res->tx_mode = mode;
            res->max_ppdus = 10;
            g_sched_rr_cfg.single_ppdu = bit;
            sched_algo_rr_result_finish(q, res);
            EXPECT_EQ(res->max_ppdus, bit ? 10u : 1u) << "mode " << mode;
        }
    }
    g_sched_rr_cfg.single_ppdu = 0;

    /* 20 further TID records behind the primary, 18 of them registered
     * (the walk that collects them reads only the links and the state). */
    std::vector<wal_tid> more(20);
    for (size_t i = 0; i < more.size(); i++) {
        memset(&more[i], 0, sizeof(wal_tid));
        if (i != 3 && i != 7)
            more[i].sched_state = WAL_TID_SS_REGISTERED;
    }
    sched_tid_list_init(&q->list[0]);
    sched_tid_list_append(&q->list[0], a);
    for (wal_tid &t : more)
        sched_tid_list_append(&q->list[0], &t);
    res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    ASSERT_EQ(res->user_tidq[0], a);
    ASSERT_EQ(res->extra_cnt, 16u);
    std::vector<wal_tid *> want;
    for (size_t i = 0; i < more.size() && want.size() < 16; i++)
        if (i != 3 && i != 7)
            want.push_back(&more[i]);
    EXPECT_EQ(std::vector<wal_tid *>(res->extra_tidq, res->extra_tidq + 16), want);
    sched_algo_free_result_lists(ctx, res);
    sched_tid_list_init(&q->list[0]);
    for (wal_tid *t : {a, b, c})
        sched_tid_list_append(&q->list[0], t);
}

/* An SU round of a multi-link link peer (one user per link) marks its
 * result a multi-link result; a peer of one link leaves the marks clear. */
TEST_F(SchedPolicy, RoundRobinSuResultOfAMultiLinkPeerIsMarked)
{
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    qcache_peer *e = qp(peer);
    wal_ml_peer *const ml_was = e->ml_peer;
    ASSERT_FALSE(e->qpeer_flags & QPEER_F_ML_LINK);
    static uint64_t ml_rec[512]; /* stands in for the multi-link peer record */
    for (bool ml : {false, true}) {
        SCOPED_TRACE(ml);
        if (ml) {
            __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
            e->ml_peer = reinterpret_cast<wal_ml_peer *>(ml_rec);
        }
        sch_result *res = fresh_pass(q);
        on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
        ASSERT_EQ(res->user_tidq[0], a);
        EXPECT_EQ(res->tx_mode, 0u);
        EXPECT_EQ(res->hflags & (SCH_RES_H_ALL_MLO | SCH_RES_H_MLO), ml ? (SCH_RES_H_ALL_MLO | SCH_RES_H_MLO) : 0u);
        sched_algo_free_result_lists(ctx, res);
    }
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    e->ml_peer = ml_was;
}

/* The transmit-time cap: the default cap unless the option is on and an
 * SU result's first user runs at the threshold rate or faster; then the
 * cap follows whether its TID has frames queued.  A round caps its
 * result's transmit time (and the PPDU the aggregation fills) with it. */
TEST_F(SchedPolicy, RoundRobinCapsTheTransmitTimeBySpeedAndBacklog)
{
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    /* Two rows of the rate table: one below 100 Mbps, one at or above. */
    uint16_t slow = WAL_RATE_NONE, fast = WAL_RATE_NONE;
    for (uint16_t r = 0; r <= WAL_RATE_LAST_RIX && (slow == WAL_RATE_NONE || fast == WAL_RATE_NONE); r++) {
        const uint32_t mbps = wal_rate_table.rows[r].kbps[0] / 1000u;
        if (mbps != 0 && mbps < 100 && slow == WAL_RATE_NONE)
            slow = r;
        if (mbps >= 100 && fast == WAL_RATE_NONE)
            fast = r;
    }
    ASSERT_NE(slow, WAL_RATE_NONE);
    ASSERT_NE(fast, WAL_RATE_NONE);
    const bool backlog = tx_send_tid_queue_depth(a, 0) != 0;
    ASSERT_TRUE(backlog);
    struct row {
        uint8_t opt;
        uint32_t mode;
        uint16_t rix;
        bool with_tid;
        uint32_t want;
    };
    g_sched_rr_cfg.txtime_default_us = 5000;
    g_sched_rr_cfg.txtime_pending_us = 3000;
    g_sched_rr_cfg.txtime_idle_us = 1500;
    const row rows[] = {
        {0, 0, fast, true, 5000},  /* option off */
        {1, 4, fast, true, 5000},  /* not SU */
        {1, 0, slow, true, 5000},  /* below the rate threshold */
        {1, 0, fast, true, 3000},  /* frames queued */
        {1, 0, fast, false, 1500}, /* nothing queued (no TID) */
    };
    for (const row &r : rows) {
        sch_result *res = fresh_pass(q);
        sched_user_rec u{};
        u.rix[0] = r.rix;
        res->dl.head = &u;
        res->tx_mode = r.mode;
        res->user_tidq[0] = r.with_tid ? a : nullptr;
        g_sched_rr_cfg.txtime_opt = r.opt;
        EXPECT_EQ(sched_algo_result_txtime_get(res), r.want) << "opt " << int(r.opt) << " mode " << r.mode;
        res->dl.head = nullptr;
    }
    /* Through a round: the cap applies where it is tighter. */
    g_sched_rr_cfg.txtime_rate_mbps = 0;
    g_sched_rr_cfg.txtime_pending_us = 300;
    g_sched_rr_cfg.txtime_idle_us = 200;
    sch_result *res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    ASSERT_EQ(res->user_tidq[0], a);
    EXPECT_EQ(res->round_txop[0], 300u) << "a's frames are still queued";
    EXPECT_EQ(res->ppdu_dur_us, 300u);
    sched_algo_free_result_lists(ctx, res);
    sched_algo_rr_cfg_reset();
    res = fresh_pass(q);
    on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1); });
    EXPECT_GT(res->round_txop[0], 300u) << "the default cap changes nothing";
    sched_algo_free_result_lists(ctx, res);
}

/* An uplink trigger round takes mode 11 and only the peers of the first
 * user's vdev whose trigger byte has the EHT bit. */
TEST_F(SchedPolicy, RoundRobinUplinkTriggerRoundTakesEhtTriggerPeersOfTheVdev)
{
    caps(peer, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    caps(pb, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    caps(pc, WAL_PEER_CAP_EHT, 0);
    caps(ap_peer, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    std::vector<wal_tid *> ul;
    for (wal_peer *p : {pb, pc, ap_peer}) {
        wal_tid *t = tid_of(p, 26);
        __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_FORCED, __ATOMIC_SEQ_CST);
        ul.push_back(t);
    }
    wal_tid *first = tid_of(peer, 26);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(first)];
    sch_result *res = fresh_pass(q);
    res->user_tidq[0] = first;
    res->num_users = 1;
    sched_tid_list l, sa, sb;
    for (sched_tid_list *x : {&l, &sa, &sb})
        sched_tid_list_init(x);
    for (wal_tid *t : ul)
        sched_tid_list_append(&l, t);
    on_thread(kSched, [&] { sched_algo_rr_ul_users_add(q, &l, res, &sa, &sb); });
    EXPECT_EQ(res->tx_mode, 11u);
    EXPECT_EQ(res->num_users, 2u);
    EXPECT_EQ(res->user_tidq[1], ul[0]);
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(list_of(sa), ul);
    for (wal_tid *t : ul)
        __atomic_fetch_and(&t->sched_state2, ~WAL_TID_SS2_FORCED, __ATOMIC_SEQ_CST);
    /* The list of an uplink TID follows its peer's trigger capability. */
    EXPECT_EQ(sched_algo_rr_tid_list_select(first), 1u);
    EXPECT_EQ(sched_algo_rr_tid_list_select(ul[1]), 0u);
    EXPECT_EQ(sched_algo_rr_tid_list_select(tid_of(peer, 0)), 0u);
}

/* An uplink trigger round counts the users its walk found in the
 * queue's statistics by direction and user count. */
TEST_F(SchedPolicy, RoundRobinUplinkTriggerRoundsAreCountedByUserCount)
{
    caps(peer, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    caps(pb, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    caps(pc, WAL_PEER_CAP_EHT, 0);
    std::vector<wal_tid *> ul;
    for (wal_peer *p : {peer, pb, pc}) {
        wal_tid *t = tid_of(p, 26);
        __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_FORCED, __ATOMIC_SEQ_CST);
        ul.push_back(t);
    }
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(ul[0])];
    const sched_tid_list saved = q->list[1];
    const sched_txq_stats before = ctx->txq_stats[q->txq_id];
    for (uint32_t dir : {2u, 3u}) {
        SCOPED_TRACE(dir);
        sched_tid_list_init(&q->list[1]);
        for (wal_tid *t : ul)
            sched_tid_list_append(&q->list[1], t);
        sch_result *res = fresh_pass(q);
        res->sched_mode = (uint8_t)dir;
        on_thread(kSched, [&] { sched_algo_run_rr_scheduler_tidq0(q, 1, res, 1); });
        /* The walk found the two EHT trigger peers; the result may still
         * fall back to SU when the uplink RUs are not placed. */
        EXPECT_EQ(res->user_tidq[0], ul[0]);
        EXPECT_TRUE(res->tx_mode == 11 || res->fell_back == 1) << res->tx_mode;
        sched_algo_free_result_lists(ctx, res);
    }
    const sched_txq_stats &after = ctx->txq_stats[q->txq_id];
    for (uint32_t d = 0; d < 2; d++)
        for (uint32_t n = 0; n <= SCHED_MAX_USERS; n++)
            EXPECT_EQ(after.rr_ul_users[d][n] - before.rr_ul_users[d][n], n == 2 ? 1u : 0u) << d << " " << n;
    for (wal_tid *t : ul)
        __atomic_fetch_and(&t->sched_state2, ~WAL_TID_SS2_FORCED, __ATOMIC_SEQ_CST);
    q->list[1] = saved;
    if (q->list[1].head == nullptr)
        q->list[1].tail = &q->list[1].head;
}

/* ---- QoS ------------------------------------------------------------------------------------------- */

/* With the queue in QoS mode and no scheme active, the station with more
 * queued data goes first; as its rtxop grows with each dispatch the other
 * takes over. */
TEST_F(SchedPolicy, QosAlternatesAsTheTxopUsageGrows)
{
    wal_tid *a = queued(peer, 0, 3), *b = queued(pb, 0, 1);
    sched_txq_ctxt *q = queue_of(a);
    q->sched_policy = SCHED_POLICY_QOS;
    /* No DL SU bursts: each pass serves the head TID alone. */
    g_sched_txmode_cfg.su_burst_max = 1;
    std::vector<wal_tid *> got;
    for (int i = 0; i < 4; i++)
        got.push_back(round(q, {a, b}));
    EXPECT_EQ(got, (std::vector<wal_tid *>{a, b, a, b}));
    ASSERT_NE(rec(a), nullptr);
    EXPECT_GT(rec(a)->rtxop, 1.0f);
    EXPECT_EQ(rec(a)->rtxop, rec(b)->rtxop);
    EXPECT_EQ(qos()->n_metrics, 2u);
}

/* The downlink modes a QoS pass offers an HE or an EHT TID: its kind's
 * DL OFDMA mode while it may be an OFDMA user; SU when that mode refuses
 * the TID itself (more MPDUs pending than the OFDMA frame limit), so that
 * the round sends its frames SU; and nothing this pass when the OFDMA
 * mode is full already. */
TEST_F(SchedPolicy, QosPassServesSuATidItsOfdmaModeRefusesAndHoldsItOnlyForAFullMode)
{
    caps(peer, WAL_PEER_CAP_EHT | 0x20, 0);
    caps(pb, 0x20, 0);
    caps(pc, WAL_PEER_CAP_EHT | 0x20, 0);
    wal_tid *a = queued(peer, 0, 3), *b = queued(pb, 0, 2), *c = queued(pc, 0, 1);
    for (wal_tid *t : {a, b, c})
        __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    sched_txq_ctxt *q = queue_of(a);
    ASSERT_EQ(queue_of(c), q);
    q->sched_policy = SCHED_POLICY_QOS;
    const uint32_t over = g_sched_elig_cfg.dl_frame_limit + 1u;
    /* The transmit modes of each TID after a full sort of q's downlink
     * list in a pass whose users are limited to user_limit (0: none). */
    auto masks = [&](uint32_t user_limit) {
        sched_qos_list &l = qos()->txq[q->txq_id].list[0];
        l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        res->pass_user_limit = user_limit;
        on_thread(kSched, [&] {
            sched_algo_reset_mode_candidates(ctx);
            sched_algo_qos_master_sort(q, res, 0);
        });
        std::map<wal_tid *, uint32_t> m;
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            m[k->qt->tid] = k->mode_mask;
        return m;
    };
    struct row {
        uint16_t pending_a, pending_b, pending_c;
        uint32_t user_limit;
        uint32_t mask_a, mask_b, mask_c;
    };
    const row rows[] = {
        {0, 0, 0, 0, 1u << 5, 1u << 4, 1u << 5},
        {(uint16_t)over, (uint16_t)over, 0, 0, 1u << 0, 1u << 0, 1u << 5},
        /* One user a pass: a fills mode 5, c waits; b has mode 4 alone. */
        {0, 0, (uint16_t)over, 1, 1u << 5, 1u << 4, 0},
    };
    for (const row &r : rows) {
        a->num_mpdus_pending = r.pending_a;
        b->num_mpdus_pending = r.pending_b;
        c->num_mpdus_pending = r.pending_c;
        auto m = masks(r.user_limit);
        EXPECT_EQ(m[a], r.mask_a) << "a pending " << r.pending_a << ", user limit " << r.user_limit;
        EXPECT_EQ(m[b], r.mask_b) << "b pending " << r.pending_b << ", user limit " << r.user_limit;
        EXPECT_EQ(m[c], r.mask_c) << "c pending " << r.pending_c << ", user limit " << r.user_limit;
    }
    /* Every station's backlog above the limit: the round sends SU. */
    for (wal_tid *t : {a, b, c})
        t->num_mpdus_pending = (uint16_t)over;
    on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
    std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, q->txq_id);
    q->cmds_in_flight = 0;
    for (wal_tid *t : {a, b, c}) {
        t->sched_cmds = 0;
        t->num_mpdus_pending = 0;
    }
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->sched_seq_type, 0u) << "SU";
    ASSERT_NE(cmds[0]->users, nullptr);
    EXPECT_EQ(cmds[0]->users->tidq, a);
}

/* Passes between full sorts reuse a container's kept eligibility verdict
 * and metric vector while the words its checks read stand still; each
 * change below of one station's TID, its station, its queue's credits or
 * a setting makes the next pass check that TID again, so that the cached
 * walk gives every TID the code, modes and vector the walk without the
 * cache gives it, right after the change and again after it is undone.
 * Every row checks that the change reached the TID's verdict (eligible or
 * not, and the class code), so a row whose change the cache hid fails. */
TEST_F(SchedPolicy, KeptVerdictsFollowEveryChangeOfATidsEligibility)
{
    he_trio trio;
    ASSERT_NO_FATAL_FAILURE(he_trio_on_qos(2, &trio));
    wal_tid *a = trio.a, *b = trio.b, *c = trio.c;
    sched_txq_ctxt *q = trio.q;
    ASSERT_LE(q->txq_id, 3u);
    sched_qos_pdev *p = qos();
    sched_qos_list &l = p->txq[q->txq_id].list[0];
    g_sched_qos_cfg.always_incremental = 1;
    g_sched_qos_cfg.sort_age_ms = 0xFFFF;
    const sched_algo_elig_cfg elig0 = g_sched_elig_cfg;
    const uint8_t combined0 = ctx->combined_ac;
    const uint8_t twt_policy0 = ctx->txq[SCHED_TXQ_TWT_FIRST].sched_policy;
    struct verdict {
        uint32_t code, mask;
        std::vector<float> vec;
        bool operator==(const verdict &o) const { return code == o.code && mask == o.mask && vec == o.vec; }
    };
    struct walk_out {
        std::map<wal_tid *, verdict> v;
        uint32_t hits, misses;
    };
    /* One pass's sort and eligibility walk of q's downlink list. */
    auto walk = [&](bool cache, bool full) {
        g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
        if (full)
            l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        const uint32_t h0 = p->elig_hits, m0 = p->elig_misses;
        on_thread(kSched, [&] {
            sched_algo_reset_mode_candidates(ctx);
            sched_algo_qos_master_sort(q, res, 0);
        });
        walk_out out{{}, p->elig_hits - h0, p->elig_misses - m0};
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            out.v[k->qt->tid] = {k->code, k->mode_mask, std::vector<float>(k->vec, k->vec + p->n_metrics)};
        on_thread(kSched, [&] { sched_algo_reset_mode_candidates(ctx); });
        return out;
    };
    auto eligible = [](const verdict &v) { return sched_algo_dl_eligible_code(v.code) && v.mask != 0; };
    auto cmds = [](wal_tid *t, uint32_t n) {
        t->sched_cmds = (uint8_t)n;
        wal_tid_changed(t);
    };
    wal_tidq *tq = a->tx->tidq;
    qcache_peer *e = a->owner;
    sched_txq_ctxt &own = ctx->txq[WAL_TID_TXQ(a)];
    struct row {
        const char *name;
        std::function<void()> change, undo;
        bool eligible;         /* a's verdict after the change */
        uint32_t code;         /* and its code (kAny: any) */
        bool vec_only = false; /* the verdict holds, the vector changes */
    };
    constexpr uint32_t kAny = 0xFFu;
    const row rows[] = {
        {"paused",
         [&] { wal_tid_word_or(a, &a->sched_state, WAL_TID_SS_PAUSED); },
         [&] { wal_tid_word_and(a, &a->sched_state, ~WAL_TID_SS_PAUSED); },
         false,
         SCHED_TID_NOT_NOW},
        {"blocked on this link",
         [&] { wal_tid_word_or(a, &a->sched_state, WAL_TID_SS_TLT_BLOCK); },
         [&] { wal_tid_word_and(a, &a->sched_state, ~WAL_TID_SS_TLT_BLOCK); },
         false,
         SCHED_TID_NOT_NOW},
        {"station's primary link moving",
         [&] { __atomic_fetch_or(&a->flags, WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&a->flags, ~WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST); },
         false,
         SCHED_TID_NOT_NOW},
        {"flush under way",
         [&] { wal_tid_word_or(a, &tq->flush_reasons, 1u); },
         [&] { wal_tid_word_and(a, &tq->flush_reasons, 0u); },
         false,
         SCHED_TID_FLUSH},
        /* The commands in flight change as the dispatch and the
         * completion change them: with the TID's stamp. */
        {"commands in flight (dispatch), then completed",
         [&] { cmds(a, g_sched_elig_cfg.tid_pending_limit + 1u); },
         [&] { cmds(a, 0); },
         false,
         kAny},
        {"re-check mark with a command pending",
         [&] {
             cmds(a, 1);
             wal_tid_word_or(a, &a->sched_state2, WAL_TID_SS2_RECHECK);
         },
         [&] { cmds(a, 0); },
         false,
         SCHED_TID_FLUSH},
        {"block-ack session ends",
         [&] { __atomic_fetch_and(&a->flags, ~WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_or(&a->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST); },
         true,
         SCHED_TID_ELIG15},
        {"station's data no longer allowed",
         [&] { __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST); },
         true,
         SCHED_TID_ELIG37},
        {"station's data before allow-data",
         [&] { __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DATA_BEFORE_ALLOW, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_DATA_BEFORE_ALLOW, __ATOMIC_SEQ_CST); },
         false,
         SCHED_TID_BEFORE_ALLOW},
        {"station in fake sleep",
         [&] { peer->last_fake_sleep_ms = (uint32_t)cmnos_time_ms(); },
         [&] { peer->last_fake_sleep_ms = 0; },
         false,
         SCHED_TID_FAKE_SLEEP},
        {"station registered for TWT",
         [&] {
             peer->twt_flags |= WAL_PEER_TWT_REGISTERED;
             ctx->txq[SCHED_TXQ_TWT_FIRST].sched_policy = SCHED_POLICY_QOS;
         },
         [&] {
             peer->twt_flags &= (uint8_t)~WAL_PEER_TWT_REGISTERED;
             ctx->txq[SCHED_TXQ_TWT_FIRST].sched_policy = twt_policy0;
         },
         false,
         SCHED_TID_TWT_OUT},
        {"shared command budget spent on the TID's own queue",
         [&] {
             ctx->combined_ac = 1;
             own.cmds_in_flight = own.cmd_limit;
         },
         [&] {
             own.cmds_in_flight = 0;
             ctx->combined_ac = combined0;
         },
         false,
         SCHED_TID_NOT_NOW},
        {"setting: the TID excluded",
         [&] { g_sched_elig_cfg.dbg_excluded_tid = 0; },
         [&] { g_sched_elig_cfg.dbg_excluded_tid = elig0.dbg_excluded_tid; },
         false,
         SCHED_TID_NOT_NOW},
        {"setting: the pending limit lowered below the TID's one command",
         [&] {
             wal_tid_word_or(a, &a->sched_state2, WAL_TID_SS2_LINKED);
             g_sched_elig_cfg.tid_pending_limit = 0;
             cmds(a, 1);
         },
         [&] {
             cmds(a, 0);
             g_sched_elig_cfg.tid_pending_limit = elig0.tid_pending_limit;
         },
         false,
         SCHED_TID_LIMIT},
        /* An enqueue and a TXOP usage change keep the verdict but not the
         * vector: its queued-data and usage metrics. */
        {"frames enqueued",
         [&] {
             fr_prm fr = host_frame(peer, 0, 60, 0x00809000u);
             EXPECT_EQ(enque(peer, a, fr), 0u);
         },
         [] {},
         true,
         SCHED_TID_ELIG16,
         true},
        /* The dispatch's airtime booking: the usage grows fourfold. */
        {"TXOP usage grows",
         [&] { sched_algo_tid_airtime_consume(ctx, rec(a), rec(a)->rtxop * 150.0f, 1.0f, 1.0f); },
         [] {},
         true,
         SCHED_TID_ELIG16,
         true},
        /* A completion's booking lowers the usage the dispatch grew. */
        {"a completion books the TID's TXOP usage",
         [&] {
             sched_algo_tid_airtime_consume(ctx, rec(a), rec(a)->rtxop * 999.0f * 50.0f, 1.0f, 1.0f);
             (void)walk(true, false);
             sched_user_rec u{};
             u.tidq = a;
             sched_cmd cmd{};
             cmd.users = &u;
             cmd.num_users = 1;
             cmd.txq_id = q->txq_id;
             const float grown = rec(a)->rtxop;
             on_thread(kSched, [&] { sched_algo_qos_completion(ctx, q, &cmd, 1u << 7); });
             ASSERT_LT(rec(a)->rtxop, grown);
         },
         [] {},
         true,
         SCHED_TID_ELIG16,
         true},
        /* The usage metric's settings and the ATF window it is reset in. */
        {"setting: the downlink TXOP factor",
         [&] { g_sched_qos_cfg.txop_factor_dl *= 2.0f; },
         [&] { g_sched_qos_cfg.txop_factor_dl /= 2.0f; },
         true,
         SCHED_TID_ELIG16,
         true},
        {"setting: the alternative scale",
         [&] { g_sched_qos_cfg.alt_scale = 1; },
         [&] { g_sched_qos_cfg.alt_scale = 0; },
         true,
         SCHED_TID_ELIG16,
         true},
        {"a new ATF window after the TID's usage grew",
         [&] {
             /* A kept vector of the grown usage, then a window due: the
              * window's reset divides the usage. */
             sched_algo_tid_airtime_consume(ctx, rec(a), rec(a)->rtxop * 399.0f * 50.0f, 1.0f, 1.0f);
             (void)walk(true, false);
             p->win.start_us = ~0ull;
         },
         [] {},
         true,
         SCHED_TID_ELIG16,
         true},
        /* A scheme change selects another preset (here with the latency
         * metric, which rests on the clock): no vector is kept then. */
        {"latency scheme on",
         [&] {
             p->scheme |= SCHED_SCHEME_LATENCY;
             __atomic_add_fetch(&p->scheme_cnt, 1u, __ATOMIC_SEQ_CST);
         },
         [&] {
             p->scheme &= ~SCHED_SCHEME_LATENCY;
             __atomic_add_fetch(&p->scheme_cnt, 1u, __ATOMIC_SEQ_CST);
         },
         true,
         SCHED_TID_ELIG16,
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        (void)walk(true, true);
        const walk_out before = walk(true, false);
        ASSERT_EQ(before.v.size(), 3u);
        /* Nothing changed: every verdict is the kept one. */
        EXPECT_EQ(before.hits, 3u);
        EXPECT_EQ(before.misses, 0u);
        ASSERT_TRUE(eligible(before.v.at(a)));
        r.change();
        const walk_out cached = walk(true, false), plain = walk(false, false);
        ASSERT_EQ(cached.v.count(a), 1u);
        if (r.vec_only)
            EXPECT_NE(cached.v.at(a).vec, before.v.at(a).vec);
        else
            EXPECT_GE(cached.misses, 1u) << "a was not checked again";
        EXPECT_EQ(eligible(cached.v.at(a)), r.eligible);
        if (r.code != kAny)
            EXPECT_EQ(cached.v.at(a).code, r.code);
        EXPECT_TRUE(cached.v == plain.v);
        EXPECT_EQ(plain.hits, 0u);
        r.undo();
        const walk_out back = walk(true, false), back_plain = walk(false, false);
        ASSERT_EQ(back.v.count(a), 1u);
        EXPECT_TRUE(eligible(back.v.at(a)));
        EXPECT_TRUE(back.v == back_plain.v);
        /* The others kept their verdicts throughout. */
        EXPECT_TRUE(back.v.at(b) == before.v.at(b));
        EXPECT_TRUE(back.v.at(c) == before.v.at(c));
    }
    g_sched_elig_cfg = elig0;
    __atomic_fetch_and(&a->sched_state2, ~(WAL_TID_SS2_LINKED | WAL_TID_SS2_RECHECK), __ATOMIC_SEQ_CST);
    for (wal_tid *t : {a, b, c})
        on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
}

/* Every kind of writer of the words a kept verdict rests on without
 * reading them stamps the TID it changes, so that the next pass between
 * full sorts checks that TID again and gives it what the pass without the
 * cache gives it; and again after the change is undone.  Each row runs
 * the firmware's own writer (a flush mark, a completion's empty-PPDU
 * streak, a suspension's pause restored, a round's dispatch of a command
 * and its completion, the completion's count of the TID's commands, the
 * queue set from the category, the link map's transmit link, the
 * admission control's queue move, the block-ack window check, the frame
 * queue's count lowered and raised, a PPDU's fill taking the frames, the
 * TQM's binding of the TID to its MSDU queue);
 * a writer that changed its word without the stamp leaves the kept
 * verdict (or the kept queued-data count) in place, and its row fails. */
TEST_F(SchedPolicy, EveryWriterOfAKeptVerdictsWordsMakesThePassCheckTheTidAgain)
{
    he_trio trio;
    ASSERT_NO_FATAL_FAILURE(he_trio_on_qos(2, &trio));
    wal_tid *a = trio.a, *b = trio.b, *c = trio.c;
    sched_txq_ctxt *q = trio.q;
    sched_qos_pdev *p = qos();
    g_sched_qos_cfg.always_incremental = 1;
    g_sched_qos_cfg.sort_age_ms = 0xFFFF;
    struct walk_out {
        std::map<wal_tid *, std::tuple<uint32_t, uint32_t, std::vector<float>>> v; /* code, modes, vector */
        uint32_t misses;
    };
    /* The queue a row's walks are of, and the TID its change is to: a
     * row's own (its setup names them), else q and a, or the TID of a
     * command the row posted. */
    sched_txq_ctxt *on = q;
    wal_tid *focus = nullptr;
    auto walk = [&](bool cache, bool full) {
        sched_qos_list &l = p->txq[on->txq_id].list[0];
        g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
        if (full)
            l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(on);
        res->pass_start_us = cmnos_time_us();
        const uint32_t m0 = p->elig_misses;
        on_thread(kSched, [&] {
            sched_algo_reset_mode_candidates(ctx);
            sched_algo_qos_master_sort(on, res, 0);
        });
        walk_out out{{}, p->elig_misses - m0};
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            out.v[k->qt->tid] = {k->code, k->mode_mask, std::vector<float>(k->vec, k->vec + p->n_metrics)};
        on_thread(kSched, [&] { sched_algo_reset_mode_candidates(ctx); });
        return out;
    };
    wal_tidq *tq = a->tx->tidq;
    std::vector<sched_cmd *> posted;
    wal_tid *served = nullptr;
    uint32_t link0 = 0, type0 = 0;
    wal_tid *vi = nullptr;
    bool wmmac_made = false;
    /* The admission control's own thread, whose timer its state arms. */
    timer_thread_support::timer_thread wmm{kBe};
    struct row {
        const char *name;
        std::function<void()> setup, change, undo; /* undo: null for none */
        bool count_only = false;                   /* the verdict holds, the queued-data count changes */
    };
    const row rows[] = {
        {"a flush marked on the TID, then ended",
         [] {},
         [&] { (void)wal_peer_tid_flush_mark(a, WAL_TID_FLUSH_R_10, 0); },
         [&] { wal_tid_word_and(a, &tq->flush_reasons, ~WAL_TID_FLUSH_R_10); }},
        {"a completion counts an empty PPDU, then one that carried frames",
         [] {},
         [&] { sched_algo_tid_empty_streak_update(a, 0, 0); },
         [&] { sched_algo_tid_empty_streak_update(a, 0, 1); }},
        {"the pause a suspension left is restored",
         [&] { wal_tid_word_or(a, &a->sched_word, WAL_TID_SW_WAS_PAUSED); },
         [&] { sched_algo_tid_restore_pause(a); },
         [&] {
             wal_tid_word_and(a, &a->sched_state, ~WAL_TID_SS_PAUSED);
             wal_tid_word_and(a, &a->sched_word, ~WAL_TID_SW_WAS_PAUSED);
         }},
        {"a round dispatches a command for a TID, and it completes",
         [] {},
         [&] {
             g_sched_qos_cfg.elig_cache = 1;
             on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
             posted = cmd_ring_drain(ctx, q->txq_id);
             ASSERT_EQ(posted.size(), 1u);
             ASSERT_NE(posted[0]->users, nullptr);
             served = posted[0]->users->tidq;
             ASSERT_EQ(served->sched_cmds, 1u);
         },
         [&] {
             for (sched_cmd *x : posted)
                 sched_algo_cmd_claims_release(x);
             q->cmds_in_flight = 0;
             /* The completion's count of the TID's commands, as the
              * completion path takes it back. */
             uint8_t n = served->sched_cmds;
             while (n != 0 &&
                    !__atomic_compare_exchange_n(
                        &served->sched_cmds, &n, (uint8_t)(n - 1), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
             }
             wal_tid_changed(served);
         }},
        {"the block-ack window check takes its mark off",
         [&] { wal_tid_word_or(a, &a->sched_word, WAL_TID_SW_BA_CHECK); },
         [&] { (void)sched_algo_tid_ba_window_check(a); },
         nullptr},
        /* The loops that write a TID's queue and link fields. */
        /* The TID's category moves (still served on its queue), then the
         * queue follows the category. */
        {"the queue set from the TID's category",
         [&] {
             type0 = a->type_word;
             wal_tid_word_set(a, &a->type_word, (type0 & ~(3u << 22)) | (q->txq_id ^ 1u) << 22);
         },
         [&] {
             sched_algo_tid_txq_set(a);
             ASSERT_EQ(WAL_TID_TXQ(a), q->txq_id ^ 1u);
         },
         [&] {
             wal_tid_word_set(a, &a->type_word, type0);
             sched_algo_tid_txq_set(a);
             ASSERT_EQ(WAL_TID_TXQ(a), q->txq_id);
         }},
        /* A video TID of a station with admission control: its stream
         * downgraded to another queue, then moved back. */
        {"the queue an admitted stream's TID moves to",
         [&] {
             vi = queued(peer, 5, 2);
             __atomic_fetch_or(&vi->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
             on = queue_of(vi);
             ASSERT_NE(on, q);
             on->sched_policy = SCHED_POLICY_QOS;
             focus = vi;
             if (wal_wmmac_peer_get(peer) == nullptr) {
                 uint32_t made = 1;
                 wmm.run([&] { made = wal_wmmac_init(peer); });
                 ASSERT_EQ(made, 0u);
                 wmmac_made = true;
             }
         },
         [&] {
             wmm.run([&] { wal_wmmac_set_queue(peer, WAL_TID_NO(vi), q->txq_id); });
             ASSERT_EQ(WAL_TID_TXQ(vi), q->txq_id);
         },
         [&] {
             wmm.run([&] { wal_wmmac_set_queue(peer, WAL_TID_NO(vi), on->txq_id); });
             ASSERT_EQ(WAL_TID_TXQ(vi), on->txq_id);
         }},
        {"the TID's transmit link of its link map",
         [&] { link0 = sched_tlt_tx_link_get(a); },
         [&] { sched_tlt_tx_link_set(a, (link0 + 1u) % SCHED_TLT_HW_NONE); },
         [&] { sched_tlt_tx_link_set(a, link0); }},
        {"a command's completion takes the TID's count of its commands back",
         [&] {
             /* A command posted for a TID, its claims given back: the TID
              * keeps its frames and counts one command in flight. */
             on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
             posted = cmd_ring_drain(ctx, q->txq_id);
             ASSERT_EQ(posted.size(), 1u);
             ASSERT_NE(posted[0]->users, nullptr);
             served = posted[0]->users->tidq;
             for (sched_cmd *x : posted)
                 sched_algo_cmd_claims_release(x);
             ASSERT_EQ(served->sched_cmds, 1u);
         },
         [&] {
             /* The queue suspended meanwhile: the completion's rerun of
              * the scheduler posts nothing. */
             const uint32_t paused0 = q->paused;
             q->paused |= SCHED_TXQ_PAUSED_SUSPENDED;
             for (sched_cmd *x : posted) {
                 sched_compl_cmd_rec e{};
                 e.kind = SCHED_COMPL_KIND_CMD;
                 e.txq_id = x->txq_id;
                 e.cmd = x;
                 e.rec.sched_id = x->sched_id;
                 on_thread(kSched, [&] { sched_algo_completion_process(pdev, &e); });
             }
             q->paused = paused0;
             EXPECT_TRUE(cmd_ring_drain(ctx, q->txq_id).empty());
             EXPECT_EQ(served->sched_cmds, 0u);
         },
         nullptr},
        /* The queued-data count the metrics read: a frame taken off the
         * frame queue by the removal accounting of a flush or a fill, and
         * one enqueued again. */
        {"a frame taken off the frame queue, then one enqueued",
         [] {},
         [&] { wal_tid_frq_removed(a, 1); },
         [&] {
             fr_prm fr = host_frame(peer, 0, 60, 0x00809000u);
             EXPECT_EQ(enque(peer, a, fr), 0u);
         },
         true},
        /* The send path's removal: a posted command's PPDU takes the
         * TID's frames off its frame queue (its claims given back
         * before, so that the frames still count as queued until then). */
        {"a command's PPDU takes the TID's frames off its frame queue",
         [&] {
             tx_post_rig::start();
             on_thread(kSched, [&] { sched_algo_run_scheduler(q, SCHED_SRC_DE); });
             posted = cmd_ring_drain(ctx, q->txq_id);
             ASSERT_EQ(posted.size(), 1u);
             ASSERT_NE(posted[0]->users, nullptr);
             served = posted[0]->users->tidq;
             for (sched_cmd *x : posted)
                 sched_algo_cmd_claims_release(x);
             ASSERT_NE(tx_send_tid_queue_depth(served, 0), 0u);
         },
         [&] {
             wal_txq *wq = nullptr;
             for (wal_txq &h : tx_send_ctx_get(pdev)->hwqs)
                 if (h.txqid == (int32_t)posted[0]->txq_id)
                     wq = &h;
             ASSERT_NE(wq, nullptr);
             const int16_t queued0 = served->frq.num_mpdus;
             tx_send_seq_construct_sequence(pdev, wq, posted[0]);
             hw_hwsch::uninstall();
             ASSERT_LT(served->frq.num_mpdus, queued0);
         },
         nullptr,
         true},
        /* The TQM binds the TID to its MSDU queue with MSDUs the host
         * classed for it: the TID's count is the queue's from then on. */
        {"the TQM binds the TID to its MSDU queue",
         [&] {
             fr_prm fr = host_frame(peer, 0, 60, 0x0080A000u);
             EXPECT_EQ(enque(peer, a, fr), 0u);
         },
         [&] {
             const uint32_t qnum = WAL_TQM_QNUM_PEER_FORM | (uint32_t)peer->sw_peer_id << 8 | WAL_TID_NO(a) << 4;
             uint32_t bound = 0;
             on_thread(kTqm, [&] { bound = wal_tqm_msduq_bind(qnum, 3); });
             ASSERT_EQ(bound, WAL_TQM_BIND_BOUND);
             (void)ring_take(SCHED_TRIG_RING_TQM);
         },
         nullptr,
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        served = nullptr;
        on = q;
        focus = nullptr;
        r.setup();
        (void)walk(true, true);
        (void)walk(true, false);
        /* Nothing changed since: no TID is checked again. */
        const walk_out before = walk(true, false);
        ASSERT_EQ(before.misses, 0u);
        r.change();
        if (HasFatalFailure())
            return;
        const walk_out cached = walk(true, false), plain = walk(false, false);
        wal_tid *const to = focus != nullptr ? focus : served != nullptr ? served : a;
        if (r.count_only)
            EXPECT_NE(std::get<2>(cached.v.at(to)), std::get<2>(before.v.at(to))) << "the pass did not see the change";
        else
            EXPECT_GE(cached.misses, 1u) << "the pass did not see the change";
        EXPECT_EQ(cached.v, plain.v);
        if (!r.undo)
            continue;
        /* Kept again where the change leaves the TID eligible; a verdict
         * the change refused leaves the one kept before, which the undo
         * may find again. */
        (void)walk(true, false);
        r.undo();
        const walk_out back = walk(true, false), back_plain = walk(false, false);
        EXPECT_EQ(back.v, back_plain.v);
        EXPECT_TRUE(sched_algo_dl_eligible_code(std::get<0>(back.v.at(to))));
    }
    if (wmmac_made)
        wmm.run([&] { wal_wmmac_free(peer); });
    for (wal_tid *t : {a, b, c, vi})
        if (t != nullptr)
            on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
}

/* A pass between full sorts that takes kept verdicts and passes over the
 * TIDs whose allowed modes are full counts what the pass without the
 * cache counts: the skip test's count of each code, the descriptor guard's
 * and the disabled modes' skips, the short DL OFDMA TIDs of the pass, and
 * gives the same modes.  One user a pass fills the DL OFDMA mode with the
 * first TID; the rows add a descriptor shortage (the guarded modes
 * skipped: SU instead) and the DL OFDMA mode disabled on the queue. */
TEST_F(SchedPolicy, AWalkWithKeptVerdictsCountsWhatTheWalkWithoutCounts)
{
    he_trio trio;
    ASSERT_NO_FATAL_FAILURE(he_trio_on_qos(1, &trio));
    wal_tid *a = trio.a, *b = trio.b, *c = trio.c;
    sched_txq_ctxt *q = trio.q;
    sched_qos_list &l = qos()->txq[q->txq_id].list[0];
    sched_qos_pass *ps = sched_algo_qos_pass(ctx);
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    ASSERT_NE(ps, nullptr);
    g_sched_qos_cfg.always_incremental = 1;
    g_sched_qos_cfg.sort_age_ms = 0xFFFF;
    const uint32_t total0 = ps->desc_total, free0 = ps->desc_free, disabled0 = q->disabled_modes;
    const uint64_t hist0 = ps->hist64[q->category & 3u];
    /* Every DL OFDMA PPDU of the AC's history: the short TIDs are counted. */
    ps->hist64[q->category & 3u] = ~0ull;
    struct counts {
        std::vector<uint32_t> skip;
        uint32_t guard, disabled, pass_cnt;
        std::map<wal_tid *, uint32_t> masks;
        bool operator==(const counts &o) const
        {
            return skip == o.skip && guard == o.guard && disabled == o.disabled && pass_cnt == o.pass_cnt &&
                   masks == o.masks;
        }
    };
    auto walk = [&](bool cache, bool full) {
        g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
        if (full)
            l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        res->pass_user_limit = 1;
        const sched_txq_stats st0 = ctx->txq_stats[q->txq_id];
        const uint32_t g0 = ps->guard_skips, d0 = ps->disabled_skips, h0 = qos()->elig_hits;
        tp->pass_cnt = 0;
        on_thread(kSched, [&] {
            sched_algo_reset_mode_candidates(ctx);
            sched_algo_qos_master_sort(q, res, 0);
            sched_algo_reset_mode_candidates(ctx);
        });
        counts out{{}, ps->guard_skips - g0, ps->disabled_skips - d0, tp->pass_cnt, {}};
        for (uint32_t i = 0; i < SCHED_SKIP_REASONS; i++)
            out.skip.push_back(ctx->txq_stats[q->txq_id].skip[i] - st0.skip[i]);
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            out.masks[k->qt->tid] = k->mode_mask;
        return std::make_pair(out, qos()->elig_hits - h0);
    };
    struct row {
        const char *name;
        uint32_t desc_total, desc_free, disabled;
        uint32_t guard, disabled_skips; /* the plain walk's, at least */
        bool b_without_ba = false;      /* b's class 15 among two TIDs of class 16 */
    };
    const row rows[] = {
        {"descriptors to spare", 0, 0, 0, 0, 0},
        {"a descriptor shortage", 100, 0, 0, 1, 0},
        {"DL OFDMA disabled on the queue", 0, 0, 1u << 4, 0, 1},
        {"kept verdicts of two classes", 0, 0, 0, 0, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ps->desc_total = r.desc_total;
        ps->desc_free = r.desc_free;
        q->disabled_modes = r.disabled;
        if (r.b_without_ba)
            wal_tid_word_and(b, &b->flags, ~WAL_TID_F_BA_SESSION);
        (void)walk(true, true);
        const auto cached = walk(true, false), plain = walk(false, false);
        EXPECT_EQ(cached.second, 3u) << "every verdict kept";
        EXPECT_EQ(plain.second, 0u);
        EXPECT_TRUE(cached.first == plain.first);
        EXPECT_GE(plain.first.guard, r.guard);
        EXPECT_GE(plain.first.disabled, r.disabled_skips);
        /* One TID has a mode this pass; the others wait or go SU. */
        uint32_t with_mode = 0;
        for (const auto &kv : plain.first.masks)
            with_mode += kv.second != 0 ? 1u : 0u;
        EXPECT_GE(with_mode, 1u);
        if (r.b_without_ba) {
            EXPECT_EQ(plain.first.skip[SCHED_TID_ELIG15], 1u);
            EXPECT_EQ(plain.first.skip[SCHED_TID_ELIG16], 2u);
            wal_tid_word_or(b, &b->flags, WAL_TID_F_BA_SESSION);
        }
    }
    ps->desc_total = total0;
    ps->desc_free = free0;
    q->disabled_modes = disabled0;
    ps->hist64[q->category & 3u] = hist0;
    for (wal_tid *t : {a, b, c})
        on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
}

/* The preset of each scheme combination; latency on an ATF-configured
 * pdev stays off but raises the scheme count, and the next QoS pass
 * re-selects the preset. */
TEST_F(SchedPolicy, MetricPresetsFollowTheSchemes)
{
    sched_qos_pdev *p = qos();
    ASSERT_NE(p, nullptr);
    struct row {
        uint8_t atf, sawf;
        uint32_t scheme;
        std::vector<uint8_t> order;
        uint16_t bitmap;
    };
    const row rows[] = {
        {1, 1, SCHED_SCHEME_ATF, {0, 1, 3, 4, 5, 2, 9}, 0x23F},
        {0, 1, 0, {3, 4, 5, 9}, 0x238},
        {0, 0, SCHED_SCHEME_BWF, {6, 9, 10}, 0x640},
        {1, 0, SCHED_SCHEME_ATF, {0, 1, 2, 9}, 0x207},
        {0, 0, SCHED_SCHEME_LATENCY, {7, 9, 10}, 0x680},
        {0, 0, 0, {9, 10}, 0x600},
        {0, 0, SCHED_SCHEME_ATF, {9, 10}, 0x600}, /* ATF not configured at start */
    };
    for (const row &r : rows) {
        p->atf_cfg = r.atf;
        p->sawf_en = r.sawf;
        p->scheme = r.scheme;
        sched_algo_qos_weight_config(ctx);
        std::vector<uint8_t> order(p->order, p->order + 7);
        std::vector<uint8_t> want = r.order;
        want.resize(7, 12);
        EXPECT_EQ(order, want);
        EXPECT_EQ(p->bitmap, r.bitmap);
        EXPECT_EQ(p->n_metrics, r.order.size());
        for (uint32_t t = 0; t < SCHED_QOS_METRIC_TYPES; t++) {
            const bool on = (r.bitmap >> t) & 1u;
            EXPECT_EQ(p->type_idx[t] != 12, on) << "type " << t;
        }
    }
    p->sawf_en = 0;
    p->atf_cfg = 1;
    p->scheme = SCHED_SCHEME_ATF;
    const uint32_t cnt = p->scheme_cnt;
    const uint32_t seq = wlan_log_mem_written();
    sched_algo_latency_scheme_update(pdev, 1);
    EXPECT_EQ(p->scheme & SCHED_SCHEME_LATENCY, 0u);
    EXPECT_EQ(p->scheme_cnt, cnt + 1u);
    const auto l = logs_since(seq, "SCHED_DBG : Latency enable %d, sched_scheme_cnt %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(l[0].args[1], cnt + 1u);

    p->atf_cfg = 0;
    p->scheme = 0;
    sched_algo_latency_scheme_update(pdev, 1);
    EXPECT_NE(p->scheme & SCHED_SCHEME_LATENCY, 0u);
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    q->sched_policy = SCHED_POLICY_QOS;
    EXPECT_EQ(round(q, {a}), a);
    EXPECT_EQ(p->bitmap, 0x680u);
    EXPECT_EQ(p->order[0], 7u);
}

/* The bounded heap: the list runs from the greatest vector down, a full
 * heap drops a vector not greater than its root (and keeps no in-sort
 * mark of it), a capacity above the heap array is held to 50; and the
 * sort-need codes. */
TEST_F(SchedPolicy, MasterSortHeapAndSortNeed)
{
    wal_tid *a = queued(peer, 0, 3), *b = queued(pb, 0, 2), *c = queued(pc, 0, 1);
    sched_txq_ctxt *q = queue_of(a);
    EXPECT_EQ(sort(q, 50), (std::vector<wal_tid *>{a, b, c}));
    sched_qos_pdev *p = qos();
    const uint32_t dropped = p->dropped_full;
    EXPECT_EQ(sort(q, 2), (std::vector<wal_tid *>{a, b}));
    EXPECT_EQ(p->dropped_full, dropped + 1u);
    EXPECT_EQ(rec(c)->in_sort & (1u << q->txq_id), 0u);
    EXPECT_NE(rec(b)->in_sort & (1u << q->txq_id), 0u);
    EXPECT_EQ(sort(q, 500).size(), 3u);
    /* A re-sort of more containers than the capacity keeps the capacity's
     * greatest and leaves an error trace. */
    {
        sched_qos_list &l = p->txq[q->txq_id].list[0];
        l.capacity = 2;
        l.flags = SCHED_QOS_LIST_RESORT;
        g_sched_qos_cfg.always_incremental = 1;
        const int before = error_traces();
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        l.last_sort_ms = res->pass_start_us / 1000u;
        on_thread(kSched, [&] { sched_algo_qos_master_sort(q, res, 0); });
        EXPECT_EQ(traces_since(before), 1);
        std::vector<wal_tid *> v;
        for (sched_qos_container *k = l.head; k != nullptr; k = k->next)
            v.push_back(k->qt->tid);
        EXPECT_EQ(v, (std::vector<wal_tid *>{a, b}));
        EXPECT_EQ(l.count, 2u);
        g_sched_qos_cfg.always_incremental = 0;
    }

    float v1[7] = {1, 2}, v2[7] = {1, 2}, v3[7] = {1, 3};
    EXPECT_TRUE(sched_algo_qos_metric_greater(v1, v2, 2));
    EXPECT_FALSE(sched_algo_qos_metric_greater(v1, v3, 2));
    EXPECT_TRUE(sched_algo_qos_metric_greater(v3, v1, 2));
    EXPECT_TRUE(sched_algo_qos_metric_greater(v1, v3, 1));

    sched_qos_list &l = p->txq[q->txq_id].list[0];
    const uint64_t now_ms = cmnos_time_ms();
    l.last_sort_ms = now_ms - 401u;
    EXPECT_EQ(sched_algo_qos_sort_need(q, 0, now_ms), 5u);
    l.last_sort_ms = now_ms;
    EXPECT_EQ(sched_algo_qos_sort_need(q, 0, now_ms), 2u);
    const uint16_t count = l.count;
    l.count = 12;
    l.reg_count = 9;
    EXPECT_EQ(sched_algo_qos_sort_need(q, 0, now_ms), 3u);
    l.reg_count = 12;
    EXPECT_EQ(sched_algo_qos_sort_need(q, 0, now_ms), 0u);
    l.reg_count = 3;
    l.count = count;

    /* A TWT queue asked to re-sort: 6; the ask means nothing elsewhere. */
    sched_txq_ctxt *twt = &ctx->txq[SCHED_TXQ_TWT_FIRST];
    sched_qos_list &tl = p->txq[twt->txq_id].list[0];
    tl.last_sort_ms = now_ms;
    EXPECT_EQ(sched_algo_qos_sort_need(twt, 0, now_ms, 1), 6u);
    EXPECT_EQ(sched_algo_qos_sort_need(twt, 0, now_ms, 0), 2u);
    EXPECT_EQ(sched_algo_qos_sort_need(q, 0, now_ms, 1), 2u);
    tl.last_sort_ms = now_ms - 401u;
    EXPECT_EQ(sched_algo_qos_sort_need(twt, 0, now_ms, 1), 5u) << "age comes first";
}

/* Two TIDs whose vectors are equal in every active metric: with room for
 * one, the later insertion replaces the root. */
TEST_F(SchedPolicy, EqualVectorsLetTheLaterInsertionReplaceTheRoot)
{
    wal_tid *a = queued(peer, 0, 2), *b = queued(pb, 0, 2);
    sched_txq_ctxt *q = queue_of(a);
    EXPECT_EQ(sort(q, 1), (std::vector<wal_tid *>{b}));
    EXPECT_EQ(rec(a)->in_sort & (1u << q->txq_id), 0u);
}

/* Random populations through the full sort: the TXOP usage of six TIDs
 * (TIDs 0 and 3 of three stations, 1 to 3 frames each) drawn from a few
 * values so that vectors tie, peers left behind by 0 to 5 windows so that
 * their resets differ, and a capacity of 1 to 7.  The orders of 300 sorts
 * match the ones the sort gave before it took its records from the peers'
 * chains (golden: an FNV-1a digest of every order's TID indexes). */
TEST_F(SchedPolicy, FullSortsOfRandomPopulationsKeepTheirOrders)
{
    std::vector<wal_tid *> tids;
    uint32_t x = 0x9E3779B9u;
    auto rnd = [&x](uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    for (wal_peer *p : {peer, pb, pc})
        for (uint32_t tidno : {0u, 3u})
            tids.push_back(queued(p, tidno, 1u + rnd(3)));
    sched_txq_ctxt *q = queue_of(tids[0]);
    for (wal_tid *t : tids)
        ASSERT_EQ(queue_of(t), q);
    sched_qos_pdev *p = qos();
    /* Windows change only where the test moves them. */
    p->win.start_us = cmnos_time_us();
    p->win.len_ms = 3600000u;
    p->win.sched_cnt = 0;
    const float usage[] = {1.0f, 1.0f, 50.0f, 100.0f, 100.0f, 400.0f, 5000.0f};
    uint32_t digest = 2166136261u;
    auto mix = [&digest](uint32_t v) { digest = (digest ^ v) * 16777619u; };
    std::set<std::vector<wal_tid *>> seen;
    for (uint32_t round = 0; round < 300; round++) {
        for (wal_tid *t : tids)
            rec(t)->rtxop = usage[rnd(sizeof(usage) / sizeof(usage[0]))];
        if (rnd(4) == 0)
            p->win.id = (uint16_t)(p->win.id + rnd(6));
        const std::vector<wal_tid *> order = sort(q, (uint16_t)(1u + rnd(7)));
        mix(0xFFu);
        for (wal_tid *t : order)
            mix((uint32_t)(std::find(tids.begin(), tids.end(), t) - tids.begin()));
        seen.insert(order);
    }
    EXPECT_GT(seen.size(), 100u) << "the populations order the TIDs in many ways";
    EXPECT_EQ(digest, 2384035153u);
}

/* Windows: a peer absent four or more windows has its TXOP factor and
 * its TIDs' rtxop reset to 1.0, one missed window divides them by 50; a
 * time-based switch folds the ATF usage with weight 60, a dynamic one
 * does not; an uplink TID idle for 2000 ms with nothing queued or pending
 * gets code 21 with its log line. */
TEST_F(SchedPolicy, WindowResetsFoldsAndUplinkRemoval)
{
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    sched_qos_pdev *p = qos();
    sched_qos_tid *r = rec(a);
    sched_qos_peer *pp = sched_algo_qos_peer_of(ctx, a);
    ASSERT_TRUE(r != nullptr && pp != nullptr);
    const uint64_t now = cmnos_time_us();
    struct row {
        uint16_t behind;
        float want;
    };
    for (const row &w : {row{4, 1.0f}, row{5, 1.0f}, row{1, 10.0f}, row{2, 5.0f}}) {
        p->win.id = 20;
        pp->win_id = (uint16_t)(20 - w.behind);
        pp->txop_factor = 500.0f;
        r->rtxop = 500.0f;
        EXPECT_EQ(sched_algo_tid_reset_txop_on_window_switch(ctx, r, now), 1u);
        EXPECT_EQ(r->rtxop, w.want) << w.behind;
        EXPECT_EQ(pp->txop_factor, w.want) << w.behind;
        EXPECT_EQ(pp->win_id, 20u);
        /* Once reset in the window, the TID stays as it is. */
        r->rtxop = 300.0f;
        EXPECT_EQ(sched_algo_tid_reset_txop_on_window_switch(ctx, r, now), 0u);
        EXPECT_EQ(r->rtxop, 300.0f);
    }

    p->atf_cfg = 1;
    p->scheme = SCHED_SCHEME_ATF;
    for (bool time_based : {true, false}) {
        p->win.usage_acc[0] = 100.0f;
        p->win.usage_avg[0] = 0.0f;
        p->win.len_ms = 1000;
        p->win.start_us = time_based ? now - 2000000u : now;
        p->win.sched_cnt = time_based ? 0u : 32u;
        const uint16_t id = p->win.id;
        sched_algo_check_window(ctx, now);
        EXPECT_EQ(p->win.id, id + 1u);
        EXPECT_EQ(p->win.sched_cnt, 0u);
        EXPECT_EQ(p->win.usage_avg[0], time_based ? 60.0f : 0.0f);
    }
    /* Below the threshold nothing switches. */
    p->win.sched_cnt = 31;
    const uint16_t id = p->win.id;
    sched_algo_check_window(ctx, now);
    EXPECT_EQ(p->win.id, id);
    p->atf_cfg = 0;
    p->scheme = 0;

    wal_tid *u = tid_of(peer, 26);
    on_thread(kSched, [&] { sched_algo_tid_register(u); });
    sched_qos_tid *ur = rec(u);
    ASSERT_NE(ur, nullptr);
    const uint32_t now_ms = (uint32_t)cmnos_time_ms();
    ur->bsr_ms = now_ms - 1999u;
    EXPECT_EQ(sched_algo_ul_check_eligibility_master(q, ur, now_ms, 1), 16u);
    ur->bsr_ms = now_ms - 2000u;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(sched_algo_ul_check_eligibility_master(q, ur, now_ms, 1), 21u);
    const auto l =
        logs_since(seq, "ul_dbg_check_eligibility_master : remove UL TID aid=%u, tid_num=%u, ul_tid_inactive_time=%u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 26u);
    EXPECT_EQ(l[0].args[2], 2000u);
    ur->bsr_flags = 0x80;
    EXPECT_EQ(sched_algo_ul_check_eligibility_master(q, ur, now_ms, 1), 16u);
    ur->bsr_flags = 0;
    u->sched_cmds = 1;
    EXPECT_EQ(sched_algo_ul_check_eligibility_master(q, ur, now_ms, 1), 16u);
    u->sched_cmds = 0;
}

/* Two stations' uplink TIDs are polled by a BSRP every 40 ms; one answers
 * each poll with a report of nothing queued, the other never does.  The
 * silent station's TID is still kept 1960 ms after its registration, and
 * removed ("remove UL TID", unregistered) by the first full sort of the
 * uplink list once its 2000 ms of inactivity passed; the answering
 * station's TID stays registered.  Registered again (as the receive path
 * has it when the station reports a queue), the TID counts its inactivity
 * anew and is kept. */
TEST_F(SchedPolicy, ASilentPolledStationsUplinkTidIsRemovedAndAnAnsweringOneKept)
{
    kora_sim::set_virtual_clock(true);
    wal_tid *talk = tid_of(pb, 26), *mute = tid_of(pc, 26);
    ASSERT_TRUE(talk != nullptr && mute != nullptr);
    on_thread(kSched, [&] {
        sched_algo_tid_register(talk);
        sched_algo_tid_register(mute);
    });
    sched_txq_ctxt *q = queue_of(talk);
    ASSERT_EQ(queue_of(mute), q);
    q->sched_policy = SCHED_POLICY_QOS;
    ASSERT_TRUE(rec(talk) != nullptr && rec(mute) != nullptr);
    ul_queue_rig ul(pb, sched_algo_ul_tid_to_ac(26));
    ASSERT_TRUE(ul.ok());
    ul.attach(talk);
    sched_qos_list &l = qos()->txq[q->txq_id].list[1];
    auto ul_sort = [&] {
        l.capacity = 8;
        l.flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = fresh_pass(q);
        res->pass_start_us = cmnos_time_us();
        on_thread(kSched, [&] { sched_algo_qos_master_sort(q, res, 1); });
    };
    auto registered = [](const wal_tid *t) { return (t->sched_state & WAL_TID_SS_REGISTERED) != 0; };
    /* Polls and answers every 40 ms. */
    auto poll_for = [&](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 40) {
            kora_sim::advance_ticks(kora_us_to_ticks(40000));
            sched_user_rec u[2] = {};
            u[0].tidq = talk;
            u[0].next = &u[1];
            u[1].tidq = mute;
            sched_cmd cmd{};
            cmd.sched_seq_type = 13;
            cmd.users = u;
            on_thread(kSched, [&] { sched_algo_bsrp_poll_mark(ctx, &cmd, (uint32_t)cmnos_time_ms()); });
            const uint32_t ac_bit = 1u << sched_algo_ul_tid_to_ac(26);
            wal_rx_ul_ac_post_update(qp(pb), UL_RESP_BSRP, 0, ac_bit, ac_bit, 0, 0, 0, 0, 0);
        }
    };
    const char *const kRemove =
        "ul_dbg_check_eligibility_master : remove UL TID aid=%u, tid_num=%u, ul_tid_inactive_time=%u";
    uint32_t seq = wlan_log_mem_written();
    poll_for(1960);
    ul_sort();
    EXPECT_TRUE(registered(talk));
    EXPECT_TRUE(registered(mute)) << "inactive below its inactivity time";
    EXPECT_TRUE(logs_since(seq, kRemove).empty());
    poll_for(80);
    seq = wlan_log_mem_written();
    ul_sort();
    EXPECT_TRUE(registered(talk)) << "its station answers";
    EXPECT_FALSE(registered(mute)) << "its station never answered";
    const auto removed = logs_since(seq, kRemove);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args[0], (uint32_t)qp(pc)->sw_peer_id);
    EXPECT_EQ(removed[0].args[1], 26u);
    EXPECT_GE(removed[0].args[2], 2000u);
    /* Registered again, the TID is inactive from then on. */
    on_thread(kSched, [&] { sched_algo_tid_register(mute); });
    ASSERT_TRUE(registered(mute));
    seq = wlan_log_mem_written();
    ul_sort();
    EXPECT_TRUE(registered(mute));
    EXPECT_TRUE(logs_since(seq, kRemove).empty());
}

/* Registration: the first TID of a peer raises the active-peer count by
 * one, a second does not; an uplink TID of an EHT peer with the EHT
 * trigger bit is type 6 on the uplink list of its category's queue;
 * unregistering every TID returns every counter to 0 and the last one
 * disarms the queue's timer. */
TEST_F(SchedPolicy, RegistrationCountersAndTheLastTidDisarmsTheTimer)
{
    sched_qos_pdev *p = qos();
    const uint32_t peers0 = p->active_peers;
    wal_tid *a0 = queued(peer, 0);
    EXPECT_EQ(p->active_peers, peers0 + 1u);
    wal_tid *a3 = queued(peer, 3);
    EXPECT_EQ(p->active_peers, peers0 + 1u);
    EXPECT_EQ(WAL_TID_TXQ(a3), WAL_TID_TXQ(a0));
    caps(pb, WAL_PEER_CAP_EHT, WAL_PEER_TRIG_CAP_EHT);
    wal_tid *u = tid_of(pb, 26);
    on_thread(kSched, [&] { sched_algo_tid_register(u); });
    EXPECT_EQ(p->active_peers, peers0 + 2u);
    ASSERT_NE(rec(u), nullptr);
    EXPECT_EQ(rec(u)->ul_type, 6u);
    EXPECT_EQ(rec(u)->list, 1u);
    EXPECT_EQ(sched_algo_tid_ul_type(tid_of(pc, 26)), 5u);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(a0)];
    /* The best-effort uplink TID is served by the best-effort queue, on
     * its uplink list. */
    EXPECT_EQ(WAL_TID_TXQ(u), WAL_TID_TXQ(a0));
    const sched_qos_txq &xq = p->txq[q->txq_id];
    EXPECT_EQ(xq.list[0].reg_count, 2u);
    EXPECT_EQ(xq.list[1].reg_count, 1u);
    EXPECT_EQ(xq.ac_dl[rec(a0)->ac], 2u);
    EXPECT_EQ(sched_algo_qos_peer_of(ctx, a0)->data_tid_cnt, 2u);
    EXPECT_EQ(p->kind_cnt[SCHED_QK_ALL], 1u);

    timer_thread sched(kSched);
    sched.run([&] {
        cmnos_timer_arm(&q->timer, 100000, 0);
        sched_algo_tid_unregister(a0, SCHED_UNREG_IDLE);
        EXPECT_NE(q->timer.next, CMNOS_TIMER_NOT_LISTED);
        sched_algo_tid_unregister(u, SCHED_UNREG_IDLE);
        EXPECT_NE(q->timer.next, CMNOS_TIMER_NOT_LISTED) << "a data TID is left";
        sched_algo_tid_unregister(a3, SCHED_UNREG_IDLE);
        EXPECT_EQ(q->timer.next, CMNOS_TIMER_NOT_LISTED);
    });
    EXPECT_EQ(p->active_peers, peers0);
    EXPECT_EQ(p->kind_cnt[SCHED_QK_ALL], 0u);
    EXPECT_EQ(xq.list[0].reg_count, 0u);
    EXPECT_EQ(xq.list[1].reg_count, 0u);
    for (uint16_t n : xq.type_cnt)
        EXPECT_EQ(n, 0u);
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(xq.ac_dl[ac] + xq.ac_ul[ac], 0u);
    EXPECT_EQ(sched_algo_qos_peer_of(ctx, a0)->tid_cnt, 0u);
    EXPECT_EQ(sched_algo_qos_peer_of(ctx, a0)->data_tid_cnt, 0u);
    EXPECT_EQ(rec(a0), nullptr);
}

/* Accounting: a 5-user MU-MIMO schedule adds 3 to the window count; a
 * 106-tone HE user at 80 MHz is charged duration x 4/37 / 50; on an
 * ATF-active pdev a completion lowers rtxop by the usage (1.0 when the
 * usage exceeds it) and sets the list's resort bit; a command with more
 * users than its result leaves an error trace and returns -1. */
TEST_F(SchedPolicy, DispatchAndCompletionAccounting)
{
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    sched_qos_pdev *p = qos();
    sched_qos_tid *r = rec(a);
    ASSERT_NE(r, nullptr);
    const uint64_t now = cmnos_time_us();
    p->win.start_us = now;
    p->win.len_ms = 1000;
    sched_user_rec users[5] = {};
    sched_cmd cmd{};
    sch_result *res = fresh_pass(q);
    auto link = [&](uint32_t n) {
        cmd.users = nullptr;
        for (uint32_t i = n; i-- > 0;) {
            users[i].next = cmd.users;
            cmd.users = &users[i];
        }
        cmd.num_users = (uint8_t)n;
    };
    link(5);
    res->tx_mode = 1;
    res->num_users = 5;
    p->win.sched_cnt = 0;
    EXPECT_EQ(sched_algo_qos_ppdu_txtime_account(q, now, &cmd, res, 1000), 0);
    EXPECT_EQ(p->win.sched_cnt, 3u);

    /* One HE OFDMA user of TID a on a 106-tone RU at 80 MHz. */
    link(1);
    users[0].tidq = a;
    users[0].bw_idx = 2;
    users[0].ru_size[2] = 3;
    res->tx_mode = 4;
    res->num_users = 1;
    res->user_tidq[0] = a;
    r->rtxop = 1.0f;
    EXPECT_EQ(sched_algo_qos_ppdu_txtime_account(q, now, &cmd, res, 3700), 0);
    EXPECT_FLOAT_EQ(r->rtxop, 1.0f + 3700.0f * 4.0f / 37.0f / 50.0f);
    EXPECT_NE(r->word & SCHED_QT_DISPATCHED, 0u);

    /* More users than the result. */
    link(2);
    const int before = error_traces();
    EXPECT_EQ(sched_algo_qos_ppdu_txtime_account(q, now, &cmd, res, 100), -1);
    EXPECT_EQ(traces_since(before), 1);

    /* Completion on an ATF-active pdev: time base 2000, usage 40. */
    p->atf_cfg = 1;
    p->scheme = SCHED_SCHEME_ATF;
    link(1);
    users[0].bw_idx = 0;
    cmd.sched_seq_type = 0;
    cmd.txq_id = q->txq_id;
    for (float start : {100.0f, 30.0f}) {
        r->rtxop = start;
        p->txq[q->txq_id].list[0].flags = 0;
        sched_algo_qos_completion(ctx, q, &cmd, 0);
        EXPECT_FLOAT_EQ(r->rtxop, start > 40.0f ? start - 40.0f : 1.0f);
        EXPECT_NE(p->txq[q->txq_id].list[0].flags & SCHED_QOS_LIST_RESORT, 0u);
        EXPECT_NE(r->word & SCHED_QT_SERVED, 0u);
    }
    /* Without ATF nothing is booked. */
    p->atf_cfg = 0;
    r->rtxop = 100.0f;
    sched_algo_qos_completion(ctx, q, &cmd, 0);
    EXPECT_EQ(r->rtxop, 100.0f);
}

/* With the service-stamp setting on, a completion that books a user
 * stamps the service record of the user's vdev; off, it leaves it. */
TEST_F(SchedPolicy, CompletionStampsTheServedVdevsServiceRecord)
{
    wal_tid *a = queued(peer, 0);
    sched_txq_ctxt *q = queue_of(a);
    sched_qos_pdev *p = qos();
    ASSERT_NE(rec(a), nullptr);
    ASSERT_LT(peer->vdev->vdev_id, SCHED_QOS_VDEVS);
    p->atf_cfg = 1;
    p->scheme = SCHED_SCHEME_ATF;
    sched_user_rec u{};
    u.tidq = a;
    u.peer = peer;
    sched_cmd cmd{};
    cmd.users = &u;
    cmd.num_users = 1;
    cmd.txq_id = q->txq_id;
    sched_qos_vdev_svc &svc = p->svc[peer->vdev->vdev_id];
    svc = sched_qos_vdev_svc{};
    sched_algo_qos_completion(ctx, q, &cmd, 0);
    EXPECT_EQ(svc.set, 0u);
    g_sched_qos_cfg.svc_stamp = 1;
    const uint32_t before = (uint32_t)cmnos_time_ms();
    sched_algo_qos_completion(ctx, q, &cmd, 0);
    EXPECT_EQ(svc.set, 1u);
    EXPECT_GE(svc.ms, before);
    EXPECT_LE(svc.ms, (uint32_t)cmnos_time_ms());
    /* A user without a peer is an error trace and stamps nothing. */
    u.peer = nullptr;
    svc = sched_qos_vdev_svc{};
    const int traces = error_traces();
    sched_algo_qos_completion(ctx, q, &cmd, 0);
    EXPECT_EQ(svc.set, 0u);
    EXPECT_EQ(traces_since(traces), 1);
    p->atf_cfg = 0;
    p->scheme = 0;
}

}  // namespace
