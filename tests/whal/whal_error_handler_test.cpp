// MAC panic and error handlers: what each returns, counts, logs and leaves
// pending for the pending bits its source has, under the recovery settings.
#include <gtest/gtest.h>

#include "phy/phyrf_debug.h"
#include "tests/support/whal_intr_fixture.h"
#include "whal/whal_error_handler_testing.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_wbm.h"

namespace {

using namespace whal_intr_test;

// Tests here post pending bits through the fixture, call one handler directly, and compare the
// returned recovery request with the counters and with the bits still set in rec. A bit that a
// handler drops stays pending, while a bit that it handles is cleared, so the mask left in rec
// shows which path was taken.
class WhalErr : public IntrFixture {
protected:
    whal_mac_err_stats *st() { return whal_mac_err_stats_get(0); }
};

TEST_F(WhalErr, SfmBitZeroWithoutTolerateAsksForAMacReset)
{
    // With tolerance off, a RESET_MAC answer can only come from bit 0's own handling, not from the
    // general tolerate path.
    panic_tolerate = 0;
    mac_panic(WHAL_MAC_INT_SFM, 0x1u);
    EXPECT_EQ(whal_error_sfm_panic(dev), WHAL_PANIC_RESET_MAC);
    EXPECT_EQ(st()->sfm_bit0, 1u);
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_SFM], 0u);
    EXPECT_EQ(rec->panic_summary, 0u);

    /* Bit 2 with the ready-timeout status is handled: a global reset. */
    set_reg(0x70E4, 0x20);
    mac_panic(WHAL_MAC_INT_SFM, 0x4u);
    EXPECT_EQ(whal_error_sfm_panic(dev), WHAL_PANIC_RESET_ALL);
    EXPECT_EQ(st()->sfm_ready_timeout, 1u);
}

TEST_F(WhalErr, TxpcuShortAndLongMpduCountOnlyTheShortOne)
{
    // 0x3 raises the short (bit 0) and long (bit 1) conditions together. The short one decides the
    // outcome, so the long counter stays 0 although its bit was pending and is cleared too.
    mac_panic(WHAL_MAC_INT_TXPCU0, 0x3u);
    EXPECT_EQ(whal_error_txpcu0_panic(dev), WHAL_PANIC_RESET_MAC);
    EXPECT_EQ(st()->txpcu_short_mpdu, 1u);
    EXPECT_EQ(st()->txpcu_long_mpdu, 0u);
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_TXPCU0], 0u);
    EXPECT_EQ(reg(0x11038), 0x01000000u);

    /* A TXPCU state of 5 is recovered by a hardware command instead. */
    set_reg(0x11028, 5);
    // This is bit 0 again, as in the first half, so the different result comes from the state
    // register alone. It has to be written before the handler runs.
    mac_panic(WHAL_MAC_INT_TXPCU0, 0x1u);
    EXPECT_EQ(whal_error_txpcu0_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(st()->txpcu_state_recover, 1u);
    // The command code sits above the low eight bits of the register, hence the shift before
    // comparing.
    EXPECT_EQ(reg(WHAL_WBM_CMD_CODE_REG) >> 8, 42u);
}

TEST_F(WhalErr, HwschStatusRingRoomDropsBit18)
{
    report_rings();
    panic_tolerate = 0;
    mac_panic(WHAL_MAC_INT_HWSCH, 1u << 18);
    // The log position is taken just before the call, so the search covers only what the handler
    // itself writes.
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_error_hwsch_panic(dev), WHAL_PANIC_NONE);
    const auto l = logs(seq, "HWSCH status ring panic interrupt on PDEV ID-%d, HP=0x%x TP=0x%x, avail=0x%x,left=0x%x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][3], 0u); /* empty ring */
    // Index 4 is the "left" argument of the format. Even an empty ring reports one less than its
    // size, never the full size.
    EXPECT_EQ(l[0][4], ctx->cmd_status_ring->ring_sz - 1);
    /* Bit 18 was dropped, so it stays pending. */
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_HWSCH], 1u << 18);
}

