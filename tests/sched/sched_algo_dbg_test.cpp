/*
 * The scheduler's debug output on the data engine's soc: the eligibility
 * and TID registration packet-log records (their words, their gates, a
 * record without room), the result history ring, the latency and
 * send-BAR logs, and the small operations of a round (the outgoing
 * rings, the round's TXOP limits, the TID's window check).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/debug/wlan_dbg_trace.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/support/pktlog_info_sink.h"
#include "tests/support/sched_pktlog_records.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_rate.h"

namespace {

using namespace sched_trigger_test;
namespace rec = sched_pktlog_records;

class SchedDbg : public TxSchedTest {
protected:
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        sched_algo_dbg_cfg_reset();
        sched_algo_qos_cfg_reset();
        g_sched_dbg_cfg.pktlog_flags = SCHED_PKTLOG_EN;
        pktlog_info_sink::install(1u << SCHED_PKTLOG_TYPE);
    }
    void TearDown() override
    {
        pktlog_info_sink::remove();
        sched_algo_dbg_cfg_reset();
        TxSchedTest::TearDown();
    }
    /* A record of total containers, the first eligible of them eligible. */
    uint32_t elig_record(uint32_t total, uint32_t eligible, uint32_t ac, uint32_t dl)
    {
        std::vector<uint32_t> e(total);
        for (uint32_t i = 0; i < total; i++)
            e[i] = 0x01000000u + i;
        uint32_t r = 0;
        on_thread(kSched, [&] { r = sched_algo_pktlog_elig(ctx, e.data(), total, eligible, ac, dl); });
        return r;
    }
    /* n host frames on TID tidno of the peer, the TID registered. */
    wal_tid *queued(uint32_t tidno)
    {
        wal_tid *t = tid_of(peer, tidno);
        fr_prm fr = host_frame(peer, tidno, 60, 0x00801000u);
        EXPECT_EQ(enque(peer, t, fr), 0u);
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
};

/* ---- the eligibility record -------------------------------------------------------------------------- */

/* A container's packed word keeps each field in its bits and cuts what
 * does not fit. */
TEST_F(SchedDbg, AnEligibilityEntryPacksPeerCodeTidAndUplinkType)
{
    EXPECT_EQ(sched_algo_pktlog_elig_entry(5, 16, 6, 2), 0x01184005u);
    EXPECT_EQ(sched_algo_pktlog_elig_entry(0x7FF, 0x1FF, 0x3F, 0xF), 0x03FFFFFFu);
}

/* The record's header counts every container and carries at most 195 of
 * them; 200 containers give a 792-byte record of 195 entries whose
 * counts still add up to 200. */
TEST_F(SchedDbg, AnEligibilityRecordCarriesAtMost195EntriesAndCountsThemAll)
{
    struct tc {
        uint32_t total, eligible, ac, dl;
        uint32_t bytes, w0, w1, w2;
    };
    const tc cases[] = {
        {3, 2, 1, 1, 24, 3, 0x40010001u, 1},
        {195, 100, 2, 0, 792, 195, 0x8032005Fu, 0},
        {200, 120, 3, 1, 792, 195, 0xC03C0050u, 1},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.total);
        pktlog_info_sink::g().records.clear();
        EXPECT_EQ(elig_record(c.total, c.eligible, c.ac, c.dl), 1u);
        auto r = rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_ELIG);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].length, c.bytes);
        EXPECT_EQ(r[0].mac_id, pdev->mac_id);
        EXPECT_EQ(rec::word(r[0], 0), c.w0);
        EXPECT_EQ(rec::word(r[0], 1), c.w1);
        EXPECT_EQ(rec::word(r[0], 2), c.w2);
        const uint32_t w1 = rec::word(r[0], 1);
        EXPECT_EQ((w1 & 0x7FFFu) + ((w1 >> 15) & 0x7FFFu), c.total);
        EXPECT_EQ(rec::word(r[0], 3), 0x01000000u);
        EXPECT_EQ(rec::word(r[0], 2 + c.w0), 0x01000000u + c.w0 - 1);
    }
    /* The first record's bytes as they leave. */
    pktlog_info_sink::g().records.clear();
    elig_record(1, 1, 0, 1);
    auto r = rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_ELIG);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0x80, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

/* ---- the pass records ---------------------------------------------------------------------------------- */

/* The single record of a subtype the last call posted. */
std::vector<uint8_t> only_record(uint32_t subtype)
{
    auto r = rec::of(SCHED_PKTLOG_TYPE, subtype);
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? std::vector<uint8_t>{} : r[0].bytes;
}

