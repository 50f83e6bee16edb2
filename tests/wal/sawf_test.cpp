/*
 * Service classes on a soc with an access point and its peers: the
 * printer's lines, the host's apply and remove messages (peer 255 skips
 * excluded peers), the latency tiers a class gives a TID, and the MSDU-
 * queue reconfiguration's error codes with the response bytes it records.
 * The class records are filled here as the WLAN layer's class commands
 * would fill them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/conn_pause_fixture.h"
#include "wal/sawf.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tqm.h"

namespace {

using namespace conn_pause_test;

constexpr uint8_t kPeer2Mac[6] = {0x00, 0x03, 0x7F, 0x00, 0x00, 0x77};

struct log_line {
    std::string fmt;
    std::vector<uint32_t> args;
};

std::vector<log_line> sawf_logs_since(uint32_t from)
{
    std::vector<log_line> out;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        out.push_back({wlan_log_desc_at(r.desc_index)->fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

class Sawf : public ConnPause {
protected:
    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        sawf_init();
        if (wal_soc_get()->svc_class_max == 0)
            wal_soc_get()->svc_class_max = WAL_SVC_CLASS_MAX;
        clear_classes();
        sawf_peer_reset(peer->sw_peer_id);
        *sawf_htt_stats_get() = {};
    }
    void TearDown() override
    {
        clear_classes();
        ConnPause::TearDown();
    }
    static void clear_classes()
    {
        wal_sawf_svc_class *t = wal_sawf_ctx_get()->svc_class;
        for (uint32_t id = 0; id < WAL_SAWF_SVC_CLASS_RECS; id++) {
            const uint16_t keep = t[id].svc_class_id;
            memset(&t[id], 0, sizeof(t[id]));
            t[id].svc_class_id = keep;
        }
    }
    /* A configured class with every field at its "na" value but the TID. */
    static wal_sawf_svc_class *cls(uint32_t id, uint16_t tid)
    {
        wal_sawf_svc_class *c = &wal_sawf_ctx_get()->svc_class[id];
        c->configured = 1;
        c->max_thruput_kbps = 0xFFFFFFFFu;
        c->svc_interval_ms = c->delay_bound_ms = c->time_to_live_ms = 0xFFFF;
        c->tid = tid;
        c->codel = 0x3FFFu << 2;
        c->codel_interval_ms = 0xFFFF;
        return c;
    }
    static void send(void (*h)(uint8_t *, uint32_t), std::vector<uint8_t> m) { h(m.data(), (uint32_t)m.size()); }
    static std::vector<uint8_t> peer_msg(uint8_t type, uint8_t cls, uint16_t id)
    {
        return {type, cls, (uint8_t)id, (uint8_t)(id >> 8)};
    }
    /* The last reconfiguration's response bytes. */
    static std::vector<uint8_t> last_rsp()
    {
        uint32_t next = 0;
        const sawf_recfg_hist_entry *h = sawf_recfg_hist(&next);
        const sawf_recfg_hist_entry &e = h[(next + SAWF_RECFG_HIST - 1) % SAWF_RECFG_HIST];
        return std::vector<uint8_t>(e.rsp, e.rsp + sizeof(e.rsp));
    }
    static std::vector<uint8_t> recfg(uint32_t qnum, uint8_t cls, bool deact, uint8_t cookie)
    {
        std::vector<uint8_t> m = {SAWF_HTT_H2T_MSDUQ_RECFG,
                                  (uint8_t)qnum,
                                  (uint8_t)(qnum >> 8),
                                  (uint8_t)(qnum >> 16),
                                  cls,
                                  (uint8_t)(deact ? 1 : 0),
                                  0,
                                  cookie};
        send(sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr, m);
        return last_rsp();
    }
};

/* ---- printer ---------------------------------------------------------------------------------------- */

TEST_F(Sawf, PrinterFoldsDisabledRunsAndPrintsNaForUnsetFields)
{
    for (uint32_t id : {0u, 1u, 2u, 8u})
        cls(id, 3);
    cls(8, 3)->max_thruput_kbps = 1000;
    const uint32_t from = wlan_log_mem_written();
    sawf_svc_class_print();
    const auto l = sawf_logs_since(from);
    std::vector<std::vector<uint32_t>> runs;
    uint32_t na_max = 0, set_max = 0;
    for (const auto &x : l) {
        if (x.fmt == "svc classes %d-%d disabled\n")
            runs.push_back(x.args);
        if (x.fmt == "%s: na\n" && std::string((const char *)(uintptr_t)x.args[0]) == "max_thruput_kbps")
            na_max++;
        if (x.fmt == "%s: %d\n" && std::string((const char *)(uintptr_t)x.args[0]) == "max_thruput_kbps") {
            EXPECT_EQ(x.args[1], 1000u);
            set_max++;
        }
    }
    const uint32_t max = sawf_svc_class_max();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(runs[1], (std::vector<uint32_t>{9, max - 1}));
    EXPECT_EQ(na_max, 3u) << "classes 0, 1 and 2";
    EXPECT_EQ(set_max, 1u) << "class 8";
}

