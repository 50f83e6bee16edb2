/*
 * Tests of the Kora stand-in's process calls (K3) and of the runtime start:
 * the process id, the exit record of a process exit and of a fatal stop
 * (only the first caller writes it; the hook sees it), the exception path
 * (a real fault with and without a waiting thread, reports from tests) and
 * the entry's start_image / run_until_stopped with the host's signals.
 *
 * Every path that ends the process runs in a death-test child and is judged
 * by its exit code and the exit record it leaves.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "host/crash_decode.h"
#include "host/elf_image.h"
#include "kora/kora.h"
#include "kora/kora_exit.h"
#include "kora/kora_sim.h"
#include "tests/kora/kora_exit_util.h"

namespace {

using kora_test::arm_exit_record;
using kora_test::take_record;

using test_support::task;

void wait_for_exception_waiter()
{
    while (kora_exit::exception_waiters() == 0)
        sched_yield();
}

/* Reads a word without the sanitizer's own check first, so that the fault
 * is at the address itself. */
__attribute__((noinline, no_sanitize("address"))) uint32_t read_word(uint32_t addr)
{
    return *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(addr));
}

constexpr uint32_t k_window_addr = 0xA1800010; /* inside "GCC_CLK_CTL_REG_BASE_ADDR" */

/* The functions of a record's frames, named through this executable's
 * symbols (the child that wrote it is this same file). */
std::vector<std::string> frame_names(const host::exit_record &r)
{
    std::string why;
    auto elf = host::elf_image::load("/proc/self/exe", &why);
    EXPECT_TRUE(elf) << why;
    if (!elf)
        return {};
    host::crash_report rep = host::crash_decode(r, &*elf);
    std::vector<std::string> names;
    for (const host::crash_frame &f : rep.frames)
        names.push_back(elf->symbol_of(f.lookup - rep.bias));
    return names;
}

}  // namespace

/* ---- process id ----------------------------------------------------------- */

TEST(KoraProcess, IdFromDefaultEnvironmentOrSetter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct row {
        const char *env;
        int set;
        int want;
    };
    const row rows[] = {{nullptr, -1, 2}, {"7", -1, 7}, {"junk", -1, 2}, {"7", 9, 9}, {"0x11", -1, 17}};
    for (const row &r : rows) {
        EXPECT_EXIT(
            {
                if (r.env != nullptr)
                    setenv("KORA_PROCESS_ID", r.env, 1);
                else
                    unsetenv("KORA_PROCESS_ID");
                if (r.set >= 0)
                    kora_sim::set_process_id(r.set);
                _exit(kora_process_get_id());
            },
            ::testing::ExitedWithCode(r.want), "")
            << "env " << (r.env ? r.env : "(unset)") << ", set " << r.set;
    }
}

TEST(KoraProcess, SetterKeepsIdsAbove255AndIslandModeIsOff)
{
    kora_sim::set_process_id(300);
    EXPECT_EQ(kora_process_get_id(), 300);
    kora_sim::set_process_id(2);
    EXPECT_EQ(kora_process_get_id(), 2);
    EXPECT_EQ(kora_island_mode_active(), 0);
}

/* ---- exit record ----------------------------------------------------------- */

TEST(KoraExit, ProcessExitWritesStatusKindAndCrashRecord)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            static const std::vector<uint8_t> dump = kora_test::fake_coredump();
            kora_sim::set_exit_dump(dump.data(), dump.size());
            kora_process_exit(0x20205);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    std::vector<uint8_t> raw = kora_test::read_bytes(p);
    /* The main thread's stack bounds are not known here: a context
     * without a stack copy follows the crash record. */
    ASSERT_EQ(raw.size(), crash_rec::EXIT_HEAD + crash_rec::CD_SIZE + kora_sim::EXIT_CONTEXT_HEAD);
    const std::vector<uint8_t> head(raw.begin(), raw.begin() + 12);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x05, 0x02, 0x02, 0x00, 0x01, 0, 0, 0, 0xA0, 0x0F, 0, 0}));
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.status, 0x20205u);
    EXPECT_EQ(r.kind, kora_sim::EXIT_PROCESS);
    EXPECT_EQ(r.coredump, kora_test::fake_coredump());
}

