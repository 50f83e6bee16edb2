/*
 * Crash injection: request parsing and its answers on the diag channel, the
 * performer's log-only types, and the crashes themselves.
 *
 * Crashes run in a child that stops for real, on the virtual clock; the
 * parent checks the exit code and the exit record.  The child names what
 * only it can read (the fatal descriptor's text, the exception the error
 * driver was told of) on stderr from the exit hook, which runs in the
 * child just before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "core/diag/diagpkt.h"
#include "core/eic/eic.h"
#include "core/err/coredump.h"
#include "core/err/err_kvi_client.h"
#include "core/timer/timer_client.h"
#include "kora/kora_exit.h"
#include "kora/kora_sim.h"
#include "rootpd/diag_drv.h"
#include "rootpd/err_kvi_pd.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

namespace {

constexpr uint8_t kCmdLo = 0x03, kCmdHi = 0xB0; /* (176 << 8) | 3 */
constexpr uint32_t kStatusErrFatal = 0x20200u;
constexpr uint32_t kKindException = 3;

std::string hex(const std::vector<uint8_t> &b)
{
    std::string s;
    char t[3];
    for (uint8_t c : b) {
        snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

/* The payload of a type-3 packet, after checking its frame. */
std::vector<uint8_t> payload_of(const std::vector<uint8_t> &pkt)
{
    EXPECT_GE(pkt.size(), 34u);
    if (pkt.size() < 34)
        return {};
    auto u32 = [&](size_t o) {
        return pkt[o] | pkt[o + 1] << 8 | pkt[o + 2] << 16 | (uint32_t)pkt[o + 3] << 24;
    };
    EXPECT_EQ(u32(0), 3u);
    EXPECT_EQ(u32(12), 0xDEADD00Du);
    uint32_t used = u32(20);
    EXPECT_EQ(pkt.size(), used + 34u);
    EXPECT_EQ(pkt[32 + used], 0xDE);
    EXPECT_EQ(pkt[33 + used], 0xAD);
    return std::vector<uint8_t>(pkt.begin() + 32, pkt.begin() + 32 + used);
}

/* Opens the diag channel for the test and closes it after. */
struct DiagOpen {
    DiagOpen()
    {
        diag_kvi_handle = kora_kvi_open("/dev/diag", nullptr, 0);
        rootpd_diag_take_packets();
    }
    ~DiagOpen()
    {
        kora_kvi_close(diag_kvi_handle);
        diag_kvi_handle = -1;
    }
};

void send(std::vector<uint8_t> req)
{
    eic_diag_handler(req.empty() ? nullptr : req.data(), (uint16_t)req.size(), 0, 0, 0);
}

/* ---- child side ------------------------------------------------------------ */

/* Prints the fatal descriptor (message, source, line) as the child ends. */
void print_stop(const uint8_t *rec, size_t len)
{
    if (len < 12 + CD_SIZE)
        return;
    const uint8_t *cd = rec + 12;
    uint32_t d;
    memcpy(&d, cd + ERR_DESC, 4);
    const err_fatal_desc *desc = (const err_fatal_desc *)(uintptr_t)d;
    if (desc != nullptr)
        fprintf(stderr, "desc=[%s] file=[%s] line=%u\n", desc->msg, desc->file, (unsigned)desc->line);
    else
        fprintf(stderr, "desc=[none]\n");
    rootpd_err_state st = rootpd_err_state_get();
    if (st.have_exception) {
        char name[KORA_THREAD_NAME_LEN] = "?";
        kora_thread_name_by_id((kora_thread_t)st.exception[3], name, sizeof name);
        fprintf(stderr, "exception cause=%u addr=%#x thread=%s\n", st.exception[0], st.exception[1],
                name);
    }
}

void child_setup(void)
{
    kora_sim::set_virtual_clock(true);
    kora_sim::reserve_windows();
    kora_sim::set_exit_hook(print_stop);
    DALSYS_InitMod();
    errPdInit();
}

/* Returns once the timer worker has delivered everything due now.  The
 * clock is nudged by single ticks meanwhile: the timer driver stand-in may
 * have programmed its wake-up a tick late, and on the virtual clock
 * nothing else would move it. */
void timers_settle(void)
{
    static kora_signal_t done;
    kora_signal_init(&done);
    timer_type probe = 0;
    timer_def(&probe, nullptr, TIMER_KORA_SIGNAL_TYPE, &done, 1);
    timer_set_64(&probe, 1, 0, T_TICK);
    for (int i = 0; i < 5000 && !(kora_signal_get(&done) & 1); i++) {
        kora_sim::advance_ticks(1);
        test_support::real_sleep_ms(1);
    }
    timer_undef(&probe);
}

void advance_ms(uint64_t ms) { kora_sim::advance_ticks(kora_us_to_ticks(ms * 1000)); }

/* Waits for the stop that is due now.  The clock keeps moving in growing
 * steps meanwhile: the timer driver stand-in can program its wake-up from
 * a reading of the clock taken before the last advance, which leaves the
 * wake-up late by that advance.  A child still alive after that ends with
 * 0, which fails the test. */
[[noreturn]] void wait_for_stop(void)
{
    const uint64_t max_step = KORA_TICKS_PER_SEC;
    uint64_t step = 1;
    for (int i = 0; i < 1000; i++) {
        kora_sim::advance_ticks(step);
        test_support::real_sleep_ms(1);
        if (step < max_step)
            step *= 2;
    }
    _exit(0);
}

}  // namespace

/* ---- in this process --------------------------------------------------------- */

TEST(EicTypes, OnlyTypes0234MayBeRequested)
{
    for (uint32_t t = 0; t < 300; t++)
        EXPECT_EQ(eic_type_valid(t), t == 0 || t == 2 || t == 3 || t == 4 ? 1 : 0) << t;
}

struct RefusedCase {
    const char *name;
    std::vector<uint8_t> req;
    std::vector<uint8_t> answer; /* the error payload */
};

class EicRefused : public ::testing::TestWithParam<RefusedCase> {};

/* Refused requests answer with the diag error packet and leave nothing
 * pending, so the next request is accepted. */
TEST_P(EicRefused, AnswersErrorAndStaysIdle)
{
    DiagOpen diag;
    eic_crash_req = {};
    send(GetParam().req);
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(hex(payload_of(pkts[0])), hex(GetParam().answer));
    EXPECT_EQ(eic_crash_req.pending, 0);
    EXPECT_EQ(eic_crash_req.armed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EicRefused,
    ::testing::Values(
        RefusedCase{"type1", {0x4B, 37, kCmdLo, kCmdHi, 1}, {19, 0x4B, 37, kCmdLo, kCmdHi, 1}},
        RefusedCase{"type5_delay0",
                    {0x4B, 37, kCmdLo, kCmdHi, 5, 0},
                    {19, 0x4B, 37, kCmdLo, kCmdHi, 5, 0}},
        RefusedCase{"type9", {0x4B, 37, kCmdLo, kCmdHi, 9, 3}, {19, 0x4B, 37, kCmdLo, kCmdHi, 9, 3}},
        RefusedCase{"type255", {0x4B, 37, kCmdLo, kCmdHi, 255}, {19, 0x4B, 37, kCmdLo, kCmdHi, 255}},
        /* Only the first 16 request bytes travel back. */
        RefusedCase{"long",
                    {0x4B, 37, kCmdLo, kCmdHi, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                    {19, 0x4B, 37, kCmdLo, kCmdHi, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        RefusedCase{"short3", {0x4B, 37, kCmdLo}, {21, 0x4B, 37, kCmdLo}},
        RefusedCase{"short1", {0x4B}, {21, 0x4B}},
        RefusedCase{"empty", {}, {21}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EicDiag, SecondRequestWhilePendingGetsOnlyTheAcknowledge)
{
    DiagOpen diag;
    eic_crash_req = {2, 7, 1, 1}; /* a request waiting for its timer */
    send({0x4B, 37, kCmdLo, kCmdHi, 0, 0});
    auto pkts = rootpd_diag_take_packets();
    ASSERT_EQ(pkts.size(), 1u);
    EXPECT_EQ(hex(payload_of(pkts[0])), "4b2503b0");
    EXPECT_EQ(eic_crash_req.type, 2);
    EXPECT_EQ(eic_crash_req.delay, 7);
    EXPECT_EQ(eic_crash_req.armed, 1);
    EXPECT_EQ(eic_crash_req.pending, 1);
    eic_crash_req = {};
}

TEST(EicDiag, ClosedChannelSendsNothingAndStillRefuses)
{
    ASSERT_LT(diag_kvi_handle, 0);
    eic_crash_req = {};
    send({0x4B, 37, kCmdLo, kCmdHi, 1});
    send({0x4B});
    EXPECT_TRUE(rootpd_diag_take_packets().empty());
    EXPECT_EQ(eic_crash_req.pending, 0);
}

/* Types that only log return, and free the request for the next one. */
TEST(EicPerformer, LogOnlyTypesReturnAndClearPending)
{
    for (uint8_t t : {1, 5, 6, 7, 8, 9, 0x42, 0xFF}) {
        eic_crash_request r = {t, 1, 1, 1};
        eic_crash_now(&r);
        EXPECT_EQ(r.pending, 0) << (int)t;
    }
    /* Not armed: even type 0 does nothing. */
    eic_crash_request r = {0, 1, 0, 1};
    eic_crash_now(&r);
    EXPECT_EQ(r.pending, 0);
    eic_crash_now(nullptr);
}

/* ---- crashes, in a child ------------------------------------------------------- */

/* The request arrives through the diag dispatcher as the host sends it:
 * the table registered at start-up, the acknowledge, then the crash one
 * second later and not before. */
[[noreturn]] static void header_only_child(void)
{
    child_setup();
    diag_kvi_handle = kora_kvi_open("/dev/diag", nullptr, 0);
    eic_init();
    auto regs = rootpd_diag_take_registrations();
    fprintf(stderr, "reg=%s\n", regs.size() == 1 ? hex(regs[0]).c_str() : "none");
    uint8_t req[4] = {0x4B, 37, kCmdLo, kCmdHi};
    diagpkt_dispatch(req, sizeof req);
    auto pkts = rootpd_diag_take_packets();
    fprintf(stderr, "ack=%s\n", pkts.size() == 1 ? hex(payload_of(pkts[0])).c_str() : "none");
    advance_ms(999);
    timers_settle();
    fprintf(stderr, "alive pending=%u type=%u delay=%u\n", eic_crash_req.pending,
            eic_crash_req.type, eic_crash_req.delay);
    advance_ms(1);
    wait_for_stop();
}

TEST(EicCrash, HeaderOnlyRequestStopsAfterOneSecond)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(header_only_child(),
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "reg=01000000ff00250003b003b0030000000000000000000000020000000{8}\n"
        "ack=4b2503b0\n"
        "alive pending=1 type=0 delay=1\n"
        "desc=\\[Crash injected via Diag\\]");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.status, kStatusErrFatal);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(r.text(ERR_AUX, 512), "");
}

[[noreturn]] static void delay0_child(void)
{
    child_setup();
    eic_init();
    uint8_t req[6] = {0x4B, 37, kCmdLo, kCmdHi, 0, 0};
    eic_diag_handler(req, sizeof req, 0, 0, 0);
    _exit(0); /* the handler must not return */
}

TEST(EicCrash, DelayZeroStopsInsideTheHandler)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(delay0_child(),
                ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
                "desc=\\[Crash injected via Diag\\] file=\\[err_inject_crash\\] line=411\n");
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.status, kStatusErrFatal);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
}

[[noreturn]] static void type4_child(void)
{
    child_setup();
    eic_init();
    uint8_t req[6] = {0x4B, 37, kCmdLo, kCmdHi, 4, 2};
    eic_diag_handler(req, sizeof req, 0, 0, 0);
    advance_ms(2000);
    wait_for_stop();
}

TEST(EicCrash, Type4PutsItsTextInAuxMsg)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(type4_child(),
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "desc=\\[Dynamic EIC: this should not be kernel log SFR\\]");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.status, kStatusErrFatal);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Fu);
    EXPECT_EQ(r.text(ERR_AUX, 512),
              "MSG: Dynamic EIC: This should be SFR in kernel log and coredump.err.aux_msg ");
}

