// A DPD calibration of this chip's PAPRD object as the channel change
// starts it: the DPD state machines decide and arm the start timer, the
// timer's expiry on the virtual clock runs the state machine to its first
// training frame, and the transmit path's answers of each frame (the
// 76-byte completion and start messages) run it on to the teardown.  The
// chip layer is a recording one whose PAPRD device trains each table it is
// asked to check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kora/kora_sim.h"
#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/paprd/phypaprd.h"
#include "phy/phyrf_calsm_dpd.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_wal_cmd.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_rig.h"
#include "tests/support/timer_thread.h"

namespace {

constexpr uint32_t k_dev_paprd = 11;
constexpr uint16_t k_home = 0x8;
constexpr uint32_t k_mode_2g = 3, k_mode_160 = 15;
constexpr uint32_t k_rt0 = 1;
constexpr uint8_t k_dev_check_result = 14, k_dev_complete = 12, k_dev_mem_dpd = 17;

std::vector<std::vector<uint8_t>> g_requests;
uint32_t g_refusal;
/* The transmit path's PAPRD statistics: each frame taken counts queued
 * (word 0) and failed (word 8). */
uint32_t g_tx_stats[PHYRF_PAPRD_TX_STATS_BYTES / 4];
uint32_t take(const uint8_t *req)
{
    g_requests.emplace_back(req, req + PHYRF_PAPRD_TREQ_BYTES);
    if (g_refusal == 0) {
        g_tx_stats[0]++;
        g_tx_stats[8]++;
    }
    return g_refusal;
}
const uint32_t *tx_stats_of(uint32_t phy) { return phy == 0 ? g_tx_stats : nullptr; }

std::vector<std::pair<uint32_t, uint32_t>> g_status;
void status_sink(uint32_t phy, uint32_t status) { g_status.emplace_back(phy, status); }

std::vector<uint32_t> g_scheduled;
uint32_t g_bg_busy;
void schedule(uint32_t phy) { g_scheduled.push_back(phy); }
uint32_t busy() { return g_bg_busy; }
const phyrf_mem_dpd_ops k_ops = {schedule, busy};

class PaprdFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_requests.clear();
        g_status.clear();
        g_scheduled.clear();
        g_refusal = 0;
        g_bg_busy = 0;
        saved_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        /* The thread registration takes its record from the soc arena. */
        saved_arena_ = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena_, sizeof arena_, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        phyrf_mc_SetTrainingSender(take);
        phyrf_mc_SetDpdStatusSink(status_sink);
        phyrf_mc_SetMemDpdOps(&k_ops);
        saved_period_ = *phyrf_mc_DpdTimerPeriodMs();
        paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
        phyrf_reset_struct_get()->cur_tbl_idx = 0;
        hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_ENABLE] = 1;
        /* The device: a checked result trains the current table, the
         * completion query answers the complete flag. */
        chip_.in_bytes[k_dev_paprd] = PAPRD_FRAME_BYTES;
        chip_.handler[k_dev_paprd] = [](void *in, void *) {
            PaprdStruct *s = phy_paprd_state();
            phyDevGetGlobalInput()->bandCode = 1;
            phyDevGetGlobalInput()->txChMask = 1;
            const uint8_t code = static_cast<uint8_t *>(in)[0];
            if (code == k_dev_check_result)
                s->doneMask[s->txChain & 1u] |= 1u << (s->tableIndex & 31u);
            if (code == k_dev_complete)
                return s->calComplete != 0 ? 1u : 2u;
            return 1u;
        };
    }
    void TearDown() override
    {
        phyrf_mc_SetTrainingSender(nullptr);
        phyrf_mc_SetTxStatsGetter(nullptr);
        phyrf_mc_SetDpdStatusSink(nullptr);
        phyrf_mc_SetMemDpdOps(nullptr);
        *phyrf_mc_DpdTimerPeriodMs() = saved_period_;
        phyrf_dpd_config_get()->word0 = 0;
        /* The timers armed on the thread go off its list before the rig
         * lays the records afresh. */
        rt0_.run([] {
            for (cmnos_timer *t : {&phyrf_mc_PaprdCtx(0)->startTimer,
                                   &phyrf_mc_PaprdCtx(0)->recoveryTimer,
                                   &phyrf_mc_PaprdTherm(0)->tempTimer})
                if (cmnos_timer_is_armed(t))
                    (void)cmnos_timer_disarm(t);
        });
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA,
                                 reinterpret_cast<void *>((uintptr_t)saved_arena_.start),
                                 saved_arena_.size,
                                 saved_arena_.align,
                                 saved_arena_.fallback);
        kora_sim::set_virtual_clock(saved_virtual_);
    }
    void run_sm()
    {
        rt0_.run([] { phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0()); });
    }
    void complete(uint32_t status)
    {
        rt0_.run([status] { answer(status); });
    }
    void wal_cmd(uint32_t cmd)
    {
        rt0_.run([cmd] { (void)phyrf_wal_cmd(0, cmd, paprd_rig::rig::phy0()); });
    }
    /* The memoryless DPD state machine's run (command 0x11011). */
    static uint32_t run_memless() { return phyrf_calsm_DpdMemoryLessStandalone(paprd_rig::rig::phy0()); }
    /* The transmit path's answer of the last request with status. */
    static void answer(uint32_t status)
    {
        ASSERT_FALSE(g_requests.empty());
        uint8_t msg[PHYRF_PAPRD_MSG_BYTES] = {};
        memcpy(msg, g_requests.back().data(), PHYRF_PAPRD_TREQ_BYTES);
        msg[PHYRF_PAPRD_MSG_STATUS] = (uint8_t)status;
        const wal_channel &c = phyrf_cs_state_get()->cur_chan;
        phyrf_mc_PaprdTxCompletion(msg, sizeof msg, c.mhz, c.band_center_freq1);
    }
    static std::vector<std::vector<uint32_t>> states(uint32_t mark)
    {
        return log_records::of(mark, "PAPRD:SM state %d");
    }
    static phyrf_paprd_ctx *ctx() { return phyrf_mc_PaprdCtx(0); }
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
    timer_thread_support::timer_thread rt0_{k_rt0};
    uint16_t saved_period_ = 0;
    cmnos_allocram_arena saved_arena_{};
    bool saved_virtual_ = false;
    alignas(64) static inline uint8_t arena_[16384];
};