TEST(KoraExit, FatalStopWithoutCrashRecord)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(kora_fatal_stop(7), ::testing::ExitedWithCode(3), "");
    std::vector<uint8_t> raw = kora_test::read_bytes(p);
    ASSERT_EQ(raw.size(), 12u + kora_sim::EXIT_CONTEXT_HEAD);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 12),
              (std::vector<uint8_t>{7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.status, 7u);
    EXPECT_EQ(r.kind, kora_sim::EXIT_FATAL_STOP);
    EXPECT_TRUE(r.coredump.empty());
}

TEST(KoraExit, WithdrawnCrashRecordIsNotCopied)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            static const std::vector<uint8_t> dump = kora_test::fake_coredump();
            kora_sim::set_exit_dump(dump.data(), dump.size());
            kora_sim::set_exit_dump(nullptr, 0x100);
            kora_process_exit(1);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(take_record(p).coredump.empty());
}

TEST(KoraExit, TracesTheEnd)
{
    arm_exit_record();
    EXPECT_EXIT(
        {
            setenv("KORA_TRACE", "1", 1);
            kora_process_exit(0x20205);
        },
        ::testing::ExitedWithCode(3), "kora: process exit, status 0x00020205\n");
    EXPECT_EXIT(
        {
            setenv("KORA_TRACE", "1", 1);
            kora_fatal_stop(5);
        },
        ::testing::ExitedWithCode(3), "kora: fatal stop 5\n");
    unsetenv("KORA_EXIT_RECORD");
}

/* Two threads end the domain at once while a third keeps running: exactly
 * one record, whole, from one of them. */
namespace {
void race_two_exits()
{
    static std::atomic<bool> go{false};
    static std::atomic<uint32_t> spins{0};
    task busy, a, b;
    busy.start([] {
        for (;;)
            spins++;
    });
    a.start([] {
        while (!go)
            sched_yield();
        kora_process_exit(0xA);
    });
    b.start([] {
        while (!go)
            sched_yield();
        kora_fatal_stop(0xB);
    });
    go = true;
    a.join();
}
}  // namespace

TEST(KoraExit, OnlyTheFirstCallerWrites)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(race_two_exits(), ::testing::ExitedWithCode(3), "");
    host::exit_record r = take_record(p);
    EXPECT_TRUE(r.coredump.empty());
    EXPECT_TRUE(r.context) << "one record, its context to the file's end: " << r.context_error;
    EXPECT_TRUE((r.status == 0xA && r.kind == kora_sim::EXIT_PROCESS) ||
                (r.status == 0xB && r.kind == kora_sim::EXIT_FATAL_STOP))
        << std::hex << r.status << " kind " << r.kind;
}

namespace {
void print_hook(const uint8_t *rec, size_t len)
{
    host::exit_record r = host::parse_exit_record(std::vector<uint8_t>(rec, rec + len)).value();
    fprintf(stderr, "hook: len=%zu status=0x%x kind=%u\n", len, r.status, r.kind);
}
void exiting_hook(const uint8_t *, size_t) { kora_fatal_stop(99); }
}  // namespace

TEST(KoraExit, HookSeesTheFinishedRecord)
{
    arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_exit_hook(print_hook);
            kora_process_exit(0x1234);
        },
        ::testing::ExitedWithCode(3),
        "hook: len=108 status=0x1234 kind=1");
    unsetenv("KORA_EXIT_RECORD");
}

/* A hook that ends the domain again must not hang it; the record stays the
 * first one. */
TEST(KoraExit, ExitInsideTheHookEndsAtOnce)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_exit_hook(exiting_hook);
            kora_process_exit(0x77);
        },
        ::testing::ExitedWithCode(3), "");
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.status, 0x77u);
    EXPECT_EQ(r.kind, kora_sim::EXIT_PROCESS);
}

