// The MCI link's five interrupt handlers against the chip model: each
// unit's width and loop bound, BMH's link schedule information, blanking
// periods and clock words, MCIM's bit 11 against bus errors, and PMH's
// Bluetooth wake.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

struct call {
    uint32_t a, b, c, d;
    bool operator==(const call &) const = default;
};
std::vector<call> g_calls;

uint32_t hook82(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    g_calls.push_back({82, a, c, d});
    (void)b;
    return 0;
}
uint32_t hook6(uint32_t a, uint32_t, uint32_t, uint32_t)
{
    g_calls.push_back({6, a, 0, 0});
    return 0;
}
uint32_t on400(uint32_t v, uint32_t a, void *)
{
    g_calls.push_back({400, v, a, 0});
    return 0;
}
void on416(uint32_t v, uint32_t, uint32_t, void *) { g_calls.push_back({416, v, 0, 0}); }
void on_bt(uint32_t awake) { g_calls.push_back({1, awake, 0, 0}); }

struct CoexIsr : pcie_coex::Coex {
    void SetUp() override
    {
        Coex::SetUp();
        g_calls.clear();
        mci->act_smh = mci->act_pmh = mci->act_lmh = mci->act_mcim = 0xFFFFFFFFu;
        state->bmh_int_mask = state->bmh_msg_mask = state->bmh_int1_mask = 0xFFFFFFFFu;
        mci->hook400 = on400;
        mci->hook416 = on416;
        mci->bt_state = on_bt;
        hw->hooks[82] = hook82;
        hw->hooks[6] = hook6;
        mci->init_done = 1;
        whal_mci_gpm_ring_arm();
    }
};

TEST_F(CoexIsr, EachUnitSeesOnlyItsWidthAndStopsAtTheLoopBound)
{
    struct kase {
        const char *name;
        hw_chip::coex_unit unit;
        uint32_t (*isr)(void);
        uint32_t outside;  /* a bit beyond the unit's width */
        uint32_t storm;    /* a bit inside it that keeps coming */
        uint32_t overflow; /* the error code of the overflow */
        const char *log;
    };
    const kase cases[] = {
        {"SMH", hw_chip::COEX_SMH, WHAL_COEX_SMH_ISR, 1u << 10, 1u << 7, 16 | 4, "WHAL_COEX_SMH_ISR: Error(0x%x)"},
        {"LMH", hw_chip::COEX_LMH, WHAL_COEX_LMH_ISR, 1u << 10, 1u << 0, 16, "COEX_MCI_ISR_IntRaw: LMH ISR overflow"},
        {"PMH", hw_chip::COEX_PMH, WHAL_COEX_PMH_ISR, 1u << 12, 1u << 5, 16, "COEX_MCI_ISR_IntRaw: PMH ISR overflow"},
        {"MCIM", hw_chip::COEX_MCIM, COEX_MCIM_ISR, 1u << 20, 1u << 12, 1, "COEX_MCIM_ISR: Error(0x%x)"},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        hw_chip::coex_raise(c.unit, c.outside);
        EXPECT_EQ(c.isr(), 0u) << "outside the width";
        hw_chip::coex_storm(c.unit, c.storm);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(c.isr(), c.overflow);
        EXPECT_EQ(pcie_log::find(mark, c.log).size(), 1u);
        hw_chip::coex_storm(c.unit, 0);
    }
    /* Bit 11 drops out of the re-read: a storm of it is one pass. */
    hw_chip::coex_storm(hw_chip::COEX_MCIM, 1u << 11);
    EXPECT_EQ(COEX_MCIM_ISR(), 1u);
    EXPECT_EQ(mci->mcim_bit11, 1u);
    hw_chip::coex_storm(hw_chip::COEX_MCIM, 0);
}

TEST_F(CoexIsr, BmhStormEndsAtTheBoundWithItsLog)
{
    hw_chip::coex_storm(hw_chip::COEX_BMH_MSG, 1u << 6);
    WHAL_COEX_BMH_ISR();
    EXPECT_EQ(logs("COEX_MCI_ISR_IntRaw: BMH ISR overflow").size(), 1u);
    EXPECT_EQ(mci->bmh_msg_count[6], 255u);
    hw_chip::coex_storm(hw_chip::COEX_BMH_MSG, 0);
}

