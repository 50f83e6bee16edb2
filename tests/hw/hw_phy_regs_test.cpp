// PHY 0's baseband registers in the hardware model: the test field a test
// may hold, the PCSS hold bit's release rounds, the table ports, the
// capture memory and the capture busy bit's poll.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

namespace pr = hw_phy_regs;

// Installs the PHY registers on a freshly reset model for each test and takes them away
// afterwards. The tests reach registers through hwio, while the pr functions set up conditions and
// look at results behind them. Several tests call pr::install again midway without uninstalling
// first, to show what a fresh install forgets.
class HwPhyRegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(pr::install());
    }
    void TearDown() override { pr::uninstall(); }
};

TEST_F(HwPhyRegs, TestFieldKeepsWhatIsWrittenUnlessHeld)
{
    hwio_write(pr::TEST_FIELD, 0x12345678);
    EXPECT_EQ(hwio_read(pr::TEST_FIELD), 0x12345678u);
    // The held byte takes the place of bits 16 to 23 of later writes: 0x00340001 reads back as
    // 0x00AB0001, its low half untouched.
    pr::hold_test_field(0xAB);
    hwio_write(pr::TEST_FIELD, 0x00340001);
    EXPECT_EQ(hwio_read(pr::TEST_FIELD), 0x00AB0001u);
    EXPECT_EQ(hw_model::write_log().back().value, 0x00340001u) << "the log keeps what was written";
    ASSERT_TRUE(pr::install());
    hwio_write(pr::TEST_FIELD, 0x00340000);
    EXPECT_EQ(hwio_read(pr::TEST_FIELD), 0x00340000u) << "a fresh pr::install holds nothing";
}

TEST_F(HwPhyRegs, HoldBitClearsAtTheRequestAfterItsRounds)
{
    struct c {
        uint32_t rounds, requests_to_clear;
    };
    // The count is of requests that do not yet release: with 0 the first request clears the bit,
    // with 2 the third does.
    for (c k : {c{0, 1}, c{2, 3}}) {
        pr::release_rounds(k.rounds);
        // A request made before the hold bit is set must not use up a round.
        hwio_write(pr::PCSS_REQ, 1);
        hwio_write(pr::PCSS_HOLD, 0x4001);
        for (uint32_t r = 1; r <= k.requests_to_clear; r++) {
            EXPECT_EQ(hwio_read(pr::PCSS_HOLD) & 1u, 1u) << k.rounds << "/" << r;
            // Bit 0 alone makes a write a request, so 3 counts as well as 1. The last one clears
            // only the hold bit and leaves 0x4000 standing.
            hwio_write(pr::PCSS_REQ, r == k.requests_to_clear ? 1u : 3u);
        }
        EXPECT_EQ(hwio_read(pr::PCSS_HOLD), 0x4000u) << k.rounds;
    }
    pr::release_rounds(pr::FOREVER);
    hwio_write(pr::PCSS_HOLD, 1);
    for (int i = 0; i < 10; i++)
        hwio_write(pr::PCSS_REQ, 1);
    EXPECT_EQ(hwio_read(pr::PCSS_HOLD), 1u);
    /* A request without bit 0 releases nothing. */
    pr::release_rounds(0);
    // The hold bit is still set from the write under FOREVER, and with 0 rounds any real request
    // would clear it.
    hwio_write(pr::PCSS_REQ, 2);
    EXPECT_EQ(hwio_read(pr::PCSS_HOLD), 1u);
}

