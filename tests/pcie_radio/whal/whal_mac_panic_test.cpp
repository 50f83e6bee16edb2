// The MAC blocks' panic and error handlers: what each block's handler
// counts, captures and answers under the panic settings, the trace modes
// of the policy, the bits left in the block's slot, the slot accessors'
// refusals and the TXPCU debug line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "chips/pcie/mac.h"
#include "chips/pcie/mac_recovery.h"
#include "chips/pcie/qdss.h"
#include "chips/pcie/umac.h"
#include "pcie_radio/phyrf/phyrf_debug.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_mac_blk.h"

namespace {

using Handler = uint32_t (*)(whal_dev *);

// Lower-case digits with no prefix or padding, as %x prints them in a log line. Eight digits and
// the terminator fit easily in the 16 bytes.
std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}

// Adds a filter over the marker register to the shared block fixture, whose pend, counted and
// errors the tests use to raise bits and read back the effects.
struct MacPanic : pcie_mac_blk::Blocks {
    /* The marker register's writes of code. */
    static std::vector<uint32_t> markers(uint32_t code)
    {
        std::vector<uint32_t> out;
        // Captures and trace triggers share this one register and differ by their code field, so
        // counting all its writes would mix them. The values come back in the order written.
        for (uint32_t w : pcie_mac::writes_to(MAC_DBG_MARKER))
            if ((w >> MAC_DBG_MARKER_CODE_SHIFT & 0x3Fu) == code)
                out.push_back(w & MAC_DBG_MARKER_VALUE);
        return out;
    }
};

struct settings {
    uint32_t reset_on_panic, reset_on_hang, escalate;
};
// Each set isolates one switch of the policy, so a row's result can be put down to that switch.
// kNone shows what a handler does without any of them.
constexpr settings kDefault{1, 1, 1}, kNone{0, 0, 0}, kEscalate{0, 0, 1}, kHangOnly{0, 1, 0};

struct reg_val {
    uint32_t off, value;
};

// One run of a handler: the pending bits of block id, the policy and registers it meets, and all
// the effects expected of it. Fields left at zero or null are checked too, as effects that must
// not happen.
struct panic_case {
    const char *name;
    Handler run;
    uint32_t id, mask;
    settings cfg;
    std::vector<reg_val> regs;
    // A non-zero value can change the answer: TXPCU bit 4 gives 5 instead of 1, and PDG's bit 4
    // gives 0 although escalation is on.
    uint32_t held; /* the reset context's saved timer slot 1 */
    uint32_t result;
    // A pointer to member lets a row name its counter. The total that follows catches the others:
    // TXPCU bit 0 under reset-on-panic expects 1 here but 2 in all, so a second counter moves with
    // it.
    uint32_t whal_mac_stats::*counter; /* the one counter counted, or null */
    uint32_t counted;                  /* all counters together */
    int capture;                       /* the capture code, -1 none */
    uint32_t errors;                   /* error-path records */
    uint32_t left;                     /* the block's slot afterwards */
    bool txpcu_recovers = false;       /* the TXPCU's debug byte flags it */
};

uint32_t txdma(whal_dev *d) { return whalProcessTxdmaPanicInt(d); }
// The wrappers give all handlers one signature for the table. This one also fixes the form
// argument at 2, the form that goes with block id 21.
uint32_t rxdma_dst(whal_dev *d) { return whalProcessRxdmaPanicInt(d, 2); }
uint32_t txpcu(whal_dev *d) { return whalProcessTxpcuPanicInt(d); }
uint32_t rxpcu0(whal_dev *d) { return whalProcessRxpcu0PanicInt(d); }
uint32_t rxpcu1(whal_dev *d) { return whalProcessRxpcu1PanicInt(d); }
uint32_t pdg(whal_dev *d) { return whalProcessPdgPanicInt(d); }
uint32_t hwsch(whal_dev *d) { return whalProcessHwschPanicInt(d); }
uint32_t mxi(whal_dev *d) { return whalProcessMxiPanicInt(d); }
uint32_t ampi(whal_dev *d) { return whalProcessAmpiPanicInt(d); }
uint32_t rxole(whal_dev *d) { return whalProcessRxolePanicInt(d); }
uint32_t sfm(whal_dev *d) { return whalProcessSfmPanicInt(d); }
uint32_t mcmn(whal_dev *d) { return whalProcessMcmnPanicInt(d); }

