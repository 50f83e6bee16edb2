// The receive stop, start and flush against the receive model: the stop's
// results and what it leaves in the address slots and the scheduler
// time-outs, the start's acknowledgement kinds and slot write-back, the
// flush core's status bits, the PCU command's stop, the receive monitor's
// idle request, and the address slots the start writes back.
#include <gtest/gtest.h>

#include "hw/hw_mac_xmit.h"

#include "tests/support/whal_recv_fixture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_wbm.h"

namespace {

using namespace whal_recv_test;
using hw_mac_recv::answer;
using hw_mac_recv::pmm_mode;

constexpr uint32_t W = WHAL_PMAC0_REGS;

// The address slots are filled before each test, so a stop that clears them can be told from one
// that leaves them. The log is emptied last and therefore starts with the writes of the recipe
// under test.
class WhalRecvStop : public RecvFixture {
protected:
    void SetUp() override
    {
        RecvFixture::SetUp();
        set_slots();
        /* Every buffer returned: no leak. */
        hwio_write(0xE594455Cu, 0x7Fu);
        hw_model::write_log_clear();
    }
};

TEST_F(WhalRecvStop, ResultsThroughTheModel)
{
    // The held answers are the steps the model won't complete, and k11_answer is the reply to the
    // reset-off sent after a PHY-off time-out: 0 fails and 1 rescues the stop. The slots survive
    // just in the two rows where the PMAC stays busy. The last row shows that a busy PMAC outranks
    // a failed PHY off in the result.
    const struct {
        const char *what;
        std::vector<answer> held;
        bool phy_off_acked;
        uint32_t k11_answer;
        uint32_t result;
        bool slots_cleared;
    } cases[] = {
        {"everything drains", {}, true, 0, WHAL_RECV_STOP_OK, true},
        {"PHY off times out, reset-off fails", {}, false, 0, WHAL_RECV_STOP_PHY_OFF_FAIL, true},
        {"PHY off times out, reset-off succeeds", {}, false, 1, WHAL_RECV_STOP_OK, true},
        {"PCU flush never completes",
         {answer::pcu_drain, answer::flush_done},
         true,
         0,
         WHAL_RECV_STOP_FLUSH_FAIL,
         true},
        {"PMAC never drains", {answer::pmac_drain}, true, 0, WHAL_RECV_STOP_PMAC_BUSY, false},
        {"PMAC never drains after a PHY-off failure", {answer::pmac_drain}, false, 0, WHAL_RECV_STOP_PMAC_BUSY, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hw_mac_recv::reset();
        for (answer a : c.held)
            hw_mac_recv::hold(a, true);
        if (!c.phy_off_acked)
            hw_mac_recv::pmm_answer(WHAL_PMM_PHY_OFF, pmm_mode::no_ack_no_count);
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        hca_rig::scripted_answer bb(HCA_COMP_BB);
        bb.answer(hcaBbResetSel503Id(11), c.k11_answer);
        set_slots();
        // The log position is taken right before the stop, so the message counts below cover this
        // one call.
        const uint32_t seq = wlan_log_mem_written();

        EXPECT_EQ(whalStopPcuReceive(dev, 2, 0), c.result);
        EXPECT_EQ(slot_bits() == 0, c.slots_cleared);
        EXPECT_EQ(reg(0xA220) & 2u, 2u); /* reception stays halted */
        /* Kind 15 takes the PHY off, kind 11 resets it off after a time-out. */
        const std::vector<uint32_t> ids =
            c.phy_off_acked ? std::vector<uint32_t>{0x547} : std::vector<uint32_t>{0x547, 0x54D};
        EXPECT_EQ(phy503_ids(), ids);
        EXPECT_EQ(logs(seq, "whalStopPcuReceive: PHY OFF Timemout").size(), c.phy_off_acked ? 0u : 1u);
        EXPECT_EQ(logs(seq, "whalStopPcuReceive: RX flush failure  status: 0x%x ").size(),
                  c.result == WHAL_RECV_STOP_FLUSH_FAIL || c.result == WHAL_RECV_STOP_PMAC_BUSY ? 1u : 0u);
        for (answer a : c.held)
            hw_mac_recv::hold(a, false);
    }
    // The counters run across all six cases. Three rows lose the PHY-off acknowledgement, and
    // three others overlap with them in holding a drain step that makes the flush fail.
    EXPECT_EQ(st->stats.stop_by_reason[2], 6u);
    EXPECT_EQ(st->stats.phy_off_timeouts, 3u);
    EXPECT_EQ(st->stats.flush_fail, 3u);
}

TEST_F(WhalRecvStop, AFailedFlushChecksTheReoStateUnlessTold)
{
    /* The PMAC never drains: the flush leaves status bit 3 set. */
    const uint32_t kFlushFail = 1u << 16; /* any failure log */
    // With the PMAC held, an idle REO gives the busy result and keeps the slots. Any of the three
    // skips, a busy REO state or a high REO count turns that into a flush failure without the
    // message, and the slots are then cleared. Configuration flag 4 lets the stop report success
    // although the PMAC never drained.
    const struct {
        const char *what;
        bool pcu_held;
        void (*setup)(whal_recv_state *);
        uint32_t result;
    } cases[] = {
        {"REO idle", false, [](whal_recv_state *) {}, WHAL_RECV_STOP_PMAC_BUSY | kFlushFail},
        {"skipped until the next start",
         false,
         [](whal_recv_state *) { g_whal_recv_cfg.stop_skip_once = 1; },
         WHAL_RECV_STOP_FLUSH_FAIL},
        {"skipped by the MAC's byte",
         false,
         [](whal_recv_state *s) { s->stop_skip_check = 1; },
         WHAL_RECV_STOP_FLUSH_FAIL},
        {"skipped by the MAC's word",
         false,
         [](whal_recv_state *s) { s->stop_skip_word = 1; },
         WHAL_RECV_STOP_FLUSH_FAIL},
        {"REO busy state",
         false,
         [](whal_recv_state *) { hwio_write(0xE594C01Cu, 0xC0u | 24u); },
         WHAL_RECV_STOP_FLUSH_FAIL},
        {"REO count high", false, [](whal_recv_state *) { hwio_write(0xE594C004u, 2000u); }, WHAL_RECV_STOP_FLUSH_FAIL},
        {"PCU undrained with the recovery word",
         true,
         [](whal_recv_state *) { g_whal_recv_cfg.recover_word = 1; },
         WHAL_RECV_STOP_FLUSH_FAIL | kFlushFail},
        {"failure keeps the result", false, [](whal_recv_state *) { g_whal_recv_cfg.flags = 4u; }, WHAL_RECV_STOP_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hw_mac_recv::reset();
        // The setups change global configuration and per-MAC state, so both are put back to zero
        // before each case. The setup has to run after these lines, or its change would be wiped.
        g_whal_recv_cfg = whal_recv_cfg{};
        st->stop_skip_check = 0;
        st->stop_skip_word = 0;
        hwio_write(0xE594C01Cu, 0);
        hwio_write(0xE594C004u, 0);
        hw_mac_recv::hold(answer::pmac_drain, true);
        hw_mac_recv::hold(answer::pcu_drain, c.pcu_held);
        c.setup(st);
        set_slots();
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t result = c.result & 0xFFu;
        EXPECT_EQ(whalStopPcuReceive(dev, 2, 0), result);
        EXPECT_EQ(slot_bits() == 0, result != WHAL_RECV_STOP_PMAC_BUSY);
        EXPECT_EQ(logs(seq, "whalStopPcuReceive: RX flush failure  status: 0x%x ").size(),
                  (c.result & kFlushFail) != 0 ? 1u : 0u);
    }
    /* A start clears the skip. */
    g_whal_recv_cfg.stop_skip_once = 1;
    whal_recv_start_pcu_rx(dev, 4);
    EXPECT_EQ(g_whal_recv_cfg.stop_skip_once, 0u);
}

TEST_F(WhalRecvStop, ABufferLeakAfterAFailedFlushIsTracedUnlessTheReasonIsFive)
{
    // Two steps are held so that the flush fails on each stop in this test. What varies is the
    // reason and whether a buffer return bit is missing.
    hw_mac_recv::hold(answer::flush_done, true);
    hw_mac_recv::hold(answer::pcu_drain, true);
    hw_mac_xmit::hold_buf_return_missing(1u << 4); /* return status bit 4 missing */
    for (uint32_t reason : {2u, 5u}) {
        // Taking the trace index inside the loop limits the count to one stop. Reason 5 returns
        // the same failure as reason 2 but leaves no trace.
        const uint32_t idx = wlan_test::trace_idx();
        EXPECT_EQ(whalStopPcuReceive(dev, reason, 0), WHAL_RECV_STOP_FLUSH_FAIL);
        EXPECT_EQ(wlan_test::traces_since(idx), reason == 5 ? 0u : 1u) << reason;
    }
    // With all buffers returned the flush still fails, yet nothing is traced. The trace therefore
    // needs both a failed flush and a missing return bit.
    hw_mac_xmit::hold_buf_return_missing(0);
    const uint32_t idx = wlan_test::trace_idx();
    EXPECT_EQ(whalStopPcuReceive(dev, 2, 0), WHAL_RECV_STOP_FLUSH_FAIL);
    EXPECT_EQ(wlan_test::traces_since(idx), 0u);
}

TEST_F(WhalRecvStop, ReasonsThreeAndFiveSkipThePhyOffWaitAndReasonOneStopsTheTimeouts)
{
    for (uint32_t reason = 1; reason <= 5; reason++) {
        hw_mac_recv::reset();
        // Both time-out registers start nonzero so that stopping them is a visible change. The log
        // is cleared after these two writes, or they would be found in place of the recipe's own.
        set_reg(0x152D4, 0x12345678u);
        set_reg(0x152D8, 0x12345678u);
        hw_model::write_log_clear();
        EXPECT_EQ(whalStopPcuReceive(dev, reason, 0), WHAL_RECV_STOP_OK);
        // Reasons 1, 2 and 4 make one power request, number 2. Reasons 3 and 5 make none and still
        // return success.
        const bool waits = reason != 3 && reason != 5;
        EXPECT_EQ(hw_mac_recv::pmm_requests(), waits ? std::vector<uint32_t>{2} : std::vector<uint32_t>{}) << reason;
        if (reason == 1) {
            EXPECT_EQ(writes_to(W + 0x152D4), std::vector<uint32_t>{0});
            EXPECT_EQ(writes_to(W + 0x152D8), std::vector<uint32_t>{0});
        } else {
            EXPECT_TRUE(writes_to(W + 0x152D4).empty()) << reason;
        }
        EXPECT_EQ(st->stats.stop_by_reason[reason], 1u);
    }
    // Resetting the receive model between the stops doesn't touch the software counters, so all
    // five stops are still counted here and in the per-MAC total.
    EXPECT_EQ(st->stats.stop_count, 5u);
    EXPECT_EQ(whal_recv_stop_count_total(0), 5u);
}

TEST_F(WhalRecvStop, AWbmKickPrecedesThePhyOffWait)
{
    EXPECT_EQ(whalStopPcuReceive(dev, 2, 1), WHAL_RECV_STOP_OK);
    // The command code is compared from bit 8 up, so whatever the low byte holds doesn't matter.
    EXPECT_EQ(reg(WHAL_WBM_CMD_CODE_REG) >> 8, 33u);
}

TEST_F(WhalRecvStop, TheRingChecksDecideTheFlush)
{
    /* The PCU does not drain, so the rings are checked. */
    hw_mac_recv::hold(answer::pcu_drain, true);
    // The REO word alone changes the outcome. Rows one and three flush and rows two and four
    // don't, whether or not the PMAC drains.
    const struct {
        bool reo_a_full;
        bool pmac_drains;
        bool flushed;
    } cases[] = {
        {false, true, true},
        {true, true, false},
        {false, false, true},
        {true, false, false},
    };
    for (const auto &c : cases) {
        hw_mac_recv::hold(answer::pmac_drain, !c.pmac_drains);
        hwio_write(0xE59425A0u, c.reo_a_full ? 1u : 0u);
        hwio_write(0xE59425ACu, 0x100u);
        // The counter carries over between rows, so the difference is compared. The flush is
        // counted under flush reason 1 although the stop reason is 3: the two numberings are
        // separate.
        const uint32_t before = st->stats.flush_by_reason[1];
        whalStopPcuReceive(dev, 3, 0);
        EXPECT_EQ(st->stats.flush_by_reason[1] - before, c.flushed ? 1u : 0u) << c.reo_a_full << " " << c.pmac_drains;
    }
    // Each of the four stops waits for the held PCU drain once, including those that go on without
    // a flush.
    EXPECT_EQ(st->stats.drain_timeouts, 4u);
    hwio_write(0xE59425A0u, 0);
}

TEST_F(WhalRecvStop, NoFlushWhenEverythingDrains)
{
    EXPECT_EQ(whalStopPcuReceive(dev, 2, 0), WHAL_RECV_STOP_OK);
    // All reasons are summed because a flush counted under an unexpected reason must fail the test
    // as well.
    uint32_t flushes = 0;
    for (uint32_t c : st->stats.flush_by_reason)
        flushes += c;
    EXPECT_EQ(flushes, 0u);
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 0u);
}

TEST_F(WhalRecvStop, TheStartWaitsByReasonAndWritesTheSlotsBack)
{
    // Each row gives the power requests expected for a start reason and the value of both time-out
    // registers. Reason 2 alone sets the time-outs, with 50000 in each half, which reads as
    // 0xC350C350. Reasons 4 and 5 make no request.
    const struct {
        uint32_t reason;
        std::vector<uint32_t> pmm;
        uint32_t timeout;
    } cases[] = {
        {1, {2}, 0},
        {2, {3}, 50000u | 50000u << 16},
        {3, {6}, 0},
        {4, {}, 0},
        {5, {}, 0},
    };
    for (const auto &c : cases) {
        hw_mac_recv::reset();
        set_slots();
        // A successful stop clears the slots first, so the addresses found after the start must
        // have been written back by it. The model is reset again afterwards to keep the stop's own
        // power request out of the list.
        ASSERT_EQ(whalStopPcuReceive(dev, 2, 0), WHAL_RECV_STOP_OK);
        ASSERT_EQ(slot_bits(), 0u);
        hw_mac_recv::reset();
        whal_recv_start_pcu_rx(dev, c.reason);
        EXPECT_EQ(hw_mac_recv::pmm_requests(), c.pmm) << c.reason;
        EXPECT_EQ(reg(0x152D4), c.timeout) << c.reason;
        EXPECT_EQ(reg(0x152D8), c.timeout) << c.reason;
        EXPECT_EQ(reg(0xA220) & 2u, 0u) << c.reason;
        for (uint32_t s = 0; s < WHAL_STA_ADDR_SLOTS; s++) {
            // The first address byte is the lowest of the register: 02 11 22 33 reads as
            // 0x33221102. The fifth and sixth bytes fill the low half of the second register, so
            // slot 1 reads 0x5144 there.
            EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(s)), 0x33221102u) << s;
            EXPECT_EQ(reg(WHAL_STA_ADDR_HI_OFS(s)) & 0xFFFFu, (0x50u + s) << 8 | 0x44u) << s;
        }
        EXPECT_EQ(st->stats.start_by_reason[c.reason], 1u);
    }
    EXPECT_EQ(st->stats.start_count, 5u);
    EXPECT_EQ(st->stats.start_ack_fail, 0u);
}