TEST_F(HwPhyRegs, TablePortsAndCaptureMemoryAdvancePerWrite)
{
    // The index moves on after each data write, so 7, 8 and 9 land in entries 2, 3 and 4. Table B
    // keeps an index of its own.
    hwio_write(pr::TBL_A_INDEX, 2);
    for (uint32_t v : {7u, 8u, 9u})
        hwio_write(pr::TBL_A_DATA, v);
    hwio_write(pr::TBL_B_INDEX, 0);
    hwio_write(pr::TBL_B_DATA, 5);
    EXPECT_EQ(pr::table(0, 5), (std::vector<uint32_t>{0, 0, 7, 8, 9}));
    EXPECT_EQ(pr::table(1, 2), (std::vector<uint32_t>{5, 0}));
    // The bank sits above bit 10 and the entry below it. The index moves on once per pair of data
    // words, so entry 1023 gets the second pair, 101 and 201; the third pair must not overwrite
    // it.
    hwio_write(pr::CAP_INDEX, (3u << 11) | 1022);
    for (uint32_t e = 0; e < 3; e++) {
        hwio_write(pr::CAP_DATA0, 100 + e);
        hwio_write(pr::CAP_DATA1, 200 + e);
    }
    uint32_t w[2];
    pr::cap_entry(3, 1023, w);
    EXPECT_EQ(w[0], 101u);
    EXPECT_EQ(w[1], 201u);
    pr::cap_entry_set(1, 0, 0x11, 0x22);
    pr::cap_entry_set(1, 1, 0x33, 0x44);
    // Reads move the index in the same way: two pairs come out of entries 0 and 1 with no index
    // write between them.
    hwio_write(pr::CAP_INDEX, 1u << 11);
    EXPECT_EQ(hwio_read(pr::CAP_DATA0), 0x11u);
    EXPECT_EQ(hwio_read(pr::CAP_DATA1), 0x22u);
    EXPECT_EQ(hwio_read(pr::CAP_DATA0), 0x33u);
    EXPECT_EQ(hwio_read(pr::CAP_DATA1), 0x44u);
}

TEST_F(HwPhyRegs, CaptureBusyClearsAtTheChosenPoll)
{
    // Reading the control register is what counts as a poll. With 4, three reads show 0x4012 and
    // the fourth 0x12; with 1, the very first read is already clear. Only bit 14 goes.
    for (uint32_t poll : {1u, 4u}) {
        pr::cap_busy_until(poll);
        hwio_write(pr::CAP_CTRL, 0x4000 | 0x12);
        for (uint32_t r = 1; r < poll; r++)
            EXPECT_EQ(hwio_read(pr::CAP_CTRL), 0x4012u) << poll << "/" << r;
        EXPECT_EQ(hwio_read(pr::CAP_CTRL), 0x12u) << poll;
    }
    pr::cap_busy_until(pr::FOREVER);
    hwio_write(pr::CAP_CTRL, 0x4000);
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(hwio_read(pr::CAP_CTRL), 0x4000u);
}

/* A trigger fills the four banks with its seed's pattern only while a
 * capture runs: not before a start, not after a stop or after the busy
 * bit cleared at its poll; a start alone writes nothing. */
TEST_F(HwPhyRegs, ATriggerFillsTheBanksOnlyWhileACaptureRuns)
{
    constexpr uint32_t kSeed = 0xBEEFu;
    struct c {
        const char *what;
        uint32_t busy_until;
        std::vector<uint32_t> ctrl; /* the values written to the capture control */
        uint32_t polls;             /* reads of the capture control after them */
        bool taken;
    };
    // Bit 14 starts a capture, so 0x0012 does not. FOREVER keeps polls from ending one; in the
    // last row the second of two reads does.
    const c cases[] = {
        {"never started", pr::FOREVER, {0x0012u}, 0, false},
        {"running", pr::FOREVER, {0x4012u}, 0, true},
        {"running, polled", pr::FOREVER, {0x4012u}, 3, true},
        {"stopped", pr::FOREVER, {0x4012u, 0u}, 0, false},
        {"ended at its poll", 2, {0x4012u}, 2, false},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(pr::install());
        pr::cap_busy_until(k.busy_until);
        // A marker set before the control writes, so that a start which touched the banks would
        // show. In the rows without a capture it must also survive the refused trigger.
        pr::cap_entry_set(2, 5, 0x1111u, 0x2222u);
        for (uint32_t v : k.ctrl)
            hwio_write(pr::CAP_CTRL, v);
        // The values are dropped; the reads matter because each one counts towards the end of the
        // capture.
        for (uint32_t r = 0; r < k.polls; r++)
            (void)hwio_read(pr::CAP_CTRL);
        uint32_t w[2];
        pr::cap_entry(2, 5, w);
        EXPECT_EQ(w[0], 0x1111u) << "a start writes nothing into the banks";
        EXPECT_EQ(pr::capture_trigger(kSeed), k.taken);
        // The first and last entries show that a fill covers the whole bank, and entry 5 is where
        // bank 2 holds the marker.
        for (uint32_t b = 0; b < pr::CAP_CHAINS; b++)
            for (uint32_t e : {0u, 5u, pr::CAP_ENTRIES - 1}) {
                pr::cap_entry(b, e, w);
                const bool kept = b == 2 && e == 5;
                const uint32_t want0 = k.taken ? pr::pattern_word(kSeed, b, e, 0) : kept ? 0x1111u : 0u;
                const uint32_t want1 = k.taken ? pr::pattern_word(kSeed, b, e, 1) : kept ? 0x2222u : 0u;
                EXPECT_EQ(w[0], want0) << "bank " << b << " entry " << e;
                EXPECT_EQ(w[1], want1) << "bank " << b << " entry " << e;
            }
    }
    /* The banks read through the data ports as the trigger left them; a
     * later trigger of the same capture writes its own seed; a fresh
     * install empties them. */
    ASSERT_TRUE(pr::install());
    pr::cap_busy_until(pr::FOREVER);
    hwio_write(pr::CAP_CTRL, 0x4000u);
    ASSERT_TRUE(pr::capture_trigger(7u));
    hwio_write(pr::CAP_INDEX, 3u << 11);
    EXPECT_EQ(hwio_read(pr::CAP_DATA0), pr::pattern_word(7u, 3, 0, 0));
    EXPECT_EQ(hwio_read(pr::CAP_DATA1), pr::pattern_word(7u, 3, 0, 1));
    // No new start is written: a trigger does not end the capture, so the second one is taken too
    // and overwrites the first.
    ASSERT_TRUE(pr::capture_trigger(8u));
    uint32_t w[2];
    pr::cap_entry(3, 0, w);
    EXPECT_EQ(w[0], pr::pattern_word(8u, 3, 0, 0));
    ASSERT_TRUE(pr::install());
    pr::cap_entry(3, 0, w);
    EXPECT_EQ(w[0], 0u);
    /* Without the registers claimed nothing is taken. */
    pr::uninstall();
    EXPECT_FALSE(pr::capture_trigger(7u));
    ASSERT_TRUE(pr::install());
}

