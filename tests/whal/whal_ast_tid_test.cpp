/*
 * TID fields of the address-lookup records: the window class of a
 * block-ack window in each TID's field, the tag with its copy, and the
 * per-TID flag of nine three-word queue entries.  Each operation must
 * change its own bits and nothing else.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "whal/whal_ast_tid.h"

namespace {

TEST(WhalAstTid, BaWindowClassGoesIntoTheTidsField)
{
    struct {
        uint32_t tid, w;
        uint32_t word, shift;
        uint32_t want;   /* 8: left as it was (7) */
    } cases[] = {
        {0, 100, 2, 2, 7},  {0, 64, 2, 2, 0},    {0, 256, 2, 2, 2},  {0, 128, 2, 2, 1},
        {1, 511, 9, 8, 2},  {3, 512, 9, 14, 3},  {7, 1024, 9, 26, 4}, {8, 300, 9, 29, 2},
        {16, 1, 9, 29, 0},  {5, 65, 9, 20, 7},   {5, 127, 9, 20, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("tid " + std::to_string(c.tid) + " window " + std::to_string(c.w));
        volatile uint32_t rec[16];
        for (auto &x : rec)
            x = 0xFFFFFFFFu;
        EXPECT_EQ(whal_ast_set_ba_window(rec, c.tid, c.w), rec);
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t field = i == c.word ? 7u << c.shift : 0u;
            EXPECT_EQ(rec[i] & ~field, 0xFFFFFFFFu & ~field) << "word " << i;
            if (i == c.word) {
                EXPECT_EQ((rec[i] >> c.shift) & 7u, c.want);
            }
        }
    }
    EXPECT_EQ(whal_ast_set_ba_window(nullptr, 0, 64), nullptr);
}

TEST(WhalAstTid, TagChangesReportOnce)
{
    volatile uint32_t rec[16] = {};
    rec[11] = 0x00123456;
    rec[13] = 0xAB00CDEF;
    EXPECT_EQ(whal_ast_set_tag(rec, 0x5A), 1u);
    EXPECT_EQ(rec[11], 0x5A123456u);
    EXPECT_EQ(rec[13], 0xAB5ACDEFu);
    EXPECT_EQ(whal_ast_set_tag(rec, 0x5A), 0u);
    EXPECT_EQ(rec[11], 0x5A123456u);
}

TEST(WhalAstTid, TidFlagTouchesWordTwoOfNineEntriesOnly)
{
    volatile uint32_t e[30] = {};
    whal_ast_tid_flag_set(e);
    for (uint32_t i = 0; i < 30; i++)
        EXPECT_EQ(e[i], (i % 3 == 2 && i < 27) ? 0x10u : 0u) << "word " << i;
    for (auto &x : e)
        x = 0xFFFFFFFFu;
    whal_ast_tid_flag_clear(e);
    for (uint32_t i = 0; i < 30; i++)
        EXPECT_EQ(e[i], (i % 3 == 2 && i < 27) ? 0xFFFFFFEFu : 0xFFFFFFFFu) << "word " << i;
}

}  // namespace