TEST_F(SchedDbg, AScheduleDoneRecordPacksQueueCounterValueAndCommand)
{
    const sched_pktlog_done d{5, 0x9A, 0xBEEF, 0x1234, 7, 3};
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_sched_done(ctx, &d), 1u); });
    EXPECT_EQ(only_record(SCHED_PKTLOG_SCHED_DONE), (std::vector<uint8_t>{5, 0x9A, 0xEF, 0xBE, 0x34, 0x12, 7, 3}));
}

/* The uplink BSR bit starts at the first candidate whose uplink state has
 * bit 2 and stays on; the metric is scaled by 10000 and truncated, a
 * negative one reads 0. */
TEST_F(SchedDbg, ACandidateRecordCarriesEachCandidateInSixteenBytes)
{
    const sched_pktlog_cand c[3] = {
        {0x0102, 6, 0x0304, 2, 0x3, 0.12345f, 0x0A0B0C0D},
        {0x0203, 1, 0xFFFF, 9, 0x4, 2.0f, 7},
        {0x0304, 2, 0, 1, 0x0, -1.0f, 0},
    };
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_cands(ctx, 9, c, 3), 1u); });
    const std::vector<uint8_t> b = only_record(SCHED_PKTLOG_CANDS);
    ASSERT_EQ(b.size(), 4u + 16u * 3u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 20),
              (std::vector<uint8_t>{3,    9, 0,    0,    0x02, 0x01, 6,    0,    0x04, 0x03,
                                    0x02, 0, 0xD2, 0x04, 0,    0,    0x0D, 0x0C, 0x0B, 0x0A}));
    pktlog_info_sink::record r{};
    r.bytes = b;
    EXPECT_EQ(rec::word(r, 5), 0x0203u | 1u << 16);
    EXPECT_EQ(rec::word(r, 6), 0xFFFFu | 1u << 16 | 1u << 19) << "NSS class kept to 3 bits, BSR on";
    EXPECT_EQ(rec::word(r, 7), 20000u);
    EXPECT_EQ(rec::word(r, 10), 1u << 16 | 1u << 19) << "BSR stays on";
    EXPECT_EQ(rec::word(r, 11), 0u);
}

/* Users above bandwidth index 4 are skipped; byte 2 is the last user's
 * bandwidth units when it has an HE or EHT rate; the stream sum counts
 * only in modes 1 and 2; the ATF fields only with ATF active. */
TEST_F(SchedDbg, AResultRecordCarriesItsHeaderAndEachKeptUser)
{
    const sched_pktlog_user u[3] = {
        {0x0011, 2, 1, 9, 37, 1, 3, 1, 2, 0x5, 2},
        {0x0022, 3, 1, 18, 74, 0, 1, 0, 1, 0, 5},
        {0x0033, 4, 0, 9, 18, 3, 2, 1, 3, 0xF, 1},
    };
    struct tc {
        sched_pktlog_res r;
        std::vector<uint8_t> bytes;
    };
    const tc cases[] = {
        {{4, 1, 0x1234, 0x3, 0xA},
         {2, 4, 0, 0x10, 0x34, 0x12, 0xA3, 0x00, 0x11, 0, 2, 9, 0x32, 0x2D, 0, 0, 0x33, 0, 4, 0, 0x24, 0x7F, 0, 0}},
        {{2, 0, 7, 0, 0},
         {2, 2, 0, 0x06, 7, 0, 0, 0, 0x11, 0, 2, 9, 0x02, 0x2C, 0, 0, 0x33, 0, 4, 0, 0x04, 0x7E, 0, 0}},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.r.tx_mode);
        pktlog_info_sink::g().records.clear();
        on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_result(ctx, &c.r, u, 3), 1u); });
        EXPECT_EQ(only_record(SCHED_PKTLOG_RESULT), c.bytes);
    }
}

TEST_F(SchedDbg, AContainerRecordCarriesAtMostTenContainers)
{
    g_sched_dbg_cfg.rec_mask |= 1u << SCHED_PKTLOG_CONTS;
    std::vector<sched_pktlog_cont> c;
    for (uint32_t i = 0; i < 12; i++)
        c.push_back({(uint16_t)(0x100 + i), (uint8_t)i, 1000 + i});
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_conts(ctx, c.data(), 12), 1u); });
    const std::vector<uint8_t> b = only_record(SCHED_PKTLOG_CONTS);
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
              (std::vector<uint8_t>{10, 0, 0, 0, 0x00, 0x01, 0, 0, 0xE8, 0x03, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 8, b.end()), (std::vector<uint8_t>{0x09, 0x01, 9, 0, 0xF1, 0x03, 0, 0}));
    pktlog_info_sink::g().records.clear();
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_conts(ctx, c.data(), 2), 1u); });
    EXPECT_EQ(only_record(SCHED_PKTLOG_CONTS).size(), 20u);
}