TEST_F(WhalRecvStop, AStartWithoutItsAcknowledgementIsCountedAndTraced)
{
    hw_mac_recv::pmm_answer(WHAL_PMM_PHY_ON, pmm_mode::no_ack_no_count);
    const uint32_t idx = wlan_test::trace_idx();
    // Reason 2 is used because it makes a power request. Reasons 4 and 5 make none, so they would
    // not meet the missing acknowledgement.
    whal_recv_start_pcu_rx(dev, 2);
    EXPECT_EQ(st->stats.start_ack_fail, 1u);
    EXPECT_NE(wlan_test::trace_idx(), idx);
    /* The slots and the halt bit are handled all the same. */
    EXPECT_EQ(reg(0xA220) & 2u, 0u);
    EXPECT_NE(slot_bits(), 0u);
}

/* ---- the flush ------------------------------------------------------------------ */

class WhalRecvFlush : public RecvFixture {};

TEST_F(WhalRecvFlush, TheCoreReportsEveryStepThatDidNotComplete)
{
    // Each step owns one status bit, and a step that fails doesn't end the sequence. In the last
    // row the first step fails, yet the later kick and PMAC drain are still tried and reported: 1
    // | 8 | 16 is 0x19.
    const struct {
        std::vector<answer> held;
        uint32_t status;
    } cases[] = {
        {{}, 0},
        {{answer::flush_done}, 1u << 0},
        {{answer::dma_drain}, 1u << 1},
        {{answer::pcu_drain}, 1u << 2},
        {{answer::pmac_drain}, 1u << 3},
        {{answer::kick_ack}, 1u << 4},
        {{answer::flush_done, answer::kick_ack, answer::pmac_drain}, 0x19u},
    };
    for (const auto &c : cases) {
        hw_mac_recv::reset();
        for (answer a : c.held)
            hw_mac_recv::hold(a, true);
        EXPECT_EQ(whal_recv_rx_flush(dev), c.status) << c.status;
        /* The flush request and the DMA's flush mode end cleared. */
        EXPECT_EQ(reg(0xC500) & (1u << 16), 0u);
        EXPECT_EQ(hwio_read(0xE594F018u) & (1u << 6), 0u);
        EXPECT_EQ(hwio_read(0xE594E000u) & 1u, 0u);
    }
}

