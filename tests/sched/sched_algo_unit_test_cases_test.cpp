/*
 * The scheduler unit-test command's statistics and action cases on the
 * data engine's soc: the TID lists name each registered TID by its peer,
 * the tickle marks the peer's TID 0 and sends its trigger, the channel
 * access latency line carries each AC's average, the scheme state and the
 * metric preset follow the scheme switches; a wrong count or a peer the
 * image lacks does nothing but log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/support/log_records.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/tx_cong_ctrl.h"

namespace {

using namespace sched_trigger_test;

// The first word is the case and the vector's size becomes the count, so the count includes the
// case word. A test gives a wrong count simply by listing one word more. The vector is a by-value
// parameter, so its words stay valid until the command returns.
void sched_algo_unit_test_words(std::vector<uint32_t> w) { sched_algo_unit_test((uint32_t)w.size(), w.data()); }

// Log records are looked up by their format string, so this must match the command's entry line
// character for character. When it is the only format logged since a mark, the command printed
// nothing else.
constexpr const char *kEntry = "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x";

class SchedUnitTestCases : public TxSchedTest {};

// One TID with a queued frame is registered on the scheduler thread, then the one-word command
// must report it three ways: in the counts, as a list heading and by peer id.
TEST_F(SchedUnitTestCases, TheTidListsNameEachRegisteredTidByItsPeer)
{
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0, 60, 0x00801000u);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    const uint32_t txq = WAL_TID_TXQ(t);

    // The mark is taken after the registration, so lines logged during the setup are not counted.
    uint32_t seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_TID_LISTS});
    const auto counts = log_records::of(seq, "SCHED_LOGS: Num active tids in txq %d %d, %d, %d, %d \n");
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(counts[0].size(), 5u);
    EXPECT_EQ(counts[0][0], txq);
    // Columns 1 and 2 are summed because the test does not care which of the two lists took the
    // TID. The last two columns are not checked.
    EXPECT_EQ(counts[0][1] + counts[0][2], 1u) << "one TID registered on one list";
    const auto lists = log_records::of(seq, "SCHED_LOGS: Registered tids in txq %d list %d \n");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0][0], txq);
    const auto peers = log_records::of(seq, "SCHED_LOGS: peer id %d \n");
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0], (std::vector<uint32_t>{peer->sw_peer_id}));

    seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_TID_LISTS, 1});
    EXPECT_EQ(log_records::formats(seq), (std::vector<std::string>{kEntry})) << "a wrong count prints nothing";
}

TEST_F(SchedUnitTestCases, TheTickleMarksThePeersTidZeroAndSendsItsTrigger)
{
    wal_tid *t = tid_of(peer, 0);
    // The queued bit is cleared and the ring drained first, so the bit and the single message
    // found afterwards can only come from the tickle.
    __atomic_and_fetch(&t->trig_word, ~WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    (void)ring_take(SCHED_TRIG_RING_BE);
    uint32_t seq = log_records::mark();
    // The command runs as the BE thread because its log line reports the calling thread's id,
    // which is compared with kBe below.
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, peer->sw_peer_id}); });
    EXPECT_NE(t->trig_word & WAL_TID_TRIG_QUEUED, 0u);
    const std::vector<sched_trigger_msg> sent = ring_take(SCHED_TRIG_RING_BE);
    ASSERT_EQ(sent.size(), 1u) << "one trigger on the ring of \"WLAN BE\"";
    EXPECT_EQ(sent[0].tidq, t);
    EXPECT_EQ(sent[0].sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(sent[0].tid_num, 0u);
    const auto tk = log_records::of(seq, "STANDALONE : TICKLE SCHEDULER %d thread id %d ");
    ASSERT_EQ(tk.size(), 1u);
    EXPECT_EQ(tk[0], (std::vector<uint32_t>{peer->sw_peer_id, kBe}));

    // None of these ids may reach a TID. 0x10002 does not fit in 16 bits: cut to its low half it
    // would become 2, so it shows that the whole word is checked.
    for (uint32_t id : {0u, 999u, 0xFFFFu, 0x10002u}) {
        SCOPED_TRACE(id);
        seq = log_records::mark();
        on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, id}); });
        EXPECT_EQ(log_records::of(seq, "INCORRECT peer id %u").size(), 1u);
        EXPECT_TRUE(ring_take(SCHED_TRIG_RING_BE).empty()) << "no trigger";
    }
    seq = log_records::mark();
    // The peer id is valid here, so only the third word can be the reason that nothing is sent.
    // The log holds the entry line alone, without even the bad-peer line.
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, peer->sw_peer_id, 1}); });
    EXPECT_TRUE(ring_take(SCHED_TRIG_RING_BE).empty()) << "a wrong count does nothing";
    EXPECT_EQ(log_records::formats(seq), (std::vector<std::string>{kEntry}));
}

TEST_F(SchedUnitTestCases, TheChannelAccessLatencyLineCarriesEachAcsAverage)
{
    // The averages become 7, 107, 207 and 307, all different, so a line that printed another AC's
    // value would fail.
    for (uint32_t ac = 0; ac < 4; ac++)
        ctx->chan_lat[ac].avg_chan_lat = (uint16_t)(100 * ac + 7);
    const uint32_t seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_CHAN_LAT});
    const auto r = log_records::of(seq, "Average channel access latency for pdev %d, ac %d: %d");
    ASSERT_EQ(r.size(), 4u);
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(r[ac], (std::vector<uint32_t>{pdev->mac_id, ac, 100 * ac + 7}));
    for (uint32_t ac = 0; ac < 4; ac++)
        ctx->chan_lat[ac].avg_chan_lat = 0;
}

/* The schemes in force, as the switches leave them: each step's line
 * carries the change count that switch returned. */