/* Only the qualified modes go in, in the order given; the record needs
 * the packet-log bit alone, whatever the mask. */
TEST_F(SchedDbg, AModeRecordCarriesTheQualifiedModesWhateverTheMask)
{
    const sched_pktlog_mode m[3] = {{1, 3, 0, 0x1'0000'0102ull}, {0, 9, 1, 5}, {1, 200, 5, 0xFFFFFFFFull}};
    g_sched_dbg_cfg.rec_mask = 0;
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_modes(ctx, 0x1FF, m, 3), 1u); });
    EXPECT_EQ(only_record(SCHED_PKTLOG_MODES),
              (std::vector<uint8_t>{2,    0,    0, 0, 0xFF, 0, 0, 0, 3,    0,    0,    0,
                                    0x02, 0x01, 0, 0, 200,  5, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    pktlog_info_sink::g().records.clear();
    g_sched_dbg_cfg.pktlog_flags = 0;
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_modes(ctx, 1, m, 3), 0u); });
    EXPECT_TRUE(pktlog_info_sink::g().records.empty());
}

/* The per-user record is off under the default mask (its gate is the
 * mask's bit 15); once on it copies each user's 16 bytes, at most 16. */
TEST_F(SchedDbg, AUserTransmitRecordCopiesEachUsersBytesOnceItsGateIsOn)
{
    uint8_t users[20][SCHED_PKTLOG_USER_TX_BYTES];
    for (uint32_t i = 0; i < 20; i++)
        for (uint32_t k = 0; k < SCHED_PKTLOG_USER_TX_BYTES; k++)
            users[i][k] = (uint8_t)(i * 16 + k);
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_user_tx(ctx, 6, 0x7FF, 0xA0B0C0D0u, users, 2), 0u); });
    EXPECT_TRUE(pktlog_info_sink::g().records.empty());
    g_sched_dbg_cfg.rec_mask |= 1u << SCHED_PKTLOG_USER_TX;
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_user_tx(ctx, 6, 0x7FF, 0xA0B0C0D0u, users, 2), 1u); });
    std::vector<uint8_t> want = {2, 0, 0, 0, 6, 0xFF, 0x03, 0, 0xD0, 0xC0, 0xB0, 0xA0};
    for (uint32_t i = 0; i < 32; i++)
        want.push_back((uint8_t)i);
    EXPECT_EQ(only_record(SCHED_PKTLOG_USER_TX), want);
    pktlog_info_sink::g().records.clear();
    on_thread(kSched, [&] { EXPECT_EQ(sched_algo_pktlog_user_tx(ctx, 1, 1, 0, users, 20), 1u); });
    EXPECT_EQ(only_record(SCHED_PKTLOG_USER_TX).size(), 12u + 16u * 16u);
}

/* Each pass record without room is counted once and nothing leaves. */
TEST_F(SchedDbg, EveryPassRecordWithoutRoomIsCountedAndDropped)
{
    g_sched_dbg_cfg.rec_mask = 0xFFFFu;
    pktlog_info_sink::g().room = false;
    const uint32_t dropped = ctx->pktlog_dropped;
    const sched_pktlog_done d{};
    const sched_pktlog_cand c{};
    const sched_pktlog_res r{};
    const sched_pktlog_user u{};
    const sched_pktlog_cont k{};
    const sched_pktlog_mode m{1, 1, 0, 0};
    const uint8_t t[1][SCHED_PKTLOG_USER_TX_BYTES] = {};
    on_thread(kSched, [&] {
        EXPECT_EQ(sched_algo_pktlog_sched_done(ctx, &d), 0u);
        EXPECT_EQ(sched_algo_pktlog_cands(ctx, 0, &c, 1), 0u);
        EXPECT_EQ(sched_algo_pktlog_result(ctx, &r, &u, 1), 0u);
        EXPECT_EQ(sched_algo_pktlog_conts(ctx, &k, 1), 0u);
        EXPECT_EQ(sched_algo_pktlog_modes(ctx, 0, &m, 1), 0u);
        EXPECT_EQ(sched_algo_pktlog_user_tx(ctx, 0, 0, 0, t, 1), 0u);
    });
    EXPECT_EQ(ctx->pktlog_dropped, dropped + 6);
    EXPECT_TRUE(pktlog_info_sink::g().records.empty());
}