TEST_F(WhalRecvFlush, TheKickIsMadeOnlyWhenTheDmaHoldsNothing)
{
    hw_mac_recv::hold(answer::kick_ack, true);
    // With 3 in this register no kick is made, so the held acknowledgement isn't missed and the
    // status stays 0. With 0x300 the kick is made and its missing answer shows as bit 4.
    hwio_write(0xE594F034u, 0x3u);
    EXPECT_EQ(whal_recv_rx_flush(dev), 0u);
    EXPECT_EQ(st->stats.rxdma_kicks, 0u);
    hwio_write(0xE594F034u, 0x300u);
    EXPECT_EQ(whal_recv_rx_flush(dev), 1u << 4);
    EXPECT_EQ(st->stats.rxdma_kicks, 1u);
}

TEST_F(WhalRecvFlush, TheRecipeCountsByReasonAndRestoresTheHalt)
{
    // Reception wasn't halted on entry, so the recipe has to lift its own halt before it returns.
    // It also issues one PCU command per run, which the attempt counter shows.
    EXPECT_EQ(whal_recv_flush(dev, 4), 0u);
    EXPECT_EQ(st->stats.flush_by_reason[4], 1u);
    EXPECT_EQ(reg(0xA220) & 2u, 0u);
    EXPECT_EQ(hwio_read(0xE591E014u) & 0x80u, 0u);
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 1u);

    /* Reason 16 runs the whole recipe but has no per-reason counter. */
    set_reg(0xA220, 2u);
    EXPECT_EQ(whal_recv_flush(dev, 16), 0u);
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 2u);
    uint32_t counted = 0;
    for (uint32_t c : st->stats.flush_by_reason)
        counted += c;
    // The sum still holds the one flush made for reason 4, so reason 16 was added to no counter.
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(reg(0xA220) & 2u, 2u); /* it was halted on entry */

    hw_mac_recv::hold(answer::flush_done, true);
    // A missing flush completion sets status bit 0, and the whole run counts as one status failure
    // however many bits are set.
    EXPECT_EQ(whal_recv_flush(dev, 1) & 1u, 1u);
    EXPECT_EQ(st->stats.flush_status_fail, 1u);
}

