// The attached build's interrupt pieces and panic handlers on the chip:
// the PMAC status word +0x74 of MAC 0 and 1 only, the WSI set-up's four
// writes on the chip's write-one-to-clear block 4 bytes above the
// integrated one, the UMAC clear, the panic bits of every UMAC group id
// beside the integrated module's, and the DMCMN and PMAC panic handlers:
// what they log, acknowledge, tolerate and where they stop the image.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "chips/int/window.h"
#include "ext_radio/whal/whal_dmcmn_ext.h"
#include "ext_radio/whal/whal_err_ext.h"
#include "ext_radio/whal/whal_intr_ext.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"
#include "whal/whal_intr.h"

namespace ext_intr_err {

namespace {

// This page-aligned 64 KiB buffer backs the CMNOS SOC arena. It is shared by the whole test
// binary, so SetUp zeroes it again for each test.
alignas(4096) uint8_t g_arena[0x10000];

// Keeps the write accesses in the order they were made and drops the reads. A test can then pin
// the exact write sequence without depending on how many reads a read-modify-write took.
std::vector<hw_ext::access> writes()
{
    std::vector<hw_ext::access> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.push_back(a);
    return out;
}

/* The stop of an assertion with this text in the error handler's file. */
std::string stop_of(const std::string &text)
{
    // The stop text is matched as a regular expression, so metacharacters in the assertion must be
    // escaped. In the replacement, $& is the matched character and the backslash before it is
    // literal: "!(a & b)" becomes "!\(a & b\)".
    static const std::regex special(R"([()\[\]|.*+?^$\\])");
    return "msg=<" + std::regex_replace(text, special, R"(\$&)") + "> file=<whal_error_handler>";
}

// Base fixture for the attached-chip tests: every test starts with fresh interrupt records, all
// options off and an empty access log.
struct ExtIntr : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        platform_target_reg_base_init();
        // The arena is handed over before whal_intr_attach() runs below, and the zeroing follows
        // it, so records attached later start from clear memory.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        memset(g_arena, 0, sizeof g_arena);
        // Forget comes before attach so that no record from an earlier test is reused. The states
        // of MAC 0 and 1 are reset only after that.
        whal_intr_forget();
        whal_intr_attach();
        whal_intr_state_reset(0);
        whal_intr_state_reset(1);
        whal_intr_umac_flags = 0;
        whal_err_panic_tolerate_a = whal_err_panic_check_b = whal_err_pmac_panic_opt = 0;
        whal_opts = nullptr;
        whal_err_txole_opt = 0;
        memset(&dev, 0, sizeof dev);
        /* The integrated family's records serve one MAC. */
        dev.mac_id = WHAL_MAX_MACS - 1;
        // This must stay last: the steps above may touch the chip, and the tests compare the log
        // entry by entry.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        whal_intr_forget();
        // Some tests point whal_opts at a local record, which is gone once the test body returns,
        // so the pointer must not outlive the test.
        whal_opts = nullptr;
        whal_err_panic_tolerate_a = whal_err_panic_check_b = whal_err_pmac_panic_opt = 0;
        ext_rig::fixture::TearDown();
    }
    // Both accessors return the live record, not a copy. Tests seed it through the reference, and
    // see through it what a handler cleared. mac() follows dev.mac_id at the time of the call.
    static whal_dmcmn_int_state &dmcmn() { return *whal_dmcmn_int_state_get(); }
    whal_mac_int_state &mac() { return *whal_mac_int_state_get(dev.mac_id); }
    whal_dev dev{};
};

}  // namespace

// Reads and acknowledges each MAC's word in turn. MACs 2 and 5 must give 0 without touching the
// chip at all.
TEST_F(ExtIntr, TheFurtherPmacStatusWordIsReadAndAcknowledgedForMac0And1Only)
{
    // The two words hold different values, so a read that went to the other MAC's block would
    // show.
    hw_model::poke(WLSX_BASE_ADDR + 0x906074u, 0x11);
    hw_model::poke(WLSX_BASE_ADDR + 0x909074u, 0x22);
    struct row {
        uint32_t mac, want;
        uint32_t reg; /* 0: no access */
    };
    for (const row &r : {row{0, 0x11, 0x906074u}, row{1, 0x22, 0x909074u}, row{2, 0, 0}, row{5, 0, 0}}) {
        SCOPED_TRACE(r.mac);
        hw_ext::log_clear();
        EXPECT_EQ(whal_pmac_isr_s20_read(r.mac), r.want);
        whal_pmac_isr_s20_ack(r.mac);
        const std::vector<hw_ext::access> log = hw_ext::log();
        if (r.reg == 0) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        /* read, then the acknowledgement's read and write-back */
        ASSERT_EQ(log.size(), 3u);
        // Registers are seeded at WLSX_BASE_ADDR plus an offset, but the log records the same
        // offset from ext_rig::k_v. The write-back carries the status just read, 0x11 for MAC 0,
        // which clears exactly the bits seen.
        EXPECT_EQ(log[2].addr, ext_rig::k_v + r.reg);
        EXPECT_TRUE(log[2].write);
        EXPECT_EQ(log[2].value, r.want);
    }
    /* A zero status is not written back. */
    hw_model::poke(WLSX_BASE_ADDR + 0x906074u, 0);
    hw_ext::log_clear();
    whal_pmac_isr_s20_ack(0);
    EXPECT_TRUE(writes().empty());
}