/* The context of an exit names the thread, carries the top of its stack,
 * and its frames lead from the exit call back to the thread's entry. */
TEST(KoraExit, TheContextNamesTheThreadAndCarriesItsStack)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::reserve_windows();
            task t;
            t.start([] { kora_process_exit(0x55); }, "ctx_thread");
            t.join();
        },
        ::testing::ExitedWithCode(3),
        "");
    host::exit_record r = take_record(p);
    ASSERT_TRUE(r.context) << r.context_error;
    const host::exit_context &c = *r.context;
    EXPECT_EQ(c.source, 1u);
    EXPECT_EQ(c.thread, "ctx_thread");
    EXPECT_GT(c.kora_id, 0);
    EXPECT_GT(c.host_tid, 0u);
    EXPECT_FALSE(c.stack.empty());
    EXPECT_LE(c.stack.size(), 16u * 1024);
    EXPECT_EQ(c.stack_addr, c.regs[host::CTX_ESP]);
    std::vector<std::string> names = frame_names(r);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0].rfind("kora_process_exit", 0), 0u) << names[0];
    std::string all;
    for (const std::string &n : names)
        all += n + "\n";
    EXPECT_NE(all.find("::task::run(void*)+0x"), std::string::npos) << "no frame of the thread's entry in:\n" << all;
}

/* ---- exception path ---------------------------------------------------------- */

namespace {
void fault_segv() { read_word(0xE5000000); }
void fault_fpe()
{
    /* A real divide error: the compiler's own division would be checked by
     * the sanitizer first. */
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}
void fault_ill() { asm volatile("ud2"); }
void fault_bus() { raise(SIGBUS); }

__attribute__((noinline)) uint32_t recurse(uint32_t depth)
{
    volatile uint8_t pad[512];
    pad[depth % sizeof(pad)] = static_cast<uint8_t>(depth);
    if (depth == 0xFFFFFFFF)
        return pad[0];
    return recurse(depth + 1) + pad[depth % sizeof(pad)];
}
}  // namespace

TEST(KoraException, UnhandledFaultEndsWithExceptionRecord)
{
    struct row {
        const char *name;
        void (*fault)();
        int sig;
    };
    const row rows[] = {{"segv", fault_segv, SIGSEGV},
                        {"fpe", fault_fpe, SIGFPE},
                        {"ill", fault_ill, SIGILL},
                        {"bus", fault_bus, SIGBUS}};
    for (const row &r : rows) {
        std::string p = arm_exit_record();
        std::string want = "kora: unhandled exception, signal " + std::to_string(r.sig) + " ";
        EXPECT_EXIT(
            {
                setenv("KORA_TRACE", "1", 1);
                kora_sim::reserve_windows();
                r.fault();
            },
            ::testing::ExitedWithCode(3), want)
            << r.name;
        host::exit_record rec = take_record(p);
        EXPECT_EQ(rec.status, 1u) << r.name;
        EXPECT_EQ(rec.kind, kora_sim::EXIT_EXCEPTION) << r.name;
    }
}

TEST(KoraException, FaultRecordCarriesTheCrashRecord)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            static const std::vector<uint8_t> dump = kora_test::fake_coredump();
            kora_sim::set_exit_dump(dump.data(), dump.size());
            kora_sim::reserve_windows();
            task t;
            t.start([] { read_word(k_window_addr); }, "ktest");
            t.join();
        },
        ::testing::ExitedWithCode(3), "");
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.kind, kora_sim::EXIT_EXCEPTION);
    EXPECT_EQ(r.coredump, kora_test::fake_coredump());
    /* The context is the fault's: its signal, address and registers, on
     * the faulting thread, whose frames lead back to the read. */
    ASSERT_TRUE(r.context) << r.context_error;
    EXPECT_EQ(r.context->source, 2u);
    EXPECT_EQ(r.context->sig, (uint32_t)SIGSEGV);
    EXPECT_EQ(r.context->fault_addr, k_window_addr);
    EXPECT_EQ(r.context->thread, "ktest");
    EXPECT_EQ(r.context->stack_addr, r.context->regs[host::CTX_ESP]);
    EXPECT_NE(frame_names(r).at(0).find("::read_word(unsigned int)+0x"), std::string::npos) << frame_names(r).at(0);
}