TEST_F(WhalRecvFlush, AnUndrainedPmacPutsTheMonitorIdle)
{
    hw_mac_recv::hold(answer::pmac_drain, true);
    hw_mac_recv::hold(answer::rxmon_idle, true);
    /* PMAC 1's request is pending when PMAC 0 asks. */
    hwio_write(0xE5962028u, 0x2u);
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_recv_flush(dev, 1), 1u << 3);
    EXPECT_EQ(logs(seq, " Failed [pmac0_idle]  to put RXMON Idle!!").size(), 1u);
    /* PMAC 0's request was made beside PMAC 1's, and only PMAC 0's is
     * released again. */
    EXPECT_EQ(writes_to(0xE5962028u).front() & 3u, 3u);
    EXPECT_EQ(hwio_read(0xE5962028u) & 3u, 2u);
    hwio_write(0xE5962028u, 0);

    /* With the monitor answering, the idle request clears nothing that
     * drains the PMAC: the status keeps bit 3 and no failure is logged. */
    hw_mac_recv::hold(answer::rxmon_idle, false);
    const uint32_t seq2 = wlan_log_mem_written();
    EXPECT_EQ(whal_recv_flush(dev, 1), 1u << 3);
    EXPECT_TRUE(logs(seq2, " Failed [pmac0_idle]  to put RXMON Idle!!").empty());

    /* A PMAC whose monitor reports busy (bit 17) is not asked to idle. */
    hwio_write(0xE5906020u, 1u << 17);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_recv_flush(dev, 1), 1u << 3);
    EXPECT_TRUE(writes_to(0xE5962028u).empty());
}

