// The image's register-dump programs as built at platform start: each in
// buffers from arena 3 sized to its commands (one word more for the end
// word) and its dump, with a bus address; the MAC program's golden first
// commands and its ranges in MAC 0's window; an indirect program's masked
// select writes and reads; the running totals; one build only; the PHY
// program's row changes and rebuild; and every program executed by the
// register command engine's model, which reads the registers into the
// dump buffers.
#include <gtest/gtest.h>

#include <vector>

#include "chips/pcie/mac.h"
#include "hw/hw_chip.h"
#include "pcie_radio/phyrf/phyrf_ctx.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "pcie_radio/whal/whal_regdump.h"
#include "tests/support/pcie_rri_regions.h"

namespace {

using words = std::vector<uint32_t>;

struct WhalRegdumpBuild : ::testing::Test {
    void SetUp() override
    {
        pcie_test::fresh_rri_regions();
        whal_regdump_forget();
        phyrf_GetPhyCtx(0)->reg_base = 0;
    }
    void TearDown() override
    {
        whal_regdump_forget();
        phyrf_GetPhyCtx(0)->reg_base = 0;
        pcie_test::forget_rri_regions();
    }
    static const whal_regdump_prog &prog(uint32_t id) { return whal_regdump_ctx_get()->prog[id]; }
    static words cmds(const whal_regdump_prog &p) { return words(p.cmd, p.cmd + p.next); }
    /* The read commands' addresses and word counts, in order. */
    struct read_cmd {
        uint32_t addr, words, dest;
    };
    static std::vector<read_cmd> reads(const whal_regdump_prog &p)
    {
        std::vector<read_cmd> out;
        for (uint32_t i = 0; i < p.next;) {
            const uint32_t w = p.cmd[i];
            if (w >> 28 == 0x9) {
                uint32_t n = (w >> 24 & 0xF) | (p.cmd[i + 1] >> 24 & 0xF) << 4;
                out.push_back({w & 0xFFFFFF, n == 0 ? 256u : n, p.cmd[i + 1] & 0xFFFFFF});
                i += 2;
            } else if (w >> 28 == 0x1) {
                i += 3;
            } else if (w == 0xFF000000u) {
                i += 1;
            } else {
                i += 2;
            }
        }
        return out;
    }
};

TEST_F(WhalRegdumpBuild, EveryProgramFitsItsBuffersExactlyWithABusAddressAndTheTotalsAddUp)
{
    ASSERT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    uint32_t cmd_total = 0, dump_total = 0;
    for (uint32_t id = 0; id < WHAL_REGDUMP_PROGS; id++) {
        SCOPED_TRACE(id);
        const whal_regdump_prog &p = prog(id);
        ASSERT_NE(p.cmd, nullptr);
        EXPECT_TRUE(whal_regdump_runs(&p));
        EXPECT_EQ(p.next, p.cmd_words) << "counted commands plus the end word fill the buffer";
        EXPECT_EQ(p.cmd[p.next - 1], 0xFF000000u);
        EXPECT_EQ(p.dump_next, 4 * p.dump_words) << "the reads fill the dump buffer";
        uint64_t bus = 0;
        ASSERT_TRUE(plat_virt_to_phys_find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.dump)), &bus));
        EXPECT_EQ(p.dump_bus, bus);
        cmd_total += p.cmd_words - 1;
        dump_total += p.dump_words;
    }
    EXPECT_EQ(whal_regdump_ctx_get()->cmd_total, cmd_total);
    EXPECT_EQ(whal_regdump_ctx_get()->dump_total, dump_total);

    /* A second build keeps the first. */
    const uint32_t *first = prog(WHAL_REGDUMP_MAC).cmd;
    EXPECT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    EXPECT_EQ(prog(WHAL_REGDUMP_MAC).cmd, first);
    EXPECT_EQ(whal_regdump_ctx_get()->cmd_total, cmd_total);
}