TEST_F(CoexIsr, LinkScheduleMovedByTheTimeBaseWithItsFields)
{
    struct kase {
        uint32_t link;
        bool hooked;
    };
    for (const kase &c : {kase{7, true}, kase{254, true}, kase{255, false}}) {
        SCOPED_TRACE(c.link);
        g_calls.clear();
        set(MCI_TIME_BASE, 1000);
        set(BMH_LINK_START, 50);
        set(BMH_LINK_STOP, 150);
        const uint32_t data = 9u << 28 | 1u << 27 | 0xF6u << 19 | 0x42u << 11 | c.link << 3;
        set(BMH_LINK_DATA, data);
        mci->sched_log = 1;
        const uint32_t mark = pcie_log::mark();
        hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 7);
        WHAL_COEX_BMH_ISR();
        auto l = pcie_log::find(mark, "WAL_COEX_SCHED_LINKID: Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0x42, 9, 1, static_cast<uint32_t>(-10), c.link, 100}));
        if (c.hooked)
            EXPECT_EQ(g_calls, (std::vector<call>{{82, c.link, 850, 950}}));
        else
            EXPECT_TRUE(g_calls.empty());
    }
}

TEST_F(CoexIsr, BlankingStartAndEndAddUpTheTotal)
{
    set(MCI_TIME_BASE, 100);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 3);
    WHAL_COEX_BMH_ISR();
    EXPECT_EQ(mci->in_blanking, 1u);
    EXPECT_EQ(hwio_read(dev->base + MAC_COEX_BLANK) & 2u, 2u);
    set(MCI_TIME_BASE, 350);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 4);
    WHAL_COEX_BMH_ISR();
    EXPECT_EQ(mci->in_blanking, 0u);
    EXPECT_EQ(hwio_read(dev->base + MAC_COEX_BLANK) & 2u, 0u);
    /* A second period across the time base's wrap. */
    set(MCI_TIME_BASE, 0xFFFFFFF0u);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 3);
    WHAL_COEX_BMH_ISR();
    set(MCI_TIME_BASE, 0x10);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 4);
    WHAL_COEX_BMH_ISR();
    auto l = logs("WAL_COEX_CONT_INFO: blanking last_blanking_duration:%u total_blanking_duration:%u");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{250, 250}));
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{0x20, 250 + 0x20}));
    EXPECT_EQ(mci->blank_count, 2u);
}

TEST_F(CoexIsr, ClockWordsCallHookSixOnlyWhenTheyChange)
{
    set(BMH_BT_CLK0, 5);
    for (int i = 0; i < 2; i++) {
        hw_chip::coex_raise(hw_chip::COEX_BMH_INT1, 1u << 1);
        WHAL_COEX_BMH_ISR();
    }
    EXPECT_EQ(g_calls, (std::vector<call>{{6, 1, 0, 0}}));
    EXPECT_EQ(mci->bt_clk[0], 5u);
}

TEST_F(CoexIsr, McimBit11IsCountedWithoutActingOnBusErrors)
{
    const uint32_t runs = hw_chip::rri_runs();
    hw_chip::coex_raise(hw_chip::COEX_MCIM, 1u << 11 | 0xFF);
    EXPECT_EQ(COEX_MCIM_ISR(), 1u);
    EXPECT_EQ(mci->mcim_bit11, 1u);
    EXPECT_EQ(mci->mcim_error, 1u);
    EXPECT_TRUE(writes_to(MCIM_SYNC).empty()) << "no resynchronisation";
    EXPECT_EQ(hw_chip::rri_runs(), runs);
    EXPECT_EQ(mci->log_enable, 1u);

    hw_chip::coex_raise(hw_chip::COEX_MCIM, 1u << 3);
    EXPECT_EQ(COEX_MCIM_ISR(), 1u);
    EXPECT_FALSE(writes_to(MCIM_SYNC).empty()) << "resynchronised";
    EXPECT_EQ(mci->log_enable, 0u);
}