// This state alone is not enough: the handler takes the TXPCU as recovering only when the debug
// byte flags it as well, which txpcu_recovers arranges in the model.
const reg_val kTxpcuRecovers[] = {{MAC_TXPCU_STATE, MAC_TXPCU_STATE_RECOVERING << MAC_TXPCU_STATE_SHIFT}};
// With these values the scheduler's handler answers 1 even with every policy off, and counts
// nothing. The same mask without them is counted, recorded as an error and answered with 0.
const reg_val kHwschStuck[] = {{MAC_HWSCH_HANG_A, 0x80}, {MAC_HWSCH_HANG_B, 0x1802}, {MAC_HWSCH_HANG_STATE, 9}};

using S = whal_mac_stats;

// Runs every handler through one table, because the policy is common to the blocks while the bits,
// counters and exceptions are their own.
TEST_F(MacPanic, EachBlockCountsCapturesAndDecidesByThePolicy)
{
    const std::vector<reg_val> none, txpcu_ok(std::begin(kTxpcuRecovers), std::end(kTxpcuRecovers)),
        stuck(std::begin(kHwschStuck), std::end(kHwschStuck));
    // Rows come in groups that change one condition. TXPCU bit 4 answers 5 with both the state and
    // the flag, 1 with only one of them, and 5 again when the reset context holds a timer. TXPCU
    // mask 0x21 without reset-on-panic ends with 0x1 in the slot: bit 5 is cleared and bit 0 is
    // left standing.
    const panic_case cases[] = {
        {"txpcu bit 3 ends at once", txpcu, 3, 0x8, kDefault, none, 0, 5, nullptr, 0, -1, 0, 0},
        {"txpcu bit 0 under reset-on-panic", txpcu, 3, 0x1, kDefault, none, 0, 5, &S::txpcu_bit0, 2, 12, 0, 0},
        {"txpcu bit 4 recovering", txpcu, 3, 0x10, kDefault, txpcu_ok, 0, 5, &S::txpcu_bit4, 1, 13, 0, 0x10, true},
        {"txpcu bit 4 in the state without the flag",
         txpcu,
         3,
         0x10,
         kDefault,
         txpcu_ok,
         0,
         1,
         &S::txpcu_bit4,
         1,
         -1,
         0,
         0x10},
        {"txpcu bit 4 flagged in another state",
         txpcu,
         3,
         0x10,
         kDefault,
         none,
         0,
         1,
         &S::txpcu_bit4,
         1,
         -1,
         0,
         0x10,
         true},
        {"txpcu bit 4 held by the reset context", txpcu, 3, 0x10, kDefault, none, 7, 5, &S::txpcu_bit4, 1, -1, 0, 0x10},
        {"txpcu bit 0 without reset-on-panic", txpcu, 3, 0x21, kEscalate, none, 0, 5, &S::txpcu_bit0, 1, -1, 1, 0x1},
        {"hwsch with every policy off", hwsch, 10, 0x400, kNone, none, 0, 0, &S::hwsch_panic, 1, -1, 1, 0},
        {"hwsch escalated", hwsch, 10, 0x2, kEscalate, none, 0, 1, &S::hwsch_panic, 1, -1, 0, 0},
        {"hwsch stuck", hwsch, 10, 0x400, kNone, stuck, 0, 1, nullptr, 0, -1, 0, 0},
        {"pdg flush", pdg, 7, 0x1, kDefault, {{MAC_PDG_WDOG_CAUSE, 30}}, 0, 0, &S::pdg_flush, 1, 17, 0, 0},
        {"pdg flush on a trigger",
         pdg,
         7,
         0x1,
         kDefault,
         {{MAC_PDG_WDOG_CAUSE, 11u << 21 | 29}},
         0,
         0,
         &S::pdg_flush_trigger,
         1,
         18,
         0,
         0},
        {"pdg bit 2 is a hang", pdg, 7, 0x5, kHangOnly, none, 0, 1, &S::pdg_panic_bit2, 1, -1, 0, 0},
        {"pdg bit 2 without reset-on-hang", pdg, 7, 0x4, kNone, none, 0, 0, &S::pdg_panic_bit2, 1, -1, 1, 0},
        {"pdg other escalated", pdg, 7, 0x10, kEscalate, none, 0, 1, &S::pdg_panic_other, 1, -1, 0, 0},
        {"pdg other held", pdg, 7, 0x10, kDefault, none, 3, 0, &S::pdg_panic_other, 1, -1, 0, 0},
        {"txdma stuck", txdma, 1, 0x2, kHangOnly, none, 0, 1, &S::txdma_panic_stuck, 1, -1, 0, 0},
        {"txdma stuck without reset-on-hang", txdma, 1, 0x2, kNone, none, 0, 0, &S::txdma_panic_stuck, 1, -1, 1, 0},
        {"txdma recovered", txdma, 1, 0x4, kDefault, none, 0, 0, &S::txdma_panic_recovered, 1, 15, 0, 0},
        {"txdma other outside the fatal bits", txdma, 1, 0x1, kNone, none, 0, 0, &S::txdma_panic_other, 1, -1, 0, 0},
        {"mxi recovering",
         mxi,
         11,
         0x8,
         kDefault,
         {{MAC_MXI_STATE, MAC_MXI_STATE_RECOVERING}},
         0,
         0,
         &S::mxi_panic,
         1,
         -1,
         0,
         0},
        {"mxi bit 3 with bit 0",
         mxi,
         11,
         0x9,
         kEscalate,
         {{MAC_MXI_STATE, MAC_MXI_STATE_RECOVERING}},
         0,
         1,
         &S::mxi_panic,
         1,
         -1,
         0,
         0},
        {"mxi not recovering", mxi, 11, 0x8, kEscalate, none, 0, 0, &S::mxi_panic, 1, -1, 1, 0},
        {"ampi escalated", ampi, 12, 0x2, kEscalate, none, 0, 1, nullptr, 0, -1, 0, 0},
        {"ampi fatal not escalated", ampi, 12, 0x4, kEscalate, none, 0, 0, nullptr, 0, -1, 1, 0},
        {"sfm fatal escalated", sfm, 18, 0x1, kEscalate, none, 0, 1, &S::sfm_panic, 1, -1, 0, 0},
        {"sfm other", sfm, 18, 0x2, kEscalate, none, 0, 0, &S::sfm_panic, 1, -1, 0, 0},
        {"rxole state machine", rxole, 17, 0x2, kNone, none, 0, 0, &S::rxole_sm_error, 1, -1, 0, 0},
        {"rxpcu0 follows reset-on-panic", rxpcu0, 5, 0x3, kDefault, none, 0, 1, nullptr, 0, -1, 0, 0},
        {"rxpcu0 without it", rxpcu0, 5, 0x3, kNone, none, 0, 0, nullptr, 0, -1, 0, 0},
        {"rxpcu1 keeps bit 0", rxpcu1, 6, 0x3, kDefault, none, 0, 1, &S::rxpcu1_pmi_error, 1, -1, 0, 0x1},
        {"rxdma dst ring", rxdma_dst, 21, 0x10, kNone, none, 0, 0, nullptr, 0, -1, 1, 0},
        {"mcmn", mcmn, 26, 0x40, kDefault, none, 0, 1, &S::mcmn_panic, 1, -1, 0, 0},
    };
    for (const panic_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, but counters, captures and error records are
        // expected as absolute numbers per row, so each row starts over.
        SetUp();
        whal_panic_cfg.reset_on_panic = c.cfg.reset_on_panic;
        whal_panic_cfg.reset_on_hang = c.cfg.reset_on_hang;
        whal_panic_cfg.escalate_on_panic = c.cfg.escalate;
        whal_reset_ctx_get()->saved_timer[1] = c.held;
        // Set for every row, also to false, so that a flag raised for one row does not carry over
        // to the next.
        hw_chip::mac_txpcu_recovering(c.txpcu_recovers);
        for (const reg_val &r : c.regs)
            mac_reg(r.off, r.value);
        // Raised after the policy and registers are in place, since the handler reads them all in
        // the one call that follows.
        pend(c.id, c.mask);
        EXPECT_EQ(c.run(dev), c.result);
        if (c.counter != nullptr)
            EXPECT_EQ(whal_mac_stats_get()->*c.counter, 1u);
        EXPECT_EQ(counted(), c.counted);
        const whal_capture_req *cap = whal_capture_req_get();
        // The count tells no capture from a capture with some other code; last_code alone could
        // not.
        EXPECT_EQ(cap->count, c.capture < 0 ? 0u : 1u);
        if (c.capture >= 0) {
            EXPECT_EQ(cap->last_code, static_cast<uint32_t>(c.capture));
            // A capture also leaves a marker of code 11 with the capture code from bit 12 up: code
            // 12 gives 0xC000.
            EXPECT_EQ(markers(11), std::vector<uint32_t>{static_cast<uint32_t>(c.capture) << 12});
        }
        EXPECT_EQ(errors(), c.errors);
        // What stays in the slot is part of the contract: most rows end at 0, but RXPCU1 keeps bit
        // 0 and TXPCU keeps bit 4.
        EXPECT_EQ(*whal_mac_panic_slot(st, c.id), c.left);
    }
}