/* Types 2 and 3 provoke real processor faults.  With the error thread
 * waiting they reach it as an exception of the domain (it tells the error
 * driver, runs the type-0 callbacks and exits with status 1); with nobody
 * waiting the RTOS ends the domain itself (kind 3, exception). */
struct FaultCase {
    const char *name;
    uint8_t type;
    uint8_t delay;
    bool error_thread;
    int signal;
};

class EicFault : public ::testing::TestWithParam<FaultCase> {};

[[noreturn]] static void fault_child(const FaultCase &c)
{
    child_setup();
    eic_init();
    if (c.error_thread) {
        err_ex_pd_start();
        while (kora_exit::exception_waiters() == 0)
            test_support::real_sleep_ms(1);
    }
    std::vector<uint8_t> req = {0x4B, 37, kCmdLo, kCmdHi, c.type, c.delay};
    if (c.delay == 0) {
        /* On a kora thread, as the diag receive thread would be. */
        static test_support::task t;
        t.start([req] { send(req); });
    } else {
        send(req);
        advance_ms(1000u * c.delay);
    }
    wait_for_stop();
}

TEST_P(EicFault, ReachesTheExceptionPath)
{
    const FaultCase c = GetParam();
    std::string p = arm_exit_record();
    setenv("KORA_TRACE", "1", 1);
    std::string expect = c.error_thread
                             ? "exception cause=" + std::to_string(c.signal) +
                                   (c.type == 2 ? " addr=0 " : " addr=0x[0-9a-f]+ ") + "thread=" +
                                   (c.delay == 0 ? "test_task" : "TIMER_CLIENT_2")
                             : "kora: unhandled exception, signal " + std::to_string(c.signal);
    EXPECT_EXIT(fault_child(c), ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), expect);
    unsetenv("KORA_TRACE");
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.status, 1u);
    if (c.error_thread) {
        EXPECT_EQ(r.kind, EXIT_PROCESS);
        EXPECT_NE(r.u32(CD_PROGRESS) & ERR_PROGRESS_TYPE0, 0u) << "type-0 callbacks ran";
        EXPECT_NE(u64(r, CD_EXCEPTION_TIME), 0u);
    } else {
        EXPECT_EQ(r.kind, kKindException);
    }
    EXPECT_EQ(r.u32(ERR_FLAGS), 0u) << "no fatal record: it was an exception";
}