// Pins both the values and the order of the set-up: the two status clears come before the two
// enables, so a status left from earlier is not still pending when its enable is set.
TEST_F(ExtIntr, TheWsiSetUpClearsThenEnablesTheLinksInterruptsAtTheAttachedOffsets)
{
    // Each status gets one bit beyond those the set-up clears, so a clear that is too wide can be
    // told from a right one: 0x7F & ~0x3F leaves 0x40, and 0x3 & ~0x2 leaves 0x1.
    hw_ext::wsi_raise(0x3F | 0x40, 0x2 | 0x1);
    whal_wsi_intr_setup();
    const std::vector<hw_ext::access> w = writes();
    ASSERT_EQ(w.size(), 4u);
    const uint32_t v = ext_rig::k_v;
    EXPECT_EQ(w[0].addr, v + 0xB68360u);
    EXPECT_EQ(w[0].value, 2u);
    EXPECT_EQ(w[1].addr, v + 0xB68354u);
    EXPECT_EQ(w[1].value, 0x3Fu);
    EXPECT_EQ(w[2].addr, v + 0xB6835Cu);
    EXPECT_EQ(w[2].value, 2u);
    EXPECT_EQ(w[3].addr, v + 0xB68358u);
    EXPECT_EQ(w[3].value, 0x3Fu);
    /* Write-one-to-clear: the bits outside the clear stay. */
    EXPECT_EQ(hw_ext::wsi_peek(EXT_WSI_S1_STATUS), 0x40u);
    EXPECT_EQ(hw_ext::wsi_peek(EXT_WSI_P_STATUS), 0x1u);
    EXPECT_EQ(hw_ext::wsi_peek(EXT_WSI_S1_ENABLE), 0x3Fu);
    EXPECT_EQ(hw_ext::wsi_peek(EXT_WSI_P_ENABLE), 0x2u);
    /* The integrated block's place is not the chip's WSI block. */
    EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + 0xB68354u), 0u);
}

// The summary is written back in both cases. With a zero summary it is the only write; with 0x24
// the sixteen group words are zeroed first, which makes 17.
TEST_F(ExtIntr, TheUmacClearWritesTheGroupsOnlyWhenTheSummaryShowsAny)
{
    for (uint32_t summary : {0u, 0x24u}) {
        SCOPED_TRACE(summary);
        hw_model::poke(WLSX_BASE_ADDR + 0xA40034u, summary);
        for (uint32_t g = 1; g <= 16; g++)
            hw_model::poke(WLSX_BASE_ADDR + 0xA40034u + 4 * g, 0xF0 + g);
        // The software flags are seeded in both passes, because they must be dropped even when the
        // hardware summary is empty.
        whal_intr_umac_flags = 0x80000200u;
        hw_ext::log_clear();
        whal_intr_umac_clear_all();
        EXPECT_EQ(whal_intr_umac_flags, 0u);
        const std::vector<hw_ext::access> w = writes();
        ASSERT_EQ(w.size(), summary != 0 ? 17u : 1u);
        // The last write is the summary and is checked after the loop. The form i + 1 < size also
        // skips the loop when the summary is the only write. Index 0 is group 1 at 0xA40038, index
        // 15 is group 16 at 0xA40074.
        for (size_t i = 0; i + 1 < w.size(); i++) {
            EXPECT_EQ(w[i].addr, ext_rig::k_v + 0xA40038u + 4 * i);
            EXPECT_EQ(w[i].value, 0u);
        }
        EXPECT_EQ(w.back().addr, ext_rig::k_v + 0xA40034u);
    }
}

