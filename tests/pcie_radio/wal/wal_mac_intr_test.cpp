// The WAL's UMAC interrupt handlers over the MAC layer's summary: each
// fatal source logged by name with its bits and count and cleared, the
// stop-on-fatal setting ending the image, REO3's state-word case, injected
// fatal bits processed without a handler's fatal result; and the full
// reset's band choice.
#include <gtest/gtest.h>

#include <unistd.h>

#include "chips/pcie/coex.h"
#include "chips/pcie/mac_timing.h"
#include "chips/pcie/umac.h"
#include "hw/hw_chip.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_attach.h"

namespace {

// Each test starts with every source's status and enable word and the summary at zero, so a
// handler finds only what raise() set. Tests that walk rows call SetUp() again for a fresh start,
// which also replaces ctx and mark.
struct WalUmacIntr : pcie_attach::Attach {
    whal_umac_intr_ctx *ctx = nullptr;
    uint32_t mark = 0;
    void SetUp() override
    {
        pcie_attach::Attach::SetUp();
        whal_umac_intr_forget();
        wal_mac_intr_forget();
        whal_intr_trace.evt_trace_umac_on = 0;
        whal_intr_attach();
        ctx = whal_umac_intr_ctx_get();
        for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++) {
            hw_chip::reg_write(UMAC_SRC_STATUS + 4 * k, 0);
            hw_chip::reg_write(UMAC_SRC_ENABLE + 4 * k, 0);
        }
        hw_chip::reg_write(UMAC_SUMMARY, 0);
        // Taken last, so lines logged during the attach never count as a handler's.
        mark = pcie_log::mark();
    }
    void TearDown() override
    {
        whal_umac_intr_forget();
        wal_mac_intr_forget();
        pcie_attach::Attach::TearDown();
    }
    // The summary bit is ORed in, so sources add up: raising 12 and then 13 leaves 0x3000 pending.
    // Enabling all 32 bits keeps the enable word from masking a row's status.
    static void raise(uint32_t k, uint32_t status)
    {
        hw_chip::reg_write(UMAC_SRC_STATUS + 4 * k, status);
        hw_chip::reg_write(UMAC_SRC_ENABLE + 4 * k, 0xFFFFFFFFu);
        hw_chip::reg_write(UMAC_SUMMARY, hw_chip::reg_read(UMAC_SUMMARY) | 1u << k);
    }
};

TEST_F(WalUmacIntr, FatalSourcesAreLoggedByNameAndClearedWhenNotStopping)
{
    struct row {
        uint32_t group, k, status;
        const char *fmt;
        uint32_t bits;
    } const rows[] = {
        {WAL_UMAC_MISC, 16, 0x2, "GXI panic interrupt mask : 0x%x, total count 0x%x\n", 0x2},
        {WAL_UMAC_MISC, 5, 0x3, "WBM2 panic interrupt mask : 0x%x, total count 0x%x\n", 0x3},
        {WAL_UMAC_TQM, 13, 0x1, "TQM0 panic interrupt mask : 0x%x, total count 0x%x\n", 0x1},
        {WAL_UMAC_TCL, 11, 0x4, "TCL0 panic interrupt mask : 0x%x, total count 0x%x\n", 0x4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.fmt);
        // Starts the counts again; without it the total of 1 expected below would hold for the
        // first row at most.
        SetUp();
        // Has to follow SetUp(): the stop test leaves this word as the fixture has it, and there a
        // fatal source ends the image.
        wal_umac_stop_on_fatal = 0;
        raise(r.k, r.status);
        EXPECT_EQ(wal_umac_intr_hdlr(r.group, r.k), 2u);
        const auto lines = pcie_log::find(mark, r.fmt);
        ASSERT_EQ(lines.size(), 1u);
        // The total counts interrupts, not bits: WBM2's status 0x3 has two bits set and still logs
        // a count of 1.
        EXPECT_EQ(lines[0].args, (std::vector<uint32_t>{r.bits, 1u}));
        EXPECT_EQ(ctx->fatal_bits[r.k], 0u);
        EXPECT_EQ(ctx->fatal_sources, 0u);
    }
}