TEST_F(WhalRecvFlush, TheMonitorOfAnEnabledPmacReportsEmptySourceBuffers)
{
    hwio_write(0xE5963580u, 1u);
    hwio_write(0xE59600FCu, 0xFFFF0000u);
    const uint32_t seq = wlan_log_mem_written();
    whal_recv_rxmon_idle(dev);
    EXPECT_EQ(logs(seq, " Host Source Buffers Empty ").size(), 1u);
    // The request bits of both PMACs and bits 5 and 6 must be clear after the call: 0x63 covers
    // bits 0, 1, 5 and 6.
    EXPECT_EQ(hwio_read(0xE5962028u) & 0x63u, 0u);
}

TEST_F(WhalRecvFlush, APcuCommandUnansweredTwiceStopsUnlessOverridden)
{
    hw_mac_recv::hold(answer::pcu_cmd, true);
    // Without the two overrides a command that stays unanswered stops the firmware. The counts
    // checked further down hold just the two attempts of the next call, so this one leaves nothing
    // in the statistics seen here.
    EXPECT_HWSCH_STOPS(whal_recv_pcu_cmd_sync(dev, 1, 3), "Assertion 0 failed", "whal_recv_recipes", "404");

    g_whal_recv_cfg.pcu_cmd_dbg = 1;
    g_whal_recv_cfg.pcu_cmd_dbg_b = 1;
    whal_recv_pcu_cmd_sync(dev, 1, 3);
    // One command makes two attempts before giving up, and the pair counts as a single failure.
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 2u);
    EXPECT_EQ(st->stats.pcu_cmd_fail, 1u);

    /* Kind 5 is traced only. */
    hw_model::write_log_clear();
    whal_recv_pcu_cmd_sync(dev, 1, 5);
    EXPECT_TRUE(writes_to(W + 0xC66C).empty());
    // The attempt counter is unchanged from the call before, so a traced-only kind isn't counted
    // as an attempt.
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 2u);

    /* Answered: one attempt, and the done bit is cleared again. */
    hw_mac_recv::hold(answer::pcu_cmd, false);
    whal_recv_pcu_cmd_sync(dev, 1, 3);
    EXPECT_EQ(st->stats.pcu_cmd_attempts, 3u);
    EXPECT_EQ(reg(0xC670) & 2u, 0u);
}

TEST_F(WhalRecvFlush, TheStatusCopyMarksItsReason)
{
    // Four distinct values show where each register goes: the first is expected in word 2 and the
    // last in word 5 of the record.
    set_reg(0x11088, 1);
    set_reg(0x1108C, 2);
    set_reg(0x11098, 3);
    set_reg(0x1109C, 4);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) {
        uint32_t rec[6] = {};
        whal_recv_read_pcu_status(dev, rec, reason);
        // Reasons 1 and 2 copy the registers and mark word 0 with bit reason + 1, so 4 for reason
        // 1 and 8 for reason 2. Reasons 0 and 3 leave the zeroed record as it was.
        const bool copies = reason == 1 || reason == 2;
        EXPECT_EQ(rec[0], copies ? 1u << (reason + 1) : 0u) << reason;
        EXPECT_EQ(rec[2], copies ? 1u : 0u);
        EXPECT_EQ(rec[5], copies ? 4u : 0u);
    }
}

/* ---- receive initialisation and address slots ------------------------------------ */

TEST_F(WhalRecvFlush, InitialisationWithAFullResetStartsTheRecordOver)
{
    st->stats.stop_count = 7;
    // Without the full reset the statistics survive and the filter mask at 0xC5B4 stays 0. The two
    // 375 values are written in this case too.
    whal_recv_init(dev, 0, nullptr);
    EXPECT_EQ(st->stats.stop_count, 7u);
    EXPECT_EQ(reg(0xC0A4), 375u);
    EXPECT_EQ(reg(0xC0A8), 375u);
    EXPECT_EQ(reg(0xC5B4), 0u);

    set_reg(0xC090, 0x12345678u);
    whal_recv_init(dev, 1, nullptr);
    EXPECT_EQ(st->stats.stop_count, 0u);
    // After a full reset the five mask registers from 0xC5B4 to 0xC5C4 are all ones. The masks are
    // inverted, so no subtype is let through by them until a configuration clears bits.
    for (uint32_t ofs = 0xC5B4; ofs <= 0xC5C4; ofs += 4)
        EXPECT_EQ(reg(ofs), 0xFFFFFFFFu) << ofs;
    EXPECT_EQ(hwio_read(0xE5944500u), 0xFFFFFFFFu);
    EXPECT_EQ(reg(0xC0F4) & 0x108030u, 0x108030u);
    EXPECT_EQ(reg(0xC2A4) & (1u << 25), 1u << 25);
    // The top byte is set, the byte below it is kept as 0x34, the next is cleared and the low byte
    // is kept as 0x78. A change to this write must preserve those two kept bytes.
    EXPECT_EQ(reg(0xC090), 0xFF340078u);
    EXPECT_EQ(reg(0xC0BC) & (1u << 26), 1u << 26);
}

