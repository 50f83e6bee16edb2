/*
 * Watchdog heartbeat monitor and virtual dog, driven through the "/dev/dog"
 * stand-in: registration and groups, pings and acknowledgements, the
 * starvation stops, the start-up grace timer and the driver's refusals.
 *
 * The monitor and the virtual dog are one per image and their threads live
 * for good, so every test that starts them (or depends on fresh groups)
 * runs in a child: it checks with EXPECT_* and exits 0 when nothing failed,
 * or stops with exit 3 and leaves an exit record.  A stopping child prints
 * the fatal message of its record from the exit hook, so the parent checks
 * the message text even though the descriptor lives in the child.  Time is
 * the virtual clock throughout; pings come from the stand-in one pass at a
 * time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dog/dog_hb.h"
#include "core/dog/dog_hb_internal.h"
#include "core/dog/dog_vir.h"
#include "core/err/err_kvi_client.h"
#include "core/rcinit/rcevt.h"
#include "core/timer/timer_client.h"
#include "kora/kora_sim.h"
#include "rootpd/dog.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

namespace {

constexpr int k_wait_ms = 60000;
const uint32_t k_not_pings[4] = {0x0, 0x2, 0x80000000u, 0xFFFFFFFEu}; /* safety net only: a hung image fails, never a slow one */

std::string escape_re(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

/* Exit hook of a stopping child: prints the record's fatal message (the
 * descriptor is an address of this process) and the passes reported. */
void print_fatal(const uint8_t *rec, size_t len)
{
    const size_t off = 12 + ERR_DESC;
    if (len < off + 4)
        return;
    uint32_t d = rec[off] | rec[off + 1] << 8 | rec[off + 2] << 16 | (uint32_t)rec[off + 3] << 24;
    const err_fatal_desc *desc = (const err_fatal_desc *)(uintptr_t)d;
    fprintf(stderr, "reports=%u\nfatal=[%s]\n", rootpd_dog_state_get().reports,
            desc != nullptr && desc->msg != nullptr ? desc->msg : "");
}

/* Fatal message and passes reported, as a child's stderr shows them. */
std::string fatal_re(const std::string &msg, int reports = -1)
{
    std::string r = "fatal=\\[" + escape_re(msg) + "\\]";
    if (reports >= 0)
        r = "reports=" + std::to_string(reports) + "\n" + r;
    return r;
}

/* In the child: a fresh driver, the error driver (for the exit record),
 * the virtual clock and the timer client, as start-up has them. */
void child_setup(uint8_t disable_state = 0)
{
    kora_sim::set_virtual_clock(true);
    rootpd_dog_reset();
    rootpd_dog_set_disable_state(disable_state);
    errPdInit();
    kora_sim::set_exit_hook(print_fatal);
    timer_client_user_init();
}

/* In the child: the two inits of group 0, then wait for the dog thread to
 * sit in the driver. */
void start_dog()
{
    dog_vir_task_init();
    dog_hb_init();
    ASSERT_TRUE(rootpd_dog_wait_waiters(1, k_wait_ms));
}

/* In the child: one ping, one pass, its report. */
void run_passes(uint32_t n)
{
    uint32_t done = rootpd_dog_state_get().reports;
    for (uint32_t i = 1; i <= n; i++) {
        rootpd_dog_ping(1);
        ASSERT_TRUE(rootpd_dog_wait_reports(done + i, k_wait_ms)) << "pass " << done + i;
    }
}

[[noreturn]] void child_done()
{
    fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

/* In the child: moves the clock far past the grace period.  The grace
 * timer's absence is shown by its word and callback; the passes after the
 * move give a stray expiry time to arrive. */
void move_clock_past_grace(uint64_t sec)
{
    kora_sim::advance_ticks(sec * KORA_TICKS_PER_SEC);
    run_passes(3);
}

kora_sim::thread_info find_thread(const std::string &name)
{
    for (const auto &t : kora_sim::threads())
        if (t.name == name)
            return t;
    return kora_sim::thread_info{};
}

}  // namespace

/* ---- registration ------------------------------------------------------------ */

TEST(DogHbRegister, RefusesBadInputAndAcceptsFifteenCharacters)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    struct bad {
        const char *what;
        const char *name;
        uint32_t type;
        void *signal;
        uint64_t mask;
    };
    const bad cases[] = {
        {"null name", nullptr, 2, &sig, 1},
        {"type 0", "dogt_type0", 0, &sig, 1},
        {"type 3", "dogt_type3", 3, &sig, 1},
        {"null signal", "dogt_nosig", 2, nullptr, 1},
        {"mask 0", "dogt_mask0", 2, &sig, 0},
        {"16 characters", "dogt_16_chars_xx", 2, &sig, 1},
        {"long name", "dogt_a_name_much_longer_than_sixteen", 1, &sig, 1},
    };
    for (const bad &c : cases)
        EXPECT_EQ(dog_hb_register(c.name, c.type, c.signal, c.mask, false), nullptr) << c.what;

    dog_hb_client *c = dog_hb_register("dogt_15_chars_x", 2, &sig, 0x10, false);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "dogt_15_chars_x");
    EXPECT_EQ(c->type, 2u);
    EXPECT_EQ(c->signal, &sig);
    EXPECT_EQ(c->mask, 0x10u);
    EXPECT_EQ(c->pings, 0u);
    EXPECT_EQ(c->wide, 0u);
    uint32_t g = dog_hb_group_of(c);
    EXPECT_GE(g, 1u);
    EXPECT_LE(g, 50u);
    dog_hb_deregister(c);
}