TEST_F(WalUmacIntr, TheInterruptRunsEveryGroupWithASourceInTheSummary)
{
    // Whether a source is fatal depends on the bit: 13 is fatal with 0x1 but not with 0x100000,
    // and 16 with 0x2 but not with 0x1.
    struct row {
        uint32_t k, status;
    } const rows[] = {{12, 0x2}, {13, 0x100000}, {6, 0x1}, {16, 0x1}};
    for (const row &r : rows)
        raise(r.k, r.status);
    wal_umac_stop_on_fatal = 0;
    EXPECT_EQ(wal_umac_intr_dispatch(), 0u);
    for (const row &r : rows) {
        SCOPED_TRACE(r.k);
        EXPECT_EQ(ctx->count[r.k], 1u);
        EXPECT_EQ(ctx->status_bits[r.k], r.status);
    }
    EXPECT_EQ(ctx->fatal_sources, 0u);
    EXPECT_TRUE(pcie_log::since(mark).empty()) << "no fatal line without fatal bits";

    SetUp();
    wal_umac_stop_on_fatal = 0;
    raise(11, 0x4);
    // The dispatcher returns 0 even after a fatal source, while the handler called directly
    // returns 2.
    EXPECT_EQ(wal_umac_intr_dispatch(), 0u);
    EXPECT_EQ(pcie_log::find(mark, "TCL0 panic interrupt mask : 0x%x, total count 0x%x\n").size(), 1u);
    EXPECT_EQ(ctx->count[6], 0u) << "a group without a source is not run";

    SetUp();
    // Drops SetUp()'s own zeroing of the status words from the log, which would otherwise look
    // like handlers clearing their sources.
    hw_model::write_log_clear();
    EXPECT_EQ(wal_umac_intr_dispatch(), 0u) << "an empty summary runs nothing";
    for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++)
        EXPECT_TRUE(pcie_attach::chip_writes_to(UMAC_SRC_STATUS + 4 * k).empty()) << k;
}

// Stop-on-fatal is left as the fixture has it, so returning at all shows that this bit is exempt.
// The handler still returns 2, as for a fatal source.
TEST_F(WalUmacIntr, Reo3StateBitIsLoggedAndCountedNotStopped)
{
    hw_chip::reg_write(UMAC_REO_SM_IX2, 0xBEEF);
    raise(9, 0x8);
    EXPECT_EQ(wal_umac_intr_hdlr(WAL_UMAC_MISC, 9), 2u);
    const auto sm = pcie_log::find(mark, "SM_IX_2 value:%x");
    ASSERT_EQ(sm.size(), 1u);
    EXPECT_EQ(sm[0].args, (std::vector<uint32_t>{0xBEEFu}));
    EXPECT_EQ(wal_umac_reo3_sm_count(), 1u);
    EXPECT_EQ(ctx->fatal_bits[9], 0u);
}

TEST_F(WalUmacIntr, InjectedFatalBitsAreProcessedWithoutAHandlerResult)
{
    wal_umac_stop_on_fatal = 0;
    whal_intr_debug.flags |= WHAL_INTR_DBG_INJECT;
    whal_umac_intr_inject(1u << 14, 0x800);
    // Source 0 was never raised, hence the result 0; the line logged belongs to source 14, which
    // only the injection names.
    EXPECT_EQ(wal_umac_intr_hdlr(WAL_UMAC_MISC, 0), 0u);
    EXPECT_EQ(pcie_log::find(mark, "TQM1 panic interrupt mask : 0x%x, total count 0x%x\n").size(), 1u);
    EXPECT_EQ(ctx->fatal_bits[14], 0u);
    whal_intr_debug.flags &= ~WHAL_INTR_DBG_INJECT;
    whal_umac_intr_inject(1u << 14, 0x800);
    EXPECT_EQ(wal_umac_intr_hdlr(WAL_UMAC_MISC, 0), 0u);
    // The mark has not moved, so still one line in total means the second injection, made with the
    // debug flag off, was ignored.
    EXPECT_EQ(pcie_log::find(mark, "TQM1 panic interrupt mask : 0x%x, total count 0x%x\n").size(), 1u);
}

using WalUmacIntrStop = WalUmacIntr;

TEST_F(WalUmacIntrStop, AFatalTqmSourceStopsTheImageUnderStopOnFatal)
{
    heap_test::fatal_stop s = pcie_test::fatal_child(
        [&] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            // Raised inside the callback together with the handler call, which is expected to
            // assert and not return.
            raise(15, 0x2000);
            pcie_assert::print_on_assert();
            (void)wal_umac_intr_hdlr(WAL_UMAC_TQM, 15);
        },
        pcie_assert::asserted("whal_debug", "whal_debug_test_panic", 6148));
    pcie_assert::expect_assert_stop(s, 6148);
}

TEST_F(WalUmacIntr, FullResetPicksTheBandByChannel)
{
    // The band changes at exactly 3000 MHz: 2999 still gets the 2.4 GHz SIFS of 10, 3000 already
    // the 5 GHz one of 16.
    struct row {
        uint32_t mhz, sifs;
    } const rows[] = {{2412, 10}, {2999, 10}, {3000, 16}, {5180, 16}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.mhz);
        // Zeroed for each row, so a SIFS left by the row before cannot pass for this one's.
        whal_timing_params rec{};
        EXPECT_EQ(whal_reset_full(whal_default_dev()->base, r.mhz, &rec), 1);
        EXPECT_EQ(rec.w[1], r.sifs);
    }
    wal_dev_reset_capture(nullptr, 6);
    EXPECT_EQ(wal_dev_reset_req()->requests, 1u);
    EXPECT_EQ(wal_dev_reset_req()->last_reason, 6u);
}

}  // namespace
