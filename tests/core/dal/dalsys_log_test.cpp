/*
 * DALSYS log: argument-word counting, the record written per level, the
 * ring's claim of free records, and the stop after a fatal record.
 *
 * The ring is global: each test finds its records through the write
 * counter read before and after its own calls (nothing else logs while a
 * test of this file runs).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/dal/dalsys_log.h"
#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "tests/platform/plat_test_util.h"

namespace {

const DALSYSLogRecord &last_record(void)
{
    uint32_t count = g_dalsys_log_count.load();
    return g_dalsys_log[(count - 1) % DALSYS_LOG_RECORDS];
}

TEST(DalsysLog, ArgumentWordsOfAFormat)
{
    std::string long_tail(1030, 'x');
    std::string past_limit = long_tail + "%d";              /* '%' at 1030: not scanned */
    std::string at_limit = std::string(1022, 'x') + "%d";   /* '%' at 1022: scanned */
    const struct {
        std::string fmt;
        uint32_t words;
    } cases[] = {
        {"", 0},
        {"plain text", 0},
        {"%d", 1},
        {"a %d %x %% b", 2},
        {"%%", 0},
        {"%%%d", 1},
        {"100%", 1},
        {"%s: %s %d %x %u", 5},
        {"%d%d%d%d%d%d%d", 5},
        {past_limit, 0},
        {at_limit, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fmt.substr(0, 40));
        EXPECT_EQ(DALSYS_LogArgCount(c.fmt.c_str()), c.words);
    }
}

TEST(DalsysLog, TwoConversionsAndAnEscapeRecordTwoWords)
{
    static const char fmt[] = "%s: value %d is 100%% wrong";
    uint32_t before = g_dalsys_log_count.load();
    uint64_t t0 = kora_ticks_to_us(kora_timer_get_ticks());
    DALSYS_LogEvent(0x02000020, DALSYS_LOGEVENT_ERROR, fmt, 0x1111u, 0x2222u, 0x3333u);
    uint64_t t1 = kora_ticks_to_us(kora_timer_get_ticks());
    ASSERT_EQ(g_dalsys_log_count.load(), before + 1);
    const DALSYSLogRecord &r = last_record();
    EXPECT_EQ(r.level, 2u);
    EXPECT_EQ(r.nargs, 2u);
    EXPECT_EQ(r.format, fmt);
    EXPECT_EQ(r.args[0], 0x1111u);
    EXPECT_EQ(r.args[1], 0x2222u);
    EXPECT_EQ(r.args[2], 0u) << "words beyond the format's are not read";
    uint64_t t = (uint64_t)r.time_hi << 32 | r.time_lo;
    EXPECT_GE(t, t0);
    EXPECT_LE(t, t1);
}

TEST(DalsysLog, SevenConversionsRecordFiveWords)
{
    static const char fmt[] = "%x %x %x %x %x %x %x";
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_WARNING, fmt, 1u, 2u, 3u, 4u, 5u, 6u, 7u);
    const DALSYSLogRecord &r = last_record();
    EXPECT_EQ(r.level, 3u);
    EXPECT_EQ(r.nargs, 5u);
    const uint32_t want[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(memcmp(r.args, want, sizeof(want)), 0);
}

TEST(DalsysLog, LevelsAboveThreeWriteNothingLevelZeroIsKept)
{
    static const char info[] = "info %d";
    static const char zero[] = "level zero";
    uint32_t before = g_dalsys_log_count.load();
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_INFO, info, 1u);
    DALSYS_LogEvent(0, 5, info, 1u);
    EXPECT_EQ(g_dalsys_log_count.load(), before);
    for (const auto &r : g_dalsys_log)
        EXPECT_NE(r.format, info);
    DALSYS_LogEvent(0, 0, zero);
    ASSERT_EQ(g_dalsys_log_count.load(), before + 1);
    EXPECT_EQ(last_record().format, zero);
    EXPECT_EQ(last_record().level, 0u);
    EXPECT_EQ(last_record().nargs, 0u);
}