TEST_F(SchedUnitTestCases, TheSchemeStateLineFollowsTheSchemeSwitches)
{
    sched_qos_pdev *q = sched_algo_qos_pdev(ctx);
    ASSERT_NE(q, nullptr);
    const uint32_t scheme = q->scheme;
    const uint8_t atf_cfg = q->atf_cfg;
    // The switch is kept as a callable so that it runs inside the loop, after atf_cfg is set, and
    // not while the table is being built. The last two fields are the running states expected
    // after it.
    struct step {
        const char *what;
        uint8_t atf_cfg;               /* configured for ATF at start */
        std::function<uint32_t()> run; /* the change count it leaves */
        uint32_t atf, latency;
    };
    // The rows build on each other and must keep their order: "ATF off" expects latency 1 only
    // because the row before turned it on. The last row repeats the latency switch with ATF
    // configured, and there latency stays 0.
    const step steps[] = {
        {"ATF on", 0, [&] { return sched_algo_atf_scheme_update(pdev, 1); }, 1, 0},
        {"latency on", 0, [&] { return sched_algo_latency_scheme_update(pdev, 1); }, 1, 1},
        {"ATF off", 0, [&] { return sched_algo_atf_scheme_update(pdev, 0); }, 0, 1},
        {"latency off", 0, [&] { return sched_algo_latency_scheme_update(pdev, 0); }, 0, 0},
        {"latency on, configured for ATF", 1, [&] { return sched_algo_latency_scheme_update(pdev, 1); }, 0, 0},
    };
    const char *rt = "SCHED_DBG : rt_txde_sawf_sch_en %d, rt_atf_sch_en %d, rt_bwf_sch_en %d, rt_latency_sch_en %d, "
                     "sched_scheme_cnt %d";
    const char *cfg =
        "SCHED_DBG : sawf_sched_en %d, ATF_ENABLED %d, BWF_ENABLED %d, Latency config %d, sched_scheme_cnt %d";
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        // This has to precede the switch, since the configured value decides the outcome: the
        // latency switch gives 1 in the second row with 0 here, but 0 in the last row with 1.
        q->atf_cfg = st.atf_cfg;
        const uint32_t cnt = st.run();
        // Marking after the switch keeps its own log lines out of the count.
        const uint32_t seq = log_records::mark();
        sched_algo_unit_test_words({SCHED_UT_CASE_SCHEME_STATE});
        const auto r = log_records::of(seq, rt);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], (std::vector<uint32_t>{q->sawf_en, st.atf, 0, st.latency, cnt}));
        const auto c = log_records::of(seq, cfg);
        ASSERT_EQ(c.size(), 1u);
        // The second line reports the configuration, not the running state. In the first row ATF
        // runs, so the line above shows 1 while this one still shows 0.
        EXPECT_EQ(c[0][1], st.atf_cfg);
    }
    const uint32_t seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_SCHEME_STATE, 1});
    EXPECT_EQ(log_records::formats(seq), (std::vector<std::string>{kEntry})) << "a wrong count prints nothing";
    // The fields are written back directly, because the last step leaves atf_cfg at 1 and the
    // switches would not restore it.
    q->scheme = scheme;
    q->atf_cfg = atf_cfg;
}

/* The preset the scheme chooses, dumped both ways: priority i names a
 * metric type whose own priority is i, and exactly the preset's metrics
 * have one. */