TEST_F(ExtIntr, UmacPanicBitsCoverGroups0To16AndKeepTheIntegratedMasksAbove3)
{
    // The first pattern yields each group's whole mask and the second mixes set and clear bits.
    // The third has only bits 12 and 13, so the check that ids 0 to 2 give a nonzero result needs
    // each of their masks to hold at least one of these.
    for (uint32_t s : {0xFFFFFFFFu, 0x5A5A5A5Au, 0x3000u}) {
        for (uint32_t g = 4; g <= 16; g++)
            EXPECT_EQ(whal_intr_umac_panic_bits(g, s), whal_umac_panic_bits(g, s)) << g;
        /* Group 3 leaves bit 0 out (the integrated module counts it). */
        EXPECT_EQ(whal_intr_umac_panic_bits(3, s), s & 0xF7FFFBFEu);
        /* Ids 0 to 2 have panic bits in this build, none in the integrated. */
        for (uint32_t g = 0; g <= 2; g++) {
            EXPECT_EQ(whal_umac_panic_bits(g, s), 0u);
            EXPECT_NE(whal_intr_umac_panic_bits(g, s), 0u) << g;
        }
        // Ids past 16 give 0, up to the largest 32-bit value, so the lookup must check its range
        // before using the id.
        for (uint32_t g : {17u, 18u, 255u, 0xFFFFFFFFu})
            EXPECT_EQ(whal_intr_umac_panic_bits(g, s), 0u) << g;
    }
    /* One of them takes 0x71FFFFF. */
    uint32_t found = 0;
    // An all-ones status returns the mask itself. Each comparison adds 0 or 1, so the sum is the
    // number of ids with that mask, whichever id it is.
    for (uint32_t g = 0; g <= 2; g++)
        found += whal_intr_umac_panic_bits(g, 0xFFFFFFFFu) == 0x71FFFFFu;
    EXPECT_EQ(found, 1u);
}