TEST(DalsysLog, BusyRecordsAreSkippedAndAFullRingDrops)
{
    static const char fmt[] = "skip %d";
    uint32_t next = g_dalsys_log_count.load() % DALSYS_LOG_RECORDS;
    uint32_t after = (next + 1) % DALSYS_LOG_RECORDS;
    g_dalsys_log_busy[next].store(1);
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, fmt, 9u);
    g_dalsys_log_busy[next].store(0);
    EXPECT_NE(g_dalsys_log[next].format, fmt);
    EXPECT_EQ(g_dalsys_log[after].format, fmt);
    EXPECT_EQ(g_dalsys_log[after].args[0], 9u);
    EXPECT_EQ(g_dalsys_log_busy[after].load(), 0u) << "released after the write";

    static const char dropped[] = "dropped %d";
    for (auto &b : g_dalsys_log_busy)
        b.store(1);
    uint32_t before = g_dalsys_log_count.load();
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, dropped, 1u);
    EXPECT_EQ(g_dalsys_log_count.load(), before + DALSYS_LOG_RECORDS) << "128 tries, then give up";
    for (auto &b : g_dalsys_log_busy)
        b.store(0);
    for (const auto &r : g_dalsys_log)
        EXPECT_NE(r.format, dropped);
}

TEST(DalsysLog, RingWrapsAndKeepsTheNewest)
{
    static const char fmt[] = "wrap %d";
    for (uint32_t i = 0; i < DALSYS_LOG_RECORDS + 3; i++)
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_WARNING, fmt, i);
    uint32_t count = g_dalsys_log_count.load();
    for (uint32_t back = 1; back <= DALSYS_LOG_RECORDS; back++) {
        const DALSYSLogRecord &r = g_dalsys_log[(count - back) % DALSYS_LOG_RECORDS];
        ASSERT_EQ(r.format, fmt);
        EXPECT_EQ(r.args[0], DALSYS_LOG_RECORDS + 3 - back);
    }
}

TEST(DalsysLog, ConcurrentWritersNeverMixRecords)
{
    static const char fmt[] = "t%d i%d x%d";
    constexpr uint32_t k_threads = 4, k_each = 300;
    uint32_t before = g_dalsys_log_count.load();
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < k_threads; t++) {
        writers.emplace_back([t] {
            for (uint32_t i = 0; i < k_each; i++)
                DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, fmt, t, i, (t << 16) ^ i);
        });
    }
    for (auto &w : writers)
        w.join();
    /* Every claim that found its record busy took one more counter step. */
    EXPECT_GE(g_dalsys_log_count.load() - before, k_threads * k_each);
    for (const auto &r : g_dalsys_log) {
        ASSERT_EQ(r.format, fmt);
        EXPECT_EQ(r.nargs, 3u);
        EXPECT_EQ(r.args[2], (r.args[0] << 16) ^ r.args[1]) << "a record holds one writer's words";
    }
    for (const auto &b : g_dalsys_log_busy)
        EXPECT_EQ(b.load(), 0u);
}

TEST(DalsysLog, SetLogCfgIsUnsupportedButSucceeds)
{
    EXPECT_EQ(DALSYS_SetLogCfg(1, nullptr), DAL_SUCCESS);
    EXPECT_STREQ(last_record().format, "%s: unsupported");
    EXPECT_STREQ((const char *)(uintptr_t)last_record().args[0], "DALSYS_SetLogCfg");
}

/* Runs on the failing thread before the stop: shows the fatal record. */
void print_last_record(void)
{
    const DALSYSLogRecord &r = last_record();
    fprintf(stderr, "rec level=%u words=%u a=0x%x b=0x%x fmt=<%s>;", r.level, r.nargs, r.args[0],
            r.args[1], r.format);
}

TEST(DalsysLog, FatalRecordIsWrittenThenTheImageStops)
{
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            cmnos_dbg_ring_push(print_last_record);
            DALSYS_LogEvent(0, DALSYS_LOGEVENT_FATAL_ERROR, "%s: broken %d", 0x11u, 0x22u);
            fprintf(stderr, "returned\n");
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "^rec level=1 words=2 a=0x11 b=0x22 fmt=<%s: broken %d>;desc line=174 "
        "msg=<Assertion 0 failed> file=<DALSysLogEvent>\n$");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

}  // namespace