// The trigger register holds 0x41, bits 0 and 6. The flush must raise bit 2 and drop it again
// without touching those: 0x45, then 0x41.
TEST_F(MacPanic, PdgTriggerFlushPulsesTheTriggerBitAndKeepsTheOthers)
{
    mac_reg(MAC_PDG_WDOG_CAUSE, 11u << 21);
    mac_reg(MAC_PDG_TRIGGER, 0x41);
    pend(7, 0x1);
    EXPECT_EQ(whalProcessPdgPanicInt(dev), 0u);
    EXPECT_EQ(pcie_mac::writes_to(MAC_PDG_TRIGGER), (std::vector<uint32_t>{0x45, 0x41}));
    // Marks the log so that only the second run's lines are searched. No reset comes between the
    // runs, so the flush count in the line is 2.
    const uint32_t m = pcie_log::mark();
    pend(7, 0x1);
    EXPECT_EQ(whalProcessPdgPanicInt(dev), 0u);
    const auto l = pcie_log::find(m, "PDG WDOG due to flush while receiving ofdma_trigger_details %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, std::vector<uint32_t>{2u}) << "the flush count";
}

// For a fatal bit, mode 1 records an error and answers 0, mode 2 answers 1, mode 3 answers 1 and
// also marks and programs the trace, and mode 4 does none of these. Mask 0x10 has no fatal bit, so
// even mode 3 does nothing with it.
TEST_F(MacPanic, TraceModesOfThePolicyForFatalBits)
{
    struct row {
        uint32_t mode, mask, result, errors, markers, programs;
    } const rows[] = {
        {1, 0x400, 0, 1, 0, 0},
        {2, 0x400, 1, 0, 0, 0},
        {3, 0x400, 1, 0, 1, 1},
        {3, 0x10, 0, 0, 0, 0}, /* no fatal bit: the policy's other steps */
        {4, 0x400, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " mask " << r.mask);
        SetUp();
        // The same settings for every row, so the differences come from the mode and the mask
        // alone.
        whal_panic_cfg = whal_panic_settings{0, 0, 0, 1, 5, 0};
        dev->panic_trace_mode = r.mode;
        // The trace code sits above the two lowest bits, so this is 0x3FF, and the marker below
        // must show 255 again.
        dev->panic_trace_cfg = 255u << 2 | 0x3u; /* code 255: the main event record */
        dev->mode = 0x6;                         /* byte 1's low bits go into the marker */
        pend(10, r.mask);
        EXPECT_EQ(whalProcessHwschPanicInt(dev), r.result);
        EXPECT_EQ(errors(), r.errors);
        const auto m = markers(23);
        ASSERT_EQ(m.size(), r.markers);
        if (r.markers != 0)
            EXPECT_EQ(m[0], 255u | 2u << 8);
        EXPECT_EQ(pcie_attach::chip_writes_to(MAC_EVT_BLOCK_COUNT).size(), r.programs) << "the trace port told";
        if (r.programs != 0)
            EXPECT_EQ(whal_dbg_sel_current(), hw_trc_evt_rec(255));
    }
    // Puts the mode back, so that the 6 used for the marker does not outlive this test.
    dev->mode = 0;
}

// Three blocks share one run without a reset in between, so markers and trace writes add up. TXDMA
// and AMPI have a fatal bit pending and SFM has not, which makes two of each.
TEST_F(MacPanic, TraceModeThreeMarksAndNotifiesOncePerFatalPanic)
{
    whal_panic_cfg = whal_panic_settings{0, 0, 0, 1, 5, 0};
    dev->panic_trace_mode = 3;
    dev->panic_trace_cfg = 255u << 2;
    pend(1, 0x8);
    EXPECT_EQ(whalProcessTxdmaPanicInt(dev), 1u);
    pend(12, 0x1);
    EXPECT_EQ(whalProcessAmpiPanicInt(dev), 1u);
    pend(18, 0x2); /* no fatal bit */
    EXPECT_EQ(whalProcessSfmPanicInt(dev), 0u);
    EXPECT_EQ(markers(23).size(), 2u);
    EXPECT_EQ(pcie_attach::chip_writes_to(MAC_EVT_BLOCK_COUNT).size(), 2u);
}

// The limit is read from the settings, so the test holds for whatever limit is set. The loop runs
// limit + 1 times, and only its last pass goes beyond.
TEST_F(MacPanic, ConsecutiveTxpcuResetsPastTheLimitAreRecorded)
{
    const uint32_t limit = whal_panic_cfg.txpcu_consecutive_limit;
    for (uint32_t i = 0; i <= limit; i++) {
        pend(3, 0x2);
        // Passing the limit adds an error record but does not change the answer, which stays 5 on
        // each pass.
        EXPECT_EQ(whalProcessTxpcuPanicInt(dev), 5u);
    }
    EXPECT_EQ(whal_mac_stats_get()->txpcu_consecutive, limit + 1);
    EXPECT_EQ(whal_mac_stats_get()->txpcu_bit1, limit + 1);
    EXPECT_EQ(errors(), 1u) << "only the one beyond the limit";
}

// The same pending bit is handled twice: in a child with the break bit set, where the handler must
// stop, and then here with the bit clear, where it must return.
TEST_F(MacPanic, RxpcuOneBreakAsksThePhyCaptureAndStops)
{
    whal_panic_cfg.rxpcu1_break = WHAL_RXPCU1_BREAK;
    // Raised before the child starts, so that both runs find it pending.
    pend(6, 0x1);
    heap_test::fatal_stop s = pcie_test::fatal_child(
        [&] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            // Printing from the hook puts the capture into the same stream as the assert, so the
            // expected text also proves the order: capture first, then stop.
            phyrf_debug.on_capture = [] { fprintf(stderr, "phy capture\n"); };
            pcie_assert::print_on_assert();
            (void)whalProcessRxpcu1PanicInt(dev);
        },
        "phy capture\n" + pcie_assert::asserted("whal_interrupt", "whalProcessRxpcu1PanicInt", 4547));
    pcie_assert::expect_assert_stop(s, 4547);
    whal_panic_cfg.rxpcu1_break = 0x1F; /* bit 5 clear: no stop */
    // The child's handling left this process untouched, so bit 0 is still pending and no new pend
    // is needed.
    EXPECT_EQ(whalProcessRxpcu1PanicInt(dev), 1u);
    EXPECT_EQ(*whal_mac_panic_slot(st, 6), 0x1u);
    // The capture asked for in the child does not count here, so 0 shows that the run without the
    // break asked for none.
    EXPECT_EQ(phyrf_debug.captures, 0u);
}

