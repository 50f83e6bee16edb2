/*
 * Tests of the error driver stand-in "/dev/err_kvi_pd" and of the driver
 * registry: what the driver records of each method, what it refuses, the
 * type-0 runner it runs when the domain fails, and the crash record it
 * names for the exit record (checked in a child that exits).
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/err_kvi_pd.h"
#include "rootpd/rootpd.h"
#include "tests/kora/kora_exit_util.h"
#include "tests/support/crash_record.h"

namespace {

uint32_t word_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class ErrKviPd : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootpd_err_reset();
        args_[0] = word_of(dump_.data());
        args_[1] = word_of(dump_.data() + crash_rec::CD_ERR);
        args_[2] = word_of(buf_);
        args_[3] = sizeof(buf_);
    }
    void TearDown() override
    {
        if (h_ >= 0)
            kora_kvi_close(h_);
        rootpd_err_reset();
    }
    int open()
    {
        h_ = kora_kvi_open("/dev/err_kvi_pd", args_, 4);
        return h_;
    }
    int invoke(uint32_t method, std::vector<uint32_t> a)
    {
        return kora_kvi_handle_invoke(h_, method, a.data(), static_cast<uint32_t>(a.size()));
    }

    std::vector<uint8_t> dump_ = kora_test::fake_coredump();
    uint8_t buf_[2048] = {};
    uint32_t args_[4] = {};
    int h_ = -1;
};

std::atomic<int> g_runs{0};
void runner_a(void) { g_runs += 1; }
void runner_b(void) { g_runs += 100; }

}  // namespace

TEST(RootpdRegistry, FindsDriversByExactName)
{
    const rootpd_driver *d = rootpd_find("/dev/err_kvi_pd");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "/dev/err_kvi_pd");
    EXPECT_NE(d->open, nullptr);
    EXPECT_NE(d->invoke, nullptr);
    EXPECT_EQ(rootpd_find("/dev/err_kvi"), nullptr);
    EXPECT_EQ(rootpd_find("/dev/err_kvi_pd/"), nullptr);
    EXPECT_EQ(rootpd_find(""), nullptr);
    EXPECT_EQ(rootpd_find(nullptr), nullptr);
}

TEST_F(ErrKviPd, OpenKeepsTheFourWords)
{
    ASSERT_GE(open(), 0);
    auto st = rootpd_err_state_get();
    EXPECT_EQ(st.opens, 1u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(st.open_args[i], args_[i]) << i;
    EXPECT_TRUE(st.runners.empty());
    EXPECT_FALSE(st.have_exception);
    EXPECT_TRUE(st.notifies.empty());
}

TEST_F(ErrKviPd, OpenRefusesShortArgumentsAndNoRecord)
{
    for (uint32_t n = 0; n < 4; n++)
        EXPECT_EQ(kora_kvi_open("/dev/err_kvi_pd", args_, n), KORA_EINVAL) << n;
    args_[0] = 0;
    EXPECT_EQ(kora_kvi_open("/dev/err_kvi_pd", args_, 4), KORA_EINVAL);
    EXPECT_EQ(rootpd_err_state_get().opens, 0u);
}

TEST_F(ErrKviPd, RecordsRunnerRegistrationsInOrder)
{
    ASSERT_GE(open(), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_CB_RUNNER, {2, 0x1000}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_CB_RUNNER, {0, 0x2000}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_CB_RUNNER, {4, 0x3000}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_CB_RUNNER, {5, 0x4000}), KORA_EINVAL);
    EXPECT_EQ(invoke(ERR_KVI_PD_CB_RUNNER, {1}), KORA_EINVAL);
    auto st = rootpd_err_state_get();
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{2, 0x1000}, {0, 0x2000}, {4, 0x3000}};
    EXPECT_EQ(st.runners, want);
}

TEST_F(ErrKviPd, RecordsTheExceptionWordsAndNotifications)
{
    ASSERT_GE(open(), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_EXCEPTION, {1, 2, 3, 4, 5, 6, 7}), KORA_EINVAL);
    EXPECT_FALSE(rootpd_err_state_get().have_exception);
    EXPECT_EQ(invoke(ERR_KVI_PD_EXCEPTION, {11, 0xA1800010, 0x8048000, 9, 0, 0, 0, 0}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_EXCEPTION, {12, 1, 2, 3, 4, 5, 6, 7}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_NOTIFY, {0x7}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_NOTIFY, {0x1FF}), 0);
    EXPECT_EQ(invoke(ERR_KVI_PD_NOTIFY, {}), KORA_EINVAL);
    EXPECT_EQ(invoke(0x106, {1}), KORA_ENOTSUP);
    EXPECT_EQ(invoke(0x102, {1}), KORA_ENOTSUP);
    auto st = rootpd_err_state_get();
    EXPECT_TRUE(st.have_exception);
    const uint32_t want[8] = {12, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(st.exception[i], want[i]) << i;
    EXPECT_EQ(st.notifies, (std::vector<uint8_t>{0x07, 0xFF}));
}

TEST_F(ErrKviPd, RunsTheLastTypeZeroRunner)
{
    g_runs = 0;
    rootpd_err_run_type0(); /* nothing registered: nothing runs */
    EXPECT_EQ(g_runs, 0);
    ASSERT_GE(open(), 0);
    invoke(ERR_KVI_PD_CB_RUNNER, {0, word_of(reinterpret_cast<void *>(runner_a))});
    invoke(ERR_KVI_PD_CB_RUNNER, {2, word_of(reinterpret_cast<void *>(runner_a))});
    invoke(ERR_KVI_PD_CB_RUNNER, {0, word_of(reinterpret_cast<void *>(runner_b))});
    rootpd_err_run_type0();
    EXPECT_EQ(g_runs, 100);
}

TEST_F(ErrKviPd, ResetForgetsEverything)
{
    ASSERT_GE(open(), 0);
    invoke(ERR_KVI_PD_CB_RUNNER, {1, 0x10});
    invoke(ERR_KVI_PD_NOTIFY, {3});
    rootpd_err_reset();
    auto st = rootpd_err_state_get();
    EXPECT_EQ(st.opens, 0u);
    EXPECT_EQ(st.open_args[0], 0u);
    EXPECT_TRUE(st.runners.empty());
    EXPECT_TRUE(st.notifies.empty());
}

/* The record named at open travels in the exit record, byte for byte. */
TEST_F(ErrKviPd, ExitRecordCarriesTheNamedCrashRecord)
{
    std::string p = kora_test::arm_exit_record();
    EXPECT_EXIT(
        {
            if (open() < 0)
                _exit(9);
            dump_[crash_rec::CD_ERR] = 0x3C; /* written after the open: the copy is taken at exit */
            kora_process_exit(0x20205);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = kora_test::take_record(p);
    EXPECT_EQ(r.status, 0x20205u);
    EXPECT_EQ(r.kind, kora_sim::EXIT_PROCESS);
    std::vector<uint8_t> want = kora_test::fake_coredump();
    want[crash_rec::CD_ERR] = 0x3C;
    EXPECT_EQ(r.coredump, want);
}

TEST_F(ErrKviPd, ResetWithdrawsTheCrashRecord)
{
    std::string p = kora_test::arm_exit_record();
    EXPECT_EXIT(
        {
            open();
            rootpd_err_reset();
            kora_fatal_stop(1);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(kora_test::take_record(p).coredump.empty());
}
