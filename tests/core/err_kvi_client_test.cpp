/*
 * Error protection-domain client: registration against the error-driver
 * stand-in and the kernel's runner registry, the runners, and the error
 * thread.
 *
 * Registration and the runners are tested in this process on a cleared
 * callback table (the driver is opened once per process, as main does).
 * The error thread ends the domain, so its tests run in a child and read
 * the exit record; what only the child can see (the 0x104 words, the
 * argument a callback got) it writes to files from the exit hook and the
 * callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/err/coredump.h"
#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "rootpd/err_kvi_pd.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

namespace {

struct cb_call {
    int id;
    uint32_t arg;
    bool running_was_self;
};
std::vector<cb_call> g_calls;

template <int N>
void cb(uint32_t arg)
{
    g_calls.push_back({N, arg, coredump.cb_running == &cb<N>});
}

uint32_t addr(const void *p) { return (uint32_t)(uintptr_t)p; }
uint32_t addr(void (*f)(void)) { return (uint32_t)(uintptr_t)f; }

const err_cb_runner_fn kRunners[5] = {err_cb_run_type0, err_cb_run_type1, err_cb_run_type2,
                                      err_cb_run_type3, err_cb_run_type4};

bool cleaned(const void *p)
{
    uint32_t a = addr(p);
    for (const auto &op : kora_sim::cache_log())
        if (op.op == KORA_CACHE_CLEAN && a >= op.addr && a < op.addr + op.size)
            return true;
    return false;
}

int rows_used(void)
{
    int n = 0;
    for (const auto &e : coredump.cb_table)
        n += e.cb != nullptr;
    return n;
}

void run_type(uint32_t type)
{
    if (type == 0) {
        rootpd_err_run_type0();
        return;
    }
    uint32_t runner = kora_sim::err_runner(type);
    ASSERT_NE(runner, 0u) << "no runner of type " << type;
    reinterpret_cast<void (*)(void)>((uintptr_t)runner)();
}

class ErrKviClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool opened = [] {
            kora_sim::set_process_id(2);
            errPdInit();
            return true;
        }();
        (void)opened;
        rootpd_err_reset();
        memset(coredump.cb_table, 0, sizeof(coredump.cb_table));
        coredump.cb_running = nullptr;
        coredump.progress = 0;
        coredump.cb_arg = 0;
        kora_sim::cache_log_clear();
        g_calls.clear();
    }
};

}  // namespace

/* ---- opening the driver ------------------------------------------------------ */

TEST_F(ErrKviClient, OpenHandsTheDriverTheRecordAndABuffer)
{
    errPdInit();
    rootpd_err_state s = rootpd_err_state_get();
    EXPECT_EQ(s.opens, 1u);
    EXPECT_EQ(s.open_args[0], addr(&coredump));
    EXPECT_EQ(s.open_args[1], addr(&coredump.err));
    EXPECT_NE(s.open_args[2], 0u);
    EXPECT_EQ(s.open_args[3], 2048u);
    EXPECT_GE(err_kvi_handle, 0);
    EXPECT_NE(coredump.drv_buf1, nullptr);
    EXPECT_NE(coredump.drv_buf2, nullptr);
    EXPECT_NE(coredump.drv_buf1, coredump.drv_buf2);
    /* The buffer is zeroed for the driver. */
    const uint8_t *buf = reinterpret_cast<const uint8_t *>((uintptr_t)s.open_args[2]);
    for (uint32_t i = 0; i < 2048; i++)
        ASSERT_EQ(buf[i], 0u) << "byte " << i;
}

/* ---- registration -------------------------------------------------------------- */

struct BadReg {
    const char *name;
    bool null_record;
    err_cb_fn fn;
    uint8_t type;
    uint8_t version;
    int result;
};

class ErrCbRegisterBad : public ErrKviClient, public ::testing::WithParamInterface<BadReg> {};