TEST_F(MacPanic, PanicLinesCarryTheMacMaskAndCountAndMxiItsGxiWord)
{
    // The handlers only print the total count, so it is planted here by hand: 3 for block 21 and 9
    // for block 11.
    st->count[21] = 3;
    st->count[11] = 9;
    // All ones make the handler's own masks visible in the log: the GXI word keeps the low six
    // bits of each of its three lower bytes, 0x3F3F3F, and the PMI word below loses its top bit,
    // 0x7FFFFFFF.
    mac_reg(MAC_MXI_GXI_ERR, 0xFFFFFFFFu);
    mac_reg(MAC_RXPCU1_PMI_ERR, 0xFFFFFFFFu);
    const uint32_t m = pcie_log::mark();
    pend(21, 0x30);
    whalProcessRxdmaPanicInt(dev, 2);
    pend(11, 0x2);
    whalProcessMxiPanicInt(dev);
    pend(6, 0x1);
    whalProcessRxpcu1PanicInt(dev);
    const auto dst = pcie_log::find(m, "RXDMA_DST_RNG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n");
    ASSERT_EQ(dst.size(), 1u);
    EXPECT_EQ(dst[0].args, (std::vector<uint32_t>{0, 0x30, 3}));
    const auto mx =
        pcie_log::find(m, "MXI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x GXI-err-stats-reg 0x%x\n");
    ASSERT_EQ(mx.size(), 1u);
    EXPECT_EQ(mx[0].args, (std::vector<uint32_t>{0, 0x2, 9, 0x3F3F3F}));
    const auto pmi = pcie_log::find(m, "RXPCU_R1_PMI_ERROR_STATUS 0x%x\n");
    ASSERT_EQ(pmi.size(), 1u);
    EXPECT_EQ(pmi[0].args, std::vector<uint32_t>{0x7FFFFFFFu});
}