TEST_F(WhalRecvFlush, InitialisationReappliesKeptSpatialReuseAndSmartAntenna)
{
    whal_recv_sr_config(dev, 1, 0, 0);
    whal_recv_set_smart_antenna(dev, 0x123456u, 1);
    uint8_t chan[16] = {};
    /* Without bit 3 of the channel's flag byte spatial reuse is not sent
     * again; the smart antenna is. */
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    // Both registers are zeroed so that any value found after the initialisation was put there by
    // it and not by the two configuration calls above.
    set_reg(0xC0C8, 0);
    set_reg(0xC0B8, 0);
    whal_recv_init(dev, 1, chan);
    EXPECT_TRUE(hca_rig::frames(HCA_COMP_BB, 0x51F).empty());
    EXPECT_EQ(reg(0xC0C8), 0u);
    EXPECT_EQ(reg(0xC0B8) & 0xFFFFFFu, 0x123456u);
    // The flag byte is byte 12 of the channel data. With bit 3 set, one spatial reuse frame goes
    // out and bit 28 of 0xC0C8 comes back.
    chan[12] = 1u << 3;
    whal_recv_init(dev, 1, chan);
    EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0x51F).size(), 1u);
    EXPECT_NE(reg(0xC0C8) & (1u << 28), 0u) << "non-SRG on again";
    whal_recv_init(dev, 0, nullptr);
    // The count is still 1: an initialisation without the full reset and without a channel sends
    // no further frame.
    EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0x51F).size(), 1u);
    // Both settings are kept and applied again by later initialisations, so they are switched off
    // before the test ends.
    whal_recv_sr_config(dev, 0, 0, 0);
    whal_recv_set_smart_antenna(dev, 0, 0);
}

TEST_F(WhalRecvFlush, AddressSlotsAreKeptAndWrittenBack)
{
    // The upper half of the second register doesn't belong to the address. It gets a distinct
    // value per slot to show that writing an address keeps it.
    set_reg(WHAL_STA_ADDR_HI_OFS(0), 0xABCD0000u);
    set_reg(WHAL_STA_ADDR_HI_OFS(2), 0x12340000u);
    const uint8_t a0[6] = {1, 2, 3, 4, 5, 6}, a2[6] = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    whal_set_addr_slot(dev, 0, a0);
    whal_set_addr_slot(dev, 2, a2);
    hw_model::write_log_clear();
    // Slot 4 is refused without a register write.
    whal_set_addr_slot(dev, 4, a0);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(0)), 0x04030201u);
    EXPECT_EQ(reg(WHAL_STA_ADDR_HI_OFS(0)), 0xABCD0605u);

    // Just the address bits are wiped, as a reset of them would do. What comes back must then come
    // from the kept copy, and the upper halves stay in place for the comparison.
    for (uint32_t s = 0; s < WHAL_STA_ADDR_SLOTS; s++) {
        set_reg(WHAL_STA_ADDR_LO_OFS(s), 0);
        set_reg(WHAL_STA_ADDR_HI_OFS(s), reg(WHAL_STA_ADDR_HI_OFS(s)) & 0xFFFF0000u);
    }
    whal_reapply_addr_slots(dev);
    EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(0)), 0x04030201u);
    EXPECT_EQ(reg(WHAL_STA_ADDR_HI_OFS(0)), 0xABCD0605u);
    EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(2)), 0x0D0C0B0Au);
    EXPECT_EQ(reg(WHAL_STA_ADDR_HI_OFS(2)), 0x12340F0Eu);
    // Slots 1 and 3 were given no address, so the write-back leaves them at 0.
    EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(1)), 0u);
    EXPECT_EQ(reg(WHAL_STA_ADDR_LO_OFS(3)), 0u);
    const whal_reset_state *rs = whal_reset_state_get(0);
    EXPECT_EQ(memcmp(rs->addr_slot[2], a2, 6), 0);
}

}  // namespace

/* ---- receive DMA command and REO units ------------------------------------------- */