TEST(DogHbRegister, SameNameReturnsTheRecordAlreadyThere)
{
    kora_signal_t a, b;
    kora_signal_init(&a);
    kora_signal_init(&b);
    dog_hb_client *first = dog_hb_register("dogt_same", 2, &a, 1, false);
    ASSERT_NE(first, nullptr);
    uint32_t g = dog_hb_group_of(first);
    uint32_t before = dog_hb_group_count(g);
    dog_hb_client *again = dog_hb_register("dogt_same", 1, &b, 4, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(dog_hb_group_count(g), before);
    EXPECT_EQ(first->signal, &a) << "the record is returned as it is";
    EXPECT_EQ(first->mask, 1u);
    /* A name that only starts the same is another client. */
    dog_hb_client *longer = dog_hb_register("dogt_same_2", 2, &a, 1, false);
    EXPECT_NE(longer, first);
    dog_hb_deregister(longer);
    dog_hb_deregister(first);
}

TEST(DogHbRegister, DeregisterFreesTheSlotAndIgnoresUnknownRecords)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    dog_hb_client *c = dog_hb_register("dogt_gone", 2, &sig, 1, false);
    ASSERT_NE(c, nullptr);
    uint32_t g = dog_hb_group_of(c);
    uint32_t before = dog_hb_group_count(g);
    dog_hb_client stranger = {};
    dog_hb_deregister(&stranger);
    dog_hb_deregister(nullptr);
    EXPECT_EQ(dog_hb_group_count(g), before);
    dog_hb_deregister(c);
    EXPECT_EQ(dog_hb_group_count(g), before - 1);
    /* The name is free again. */
    c = dog_hb_register("dogt_gone", 2, &sig, 1, false);
    ASSERT_NE(c, nullptr);
    dog_hb_deregister(c);
    dog_hb_ack(nullptr);
}