// Seeds the stored state directly, without going through the registers, and checks the return
// value, the single log record and the clearing for each source number.
TEST_F(ExtIntr, DmcmnPanicsAreLoggedAcknowledgedToleratedOrStop)
{
    struct row {
        const char *name;
        // n is the number the caller passes and index the source's bit in the DMCMN records. They
        // differ: 4 selects index 11, 10 selects 3, 1 selects 14, and both 0 and 12 select 0.
        uint32_t n, index, status;
        // a and b are the tolerate and check options. With both set, a wins: status 0x8 of RXDMA
        // returns 4 here, while the same status with only b set stops at the end of this test.
        uint32_t a, b;
        // -1u marks a row that must stop the image. Otherwise this is the return value: 4 for a
        // tolerated panic, 0 when nothing further is asked.
        uint32_t want;
        const char *text;
    };
    const row rows[] = {
        {"APB0, options clear", 0, 0, 0x800001, 0, 0, 0, "DMCMN APB0 panic interrupt mask 0x%x, total count 0x%x\n"},
        {"12 is APB0", 12, 0, 0x1, 0, 0, 0, "DMCMN APB0 panic interrupt mask 0x%x, total count 0x%x\n"},
        {"RXDMA tolerated by A", 4, 11, 0x8, 1, 1, 4, "DMCMN RXDMA panic interrupt mask 0x%x, total count 0x%x\n"},
        {"RXDMA outside A and B", 4, 11, 0x1, 1, 1, 0, "DMCMN RXDMA panic interrupt mask 0x%x, total count 0x%x\n"},
        {"APB1 through 11", 11, 1, 0x4000000, 0, 1, -1u, "DMCMN APB1 panic interrupt mask 0x%x, total count 0x%x\n"},
        {"DSFM through 10", 10, 3, 0x200, 0, 1, 0, "DMCMN DSFM panic interrupt mask 0x%x, total count 0x%x\n"},
        {"TXMON", 1, 14, 0x1000, 1, 0, 4, "DMCMN TXMON panic interrupt mask 0x%x, total count 0x%x\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dmcmn().panic[r.index] = r.status;
        // Only this source is flagged, so the whole summary word must read 0 after the
        // acknowledgement.
        dmcmn().panic_summary = 1u << r.index;
        dmcmn().count[r.index] = 7;
        whal_err_panic_tolerate_a = r.a;
        whal_err_panic_check_b = r.b;
        if (r.want == -1u) {
            PLAT_EXPECT_STOP(whal_error_handler_check_panic(r.n),
                             stop_of("Assertion !(panic_mask & WHAL_DMAC_DMCMN_APB1_ASSERT_INT_MASK) failed"));
            continue;
        }
        // The mark is taken just before the call, so only records logged from here on are
        // compared. The expected list has one entry, so a repeated message would fail too.
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(whal_error_handler_check_panic(r.n), r.want);
        EXPECT_EQ(log_records::of(seq, r.text), (std::vector<std::vector<uint32_t>>{{r.status, 7}}));
        EXPECT_EQ(dmcmn().panic[r.index], 0u);
        EXPECT_EQ(dmcmn().panic_summary, 0u);
    }
    /* Option B stops a source with its own assertion. */
    dmcmn().panic[11] = 0x8;
    whal_err_panic_tolerate_a = 0;
    whal_err_panic_check_b = 1;
    PLAT_EXPECT_STOP(whal_error_handler_check_panic(4),
                     stop_of("Assertion !(panic_mask & WHAL_DMAC_DMCMN_RXDMA_ASSERT_INT_MASK) failed"));
}

// Side 1 serves the panic word, sides 0 and 3 the error word. Only the word that was served is
// cleared.
TEST_F(ExtIntr, TheAggregatedWatchdogServesItsErrorAndPanicSides)
{
    struct row {
        uint32_t side;
        bool panic;
        const char *text;
    };
    for (const row &r : {row{3, false, "DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n"},
                         row{0, false, "DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n"},
                         row{1, true, "DMCMN AGGR WDOG WARN panic interrupt mask 0x%x, total count 0x%x\n"}}) {
        SCOPED_TRACE(r.side);
        // The two sides hold different values, so the logged mask shows which one was used. The
        // other side must survive the call.
        dmcmn().err[6] = 0x30;
        dmcmn().panic[6] = 0x41;
        dmcmn().err[1] = dmcmn().panic[1] = 0x5; /* APB1 stays */
        dmcmn().count[6] = 2;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(whal_err_dmcmn_aggr_wdog_isr(r.side), 0u);
        EXPECT_EQ(log_records::of(seq, r.text), (std::vector<std::vector<uint32_t>>{{r.panic ? 0x41u : 0x30u, 2}}));
        EXPECT_EQ(dmcmn().err[6], r.panic ? 0x30u : 0u);
        EXPECT_EQ(dmcmn().panic[6], r.panic ? 0u : 0x41u);
        EXPECT_EQ(dmcmn().err[1], 0x5u);
        EXPECT_EQ(dmcmn().panic[1], 0x5u);
    }
}

// Covers the code-to-index mapping and the ways a panic is let through. Codes 0 and 7 select index
// 11, code 3 selects 12, code 2 selects 14 and code 1 selects 15.
TEST_F(ExtIntr, PmacBusPanicsByCodeAndTheRxpcu0Panic)
{
    struct row {
        const char *name;
        uint32_t code, index, status;
        // opt goes to whal_err_pmac_panic_opt and makes the panic tolerated, with 1 returned.
        // suppress goes to the option record and gives 0. With neither set, a status inside the
        // source's assertion mask stops: MXI stops for 0x10 but not for 0x1.
        uint32_t opt;
        uint8_t suppress;
        uint32_t want; /* -1: stops */
        // Left null in the stopping rows that log nothing worth comparing, since those check only
        // the assertion text.
        const char *text;
        const char *assertion;
    };
    const char *mxi = "MXI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n";
    const row rows[] = {
        {"7 is MXI, suppressed", 7, 11, 0x10, 0, 1, 0, mxi, nullptr},
        {"7 is MXI, tolerated", 7, 11, 0x10, 1, 0, 1, mxi, nullptr},
        {"MXI outside its mask", 0, 11, 0x1, 0, 0, 0, mxi, nullptr},
        {"MXI stops",
         7,
         11,
         0x10,
         0,
         0,
         -1u,
         mxi,
         "Assertion !(panic_mask & WHAL_PMAC_PMCMN_MXI_ASSERT_INT_MASK) failed"},
        {"AMPI stops",
         3,
         12,
         0x4,
         0,
         0,
         -1u,
         nullptr,
         "Assertion !(panic_mask & WHAL_PMAC_PMCMN_AMPI_ASSERT_INT_MASK) failed"},
        {"APB0 suppressed",
         2,
         14,
         0x800000,
         0,
         1,
         0,
         "APB0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
         nullptr},
        {"APB1 stops",
         1,
         15,
         0x4000000,
         0,
         0,
         -1u,
         nullptr,
         "Assertion !(panic_mask & WHAL_PMAC_PMCMN_APB1_ASSERT_INT_MASK) failed"},
        {"APB0 stops",
         2,
         14,
         0x1,
         0,
         0,
         -1u,
         nullptr,
         "Assertion !(panic_mask & WHAL_PMAC_PMCMN_APB0_ASSERT_INT_MASK) failed"},
    };
    // Declared outside the loop because whal_opts keeps pointing to it, also during the RXPCU0
    // call after the loop.
    whal_opts_rec opts{};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        mac().panic[r.index] = r.status;
        mac().count[r.index] = 3;
        whal_err_pmac_panic_opt = r.opt;
        opts.panic_suppress = r.suppress;
        whal_opts = &opts;
        if (r.want == -1u) {
            PLAT_EXPECT_STOP(whal_err_pmac_bus_panic(&dev, r.code), stop_of(r.assertion));
            continue;
        }
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(whal_err_pmac_bus_panic(&dev, r.code), r.want);
        EXPECT_EQ(log_records::of(seq, r.text), (std::vector<std::vector<uint32_t>>{{dev.mac_id, r.status, 3}}));
        EXPECT_EQ(mac().panic[r.index], 0u);
    }
    // The last row left both the tolerate option and the suppression clear, so RXPCU0 returning 0
    // here owes nothing to either of them.
    mac().panic[5] = 0x9;
    mac().count[5] = 4;
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(whal_err_rxpcu0_panic(&dev), 0u);
    EXPECT_EQ(log_records::of(seq, "RXPCU0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{dev.mac_id, 0x9, 4}}));
    EXPECT_EQ(mac().panic[5], 0u);
}

}  // namespace ext_intr_err

namespace ext_intr_err {

namespace {

/* What the DMCMN handler ran, in order: 'e' or 'f' and the source. */
std::vector<std::pair<char, uint32_t>> g_ran;
// The recording handlers are lambdas without captures, as they must convert to plain function
// pointers, so their input and their results travel through these globals.
uint32_t g_fatal_result;
std::vector<uint32_t> g_resets;

// Replaces the DMCMN handler tables and the reset hook with recorders, so that dispatch can be
// tested apart from what the real handlers do.
struct DmcmnHandler : ExtIntr {
    void SetUp() override
    {
        ExtIntr::SetUp();
        dmcmn().enable = 0xFFFF;
        // The recorders do not clear the stored status as the real handlers do. That is why a test
        // can still read the panic word after the dispatch.
        for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++) {
            whal_dmcmn_err_hdlrs[i] = [](uint32_t i) {
                g_ran.push_back({'e', i});
                return 0u;
            };
            whal_dmcmn_fatal_hdlrs[i] = [](uint32_t i) {
                g_ran.push_back({'f', i});
                return g_fatal_result;
            };
        }
        // The hook is saved before it is replaced, since TearDown puts this value back.
        saved_reset = whal_dmcmn_global_reset;
        whal_dmcmn_global_reset = [](uint32_t mode) { g_resets.push_back(mode); };
        g_ran.clear();
        g_resets.clear();
    }
    void TearDown() override
    {
        whal_dmcmn_global_reset = saved_reset;
        // This also removes the real entries that a test may have registered over the recorders.
        for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++)
            whal_dmcmn_err_hdlrs[i] = whal_dmcmn_fatal_hdlrs[i] = nullptr;
        ExtIntr::TearDown();
    }
    /* Source i raises status st (enabled) and is the only flagged one. */
    static void raise(uint32_t i, uint32_t st)
    {
        // The other statuses are zeroed so that nothing stays from an earlier source. For source
        // 12 the status is at 0x903030, its enable at 0x903070, and the summary is 0x1000.
        for (uint32_t k = 0; k < EXT_DMCMN_SOURCES; k++) {
            hw_model::poke(WLSX_BASE_ADDR + 0x903000u + 4 * k, k == i ? st : 0);
            hw_model::poke(WLSX_BASE_ADDR + 0x903040u + 4 * k, 0xFFFFFFFFu);
        }
        hw_model::poke(WLSX_BASE_ADDR + 0x903080u, 1u << i);
    }
    void (*saved_reset)(uint32_t) = nullptr;
};

}  // namespace