namespace {

TEST_F(WhalRecvFlush, TheReceiveDmaCommandCountsWhyItWasNeverDone)
{
    const whal_rxdma_cmd cmd = {0xCAFEF00Du, 0x1234};
    // The command isn't done in the last two rows, and bit 8 of the two DMAC words tells why. Set
    // in both, it counts under the first cause; set in the first word alone, under the second. The
    // counters add up, so the last row still expects the 1 from the row before.
    const struct {
        bool done;
        uint32_t dmac_a, dmac_b;
        uint32_t fail0, fail1;
    } cases[] = {
        {true, 0, 0, 0, 0},
        {false, 1u << 8, 1u << 8, 1, 0},
        {false, 1u << 8, 0, 1, 1},
    };
    for (const auto &c : cases) {
        hwio_write(0xE591E0D0u, c.done ? 1u : 0u);
        hw_model::poke(0xE5906054u, c.dmac_a);
        hw_model::poke(0xE5906030u, c.dmac_b);
        // The upper half is preset because the second command word is 16 bits wide and must not
        // disturb it: the register ends as 0xFFFF1234.
        hwio_write(0xE591E0C4u, 0xFFFF0000u);
        whal_recv_rxdma_cmd9(dev, &cmd);
        EXPECT_EQ(hwio_read(0xE591E0C0u), 0xCAFEF00Du);
        EXPECT_EQ(hwio_read(0xE591E0C4u), 0xFFFF1234u);
        EXPECT_EQ(hwio_read(0xE591E0CCu), 9u);
        // Bit 7 is released on the failing paths as well as after a completed command.
        EXPECT_EQ(hwio_read(0xE591E014u) & 0x80u, 0u);
        EXPECT_EQ(st->stats.rxdma_cmd_fail[0], c.fail0);
        EXPECT_EQ(st->stats.rxdma_cmd_fail[1], c.fail1);
    }
}

TEST_F(WhalRecvFlush, ReoUnitsWithACountAreDrainedAndArmed)
{
    // The count, control and value registers of the units are 0x78 apart. The pairs to be cleared
    // are 8 apart, two words to a unit.
    const uint32_t count[3] = {0xE5942004u, 0xE594207Cu, 0xE59420F4u};
    const uint32_t ctrl[3] = {0xE5942010u, 0xE5942088u, 0xE5942100u};
    const uint32_t value[3] = {0xE5942040u, 0xE59420B8u, 0xE5942130u};
    const uint32_t clear[3] = {0xE5943000u, 0xE5943008u, 0xE5943010u};
    for (uint32_t u = 0; u < 3; u++) {
        // The count lies between bits 8 and 23. Unit 1 has ones on both sides of it and must still
        // be taken as empty, while 0x500 gives the other units a count.
        hwio_write(count[u], u == 1 ? 0xFF0000FFu : 0x00000500u); /* unit 1: count field 0 */
        hwio_write(ctrl[u], 1u << 6 | 1u << 7);                   /* enabled, done */
        hwio_write(value[u], 0x77u);
        hwio_write(clear[u], 0xABCD1234u);
        hwio_write(clear[u] + 4, 0xABCD5678u);
    }
    whal_reo_units_drain();
    for (uint32_t u = 0; u < 3; u++) {
        const bool acted = u != 1;
        EXPECT_EQ(hwio_read(ctrl[u]) & (1u << 6), acted ? 0u : 1u << 6) << u;
        EXPECT_EQ(hwio_read(value[u]), acted ? 0u : 0x77u) << u;
        // The clear empties the low half of each word and keeps the upper half. Unit 1 keeps both
        // halves because it was skipped.
        EXPECT_EQ(hwio_read(clear[u]), acted ? 0xABCD0000u : 0xABCD1234u) << u;
        EXPECT_EQ(hwio_read(clear[u] + 4), acted ? 0xABCD0000u : 0xABCD5678u) << u;
        EXPECT_EQ(whal_reo_unit_done(u), 1u);
    }
    whal_reo_units_arm();
    for (uint32_t u = 0; u < 3; u++) {
        const bool acted = u != 1;
        // Unit 1 also shows bit 6 set, but because the drain left it enabled. Its value of 0x77
        // shows that arming passed it over, while the others get 3.
        EXPECT_EQ(hwio_read(ctrl[u]) & (1u << 6), 1u << 6) << u;
        EXPECT_EQ(hwio_read(value[u]), acted ? 3u : 0x77u) << u;
    }
    /* Units above 2 do nothing and are never done. */
    hw_model::write_log_clear();
    whal_reo_unit_cfg(3, 1, 5);
    whal_reo_unit_clear(3);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(whal_reo_unit_done(3), 0u);
    whal_reo_set_bit0(1);
    EXPECT_EQ(hwio_read(0xE5944078u) & 1u, 1u);
    whal_reo_set_bit0(0);
    EXPECT_EQ(hwio_read(0xE5944078u) & 1u, 0u);
}

}  // namespace

/* ---- block-ack dump ------------------------------------------------------------------ */

namespace {

// The first dump call allocates the buffer and returns 0 without reading entries, so it is made
// here and each test's own call does a real dump. The buffer is kept at four entries so that its
// limit can be reached.
class WhalRecvBaDump : public RecvFixture {
protected:
    void SetUp() override
    {
        RecvFixture::SetUp();
        hwio_write(0xE594455Cu, 0x7Fu);
        g_whal_recv_cfg.ba_dump_cfg = 4u << 11; /* a four-entry buffer */
        ASSERT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), 0u);
        ASSERT_NE(st->ba_buf, nullptr);
        ASSERT_EQ(st->ba_entries, 4u);
        /* Entry word w reads (selector << 8) | w: the entry the PCU shows. */
        for (uint32_t w = 0; w < WHAL_RECV_BA_ENTRY_BYTES / 4; w++)
            set_reg(0xC46C + 4 * w, w);
    }
    uint32_t buf_word(uint32_t entry, uint32_t w) const
    {
        uint32_t v;
        // The buffer is a byte array, so the word is copied out instead of being read through a
        // cast pointer. The caller must keep entry below ba_entries and w below the entry size in
        // words, as nothing is checked here.
        memcpy(&v, st->ba_buf + entry * WHAL_RECV_BA_ENTRY_BYTES + 4 * w, 4);
        return v;
    }
};