/* A stack overflow is reported too: the handler runs on the thread's
 * alternate stack. */
TEST(KoraException, StackOverflowOfAThreadIsAnException)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::reserve_windows();
            task t;
            t.start([] { recurse(0); });
            t.join();
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(take_record(p).kind, kora_sim::EXIT_EXCEPTION);
}

/* The exit path of a fault runs on a stack aligned as the ABI has it, so
 * that code which relies on that (SSE spills, the sanitizer's frame layout)
 * works there: the hook's 16-byte aligned object says so. */
namespace {
void print_stack_alignment(const uint8_t *, size_t)
{
    alignas(16) volatile uint8_t probe[16] = {};
    char line[40];
    int n = snprintf(
        line, sizeof(line), "stack alignment %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(probe) % 16));
    (void)!write(2, line, static_cast<size_t>(n));
}
}  // namespace

TEST(KoraException, ExitPathRunsOnAnAlignedStack)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_exit_hook(print_stack_alignment);
            kora_sim::reserve_windows();
            task t;
            t.start([] { read_word(k_window_addr); });
            t.join();
        },
        ::testing::ExitedWithCode(3),
        "stack alignment 0\n");
    EXPECT_EQ(take_record(p).kind, kora_sim::EXIT_EXCEPTION);
}

namespace {
/* Waits as the error thread does and prints what it got. */
std::atomic<int32_t> g_victim_id{-1};
void wait_and_print()
{
    uint32_t w[KORA_EXCEPTION_WORDS];
    memset(w, 0xEE, sizeof(w));
    int cause = kora_exception_wait(w);
    bool rest_zero = true;
    for (int i = 4; i < KORA_EXCEPTION_WORDS; i++)
        rest_zero = rest_zero && w[i] == 0;
    fprintf(stderr, "cause=%d w0=%u w1=0x%08x pc=%s tid=%s rest=%s\n", cause, w[0], w[1],
            w[2] != 0 ? "set" : "zero", static_cast<int32_t>(w[3]) == g_victim_id.load() ? "ok" : "bad",
            rest_zero ? "zero" : "set");
    kora_process_exit(1);
}
void fault_while_waited_for()
{
    kora_sim::reserve_windows();
    task waiter, victim;
    waiter.start(wait_and_print);
    wait_for_exception_waiter();
    victim.start([] {
        g_victim_id = kora_thread_get_id();
        read_word(k_window_addr);
        fprintf(stderr, "fault returned\n");
    });
    waiter.join();
}
}  // namespace

/* A thread waits as the error thread does; another faults on a register
 * window: the waiter gets the cause and the words, the faulting thread
 * stays stopped, and the waiter ends the domain. */
TEST(KoraException, WaiterGetsARealFault)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(fault_while_waited_for(), ::testing::ExitedWithCode(3),
                "cause=11 w0=11 w1=0xa1800010 pc=set tid=ok rest=zero");
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.kind, kora_sim::EXIT_PROCESS);
}

TEST(KoraException, ReportWithoutWaiterIsRefused)
{
    const uint32_t w[KORA_EXCEPTION_WORDS] = {1, 2, 3};
    EXPECT_FALSE(kora_sim::report_exception(11, w));
    EXPECT_EQ(kora_exception_wait(nullptr), KORA_EINVAL);
}

