// MAC interrupt collection through the model's interrupt families: the
// DMAC and UMAC collectors, the accessors, the enables and disables, the
// UMAC start values and the trace gating.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/whal_intr_fixture.h"

namespace {

using namespace whal_intr_test;
using whal_hwsch_test::rd32;

// The tests read and write one shared interrupt record through `rec`, and reach the model's
// registers through the bases kD0, kDC and kU.
class WhalIntr : public IntrFixture {};

// Each row empties the record, raises one status word and hands the collector the live summary, so
// a row sees its own source and nothing left over from the row before.
TEST_F(WhalIntr, DmacCollectorSplitsErrorAndPanicBitsAndAcknowledges)
{
    // The pending word says what kind of work was found, not which source raised it: bit 31 when
    // an error was recorded, bit 9 when a panic was, bit 29 for RXDMA bit 6, which is recorded as
    // neither.
    struct row {
        const char *name;
        uint32_t status_off; /* in the DMAC instance */
        uint32_t status;
        uint32_t id;
        uint32_t err;
        uint32_t panic;
        uint32_t pending;
    };
    // Errors and panics are picked from the same status word by separate masks, so one bit can
    // land in both. The crypto row raises 0x120 and finds 0x120 in each word. The dest ring row
    // raises 0xF and finds 0xC in each, so bits 0 and 1 are acknowledged without a record.
    const row rows[] = {
        /* An error-only TXDMA bit: outside the panic bits 0xF1D. */
        {"txdma error only", 0x24, 0x00020000u, WHAL_MAC_INT_TXDMA, 0x00020000u, 0, 1u << 31},
        /* Bit 1 of TXDMA is in neither mask: acknowledged, nothing recorded. */
        {"txdma bit 1", 0x24, 0x00000002u, WHAL_MAC_INT_TXDMA, 0, 0, 0},
        {"crypto both", 0x2C, 0x0120u, WHAL_MAC_INT_CRYPTO, 0x0120u, 0x0120u, (1u << 31) | (1u << 9)},
        {"rxdma bit 6", 0x34, 0x0040u, WHAL_MAC_INT_RXDMA, 0, 0, 1u << 29},
        {"rxole wlan0 error", 0x30, 0x0100u, WHAL_MAC_INT_RXOLE, 0x0100u, 0, 1u << 31},
        {"dest ring", 0x3C, 0x000Fu, WHAL_MAC_INT_RXDMA_DST_RNG, 0x000Cu, 0x000Cu, (1u << 31) | (1u << 9)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        *rec = whal_mac_int_state{};
        open_dmac0();
        ASSERT_TRUE(hw_model::raise(kD0 + r.status_off, r.status));
        uint32_t pending = 0;
        whal_dmac_intr_collect(dev, &pending, dmac0_summary());
        EXPECT_EQ(pending, r.pending);
        uint32_t err = 0, panic = 0;
        whal_mac_err_get(dev, r.id, &err);
        whal_mac_panic_get(dev, r.id, &panic);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(panic, r.panic);
        // The summaries have one bit per source id, set only if something was recorded. The count
        // rises once per collection with an error, not once per bit: the crypto row has two error
        // bits and a count of 1.
        EXPECT_EQ(rec->err_summary, r.err ? 1u << r.id : 0u);
        EXPECT_EQ(rec->panic_summary, r.panic ? 1u << r.id : 0u);
        EXPECT_EQ(rec->count[r.id], r.err ? 1u : 0u);
        EXPECT_EQ(hw_model::peek(kD0 + r.status_off), 0u) << "status acknowledged";
        EXPECT_EQ(hwio_read(kD0 + WHAL_DMAC_INTR_SUMMARY), 0u);
    }
}

// The summary argument decides which sources are read, so a caller can collect a part and leave
// the rest pending in the hardware.
TEST_F(WhalIntr, DmacCollectorReadsOnlySummarisedSourcesAndKeepsTotals)
{
    open_dmac0();
    hw_model::raise(kD0 + 0x2C, 0x0001u);     /* CRYPTO error */
    hw_model::raise(kD0 + 0x24, 0x00020000u); /* TXDMA error */
    uint32_t pending = 0;
    /* Only the CRYPTO summary bit handed in: TXDMA stays untouched. */
    whal_dmac_intr_collect(dev, &pending, 1u << 2);
    // Bit 2 of the summary stands for CRYPTO alone. The TXDMA status must survive this call, or
    // its error would be acknowledged without ever being recorded.
    EXPECT_EQ(rec->err[WHAL_MAC_INT_CRYPTO], 1u);
    EXPECT_EQ(rec->err[WHAL_MAC_INT_TXDMA], 0u);
    EXPECT_EQ(hw_model::peek(kD0 + 0x24), 0x00020000u);

    /* A handler clears the pending word; totals and counts stay. */
    whal_mac_err_clear(dev, WHAL_MAC_INT_CRYPTO, 1u);
    hw_model::raise(kD0 + 0x2C, 0x0002u);
    whal_dmac_intr_collect(dev, &pending, dmac0_summary());
    EXPECT_EQ(rec->err[WHAL_MAC_INT_CRYPTO], 2u);
    // The total gathers bits across collections: 1 from the first and 2 from the second give 3,
    // while the error word holds just 2 because bit 0 was cleared in between.
    EXPECT_EQ(rec->total[WHAL_MAC_INT_CRYPTO], 3u);
    EXPECT_EQ(rec->count[WHAL_MAC_INT_CRYPTO], 2u);
    // TXDMA shows up here because the second call was given the live summary, which still carried
    // the status left over from the first.
    EXPECT_EQ(rec->total_summary, (1u << WHAL_MAC_INT_CRYPTO) | (1u << WHAL_MAC_INT_TXDMA));
}

// The id passed in is not the one the result is stored under: a call with the APB id records WBM0,
// and a call with the GXI id records REO0.
TEST_F(WhalIntr, UmacCollectorRecordsWbm0AndReturnsTwoOnPanic)
{
    whal_umac_intr_init();
    const uint32_t wbm0 = kU + 0x40;
    ASSERT_TRUE(hw_model::raise(wbm0, 0x00000401u));
    EXPECT_EQ(whal_umac_intr_collect(WHAL_INT_ID_APB), 2u);
    // Fetched once and read again after later collections, so the pointer has to lead to the live
    // record and not to a snapshot.
    const whal_umac_int_state *u = whal_umac_int_state_get();
    EXPECT_EQ(u->err[WHAL_INT_ID_WBM0], 0x401u);
    // Of the raised 0x401, bit 0 is a panic bit and bit 10 is an error only. One panic bit is
    // enough for the return value 2.
    EXPECT_EQ(u->panic[WHAL_INT_ID_WBM0], 0x001u);
    EXPECT_EQ(u->count[WHAL_INT_ID_WBM0], 1u);
    EXPECT_EQ(hw_model::peek(wbm0), 0u);

    /* An error-only source (REO0) records and returns 0; the TCL and TQM
     * groups have their own collectors. */
    hw_model::raise(kU + 0x4C, 0x3u);
    hw_model::raise(kU + 0x60, 0x1u); /* TCL0 */
    EXPECT_EQ(whal_umac_intr_collect(WHAL_INT_ID_GXI), 0u);
    EXPECT_EQ(u->err[WHAL_INT_ID_REO0], 0x3u);
    // TCL0 was raised together with REO0, yet the general collector leaves it pending. The TCL
    // collector below then finds it and returns 2.
    EXPECT_EQ(u->err[WHAL_INT_ID_TCL0], 0u);
    EXPECT_EQ(whal_umac_tcl_intr_collect(), 2u);
    EXPECT_EQ(u->panic[WHAL_INT_ID_TCL0], 0x1u);
    // Passing all ones makes the function return its whole panic mask for that source; MEM has no
    // panic bits.
    EXPECT_EQ(whal_umac_panic_bits(WHAL_INT_ID_TQM0, 0xFFFFFFFFu), 0x0002EFFFu);
    EXPECT_EQ(whal_umac_panic_bits(WHAL_INT_ID_MEM, 0xFFFFFFFFu), 0u);
}

TEST_F(WhalIntr, UmacInitWritesSummaryEnableAndStartValues)
{
    whal_umac_intr_init();
    // Bits 0 to 17 are set except bit 1.
    EXPECT_EQ(hwio_read(kU + WHAL_UMAC_INTR_SUMMARY_ENABLE), 0x0003FFFDu);
    EXPECT_EQ(hwio_read(kU + 0x40 + WHAL_UMAC_INTR_ENABLE_DIST), 0xFFFFFFFFu); /* WBM0 */
    // REO2 starts with bit 7 off, unlike WBM0, which starts with every bit on.
    EXPECT_EQ(hwio_read(kU + 0x54 + WHAL_UMAC_INTR_ENABLE_DIST), 0xFFFFFF7Fu); /* REO2 */
    EXPECT_EQ(whal_umac_int_state_get()->enable, 0x0003FFFDu);
}

// Request bit 31 alone has to open a fixed set of source enables as well as both summary enables,
// since a source reaches the summary's reader only if both levels let it through.
TEST_F(WhalIntr, EnableAllErrorsWritesTheEnablesAndSummaryEnable)
{
    const uint32_t W = WHAL_PMAC0_REGS;
    whal_intr_enable(dev, 1u << 31);
    EXPECT_EQ(hwio_read(W + WHAL_PMCMN_SUMMARY_ENABLE), 0x4DCE8u);
    EXPECT_EQ(hwio_read(kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE), 0x1Fu);
    // The value 0x480 at offset 0x58 lacks 0x40, the RXDMA bit 6 enable: that bit is not part of
    // the error set and has its own request, bit 29.
    const std::pair<uint32_t, uint32_t> enables[] = {
        {kD0 + 0x48, 0x2FFFDu},
        {kD0 + 0x4C, 0x105u},
        {kD0 + 0x50, 0x16Fu},
        {kD0 + 0x54, 0x148u},
        {kD0 + 0x58, 0x480u},
        {W + 0x910C, 0x100000DBu},
        {W + 0x9114, 0x80038000u},
        {W + 0x9118, 0x00010001u},
        {W + 0x911C, 0x2015u},
        {W + 0x9120, 0xFFFFFFFFu},
        {W + 0x9124, 0xFFFFFFFFu},
        {W + 0x9128, 0x444C7FE7u},
        {W + 0x912C, 0xF0u},
        {W + 0x9130, 3u},
        {W + 0x9150, 0x182u},
        {W + 0x9148, 0x1C7u},
    };
    for (const auto &e : enables)
        EXPECT_EQ(hwio_read(e.first), e.second) << std::hex << e.first;
    EXPECT_EQ(rec->requested, 1u << 31);
    EXPECT_EQ(rec->pmcmn_enable, 0x4DCE8u);

    /* Now a TXPCU0 source raises the MAC's summary. */
    hw_model::mac_intr_raise_block(0, 3, 0x1u);
    // Bit 3 is one of the bits in 0x4DCE8, so the raised source remains after masking with the
    // summary enable.
    EXPECT_EQ(hwio_read(W + WHAL_PMCMN_SUMMARY) & hwio_read(W + WHAL_PMCMN_SUMMARY_ENABLE), 1u << 3);

    /* Disabling bit 31 rewrites the two summary enables and nothing else. */
    hw_model::write_log_clear();
    whal_intr_disable(dev, 1u << 31);
    const std::vector<hw_model::hw_write> log = hw_model::write_log();
    const std::vector<hw_model::hw_write> want = {{W + WHAL_PMCMN_SUMMARY_ENABLE, 0x4DCE8u},
                                                  {kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE, 0x1Fu}};
    // The whole log is compared, so an extra write or a changed order fails too. Both values equal
    // those written by the enable.
    EXPECT_EQ(log, want);
    EXPECT_EQ(rec->requested, 0u);
}

// Several request bits can share an enable word, and a summary bit may go only when no request
// needs its word any longer.
TEST_F(WhalIntr, RequestGroupsWriteTheirWordsAndDisableUndoesThem)
{
    const uint32_t W = WHAL_PMAC0_REGS;
    /* Bit 21 (word N bit 20), bit 6 and bit 17 (RXPCU0 word bits 0 and 21),
     * bit 30. */
    const uint32_t req = (1u << 21) | (1u << 6) | (1u << 17) | (1u << 30);
    whal_intr_enable(dev, req);
    EXPECT_EQ(hwio_read(W + 0x9124), 1u << 20);
    EXPECT_EQ(hwio_read(W + 0x9114), (1u << 0) | (1u << 21));
    EXPECT_EQ(hwio_read(W + 0x9118), 0x00010001u);
    EXPECT_EQ(hwio_read(W + 0x9134), 1u);
    // Summary bit 9 belongs to the word at 0x9124, bit 5 to RXPCU0 and bit 13 to the word at
    // 0x9134, which request bit 30 switched on.
    EXPECT_EQ(hwio_read(W + WHAL_PMCMN_SUMMARY_ENABLE), (1u << 9) | (1u << 5) | (1u << 13));

    whal_intr_disable(dev, (1u << 21) | (1u << 30));
    EXPECT_EQ(hwio_read(W + 0x9124), 0u);
    EXPECT_EQ(hwio_read(W + 0x9134), 0u);
    /* Summary bit 9 goes once its enable word is empty; 5 stays for the
     * RXPCU0 requests still on. */
    EXPECT_EQ(hwio_read(W + WHAL_PMCMN_SUMMARY_ENABLE), 1u << 5);
    EXPECT_EQ(rec->requested, (1u << 6) | (1u << 17));

    /* A restore without clearing applies what is still requested; with
     * clear the record empties and the summary enables go to 0. */
    hwio_write(W + 0x9114, 0);
    whal_intr_restore(dev, 0);
    // The word was zeroed by hand above, so its value can only have been rebuilt from the recorded
    // requests 6 and 17.
    EXPECT_EQ(hwio_read(W + 0x9114), (1u << 0) | (1u << 21));
    whal_intr_restore(dev, 1);
    EXPECT_EQ(rec->requested, 0u);
    EXPECT_EQ(hwio_read(W + WHAL_PMCMN_SUMMARY_ENABLE), 0u);
}

TEST_F(WhalIntr, DmacAndTransmitRequestsAndTheirDisables)
{
    const uint32_t W = WHAL_PMAC0_REGS;
    const uint32_t req = (1u << 29) | (1u << 1) | (1u << 2);
    whal_intr_enable(dev, req);
    // Request bit 29 turns into bit 6 of the RXDMA enable and bit 4 of the DMAC summary enable.
    EXPECT_EQ(hwio_read(kD0 + 0x58) & 0x40u, 0x40u);
    EXPECT_EQ(hwio_read(kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE), 1u << 4);
    EXPECT_EQ(hwio_read(W + 0x925C) & 3u, 3u);
    EXPECT_EQ(hwio_read(W + 0x178B8), 0xFFFFFF1Du);
    EXPECT_EQ(hwio_read(kDC + 0x70) & 1u, 1u) << "WLAN0's bit";
    EXPECT_EQ(hwio_read(kD0 + 0x78), 0x54u);

    // Cleared so that the log holds the writes of the disable alone; its acknowledgements can be
    // seen nowhere else.
    hw_model::write_log_clear();
    whal_intr_disable(dev, req);
    EXPECT_EQ(hwio_read(kD0 + 0x58) & 0x40u, 0u);
    EXPECT_EQ(hwio_read(W + 0x925C), 0u);
    EXPECT_EQ(hwio_read(kDC + 0x70) & 1u, 0u);
    EXPECT_EQ(hwio_read(kD0 + 0x78), 0u);
    const std::vector<hw_model::hw_write> log = hw_model::write_log();
    // Searches for an exact address and value anywhere in the log. No status was raised here, so
    // reading the status registers back could not show whether an acknowledgement was written.
    auto wrote = [&](uint32_t a, uint32_t v) {
        return std::find(log.begin(), log.end(), hw_model::hw_write{a, v}) != log.end();
    };
    EXPECT_TRUE(wrote(kD0 + 0x34, 0x40u)) << "RXDMA bit 6 acknowledged";
    EXPECT_TRUE(wrote(W + 0x9258, 3u));
    EXPECT_TRUE(wrote(kD0 + 0x74, 0x54u));
    EXPECT_EQ(rec->requested, 0u);
}

// The trace settings may suppress trace records but must never affect what the interrupt record
// stores.
TEST_F(WhalIntr, TraceGatingLeavesTheRecordFilled)
{
    open_dmac0();
    // The low five bits of the current thread's id go into bits 8 to 12 of the record code, so the
    // code has to be built at run time.
    const uint32_t code = 0x1000Fu | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    struct row {
        const char *name;
        uint8_t mac_enable;
        uint8_t panic_enable;
        uint32_t bits_mask;
        uint32_t traces; /* of the CRYPTO error + panic pair */
    };
    // With everything on, status 0x120 gives two traces, one for the error and one for the panic.
    // The mask 0x1 shares no bit with 0x120, so neither is written.
    const row rows[] = {
        {"all on", 1, 1, 0xFFFFFFFFu, 2},
        {"MAC byte 0", 0, 1, 0xFFFFFFFFu, 0},
        {"panic kind off", 1, 0, 0xFFFFFFFFu, 1},
        {"bits mask misses", 1, 1, 0x1u, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        *rec = whal_mac_int_state{};
        // Emptying the record also zeroed its enable word, so it is set again before the source is
        // raised.
        rec->dmac_enable = 0x7F;
        // Starting from the saved settings lets each row differ in just the three fields it sets.
        g_whal_intr_trace_cfg = trace_cfg_saved;
        g_whal_intr_trace_cfg.mac_enable[0] = r.mac_enable;
        g_whal_intr_trace_cfg.panic_enable = r.panic_enable;
        g_whal_intr_trace_cfg.bits_mask = r.bits_mask;
        const uint32_t before = trace_cnt();
        hw_model::raise(kD0 + 0x2C, 0x0120u);
        uint32_t pending = 0;
        whal_dmac_intr_collect(dev, &pending, dmac0_summary());
        EXPECT_EQ(rec->err[WHAL_MAC_INT_CRYPTO], 0x120u);
        EXPECT_EQ(rec->panic[WHAL_MAC_INT_CRYPTO], 0x120u);
        EXPECT_EQ(trace_count(before, code), r.traces);
    }
}

TEST_F(WhalIntr, TraceRecordCarriesTimeIdBitsCountAndKind)
{
    open_dmac0();
    const uint32_t before = trace_cnt();
    // CRYPTO bit 0 is an error but not a panic, so exactly one trace record follows.
    hw_model::raise(kD0 + 0x2C, 0x0001u);
    uint32_t pending = 0;
    whal_dmac_intr_collect(dev, &pending, dmac0_summary());
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_EQ(c->wr_cnt, before + 1);
    // The write count keeps running while the records form a ring, so the new record's slot is the
    // earlier count modulo the number of records.
    const uint8_t *r = c->recs + (before % c->num_recs) * c->rec_size;
    EXPECT_EQ(rd32(r + 4), 0x1000Fu | (cmnos_thread_get_current_id() & 0x1Fu) << 8);
    /* Payload: time (u64), source id, bits, error count, 1 for an error. */
    const uint64_t t = (uint64_t)rd32(r + 12) << 32 | rd32(r + 8);
    EXPECT_LE(t, cmnos_time_us());
    EXPECT_EQ(rd32(r + 16), WHAL_MAC_INT_CRYPTO);
    EXPECT_EQ(rd32(r + 20), 0x1u);
    EXPECT_EQ(rd32(r + 24), 1u);
    EXPECT_EQ(rd32(r + 28), 1u);
}

TEST(WhalIntrDeathTest, AccessorOutsideTheFamilyStops)
{
    // In this style the child process runs the test binary afresh, so each statement below does
    // its own set-up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Id 28 lies outside the family. The message and exit(0) are reached only if the accessor
    // returns, and the exit code then fails the test.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            cmnos_allocram_arena_set(
                CMNOS_ALLOCRAM_SOC_ARENA, whal_hwsch_test::g_mem, 64 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
            whal_intr_forget();
            whal_intr_attach();
            whal_dev d{};
            uint32_t out = 0;
            whal_mac_panic_get(&d, 28, &out);
            fprintf(stderr, "still running\n");
            exit(0);
        },
        testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion 0 failed> file=<whal_interrupt>");
    // The TQM ids are refused by the general collector. This child sets up no arena and attaches
    // nothing, so the id has to be checked before any of that is needed.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            whal_umac_intr_collect(WHAL_INT_ID_TQM1);
            exit(0);
        },
        testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion !\\(\\(WHAL_INT_ID_TQM0 == umac_int_id\\) \\|\\| \\(WHAL_INT_ID_TQM1 == umac_int_id\\) \\|\\| "
        "\\(WHAL_INT_ID_TQM2 == umac_int_id\\)\\) failed> file=<whal_interrupt>");
}

}  // namespace