TEST_F(PaprdFlow, TheStartTimerRunsTheMachineOnItsOwnHomeChannelOnly)
{
    const struct {
        const char *what;
        uint16_t mhz_at_expiry, flags_at_expiry;
        bool runs;
    } rows[] = {{"same home channel", 2412, k_home, true},
                {"another channel", 2437, k_home, false},
                {"no longer home", 2412, 0, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        rt0_.run([] { phyrf_mc_PaprdInit(); });
        g_requests.clear();
        paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
        rt0_.run([] { EXPECT_EQ(run_memless(), 1u); });
        ASSERT_EQ(ctx()->startTimerArmed, 1u);
        EXPECT_EQ(*phyrf_mc_DpdTimerPeriodMs(), PHYRF_DPD_PERIOD_MS);
        paprd_rig::rig::channel(row.mhz_at_expiry, k_mode_2g, row.flags_at_expiry, 1, 1);
        const uint32_t mark = log_records::mark();
        rt0_.advance((PHYRF_DPD_PERIOD_MS - 1) * 1000u);
        EXPECT_TRUE(states(mark).empty()) << "the delay is milliseconds times 1000";
        rt0_.advance(1000);
        EXPECT_EQ(ctx()->startTimerArmed, 0u);
        if (row.runs) {
            EXPECT_EQ(states(mark), (std::vector<std::vector<uint32_t>>{{5}, {7}, {0}, {2}}));
            EXPECT_EQ(g_requests.size(), 1u);
        } else {
            EXPECT_TRUE(states(mark).empty());
            EXPECT_TRUE(g_requests.empty());
            EXPECT_EQ(log_records::of(mark,
                                      "PAPRD: Timer Handler %d  current channel conntext is different from timer "
                                      "channel context [%d %d]"),
                      (std::vector<std::vector<uint32_t>>{{0, row.mhz_at_expiry, 2412}}));
            EXPECT_EQ(ctx()->timerRequest, 0u);
        }
    }
}

TEST_F(PaprdFlow, EachCompletionTrainsTheNextTableUntilTheHostLearnsTheStatus)
{
    phyrf_mc_PaprdChannel(paprd_rig::rig::phy0(), 2412, 1);
    rt0_.run([] { (void)run_memless(); });
    rt0_.advance(PHYRF_DPD_PERIOD_MS * 1000u);
    ASSERT_EQ(g_requests.size(), 1u);
    const uint32_t mark = log_records::mark();
    for (uint32_t i = 0; i < 8 && ctx()->step != PHYRF_PAPRD_SM_IDLE; i++)
        complete(PHYRF_PAPRD_DONE_SENT);
    EXPECT_EQ(g_requests.size(), 4u) << "tables 0-3 of chain 0, one frame each";
    for (uint32_t t = 0; t < g_requests.size(); t++)
        EXPECT_EQ(g_requests[t][PHYRF_PAPRD_TREQ_TABLE], t);
    EXPECT_EQ(states(mark).back(), std::vector<uint32_t>{4});
    EXPECT_EQ(ctx()->completedFrames, 4u);
    EXPECT_EQ(g_status, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
    /* A completion after the teardown changes nothing. */
    complete(PHYRF_PAPRD_DONE_SENT);
    EXPECT_EQ(g_requests.size(), 4u);
}

// The calibration snapshots the transmit path's PAPRD statistics at its
// start and logs, at its teardown, each counter's change over the
// calibration (twice: at the teardown's start and after its done
// marker), not the counter itself; without statistics for the PHY it
// logs none.
TEST_F(PaprdFlow, TheTeardownLogsTheTransmitStatisticsOfTheCalibration)
{
    const char *const k_queued = "PAPRD:Tx stats : hw_queued %d";
    const char *const k_done = "PAPRD:Tx stats : tx_done %d";
    const char *const k_fail = "PAPRD:Tx stats : tx_fail %d";
    const struct {
        const char *what;
        phyrf_paprd_tx_stats_getter getter;
        size_t lines;
    } rows[] = {{"statistics", tx_stats_of, 2}, {"none for the PHY", nullptr, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        rt0_.run([] { phyrf_mc_PaprdInit(); });
        phy_paprd_forget();
        g_requests.clear();
        paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
        /* Counts from before the calibration. */
        for (uint32_t i = 0; i < PHYRF_PAPRD_TX_STATS_COUNTERS; i++)
            g_tx_stats[i] = 40u + i;
        phyrf_mc_SetTxStatsGetter(row.getter);
        const uint32_t mark = log_records::mark();
        run_sm();
        for (uint32_t i = 0; i < 8 && ctx()->step != PHYRF_PAPRD_SM_IDLE; i++)
            complete(PHYRF_PAPRD_DONE_SENT);
        phyrf_mc_SetTxStatsGetter(nullptr);
        ASSERT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
        const uint32_t frames = (uint32_t)g_requests.size();
        ASSERT_GT(frames, 0u);
        const std::vector<std::vector<uint32_t>> sent(row.lines, {frames}), none(row.lines, {0});
        EXPECT_EQ(log_records::of(mark, k_queued), sent);
        EXPECT_EQ(log_records::of(mark, k_fail), sent);
        EXPECT_EQ(log_records::of(mark, k_done), none);
    }
}

TEST_F(PaprdFlow, CompletionStatusesRetryAbortOrRestartTheTable)
{
    const struct {
        const char *what;
        uint32_t status;
        uint16_t move_to; /* 0: the channel stays */
        uint32_t step_after;
        size_t frames_after;
        int8_t retry_after;
    } rows[] = {
        {"retry", PHYRF_PAPRD_DONE_RETRY, 0, PHYRF_PAPRD_SM_FRAME_SENT, 2, 1},
        {"TBTT flush", PHYRF_PAPRD_DONE_TBTT, 0, PHYRF_PAPRD_SM_FRAME_SENT, 2, 0},
        {"aborted", PHYRF_PAPRD_DONE_ABORT, 0, PHYRF_PAPRD_SM_IDLE, 1, 0},
        {"sent, but on a channel the WAL left", PHYRF_PAPRD_DONE_SENT, 2437, PHYRF_PAPRD_SM_IDLE, 1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        rt0_.run([] { phyrf_mc_PaprdInit(); });
        phy_paprd_forget();
        g_requests.clear();
        paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
        run_sm();
        ASSERT_EQ(g_requests.size(), 1u);
        if (row.move_to != 0)
            paprd_rig::rig::channel(row.move_to, k_mode_2g, k_home, 1, 1);
        const uint32_t mark = log_records::mark();
        complete(row.status);
        EXPECT_EQ(ctx()->step, row.step_after);
        EXPECT_EQ(g_requests.size(), row.frames_after);
        EXPECT_EQ(ctx()->retry_dpd, row.retry_after);
        if (row.move_to != 0)
            EXPECT_EQ(log_records::of(mark, "PAPRD: cur_channel %d, wal_channel %d, scan_channel %d, phyReset %d"),
                      (std::vector<std::vector<uint32_t>>{{2412, row.move_to, 0, 0}}));
    }
}

TEST_F(PaprdFlow, RefusedFramesAreRetriedAndTheRetryLimitEndsTheRun)
{
    g_refusal = PHYRF_PAPRD_TX_PENDING;
    const uint32_t mark = log_records::mark();
    run_sm();
    EXPECT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_IDLE) << "no completion is awaited for a refused frame";
    EXPECT_EQ(log_records::of(mark, " PAPRD: XmitTrainingFrame failed. Status %d \n").size(), 6u);
    EXPECT_EQ(log_records::of(mark, "PAPRD: Aborting Excess Retries. retry_dpd %d, Tx_Err %d"),
              (std::vector<std::vector<uint32_t>>{{6, 6}}));
}

TEST_F(PaprdFlow, UntrainedTablesArmTheRecoveryWhichTheNextRunCancels)
{
    g_refusal = PHYRF_PAPRD_TX_PENDING;
    run_sm();
    ASSERT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
    EXPECT_EQ(*phyrf_mc_DpdDoneStatus(0), 0u);
    EXPECT_EQ(ctx()->recoveryArmed, 1u);

    /* The next run waits for its first frame's completion: the recovery
     * is off and the minute passes without one. */
    g_refusal = 0;
    uint32_t mark = log_records::mark();
    run_sm();
    EXPECT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_FRAME_SENT);
    EXPECT_EQ(ctx()->recoveryArmed, 0u);
    EXPECT_EQ(log_records::of(mark, "PAPRD Calibration : Cancel Timer channel %d home chan %d"),
              (std::vector<std::vector<uint32_t>>{{2412, 1}}));
    mark = log_records::mark();
    rt0_.advance(PHYRF_PAPRD_RECOVERY_US + 1000);
    EXPECT_TRUE(
        log_records::of(mark, "PAPRD : Recovery DPD cal triggered pPaprdStruct->dpd_recovery_count = %d\n").empty());
    EXPECT_EQ(ctx()->dpd_recovery_count, 0u);
}

TEST_F(PaprdFlow, ChannelChangeDuringTrainingMarksTheRequestAndTheNextCompletionAborts)
{
    run_sm();
    ASSERT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_FRAME_SENT);
    const uint32_t mark = log_records::mark();
    paprd_rig::rig::channel(2437, k_mode_2g, k_home, 1, 1);
    rt0_.run([] { (void)run_memless(); });
    EXPECT_EQ(ctx()->newChanRequest, 1u);
    EXPECT_EQ(ctx()->startTimerArmed, 0u) << "a running calibration is not restarted";
    EXPECT_EQ(log_records::of(mark, "DPD Cal State m/c ::: new_channel_change_request(%d) on channel %d smState %d"),
              (std::vector<std::vector<uint32_t>>{{1, 2437, 3}}));
    complete(PHYRF_PAPRD_DONE_SENT);
    EXPECT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
    EXPECT_EQ(g_requests.size(), 1u) << "no new calibration on the channel being left";
}

TEST_F(PaprdFlow, TheDpdStateMachinesRefuseExcludedRangesFactoryModeFiveAndBoardsWithoutDpd)
{
    uint8_t *sec = hcaPaprdBdf(0)->section;
    const struct {
        const char *what;
        uint16_t mhz, freq1;
        uint32_t phy_mode;
        uint16_t excl_lo, excl_hi;
        uint8_t fw_mode, enable;
        const char *log;
    } rows[] = {
        {"160 MHz span touches the range, the primary does not",
         5180,
         5250,
         k_mode_160,
         5300,
         5400,
         0,
         1,
         "PAPRD: DPD disabled for this range of frequency"},
        {"the range lies inside the span",
         5180,
         5250,
         k_mode_160,
         5240,
         5260,
         0,
         1,
         "PAPRD: DPD disabled for this range of frequency"},
        {"firmware mode 5", 5180, 5250, k_mode_160, 0, 0, 5, 1, "PAPRD: background thread is active(eDPD is running)"},
        {"board without DPD",
         2412,
         2412,
         k_mode_2g,
         0,
         0,
         0,
         0,
         "DPD Cal::: phyRfMode = %x, cannot do cal - BDF disabled for DPD Type(MemLess), phy %d"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        rt0_.run([] { phyrf_mc_PaprdInit(); });
        g_status.clear();
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        paprd_rig::rig::channel(row.mhz, row.phy_mode, k_home, 1, 1);
        c.band_center_freq1 = row.freq1;
        sec[HCA_PAPRD_BDF_DPD_START] = (uint8_t)row.excl_lo, sec[HCA_PAPRD_BDF_DPD_START + 1] = row.excl_lo >> 8;
        sec[HCA_PAPRD_BDF_DPD_END] = (uint8_t)row.excl_hi, sec[HCA_PAPRD_BDF_DPD_END + 1] = row.excl_hi >> 8;
        sec[HCA_PAPRD_BDF_ENABLE] = row.enable;
        platform_set_fw_mode(row.fw_mode);
        phyrf_mc_PaprdChannel(paprd_rig::rig::phy0(), row.mhz, 1);
        g_status.clear();
        const uint32_t mark = log_records::mark();
        rt0_.run([] { EXPECT_EQ(run_memless(), 1u) << "a refusal counts as a run"; });
        EXPECT_EQ(log_records::of(mark, row.log).size(), 1u);
        EXPECT_EQ(ctx()->startTimerArmed, 0u);
        platform_set_fw_mode(0);
    }
    /* The same span clear of the range starts the timer. */
    rt0_.run([] { phyrf_mc_PaprdInit(); });
    sec[HCA_PAPRD_BDF_ENABLE] = 1;
    sec[HCA_PAPRD_BDF_DPD_START] = (uint8_t)5400, sec[HCA_PAPRD_BDF_DPD_START + 1] = 5400 >> 8;
    sec[HCA_PAPRD_BDF_DPD_END] = (uint8_t)5500, sec[HCA_PAPRD_BDF_DPD_END + 1] = 5500 >> 8;
    paprd_rig::rig::channel(5180, k_mode_160, k_home, 1, 1);
    phyrf_cs_state_get()->cur_chan.band_center_freq1 = 5250;
    rt0_.run([] { (void)run_memless(); });
    EXPECT_EQ(ctx()->startTimerArmed, 1u);
}

TEST_F(PaprdFlow, ARefusalAnswersAWaitingHost)
{
    phyrf_mc_PaprdChannel(paprd_rig::rig::phy0(), 2412, 1);
    ASSERT_EQ(phyrf_mc_DpdStatusRequested(0), 1u);
    hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_DPD_START] = (uint8_t)2400;
    hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_DPD_START + 1] = 2400 >> 8;
    hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_DPD_END] = (uint8_t)2420;
    hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_DPD_END + 1] = 2420 >> 8;
    rt0_.run([] { (void)run_memless(); });
    EXPECT_EQ(g_status, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
    EXPECT_EQ(phyrf_mc_DpdStatusRequested(0), 0u);
}