TEST_F(MacPanic, TxpcuDebugLineReadsItsRegistersInOrder)
{
    // The unmasked registers get different values, so a swapped pair shows in the text. The filled
    // ones show the masks: the debug state keeps 30 bits, the interrupt status 23 and the last
    // mask 15.
    const reg_val regs[] = {{MAC_TXPCU_DEBUG_STATE, 0xFFFFFFF1u},
                            {MAC_TXPCU_TX_FES_0, 0x10},
                            {MAC_TXPCU_TX_FES_1, 0x11},
                            {MAC_TXPCU_TX_FES_2, 0x12},
                            {MAC_TXPCU_INT_OR_ERR, 0xFFFFFFFFu},
                            {MAC_TXPCU_LAST_INT_MASK, 0xFFFFFFFFu},
                            {MAC_TXPCU_LAST_INT, 0x13}};
    for (const reg_val &r : regs)
        mac_reg(r.off, r.value);
    const uint32_t m = pcie_log::mark();
    // Bit 3 ends the handler at once with nothing counted or captured, as the table above shows,
    // yet the debug line must still be written.
    pend(3, 0x8);
    whalProcessTxpcuPanicInt(dev);
    // Reads the model's debug bus with the same selection the handler uses, so the expected line
    // does not depend on a fixed bus value.
    const uint32_t upper = hw_chip::mac_dbg_bus_byte(MAC_TXPCU_DBG_SEL_VALUE) & 0xFFu;
    const auto l = pcie_log::since(m);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(pcie_log::text(l[0]),
              "TXPCU_R1_DEBUG registers : DEBUG_STATE 0x3ffffff1 TX_FES_0 0x10 TX_FES_1 0x11 TX_FES_2 0x12 "
              "INT_OR_ERR_STATUS 0x7fffff LAST_INT_OR_ERR_STATUS_MASK 0x7fff LAST_INT_OR_ERR_STATUS 0x13 "
              "TRACE_BUS_UPPER 0x" +
                  hex(upper) + " \n");
    // The selection must be written exactly once; the bus byte in the line belongs to whatever was
    // selected when it was read.
    EXPECT_EQ(pcie_mac::writes_to(MAC_TXPCU_DBG_SEL), std::vector<uint32_t>{MAC_TXPCU_DBG_SEL_VALUE});
    EXPECT_EQ(l[1].fmt, "TXPCU0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n") << "after the dump";
}