/* With the record mask cleared, or the scheduler's packet-log bit off, no
 * record is built whatever the packet log's state: nothing is reserved
 * and nothing is counted as dropped. */
TEST_F(SchedDbg, AClearedRecordMaskOrPacketLogBitBuildsNoRecordWhateverThePacketLogState)
{
    struct tc {
        const char *name;
        uint32_t mask;
        uint8_t flags;
        bool sink, room;
    };
    const tc cases[] = {
        {"mask cleared, packet log taking records", 0, SCHED_PKTLOG_EN, true, true},
        {"mask cleared, packet log full", 0, SCHED_PKTLOG_EN, true, false},
        {"mask cleared, no packet log", 0, SCHED_PKTLOG_EN, false, false},
        {"packet-log bit off", SCHED_PKTLOG_REC_MASK_DFLT, 0, true, true},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sink)
            pktlog_info_sink::install(1u << SCHED_PKTLOG_TYPE);
        else
            pktlog_info_sink::remove();
        pktlog_info_sink::g().room = c.room;
        g_sched_dbg_cfg.rec_mask = c.mask;
        g_sched_dbg_cfg.pktlog_flags = c.flags;
        const uint32_t dropped = ctx->pktlog_dropped;
        EXPECT_EQ(elig_record(200, 10, 0, 1), 0u);
        wal_tid *t = tid_of(peer, 0);
        on_thread(kSched, [&] { sched_algo_pktlog_tid_reg(ctx, &ctx->txq[0], t, SCHED_PKTLOG_EV_REG); });
        EXPECT_TRUE(pktlog_info_sink::g().records.empty());
        EXPECT_EQ(pktlog_info_sink::g().reservations, 0u);
        EXPECT_EQ(ctx->pktlog_dropped, dropped);
    }
}

/* A record the packet log has no room for is counted on the pdev and
 * dropped; the next one with room goes out as usual. */
TEST_F(SchedDbg, ARecordWithoutRoomIsCountedOnThePdevAndDropped)
{
    const uint32_t dropped = ctx->pktlog_dropped;
    pktlog_info_sink::g().room = false;
    EXPECT_EQ(elig_record(4, 1, 0, 1), 0u);
    wal_tid *t = tid_of(peer, 0);
    on_thread(kSched, [&] { sched_algo_pktlog_tid_reg(ctx, &ctx->txq[0], t, SCHED_PKTLOG_EV_REG); });
    EXPECT_EQ(ctx->pktlog_dropped, dropped + 2);
    EXPECT_EQ(pktlog_info_sink::g().reservations, 2u);
    EXPECT_TRUE(pktlog_info_sink::g().records.empty());
    pktlog_info_sink::g().room = true;
    EXPECT_EQ(elig_record(4, 1, 0, 1), 1u);
    EXPECT_EQ(rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_ELIG).size(), 1u);
    EXPECT_EQ(ctx->pktlog_dropped, dropped + 2);
}

/* A registered TID with a frame, sorted on its queue's downlink list:
 * the registration's record names the TID, its queue and its peer, and
 * the sort's eligibility pass writes one record with the container's
 * peer, code and TID and the pass's counts. */
TEST_F(SchedDbg, ARegisteredTidAndItsSortReachThePacketLog)
{
    wal_tid *t = queued(0);
    sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t)];
    auto reg = rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_TID_REG);
    ASSERT_GE(reg.size(), 1u);
    const auto &r0 = reg.back();
    EXPECT_EQ(r0.length, 12u);
    EXPECT_EQ(rec::word(r0, 0) & 0xFu, SCHED_PKTLOG_EV_REG);
    EXPECT_EQ(rec::word(r0, 1), 0u | WAL_TID_TXQ(t) << 8 | (uint32_t)peer->sw_peer_id << 16);
    EXPECT_EQ(rec::word(r0, 2), t->sched_state2);

    pktlog_info_sink::g().records.clear();
    sched_qos_list &l = sched_algo_qos_pdev(ctx)->txq[q->txq_id].list[0];
    l.flags |= SCHED_QOS_LIST_FULL;
    sch_result *res = &ctx->result;
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->max_users = 8;
    res->pass_start_us = cmnos_time_us();
    on_thread(kSched, [&] { sched_algo_qos_master_sort(q, res, 0); });
    ASSERT_NE(l.head, nullptr);
    const uint32_t code = l.head->code;
    auto e = rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_ELIG);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(rec::word(e[0], 0), 1u);
    const uint32_t w1 = rec::word(e[0], 1);
    const uint32_t elig = sched_algo_dl_eligible_code(code) ? 1u : 0u;
    EXPECT_EQ(w1, (1u - elig) | elig << 15 | (q->category & 3u) << 30);
    EXPECT_EQ(rec::word(e[0], 2), 1u);
    const uint32_t ent = rec::word(e[0], 3);
    EXPECT_EQ(ent & 0x3FFu, (uint32_t)peer->sw_peer_id & 0x3FFu);
    EXPECT_EQ((ent >> 10) & 0xFFu, code);
    EXPECT_EQ((ent >> 18) & 0x1Fu, 0u);

    /* Unregistering it writes the second event. */
    pktlog_info_sink::g().records.clear();
    on_thread(kSched, [&] { sched_algo_tid_unregister_qos(ctx, t, q); });
    auto un = rec::of(SCHED_PKTLOG_TYPE, SCHED_PKTLOG_TID_REG);
    ASSERT_EQ(un.size(), 1u);
    EXPECT_EQ(rec::word(un[0], 0) & 0xFu, SCHED_PKTLOG_EV_UNREG);
}