TEST(DogHbRegister, FiftyOneClientsFillGroupsOneToFiftyThenOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static kora_signal_t sig;
            kora_signal_init(&sig);
            dog_hb_client *c[51];
            for (int i = 0; i < 51; i++) {
                char name[16];
                snprintf(name, sizeof name, "client%d", i);
                c[i] = dog_hb_register(name, 2, &sig, 1, false);
                ASSERT_NE(c[i], nullptr) << i;
            }
            for (int i = 0; i < 50; i++)
                EXPECT_EQ(dog_hb_group_of(c[i]), (uint32_t)i + 1) << i;
            EXPECT_EQ(dog_hb_group_of(c[50]), 1u);
            EXPECT_EQ(dog_hb_group_count(1), 2u);
            EXPECT_EQ(dog_hb_group_count(50), 1u);
            /* A freed slot is the next one filled. */
            dog_hb_deregister(c[7]);
            kora_signal_t other;
            dog_hb_client *n = dog_hb_register("newcomer", 1, &other, 1, false);
            EXPECT_EQ(dog_hb_group_of(n), 8u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

/* ---- start-up ----------------------------------------------------------------- */

TEST(DogStart, OpensTheDriverAcknowledgesReadyAndStartsBothThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x41);
            start_dog();
            rootpd_dog_state s = rootpd_dog_state_get();
            EXPECT_EQ(s.opens, 1u);
            EXPECT_EQ(s.name, "tarn/modem/wlan_pd");
            EXPECT_EQ(s.name_len, 19u);
            EXPECT_EQ(dog_disable_state, 0x41) << "the driver's answer is the state";
            EXPECT_GE(dog_virtual_handle, 0);
            ASSERT_GE(s.calls.size(), 3u);
            EXPECT_EQ(s.calls[0].method, 0x100u);
            EXPECT_EQ(s.calls[1].method, 0x103u);
            EXPECT_EQ(s.calls[1].words, std::vector<uint32_t>{(uint32_t)kora_process_get_id()});
            EXPECT_EQ(s.calls[2].method, 0x101u);

            char vir_name[20];
            snprintf(vir_name, sizeof vir_name, "dog_vir_task%d", kora_process_get_id());
            kora_sim::thread_info vir = find_thread(vir_name);
            EXPECT_TRUE(vir.live) << vir_name;
            EXPECT_EQ(vir.priority, 93);
            EXPECT_EQ(vir.stack_size, 2048u);
            kora_sim::thread_info hb = find_thread("dog_hb");
            EXPECT_TRUE(hb.live);
            EXPECT_EQ(hb.priority, 121);
            EXPECT_EQ(hb.stack_size, 4096u);

            /* The monitor's own client is there, in group 1. */
            kora_signal_t other;
            dog_hb_client *own = dog_hb_register("doghb", 1, &other, 8, false);
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->mask, 2u);
            EXPECT_EQ(dog_hb_group_of(own), 1u);
            EXPECT_NE(dog_vir_grace_timer, 0u) << "the grace timer runs";
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

struct StartFailCase {
    const char *name;
    int open_result;
    int ready_result;
    const char *msg;
};

class DogStartFails : public ::testing::TestWithParam<StartFailCase> {};

TEST_P(DogStartFails, StopsWithItsMessage)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            rootpd_dog_set_open_result(GetParam().open_result);
            rootpd_dog_set_ready_result(GetParam().ready_result);
            dog_vir_task_init();
            dog_hb_init();
            test_support::real_sleep_ms(k_wait_ms);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), fatal_re(GetParam().msg));
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.text(ERR_AUX, 512), "");
}

INSTANTIATE_TEST_SUITE_P(
    DogDriver, DogStartFails,
    ::testing::Values(StartFailCase{"open_fails", KORA_EFAILED, 0, "User-pd dog_kvi_init failed"},
                      StartFailCase{"open_refused", KORA_ENOTSUP, 0, "User-pd dog_kvi_init failed"},
                      StartFailCase{"ready_fails", 0, -1, "ERR Ready ack to APPS failed\n"},
                      StartFailCase{"ready_nonzero", 0, 1, "ERR Ready ack to APPS failed\n"}),
    [](const auto &info) { return std::string(info.param.name); });

/* ---- start-up grace timer ---------------------------------------------------------- */

TEST(DogGrace, StalledStartUpStopsTheImageAtFortySeconds)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            start_dog();
            kora_sim::advance_ticks(40 * KORA_TICKS_PER_SEC - 1);
            fprintf(stderr, "alive before 40 s\n");
            kora_sim::advance_ticks(1);
            test_support::real_sleep_ms(k_wait_ms);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "alive before 40 s\n(.|\n)*" +
            fatal_re("USER-PD DOG detects stalled initialization, triage with IMAGE OWNER"));
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.text(ERR_AUX, 512), "");
}

