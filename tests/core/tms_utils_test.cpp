/*
 * TMS utilities: the bounded formatter, the tick read and the task
 * launcher (its threads observed through the stand-in, its fatal failure
 * through a child's exit record).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "core/err/err_kvi_client.h"
#include "core/tms/tms_utils.h"
#include "kora/kora_sim.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

/* ---- tms_utils_fmt ------------------------------------------------------------ */

TEST(TmsUtilsFmt, RefusesMissingBufferOrSize)
{
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(tms_utils_fmt(nullptr, 8, "%d", 12), 0);
    EXPECT_EQ(tms_utils_fmt(buf, 0, "%d", 12), 0);
    EXPECT_EQ(tms_utils_fmt(buf, -1, "%d", 12), 0);
    EXPECT_EQ(tms_utils_fmt(buf, INT32_MIN, "%d", 12), 0);
    for (char c : buf)
        EXPECT_EQ(c, 'x') << "a refused call wrote into the buffer";
}

struct FmtCase {
    int32_t size;
    int value;
    int result;
    const char *text;
};

class TmsUtilsFmtBound : public ::testing::TestWithParam<FmtCase> {};

TEST_P(TmsUtilsFmtBound, CutsAtSizeAndTerminates)
{
    char buf[32];
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(tms_utils_fmt(buf, GetParam().size, "err_ex_pd_%d", GetParam().value), GetParam().result);
    EXPECT_STREQ(buf, GetParam().text);
    for (size_t i = (size_t)GetParam().size; i < sizeof(buf); i++)
        ASSERT_EQ(buf[i], 'x') << "wrote past size at " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TmsUtilsFmtBound,
                         ::testing::Values(FmtCase{12, 2, 11, "err_ex_pd_2"},
                                           FmtCase{12, 10, 12, "err_ex_pd_1"},
                                           FmtCase{12, 100000, 16, "err_ex_pd_1"},
                                           FmtCase{1, 2, 11, ""},
                                           FmtCase{20, -3, 12, "err_ex_pd_-3"}));

/* ---- tms_utils_get_ticks -------------------------------------------------------- */

TEST(TmsUtilsGetTicks, StoresTheSystemTickInTwoWords)
{
    uint32_t rec[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0x5555AAAA};
    uint64_t before = kora_timer_get_ticks();
    tms_utils_get_ticks(reinterpret_cast<uint64_t *>(rec));
    uint64_t after = kora_timer_get_ticks();
    uint64_t got = rec[0] | (uint64_t)rec[1] << 32;
    EXPECT_GE(got, before);
    EXPECT_LE(got, after);
    EXPECT_EQ(rec[2], 0x5555AAAAu) << "wrote past the two words";
    tms_utils_get_ticks(nullptr);
}

/* ---- tms_utils_task_launch ------------------------------------------------------- */

namespace {

kora_sem_t g_started;
void *g_seen_arg;

void note_start(void *arg)
{
    g_seen_arg = arg;
    kora_sem_up(&g_started);
}

const kora_sim::thread_info *find_thread(const std::vector<kora_sim::thread_info> &all,
                                         const std::string &name)
{
    for (const auto &t : all)
        if (t.name == name)
            return &t;
    return nullptr;
}

}  // namespace

TEST(TmsUtilsTaskLaunch, StartsTheTaskWithItsAttributes)
{
    kora_sem_init(&g_started, 0);
    int marker = 0;
    ASSERT_EQ(tms_utils_task_launch("tms_launch_long_name", 4096, 77, note_start, &marker, 0), 0);
    kora_sem_down(&g_started);
    EXPECT_EQ(g_seen_arg, &marker);

    auto all = kora_sim::threads();
    const auto *t = find_thread(all, "tms_launch_long");  /* cut to 15 characters */
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->priority, 77);
    EXPECT_EQ(t->stack_size, 4096u);
    EXPECT_NE(t->stack_addr, 0u);
    EXPECT_EQ(t->stack_addr % 8, 0u);
}

struct LaunchFailCase {
    const char *name;
    uint32_t stack;
    int32_t prio;
    bool entry;
};

class TmsUtilsTaskLaunchFail : public ::testing::TestWithParam<LaunchFailCase> {};

TEST_P(TmsUtilsTaskLaunchFail, ReturnsMinusOneAndStartsNothing)
{
    (void)kora_thread_get_id();  /* this thread's own record exists before counting */
    size_t before = kora_sim::threads().size();
    const auto &c = GetParam();
    EXPECT_EQ(tms_utils_task_launch(c.name, c.stack, c.prio, c.entry ? note_start : nullptr, nullptr, 0), -1);
    EXPECT_EQ(kora_sim::threads().size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TmsUtilsTaskLaunchFail,
    ::testing::Values(LaunchFailCase{"no_stack", 0, 10, true},
                      LaunchFailCase{"huge_stack", 0xFFFFFFF0u, 10, true},
                      LaunchFailCase{"bad_prio", 2048, 300, true},
                      LaunchFailCase{"no_entry", 2048, 10, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct LaunchFatalCase {
    const char *label;
    const char *name;
    uint32_t stack;
    int32_t prio;
    const char *kept;
};

class TmsUtilsTaskLaunchFatal : public ::testing::TestWithParam<LaunchFatalCase> {};

TEST_P(TmsUtilsTaskLaunchFatal, StopsWithTheNameInAuxMsg)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            tms_utils_task_launch(GetParam().name, GetParam().stack, GetParam().prio, note_start,
                                  nullptr, 1);
            _exit(0);  /* not reached when the launch stops the image */
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.text(ERR_AUX, 512), GetParam().kept);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Fu);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TmsUtilsTaskLaunchFatal,
    ::testing::Values(LaunchFatalCase{"no_stack", "a_task_name_longer_than_16", 0, 10, "a_task_name_long"},
                      LaunchFatalCase{"bad_prio", "short_task", 2048, -1, "short_task"}),
    [](const auto &info) { return std::string(info.param.label); });