/* Two waiters, two reports: each report reaches exactly one waiter. */
TEST(KoraException, ReportsReachWaitersOnce)
{
    struct got {
        int cause = 0;
        uint32_t w[KORA_EXCEPTION_WORDS] = {};
    };
    got g[2];
    task t[2];
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(t[i].start([&g, i] { g[i].cause = kora_exception_wait(g[i].w); }), KORA_EOK);
    for (int n = 0; n < 2; n++) {
        uint32_t w[KORA_EXCEPTION_WORDS] = {};
        for (int i = 0; i < KORA_EXCEPTION_WORDS; i++)
            w[i] = 0x100 * (n + 1) + i;
        while (kora_exit::exception_waiters() == 0)
            sched_yield();
        EXPECT_TRUE(kora_sim::report_exception(40 + n, w));
    }
    t[0].join();
    t[1].join();
    EXPECT_EQ((std::set<int>{g[0].cause, g[1].cause}), (std::set<int>{40, 41}));
    for (const got &x : g) {
        uint32_t base = 0x100 * (x.cause - 40 + 1);
        for (int i = 0; i < KORA_EXCEPTION_WORDS; i++)
            EXPECT_EQ(x.w[i], base + i);
    }
    EXPECT_EQ(kora_exit::exception_waiters(), 0u);
    EXPECT_FALSE(kora_sim::report_exception(42, nullptr));
}

/* ---- runtime start ---------------------------------------------------------------- */

namespace {

std::atomic<int> g_injections{0};

bool host_signals_blocked()
{
    sigset_t cur;
    pthread_sigmask(SIG_BLOCK, nullptr, &cur);
    return sigismember(&cur, SIGTERM) && sigismember(&cur, SIGINT) && sigismember(&cur, SIGUSR1);
}

bool thread_is(const char *name, int32_t prio)
{
    char got[KORA_THREAD_NAME_LEN] = {};
    kora_thread_get_name(got, sizeof(got));
    return strcmp(got, name) == 0 && kora_thread_get_priority(kora_thread_get_id()) == prio &&
           host_signals_blocked();
}

int fw_main_injecting()
{
    if (!thread_is("main", 128))
        kora_fatal_stop(0xBAD1);
    for (const auto &t : kora_sim::threads())
        if (t.id == kora_thread_get_id() && (t.stack_size != 16384 || t.stack_addr % 8 != 0))
            kora_fatal_stop(0xBAD2);
    kill(getpid(), SIGUSR1);
    return 0;
}

/* The first injection asks for a second one, which stops the domain: each
 * SIGUSR1 gets a thread of its own. */
void inject_twice()
{
    if (!thread_is("fatal_inject", 1))
        kora_fatal_stop(0xBAD3);
    if (++g_injections == 1) {
        kill(getpid(), SIGUSR1);
        return;
    }
    kora_fatal_stop(0x5A);
}

int fw_main_sigterm()
{
    kill(getpid(), SIGTERM);
    return 0;
}
int fw_main_sigint()
{
    kill(getpid(), SIGINT);
    return 0;
}

}  // namespace

TEST(KoraStart, StartImageRunsMainAndInjectionsStopTheDomain)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            dup2(2, 1); /* so that the matcher sees stdout */
            if (!kora_sim::reserve_windows())
                _exit(10);
            if (kora_sim::start_image(fw_main_injecting) <= 0)
                _exit(11);
            kora_sim::run_until_stopped(inject_twice);
        },
        ::testing::ExitedWithCode(3), "Entering main\\(\\) \\.\\.\\.\n");
    host::exit_record r = take_record(p);
    EXPECT_EQ(r.status, 0x5Au);
    EXPECT_EQ(r.kind, kora_sim::EXIT_FATAL_STOP);
}

TEST(KoraStart, StopSignalsEndWithoutRecord)
{
    int (*const mains[])() = {fw_main_sigterm, fw_main_sigint};
    for (auto fw_main : mains) {
        std::string p = arm_exit_record();
        EXPECT_EXIT(
            {
                kora_sim::start_image(fw_main);
                kora_sim::run_until_stopped(inject_twice);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_FALSE(kora_test::exists(p));
        unsetenv("KORA_EXIT_RECORD");
    }
}

TEST(KoraStart, MissingMainIsRefused)
{
    EXPECT_EQ(kora_sim::start_image(nullptr), KORA_EINVAL);
}