TEST_F(WhalRegdumpBuild, TheMacProgramReadsItsSeventeenRangesInMacZerosWindow)
{
    ASSERT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    const whal_regdump_prog &p = prog(WHAL_REGDUMP_MAC);
    /* The first range, 0x41D words from the window's start: four reads of
     * 256 words, 1,024 bytes apart, and one of 29. */
    const words golden = {0x90A80000,
                          0x00000000,
                          0x90A80400,
                          0x00000400,
                          0x90A80800,
                          0x00000800,
                          0x90A80C00,
                          0x00000C00,
                          0x9DA81000,
                          0x01001000,
                          0x90AB3000,
                          0x00001074};
    EXPECT_EQ(words(p.cmd, p.cmd + golden.size()), golden);
    /* Merge consecutive reads into ranges: each starts where the dump goes
     * on and lies in the window. */
    struct range {
        uint32_t addr, words;
    };
    std::vector<range> ranges;
    uint32_t dest = 0;
    for (const read_cmd &r : reads(p)) {
        EXPECT_EQ(r.dest, dest);
        dest += 4 * r.words;
        EXPECT_GE(r.addr, MAC_WINDOW);
        EXPECT_LT(r.addr, MAC_WINDOW + MAC_WINDOW_BYTES);
        if (!ranges.empty() && ranges.back().addr + 4 * ranges.back().words == r.addr)
            ranges.back().words += r.words;
        else
            ranges.push_back({r.addr, r.words});
    }
    ASSERT_EQ(ranges.size(), 17u);
    const range first4[] = {{0xA80000, 0x41D}, {0xAB3000, 0x50F}, {0xAB0000, 0x405}, {0xAA4000, 0x411}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ranges[i].addr, first4[i].addr) << i;
        EXPECT_EQ(ranges[i].words, first4[i].words) << i;
    }
}

TEST_F(WhalRegdumpBuild, AnIndirectProgramWritesEachIndexUnderItsMaskThenReadsTheData)
{
    ASSERT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    const whal_regdump_prog &p = prog(WHAL_REGDUMP_TQM_IND);
    const words golden = {0x10A3C4C0,
                          0x00000000,
                          0xFFFFFF00,
                          0x91A3C4C8,
                          0x00000000,
                          0x10A3C4C0,
                          0x00000001,
                          0xFFFFFF00,
                          0x91A3C4C8,
                          0x00000004};
    EXPECT_EQ(words(p.cmd, p.cmd + golden.size()), golden);
}

TEST_F(WhalRegdumpBuild, APhyRowChangeOnlyLowersWordsAndRebuildsAtThePhysBase)
{
    ASSERT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    const whal_regdump_prog &p = prog(WHAL_REGDUMP_PHY);
    const uint32_t built_next = p.next, built_cmd_words = p.cmd_words, built_dump = p.dump_words;
    const words before = cmds(p);
    const uint32_t row0_words = whal_regdump_phy_rows()[0].words;

    /* Without a PHY base: the row changes, the program stays. */
    ASSERT_EQ(whal_regdump_set_phy_range(18, 0x55, 0x1B1000, 16), 0);
    EXPECT_EQ(whal_regdump_phy_rows()[18].id, 0x55u);
    EXPECT_EQ(whal_regdump_phy_rows()[18].offset, 0x1B1000u);
    EXPECT_EQ(whal_regdump_phy_rows()[18].words, 16u);
    EXPECT_EQ(cmds(p), before);

    struct kase {
        const char *what;
        uint32_t index, id, offset, words;
        int ret;
        uint32_t want_words; /* of row index (0 when out of range) */
    };
    const kase cases[] = {
        {"raising keeps the count", 0, 0x26, 0x0, row0_words + 100, 0, row0_words},
        {"lowering takes it", 0, 0x26, 0x0, 256, 0, 256},
        {"index 19 changes nothing", 19, 0x77, 0x1000, 1, -1, 0},
    };
    phyrf_GetPhyCtx(0)->reg_base = 0x400000;
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(whal_regdump_set_phy_range(c.index, c.id, c.offset, c.words), c.ret);
        if (c.index < WHAL_REGDUMP_PHY_ROWS)
            EXPECT_EQ(whal_regdump_phy_rows()[c.index].words, c.want_words);
    }
    /* Rebuilt at the PHY's base within the buffers built. */
    EXPECT_EQ(p.cmd_words, built_cmd_words);
    EXPECT_EQ(p.dump_words, built_dump);
    EXPECT_LT(p.next, built_next);
    EXPECT_EQ(p.cmd[0], 0x90400000u) << "row 0 now one read of 256 words at the base";
    EXPECT_EQ(p.cmd[1], 0x00000000u) << "256 words: both count nibbles 0";
    EXPECT_EQ(p.cmd[2], 0x91480000u) << "row 1 next: 0x81 words, count bits 0-3 of 1";
    EXPECT_EQ(p.cmd[3], 0x08000400u) << "count bits 4-7 of 8, its dump right after row 0's";
    EXPECT_EQ(p.cmd[p.next - 1], 0xFF000000u);
    const words last_read = {0x905B1000u, 0x01000000u | (p.dump_next - 64)};
    EXPECT_EQ(words(p.cmd + p.next - 3, p.cmd + p.next - 1), last_read) << "row 18 as set: 16 words at 0x1B1000";
}