TEST_F(CoexIsr, PmhBluetoothWakeCallsTheStateHookThen416And400)
{
    hw_chip::coex_peer_awake(true);
    mci->bt_awake = 0;
    mci->log_enable = 0;
    hw_chip::coex_raise(hw_chip::COEX_PMH, 1u);
    WHAL_COEX_PMH_ISR();
    EXPECT_EQ(g_calls, (std::vector<call>{{1, 1, 0, 0}, {416, 3, 0, 0}, {416, 0, 0, 0}, {400, 2, 0, 0}}));
    g_calls.clear();
    mci->log_enable = 1;
    hw_chip::coex_raise(hw_chip::COEX_PMH, 1u);
    WHAL_COEX_PMH_ISR();
    EXPECT_EQ(g_calls, (std::vector<call>{{416, 3, 0, 0}, {400, 2, 0, 0}})) << "no change, logging on";
    g_calls.clear();
    hw_chip::coex_peer_awake(false);
    hw_chip::coex_raise(hw_chip::COEX_PMH, 1u);
    WHAL_COEX_PMH_ISR();
    EXPECT_EQ(g_calls, (std::vector<call>{{1, 0, 0, 0}})) << "asleep: only the state hook";
}

TEST_F(CoexIsr, TheSummaryShowsEachPendingUnit)
{
    set(UMAC_COEX_SUB_EN, 0x7F);
    mci->act_smh = 0;
    whal_mci_int_enable_all();
    hw_chip::coex_raise(hw_chip::COEX_SMH, 1u << 2);
    EXPECT_EQ(hwio_read(plat_main_window + UMAC_COEX_SUB), 0u) << "SMH masked";
    hw_chip::coex_raise(hw_chip::COEX_PMH, 1u);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 3);
    EXPECT_EQ(hwio_read(plat_main_window + UMAC_COEX_SUB), 1u << 0 | 1u << 2);
    EXPECT_EQ(hwio_read(plat_main_window + UMAC_SUMMARY) & UMAC_SRC_COEX, UMAC_SRC_COEX);
    whal_mci_int_clear_all();
    EXPECT_EQ(hwio_read(plat_main_window + UMAC_SUMMARY) & UMAC_SRC_COEX, 0u);
}

}  // namespace

namespace {

TEST_F(CoexIsr, DetailedContinuousInformationSendsFourTraceWords)
{
    hca_radio_component *r = with_radio();
    set(BMH_CONT_INFO, 0xF6u << 24 | 3u << 19 | 11u << 12 | 5u << 8 | 0x21u);
    hw->detailed_log = 1;
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 2);
    WHAL_COEX_BMH_ISR();
    EXPECT_EQ(r->count, 0u) << "debug flag clear: no trace words";
    EXPECT_EQ(logs("WAL_COEX_CONT_INFO: INFO|NACK|RST|TX[0x%x]: Prio(%u), LinkId(%u) Ch(%u) Rssi_pwr(%d) "
                   "btClock|priIdx[0x%x] nack_wght(%u) ")
                  .size(),
              1u);
    state->dbg_flags = 1;
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 2);
    WHAL_COEX_BMH_ISR();
    auto c = radio_cmds();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].second, 0xDEA0BEADu);
    for (uint32_t i = 1; i < 4; i++)
        EXPECT_EQ(c[i].second >> 24, 0xDEu);
    EXPECT_EQ(c[1].second & 0xFFFFFF, 1u << 8 | 0x21u) << "kind 1 (bit 2), priority";
    EXPECT_EQ(c[2].second & 0xFFFFFF, 5u << 8 | 11u) << "link id, channel";
    EXPECT_EQ(c[3].second & 0xFFFFFF, 0xF6u << 8 | 3u) << "power, clock index";
}

}  // namespace