/* ---- the result history -------------------------------------------------------------------------------- */

/* Seventeen results: the ring wraps after fifteen, the sixteenth and
 * seventeenth overwrite the first two rows, the AID keeps 12 bits and a
 * row keeps at most its room of users. */
TEST_F(SchedDbg, TheResultHistoryWrapsAfterFifteenResults)
{
    memset(&ctx->res_hist, 0, sizeof(ctx->res_hist));
    std::vector<sched_result_hist_user> u(SCHED_RES_HIST_USERS + 1);
    for (uint32_t i = 0; i < 17; i++) {
        for (uint32_t k = 0; k < u.size(); k++)
            u[k] = {(uint16_t)(0x1000u | (i * 16u + k)), (uint16_t)(100u + i), 1, (uint8_t)(i + 1)};
        sched_algo_result_hist_add(ctx, i, u.data(), i == 3 ? (uint32_t)u.size() : 2u);
        if (i == 14)
            EXPECT_EQ(ctx->res_hist.widx, 0u) << "fifteen results fill the ring";
    }
    EXPECT_EQ(ctx->res_hist.widx, 2u);
    EXPECT_EQ(ctx->res_hist.row[0].tx_mode, 15u);
    EXPECT_EQ(ctx->res_hist.row[1].tx_mode, 16u);
    EXPECT_EQ(ctx->res_hist.row[2].tx_mode, 2u);
    EXPECT_EQ(ctx->res_hist.row[0].user[1].aid, 15u * 16u + 1u);
    EXPECT_EQ(ctx->res_hist.row[0].user[1].ppdu_dur_us, 115u);
    EXPECT_EQ(ctx->res_hist.row[0].user[2].aid, 0u) << "no third user in the row";
    EXPECT_EQ(ctx->res_hist.row[3].users, SCHED_RES_HIST_USERS);
}

/* ---- logs ----------------------------------------------------------------------------------------------- */

