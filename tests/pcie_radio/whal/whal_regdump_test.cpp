// The register-dump programs' command words, golden: reads split into
// commands of at most 256 words with their count nibbles and destinations,
// masked and plain writes, the end word, range rows filled in as they are
// appended, indirect reads, the bounds of the buffers, and the states the
// executor skips.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/whal/whal_regdump.h"

namespace {

using words = std::vector<uint32_t>;

struct prog_buf {
    explicit prog_buf(uint32_t cmd_words = 64, uint32_t dump_words = 0x10000) : cmd(cmd_words, 0xDEADBEEF)
    {
        whal_regdump_prog_init(&p, cmd.data(), cmd_words, nullptr, 0x80000000ull, dump_words);
    }
    words used() const { return words(cmd.begin(), cmd.begin() + p.next); }
    words cmd;
    whal_regdump_prog p{};
};

TEST(WhalRegdump, ReadsSplitIntoCommandsOfAtMost256Words)
{
    struct kase {
        const char *what;
        uint32_t words;
        std::vector<uint32_t> golden;
    };
    const kase cases[] = {
        {"1 word", 1, {0x91A80010, 0x00000000}},
        {"29 words", 29, {0x9DA80010, 0x01000000}},
        {"1024 words",
         1024,
         {0x90A80010, 0x00000000, 0x90A80410, 0x00000400, 0x90A80810, 0x00000800, 0x90A80C10, 0x00000C00}},
        {"1053 words",
         1053,
         {0x90A80010,
          0x00000000,
          0x90A80410,
          0x00000400,
          0x90A80810,
          0x00000800,
          0x90A80C10,
          0x00000C00,
          0x9DA81010,
          0x01001000}},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        prog_buf b;
        ASSERT_EQ(whal_regdump_add_read(&b.p, 0x12A80010, c.words), 0) << "the address keeps its low 24 bits";
        EXPECT_EQ(b.used(), c.golden);
        EXPECT_EQ(b.p.dump_next, 4 * c.words);
        EXPECT_EQ(whal_regdump_read_cmd_words(c.words), c.golden.size());
    }
}

TEST(WhalRegdump, WritesAndTheEndWord)
{
    prog_buf b;
    ASSERT_EQ(whal_regdump_add_masked_write(&b.p, 0xFFA3C4C0, 0x1234, 0x00FF), 0);
    ASSERT_EQ(whal_regdump_add_write(&b.p, 0x77A80064, 0xCAFE), 0);
    ASSERT_EQ(whal_regdump_add_end(&b.p), 0);
    EXPECT_EQ(b.used(), (words{0x10A3C4C0, 0x34, 0xFFFFFF00, 0x00A80064, 0xCAFE, 0xFF000000}));
}

TEST(WhalRegdump, RangeRowsAreFilledInAsTheyAreAppended)
{
    whal_regdump_range rows[] = {
        {1, 0x0, 0x41D, 0, 0, 0},
        {2, 0x33000, 0x50F, 0, 0, 0},
        {3, 0x30000, 3, 0, 0, 0},
    };
    prog_buf b(whal_regdump_ranges_cmd_words(rows, 3) + 1, whal_regdump_ranges_dump_words(rows, 3));
    ASSERT_EQ(b.cmd.size(), 2u * (5 + 6 + 1) + 1);
    ASSERT_EQ(whal_regdump_add_ranges(&b.p, 0x00A80000, rows, 3), 0);
    ASSERT_EQ(whal_regdump_add_end(&b.p), 0);
    EXPECT_EQ(b.p.next, b.p.cmd_words) << "the counted size is exactly what is appended";
    EXPECT_EQ(rows[0].dump_pos, 0u);
    EXPECT_EQ(rows[1].dump_pos, 0x41Du);
    EXPECT_EQ(rows[2].dump_pos, 0x41Du + 0x50F);
    EXPECT_EQ(rows[1].bus, 0xAB3000u);
    /* Row 2's first command: 256 words from 0xAB3000 into byte 4 x 0x41D. */
    EXPECT_EQ(b.cmd[10], 0x90AB3000u);
    EXPECT_EQ(b.cmd[11], 4u * 0x41D);
    EXPECT_EQ(b.cmd[22], 0x93AB0000u);
    EXPECT_EQ(b.cmd[24], 0xFF000000u);
}

TEST(WhalRegdump, IndirectReadsSelectThenReadEachIndex)
{
    prog_buf b;
    const uint32_t idx[] = {0, 7};
    ASSERT_EQ(whal_regdump_add_indirect(&b.p, idx, 2, 0xA3C4C0, 0x3F, 0xA3C4C4, 0xA3C4C8), 0);
    EXPECT_EQ(b.used(),
              (words{0x10A3C4C0,
                     0,
                     0xFFFFFFC0,
                     0x91A3C4C4,
                     0,
                     0x91A3C4C8,
                     4,  //
                     0x10A3C4C0,
                     7,
                     0xFFFFFFC0,
                     0x91A3C4C4,
                     8,
                     0x91A3C4C8,
                     12}));
}

TEST(WhalRegdump, AppendsThatDoNotFitWriteNothing)
{
    struct kase {
        const char *what;
        uint32_t cmd_words, dump_words, read_words;
    };
    const kase cases[] = {
        {"command buffer one word short", 3, 1000, 257},
        {"dump buffer one word short", 64, 256, 257},
        {"no command buffer", 0, 1000, 1},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        prog_buf b(c.cmd_words, c.dump_words);
        if (c.cmd_words == 0)
            b.p.cmd = nullptr;
        EXPECT_EQ(whal_regdump_add_read(&b.p, 0, c.read_words), -1);
        EXPECT_EQ(b.p.next, 0u);
        EXPECT_EQ(b.p.dump_next, 0u);
        for (uint32_t w : b.cmd)
            EXPECT_EQ(w, 0xDEADBEEFu);
    }
    prog_buf full(2);
    EXPECT_EQ(whal_regdump_add_masked_write(&full.p, 0, 1, 1), -1);
    EXPECT_EQ(whal_regdump_add_write(&full.p, 0, 1), 0);
    EXPECT_EQ(whal_regdump_add_end(&full.p), -1);
}

TEST(WhalRegdump, ExecutorSkipsProgramsWithoutCommandsOrInSkippedStates)
{
    struct kase {
        uint8_t state;
        bool has_cmd, runs;
    };
    const kase cases[] = {{0, true, true}, {20, true, false}, {23, true, false}, {21, true, true}, {0, false, false}};
    for (const kase &c : cases) {
        prog_buf b;
        b.p.state = c.state;
        if (!c.has_cmd)
            b.p.cmd = nullptr;
        EXPECT_EQ(whal_regdump_runs(&b.p), c.runs) << (int)c.state;
    }
}

}  // namespace
