/*
 * Tests of the Kora stand-in's KVI calls (K10): opening root-domain drivers
 * by name, the handle table, the kernel's generic handle (error-runner
 * registration, copies across the domain boundary) and signal handles.
 * The error driver "/dev/err_kvi_pd" serves as the driver under test; its
 * own behaviour is tested with the root-domain drivers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/err_kvi_pd.h"
#include "tests/support/crash_record.h"

namespace {

uint32_t word_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

/* A fake crash record and the four open words the error client sends. */
struct err_open_args {
    std::vector<uint8_t> dump = std::vector<uint8_t>(crash_rec::CD_SIZE);
    uint32_t w[4];
    err_open_args() : w{word_of(dump.data()), word_of(dump.data() + crash_rec::CD_ERR), 0, 2048} {}
};

class KoraKvi : public ::testing::Test {
protected:
    void TearDown() override { rootpd_err_reset(); }
};

}  // namespace

TEST_F(KoraKvi, OpenFindsDriversByName)
{
    err_open_args a;
    int h1 = kora_kvi_open("/dev/err_kvi_pd", a.w, 4);
    int h2 = kora_kvi_open("/dev/err_kvi_pd", a.w, 4);
    EXPECT_GE(h1, 8);
    EXPECT_GE(h2, 8);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(rootpd_err_state_get().opens, 2u);
    EXPECT_EQ(kora_kvi_close(h1), KORA_EOK);
    EXPECT_EQ(kora_kvi_close(h2), KORA_EOK);
}

TEST_F(KoraKvi, OpenErrors)
{
    err_open_args a;
    uint32_t many[11] = {a.w[0], a.w[1], a.w[2], a.w[3]};
    EXPECT_EQ(kora_kvi_open("/dev/no_such_driver", a.w, 4), KORA_ENOTFOUND);
    EXPECT_EQ(kora_kvi_open("", a.w, 4), KORA_ENOTFOUND);
    EXPECT_EQ(kora_kvi_open(nullptr, a.w, 4), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_open("/dev/err_kvi_pd", many, 11), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_open("/dev/err_kvi_pd", nullptr, 4), KORA_EINVAL);
    /* The driver's own refusal comes back unchanged. */
    EXPECT_EQ(kora_kvi_open("/dev/err_kvi_pd", a.w, 3), KORA_EINVAL);
    EXPECT_EQ(rootpd_err_state_get().opens, 0u);
    /* Ten words are allowed. */
    int h = kora_kvi_open("/dev/err_kvi_pd", many, 10);
    EXPECT_GE(h, 8);
    kora_kvi_close(h);
}

TEST_F(KoraKvi, InvokeReachesTheDriverAndReturnsItsResult)
{
    err_open_args a;
    int h = kora_kvi_open("/dev/err_kvi_pd", a.w, 4);
    ASSERT_GE(h, 8);
    const uint32_t reg[2] = {2, 0x1234};
    EXPECT_EQ(kora_kvi_handle_invoke(h, ERR_KVI_PD_CB_RUNNER, reg, 2), KORA_EOK);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 0x1FF, reg, 2), KORA_ENOTSUP);
    uint32_t eleven[11] = {};
    EXPECT_EQ(kora_kvi_handle_invoke(h, ERR_KVI_PD_CB_RUNNER, eleven, 11), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, ERR_KVI_PD_CB_RUNNER, nullptr, 2), KORA_EINVAL);
    auto st = rootpd_err_state_get();
    ASSERT_EQ(st.runners.size(), 1u);
    EXPECT_EQ(st.runners[0], (std::pair<uint32_t, uint32_t>{2, 0x1234}));

    EXPECT_EQ(kora_kvi_close(h), KORA_EOK);
    EXPECT_EQ(kora_kvi_handle_invoke(h, ERR_KVI_PD_CB_RUNNER, reg, 2), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_close(h), KORA_EINVAL);
}

TEST_F(KoraKvi, BadHandlesAreRefused)
{
    const uint32_t arg = 0;
    for (int h : {-1, 0, 1, 3, 5, 7, 8, 1000, 0x7FFFFFFF}) {
        EXPECT_EQ(kora_kvi_handle_invoke(h, 0x103, &arg, 1), KORA_EINVAL) << h;
        EXPECT_EQ(kora_kvi_close(h), KORA_EINVAL) << h;
    }
    EXPECT_EQ(kora_kvi_close(KORA_KVI_GENERIC_HANDLE), KORA_EINVAL);
}

/* ---- the kernel's generic handle ----------------------------------------------- */