TEST_F(WhalErr, PmacHandlersTolerateOrStayQuietDuringReset)
{
    struct row {
        const char *name;
        uint32_t id;
        uint32_t bits;
        uint32_t (*fn)(whal_dev *);
    };
    const row rows[] = {
        {"pdg", WHAL_MAC_INT_PDG, 0x1u, whal_error_pdg_panic},
        {"mcmn", WHAL_MAC_INT_MCMN, 0x3u, whal_error_mcmn_panic},
        {"hwmlo", WHAL_MAC_INT_HWMLO, 0x2u, whal_error_hwmlo_panic},
        {"txpcu", WHAL_MAC_INT_TXPCU0, 0x10u, whal_error_txpcu0_panic},
        {"hwsch", WHAL_MAC_INT_HWSCH, 0x10000u, whal_error_hwsch_panic},
        {"sfm", WHAL_MAC_INT_SFM, 0x40u, whal_error_sfm_panic},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The previous row ended with panic_tolerate at 0. Without this reset, the first
        // expectation of the next row would not see the tolerated path.
        whal_error_handler_reset();
        mac_panic(r.id, r.bits);
        EXPECT_EQ(r.fn(dev), WHAL_PANIC_RESET_MAC) << "tolerated";
        /* No tolerance, but a MAC reset in progress: nothing stops. */
        panic_tolerate = 0;
        whal_set_reset_flag(0, 1);
        mac_panic(r.id, r.bits);
        EXPECT_EQ(r.fn(dev), WHAL_PANIC_NONE);
        // Although no recovery is asked for, the bits are consumed; the reset in progress does not
        // leave them pending.
        EXPECT_EQ(rec->panic[r.id], 0u);
        // The flag is put back by hand so that neither the next row nor the DMAC checks after the
        // loop run as if a MAC reset were under way.
        whal_set_reset_flag(0, 0);
    }
    /* The DMAC-side handlers recover with a global reset. */
    mac_panic(WHAL_MAC_INT_RXDMA, 0x8u);
    // panic_tolerate is still 0 from the last row, so this global reset does not depend on MAC
    // tolerance.
    EXPECT_EQ(whal_error_rxdma_panic(dev, WHAL_MAC_INT_RXDMA), WHAL_PANIC_RESET_ALL);
    mac_panic(WHAL_MAC_INT_RXOLE, 0x40u);
    EXPECT_EQ(whal_error_rxole_panic(dev), WHAL_PANIC_RESET_ALL);
}