TEST_F(SchedDbg, TheLatencyDumpLogsEachBinsLineAndTheTidCounts)
{
    sched_latency_stats_blk s{};
    for (uint32_t i = 0; i < SCHED_LATENCY_BINS; i++) {
        s.sched_latency[i] = (uint16_t)(i + 1);
        s.rtxop_sched_latency[i] = (uint16_t)(10 + i);
        s.tid_reg_latency[i] = (uint16_t)(0xFFFF - i);
    }
    s.tid_registered = 7;
    s.tid_unregistered = 3;
    sched_algo_latency_stats(&s);
    auto a = logs("SCH_LATENCY : sched_latency = ,%d, %d, %d, %d, %d, %d");
    auto b = logs("SCH_LATENCY : rtxop_sched_latency = ,%d, %d, %d, %d, %d, %d");
    auto c = logs("SCH_LATENCY : tid_reg_latency = ,%d, %d, %d, %d, %d, %d");
    auto d = logs("SCH_LATENCY : tid registered = %d, unregistered = %d ");
    ASSERT_TRUE(a.size() == 1 && b.size() == 1 && c.size() == 1 && d.size() == 1);
    EXPECT_EQ(a[0], (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b[0], (std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(c[0][5], 0xFFFAu);
    EXPECT_EQ(d[0], (std::vector<uint32_t>{7, 3}));
}

TEST_F(SchedDbg, TheSendBarDummyCompletionCountsItsCalls)
{
    const uint32_t n = g_sendbar_dummy_calls;
    wal_sendbar_dummy_completion(nullptr, 0);
    wal_sendbar_dummy_completion(nullptr, 0x5A);
    auto l = logs("MLO_SENDBAR_DBG: wal_sendbar_dummy_completion(%u) result=%x");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], (std::vector<uint32_t>{n + 2, 0x5A}));
}

/* The A-MSDU table: one CALC and one TBL line per entry, each entry an HT
 * to EHT rate of one to four streams up to 160 MHz at a GI its row has;
 * the sizes shrink as the MPDU limit grows, the routine's answer never
 * exceeds the need, and with the peer flag nothing exceeds the peer's
 * A-MSDU limit. */
TEST_F(SchedDbg, TheAmsduTableLogsEachRateAndGuardIntervalOnceWithinItsLimits)
{
    const char *calc_fmt = "AMSDU_DEBUG_CALC: rix=%d preamble=%d nss=%d mcs=%d gi=%d amsdu_64=%d amsdu_128=%d bw=%d "
                           "rate_kbps=%d\n";
    const char *tbl_fmt = "AMSDU_DEBUG_TBL: rix=%d preamble=%d nss=%d mcs=%d gi=%d amsdu_64=%d amsdu_128=%d bw=%d "
                          "rate_kbps=%d\n";
    const uint32_t n = sched_algo_dbg_amsdu_tbl(pdev, nullptr, 0);
    auto calc = logs(calc_fmt);
    auto tbl = logs(tbl_fmt);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(calc.size(), n);
    ASSERT_EQ(tbl.size(), n);
    uint32_t per_pre[8] = {}, max_seen = 0, four_ss_gi1 = 0;
    for (uint32_t i = 0; i < n; i++) {
        const std::vector<uint32_t> &c = calc[i], &t = tbl[i];
        ASSERT_EQ(c.size(), 9u);
        const uint32_t rix = c[0], pre = c[1], nss = c[2], gi = c[4];
        ASSERT_LT(rix, RATE_TABLE_SIZE);
        const wal_rate_row &r = wal_rate_table.rows[rix];
        EXPECT_EQ(pre, wal_rc_preamble(r.rate_code));
        EXPECT_GE(pre, (uint32_t)WAL_RATE_PREAMBLE_HT);
        EXPECT_EQ(nss, r.caps & 0xFFu);
        EXPECT_TRUE(nss >= 1 && nss <= 4) << rix;
        EXPECT_LE(c[7], (uint32_t)WAL_RATE_BW_160) << rix;
        EXPECT_EQ(c[8], r.kbps[gi]) << rix;
        EXPECT_NE(c[8], 0u);
        if (pre == WAL_RATE_PREAMBLE_HT)
            EXPECT_LT(gi, 2u) << rix;
        four_ss_gi1 += nss == 4 && gi == 1;
        EXPECT_GE(c[5], c[6]) << "64 MPDUs need at least the MSDUs 128 do, rix " << rix;
        EXPECT_GE(c[6], 1u);
        EXPECT_EQ(std::vector<uint32_t>(t.begin(), t.begin() + 5), std::vector<uint32_t>(c.begin(), c.begin() + 5));
        EXPECT_LE(t[5], c[5]);
        EXPECT_LE(t[6], c[6]);
        max_seen = std::max(max_seen, c[5]);
        per_pre[pre]++;
    }
    EXPECT_EQ(four_ss_gi1, 0u);
    for (uint32_t pre = WAL_RATE_PREAMBLE_HT; pre <= WAL_RATE_PREAMBLE_EHT; pre++)
        EXPECT_GT(per_pre[pre], 0u) << pre;
    EXPECT_GT(max_seen, 1u) << "the fast rates carry several MSDUs per MPDU";

    /* Under the peer's limit of TID 0. */
    wal_tid *t0 = tid_of(peer, 0);
    ASSERT_NE(t0, nullptr);
    const uint32_t lim = wal_rc_peer_max_ampdu_bytes(t0);
    ASSERT_LT(lim, max_seen);
    EXPECT_EQ(sched_algo_dbg_amsdu_tbl(pdev, peer, 1), n);
    const auto again = logs(calc_fmt);
    ASSERT_GE(again.size(), n) << "the memory log keeps the second dump whole";
    for (size_t i = again.size() - n; i < again.size(); i++)
        EXPECT_LE(again[i][5], lim);
    EXPECT_EQ(sched_algo_dbg_amsdu_tbl(nullptr, nullptr, 1), 0u);
}

/* ---- small operations of a round ------------------------------------------------------------------------- */

/* On the scheduler thread the pdev has four distinct outgoing rings; an
 * index beyond them and a pdev without a scheduler get none. */
TEST_F(SchedDbg, ThePdevHasFourOutgoingRings)
{
    std::vector<ring_if *> got;
    ring_if *beyond = reinterpret_cast<ring_if *>(1);
    on_thread(kSched, [&] {
        for (uint32_t i = 0; i < SCHED_OUT_RINGS; i++)
            got.push_back(sched_algo_out_ring_get(pdev, i));
        beyond = sched_algo_out_ring_get(pdev, SCHED_OUT_RINGS);
    });
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_NE(got[i], nullptr);
        for (uint32_t k = 0; k < i; k++)
            EXPECT_NE(got[i], got[k]);
    }
    EXPECT_EQ(beyond, nullptr);
    EXPECT_EQ(sched_algo_out_ring_get(nullptr, 0), nullptr);
}