TEST_P(ErrCbRegisterBad, IsRefusedAndChangesNothing)
{
    const BadReg &c = GetParam();
    err_cb_reg reg = {0, c.fn, c.type, c.version};
    EXPECT_EQ(err_cb_register(c.null_record ? nullptr : &reg), c.result);
    EXPECT_EQ(rows_used(), 0);
    EXPECT_TRUE(rootpd_err_state_get().runners.empty());
}

INSTANTIATE_TEST_SUITE_P(Records, ErrCbRegisterBad,
                         ::testing::Values(BadReg{"null_record", true, cb<1>, 1, 2, -2},
                                           BadReg{"null_callback", false, nullptr, 1, 2, -2},
                                           BadReg{"version_1", false, cb<1>, 1, 1, -3},
                                           BadReg{"version_3", false, cb<1>, 2, 3, -3},
                                           BadReg{"version_0_type_0", false, cb<1>, 0, 0, -3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ErrKviClient, RegistrationTellsDriverAndKernelTheRunnerOfItsType)
{
    for (uint8_t type = 1; type <= 4; type++) {
        err_cb_reg reg = {7, cb<1>, type, 2};
        ASSERT_EQ(err_cb_register(&reg), 0) << "type " << (int)type;
    }
    rootpd_err_state s = rootpd_err_state_get();
    ASSERT_EQ(s.runners.size(), 4u);
    for (uint32_t type = 1; type <= 4; type++) {
        EXPECT_EQ(s.runners[type - 1].first, type);
        EXPECT_EQ(s.runners[type - 1].second, addr(kRunners[type])) << "type " << type;
        EXPECT_EQ(kora_sim::err_runner(type), addr(kRunners[type])) << "type " << type;
        const err_cb_entry &e = coredump.cb_table[type - 1];
        EXPECT_EQ(e.caller_flag, 7u);
        EXPECT_EQ(e.cb, &cb<1>);
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.version, 2u);
        EXPECT_EQ(e.start_tick, 0u);
    }
}

TEST_F(ErrKviClient, TypeAboveFourStaysInTheTableButIsNeverActivated)
{
    err_cb_reg reg = {0, cb<1>, 5, 2};
    ASSERT_EQ(err_cb_register(&reg), 0);
    EXPECT_EQ(coredump.cb_table[0].type, 5u);
    EXPECT_TRUE(rootpd_err_state_get().runners.empty());
    for (uint32_t type = 0; type <= 4; type++)
        err_cb_run(type, 0, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ErrKviClient, SecondTypeFourIsRefusedAndTheRunnerCallsOne)
{
    err_cb_reg first = {0, cb<1>, 4, 2};
    err_cb_reg second = {0, cb<2>, 4, 2};
    ASSERT_EQ(err_cb_register(&first), 0);
    EXPECT_EQ(err_cb_register(&second), -3);
    EXPECT_EQ(rows_used(), 1);
    EXPECT_EQ(rootpd_err_state_get().runners.size(), 1u);

    coredump.cb_arg = 0x44;
    run_type(4);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].id, 1);
    EXPECT_EQ(g_calls[0].arg, 0x44u);
}

TEST_F(ErrKviClient, ThirtyFirstRegistrationFindsNoRow)
{
    for (int i = 0; i < 30; i++) {
        err_cb_reg reg = {0, cb<3>, 3, 2};
        ASSERT_EQ(err_cb_register(&reg), 0) << "registration " << i + 1;
    }
    err_cb_reg reg = {0, cb<4>, 3, 2};
    EXPECT_EQ(err_cb_register(&reg), -4);
    EXPECT_EQ(rows_used(), 30);
    EXPECT_EQ(rootpd_err_state_get().runners.size(), 30u);
    for (const auto &e : coredump.cb_table)
        EXPECT_EQ(e.cb, &cb<3>);
}

TEST_F(ErrKviClient, RegistrationTakesTheLowestFreeRow)
{
    err_cb_reg a = {0, cb<1>, 2, 2}, b = {0, cb<2>, 2, 2}, c = {0, cb<3>, 2, 2};
    ASSERT_EQ(err_cb_register(&a), 0);
    ASSERT_EQ(err_cb_register(&b), 0);
    ASSERT_EQ(err_cb_deregister(&a), 0);
    ASSERT_EQ(err_cb_register(&c), 0);
    EXPECT_EQ(coredump.cb_table[0].cb, &cb<3>);
    EXPECT_EQ(coredump.cb_table[1].cb, &cb<2>);
}