namespace {

TEST_F(CoexIsr, BmhErrorCodeCarriesEachErrorBit)
{
    struct kase {
        hw_chip::coex_unit unit;
        uint32_t bit, err;
    };
    const kase cases[] = {{hw_chip::COEX_BMH_INT, 0, 1u << 0},
                          {hw_chip::COEX_BMH_INT, 1, 1u << 1},
                          {hw_chip::COEX_BMH_INT, 3, 1u << 2},
                          {hw_chip::COEX_BMH_INT, 6, 1u << 3},
                          {hw_chip::COEX_BMH_INT, 7, 1u << 4},
                          {hw_chip::COEX_BMH_INT, 31, 1u << 5},
                          {hw_chip::COEX_BMH_INT1, 0, 1u << 6},
                          {hw_chip::COEX_BMH_INT1, 18, 1u << 7},
                          {hw_chip::COEX_BMH_INT1, 22, 1u << 11},
                          {hw_chip::COEX_BMH_INT1, 27, 1u << 16},
                          {hw_chip::COEX_BMH_INT1, 28, 1u << 11},
                          {hw_chip::COEX_BMH_INT1, 29, 1u << 18},
                          {hw_chip::COEX_BMH_INT1, 30, 1u << 19},
                          {hw_chip::COEX_BMH_INT, 2, 0},
                          {hw_chip::COEX_BMH_INT, 30, 0},
                          {hw_chip::COEX_BMH_INT1, 31, 0}};
    for (const kase &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.unit == hw_chip::COEX_BMH_INT ? "interrupt" : "interrupt-1") << " bit "
                                        << c.bit);
        hw_chip::coex_raise(c.unit, 1u << c.bit);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(WHAL_COEX_BMH_ISR(), c.err);
        auto l = pcie_log::find(mark, "WHAL_COEX_BMH_HNDLR: Error(0x%x)");
        ASSERT_EQ(l.size(), c.err != 0 ? 1u : 0u);
        if (c.err != 0)
            EXPECT_EQ(l[0].args[0], c.err);
        whal_mci_int_clear_all();
    }
}

TEST_F(CoexIsr, InterruptBitThreeCallsHook400OnlyAfterInitialisationAndOutsideRecovery)
{
    struct kase {
        const char *name;
        uint8_t init_done;
        uint16_t recovery;
        bool called;
        uint32_t err;
    };
    const kase cases[] = {
        {"up", 1, 0, true, 1u << 2}, {"recovery", 1, 1, false, 1u << 2}, {"before initialisation", 0, 0, false, 0}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        mci->init_done = c.init_done;
        mci->recovery = c.recovery;
        hw_chip::coex_raise(hw_chip::COEX_BMH_INT, 1u << 3);
        EXPECT_EQ(WHAL_COEX_BMH_ISR(), c.err);
        const std::vector<call> want = c.called ? std::vector<call>{{400, 1, 0, 0}} : std::vector<call>{};
        EXPECT_EQ(g_calls, want);
        whal_mci_int_clear_all();
    }
    mci->recovery = 0;
}

TEST_F(CoexIsr, ScheduleEntriesBeyondTheBufferAreReadButNotKept)
{
    set(COEX_SCHED_INFO_CTRL, 20u << COEX_SCHED_INFO_COUNT_SHIFT);
    set(COEX_SCHED_INFO_W0, 0x1000);
    set(COEX_SCHED_INFO_W1, 0x1400);
    set(COEX_SCHED_INFO_W2, 0x9u << 28 | 0x42u << 11 | 5u << 3);
    set(COEX_SCHED_INFO_W3, 0xABCD);
    mci->sched_log = 1;
    memset(mci->sched_buf, 0xFE, WHAL_MCI_SCHED_BYTES);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 5);
    WHAL_COEX_BMH_ISR();
    uint32_t w[4];
    memcpy(w, mci->sched_buf + 16 * (WHAL_MCI_SCHED_ENTRIES - 1), sizeof w);
    EXPECT_EQ((std::vector<uint32_t>{w[0], w[1], w[2], w[3]}),
              (std::vector<uint32_t>{0x1000, 0x1400, 0x9u << 28 | 0x42u << 11 | 5u << 3, 0xABCD}));
    auto l = logs("WAL_COEX_SCHED_INFO: i=%u Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)");
    ASSERT_EQ(l.size(), 20u) << "every waiting entry read";
    EXPECT_EQ(l[19].args, (std::vector<uint32_t>{19, 0x42, 9, 0, 0, 5, 0x400}));
    set(COEX_SCHED_INFO_CTRL, 0x3Fu << COEX_SCHED_INFO_COUNT_SHIFT);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 1u << 5);
    WHAL_COEX_BMH_ISR();
    EXPECT_EQ(logs("WAL_COEX_SCHED_INFO: i=%u Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)").size(), 20u + 63u);
}

}  // namespace