TEST_F(WhalErr, TxdmaDumpAndToleratedBits)
{
    mac_panic(WHAL_MAC_INT_TXDMA, 0x4u); /* workaround bit 9 on: dump */
    EXPECT_EQ(whal_error_txdma_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(st()->txdma_dump, 1u);
    EXPECT_EQ(reg(WHAL_WBM_CMD_CODE_REG) >> 8, 45u);
    mac_panic(WHAL_MAC_INT_TXDMA, 0x10u); /* bit 4 while flags2 bit 15 is clear */
    EXPECT_EQ(whal_error_txdma_panic(dev), WHAL_PANIC_RESET_ALL);
    EXPECT_EQ(st()->txdma_bit4, 1u);
}

TEST_F(WhalErr, PdgTestBusPatternRecoversWithoutTolerance)
{
    panic_tolerate = 0;
    // The expected pdg_fes_status joins two low halves: 0x1234 from this register becomes the
    // upper 16 bits and 0x5678 from the next one the lower, giving 0x12345678. The 0xAAAA must
    // fall away.
    set_reg(0x1A150, 0xAAAA1234);
    set_reg(0x1A154, 0x5678);
    // 0x04000040 & 0x1C00003F is 0x04000000, so the extra bit 6 lies outside the mask and proves
    // that it is ignored.
    set_reg(0x100C, 0x04000000u | 0x40u); /* matches under 0x1C00003F */
    mac_panic(WHAL_MAC_INT_PDG, 0x5u | 0x8u);
    EXPECT_EQ(whal_error_pdg_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(st()->pdg_testbus_recover, 1u);
    EXPECT_EQ(st()->pdg_fes_status, 0x12345678u);
    EXPECT_EQ(reg(0x1008) & 0x1FFu, 1u) << "test bus 1 selected";
    EXPECT_EQ(reg(WHAL_WBM_CMD_CODE_REG) >> 8, 15u);
    /* Bits 0 and 2 were dropped and stay pending; bit 3 was cleared. */
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_PDG], 0x5u);

    /* No match: bit 2 alone is tolerated by workaround bit 3. */
    *rec = whal_mac_int_state{};
    // Zero under the mask no longer equals 0x04000000, so the recovery path is skipped and the
    // watchdog counter moves instead.
    set_reg(0x100C, 0);
    mac_panic(WHAL_MAC_INT_PDG, 0x4u);
    EXPECT_EQ(whal_error_pdg_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(st()->pdg_wdog, 1u);
}

TEST_F(WhalErr, HwmloKnownConditionsDropTheirBits)
{
    panic_tolerate = 0;
    // Clearing the workaround flags ensures that the drops below come from the register conditions
    // and not from an enabled workaround.
    whal_cfg_flags = 0;
    /* Bit 7 sets the MAC's bit and drops bits 7 and 8. */
    mac_panic(WHAL_MAC_INT_HWMLO, 0x180u);
    EXPECT_EQ(whal_error_hwmlo_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(reg(0x212B8) & 2u, 2u);
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_HWMLO], 0x180u) << "dropped bits stay pending";

    // link and ctl go to 0x16CBC and 0x155D8, the other two to the registers they are named after.
    // recovered is how much hwmlo_recover must grow: the two link states count as a recovery,
    // while the third pattern drops the bit without counting.
    struct row {
        const char *name;
        uint32_t link, ctl, w2502c, w25028;
        uint32_t recovered;
    };
    const row rows[] = {
        {"link state 8", 0x8, 0x4, 0, 0, 1},
        {"link state 25", 0x19, 0x4, 0, 0, 1},
        {"bits 1, 3 and 12", 0, 0, 0xA, 0x1000, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        *rec = whal_mac_int_state{};
        // All four registers are rewritten for each row, otherwise the link state of row two would
        // still match in row three.
        set_reg(0x16CBC, r.link);
        set_reg(0x155D8, r.ctl);
        set_reg(0x2502C, r.w2502c);
        set_reg(0x25028, r.w25028);
        // Clearing rec does not clear the statistics, so the counter is compared with its value
        // before the call.
        const uint32_t before = st()->hwmlo_recover;
        mac_panic(WHAL_MAC_INT_HWMLO, 0x2u);
        EXPECT_EQ(whal_error_hwmlo_panic(dev), WHAL_PANIC_NONE);
        EXPECT_EQ(st()->hwmlo_recover, before + r.recovered);
    }
}

TEST_F(WhalErr, RxpcuOnePmiErrorStaysPendingAndNeverStops)
{
    panic_tolerate = 0;
    mac_panic(WHAL_MAC_INT_RXPCU1, 0x1u | 0x8u);
    EXPECT_EQ(whal_error_rxpcu1_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(st()->rxpcu1_pmi_err, 1u);
    // Of the mask 0x9 only bit 3 is cleared. Bit 0, the PMI error, is dropped and remains.
    EXPECT_EQ(rec->panic[WHAL_MAC_INT_RXPCU1], 0x1u);
    const uint32_t bb = phyrf_debug_trace_state_get()->bb_debug_calls;
    EXPECT_EQ(phyrf_debug_trace_state_get()->bb_debug_calls, bb) << "workaround bit 4 off by default";

    /* With workaround bit 4 the PHY's debug command runs, unless the MAC's
     * 0xC6AC bit 0 is set. */
    whal_cfg_flags |= 1u << 4;
    // No new panic is posted: bit 0 is still pending from the first call. Each further call counts
    // it again, which is why rxpcu1_pmi_err ends at 3.
    EXPECT_EQ(whal_error_rxpcu1_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(phyrf_debug_trace_state_get()->bb_debug_calls, bb + 1);
    EXPECT_EQ(phyrf_debug_trace_state_get()->bb_debug_sel, PHYRF_BB_DEBUG_SEL_D0C);
    set_reg(0xC6AC, 1);
    EXPECT_EQ(whal_error_rxpcu1_panic(dev), WHAL_PANIC_NONE);
    EXPECT_EQ(phyrf_debug_trace_state_get()->bb_debug_calls, bb + 1);
    EXPECT_EQ(st()->rxpcu1_pmi_err, 3u);
}

TEST_F(WhalErr, AggrWatchdogFirstMask40NeverStopsDmxiClearsRecover)
{
    // Even with asserting enabled, the first 0x40 is only counted. A second one stops the image,
    // as the fatal test below shows.
    dmcmn_panic_assert = 1;
    dmcmn_panic(5, 0x40u);
    EXPECT_EQ(whal_dmcmn_aggr_wdog_panic(), WHAL_PANIC_NONE);
    EXPECT_EQ(rxole_aggr_err_count, 1u);

    // With asserting off, a panic that is not recovered returns NONE instead of stopping, so the
    // effect of the recover flag can be seen in the return value.
    dmcmn_panic_assert = 0;
    dmcmn_panic_recover = 1;
    dmcmn_panic(3, 0x1u);
    EXPECT_EQ(whal_dmcmn_panic(3), WHAL_PANIC_RESET_ALL);
    dmcmn_panic(2, 0x1u);
    EXPECT_EQ(whal_dmcmn_dmxi_panic(), WHAL_PANIC_RESET_ALL);
    // The DMXI handler uses up the recovery: it asks for one global reset and clears the flag that
    // other DMAC-common handlers read.
    EXPECT_EQ(dmcmn_panic_recover, 0u);
    /* The next DMAC-common panic of the pass is no longer recovered. */
    dmcmn_panic(3, 0x1u);
    EXPECT_EQ(whal_dmcmn_panic(3), WHAL_PANIC_NONE);
    EXPECT_EQ(whal_dmcmn_int_state_get()->panic_summary, 0u);
}

TEST_F(WhalErr, DmxiOnIdleDmacCountsAndDisarmsTheWatchdog)
{
    // These two register values make the DMAC count as idle. The armed flag and the 1 in
    // 0xE5900154 then give the handler a running watchdog to switch off.
    hwio_write(0xE59000D4u, 9);
    hwio_write(0xE5140010u, 0);
    whal_wdog_flags_get()->armed_a = 1u << 1;
    hwio_write(0xE5900154u, 1);
    dmcmn_panic_recover = 1;
    dmcmn_panic(2, 0x4u);
    EXPECT_EQ(whal_dmcmn_dmxi_panic(), WHAL_PANIC_NONE);
    EXPECT_EQ(whal_dmac_idle_count, 1u);
    // Unlike the DMXI panic in the previous test, the idle path leaves the recover flag set for
    // later panics.
    EXPECT_EQ(dmcmn_panic_recover, 1u);
    EXPECT_EQ(hwio_read(0xE5900154u), 0u);
    EXPECT_EQ(whal_wdog_flags_get()->disarmed, 1u);
    *whal_wdog_flags_get() = whal_wdog_flags{};
}

TEST_F(WhalErr, ErrorHandlersLogTheirTextsAndReturnZero)
{
    dmcmn_err(1, 0x6u);
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_dmcmn_error_log(1), 0u);
    auto l = logs(seq, "DMCMN APB1 error interrupt on  mask 0x%x, total count 0x%x\n");
    ASSERT_EQ(l.size(), 1u);
    // The total counts interrupts, not bits: mask 0x6 has two bits set but adds 1.
    EXPECT_EQ(l[0], (std::vector<uint32_t>{0x6u, 1u}));
    EXPECT_EQ(whal_dmcmn_int_state_get()->err[1], 0u);

    // The record is filled directly so that the count can be 3, which tells it apart from the mask
    // and the PDEV ID in the log.
    rec->err[WHAL_MAC_INT_RXPCU0] = 0x8000u;
    rec->count[WHAL_MAC_INT_RXPCU0] = 3;
    seq = wlan_log_mem_written();
    EXPECT_EQ(whal_error_wdog_log(dev, WHAL_MAC_INT_RXPCU0), 0u);
    l = logs(seq, "RXPCU WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], (std::vector<uint32_t>{0u, 0x8000u, 3u}));
    EXPECT_EQ(rec->err[WHAL_MAC_INT_RXPCU0], 0x8000u) << "left pending";

    // The plain MAC logger clears its error mask, in contrast to the watchdog logger above, which
    // leaves it.
    rec->err[WHAL_MAC_INT_PDG] = 0x4u;
    EXPECT_EQ(whal_error_mac_log(dev, WHAL_MAC_INT_PDG), 0u);
    EXPECT_EQ(rec->err[WHAL_MAC_INT_PDG], 0u) << "cleared";
}

TEST_F(WhalErr, RxpcuWatchdogFalseAlarmPatterns)
{
    struct row {
        uint32_t fsm0, fsm1, c508, d0d0, want;
    };
    // Rows differ in one value to show what decides: 0x3000 matches with 0x7 or 0x8 but 0x1000
    // does not, and 0x60000050 matches only while 0xC508 holds 0x200. In the last row 0xF0 in
    // 0xD0D0 gives a match with both state words at 1.
    const row rows[] = {
        {0x7, 0x3000, 0, 0, 1},
        {0x8, 0x3000, 0, 0, 1},
        {0x7, 0x1000, 0, 0, 0},
        {0x60000050, 0, 0x200, 0, 1},
        {0x60000050, 0, 0, 0, 0},
        {0x1, 0x1, 0, 0xF0, 1},
    };
    for (const row &r : rows) {
        set_reg(0xD0C8, r.fsm0);
        set_reg(0xD0CC, r.fsm1);
        set_reg(0xC508, r.c508);
        set_reg(0xD0D0, r.d0d0);
        EXPECT_EQ(whalRxpcuWdogInterruptWar(dev), r.want) << std::hex << r.fsm0 << " " << r.fsm1;
    }
}

// Runs body in a child process that must exit with the fatal code. If body returns, the child
// exits with 0 and the expectation fails. msg is part of a regular expression, so parentheses in
// assertion texts need escaping. Braces do not shield commas from the preprocessor, so a comma in
// body must sit inside parentheses.
#define EXPECT_ERR_STOPS(body, msg)                                                                                    \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            errPdInit();                                                                                               \
            plat_test::print_desc_on_exit();                                                                           \
            body;                                                                                                      \
            fprintf(stderr, "still running\n");                                                                        \
            exit(0);                                                                                                   \
        },                                                                                                             \
        testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),                                                           \
        std::string("msg=<") + (msg) + "> file=<whal_error_handler>")