/* The round's limits are the ceiling, or the configured cap below it. */
TEST_F(SchedDbg, TheRoundsTxopLimitsFollowTheCapBelowTheCeiling)
{
    const uint16_t saved = g_sched_round_cfg.txop_cap;
    struct tc {
        uint16_t cap;
        uint32_t want;
    };
    const tc cases[] = {
        {0, SCHED_TXOP_CEILING_US}, {3000, 3000}, {(uint16_t)(SCHED_TXOP_CEILING_US + 1), SCHED_TXOP_CEILING_US}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.cap);
        g_sched_round_cfg.txop_cap = c.cap;
        sch_result res{};
        sched_algo_txop_limits_set(&ctx->txq[0], &res, 0);
        EXPECT_EQ(res.round_txop[0], c.want);
        EXPECT_EQ(res.round_txop[1], c.want);
    }
    g_sched_round_cfg.txop_cap = saved;
}

/* The check clears the TID's window-check bit and passes a live peer,
 * but not one being deleted. */
TEST_F(SchedDbg, TheWindowCheckClearsItsBitAndRefusesAPeerBeingDeleted)
{
    wal_tid *t = tid_of(peer, 0);
    __atomic_fetch_or(&t->sched_word, WAL_TID_SW_BA_CHECK, __ATOMIC_SEQ_CST);
    EXPECT_EQ(sched_algo_tid_ba_window_check(t), 1u);
    EXPECT_EQ(t->sched_word & WAL_TID_SW_BA_CHECK, 0u);
    __atomic_fetch_or(&t->sched_word, WAL_TID_SW_BA_CHECK, __ATOMIC_SEQ_CST);
    const uint32_t flags = qp(peer)->qpeer_flags;
    __atomic_fetch_or(&qp(peer)->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(sched_algo_tid_ba_window_check(t), 0u);
    EXPECT_EQ(t->sched_word & WAL_TID_SW_BA_CHECK, 0u);
    qp(peer)->qpeer_flags = flags;
    EXPECT_EQ(sched_algo_tid_ba_window_check(nullptr), 0u);
}

/* The unit-test command's setters clear the record mask or the packet-log
 * bit, and the eligibility pass's record stops; restoring them brings it
 * back. */
TEST_F(SchedDbg, TheUnitTestSettersSwitchTheRecordsOff)
{
    for (const char *name : {"g_sched_dbg_cfg.rec_mask", "g_sched_dbg_cfg.pktlog_flags"}) {
        SCOPED_TRACE(name);
        const uint32_t id = sched_algo_ut_setter_case(name);
        ASSERT_NE(id, 0u);
        std::vector<uint32_t> w = {id, 0};
        sched_algo_unit_test(2, w.data());
        pktlog_info_sink::g().records.clear();
        EXPECT_EQ(elig_record(5, 1, 0, 1), 0u);
        EXPECT_TRUE(pktlog_info_sink::g().records.empty());
        sched_algo_dbg_cfg_reset();
        g_sched_dbg_cfg.pktlog_flags = SCHED_PKTLOG_EN;
        EXPECT_EQ(elig_record(5, 1, 0, 1), 1u);
    }
}

/* ---- trace records ------------------------------------------------------------------------------------ */

/* The trace word carries the code, the sub-code and the pdev in their
 * bits and cuts what does not fit. */
TEST_F(SchedDbg, TheTraceWordPacksCodeSubcodeAndPdev)
{
    EXPECT_EQ(sched_algo_trace_word(1, 0, 0), 0x0000010Bu);
    EXPECT_EQ(sched_algo_trace_word(3, 0x15, 2), 0x2015030Bu);
    EXPECT_EQ(sched_algo_trace_word(0x3F, 0x1FFF, 1), 0x1FFF1F0Bu);
}

/* A TID's registration leaves its 28-byte trace record in the debug trace
 * ring: TID number, queue, peer and the time it was written. */
/* The latest trace record of the module word want, its payload bytes
 * (empty when none). */
std::vector<uint8_t> latest_trace(uint32_t want, uint32_t bytes)
{
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    if (c->recs == nullptr)
        return {};
    for (uint32_t k = 0; k < c->wr_cnt && k < c->num_recs; k++) {
        const uint32_t slot = (c->wr_cnt - 1 - k) % c->num_recs;
        const uint8_t *r = c->recs + slot * c->rec_size;
        uint32_t ev;
        memcpy(&ev, r + 4, 4);
        if (ev == want)
            return std::vector<uint8_t>(r + 8, r + 8 + bytes);
    }
    return {};
}

TEST_F(SchedDbg, TheTwtAndMigrationTraceRecordsCarryTheirFieldsInPlace)
{
    on_thread(kSched, [&] { sched_algo_trace_twt(ctx, 0x0123, 0xA55A, 3, 5, 14, 0x01020304, 0xCAFEF00D, 2); });
    EXPECT_EQ(latest_trace(sched_algo_trace_word(SCHED_TRACE_CODE_TWT, 2, pdev->mac_id), SCHED_TRACE_TWT_BYTES),
              (std::vector<uint8_t>{0x23, 0x01, 0x5A, 0xA5, 3, 5, 14, 0, 4, 3, 2, 1, 0x0D, 0xF0, 0xFE, 0xCA}));
    const uint32_t args[3] = {0x11223344u, 0x55667788u, 9u};
    on_thread(kSched, [&] { sched_algo_trace_mac_migration(ctx, args); });
    const uint32_t m = pdev->mac_id;
    EXPECT_EQ(latest_trace(sched_algo_trace_word(SCHED_TRACE_CODE_MIGRATION, SCHED_TRACE_SUB_MIGRATION, m),
                           SCHED_TRACE_MIGRATION_BYTES),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 9, 0, 0, 0, (uint8_t)m, 0, 0, 0}));
}