/* ---- apply, remove, derivation ---------------------------------------------------------------------- */

TEST_F(Sawf, AClassOfTidSixOrSevenMakesItsTidLowLatency)
{
    tid(peer, 6);
    tid(peer, 3);
    cls(10, 6);
    cls(11, 3);
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 11, peer->sw_peer_id));
    EXPECT_EQ(sawf_peer_tid_class(peer->sw_peer_id, 3), 11u);
    EXPECT_FALSE(sawf_tid_flags(peer->sw_peer_id, 3) & SAWF_F_LOW_LATENCY) << "no hook: TID 3 is not low-latency";
    EXPECT_FALSE(sawf_peer_low_latency(peer->sw_peer_id));
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 10, peer->sw_peer_id));
    EXPECT_EQ(sawf_peer_tid_class(peer->sw_peer_id, 6), 10u);
    EXPECT_TRUE(sawf_tid_flags(peer->sw_peer_id, 6) & SAWF_F_LOW_LATENCY);
    EXPECT_TRUE(sawf_peer_low_latency(peer->sw_peer_id));
    /* Removing it leaves TID 6 without a type-1 queue: bits 1 and 2 go,
     * tier 4. */
    send(sawf_htt_h2t_remove, peer_msg(SAWF_HTT_H2T_REMOVE, 10, peer->sw_peer_id));
    EXPECT_EQ(sawf_peer_tid_class(peer->sw_peer_id, 6), SAWF_CLASS_NONE);
    EXPECT_EQ(sawf_tid_flags(peer->sw_peer_id, 6) & (SAWF_F_LOW_LATENCY | SAWF_F_TIER_MASK), 0x80u);
    EXPECT_FALSE(sawf_peer_low_latency(peer->sw_peer_id));
}

TEST_F(Sawf, RemovingFromPeer255SkipsExcludedPeers)
{
    wal_peer *other = create(ap, kPeer2Mac);
    ASSERT_NE(other, nullptr);
    sawf_peer_reset(other->sw_peer_id);
    qp(other)->type_flags |= QPEER_T_QOS;
    tid(peer, 2);
    tid(other, 2);
    cls(9, 2);
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 9, peer->sw_peer_id));
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 9, other->sw_peer_id));
    qp(other)->type_flags |= QPEER_T_SELF;
    send(sawf_htt_h2t_remove, peer_msg(SAWF_HTT_H2T_REMOVE, 9, 0xFF));
    EXPECT_EQ(sawf_peer_tid_class(peer->sw_peer_id, 2), SAWF_CLASS_NONE);
    EXPECT_EQ(sawf_peer_tid_class(other->sw_peer_id, 2), 9u) << "an excluded peer keeps its class";
    qp(other)->type_flags &= ~QPEER_T_SELF;
}

TEST_F(Sawf, HostMessagesAreCheckedBeforeTheyIndexAnything)
{
    /* Class ids at or above the classes in use, 255 included. */
    for (uint32_t id : {sawf_svc_class_max(), 254u, 255u})
        send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, (uint8_t)id, peer->sw_peer_id));
    EXPECT_EQ(sawf_htt_stats_get()->bad_class, 3u);
    /* A class whose TID is outside 0-15 and 23. */
    cls(12, 16);
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 12, peer->sw_peer_id));
    EXPECT_EQ(sawf_peer_tid_class(peer->sw_peer_id, 16), SAWF_CLASS_NONE);
    /* Short messages of every type are dropped. */
    uint32_t next = 0;
    sawf_recfg_hist(&next);
    uint8_t m[8] = {SAWF_HTT_H2T_MSDUQ_RECFG, 0, 0, 0, 5, 0, 0, 1};
    sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr(m, 7);
    sawf_htt_h2t_apply(m, 3);
    sawf_htt_h2t_remove(m, 0);
    sawf_htt_h2t_query(m, 2);
    sawf_htt_h2t_query(nullptr, 8);
    EXPECT_EQ(sawf_htt_stats_get()->short_msg, 5u);
    uint32_t after = 0;
    sawf_recfg_hist(&after);
    EXPECT_EQ(after, next) << "a short reconfiguration is not recorded";
    /* An unknown peer. */
    send(sawf_htt_h2t_apply, peer_msg(SAWF_HTT_H2T_APPLY, 12, 0x1FF));
    EXPECT_EQ(sawf_htt_stats_get()->no_peer, 1u);
}