/* ---- deregistration ------------------------------------------------------------- */

TEST_F(ErrKviClient, DeregisterFreesTheFirstRowWithThatCallback)
{
    err_cb_reg a = {1, cb<1>, 2, 2}, b = {0, cb<2>, 3, 2};
    ASSERT_EQ(err_cb_register(&a), 0);
    ASSERT_EQ(err_cb_register(&b), 0);
    ASSERT_EQ(err_cb_register(&a), 0);

    EXPECT_EQ(err_cb_deregister(&a), 0);
    const err_cb_entry &freed = coredump.cb_table[0];
    EXPECT_EQ(freed.caller_flag, 0u);
    EXPECT_EQ(freed.cb, nullptr);
    EXPECT_EQ(freed.type, 0u);
    EXPECT_EQ(freed.version, 0u);
    EXPECT_EQ(coredump.cb_table[1].cb, &cb<2>);
    EXPECT_EQ(coredump.cb_table[2].cb, &cb<1>);
}

TEST_F(ErrKviClient, DeregisterRefusesMissingAndUnknownCallbacks)
{
    err_cb_reg a = {0, cb<1>, 2, 2}, unknown = {0, cb<9>, 2, 2}, none = {0, nullptr, 2, 2};
    ASSERT_EQ(err_cb_register(&a), 0);
    EXPECT_EQ(err_cb_deregister(&none), -2);
    EXPECT_EQ(err_cb_deregister(nullptr), -2);
    EXPECT_EQ(err_cb_deregister(&unknown), -5);
    EXPECT_EQ(coredump.cb_table[0].cb, &cb<1>);
}

/* ---- shorthands -------------------------------------------------------------------- */

struct ShortCase {
    const char *name;
    int (*reg)(err_cb_fn);
    uint8_t type;
    uint8_t flag;
};