TEST(DogGrace, InitgroupsEndsTheTimerAndItsCallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup();
            start_dog();
            rcevt_handle *h = rcecb_lookup_name("initgroups");
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(rcecb_registered_count(h), 1);
            kora_sim::advance_ticks(39 * KORA_TICKS_PER_SEC);
            rcecb_signal_name("initgroups");
            EXPECT_EQ(rcecb_registered_count(h), 0) << "the callback removed itself";
            EXPECT_EQ(dog_vir_grace_timer, 0u);
            move_clock_past_grace(60);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DogGrace, DriverStateBit20LeavesNoTimer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            EXPECT_EQ(dog_vir_grace_timer, 0u);
            rcevt_handle *h = rcecb_lookup_name("initgroups");
            EXPECT_EQ(h != nullptr ? rcecb_registered_count(h) : 0, 0);
            move_clock_past_grace(100);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

/* ---- pings and passes ----------------------------------------------------------------- */

TEST(DogPass, ClientsThatAnswerAreNeverReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            static kora_signal_t s32;
            static kora_signal64_t s64;
            kora_signal_init(&s32);
            kora_signal64_init(&s64);
            const uint64_t wide_mask = 1ull << 40;
            dog_hb_client *narrow = dog_hb_register("narrow", 2, &s32, 0x100, false);
            dog_hb_client *wide = dog_hb_register("wide", 2, &s64, wide_mask, true);
            dog_hb_client *poll = dog_hb_register("poll", 1, &s32, 0x200, false);
            ASSERT_NE(narrow, nullptr);
            ASSERT_NE(wide, nullptr);
            ASSERT_NE(poll, nullptr);
            EXPECT_EQ(dog_hb_group_of(narrow), 2u);
            EXPECT_EQ(dog_hb_group_of(wide), 3u);
            EXPECT_EQ(dog_hb_group_of(poll), 4u);

            /* The first pass pings group 1 and moves it to the tail. */
            EXPECT_EQ(dog_hb_head_group(), 1u);
            int narrow_pings = 0;
            int wide_pings = 0;
            int poll_pings = 0;
            for (uint32_t pass = 1; pass <= 200; pass++) {
                run_passes(1);
                if (kora_signal_get(&s32) & 0x100) {
                    narrow_pings++;
                    EXPECT_EQ(pass % 50, 2u) << pass;
                    EXPECT_EQ(narrow->pings, 1u);
                    kora_signal_clear(&s32, 0x100);
                    dog_hb_ack(narrow);
                }
                if (kora_signal64_get(&s64) & wide_mask) {
                    wide_pings++;
                    EXPECT_EQ(pass % 50, 3u) << pass;
                    kora_signal64_clear(&s64, wide_mask);
                    dog_hb_ack(wide);
                }
                if (poll->pings != 0) {
                    poll_pings++;
                    EXPECT_EQ(pass % 50, 4u) << pass;
                    dog_hb_ack(poll);
                }
                EXPECT_EQ(kora_signal_get(&s32) & 0x200, 0u) << "a poll-only client gets no signal";
            }
            EXPECT_EQ(narrow_pings, 4);
            EXPECT_EQ(wide_pings, 4);
            EXPECT_EQ(poll_pings, 4);
            EXPECT_EQ(dog_hb_head_group(), 1u) << "four laps of the queue";
            rootpd_dog_state s = rootpd_dog_state_get();
            EXPECT_EQ(s.reports, 200u);
            EXPECT_EQ(s.requests_served, 200u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DogPass, ClientThatStopsAnsweringIsReportedAtTheFourthPingOfItsGroup)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup(0x20);
            static kora_signal_t sig;
            kora_signal_init(&sig);
            /* Registered before the monitor's own client: group 1, pinged on
             * passes 1, 51, 101 and 151. */
            dog_hb_client *c = dog_hb_register("starver", 2, &sig, 1, false);
            ASSERT_EQ(dog_hb_group_of(c), 1u);
            start_dog();
            run_passes(151);
            test_support::real_sleep_ms(k_wait_ms);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        fatal_re("DOG_HB detects starvation of task, check coredump.err.aux_msg", 150));
    host::exit_record r = read_record(p);
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.status, 0x20200u);
    std::string aux = r.text(ERR_AUX, 512);
    const std::string head = "Task starvation: starver, ping: 4, triage with owner(d.dump 0x";
    EXPECT_EQ(aux.substr(0, head.size()), head) << aux;
    EXPECT_EQ(aux.back(), ')') << aux;
    EXPECT_LT(aux.size(), 80u);
    EXPECT_EQ(r.u32(ERR_PARAM1), 0u);
}