TEST_F(WhalRegdumpBuild, TheEngineRunsEveryProgramButTheSkippedStatesAndReadsTheRegisters)
{
    ASSERT_EQ(whal_regdump_build_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS));
    whal_regdump_ctx *ctx = whal_regdump_ctx_get();
    ctx->prog[WHAL_REGDUMP_WBM].state = WHAL_REGDUMP_STATE_SKIP_A;
    ctx->prog[WHAL_REGDUMP_COEX].state = WHAL_REGDUMP_STATE_SKIP_B;
    /* Two registers of the MAC program's first range hold values. */
    hw_chip::reg_write(MAC_WINDOW + 0x10, 0x12345678);
    hw_chip::reg_write(MAC_WINDOW + 0x1070, 0x9ABCDEF0);
    EXPECT_EQ(whal_regdump_run_all(), static_cast<uint32_t>(WHAL_REGDUMP_PROGS) - 2);
    const auto ran = hw_chip::rri_programs();
    ASSERT_EQ(ran.size(), static_cast<size_t>(WHAL_REGDUMP_PROGS) - 2);
    std::vector<uint32_t> run_ids;
    for (uint32_t id = 0; id < WHAL_REGDUMP_PROGS; id++)
        if (id != WHAL_REGDUMP_WBM && id != WHAL_REGDUMP_COEX)
            run_ids.push_back(id);
    for (size_t i = 0; i < ran.size(); i++) {
        SCOPED_TRACE(run_ids[i]);
        const whal_regdump_prog &p = ctx->prog[run_ids[i]];
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p.cmd) % 16, 0u) << "the engine starts at a 16-byte unit";
        ASSERT_GE(ran[i].size(), p.next - 1u);
        EXPECT_EQ(words(ran[i].begin(), ran[i].begin() + (p.next - 1)), words(p.cmd, p.cmd + p.next - 1))
            << "the engine ran the program's commands in order";
        EXPECT_EQ(p.result, 0);
        EXPECT_LE(p.start, p.end);
    }
    const whal_regdump_prog &mac = ctx->prog[WHAL_REGDUMP_MAC];
    /* The engine read the MAC program's ranges as the program names them:
     * seventeen spans, the first from MAC 0's window base on. */
    const auto spans = hw_chip::rri_read_spans();
    ASSERT_EQ(spans.size(), ran.size());
    ASSERT_EQ(run_ids[0], static_cast<uint32_t>(WHAL_REGDUMP_MAC));
    ASSERT_EQ(spans[0].size(), 17u);
    EXPECT_EQ(spans[0][0].offset, MAC_WINDOW);
    EXPECT_EQ(spans[0][0].words, 0x41Du);
    uint32_t span_words = 0;
    for (const hw_chip::rri_span &s : spans[0])
        span_words += s.words;
    EXPECT_EQ(4 * span_words, mac.dump_next) << "every word the program reads, read once";
    EXPECT_EQ(mac.dump[0x10 / 4], 0x12345678u);
    EXPECT_EQ(mac.dump[0x1070 / 4], 0x9ABCDEF0u) << "the 29-word read lands after the four of 256";
}

TEST_F(WhalRegdumpBuild, TheMacLayersAllocationsComeFromTheirArenas)
{
    auto in_arena = [](uint32_t id, const void *p, uint32_t bytes) {
        const cmnos_allocram_arena &a = cmnos_allocram_arenas[id];
        const auto x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
        return p != nullptr && x >= a.start && x + bytes <= a.current;
    };
    void *d = whal_allocram_default(100);
    EXPECT_TRUE(in_arena(3, d, 100));
    void *t = whal_allocram(3, 40);
    EXPECT_TRUE(in_arena(3, t, 40));
    EXPECT_NE(d, t);
    for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
        if (id == 3 || cmnos_allocram_arenas[id].start == 0)
            continue;
        SCOPED_TRACE(id);
        EXPECT_TRUE(in_arena(id, whal_allocram(id, 64), 64));
        EXPECT_TRUE(in_arena(id, whal_allocram(id | 0x40u << 8, 64), 64)) << "only the arena bits count";
    }
}

}  // namespace