class ErrCbShorthand : public ErrKviClient, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ErrCbShorthand, FillsTypeAndCallerFlag)
{
    const ShortCase &c = GetParam();
    EXPECT_EQ(c.reg(cb<5>), 1);
    EXPECT_EQ(c.reg(nullptr), 0);
    const err_cb_entry &e = coredump.cb_table[0];
    EXPECT_EQ(e.cb, &cb<5>);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.caller_flag, c.flag);
    EXPECT_EQ(e.version, 2u);
    EXPECT_EQ(rows_used(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ErrCbShorthand,
                         ::testing::Values(ShortCase{"pd_exit", err_cb_register_pd_exit, 0, 1},
                                           ShortCase{"type1", err_cb_register_type1, 1, 0},
                                           ShortCase{"type2", err_cb_register_type2, 2, 0},
                                           ShortCase{"type3", err_cb_register_type3, 3, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ErrKviClient, DeregisterPdExitShorthand)
{
    ASSERT_EQ(err_cb_register_pd_exit(cb<6>), 1);
    EXPECT_EQ(err_cb_deregister_pd_exit(cb<6>), 1);
    EXPECT_EQ(err_cb_deregister_pd_exit(cb<6>), 0);
    EXPECT_EQ(err_cb_deregister_pd_exit(nullptr), 0);
    EXPECT_EQ(rows_used(), 0);
}

/* ---- the error thread's start ------------------------------------------------------ */

TEST_F(ErrKviClient, FirstTypeZeroRegistrationStartsTheErrorThreadOnce)
{
    ASSERT_EQ(err_cb_register_pd_exit(cb<1>), 1);
    ASSERT_EQ(err_cb_register_pd_exit(cb<2>), 1);
    rootpd_err_state s = rootpd_err_state_get();
    ASSERT_EQ(s.runners.size(), 2u);
    for (const auto &[type, runner] : s.runners) {
        EXPECT_EQ(type, 0u);
        EXPECT_EQ(runner, addr(err_cb_run_type0));
    }
    int found = 0;
    for (const auto &t : kora_sim::threads()) {
        if (t.name.rfind("err_ex_pd", 0) != 0)
            continue;
        found++;
        EXPECT_EQ(t.name, "err_ex_pd_2");
        EXPECT_EQ(t.priority, 1);
        EXPECT_EQ(t.stack_size, 2048u);
        EXPECT_TRUE(t.live);
    }
    EXPECT_EQ(found, 1);
}

/* ---- runners -------------------------------------------------------------------------- */

TEST_F(ErrKviClient, RunCallsEachCallbackOfItsTypeOnceInRowOrder)
{
    ASSERT_EQ(err_cb_register_type2(cb<1>), 1);
    ASSERT_EQ(err_cb_register_type3(cb<3>), 1);
    ASSERT_EQ(err_cb_register_type2(cb<2>), 1);
    coredump.cb_arg = 0xC0FFEE;

    run_type(2);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].id, 1);
    EXPECT_EQ(g_calls[1].id, 2);
    for (const auto &c : g_calls) {
        EXPECT_EQ(c.arg, 0xC0FFEEu);
        EXPECT_TRUE(c.running_was_self) << "callback " << c.id;
    }
    EXPECT_EQ(coredump.cb_running, nullptr);
    EXPECT_NE(coredump.cb_table[0].start_tick, 0u);
    EXPECT_EQ(coredump.cb_table[1].start_tick, 0u) << "type-3 row ran with type 2";
    EXPECT_NE(coredump.cb_table[2].start_tick, 0u);
    EXPECT_TRUE(cleaned(&coredump.progress));
    EXPECT_TRUE(cleaned(&coredump.cb_running));
    EXPECT_TRUE(cleaned(&coredump.cb_table[0].start_tick));
    EXPECT_TRUE(cleaned(&coredump.cb_table[2].start_tick));

    /* Both the driver and the kernel may trigger a type: it runs once. */
    run_type(2);
    EXPECT_EQ(g_calls.size(), 2u);
}

struct RunnerCase {
    uint32_t type;
    uint32_t progress;
};

class ErrCbRunner : public ErrKviClient, public ::testing::WithParamInterface<RunnerCase> {};

TEST_P(ErrCbRunner, SetsItsProgressBitAndPassesItsArgument)
{
    const RunnerCase &c = GetParam();
    err_cb_reg reg = {0, cb<1>, (uint8_t)c.type, 2};
    ASSERT_EQ(err_cb_register(&reg), 0);
    coredump.cb_arg = 0x5A5A;
    run_type(c.type);
    EXPECT_EQ(coredump.progress, c.progress);
    ASSERT_EQ(g_calls.size(), 1u);
    /* The driver runs type 0 with 0; the others get the driver's word. */
    EXPECT_EQ(g_calls[0].arg, c.type == 0 ? 0u : 0x5A5Au);
}

INSTANTIATE_TEST_SUITE_P(Types, ErrCbRunner,
                         ::testing::Values(RunnerCase{0, 0x10}, RunnerCase{1, 0x40},
                                           RunnerCase{2, 0x800}, RunnerCase{3, 0x20000},
                                           RunnerCase{4, 0x40000}),
                         [](const auto &info) { return "type" + std::to_string(info.param.type); });

TEST_F(ErrKviClient, TypeFourCallbackEndsTheScan)
{
    /* Two type-4 rows cannot be registered; the driver's record may still
     * hold them, and the runner must call only the first. */
    coredump.cb_table[3] = {0, {}, cb<1>, 4, 2, {}, 0};
    coredump.cb_table[8] = {0, {}, cb<2>, 4, 2, {}, 0};
    err_cb_run(4, 3, 0x40000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].id, 1);
    EXPECT_EQ(coredump.cb_table[8].start_tick, 0u);
    EXPECT_EQ(coredump.cb_running, nullptr);
}

TEST_F(ErrKviClient, UserPdFatalNotifySendsOneByte)
{
    err_user_pd_fatal_notify(0xA5);
    err_user_pd_fatal_notify(0);
    EXPECT_EQ(rootpd_err_state_get().notifies, (std::vector<uint8_t>{0xA5, 0}));
}