TEST_F(KoraKvi, ErrorRunnerRegistrationKeepsTheRunnerPerType)
{
    for (uint32_t type = 1; type <= 4; type++) {
        static uint32_t rec[5][2];
        rec[type][0] = 0x40000000 + type;
        rec[type][1] = 0;
        const uint32_t args[4] = {word_of(rec[type]), 1, 1, type};
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, KORA_KVI_ERR_RUNNER_REGISTER, args, 4),
                  KORA_EOK);
    }
    for (uint32_t type = 1; type <= 4; type++)
        EXPECT_EQ(kora_sim::err_runner(type), 0x40000000 + type);
    EXPECT_EQ(kora_sim::err_runner(0), 0u);
    EXPECT_EQ(kora_sim::err_runner(5), 0u);

    uint32_t rec[2] = {0xDEAD, 0};
    const uint32_t bad[][4] = {{word_of(rec), 1, 1, 0}, {word_of(rec), 1, 1, 5}, {0, 1, 1, 2}};
    for (const auto &args : bad)
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, KORA_KVI_ERR_RUNNER_REGISTER, args, 4),
                  KORA_EINVAL);
    const uint32_t short_args[3] = {word_of(rec), 1, 1};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, KORA_KVI_ERR_RUNNER_REGISTER, short_args, 3),
              KORA_EINVAL);
    EXPECT_EQ(kora_sim::err_runner(2), 0x40000002u);
}

TEST_F(KoraKvi, CopiesAcrossTheDomainBoundary)
{
    for (uint32_t method : {KORA_KVI_COPY_FROM_CALLER, KORA_KVI_COPY_TO_CALLER}) {
        uint8_t src[64], dst[64];
        for (int i = 0; i < 64; i++)
            src[i] = static_cast<uint8_t>(i + method);
        memset(dst, 0xEE, sizeof(dst));
        const uint32_t args[3] = {word_of(dst + 4), word_of(src), 40};
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, method, args, 3), KORA_EOK);
        EXPECT_EQ(memcmp(dst + 4, src, 40), 0);
        EXPECT_EQ(dst[3], 0xEE);
        EXPECT_EQ(dst[44], 0xEE);

        const uint32_t none[3] = {0, 0, 0};
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, method, none, 3), KORA_EOK);
        const uint32_t null_dst[3] = {0, word_of(src), 4};
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, method, null_dst, 3), KORA_EINVAL);
        const uint32_t wraps[3] = {word_of(dst), word_of(src), 0xFFFFFFF0};
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, method, wraps, 3), KORA_EINVAL);
        EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, method, args, 2), KORA_EINVAL);
    }
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 81, nullptr, 0), KORA_ENOTSUP);
}

TEST_F(KoraKvi, TheCallersOwnHandleServesOnlyTheCopies)
{
    uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
    const uint32_t args[3] = {word_of(dst), word_of(src), 8};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_CALLER_HANDLE, KORA_KVI_COPY_TO_CALLER, args, 3), KORA_EOK);
    EXPECT_EQ(memcmp(dst, src, 8), 0);
    const uint32_t wraps[3] = {word_of(dst), word_of(src), 0xFFFFFFF0};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_CALLER_HANDLE, KORA_KVI_COPY_FROM_CALLER, wraps, 3), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_CALLER_HANDLE, KORA_KVI_ERR_RUNNER_REGISTER, args, 3), KORA_EINVAL);
}

/* ---- signal handles ---------------------------------------------------------------- */

TEST_F(KoraKvi, SignalHandleMethods)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    int h = kora_sim::kvi_signal_handle(&sig);
    ASSERT_GE(h, 8);
    EXPECT_EQ(kora_sim::kvi_signal_handle(nullptr), KORA_EINVAL);

    kora_signal_set(&sig, 0x5);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_POLL, nullptr, 0), 0x5);
    const uint32_t one = 0x1;
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_CLEAR, &one, 1), KORA_EOK);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_POLL, nullptr, 0), 0x4);
    const uint32_t four = 0x4;
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_WAIT, &four, 1), 0x4);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_WAIT, nullptr, 0), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_CLEAR, nullptr, 0), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(h, 0x103, &one, 1), KORA_ENOTSUP);
    EXPECT_EQ(kora_kvi_close(h), KORA_EOK);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_POLL, nullptr, 0), KORA_EINVAL);
    kora_signal_destroy(&sig);
}

/* A wait that is running when its handle is closed still ends normally. */
TEST_F(KoraKvi, CloseDuringAWaitLetsTheWaitFinish)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_signal_t started;
    kora_signal_init(&started);
    int h = kora_sim::kvi_signal_handle(&sig);
    ASSERT_GE(h, 8);
    std::atomic<int> got{-100};
    std::thread waiter([&] {
        kora_signal_set(&started, 1);
        const uint32_t mask = 0x10;
        got = kora_kvi_handle_invoke(h, KORA_KVI_SIG_WAIT, &mask, 1);
    });
    kora_signal_wait(&started, 1);
    EXPECT_EQ(kora_kvi_close(h), KORA_EOK);
    kora_signal_set(&sig, 0x30);
    waiter.join();
    /* Either the wait had begun (the bits) or the handle was already gone. */
    EXPECT_TRUE(got == 0x30 || got == KORA_EINVAL) << got;
}