// An id is not always its word's index: panic id 26 uses word 24, while ids 24 and 25 have no word
// at all. The error side has fewer words, so id 18 is refused there although SFM has a panic slot.
TEST_F(MacPanic, SlotsExistOnlyForNamedWordsAndRefuseTheRest)
{
    struct row {
        uint32_t id;
        bool is_error;
        int word; /* -1: none */
    } const rows[] = {
        {0, false, 0},
        {3, false, 3},
        {4, false, -1},
        {21, false, 21},
        {23, false, 23},
        {24, false, -1},
        {25, false, -1},
        {26, false, 24},
        {27, false, -1},
        {0xFFFFFFFFu, false, -1},
        {17, true, 17},
        {4, true, -1},
        {18, true, -1},
        {26, true, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << (r.is_error ? " error" : " panic"));
        // Rewinds the error trace, so that the count below belongs to this row alone: one record
        // for a refused id, none for a valid one.
        cmnos_error_trace.index = 0;
        uint32_t *slot = r.is_error ? whal_mac_error_slot(st, r.id) : whal_mac_panic_slot(st, r.id);
        if (r.word < 0) {
            EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(errors(), 1u);
        } else {
            // Comparing addresses also proves that the slot lies in the right array, which a
            // comparison of contents could not.
            EXPECT_EQ(slot, (r.is_error ? st->error_mask : st->panic_mask) + r.word);
            EXPECT_EQ(errors(), 0u);
        }
    }
}