// Runs up to four statuses per source and checks which handlers run, the order, the count, the
// stored panic, the reset and the write-back.
TEST_F(DmcmnHandler, EverySourceAgainstItsErrorAndFatalMasks)
{
    struct src {
        uint32_t error, fatal;
    };
    /* This build's masks of the sixteen sources, in bit order. */
    const src masks[16] = {{0x00FFFFFF, 0x00FFFFFF},
                           {0x07FFFFFF, 0x07FFFFFF},
                           {0x1F7, 0x1F7},
                           {0x1FF, 0x1FF},
                           {0x3F, 0x3F},
                           {0x3FF, 0x3FF},
                           {0x3FF, 0},
                           {0x30FFC, 0x30C2C},
                           {0x3FBDFF, 0x3FBDFD},
                           {0xCE8, 0xCA8},
                           {0xB, 0xA},
                           {0xFFFF, 0xFEF8},
                           {0xDBF, 0xDB6},
                           {0xCCC, 0xCCC},
                           {0x1B000, 0x1B000},
                           {0x1B000, 0x1B000}};
    for (uint32_t i = 0; i < 16; i++) {
        // Bits that are errors but not fatal. Source 7 gives 0x30FFC & ~0x30C2C = 0x3D0; source 0
        // gives 0, as its masks are equal, and that pass is skipped.
        const uint32_t err_only = masks[i].error & ~masks[i].fatal;
        const uint32_t outside = ~(masks[i].error | masks[i].fatal);
        struct pass {
            const char *name;
            uint32_t st;
            uint32_t fatal_result;
        };
        const pass passes[] = {{"error only", err_only, 0},
                               {"fatal", masks[i].fatal, 0},
                               {"fatal asking for a reset", masks[i].fatal, 1},
                               {"outside both", outside, 0}};
        for (const pass &p : passes) {
            if (p.st == 0)
                continue; /* the source has no such bit */
            SCOPED_TRACE(testing::Message() << "source " << i << ": " << p.name << " 0x" << std::hex << p.st);
            // The same source is raised several times, so the records are cleared for each pass;
            // otherwise the count would add up.
            memset(dmcmn().err, 0, sizeof dmcmn().err);
            memset(dmcmn().panic, 0, sizeof dmcmn().panic);
            memset(dmcmn().count, 0, sizeof dmcmn().count);
            g_ran.clear();
            g_resets.clear();
            g_fatal_result = p.fatal_result;
            raise(i, p.st);
            hw_ext::log_clear();
            EXPECT_EQ(whal_dmcmn_err_intr_handler(), 0u);
            // A fatal status is also tested against the error mask. In this table each fatal mask
            // lies within its error mask, so a fatal pass expects both handlers, the fatal one
            // first.
            const bool is_err = (p.st & masks[i].error) != 0, is_fatal = (p.st & masks[i].fatal) != 0;
            std::vector<std::pair<char, uint32_t>> want;
            if (is_fatal)
                want.push_back({'f', i});
            // Source 12 has its error side built into the handler, so its table entry is not
            // called; the next test checks what it does instead.
            if (is_err && i != 12)
                want.push_back({'e', i});
            EXPECT_EQ(g_ran, want);
            // A reset is asked for once, and only when the fatal handler returned nonzero.
            EXPECT_EQ(g_resets.size(), is_fatal && p.fatal_result != 0 ? 1u : 0u);
            // One interrupt counts once even when both its sides run, and a status outside the
            // masks is not counted, though it is still written back.
            EXPECT_EQ(dmcmn().count[i], is_err ? 1u : 0u);
            EXPECT_EQ(dmcmn().panic[i], is_fatal ? p.st : 0u);
            /* The status is written back, whatever its bits. */
            const std::vector<hw_ext::access> w = writes();
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].addr, ext_rig::k_v + 0x903000u + 4 * i);
            EXPECT_EQ(w[0].value, p.st);
        }
    }
}