/* A trigger the scheduler thread takes leaves the TID's trace record
 * under the trigger code, its source as the sub-code. */
TEST_F(SchedDbg, ATriggerTakenLeavesTheTidsTraceRecordWithItsSource)
{
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0, 60, 0x00801000u);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    const uint32_t want = sched_algo_trace_word(SCHED_TRACE_CODE_TRIGGER, SCHED_SRC_DE, pdev->mac_id);
    EXPECT_TRUE(latest_trace(want, SCHED_TRACE_TID_BYTES).empty()) << "not taken yet";
    on_thread(kSched, [&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_DE], SCHED_SRC_DE); });
    const std::vector<uint8_t> b = latest_trace(want, SCHED_TRACE_TID_BYTES);
    ASSERT_EQ(b.size(), SCHED_TRACE_TID_BYTES);
    EXPECT_EQ(b[0], 0u) << "TID 0";
    EXPECT_EQ((uint32_t)(b[4] | b[5] << 8), peer->sw_peer_id);
    EXPECT_EQ(b[1] >> 4, WAL_TID_TXQ(t) & 0xFu);
}

TEST_F(SchedDbg, ATidRegistrationLeavesItsTraceRecord)
{
    const uint64_t before = cmnos_time_us();
    wal_tid *t = queued(0);
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_NE(c->recs, nullptr);
    const uint32_t want = sched_algo_trace_word(SCHED_PKTLOG_EV_REG, 0, pdev->mac_id);
    const uint8_t *found = nullptr;
    for (uint32_t k = 0; k < c->wr_cnt && k < c->num_recs && found == nullptr; k++) {
        const uint32_t slot = (c->wr_cnt - 1 - k) % c->num_recs;
        const uint8_t *r = c->recs + slot * c->rec_size;
        uint32_t ev;
        memcpy(&ev, r + 4, 4);
        if (ev == want && r[8] == 0 && (r[12] | r[13] << 8) == peer->sw_peer_id)
            found = r;
    }
    ASSERT_NE(found, nullptr) << "no registration record of the peer's TID 0";
    EXPECT_EQ((uint32_t)(found[0] | found[1] << 8) & 0x1FFFu, (want & 0x1FFFu));
    EXPECT_EQ(found[9] >> 4, WAL_TID_TXQ(t) & 0xFu);
    uint64_t at;
    memcpy(&at, found + 16, 8);
    EXPECT_GE(at, before);
    EXPECT_LE(at, cmnos_time_us());
}

}  // namespace