TEST(DogPass, ProcessClientThatNeverAnswersStopsAtTheEleventhPass)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            static kora_signal_t live;
            static kora_signal_t dead;
            kora_signal_init(&live);
            kora_signal_init(&dead);
            dog_hb_client *ok = dog_hb_process_register("answers", &live, 4);
            dog_hb_process_register("vdog_pd", &dead, 1);
            for (int i = 0; i < 10; i++) {
                run_passes(1);
                EXPECT_EQ(kora_signal_get(&live) & 4, 4u) << "pinged on every pass";
                kora_signal_clear(&live, 4);
                dog_hb_ack(ok);
            }
            EXPECT_EQ(kora_signal_get(&dead), 1u);
            run_passes(1);
            test_support::real_sleep_ms(k_wait_ms);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        fatal_re("DOG_HB detects starvation of Process (Virtual Dog), check coredump.err.aux_msg",
                 10));
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.text(ERR_AUX, 512), "Process (Virtual Dog) starvation: vdog_pd, pings: 11");
}

TEST(DogPass, ProcessDeregisteredIsNoLongerPinged)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            static kora_signal_t sig;
            kora_signal_init(&sig);
            dog_hb_client *r = dog_hb_process_register("goes_away", &sig, 1);
            run_passes(5);
            EXPECT_EQ(r->pings, 5u);
            dog_hb_process_deregister(r);
            dog_hb_client stranger = {};
            dog_hb_process_deregister(&stranger);
            kora_signal_clear(&sig, 1);
            run_passes(20);
            EXPECT_EQ(kora_signal_get(&sig), 0u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DogPass, BadProcessRegistrationStopsTheImage)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            static kora_signal_t sig;
            dog_hb_process_register("a_name_of_16_chr", &sig, 1);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), fatal_re("DOG_HB invalid process client"));
    read_record(p);
}

TEST(DogPass, CorruptedClientTypeStopsWithTheTypeAsParameter)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup(0x20);
            static kora_signal_t sig;
            kora_signal_init(&sig);
            dog_hb_client *c = dog_hb_register("bent", 2, &sig, 1, false);
            start_dog();
            c->type = 3;
            run_passes(1);
            test_support::real_sleep_ms(k_wait_ms);
            child_done();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        fatal_re("Incorrect DOG HB device type", 0));
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.u32(ERR_PARAM1), 3u);
}

/* ---- requests from the driver ---------------------------------------------------------- */

TEST(DogRequests, OnlyThePingBitStartsAPass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            /* Words without the ping bit: the dog thread takes each and
             * waits again, and no pass runs. */
            for (uint32_t i = 0; i < 4; i++) {
                rootpd_dog_notify(k_not_pings[i]);
                ASSERT_TRUE(rootpd_dog_wait_waiters(i + 2, k_wait_ms));
            }
            /* A ping with other bits beside it is a ping. */
            rootpd_dog_notify(0x80000003u);
            ASSERT_TRUE(rootpd_dog_wait_reports(1, k_wait_ms));
            run_passes(1);
            rootpd_dog_state s = rootpd_dog_state_get();
            EXPECT_EQ(s.reports, 2u) << "one pass per ping, none for the others";
            EXPECT_EQ(dog_hb_head_group(), 3u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DogRequests, ShutdownIsAcknowledgedAndPassesGoOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x20);
            start_dog();
            run_passes(1);
            rcevt_signal_name("ssr:shutdown");
            rcevt_wait_name("ssr:ack");
            EXPECT_EQ(rcevt_getcount_name("ssr:ack"), 1u);
            /* The dog thread marks itself off just after acknowledging. */
            for (int i = 0; i < 10000 && !(dog_disable_state & DOG_STATE_HB_OFF); i++)
                test_support::real_sleep_ms(1);
            EXPECT_EQ(dog_disable_state & DOG_STATE_HB_OFF, DOG_STATE_HB_OFF);
            run_passes(2);
            EXPECT_EQ(rootpd_dog_state_get().reports, 3u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DogRequests, DriverStateBit04KeepsTheMonitorOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            child_setup(0x24);
            start_dog();
            kora_sim::thread_info hb = find_thread("dog_hb");
            ASSERT_NE(hb.id, 0);
            EXPECT_EQ(kora_thread_join(hb.id, nullptr), KORA_EOK) << "the thread returned";
            rootpd_dog_ping(1);
            ASSERT_TRUE(rootpd_dog_wait_waiters(2, k_wait_ms));
            EXPECT_EQ(rootpd_dog_state_get().reports, 0u);
            child_done();
        },
        ::testing::ExitedWithCode(0), "");
}