TEST_F(SchedUnitTestCases, TheMetricPresetDumpNamesEachPrioritysTypeAndBack)
{
    sched_qos_pdev *q = sched_algo_qos_pdev(ctx);
    ASSERT_NE(q, nullptr);
    const uint32_t scheme = q->scheme;
    // Equal dumps collapse into one entry of the set, so a size of 2 at the end proves that the
    // two presets differ.
    std::set<std::vector<uint32_t>> dumps;
    for (const uint32_t atf : {0u, 1u}) {
        SCOPED_TRACE(atf ? "ATF" : "no scheme");
        (void)sched_algo_atf_scheme_update(pdev, atf);
        // The preset is configured after the switch and before the dump, so the printed values and
        // the fields they are compared with both belong to this pass's scheme.
        sched_algo_qos_weight_config(ctx);
        const uint32_t seq = log_records::mark();
        sched_algo_unit_test_words({SCHED_UT_CASE_METRIC_PRESET});
        const auto head = log_records::of(seq, "SCHED_DBG: Num metrics %d, Qos weight btmap %d");
        ASSERT_EQ(head.size(), 1u);
        EXPECT_EQ(head[0], (std::vector<uint32_t>{q->n_metrics, q->bitmap}));
        const auto order = log_records::of(seq, "SCHED_DBG: idx %d, wt_pri_order %d");
        const auto type = log_records::of(seq, "SCHED_DBG: idx %d, wt_type_to_pri_idx %d");
        ASSERT_EQ(order.size(), (size_t)SCHED_QOS_METRICS);
        ASSERT_EQ(type.size(), (size_t)SCHED_QOS_METRIC_TYPES);
        const uint32_t n = head[0][0];
        ASSERT_GT(n, 0u);
        for (uint32_t i = 0; i < SCHED_QOS_METRICS; i++) {
            EXPECT_EQ(order[i][0], i);
            // Slots from n upwards hold the no-index marker, which must not be used to index the
            // type rows.
            if (i >= n) {
                EXPECT_EQ(order[i][1], (uint32_t)SCHED_QOS_NO_INDEX) << i;
                continue;
            }
            // This is an assertion that ends the test, because the value indexes the type rows on
            // the next line.
            ASSERT_LT(order[i][1], (uint32_t)SCHED_QOS_METRIC_TYPES) << i;
            // If priority 0 names type 5, for example, then type 5's row must give 0 back. This
            // also means that no two priorities can name the same type.
            EXPECT_EQ(type[order[i][1]][1], i) << "priority " << i;
        }
        uint32_t ranked = 0;
        std::vector<uint32_t> dump = head[0];
        for (uint32_t t = 0; t < SCHED_QOS_METRIC_TYPES; t++) {
            EXPECT_EQ(type[t][0], t);
            // The comparison adds 1 for a type with a priority and 0 for one without.
            ranked += type[t][1] != SCHED_QOS_NO_INDEX;
            dump.push_back(type[t][1]);
        }
        // The loop above found n different types with a priority, so an equal total rules out any
        // further type having one.
        EXPECT_EQ(ranked, n);
        dumps.insert(dump);
    }
    EXPECT_EQ(dumps.size(), 2u) << "ATF chooses another preset";
    (void)sched_algo_atf_scheme_update(pdev, 0);
    // The saved scheme is put back after the switch has changed it, and the preset is then
    // configured again so that it matches the restored scheme.
    q->scheme = scheme;
    sched_algo_qos_weight_config(ctx);
}

}  // namespace

namespace {

/* The RU allocation failures split by the allocator modes' direction, and
 * per transmit mode the queues that have it disabled. */
TEST_F(SchedUnitTestCases, TheRuAllocationFailuresAreSplitByDirectionAndModesCountTheirQueues)
{
    ru_alloc_ctx *ru = ctx->ru_ctx;
    ASSERT_NE(ru, nullptr);
    uint32_t dl = 0, ul = 0;
    for (uint32_t m = 0; m < RU_MODES; m++) {
        // Each mode gets its own power of two, so a sum tells exactly which modes went into it:
        // modes 0 and 2 alone would give 1 + 4 = 5. A mode counted in the wrong direction changes
        // both sums.
        ru->nothing[m] = 1u << m;
        (ru_alloc_mode_is_ul(m) ? ul : dl) += 1u << m;
    }
    ASSERT_NE(dl, 0u);
    ASSERT_NE(ul, 0u);
    // Mode 4 is disabled on two queues and mode 9 on one, so the expected counts are 2, 1 and 0
    // for all other modes.
    ctx->txq[1].disabled_modes = 1u << 4;
    ctx->txq[2].disabled_modes = 1u << 4 | 1u << 9;
    const uint32_t seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_RU_ALLOC_FAIL});
    // The shared counters and masks are cleared before the checks, because a failed ASSERT returns
    // at once and would leave them set. The log records can still be read from the mark.
    for (uint32_t m = 0; m < RU_MODES; m++)
        ru->nothing[m] = 0;
    ctx->txq[1].disabled_modes = ctx->txq[2].disabled_modes = 0;
    const auto d = log_records::of(seq, "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.dl_mode_allocation_failed: %d");
    const auto u = log_records::of(seq, "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.ul_mode_allocation_failed: %d");
    ASSERT_TRUE(d.size() == 1 && u.size() == 1);
    EXPECT_EQ(d[0][0], dl);
    EXPECT_EQ(u[0][0], ul);
    const auto modes = log_records::of(seq, "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.sched_mode_disabled[%d]: %d");
    ASSERT_GT(modes.size(), 9u);
    for (const auto &row : modes)
        EXPECT_EQ(row[1], row[0] == 4 ? 2u : row[0] == 9 ? 1u : 0u) << "mode " << row[0];
}