// First a clear with the history on, then injection without and with its flag. Both are debug
// features that do their extra work only when their flag is set.
TEST_F(MacPanic, ClearsAreRecordedInTheHistoryAndInjectionNeedsItsFlag)
{
    whal_intr_debug.flags |= WHAL_INTR_DBG_HISTORY;
    pend(7, 0x5);
    // Clears 0x4 out of the pending 0x5. The slot must keep 0x1, and the history must record the
    // bits cleared, not those left.
    whal_mac_intr_clear(dev, 7, 0x4, 0);
    EXPECT_EQ(*whal_mac_panic_slot(st, 7), 0x1u);
    const whal_intr_history &h = whal_intr_debug.history[0];
    EXPECT_EQ(h.next & 0xFu, 1u);
    // The history stores the block as a bit, 1 << 7, and not as its number.
    EXPECT_EQ(h.e[0].id_bit, 1u << 7);
    EXPECT_EQ(h.e[0].mask, 0x4u);
    EXPECT_EQ(h.e[0].kind, 0u);

    st->panic_blocks = 0;
    // Without the flag the call must leave no trace, or a stray injection would look like a real
    // panic to the handlers.
    whal_mac_intr_inject(1u << 21, 0x77, 0, 0);
    EXPECT_EQ(st->panic_blocks, 0u) << "not without the injection flag";
    whal_intr_debug.flags |= WHAL_INTR_DBG_INJECT;
    struct row {
        uint32_t bit, is_error, blocks, word, mask;
    } const rows[] = {
        {1u << 21, 0, 1u << 21, 21, 0x77},
        {1u << 26, 0, 1u << 26, 24, 0x77},
        {1u << 12, 1, 1u << 12, 12, 0x77},
        {1u << 25, 0, 0, 0, 0}, /* no word */
        {0x3, 0, 0, 0, 0},      /* not one bit */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.bit);
        // Empties the state before each row, so a mask injected by an earlier row cannot pass for
        // this one's. For the refused rows it also makes the zeros expected below meaningful.
        memset(st, 0, sizeof *st);
        whal_mac_intr_inject(r.bit, 0x77, r.is_error, 0);
        EXPECT_EQ(r.is_error != 0 ? st->error_blocks : st->panic_blocks, r.blocks);
        EXPECT_EQ((r.is_error != 0 ? st->error_mask : st->panic_mask)[r.word], r.mask);
    }
}

// The RXPCU handler logs two lines and leaves its mask, while each auxiliary form logs one line
// and clears its own: form 3 is word 12, AMPI, and form 0 is word 16, TXOLE.
TEST_F(MacPanic, ErrorHandlersLogAndOnlyTheAuxiliaryFormsClear)
{
    st->error_mask[5] = 0x3;
    st->error_mask[12] = 0x4;
    st->error_mask[16] = 0x8;
    st->count[5] = 2;
    // More bits than the field has: the log must show 0x3FF, the low ten.
    mac_reg(MAC_SFM_AVAIL_BUFS, 0xFFFF);
    const uint32_t m = pcie_log::mark();
    EXPECT_EQ(whalProcessRxpcuWdogInt(dev, 0), 0u);
    EXPECT_EQ(whalProcessAuxBlockInt(dev, 3), 0u);
    EXPECT_EQ(whalProcessAuxBlockInt(dev, 0), 0u);
    EXPECT_EQ(st->error_mask[5], 0x3u) << "the RXPCU error is not cleared by its handler";
    EXPECT_EQ(st->error_mask[12], 0u);
    EXPECT_EQ(st->error_mask[16], 0u);
    const auto l = pcie_log::since(m);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(pcie_log::text(l[0]), "RXPCU WDOG error interrupt on PDEV ID-0, mask 0x3, total count 0x2\n");
    EXPECT_EQ(l[1].fmt, "RXPCU_FSM_STATUS 0/1/2: 0x%x, 0x%x, 0x%x, SFM_R0_AVAILABLE_BUFFERS : 0x%x ");
    EXPECT_EQ(l[1].args[3], 0x3FFu);
    EXPECT_EQ(pcie_log::text(l[2]), "AMPI WDOG error interrupt on PDEV ID-0, mask 0x4, total count 0x0\n");
    EXPECT_EQ(pcie_log::text(l[3]), "TXOLE WDOG error interrupt on PDEV ID-0, mask 0x8, total count 0x0\n");
    // Form 4 is known to neither handler. Each answers 0, as it does after real work, so only the
    // error record tells a refusal from a handled interrupt.
    EXPECT_EQ(whalProcessAuxBlockInt(dev, 4), 0u);
    EXPECT_EQ(whalProcessRxdmaPanicInt(dev, 4), 0u);
    EXPECT_EQ(errors(), 2u) << "unknown forms are refused";
}

}  // namespace