TEST_F(Sawf, DelayBoundAndServiceIntervalGiveTheLatencyTier)
{
    const struct {
        uint16_t delay, si;
        uint32_t tier;
        uint8_t out_bits; /* delay bound, untiered */
    } cases[] = {
        {10, 30, 0, 0x01},
        {25, 30, 1, 0x01},
        {40, 30, 2, 0x01},
        {41, 30, 3, 0x01},
        {10, 20, 0, 0x05},
        {0xFFFF, 30, 4, 0x00},
        {0, 10, 0, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " si " << c.si);
        sawf_peer_reset(peer->sw_peer_id);
        wal_sawf_svc_class *r = cls(20, 4);
        r->delay_bound_ms = c.delay;
        r->svc_interval_ms = c.si;
        r->min_thruput_kbps = 100;
        uint8_t out = 0x80;
        EXPECT_EQ(sawf_tid_derive(peer->sw_peer_id, 4, 20, &out), c.tier);
        EXPECT_EQ(out & 0x85u, 0x80u | c.out_bits);
        EXPECT_EQ((out >> SAWF_OUT_TIER_SHIFT) & 7u, c.tier);
        EXPECT_TRUE(out & SAWF_OUT_MIN_THRUPUT);
        const uint8_t f = sawf_tid_flags(peer->sw_peer_id, 4);
        EXPECT_EQ((uint32_t)f >> SAWF_F_TIER_SHIFT, c.tier) << "a fresh TID is tier 4: a stricter tier replaces it";
        EXPECT_EQ((f & SAWF_F_DELAY_BOUND) != 0, (c.out_bits & 1) != 0);
        EXPECT_TRUE(f & SAWF_F_MIN_THRUPUT);
    }
    /* A laxer tier does not replace a stricter one. */
    sawf_peer_reset(peer->sw_peer_id);
    wal_sawf_svc_class *strict = cls(20, 4), *lax = cls(21, 4);
    strict->delay_bound_ms = 10;
    strict->svc_interval_ms = 30;
    sawf_tid_derive(peer->sw_peer_id, 4, 20, nullptr);
    lax->delay_bound_ms = 40;
    lax->svc_interval_ms = 30;
    EXPECT_EQ(sawf_tid_derive(peer->sw_peer_id, 4, 21, nullptr), 2u);
    EXPECT_EQ((uint32_t)sawf_tid_flags(peer->sw_peer_id, 4) >> SAWF_F_TIER_SHIFT, 0u);
}

/* ---- MSDU-queue reconfiguration ---------------------------------------------------------------------- */

/* A queue freed and its information index given to a new queue: the new
 * queue starts active and without a class, whatever the host made of the
 * one before it (deactivated, or active under a class). */
TEST_F(Sawf, AQueueOnTheIndexOfAFreedOneStartsActiveAndWithoutItsClass)
{
    wal_tid *t = tid(peer, 3);
    cls(5, 3);
    const struct {
        const char *what;
        bool reactivate; /* the old queue ends active under class 5, else deactivated */
    } rows[] = {{"the old queue deactivated", false}, {"the old queue active under class 5", true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t old_q = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 3, 0);
        ASSERT_NE(old_q, WAL_TQM_MSDUQ_INFO_NONE);
        sw_msduq *sq = wal_peer_sw_msduq_create(t, old_q, 0);
        ASSERT_NE(sq, nullptr);
        ASSERT_EQ(recfg(old_q, 5, true, 1)[7], SAWF_RECFG_OK);
        if (r.reactivate)
            ASSERT_EQ(recfg(old_q, 5, false, 2)[7], SAWF_RECFG_OK);
        wal_tqm_free_msduq_info(old_q);
        const uint32_t q = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 3, 0);
        ASSERT_EQ(q, old_q) << "the freed index is given out again";
        const sawf_msduq_state *st = sawf_msduq_state_get(q);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->svc_class, SAWF_CLASS_NONE);
        EXPECT_EQ(st->follows, SAWF_CLASS_NONE);
        EXPECT_EQ(st->deactivated, 0u);
        EXPECT_EQ(st->flag_bits, 0u);
        /* The host's requests meet a fresh active queue. */
        EXPECT_EQ(recfg(q, 5, false, 3)[7], SAWF_RECFG_NOT_DEACTIVATED) << "activating it";
        EXPECT_EQ(recfg(q, 5, true, 4)[7], SAWF_RECFG_OK) << "deactivating it";
        wal_tqm_free_msduq_info(q);
        wal_peer_sw_msduq_release(sq);
    }
}