/* The standalone request sends the TID's trigger; a TID being deleted
 * gets none and the failure line. */
TEST_F(SchedUnitTestCases, TheStandaloneRequestTriggersALiveTidAndRefusesOneBeingDeleted)
{
    wal_tid *t = tid_of(peer, 3);
    ASSERT_NE(t, nullptr);
    (void)ring_take(SCHED_TRIG_RING_BE);
    uint32_t seq = log_records::mark();
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_STANDALONE, peer->sw_peer_id, 3}); });
    const std::vector<sched_trigger_msg> sent = ring_take(SCHED_TRIG_RING_BE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tidq, t);
    EXPECT_EQ(sent[0].tid_num, 3u);
    EXPECT_EQ(sent[0].sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(log_records::of(seq, "STANDALONE SEND MSG SUCCESSFUL").size(), 1u);

    // The delete bit is set only around the second command and cleared before the checks. The
    // words are the same as in the first call, so the bit alone explains the refusal.
    __atomic_fetch_or(&t->sched_state, WAL_TID_SS_DELETE, __ATOMIC_SEQ_CST);
    seq = log_records::mark();
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_STANDALONE, peer->sw_peer_id, 3}); });
    __atomic_fetch_and(&t->sched_state, ~WAL_TID_SS_DELETE, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(ring_take(SCHED_TRIG_RING_BE).empty());
    EXPECT_EQ(log_records::of(seq, "STANDALONE SEND MSG FAILED ").size(), 1u);
}

/* The test message goes to the pdev's scheduler thread with the TID the
 * first word names and the two other words; a word naming no TID posts
 * nothing. */
TEST_F(SchedUnitTestCases, TheTestMessageCarriesTheNamedTidAndTheTwoWords)
{
    wal_tid *t = tid_of(peer, 3);
    ASSERT_NE(t, nullptr);
    (void)take(kSched);
    // The first argument packs the peer id in the low bits and the TID number from bit 16: peer 2
    // with TID 3 would be 0x30002.
    sched_algo_unit_test_words({SCHED_UT_CASE_TEST_MSG, peer->sw_peer_id | 3u << 16, 5, 1234});
    std::vector<msg> got;
    // Other messages may be waiting for the scheduler thread, so only those with the test
    // message's id are kept.
    for (msg &m : take(kSched))
        if (m.id == TX_CONG_SET_TID_LIMIT_MSG_ID)
            got.push_back(m);
    ASSERT_EQ(got.size(), 1u);
    // The payload is 8 bytes of TID pointer followed by two 4-byte words, copied out with memcpy
    // because a byte buffer promises no alignment.
    ASSERT_EQ(got[0].payload.size(), 16u);
    uint64_t p1 = 0;
    uint32_t p2 = 0, p3 = 0;
    memcpy(&p1, got[0].payload.data(), 8);
    memcpy(&p2, got[0].payload.data() + 8, 4);
    memcpy(&p3, got[0].payload.data() + 12, 4);
    EXPECT_EQ(p1, (uint64_t)(uintptr_t)t);
    EXPECT_EQ(p2, 5u);
    EXPECT_EQ(p3, 1234u);

    // The first two words pair the real peer with TID numbers 9 and 40, the third pairs TID 3 with
    // an unknown peer. All three end in the same bad-peer line, even where the peer id is right.
    for (uint32_t w : {peer->sw_peer_id | 9u << 16, peer->sw_peer_id | 40u << 16, 999u | 3u << 16}) {
        SCOPED_TRACE(w);
        const uint32_t seq = log_records::mark();
        sched_algo_unit_test_words({SCHED_UT_CASE_TEST_MSG, w, 5, 1234});
        EXPECT_EQ(log_records::of(seq, "INCORRECT peer id %u").size(), 1u);
        for (msg &m : take(kSched))
            EXPECT_NE(m.id, TX_CONG_SET_TID_LIMIT_MSG_ID);
    }
}

}  // namespace
