/*
 * The log call form and its in-memory records.
 *
 * WLAN_LOG must put a row {format, argument count, source name, line} into
 * the descriptor table from any kind of function (ordinary, inline,
 * template, lambda) and pass an index that finds that row again; wlan_log
 * keeps the packed code and the argument words.  Read back through the
 * in-memory ring.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"

namespace {

/* The record the last log call of this thread wrote. */
wlan_log_mem_rec last_record()
{
    // Zeroed first because the EXPECTs below do not leave the function: if one fails, the caller
    // still gets a record to compare.
    wlan_log_mem_rec r{};
    // The count is a running total and the ring is read by sequence number, so after n records the
    // newest is n - 1.
    uint32_t n = wlan_log_mem_written();
    EXPECT_GT(n, 0u);
    EXPECT_TRUE(wlan_log_mem_read(n - 1, &r));
    return r;
}

// A failing ASSERT_LT leaves only this helper, before the index is used to fetch a row; the
// calling test goes on. The file column is expected as the bare source name, without directory or
// extension.
void expect_row(const wlan_log_mem_rec &r, const char *fmt, uint32_t nargs, uint32_t line)
{
    ASSERT_LT(r.desc_index, wlan_log_desc_count());
    const wlan_log_desc *d = wlan_log_desc_at(r.desc_index);
    EXPECT_STREQ(d->fmt, fmt);
    EXPECT_EQ(d->nargs, nargs);
    EXPECT_STREQ(d->file, "wlan_log_test");
    EXPECT_EQ(d->line, line);
}

/* Packed code: bits 0-3 count, 4-8 level, 9-15 module. */
void expect_code(const wlan_log_mem_rec &r, uint32_t module, uint32_t level, uint32_t nargs)
{
    // For log_nine the fields are 127 << 9, 31 << 4 and 9, which makes 0xFFF9: each field at or
    // near its widest without spilling into its neighbour or past bit 15.
    EXPECT_EQ(r.code & 0xF, nargs);
    EXPECT_EQ((r.code >> 4) & 0x1F, level);
    EXPECT_EQ((r.code >> 9) & 0x7F, module);
    EXPECT_EQ(r.code >> 16, 0u);
}

// Carries the line of a log call back to the test, so that the row can be checked without a line
// number written by hand.
struct CallSite {
    uint32_t line;
};