INSTANTIATE_TEST_SUITE_P(
    Types, EicFault,
    ::testing::Values(FaultCase{"null_timer_error_thread", 2, 1, true, 11},
                      FaultCase{"div0_timer_error_thread", 3, 1, true, 8},
                      FaultCase{"null_now_error_thread", 2, 0, true, 11},
                      FaultCase{"null_timer_no_waiter", 2, 1, false, 11},
                      FaultCase{"div0_now_no_waiter", 3, 0, false, 8}),
    [](const auto &info) { return std::string(info.param.name); });

/* ---- start-up request from the device configuration -------------------------- */

namespace {

/* A property set with one string device "tms_eic" holding three words. */
struct eic_config_set {
    std::vector<uint32_t> dir;
    DALProp_StringDevice dev[1];
    DALPROP_PropsInfo info;

    eic_config_set(uint32_t enable, uint32_t type, uint32_t delay)
    {
        const char names[] = "eic_crash_enable\0eic_crash_type\0eic_crash_delay\0";
        const uint32_t k_enable = 0, k_type = 17, k_delay = 32;
        std::vector<uint8_t> b(24, 0);
        auto put = [&](size_t off, uint32_t v) { memcpy(&b[off], &v, 4); };
        put(4, 24);
        b.insert(b.end(), names, names + sizeof names); /* ends in two zeros */
        while (b.size() % 4 != 0)
            b.push_back(0);
        for (int off : {8, 12, 16})
            put(off, (uint32_t)b.size());
        put(20, 0);
        uint32_t list = (uint32_t)b.size();
        auto named = [](uint32_t key) { return 0x02u << 24 | 0x800000u | key; };
        for (uint32_t w : {named(k_enable), enable, named(k_type), type, named(k_delay), delay,
                           DALPROP_END_OF_LIST})
            b.insert(b.end(), (uint8_t *)&w, (uint8_t *)&w + 4);
        put(0, (uint32_t)b.size());
        dir.assign(b.size() / 4, 0);
        memcpy(dir.data(), b.data(), b.size());
        dev[0] = {"tms_eic", dalprop_name_hash("tms_eic"), list, 0, 0, nullptr};
        info = {(const uint8_t *)dir.data(), nullptr, 1, dev};
    }
};

}  // namespace