TEST_F(HwPhyRegs, MpduCheckCountMovesOnPerPacketInItsLowHalfOnly)
{
    struct c {
        uint32_t start, packets, want;
    };
    // The count wraps within 16 bits: from 0xABCDFFFE three packets give FFFF, 0000 and 0001, with
    // no carry into 0xABCD.
    for (c k : {c{0x00000000u, 3, 0x00000003u}, c{0xABCDFFFEu, 3, 0xABCD0001u}}) {
        hwio_write(pr::MPDU_CHK, k.start);
        for (uint32_t i = 0; i < k.packets; i++)
            pr::mpdu_checked();
        EXPECT_EQ(hwio_read(pr::MPDU_CHK), k.want) << std::hex << k.start;
    }
    /* A packet a test has arrive at the third read. */
    hwio_write(pr::MPDU_CHK, 7);
    // Reads are counted from this call, and the packet is counted before the third read returns,
    // so that read already shows 8.
    pr::mpdu_at_read(3);
    EXPECT_EQ(hwio_read(pr::MPDU_CHK), 7u);
    EXPECT_EQ(hwio_read(pr::MPDU_CHK), 7u);
    EXPECT_EQ(hwio_read(pr::MPDU_CHK), 8u);
    EXPECT_EQ(hwio_read(pr::MPDU_CHK), 8u) << "one packet only";
    /* Not claimed: the air's packets count nowhere. */
    pr::uninstall();
    pr::mpdu_checked();
    // The register keeps its 8 through the uninstall and the new install, so a packet counted in
    // between would show as 9.
    ASSERT_TRUE(pr::install());
    EXPECT_EQ(hwio_read(pr::MPDU_CHK), 8u);
}