namespace {

TEST_F(CoexIsr, LmhAndPmhErrorCodesAndTheirLogs)
{
    struct kase {
        const char *name;
        hw_chip::coex_unit unit;
        uint32_t (*isr)(void);
        uint32_t bits, err;
        const char *log; /* the unit's error log */
    };
    const char *lmh = "WHAL_COEX_LMH_HNDLR: Error(0x%x)", *pmh = "WHAL_COEX_PMH_ERR: err(0x%x)";
    const kase cases[] = {
        {"LMH bit 6", hw_chip::COEX_LMH, WHAL_COEX_LMH_ISR, 1u << 6, 1, lmh},
        {"LMH bits 6-8", hw_chip::COEX_LMH, WHAL_COEX_LMH_ISR, 7u << 6, 7, lmh},
        {"LMH bit 9", hw_chip::COEX_LMH, WHAL_COEX_LMH_ISR, 1u << 9, 8, lmh},
        {"LMH bit 0", hw_chip::COEX_LMH, WHAL_COEX_LMH_ISR, 1u << 0, 0, lmh},
        {"PMH bit 8", hw_chip::COEX_PMH, WHAL_COEX_PMH_ISR, 1u << 8, 4, pmh},
        {"PMH bits 6 and 9", hw_chip::COEX_PMH, WHAL_COEX_PMH_ISR, 1u << 6 | 1u << 9, 9, pmh},
        {"PMH bit 10", hw_chip::COEX_PMH, WHAL_COEX_PMH_ISR, 1u << 10, 0, pmh},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        hw_chip::coex_raise(c.unit, c.bits);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(c.isr(), c.err);
        auto l = pcie_log::find(mark, c.log);
        ASSERT_EQ(l.size(), c.err != 0 ? 1u : 0u);
        if (c.err != 0)
            EXPECT_EQ(l[0].args[0], c.err);
        EXPECT_EQ(reg(c.unit == hw_chip::COEX_LMH ? LMH_RAW : PMH_RAW), 0u) << "cleared";
    }
    set(LNA_STATUS, 0xB3);
    hw_chip::coex_raise(hw_chip::COEX_LMH, 1u << 1);
    EXPECT_EQ(WHAL_COEX_LMH_ISR(), 0u);
    auto l = logs("COEX_LNA_LOCK_INFO: gain_idx = %d, lna_in_use= %d, lna_bt_lock= %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0xB, 1, 1}));
    EXPECT_EQ(mci->lmh_count[1], 1u);
    hw_chip::coex_raise(hw_chip::COEX_PMH, 1u << 7);
    WHAL_COEX_PMH_ISR();
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_1: No CONT_INFO/RST msg received after sys waking message").size(), 1u);
}

}  // namespace

namespace {

TEST_F(CoexIsr, QueuedScheduleEntriesAreTakenInOrderAndTheFirstSixteenKept)
{
    std::vector<std::array<uint32_t, 4>> q;
    for (uint32_t i = 0; i < 20; i++)
        q.push_back({0x1000u * i, 0x1000u * i + 0x100u + i, (i + 1) << 11 | (i & 0x1Fu) << 3, 0xE0000000u | i});
    mci->sched_log = 1;
    memset(mci->sched_buf, 0xFE, WHAL_MCI_SCHED_BYTES);
    hw_chip::coex_sched_push(q);
    WHAL_COEX_BMH_ISR();
    for (uint32_t i = 0; i < WHAL_MCI_SCHED_ENTRIES; i++) {
        std::array<uint32_t, 4> w;
        memcpy(w.data(), mci->sched_buf + 16 * i, 16);
        EXPECT_EQ(w, q[i]) << "entry " << i;
    }
    auto l = logs("WAL_COEX_SCHED_INFO: i=%u Prio(%u) Tag(%u) tx(%u) Txp(%d) Link(%u) Dur(%u)");
    ASSERT_EQ(l.size(), 20u);
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(l[i].args, (std::vector<uint32_t>{i, i + 1, 0, 0, 0, i & 0x1Fu, 0x100u + i})) << i;
    const uint32_t ctrl = hwio_read(plat_main_window + COEX_SCHED_INFO_CTRL);
    EXPECT_EQ((ctrl >> COEX_SCHED_INFO_COUNT_SHIFT) & COEX_SCHED_INFO_COUNT_MASK, 0u) << "every entry taken off";
}

}  // namespace