TEST_F(WhalRecvBaDump, TheFirstCallOnlyAllocatesAndTheBufferOutlivesAFullReset)
{
    // The allocating call in SetUp didn't stop reception: there is no power request and no counted
    // stop.
    EXPECT_TRUE(hw_mac_recv::pmm_requests().empty());
    EXPECT_EQ(st->stats.stop_count, 0u);
    uint8_t *const buf = st->ba_buf;
    whal_recv_init(dev, 1, nullptr);
    EXPECT_EQ(st->ba_buf, buf);
    EXPECT_EQ(st->ba_entries, 4u);
    // One valid entry is needed for the dump to return 0. Without any it would return 2.
    set_reg(0xCE78, 1);
    EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), 0u);
    EXPECT_EQ(st->ba_buf, buf);
}

TEST_F(WhalRecvBaDump, EntriesCountedFromTheValidWordsAreReadAndReceptionRestarts)
{
    // In the first row the two valid bits of word 0 don't exceed 31, so the count ends there and
    // the 0xFF words are left out. In the second the total is 33, but the dump is cut to the four
    // entries the buffer holds.
    const struct {
        uint32_t v0, v1, v2;
        uint32_t count, last_idx;
    } cases[] = {
        {0x3u, 0xFFu, 0xFFu, 2, 0}, {0xFFFFFFFFu, 0x1u, 0xFFu, 4, 1}, /* 32 > 31, then 33 <= 63: no third word; 4 fit */
    };
    for (const auto &c : cases) {
        set_reg(0xCE78, c.v0);
        set_reg(0xCE7C, c.v1);
        set_reg(0xCE80, c.v2);
        hw_model::write_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 1), 0u);
        /* Each entry is selected before its words are read; the selector
         * ends at 0. */
        std::vector<uint32_t> sel;
        // The entry number goes from bit 4 up beside a fixed 9, so the second row expects 0x09,
        // 0x19, 0x29, 0x39 and then 0.
        for (uint32_t i = 0; i < c.count; i++)
            sel.push_back(9u | i << 4);
        sel.push_back(0);
        EXPECT_EQ(writes_to(WHAL_PMAC0_REGS + 0xC468), sel);
        // The last word checked belongs to the last entry read, which shows that the dump filled
        // the buffer up to the expected count.
        EXPECT_EQ(buf_word(c.count - 1, 36), 36u);
        const auto l = logs(seq,
                            "RXPCU_BA_DBG: ret: %d, end_time-start_time: %dus, TA/TID READ : ta_tid_cnt: %d, "
                            "bmap_last_reg_idx: %d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][2], c.count);
        EXPECT_EQ(l[0][3], c.last_idx);
        EXPECT_EQ(logs(seq, "RXPCU_BA_DBG: Reading Bitmap from %d - %d").size(), 1u);
    }
    // Each dump stops reception for reason 3 and starts it again for reason 4. The two cases give
    // 2 each, since the allocating call counted nothing.
    EXPECT_EQ(st->stats.stop_by_reason[3], 2u);
    EXPECT_EQ(st->stats.start_by_reason[4], 2u);
    EXPECT_EQ(reg(0xA220) & 2u, 0u);
}

TEST_F(WhalRecvBaDump, AConfiguredCountIsUsedOnceAndTheReleaseCanFail)
{
    // With no valid entry the configured count of 3 is what makes the first dump succeed. It is
    // set to 0 by that use, so the second dump finds nothing and returns 2.
    set_reg(0xCE78, 0);
    g_whal_recv_cfg.ba_dump_count = 3;
    g_whal_recv_cfg.ba_dump_flags = 1u << 6;
    // Bit 2 is the PCU's answer to the request in bit 1. With the answer present the request ends
    // cleared. At the end of the test the answer is missing, so the dump returns 17 and the
    // request bit stays set.
    set_reg(0xC5A8, 1u << 2);
    EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), 0u);
    EXPECT_EQ(g_whal_recv_cfg.ba_dump_count, 0u);
    EXPECT_EQ(reg(0xC5A8) & 2u, 0u);
    /* No valid entries now: 2; a PCU that does not release: 17 unless
     * there was nothing to read. */
    EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), 2u);
    set_reg(0xC5A8, 0);
    set_reg(0xCE78, 1);
    EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), 17u);
    EXPECT_EQ(reg(0xC5A8) & 2u, 2u);
}

TEST_F(WhalRecvBaDump, AFailedStopEndsTheDump)
{
    hw_mac_recv::hold(hw_mac_recv::answer::pmac_drain, true);
    const uint32_t seq = wlan_log_mem_written();
    // The stop's own result is passed on as the dump's result and logged.
    EXPECT_EQ(whal_recv_rxpcu_ba_dump(dev, 1, 0), WHAL_RECV_STOP_PMAC_BUSY);
    const auto l = logs(seq, "RXPCU_BA_DBG: HALT_RX: Failed, stop_status: %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], WHAL_RECV_STOP_PMAC_BUSY);
    // A stop that failed isn't followed by a start, so the caller gets control back with reception
    // not restarted by the dump.
    EXPECT_EQ(st->stats.start_count, 0u);
}

}  // namespace