TEST_F(HwPhyRegs, TheDacsPlayWithThePlaybackEnabledAndBothClocksOn)
{
    struct c {
        uint32_t play, clk0, clk1;
        bool playing;
    };
    // Extra bits do no harm, but each of the three conditions is needed. 0x7FFFFFFF sets every bit
    // except the top one and still does not play, and bit 11 or bit 12 alone does not turn a clock
    // on.
    for (c k : {c{pr::PLAYBACK_ON, pr::DAC_CLK_ON, pr::DAC_CLK_ON, true},
                c{pr::PLAYBACK_ON | 0x5u, pr::DAC_CLK_ON | 0x1u, pr::DAC_CLK_ON, true},
                c{0x7FFFFFFFu, pr::DAC_CLK_ON, pr::DAC_CLK_ON, false},
                c{pr::PLAYBACK_ON, 1u << 11, pr::DAC_CLK_ON, false},
                c{pr::PLAYBACK_ON, pr::DAC_CLK_ON, 1u << 12, false}}) {
        hwio_write(pr::PLAYBACK_U, k.play);
        hwio_write(pr::DAC_CLK0, k.clk0);
        hwio_write(pr::DAC_CLK1, k.clk1);
        EXPECT_EQ(pr::dac_playing(), k.playing) << std::hex << k.play << " " << k.clk0 << " " << k.clk1;
    }
}

TEST_F(HwPhyRegs, TheSysSimTriggerStartsOnePacketPerRisingWrite)
{
    // Only a write that takes bit 0 from 0 to 1 counts: the first 1, the 3 and the last 1. The
    // repeated 1 starts nothing.
    for (uint32_t v : {1u, 1u, 0u, 3u, 0u, 0u, 1u})
        hwio_write(pr::SYSSIM_TRIGGER, v);
    EXPECT_EQ(pr::syssim_packets(), 3u);
    EXPECT_EQ(hwio_read(pr::SYSSIM_TRIGGER), 1u);
    ASSERT_TRUE(pr::install());
    EXPECT_EQ(pr::syssim_packets(), 0u) << "a fresh install counts from 0";
}

}  // namespace

namespace {

// Runs the register fixture on the virtual clock, so the error counts depend on exact steps of
// time instead of on how fast the test runs.
class HwPhyErrors : public HwPhyRegs {
protected:
    bool was_virtual_ = false;
    void SetUp() override
    {
        // The clock is switched before the registers are installed and put back after they are
        // gone, so the model never sees it change. The earlier setting is saved because other
        // tests share it.
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        HwPhyRegs::SetUp();
    }
    void TearDown() override
    {
        HwPhyRegs::TearDown();
        kora_sim::set_virtual_clock(was_virtual_);
    }
    static void advance_us(uint64_t us) { kora_sim::advance_ticks(kora_us_to_ticks(us)); }
};

TEST_F(HwPhyErrors, ANoiseRateCountsErrorsPerMillisecondOnTopOfWhatIsWritten)
{
    // Takes two different counters, one to be given a rate and one to stay quiet. An index without
    // a counter, such as 47, gives address 0, and phy_errors refuses it.
    const uint32_t ofdm = pr::error_reg(0), lsig = pr::error_reg(22);
    ASSERT_NE(ofdm, 0u);
    EXPECT_EQ(pr::error_reg(34), PHY0_BASE + 0x100Cu);
    EXPECT_EQ(pr::error_reg(47), 0u);
    hwio_write(ofdm, 7);
    ASSERT_TRUE(pr::phy_errors(0, 3));
    // Steps run on from each other. At 3 errors a millisecond, 10 ms add 30 to the written 7. The
    // half millisecond that follows is not lost by the read: with the next half it makes a whole
    // one and adds 3.
    const struct {
        uint64_t advance_us;
        uint32_t ofdm;
    } steps[] = {
        {10000, 7 + 30}, /* 10 ms */
        {500, 37},       /* half a millisecond counts nothing yet */
        {500, 40},       /* the whole one does */
        {0, 40},         /* reads count no time */
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.advance_us);
        advance_us(st.advance_us);
        EXPECT_EQ(hwio_read(ofdm), st.ofdm);
    }
    EXPECT_EQ(hwio_read(lsig), 0u) << "other counters keep counting nothing";
    hwio_write(ofdm, 0);
    advance_us(2000);
    EXPECT_EQ(hwio_read(ofdm), 6u) << "a write restarts the count from it";
    // Stopping keeps what was counted so far: the 6 from the last 2 ms stays.
    ASSERT_TRUE(pr::phy_errors(0, 0));
    advance_us(5000);
    EXPECT_EQ(hwio_read(ofdm), 6u) << "rate 0 stops the count";
    EXPECT_FALSE(pr::phy_errors(47, 1));
    ASSERT_TRUE(pr::install());
    advance_us(5000);
    EXPECT_EQ(hwio_read(ofdm), 6u) << "a fresh install counts nothing";
}

}  // namespace