// Kept out of line so that this call site stays in an ordinary function of its own.
__attribute__((noinline)) CallSite log_nine()
{
    WLAN_LOG(127, 31, "nine %d %d %d %d %d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu);
    // The log call must stay on one line directly above this one; a line put between them makes
    // the expected number wrong.
    return {__LINE__ - 1};
}

inline CallSite log_from_inline(int v)
{
    WLAN_LOG(5, 3, "inline %d", v);
    return {__LINE__ - 1};
}

// The test instantiates this for int and for char. Both expand the same source line, so either row
// must show the same format and line.
template <typename T>
CallSite log_from_template(T v)
{
    WLAN_LOG(6, 2, "template %d", v);
    return {__LINE__ - 1};
}

TEST(WlanLog, RowHoldsFormatCountFileAndLineAndTheCodeItsFields)
{
    CallSite at = log_nine();
    wlan_log_mem_rec r = last_record();
    expect_row(r, "nine %d %d %d %d %d %d %d %d %d", 9, at.line);
    expect_code(r, 127, 31, 9);
    ASSERT_EQ(r.nargs, 9u);
    const uint32_t want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(r.args[i], want[i]) << i;
    // The test body logs without a kora thread created for it, and the record then carries the
    // NONE id.
    EXPECT_EQ(r.thread_id, CMNOS_THREAD_ID_NONE);
}

TEST(WlanLog, RowsResolveFromInlineTemplateAndLambdaCallSites)
{
    /* Ordinary, inline and template call sites share this file: the rows of
     * all of them must land in the one table. */
    CallSite a = log_from_inline(7);
    wlan_log_mem_rec ra = last_record();
    expect_row(ra, "inline %d", 1, a.line);
    expect_code(ra, 5, 3, 1);
    EXPECT_EQ(ra.args[0], 7u);

    CallSite b = log_from_template(8);
    wlan_log_mem_rec rb = last_record();
    expect_row(rb, "template %d", 1, b.line);
    EXPECT_EQ(rb.args[0], 8u);

    CallSite c = log_from_template<char>(9);
    wlan_log_mem_rec rc = last_record();
    expect_row(rc, "template %d", 1, c.line);
    EXPECT_EQ(rc.args[0], 9u);

    uint32_t line = 0;
    // The auto parameter makes the call operator a template, so this covers a lambda and a
    // template at once. The line goes out through the captured reference, as the lambda returns
    // nothing.
    [&line](auto v) {
        WLAN_LOG(1, 1, "lambda %p", v);
        line = __LINE__ - 1;
    }(&line);
    wlan_log_mem_rec rl = last_record();
    expect_row(rl, "lambda %p", 1, line);
    // An argument is kept as one 32-bit word, so the expected pointer is cast down the same way.
    EXPECT_EQ(rl.args[0], (uint32_t)(uintptr_t)&line);
}

TEST(WlanLog, NoArgumentsAndWordConversions)
{
    WLAN_LOG(0, 1, "none");
    uint32_t line = __LINE__ - 1;
    wlan_log_mem_rec r = last_record();
    expect_row(r, "none", 0, line);
    expect_code(r, 0, 1, 0);
    EXPECT_EQ(r.nargs, 0u);

    int neg = -2;
    // Each argument becomes one word: -2 is 0xFFFFFFFE, nullptr is 0 and true is 1. The address of
    // the literal isn't known beforehand, so it is only checked to be non-zero.
    WLAN_LOG(2, 4, "conv %d %p %p %d", neg, nullptr, (const char *)"x", true);
    r = last_record();
    expect_code(r, 2, 4, 4);
    EXPECT_EQ(r.args[0], 0xFFFFFFFEu);
    EXPECT_EQ(r.args[1], 0u);
    EXPECT_NE(r.args[2], 0u);
    EXPECT_EQ(r.args[3], 1u);
}

TEST(WlanLog, EveryRowIsReachableByItsIndex)
{
    uint32_t n = wlan_log_desc_count();
    ASSERT_GT(n, 0u);
    // The two symbols bound the section that holds the table. The section must be exactly n rows
    // of 16 bytes, because padding or a row of another size would shift every later index.
    EXPECT_EQ((uintptr_t)__stop_wlan_log_desc - (uintptr_t)__start_wlan_log_desc, n * 16u);
    for (uint32_t i = 0; i < n; i++) {
        const wlan_log_desc *d = wlan_log_desc_at(i);
        ASSERT_NE(d->fmt, nullptr) << i;
        ASSERT_NE(d->file, nullptr) << i;
        EXPECT_LE(d->nargs, (uint32_t)WLAN_LOG_MAX_ARGS) << d->fmt;
        EXPECT_GT(d->line, 0u) << d->fmt;
    }
}

TEST(WlanLog, ACountAboveNineKeepsNineWords)
{
    const uint32_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Code and count both say 12, yet nine words are kept, the first nine: args[8] is words[8],
    // which is 9.
    wlan_log(0, wlan_log_code(1, 1, 12), words, 12);
    wlan_log_mem_rec r = last_record();
    EXPECT_EQ(r.nargs, 9u);
    EXPECT_EQ(r.args[8], 9u);
    /* Never more words than the caller handed over. */
    wlan_log(0, wlan_log_code(1, 1, 5), words, 2);
    // The code claims 5 arguments but 2 words were passed, and the record follows the smaller
    // number.
    EXPECT_EQ(last_record().nargs, 2u);
    wlan_log(0, wlan_log_code(1, 1, 5), nullptr, 5);
    EXPECT_EQ(last_record().nargs, 0u);
}

TEST(WlanLog, TimestampsFollowTheSystemTick)
{
    // The two readings bracket the call. Equality is allowed at both ends, since the tick need not
    // advance between them.
    uint64_t before = kora_timer_get_ticks();
    WLAN_LOG(0, 1, "tick");
    uint64_t after = kora_timer_get_ticks();
    wlan_log_mem_rec r = last_record();
    EXPECT_GE(r.ticks, before);
    EXPECT_LE(r.ticks, after);
}

TEST(WlanLog, OverwrittenRecordsAreNoLongerReadable)
{
    // This is the sequence number the next record will get. The loop writes one record more than
    // the ring holds, so exactly this one is overwritten and first + 1, with argument 1, is the
    // oldest left.
    uint32_t first = wlan_log_mem_written();
    for (uint32_t i = 0; i <= WLAN_LOG_MEM_RECS; i++)
        WLAN_LOG(0, 1, "fill %d", i);
    wlan_log_mem_rec r;
    EXPECT_FALSE(wlan_log_mem_read(first, &r));
    EXPECT_TRUE(wlan_log_mem_read(first + 1, &r));
    EXPECT_EQ(r.args[0], 1u);
    // The current total names a record not written yet, so reading it must fail too.
    EXPECT_FALSE(wlan_log_mem_read(wlan_log_mem_written(), &r));
}

/* ---- writers on several threads ------------------------------------------------------ */

constexpr uint32_t kWriters = 4;
constexpr uint32_t kPerWriter = 400;

void writer(void *arg)
{
    // The writer number travels in the pointer value itself, so no argument object has to outlive
    // the creating loop.
    uint32_t id = (uint32_t)(uintptr_t)arg;
    // The third argument is derived from the other two, for example writer 2 with sequence 5 gives
    // 0x20005. A record mixed from two writers then fails the check.
    for (uint32_t i = 0; i < kPerWriter; i++)
        WLAN_LOG(9, 2, "writer %d seq %d check %x", id, i, id * 0x10000 + i);
}

TEST(WlanLog, ConcurrentWritersLoseAndTearNothing)
{
    static_assert(kWriters * kPerWriter < WLAN_LOG_MEM_RECS, "all records stay in the ring");
    // Static, so the stacks stay valid even if an ASSERT leaves the test while writers still run.
    alignas(8) static uint8_t stacks[kWriters][4096];
    uint32_t first = wlan_log_mem_written();
    kora_thread_t tid[kWriters];
    for (uint32_t w = 0; w < kWriters; w++) {
        kora_thread_attr attr;
        kora_thread_attr_init(&attr);
        kora_thread_attr_set_name(&attr, "log_writer");
        kora_thread_attr_set_stack(&attr, stacks[w], sizeof(stacks[w]));
        ASSERT_EQ(kora_thread_create(&tid[w], &attr, writer, (void *)(uintptr_t)w), KORA_EOK);
    }
    for (uint32_t w = 0; w < kWriters; w++)
        ASSERT_EQ(kora_thread_join(tid[w], nullptr), KORA_EOK);

    ASSERT_EQ(wlan_log_mem_written() - first, kWriters * kPerWriter);
    // Writers may interleave freely, but the records of one writer must appear in its own order;
    // next[id] is the sequence expected from it.
    std::vector<uint32_t> next(kWriters, 0);
    for (uint32_t s = first; s < first + kWriters * kPerWriter; s++) {
        wlan_log_mem_rec r;
        ASSERT_TRUE(wlan_log_mem_read(s, &r)) << s;
        ASSERT_EQ(r.nargs, 3u);
        uint32_t id = r.args[0];
        ASSERT_LT(id, kWriters);
        EXPECT_EQ(r.args[2], id * 0x10000 + r.args[1]);
        EXPECT_EQ(r.args[1], next[id]) << "writer " << id << " out of order";
        // Continues from the value seen, so one gap is reported once and not for every later
        // record.
        next[id] = r.args[1] + 1;
    }
    // Catches records missing at the end of a writer's sequence, which the order check can't
    // notice.
    for (uint32_t w = 0; w < kWriters; w++)
        EXPECT_EQ(next[w], kPerWriter);
}

}  // namespace