TEST_F(Sawf, ReconfigurationAnswersEachErrorCodeWithItsResponseBytes)
{
    wal_tid *t = tid(peer, 3);
    const uint32_t hq = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 3, 0);
    ASSERT_NE(hq, WAL_TQM_MSDUQ_INFO_NONE);
    sw_msduq *sq = wal_peer_sw_msduq_create(t, hq, 0);
    ASSERT_NE(sq, nullptr);
    cls(5, 3);
    cls(6, 3);
    const uint16_t id = peer->sw_peer_id;
    /* Response: 0x3C, kind (queue type 0), sw_peer_id, word (TID 3, class,
     * error), bytes 1-3 of the request, the cookie. */
    auto rsp = [&](uint8_t cls_byte, uint8_t err, uint8_t cookie) {
        return std::vector<uint8_t>{
            0x3C, 0, (uint8_t)id, (uint8_t)(id >> 8), 3, 0, cls_byte, err, (uint8_t)hq, (uint8_t)(hq >> 8), 0, cookie};
    };
    EXPECT_EQ(recfg(hq, 5, false, 1), rsp(0xFF, 6, 1)) << "activating a queue that is active";
    EXPECT_EQ(recfg(hq, 5, true, 2), rsp(0xFF, 0, 2));
    EXPECT_EQ(recfg(hq, 5, true, 3), rsp(0xFF, 5, 3)) << "already deactivated";
    EXPECT_EQ(recfg(hq, 5, false, 4), rsp(5, 0, 4));
    EXPECT_EQ(sawf_tid_flags(id, 3) & SAWF_F_QUEUE_CLASS, SAWF_F_QUEUE_CLASS);
    EXPECT_EQ(recfg(hq, 6, true, 5), rsp(5, 7, 5)) << "another class than the queue's";
    EXPECT_EQ(sawf_msduq_state_get(hq)->svc_class, 5u) << "and nothing changed";
    EXPECT_EQ(recfg(hq, 0xFF, true, 6), rsp(5, 7, 6));
    EXPECT_EQ(recfg(hq, 40, true, 7), rsp(5, 7, 7)) << "not configured";
    /* No queue record: error 3, kind 8, peer 0xFFFF. */
    const uint32_t none = WAL_TQM_MSDUQ_INFO_POOL - 1;
    EXPECT_EQ(recfg(none, 5, true, 8), (std::vector<uint8_t>{0x3C, 8, 0xFF, 0xFF, 0, 0, 0, 3, (uint8_t)none, 0, 0, 8}));
    /* A queue whose peer does not exist: error 4, kind 8, peer 0xFFFF. */
    const uint32_t orphan = wal_tqm_alloc_msduq_info(300, 3, 0);
    ASSERT_NE(orphan, WAL_TQM_MSDUQ_INFO_NONE);
    std::vector<uint8_t> r = recfg(orphan, 5, true, 9);
    EXPECT_EQ(r[1], 8u);
    EXPECT_EQ(r[2] | r[3] << 8, 0xFFFF);
    EXPECT_EQ(r[7], 4u);
    /* A multi-link queue number whose multi-link peer does not exist (the
     * peer form, bit 27 of the first word): error 4 without asserting. */
    const uint32_t ml_q = wal_tqm_alloc_msduq_info(77, 2, 1);
    ASSERT_NE(ml_q, WAL_TQM_MSDUQ_INFO_NONE);
    r = recfg(WAL_TQM_QNUM_PEER_FORM | 77u << 8 | 2u << 4 | 1u, 5, true, 10);
    EXPECT_EQ(r[1], 8u);
    EXPECT_EQ(r[2] | r[3] << 8, 0xFFFF);
    EXPECT_EQ(r[7], 4u);
    /* The same queue numbers with a TID or type outside the tables: 3. */
    r = recfg(WAL_TQM_QNUM_PEER_FORM | 77u << 8 | 9u << 4 | 1u, 5, true, 11);
    EXPECT_EQ(r[7], 3u);
    /* The transmit debug command injects the same request. */
    sawf_htt_msduq_recfg_inject(hq, 1, 5, 12);
    EXPECT_EQ(last_rsp(), rsp(0xFF, 0, 12));
    wal_tqm_free_msduq_info(orphan);
    wal_tqm_free_msduq_info(ml_q);
    wal_peer_sw_msduq_release(sq);
}

}  // namespace