TEST_F(DmcmnHandler, Source12sErrorSideIsBuiltInAndTheRegisteredEntriesRun)
{
    // 0x9 is bits 0 and 3, which are in source 12's error mask 0xDBF but not in its fatal mask
    // 0xDB6, so only the error side runs.
    raise(12, 0x9);
    dmcmn().count[12] = 0;
    uint32_t seq = log_records::mark();
    whal_dmcmn_err_intr_handler();
    EXPECT_EQ(log_records::of(seq, "DMCMN RXDMA_SRC_RING error interrupt on  mask 0x%x, total count 0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{0x9, 1}}));
    EXPECT_EQ(dmcmn().err[12], 0u);
    /* The registered entries: APB0's fatal side is the panic check of
     * number 0, the aggregated watchdog warning's error side its own. */
    whal_dmcmn_err_handlers_register();
    // SetUp left both panic options clear, so the real APB0 check logs and clears the panic
    // without stopping.
    raise(0, 0x10);
    seq = log_records::mark();
    whal_dmcmn_err_intr_handler();
    EXPECT_EQ(log_records::of(seq, "DMCMN APB0 panic interrupt mask 0x%x, total count 0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{0x10, 1}}));
    EXPECT_EQ(dmcmn().panic[0], 0u);
    // Source 6 has no fatal bits, so 0x3 can reach only its error side.
    raise(6, 0x3);
    seq = log_records::mark();
    whal_dmcmn_err_intr_handler();
    EXPECT_EQ(log_records::of(seq, "DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{0x3, 1}}));
    EXPECT_TRUE(g_resets.empty());
}

}  // namespace ext_intr_err

namespace ext_intr_err {

// Checks the event and panic filtering and the record kept. The result is 2 when there is a panic
// and 0 otherwise, even if events were counted.
TEST_F(ExtIntr, PmacStatusWord1CountsOnlyItsEventBitsAndIsWrittenBack)
{
    struct row {
        const char *name;
        uint32_t mac, st, en;
        uint32_t events, panic, result;
    };
    const row rows[] = {
        {"bits 13 to 15 are no events", 0, 0xE000, 0xFFFFFFFF, 0, 0, 0},
        {"bit 0 is an event and a panic", 1, 0x1, 0xFFFFFFFF, 0x1, 0x1, 2},
        {"bit 17 is an event only", 0, 0x20000, 0xFFFFFFFF, 0x20000, 0, 0},
        {"not enabled", 1, 0x21FFD, 0x0, 0, 0, 0},
        {"mixed", 0, 0x2E0F0, 0x2E0F0, 0x200F0, 0x10, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        whal_intr_state_reset(r.mac);
        // A separate handle is needed because the fixture's dev carries the highest MAC id, while
        // these rows are for MAC 0 and 1.
        whal_dev h{};
        h.mac_id = static_cast<uint8_t>(r.mac);
        const uint32_t block = WLSX_BASE_ADDR + (r.mac == 0 ? 0x906000u : 0x909000u);
        hw_model::poke(block + 0x24, r.st);
        hw_model::poke(block + 0x48, r.en);
        hw_ext::log_clear();
        EXPECT_EQ(whal_intr_collect_pmac_isr1(&h), r.result);
        const whal_intr_state &s = *whal_intr_state_get(r.mac);
        EXPECT_EQ(s.new_error[1], r.events);
        // This counter rises by one for any event, panic or not: the bit 17 row raises it with no
        // panic.
        EXPECT_EQ(s.panic_count[1], r.events != 0 ? 1u : 0u);
        EXPECT_EQ(s.new_error_blocks, r.events != 0 ? 2u : 0u);
        EXPECT_EQ(s.new_panic[1], r.panic);
        const std::vector<hw_ext::access> w = writes();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].addr, ext_rig::k_v + (block - WLSX_BASE_ADDR) + 0x24);
        // The write-back is the enabled status, not the event subset. In the mixed row 0x2E0F0 is
        // written though only 0x200F0 count as events; with nothing enabled a single write of 0
        // still takes place.
        EXPECT_EQ(w[0].value, r.st & r.en);
    }
    whal_dev other{};
    other.mac_id = 2;
    hw_ext::log_clear();
    EXPECT_EQ(whal_intr_collect_pmac_isr1(&other), 0u);
    EXPECT_TRUE(hw_ext::log().empty());
    whal_intr_state_reset(0);
    whal_intr_state_reset(1);
}

// Group id g has summary bit g + 1, but its status word is at the summary address plus 4 * g. The
// kept summaries use bit g, so hardware bits 4 and 5 end up as bits 3 and 4.
TEST_F(ExtIntr, TheUmacCollectorTakesItsGroupsAndStopsForTheIdsOthersOwn)
{
    const uint32_t sum = WLSX_BASE_ADDR + 0xA40034u;
    for (uint32_t g = 1; g <= 16; g++) {
        hw_model::poke(sum + 4 * g, 0x1);
        hw_model::poke(WLSX_BASE_ADDR + 0xA4007Cu + 4 * g, 0xFFFFFFFFu);
    }
    /* Groups 3 (bit 0 no panic), 4 (bit 0 a panic) and 12 (not collected here). */
    hw_model::poke(sum, 1u << 4 | 1u << 5 | 1u << 13);
    whal_intr_umac_flags = 0;
    hw_ext::log_clear();
    // The result is 2 because bit 0 is a panic for group 4. For group 3 the same bit is an error
    // only.
    EXPECT_EQ(whal_intr_collect_umac(WHAL_INT_ID_WBM0), 2u);
    whal_umac_int_state &u = *whal_umac_int_state_get();
    EXPECT_EQ(u.err_summary, 1u << 3 | 1u << 4);
    EXPECT_EQ(u.panic_summary, 1u << 4);
    EXPECT_EQ(u.count[3], 1u);
    EXPECT_EQ(u.count[12], 0u);
    EXPECT_EQ(whal_intr_umac_flags, 0x80000200u);
    const std::vector<hw_ext::access> w = writes();
    // Only the two collected groups are acknowledged. Group 12 and the summary itself are not
    // written.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].addr, ext_rig::k_v + 0xA40034u + 12);
    EXPECT_EQ(w[1].addr, ext_rig::k_v + 0xA40034u + 16);
    /* An empty summary: nothing. */
    hw_model::poke(sum, 0);
    hw_ext::log_clear();
    EXPECT_EQ(whal_intr_collect_umac(WHAL_INT_ID_APB), 0u);
    EXPECT_TRUE(writes().empty());
    // These ids must stop in whal_intr itself. The patterns are escaped by hand because stop_of()
    // names the error handler's file.
    PLAT_EXPECT_STOP(whal_intr_collect_umac(WHAL_INT_ID_CXC_CE),
                     "msg=<Assertion !\\(\\(WHAL_INT_ID_CXC_CE == umac_int_id\\)\\) failed> file=<whal_intr>");
    for (uint32_t id : {WHAL_INT_ID_TQM0, WHAL_INT_ID_TQM2})
        PLAT_EXPECT_STOP(whal_intr_collect_umac(id),
                         "msg=<Assertion !\\(\\(WHAL_INT_ID_TQM0 == umac_int_id\\) \\|\\| \\(WHAL_INT_ID_TQM1 == "
                         "umac_int_id\\) \\|\\| \\(WHAL_INT_ID_TQM2 == umac_int_id\\)\\) failed> file=<whal_intr>");
}

}  // namespace ext_intr_err

namespace ext_intr_err {

// Checks when a TXOLE panic is explained by an idle machine, let through by an option, or fatal.
TEST_F(ExtIntr, TheTxolePanicCountsABusyBitOfAnIdleMachineAndStopsOnlyForItsFatalBits)
{
    struct row {
        const char *name;
        // sm, cfg and c_bit0 are the values seeded at 0x9000D4, 0x903008 and 0x140010. States 8
        // and 9 count as idle; the second row's 0x109 shows that bit 8 of the word does not
        // prevent this, while bit 0 of 0x140010 does.
        uint32_t st, sm, cfg, c_bit0;
        uint8_t opt, suppress;
        uint32_t want; /* -1: stops */
        uint32_t idle_counted;
    };
    const row rows[] = {
        {"bit 8, machine idle in state 8", 0x100, 0x08, 0, 0, 0, 0, 0, 1},
        {"bit 8, machine idle in state 9", 0x101, 0x109, 0, 0, 0, 0, 0, 1},
        {"bit 8, machine busy, bit 2 of 0x903008", 0x100, 0x03, 0x4, 0, 0, 0, 0, 0},
        {"bit 8, state 8 but 0x140010 bit 0", 0x100, 0x08, 0x4, 1, 0, 0, 0, 0},
        {"tolerated by the option byte", 0x1, 0x3, 0, 0, 1, 0, 4, 0},
        {"suppressed", 0x1, 0x3, 0, 0, 0, 1, 0, 0},
        {"outside its fatal bits", 0x2, 0x3, 0, 0, 0, 0, 0, 0},
        {"fatal", 0x40000, 0x3, 0, 0, 0, 0, -1u, 0},
    };
    whal_opts_rec opts{};
    whal_opts = &opts;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_model::poke(WLSX_BASE_ADDR + 0x9000D4u, r.sm);
        hw_model::poke(WLSX_BASE_ADDR + 0x140010u, r.c_bit0);
        hw_model::poke(WLSX_BASE_ADDR + 0x903008u, r.cfg);
        whal_err_txole_opt = r.opt;
        opts.panic_suppress = r.suppress;
        mac().panic[16] = r.st;
        mac().count[16] = 5;
        if (r.want == -1u) {
            PLAT_EXPECT_STOP(whal_err_txole_panic(&dev),
                             stop_of("Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_TXOLE_ASSERT_INT_MASK) failed"));
            continue;
        }
        // The fixture does not reset the idle counter, so the difference over the call is checked,
        // not its value.
        const uint32_t before = whal_err_txole_idle_count;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(whal_err_txole_panic(&dev), r.want);
        EXPECT_EQ(whal_err_txole_idle_count - before, r.idle_counted);
        EXPECT_EQ(mac().panic[16], 0u);
        EXPECT_EQ(log_records::of(seq, "TXOLE panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
                  (std::vector<std::vector<uint32_t>>{{dev.mac_id, r.st, 5}}));
        // Three crypto debug records are expected in each row that returns, whichever reason kept
        // it from stopping.
        EXPECT_EQ(
            log_records::of(seq, "CRYPTO Debug Reg: %d. TLV_READY = 0x%x, IDLE_STATUS = 0x%x, TLV_INTF_STATE = 0x%x")
                .size(),
            3u);
    }
    // TearDown does not clear this option, so the test does it here.
    whal_err_txole_opt = 0;
}

}  // namespace ext_intr_err
