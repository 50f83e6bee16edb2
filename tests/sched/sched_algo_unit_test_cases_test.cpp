/*
 * The scheduler unit-test command's statistics and action cases on the
 * data engine's soc: the TID lists name each registered TID by its peer,
 * the tickle marks the peer's TID 0 and sends its trigger, the channel
 * access latency line carries each AC's average; a wrong count or a peer
 * the image lacks does nothing but log.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/support/log_records.h"
#include "tests/support/sched_trigger_fixture.h"

namespace {

using namespace sched_trigger_test;

void sched_algo_unit_test_words(std::vector<uint32_t> w) { sched_algo_unit_test((uint32_t)w.size(), w.data()); }

constexpr const char *kEntry = "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x";

class SchedUnitTestCases : public TxSchedTest {};

TEST_F(SchedUnitTestCases, TheTidListsNameEachRegisteredTidByItsPeer)
{
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0, 60, 0x00801000u);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    const uint32_t txq = WAL_TID_TXQ(t);

    uint32_t seq = log_records::mark();
    sched_algo_unit_test_words({SCHED_UT_CASE_TID_LISTS});
    const auto counts = log_records::of(seq, "SCHED_LOGS: Num active tids in txq %d %d, %d, %d, %d \n");
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(counts[0].size(), 5u);
    EXPECT_EQ(counts[0][0], txq);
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
    __atomic_and_fetch(&t->trig_word, ~WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    const uint32_t before = sched_algo_trigger_calls_get()->count;
    uint32_t seq = log_records::mark();
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, peer->sw_peer_id}); });
    EXPECT_NE(t->trig_word & WAL_TID_TRIG_QUEUED, 0u);
    EXPECT_EQ(sched_algo_trigger_calls_get()->count, before + 1);
    EXPECT_EQ(sched_algo_trigger_calls_get()->tid, t);
    EXPECT_EQ(sched_algo_trigger_calls_get()->msg.sw_peer_id, peer->sw_peer_id);
    const auto tk = log_records::of(seq, "STANDALONE : TICKLE SCHEDULER %d thread id %d ");
    ASSERT_EQ(tk.size(), 1u);
    EXPECT_EQ(tk[0], (std::vector<uint32_t>{peer->sw_peer_id, kBe}));

    for (uint32_t id : {0u, 999u, 0xFFFFu, 0x10002u}) {
        SCOPED_TRACE(id);
        seq = log_records::mark();
        on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, id}); });
        EXPECT_EQ(log_records::of(seq, "INCORRECT peer id %u").size(), 1u);
        EXPECT_EQ(sched_algo_trigger_calls_get()->count, before + 1) << "no trigger";
    }
    seq = log_records::mark();
    on_thread(kBe, [&] { sched_algo_unit_test_words({SCHED_UT_CASE_TICKLE, peer->sw_peer_id, 1}); });
    EXPECT_EQ(sched_algo_trigger_calls_get()->count, before + 1) << "a wrong count does nothing";
    EXPECT_EQ(log_records::formats(seq), (std::vector<std::string>{kEntry}));
}

TEST_F(SchedUnitTestCases, TheChannelAccessLatencyLineCarriesEachAcsAverage)
{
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

}  // namespace