/* ---- the error thread, in a child ----------------------------------------------------- */

namespace {

std::string g_arg_path;
std::string g_words_path;

void pd_exit_cb(uint32_t arg)
{
    std::ofstream(g_arg_path) << arg << ' ' << (coredump.cb_running == &pd_exit_cb) << '\n';
}

void save_exception_words(const uint8_t *, size_t)
{
    rootpd_err_state s = rootpd_err_state_get();
    std::ofstream f(g_words_path);
    f << s.have_exception;
    for (uint32_t w : s.exception)
        f << ' ' << w;
    f << '\n';
}

/* The report needs the error thread to be waiting already; the error
 * thread then ends the process while this thread sleeps. */
[[noreturn]] void report_and_wait(void)
{
    const uint32_t words[KORA_EXCEPTION_WORDS] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    while (!kora_sim::report_exception(0x2A, words))
        usleep(1000);
    for (;;)
        kora_sleep_ticks(KORA_TICKS_PER_SEC);
}

}  // namespace

TEST(ErrExPd, ExceptionIsReportedThenPdExitCallbacksRunAndTheDomainEnds)
{
    std::string p = arm_exit_record();
    g_arg_path = path("arg");
    g_words_path = path("words");
    std::remove(g_arg_path.c_str());
    std::remove(g_words_path.c_str());
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(save_exception_words);
            if (err_cb_register_pd_exit(pd_exit_cb) != 1)
                _exit(10);
            report_and_wait();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(u64(r, CD_EXCEPTION_TIME), 0u);
    EXPECT_EQ(r.u32(CD_PROGRESS), 0x10u);
    EXPECT_NE(u64(r, CD_CB_TABLE + 16), 0u) << "the pd-exit callback has no start tick";
    EXPECT_EQ(r.u32(CD_CB_RUNNING), 0u);
    EXPECT_NE(r.u32(ERR_LOCK + 4), 0u) << "the error thread did not take the error lock";
    EXPECT_EQ(r.u8(ERR_IN_PROGRESS), 0u);

    std::ifstream arg(g_arg_path);
    uint32_t got_arg = 0;
    int running_was_self = 0;
    ASSERT_TRUE(arg >> got_arg >> running_was_self) << "the pd-exit callback did not run";
    EXPECT_EQ(got_arg, 0x2Au);
    EXPECT_EQ(running_was_self, 1);

    std::ifstream wf(g_words_path);
    int have = 0;
    std::vector<uint32_t> words(8);
    ASSERT_TRUE(wf >> have);
    for (auto &w : words)
        wf >> w;
    EXPECT_EQ(have, 1);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x2A, 101, 102, 103, 104, 106, 107, 105}));
    std::remove(g_arg_path.c_str());
    std::remove(g_words_path.c_str());
}

/* "err_ex_pd_%d" goes into 12 bytes: a name of 12 characters or more has
 * no room for its terminator, so the start stops the domain instead. */
class ErrExPdName : public ::testing::TestWithParam<int> {};

TEST_P(ErrExPdName, TooLongStopsWithoutText)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_process_id(GetParam());
            errPdInit();
            err_cb_register_pd_exit(pd_exit_cb);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_FATAL_STOP);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.u32(CD_PROGRESS), 0x180000u);
    EXPECT_NE(u64(r, CD_NESTED_TIME), 0u);
    EXPECT_EQ(r.text(CD_NESTED_TEXT, 57), "");
    EXPECT_EQ(r.u32(ERR_FLAGS), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pids, ErrExPdName, ::testing::Values(10, 100000));

TEST(ErrExPd, ElevenCharacterNameStartsTheThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_process_id(9);
            errPdInit();
            if (err_cb_register_pd_exit(pd_exit_cb) != 1)
                _exit(10);
            for (const auto &t : kora_sim::threads())
                if (t.name == "err_ex_pd_9" && t.priority == 1 && t.stack_size == 2048)
                    _exit(0);
            _exit(11);
        },
        ::testing::ExitedWithCode(0), "");
}