TEST_F(PaprdFlow, MemoryDpdHandsEachTrainingToTheBackgroundThreadAndContinuesOnItsCompletion)
{
    hcaPaprdBdf(0)->memDpd = 1;
    /* A completion nobody waits for runs nothing. */
    const uint32_t m0 = log_records::mark();
    wal_cmd(PHYRF_WAL_CMD_PAPRD_CONTINUE);
    EXPECT_TRUE(states(m0).empty());
    EXPECT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
    run_sm();
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0][PHYRF_PAPRD_TREQ_FLAGS] & PHYRF_PAPRD_TREQ_F_MEM_DPD, PHYRF_PAPRD_TREQ_F_MEM_DPD);
    complete(PHYRF_PAPRD_DONE_SENT);
    EXPECT_EQ(g_scheduled, std::vector<uint32_t>{0});
    EXPECT_EQ(ctx()->step, (uint32_t)PHYRF_PAPRD_SM_MEM_DPD) << "waits for the background thread";
    EXPECT_EQ(g_requests.size(), 1u);

    /* The background thread processes (command 19) and its completion
     * (command 3) runs the machine on to the next table's frame. */
    chip_.calls.clear();
    wal_cmd(PHYRF_WAL_CMD_MEM_DPD_POST);
    bool processed = false;
    for (const auto &call : chip_.calls)
        processed |= call.id == k_dev_paprd && call.in.at(0) == k_dev_mem_dpd;
    EXPECT_TRUE(processed);
    const uint32_t mark = log_records::mark();
    wal_cmd(PHYRF_WAL_CMD_PAPRD_CONTINUE);
    EXPECT_EQ(states(mark), (std::vector<std::vector<uint32_t>>{{8}, {0}, {2}}));
    EXPECT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[1][PHYRF_PAPRD_TREQ_TABLE], 1u);

    /* A busy background thread: the training is skipped and retried. */
    g_bg_busy = 1;
    const uint32_t m2 = log_records::mark();
    complete(PHYRF_PAPRD_DONE_SENT);
    EXPECT_EQ(log_records::of(m2, "PAPRD: Skip. eDPD Bg thread active for PHY id %d").size(), 1u);
    EXPECT_EQ(g_scheduled.size(), 1u);
}

}  // namespace