struct StartupCase {
    const char *name;
    uint32_t enable, type, delay;
    uint64_t crash_at_s; /* 0: never */
};

class EicStartup : public ::testing::TestWithParam<StartupCase> {};

[[noreturn]] static void startup_child(const StartupCase &c)
{
    child_setup();
    static eic_config_set set(c.enable, c.type, c.delay);
    devcfg_list_prepend(&set.info, 0);
    eic_init();
    fprintf(stderr, "pending=%u\n", eic_crash_req.pending);
    if (c.crash_at_s == 0) {
        advance_ms(1000u * 1000);
        timers_settle();
        fprintf(stderr, "no crash\n");
        _exit(0);
    }
    advance_ms(1000 * c.crash_at_s - 1);
    timers_settle();
    fprintf(stderr, "alive\n");
    advance_ms(1);
    wait_for_stop();
}

TEST_P(EicStartup, ConfiguredCrashComesAtItsTime)
{
    const StartupCase c = GetParam();
    std::string p = arm_exit_record();
    EXPECT_EXIT(startup_child(c),
        ::testing::ExitedWithCode(c.crash_at_s == 0 ? 0 : kora_sim::EXIT_CODE_FATAL),
        c.crash_at_s == 0 ? "pending=0\nno crash" : "pending=1\nalive\ndesc=\\[Crash injected via Diag\\]");
    if (c.crash_at_s != 0) {
        EXPECT_EQ(read_record(p).status, kStatusErrFatal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Config, EicStartup,
    ::testing::Values(StartupCase{"delay30_raised_to_60", 1, 0, 30, 60},
                      StartupCase{"delay90", 1, 0, 90, 90},
                      StartupCase{"delay300_whole", 1, 0, 300, 300},
                      StartupCase{"disabled", 0, 0, 30, 0},
                      StartupCase{"bad_type", 1, 1, 60, 0}),
    [](const auto &info) { return std::string(info.param.name); });