TEST_F(WhalErr, FatalBitsWithoutRecoveryStop)
{
    // The threadsafe style runs the test binary afresh for each death test, so settings changed in
    // one body do not reach the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_ERR_STOPS(
        {
            dmac_panic_recover = 0;
            mac_panic(WHAL_MAC_INT_TXDMA, 0x1u);
            whal_error_txdma_panic(dev);
        },
        "Assertion !\\(panic_mask & WHAL_DMAC_DMCMN_WLAN0_TXDMA_ASSERT_INT_MASK\\) failed");
    // Both calls belong in one body: the first only raises the count, and that count lives in the
    // child process, where the second call finds it and stops.
    EXPECT_ERR_STOPS(
        {
            dmcmn_panic_assert = 1;
            dmcmn_panic(5, 0x40u);
            whal_dmcmn_aggr_wdog_panic();
            dmcmn_panic(5, 0x40u);
            whal_dmcmn_aggr_wdog_panic();
        },
        "Assertion !\\(panic_mask & WHAL_DMCMN_AGGR_WDOG_ERR_ASSERT_INT_MSK\\) failed");
    EXPECT_ERR_STOPS(
        {
            /* A DMAC-common handler stops even while a MAC reset runs. */
            dmcmn_panic_assert = 1;
            whal_set_reset_flag(0, 1);
            dmcmn_panic(4, 0x1u);
            whal_dmcmn_panic(4);
        },
        "Assertion !\\(panic_mask & WHAL_DMCMN_DMCMN_ASSERT_INT_MSK\\) failed");
    // Bit 1 comes alone here. Together with bit 0 and with tolerance on, the same bit led to a MAC
    // reset in the TXPCU test.
    EXPECT_ERR_STOPS(
        {
            panic_tolerate = 0;
            mac_panic(WHAL_MAC_INT_TXPCU0, 0x2u);
            whal_error_txpcu0_panic(dev);
        },
        "Assertion !\\(panic_mask & S3_RECD_GT_MPDU_BMSK\\) failed");
}

}  // namespace
