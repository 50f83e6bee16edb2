// The platform thread: its signal dispatcher's pass rules and registration
// bound, the park sequence's handlers and rate check, platform_init and
// platform_deinit through their neighbour table, the deinit filter, and the
// whole thread start in a child process.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "core/ipc_router/ipc_router_client.h"
#include "core/zeph/zeph_csi_xport_ipc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_park.h"
#include "platform/platform_thread.h"
#include "platform/service/zeph_platform.h"
#include "rootpd/chipinfo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

/* ---- a dispatcher of the test's own -------------------------------------------- */

struct call_log {
    // The served bits in call order, so that a test can compare both which handlers ran and when.
    std::vector<uint32_t> bits;
    uint32_t result[32] = {};
    plat_thread_ctx *exc_ctx = nullptr;  // set: the handler of exc_bit leaves through exc
    // Handlers are registered for bits 0 to 31, so 0xFF matches none of them.
    uint32_t exc_bit = 0xFF;
};
// A global, because a handler gets nothing but its argument, and that argument already carries the
// bit number.
call_log g_calls;

// The one handler used for every bit. It records the call before it may leave through the
// exception return, so an aborted call still shows in the log.
uint32_t rec_handler(void *arg)
{
    uint32_t bit = (uint32_t)(uintptr_t)arg;
    g_calls.bits.push_back(bit);
    if (bit == g_calls.exc_bit && g_calls.exc_ctx != nullptr)
        plat_thread_sig_exception_return(g_calls.exc_ctx);
    return g_calls.result[bit];
}

// A complete dispatcher in one object. The context works on the tables, the state and the signal
// object next to it, so it must stay where it was constructed.
struct TestDisp {
    uint32_t order[PLAT_SIG_TBL_ROWS];
    plat_sig_row rows[PLAT_SIG_TBL_ROWS];
    plat_sig_handler_ent handlers[PLAT_SIG_TBL_ROWS];
    plat_sig_disp_state state;
    kora_signal_t sig;
    plat_thread_ctx ctx;

    // The order matters: the context needs its dispatcher state before a handler can be
    // registered, and the preparation comes after the last registration. The call log is cleared
    // last, so a test has to set handler results after constructing this object.
    explicit TestDisp(std::initializer_list<uint32_t> bits)
    {
        kora_signal_init(&sig);
        plat_thread_ctx_init(&ctx, order, rows, handlers, &state, &sig);
        for (uint32_t b : bits)
            plat_thread_sig_register(&ctx, b, rec_handler, (void *)(uintptr_t)b);
        plat_thread_sig_prepare(&ctx);
        g_calls = call_log{};
    }
    void raise(std::initializer_list<uint32_t> bits)
    {
        for (uint32_t b : bits)
            kora_signal_set(&sig, 1u << b);
    }
};

// Builds an expected mask from bit numbers; {3, 7, 9} gives 0x8 | 0x80 | 0x200 = 0x288.
uint32_t bits_of(std::initializer_list<uint32_t> bits)
{
    uint32_t m = 0;
    for (uint32_t b : bits)
        m |= 1u << b;
    return m;
}

// The bits are registered out of numeric order on purpose: 20, 0 and 14 must stay in rows 0, 1 and
// 2, since the row order decides which handler runs first. Their mask is 0x104001.
TEST(PlatThreadSig, RegistrationFillsRowsHandlersAndOrderInRegistrationOrder)
{
    TestDisp d({20, 0, 14});
    EXPECT_EQ(d.ctx.row_count, 3u);
    EXPECT_EQ(d.ctx.handler_count, 3u);
    EXPECT_EQ(d.ctx.priority, 50u);
    EXPECT_EQ(d.state.resume_row, PLAT_SIG_RESUME_NONE);
    const uint32_t want[] = {20, 0, 14};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(d.order[i], i);
        EXPECT_EQ(d.rows[i].bit, want[i]);
        EXPECT_EQ(d.rows[i].handler_idx, i);
        EXPECT_EQ(d.handlers[i].bit, want[i]);
        EXPECT_EQ(d.handlers[i].arg, (void *)(uintptr_t)want[i]);
    }
    EXPECT_EQ(d.state.mask, bits_of({20, 0, 14}));
}

/* One pass with rows 3, 7, 9 all raised and row 3 answering r. */
struct pass_case {
    uint32_t result;
    std::vector<uint32_t> calls;
    // The bits the pass returns and keeps for the next one.
    uint32_t carried;
};

TEST(PlatThreadSig, PassRulesByHandlerResult)
{
    // Results 1 and 3 end the pass and carry the rows not yet served. Result 4 ends it too but
    // also carries the row that answered. Result 2 lets the pass go on and carries its own row.
    // Other low-byte values, such as 5, count as done.
    const pass_case cases[] = {
        {0, {3, 7, 9}, 0},
        {1, {3}, bits_of({7, 9})},
        {2, {3, 7, 9}, bits_of({3})},
        {3, {3}, bits_of({7, 9})},
        {4, {3}, bits_of({3, 7, 9})},
        {5, {3, 7, 9}, 0},
        {0x102, {3, 7, 9}, bits_of({3})},  // only the low byte counts
        {0x100, {3, 7, 9}, 0},
    };
    for (const pass_case &c : cases) {
        SCOPED_TRACE(c.result);
        TestDisp d({3, 7, 9});
        g_calls.result[3] = c.result;
        // Raised in another order than registered; the calls still come in row order.
        d.raise({9, 3, 7});
        EXPECT_EQ(plat_thread_sig_pass(&d.ctx), c.carried);
        EXPECT_EQ(g_calls.bits, c.calls);
        EXPECT_EQ(d.state.last_bits, bits_of({3, 7, 9}));
        // The signal object is emptied even when bits are carried, so carried bits live in the
        // dispatcher state. The next pass has to serve them without waiting for a new signal.
        EXPECT_EQ(kora_signal_get(&d.sig), 0u) << "taken bits are cleared in the object";
        EXPECT_EQ(d.state.running_mask, 0u);
        if (c.carried == 0)
            continue;
        // Next pass: nothing raised, the carried bits are served at once.
        g_calls.bits.clear();
        g_calls.result[3] = 0;
        EXPECT_EQ(plat_thread_sig_pass(&d.ctx), 0u);
        std::vector<uint32_t> want;
        // With result 1 the carried mask is 0x280, so the second pass must call 7 and then 9. With
        // result 4 it calls all three again.
        for (uint32_t b : {3u, 7u, 9u})
            if (c.carried & (1u << b))
                want.push_back(b);
        EXPECT_EQ(g_calls.bits, want);
    }
}

TEST(PlatThreadSig, AgainAndHoldOnALaterRowKeepTheRightBits)
{
    TestDisp d({3, 7, 9});
    g_calls.result[7] = PLAT_SIG_RES_AGAIN;
    d.raise({3, 7, 9});
    EXPECT_EQ(plat_thread_sig_pass(&d.ctx), bits_of({7}));
    EXPECT_EQ(g_calls.bits, (std::vector<uint32_t>{3, 7, 9}));

    // A newly raised bit joins the carried one in the next pass, served in
    // row order.
    g_calls = call_log{};
    g_calls.result[9] = PLAT_SIG_RES_HOLD;
    d.raise({9});
    EXPECT_EQ(plat_thread_sig_pass(&d.ctx), bits_of({9}));
    EXPECT_EQ(g_calls.bits, (std::vector<uint32_t>{7, 9}));
    // The record of handled bits includes bit 9 although it is carried over: it tells which
    // handlers ran, not which ones are finished.
    EXPECT_EQ(d.state.handled, bits_of({7, 9}));
}

TEST(PlatThreadSig, BitsOutsideTheMaskStayInTheSignalObject)
{
    TestDisp d({3});
    // Bit 30 has no handler. The pass must neither serve nor clear it, or the signal would be lost
    // to whoever else uses the object.
    d.raise({3, 30});
    EXPECT_EQ(plat_thread_sig_pass(&d.ctx), 0u);
    EXPECT_EQ(g_calls.bits, (std::vector<uint32_t>{3}));
    EXPECT_EQ(kora_signal_get(&d.sig), 1u << 30);
}

TEST(PlatThreadSig, HistoryRecordsEachServedBitAndWrapsAfterFifty)
{
    TestDisp d({4, 6});
    // The history index is shared by all dispatchers in the process and other tests have moved it,
    // so every expectation is relative to this start value.
    uint16_t first = plat_sig_history_idx;
    d.raise({4, 6});
    plat_thread_sig_pass(&d.ctx);
    EXPECT_EQ(plat_sig_history[first].bit, 4u);
    EXPECT_EQ(plat_sig_history[(first + 1) % PLAT_SIG_HISTORY_LEN].bit, 6u);
    EXPECT_EQ(plat_sig_history_idx, (first + 2) % PLAT_SIG_HISTORY_LEN);
    // Each round serves one bit. After a full round of the ring the index is back at first + 2,
    // and the check inside the loop catches an index that leaves the array.
    for (uint32_t i = 0; i < PLAT_SIG_HISTORY_LEN; i++) {
        d.raise({4});
        plat_thread_sig_pass(&d.ctx);
        EXPECT_LT(plat_sig_history_idx, PLAT_SIG_HISTORY_LEN);
    }
    EXPECT_EQ(plat_sig_history_idx, (first + 2) % PLAT_SIG_HISTORY_LEN) << "50 entries wrap to the same slot";
}

TEST(PlatThreadSig, ExceptionEndsThePassAndLeavesOnlyBit20Served)
{
    TestDisp d({3, 7, 20});
    g_calls.exc_ctx = &d.ctx;
    // The handler of the first row leaves through the exception return, so bit 7, though raised
    // and already taken, is not served. The pass returns 0, which means it is not carried either.
    g_calls.exc_bit = 3;
    d.raise({3, 7});
    EXPECT_EQ(plat_thread_sig_pass(&d.ctx), 0u);
    EXPECT_EQ(g_calls.bits, (std::vector<uint32_t>{3})) << "the pass ended at the exception";
    // The exception narrows the mask to bit 20. From then on every other bit stays in the signal
    // object, as the second pass shows.
    EXPECT_EQ(d.state.mask, 1u << 20);
    EXPECT_EQ(d.state.exc_count, 1u);
    EXPECT_EQ(d.state.running_mask, 0u);
    // The way back into the pass is disarmed once the pass has ended. An exception return called
    // later has nowhere to go and must not count.
    EXPECT_EQ(d.state.exc_armed, 0u);

    g_calls.bits.clear();
    d.raise({3, 7, 20});
    EXPECT_EQ(plat_thread_sig_pass(&d.ctx), 0u);
    EXPECT_EQ(g_calls.bits, (std::vector<uint32_t>{20}));
    EXPECT_EQ(kora_signal_get(&d.sig), bits_of({3, 7})) << "other bits are no longer taken";

    // Outside a handler the exception return does nothing.
    plat_thread_sig_exception_return(&d.ctx);
    EXPECT_EQ(d.state.exc_count, 1u);
}

/* ---- registration bound (death tests) ------------------------------------------ */

void register_n(uint32_t n)
{
    static TestDisp d{std::initializer_list<uint32_t>{}};
    // The counts used here, 25 and 26, stay below 32, so each registration has its own bit and it
    // is the row bound that is tested, not a repeated bit.
    for (uint32_t i = 0; i < n; i++)
        plat_thread_sig_register(&d.ctx, i % 32, rec_handler, nullptr);
    // Reached when every registration was accepted; the parent matches this text. With 26 rows the
    // assertion ends the child before it is printed.
    fprintf(stderr, "registered=%u;", d.ctx.row_count);
}

TEST(PlatThreadSigDeath, TwentyFiveRowsFitTheTwentySixthAsserts)
{
    // In this style the child runs the test program anew instead of continuing from a fork, so
    // threads started by other tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            register_n(25);
            _exit(0);
        },
        ExitedWithCode(0), "registered=25;");

    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            register_n(26);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion ctx->row_count < PLAT_SIG_TBL_ROWS && "
        "ctx->handler_count < PLAT_SIG_TBL_ROWS failed> file=<platform_thread_sig>");
    expect_fatal_record(read_record(rec));
}

TEST(PlatThreadSigDeath, ContextWithoutDispatcherStateAsserts)
{
    // In the child below, the context is initialized without state and signal object. That call is
    // accepted; the first registration is where the missing state must be caught.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            static uint32_t order[PLAT_SIG_TBL_ROWS];
            static plat_sig_row rows[PLAT_SIG_TBL_ROWS];
            static plat_sig_handler_ent handlers[PLAT_SIG_TBL_ROWS];
            static plat_thread_ctx ctx;
            plat_thread_ctx_init(&ctx, order, rows, handlers, nullptr, nullptr);
            plat_thread_sig_register(&ctx, 0, rec_handler, nullptr);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "msg=<Assertion ctx != nullptr && ctx->disp != nullptr failed> file=<platform_thread_sig>");
    expect_fatal_record(read_record(rec));
}

/* ---- park ------------------------------------------------------------------------ */

/* Moves the virtual clock until cmnos_time_ms() reads ms. */
void clock_to_ms(uint64_t ms)
{
    // Jumps to 2 ms before the target and covers the rest in 50 us steps, so rounding in the tick
    // conversion cannot carry the clock far past it. From 1000 to 71000 the jump is 69998 ms. The
    // comparison also keeps the unsigned subtraction from wrapping, and a target already reached
    // leaves the clock alone.
    uint64_t now = cmnos_time_ms();
    if (ms > now + 2)
        kora_sim::advance_ticks(kora_us_to_ticks((ms - now - 2) * 1000));
    while (cmnos_time_ms() < ms)
        kora_sim::advance_ticks(kora_us_to_ticks(50));
}

// Runs the park code on the virtual clock, so that windows of a minute pass at once. The tag and
// the park state are put back afterwards because they outlive the test.
class Park : public ::testing::Test {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        plat_park_init();
        saved_kind_ = plat_ctx.kind;
        plat_ctx.kind = PLAT_KIND_2;
    }
    void TearDown() override
    {
        plat_ctx.kind = saved_kind_;
        plat_park_tag_set(0);
        plat_park_init();
    }
    uint8_t saved_kind_ = 0;
};

TEST_F(Park, InitWritesTheRateWord)
{
    // The high half is 0xEA60 = 60000 and the low half 0x19 = 25, the window in milliseconds and
    // the number of checks that the rate test below runs into.
    EXPECT_EQ(plat_park_state_get()->rate_word, 0xEA600019u);
}

TEST_F(Park, TwentySixthCheckInsideTheWindowAnswersOneAndAGapResets)
{
    // More than a window after any earlier check, so the first call starts a new count whatever
    // ran before.
    uint64_t t = cmnos_time_ms() + 70000;
    clock_to_ms(t);
    EXPECT_EQ(plat_park_rate_check(), 0u) << "a gap of more than the window";
    EXPECT_EQ(plat_park_state_get()->rate_count, 0u);
    // The window is measured from the previous check, not from the first one. These 25 checks span
    // about 25 minutes, yet each one is counted because its gap is 59999 ms.
    for (uint32_t i = 1; i <= 25; i++) {
        t += 59999;  // each just inside the window after the one before
        clock_to_ms(t);
        EXPECT_EQ(plat_park_rate_check(), 0u) << i;
    }
    t += 1000;
    clock_to_ms(t);
    EXPECT_EQ(plat_park_rate_check(), 1u) << "26th";
    EXPECT_EQ(plat_park_state_get()->rate_count, 26u);
    t += 10;
    clock_to_ms(t);
    // Going over the limit does not restart the count: the next check inside the window still
    // answers 1.
    EXPECT_EQ(plat_park_rate_check(), 1u);

    t += 60000;  // exactly the window: the count starts again
    clock_to_ms(t);
    EXPECT_EQ(plat_park_rate_check(), 0u);
    EXPECT_EQ(plat_park_state_get()->rate_count, 0u);
    // The time is stored on a restart as well. The check 1 ms later is therefore measured from
    // here and counts as 1.
    EXPECT_EQ(plat_park_state_get()->rate_last_ms, t);
    t += 1;
    clock_to_ms(t);
    EXPECT_EQ(plat_park_rate_check(), 0u);
    EXPECT_EQ(plat_park_state_get()->rate_count, 1u);
}

// The new mean is (mean * count + duration) / (count + 1), cut to a whole number: (500 * 1 + 1500)
// / 2 = 1000. The row with all values at their maximum would make count + 1 wrap to 0 in 32 bits,
// a division by zero, and the last row overflows the product.
TEST(PlatPark, MeanFoldIn64Bits)
{
    struct {
        uint32_t mean, count, dur, want;
    } const cases[] = {
        {0, 0, 500, 500},
        {500, 1, 1500, 1000},
        {3, 2, 0, 2},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x80000000u, 3, 0x80000000u, 0x80000000u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plat_park_mean_fold(c.mean, c.count, c.dur), c.want) << c.mean << "/" << c.count;
}

TEST(PlatPark, LinkIdOfTag)
{
    // The ids do not follow the numeric order of the tags: 0x29 is link 2 and 0x2D is link 1.
    // 0x26, right next to a known tag, shows that tags are matched exactly and not by range.
    EXPECT_EQ(plat_park_link_id(0x25), 0u);
    EXPECT_EQ(plat_park_link_id(0x2D), 1u);
    EXPECT_EQ(plat_park_link_id(0x29), 2u);
    EXPECT_EQ(plat_park_link_id(0x00), 0xFFu);
    EXPECT_EQ(plat_park_link_id(0x26), 0xFFu);
}

TEST_F(Park, StartClearsCountsAndFlagsAndKeepsTheMode)
{
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    // The mode has to survive the start, because the arrived handler reads it later to choose the
    // semaphore to post.
    p->mode = PLAT_PARK_MODE_HOST;
    p->arrivals = 3;
    p->departures = 2;
    p->arrived_once = p->left_once = p->hook_called = 1;
    EXPECT_EQ(plat_park_start_handler(nullptr), 0u);
    EXPECT_EQ(plat_ctx.progress.park_word, 2u);
    EXPECT_EQ(p->mode, PLAT_PARK_MODE_HOST);
    EXPECT_EQ(p->arrivals, 0u);
    EXPECT_EQ(p->departures, 0u);
    // The three flags are added up, so one zero shows that all of them were cleared.
    EXPECT_EQ(p->arrived_once + p->left_once + p->hook_called, 0);
    EXPECT_EQ(plat_park_others_handler(nullptr), 0u);
    EXPECT_EQ(plat_ctx.progress.park_word, 4u);
}

TEST_F(Park, AllArrivedPostsTheParkSemaphoreInMode2AndThread1sOtherwise)
{
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    plat_park_state *s = plat_park_state_get();
    for (uint8_t mode : {PLAT_PARK_MODE_HOST, PLAT_PARK_MODE_WAL}) {
        SCOPED_TRACE(mode);
        // A new start for each mode, so that a post from the round before cannot be taken for one
        // of this round.
        plat_park_init();
        p->mode = mode;
        EXPECT_EQ(plat_park_arrived_handler(nullptr), 0u);
        EXPECT_EQ(plat_ctx.progress.park_word, 8u);
        bool host = mode == PLAT_PARK_MODE_HOST;
        // A try-down does not block: it succeeds if a post is there and answers busy if not.
        // Checking both semaphores, and then both again, proves exactly one post on the right one.
        EXPECT_EQ(kora_sem_try_down(&p->sem), host ? KORA_EOK : KORA_EBUSY);
        EXPECT_EQ(kora_sem_try_down(&s->rt_sem), host ? KORA_EBUSY : KORA_EOK);
        EXPECT_EQ(kora_sem_try_down(&p->sem), KORA_EBUSY) << "one post";
        EXPECT_EQ(kora_sem_try_down(&s->rt_sem), KORA_EBUSY);
    }
}

/* The last in-memory log record's arguments, when its format is fmt. */
bool last_log(const char *fmt, std::vector<uint32_t> *args)
{
    uint32_t n = wlan_log_mem_written();
    // Walks back from the newest record and gives up after 63 of them. The comparison comes before
    // the decrement, so an empty log ends the loop without wrapping below 0.
    for (uint32_t s = n; s-- > 0 && s + 64 > n;) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(s, &r))
            continue;
        if (strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) != 0)
            continue;
        args->assign(r.args, r.args + r.nargs);
        return true;
    }
    return false;
}

TEST_F(Park, AllDepartedFoldsLinkZeroDurationsIntoTheMeanAndLogs)
{
    plat_park_state *s = plat_park_state_get();
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    const char *fmt = "M3SSR recipe complete mac_id:%x  ts:%x";

    uint64_t t = cmnos_time_ms() + 70000;
    plat_park_tag_set(0x25);
    // The mean moves from 500 to (500 + 1500) / 2 = 1000 and then to (1000 * 2 + 100) / 3 = 700.
    for (uint32_t dur : {500u, 1500u, 100u}) {
        clock_to_ms(t);
        // The check stamps the start of the sequence. The departed handler takes the time since
        // that stamp as the duration, so the clock is moved by dur between the two calls.
        plat_park_rate_check();
        t += dur;
        clock_to_ms(t);
        p->mode = PLAT_PARK_MODE_WAL;
        EXPECT_EQ(plat_park_departed_handler(nullptr), 0u);
        EXPECT_EQ(p->mode, PLAT_PARK_MODE_DONE);
        EXPECT_EQ(plat_ctx.progress.park_word, 10u);
        // Puts the next sequence outside the rate window, so each round restarts the count.
        t += 70000;
    }
    EXPECT_EQ(s->mean_count, 3u);
    EXPECT_EQ(s->mean_ms, 700u);  // (500 + 1500 + 100) / 3
    std::vector<uint32_t> args;
    ASSERT_TRUE(last_log(fmt, &args));
    // The virtual clock has not moved since the handler ran, so the logged time, its low 32 bits,
    // can be compared exactly.
    EXPECT_EQ(args, (std::vector<uint32_t>{0u, (uint32_t)cmnos_time_ms()}));

    // Another link's sequence closes without touching the mean.
    plat_park_tag_set(0x29);
    clock_to_ms(t);
    plat_park_rate_check();
    // A duration of 9000 would move the mean to (700 * 3 + 9000) / 4 = 2775 if it were counted, so
    // an unchanged 700 is clear proof that it was not.
    clock_to_ms(t + 9000);
    p->mode = PLAT_PARK_MODE_HOST;
    plat_park_departed_handler(nullptr);
    EXPECT_EQ(s->mean_count, 3u);
    EXPECT_EQ(s->mean_ms, 700u);
    EXPECT_EQ(p->mode, PLAT_PARK_MODE_DONE);
    ASSERT_TRUE(last_log(fmt, &args));
    EXPECT_EQ(args.at(0), 2u);
    plat_park_tag_set(0x11);
    plat_park_departed_handler(nullptr);
    ASSERT_TRUE(last_log(fmt, &args));
    // A tag that belongs to no link still closes the sequence and is logged, with 0xFF as its id.
    EXPECT_EQ(args.at(0), 0xFFu);
}

/* ---- service handlers ----------------------------------------------------------- */

TEST(PlatThreadHandlers, ServiceStopBeforeRegistrationDoesNothing)
{
    zeph_csi_service_handle saved = g_zeph_plat_svc.handle;
    // A zero handle stands for a service that is not registered. Both handlers must return 0 and
    // still write their progress words; the handle of the running process is put back at the end.
    g_zeph_plat_svc.handle = 0;
    EXPECT_EQ(plat_sig_svc_stop_handler(nullptr), 0u);
    EXPECT_EQ(plat_ctx.progress.thread_word, 30u);
    EXPECT_EQ(g_zeph_plat_svc.handle, 0u);
    EXPECT_EQ(plat_sig_svc_event_handler(nullptr), 0u) << "no service: no event to handle";
    EXPECT_EQ(plat_ctx.progress.thread_word, 20u);
    g_zeph_plat_svc.handle = saved;
}

/* ---- deinit filter, firmware mode, kind ------------------------------------------ */

TEST(PlatInit, DeinitFilterSwallowsInStates2And3Only)
{
    uint8_t saved = plat_ctx.plat_state;
    const struct {
        uint8_t state;
        // The values next to 2 and 3 and the largest byte make sure the filter tests for exactly
        // these two states and not for a range open at one end.
        uint32_t want;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {0xFF, 0}};
    for (const auto &c : cases) {
        plat_ctx.plat_state = c.state;
        EXPECT_EQ(plat_deinit_filter(0), c.want) << (int)c.state;
        EXPECT_EQ(plat_deinit_filter(0xFFFFFFFFu), c.want) << "the argument is ignored";
    }
    // The filter reads the state byte, and the lock handed out with it is the mutex in the same
    // context.
    EXPECT_EQ(plat_deinit_filter_lock(), &plat_ctx.plat_mutex);
    plat_ctx.plat_state = saved;
}

TEST(PlatInit, FirmwareModeLivesInThePlatformContext)
{
    uint8_t saved = platform_get_fw_mode();
    platform_set_fw_mode(5);
    EXPECT_EQ(plat_ctx.fw_mode, 5u);
    // Written directly and read through the getter, then the other way round before, so both must
    // use the context's field and no copy of it.
    plat_ctx.fw_mode = 1;
    EXPECT_EQ(platform_get_fw_mode(), 1u);
    platform_set_fw_mode(saved);
    uint8_t k = plat_ctx.kind;
    plat_ctx.kind = 2;
    EXPECT_EQ(platform_get_kind(), 2u);
    plat_ctx.kind = k;
}

/* ---- platform_init / platform_deinit through the neighbour table ----------------- */

struct step {
    std::string name;
    uint32_t init_word;
    uint32_t deinit_word;
    uint8_t state;
    // Lets whole step lists be compared at once, so a wrong order, progress word or state byte
    // fails the same check. The stream operator below makes the failure message readable.
    bool operator==(const step &o) const
    {
        return name == o.name && init_word == o.init_word && deinit_word == o.deinit_word &&
               state == o.state;
    }
};
std::ostream &operator<<(std::ostream &os, const step &s)
{
    // Without the cast the state byte would be printed as a character.
    return os << "{" << s.name << " i" << s.init_word << " d" << s.deinit_word << " s" << (int)s.state << "}";
}
// A global because the recording functions are lambdas without captures.
std::vector<step> g_steps;

// Takes the progress words and the state byte at the moment a step is called. They show what
// platform_init or platform_deinit had written before handing control to the neighbour.
void note(const char *name)
{
    g_steps.push_back(step{name, plat_ctx.progress.init_word, plat_ctx.progress.deinit_word, plat_ctx.plat_state});
}

#define REC(fn) [] { note(fn); }

class PlatInitSeq : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_kind_ = plat_ctx.kind;
        saved_mode_ = platform_get_fw_mode();
        saved_state_ = plat_ctx.plat_state;
        saved_threads_up_ = plat_ctx.wlan_threads_up;
        g_steps.clear();
        plat_init_ops &o = g_plat_init_ops;
        o.hw_reg_init = [] { note("hw_reg_init"); return 1u; };
        o.intr_module_init = REC("intr_module_init");
        o.timer_module_init = REC("timer_module_init");
        o.mem_regions_map = REC("mem_regions_map");
        o.sampler_setup = REC("sampler_setup");
        o.pd_exit_ctx_create = REC("pd_exit_ctx_create");
        o.trace_snapshot_create = REC("trace_snapshot_create");
        o.iu_secboot = REC("iu_secboot");
        o.work_loop_init = REC("work_loop_init");
        // The answer must turn up in plat_ctx.cal_db_size after the start.
        o.caldb_size = [] { note("caldb_size"); return 0x1234u; };
        o.do_cold_cal = REC("do_cold_cal");
        o.threads_delete = REC("threads_delete");
        // The name records whether the argument was the expected one. A wrong argument gives
        // another name and fails the comparison of the step lists.
        o.hif_stop = [](uint32_t a) { note(a == 0 ? "hif_stop(0)" : "hif_stop(?)"); };
        o.bb_reset = REC("bb_reset");
        o.intr_enable_lock_destroy = REC("intr_enable_lock_destroy");
        o.tracer_stop = [](uint32_t a, uint32_t b) { note(a == 0 && b == 0 ? "tracer_stop(0,0)" : "tracer_stop(?)"); };
        o.wal_shutdown_hook = [] { note("wal_shutdown_hook"); return 0u; };
    }
    void TearDown() override
    {
        // The table is process-wide, so later tests need the default rows back. platform_init also
        // installs the deinit filter, which is taken out again.
        g_plat_init_ops = g_plat_init_ops_default;
        cmnos_thread_deinit_filter_set(nullptr, nullptr);
        plat_ctx.kind = saved_kind_;
        platform_set_fw_mode(saved_mode_);
        plat_ctx.plat_state = saved_state_;
        plat_ctx.wlan_threads_up = saved_threads_up_;
    }
    void run_init(uint8_t kind, uint8_t mode)
    {
        plat_ctx.kind = kind;
        platform_set_fw_mode(mode);
        // A value that is none of the known states: a start finds nothing to end, and the steps
        // can show that the byte is cleared before the first of them runs.
        plat_ctx.plat_state = 0xEE;
        plat_ctx.cal_db_size = 0;
        plat_ctx.progress.init_word = 0;
        plat_ctx.progress.deinit_word = 0;
        g_steps.clear();
        EXPECT_EQ(platform_init(0), 0);
    }
    uint8_t saved_kind_ = 0, saved_mode_ = 0, saved_state_ = 0, saved_threads_up_ = 0;
};

TEST_F(PlatInitSeq, KindTwoOrderProgressAndStateWithAndWithoutColdCalibration)
{
    for (uint8_t mode : {0, 1, 5, 7}) {
        SCOPED_TRACE((int)mode);
        uint32_t mark = zeph_test::log_mark();
        run_init(PLAT_KIND_2, mode);
        std::vector<std::string> texts;
        for (const auto &l : zeph_test::logs_since(mark))
            texts.push_back(l.fmt);
        std::vector<std::string> want_texts = {"WLAN Platform: Starting wlan tasks..."};
        if (mode == 5)
            want_texts.push_back("ZEPH Platform: Sending msg to RT thread to do cold cal init...");
        EXPECT_EQ(texts, want_texts);
        // Progress words rise as the start goes on, and the state byte stays 0 until everything is
        // done. Kind 2 goes straight to sampler_setup, without the hardware steps that kinds 0 and
        // 3 run first.
        std::vector<step> want = {
            {"sampler_setup", 2, 0, 0},   {"pd_exit_ctx_create", 2, 0, 0},
            {"trace_snapshot_create", 2, 0, 0}, {"iu_secboot", 8, 0, 0},
            {"work_loop_init", 12, 0, 0}, {"caldb_size", 14, 0, 0},
        };
        if (mode == 5)
            want.push_back({"do_cold_cal", 15, 0, 0});
        EXPECT_EQ(g_steps, want);
        // Calibration adds one step at word 15 and then ends at 16; the other modes end at 14.
        EXPECT_EQ(plat_ctx.progress.init_word, mode == 5 ? 16u : 14u);
        EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
        EXPECT_EQ(plat_ctx.cal_db_size, 0x1234u);
    }
}

/* The host interface's copy-engine start is registered through the row
 * the image composes, once the mode word says copy engines and before the
 * first start step. */
TEST_F(PlatInitSeq, TheCopyEngineStartIsRegisteredThroughTheImagesRow)
{
    static uint32_t mode_seen;
    // Both the recorded mode and the mode word start at 0, so the value seen in the hook must have
    // been written by this start. The variable is static because the lambda captures nothing.
    mode_seen = 0;
    const uint32_t saved_hif_mode = plat_hif_mode;
    plat_hif_mode = 0;
    g_plat_init_ops.hif_start_register = [] {
        mode_seen = plat_hif_mode;
        note("hif_start_register");
    };
    run_init(PLAT_KIND_2, 0);
    plat_hif_mode = saved_hif_mode;
    ASSERT_GE(g_steps.size(), 2u);
    EXPECT_EQ(g_steps[0].name, "hif_start_register");
    EXPECT_EQ(g_steps[1].name, "sampler_setup");
    EXPECT_EQ(mode_seen, PLAT_HIF_MODE_CE);
}

TEST_F(PlatInitSeq, KindsZeroAndThreeBringTheHardwareUpFirst)
{
    struct {
        uint8_t kind, mode;
        std::vector<std::string> head;
    } const cases[] = {
        {0, 0, {"hw_reg_init", "intr_module_init", "mem_regions_map", "timer_module_init"}},
        {0, 5, {"hw_reg_init", "intr_module_init", "mem_regions_map", "timer_module_init"}},
        {3, 0, {"mem_regions_map", "hw_reg_init", "intr_module_init", "timer_module_init"}},
        {3, 5, {"hw_reg_init", "intr_module_init", "timer_module_init"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.mode));
        run_init(c.kind, c.mode);
        std::vector<std::string> names;
        for (const step &s : g_steps)
            names.push_back(s.name);
        // One more than the head, since the step right after it is checked as well.
        ASSERT_GE(names.size(), c.head.size() + 1);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + (long)c.head.size()), c.head);
        EXPECT_EQ(names[c.head.size()], "sampler_setup");
        EXPECT_EQ(g_steps[0].state, 0u) << "the state byte is 0 before the first step";
    }
}

/* A start over a running one (mission mode after a calibration) ends the
 * running start's WLAN threads and stops the host interface first, with
 * the filter's state byte set; a first start, or one after a deinit, has
 * nothing to end. */
TEST_F(PlatInitSeq, AStartOverARunningOneEndsItsThreadsBeforeStartingThemAgain)
{
    const struct {
        uint8_t before;
        bool ends_threads;
    } cases[] = {{PLAT_STATE_UP, true}, {PLAT_STATE_DEINIT, false}, {PLAT_STATE_INIT, false}, {0xEE, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.before);
        // Provides the earlier start, here a calibration. The state byte is then overwritten to
        // play the different situations, and the mode is set to 0 for the second start.
        run_init(PLAT_KIND_2, 5);
        plat_ctx.plat_state = c.before;
        platform_set_fw_mode(0);
        g_steps.clear();
        EXPECT_EQ(platform_init(0), 0);
        std::vector<std::string> names;
        for (const step &s : g_steps)
            names.push_back(s.name);
        ASSERT_FALSE(names.empty());
        const std::vector<std::string> ending = {"threads_delete", "hif_stop(0)"};
        // Compares the first two steps with the expected ending and the outcome with the flag of
        // the row. The min keeps the range inside the list when fewer steps were recorded.
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + std::min(names.size(), ending.size())) ==
                      ending,
                  c.ends_threads);
        EXPECT_EQ(std::count(names.begin(), names.end(), "threads_delete"), c.ends_threads ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "hif_stop(0)"), c.ends_threads ? 1 : 0);
        if (c.ends_threads) {
            EXPECT_EQ(g_steps[0].state, PLAT_STATE_DEINIT) << "the filter swallows while the threads end";
            EXPECT_EQ(g_steps[1].state, PLAT_STATE_DEINIT);
        }
        // Whatever was ended first, the work loops are started exactly once.
        EXPECT_EQ(std::count(names.begin(), names.end(), "work_loop_init"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "do_cold_cal"), 0);
        EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
    }
}

/* Whatever the state byte says when a start comes, the start ends WLAN
 * threads exactly when an earlier start left them running: the host's
 * shutdown request (state byte 4) after a start leaves them running, one
 * before any start or after a deinit finds none. */
TEST_F(PlatInitSeq, AStartEndsTheThreadsAnEarlierStartLeftRunningAlsoAfterAShutdownRequest)
{
    // Each history is replayed from a clean context, and the start after it is the one examined.
    // wlan_threads_up is what carries the answer across a shutdown request: a start sets it, and
    // after a deinit a new start finds nothing to end.
    enum act { START, DEINIT, SHUTDOWN_REQ };
    const struct {
        const char *history;
        uint8_t first_mode; /* the firmware mode of the history's starts */
        std::vector<act> acts;
        bool ends_threads;
    } cases[] = {
        {"first start", 0, {}, false},
        {"start over a start", 0, {START}, true},
        {"shutdown request after a start", 0, {START, SHUTDOWN_REQ}, true},
        {"shutdown request after a calibration", PLAT_FW_MODE_COLD_CAL, {START, SHUTDOWN_REQ}, true},
        {"shutdown request before any start", 0, {SHUTDOWN_REQ}, false},
        {"start after a deinit", 0, {START, DEINIT}, false},
        {"shutdown request after a deinit", 0, {START, DEINIT, SHUTDOWN_REQ}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.history);
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.plat_state = PLAT_STATE_INIT;
        // Cleared together with the state byte, or the threads of the row before would count as
        // left running.
        plat_ctx.wlan_threads_up = 0;
        for (act a : c.acts) {
            if (a == START) {
                platform_set_fw_mode(c.first_mode);
                EXPECT_EQ(platform_init(0), 0);
            } else if (a == DEINIT) {
                platform_deinit();
            } else {
                plat_ctx.plat_state = PLAT_STATE_SHUTDOWN; /* what the shutdown request's TLV sets */
            }
        }
        platform_set_fw_mode(0);
        g_steps.clear();
        EXPECT_EQ(platform_init(0), 0);
        std::vector<std::string> names;
        for (const step &st : g_steps)
            names.push_back(st.name);
        const std::vector<std::string> ending = {"threads_delete", "hif_stop(0)"};
        ASSERT_GE(names.size(), ending.size());
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + ending.size()) == ending, c.ends_threads);
        EXPECT_EQ(std::count(names.begin(), names.end(), "threads_delete"), c.ends_threads ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "hif_stop(0)"), c.ends_threads ? 1 : 0);
        if (c.ends_threads)
            EXPECT_EQ(g_steps[0].state, PLAT_STATE_DEINIT) << "the filter swallows while the threads end";
        EXPECT_EQ(std::count(names.begin(), names.end(), "work_loop_init"), 1);
        EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
        EXPECT_EQ(plat_ctx.wlan_threads_up, 1);
    }
}

TEST_F(PlatInitSeq, DeinitOrderProgressAndState)
{
    run_init(PLAT_KIND_2, 0);
    ASSERT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
    g_steps.clear();
    uint32_t mark = zeph_test::log_mark();
    platform_deinit();
    std::vector<std::string> texts;
    for (const auto &l : zeph_test::logs_since(mark))
        texts.push_back(l.fmt);
    EXPECT_EQ(texts, (std::vector<std::string>{"ZEPH Platform: Deinit started...", "ZEPH Platform: Threads killed..."}));
    // The state byte is already 2 at the first step, so the filter works before any thread is
    // ended. The start's progress word keeps its 14, and the deinit word goes from 4 to 5 and ends
    // at 10.
    std::vector<step> want = {
        {"threads_delete", 14, 4, 2},          {"hif_stop(0)", 14, 5, 2},
        {"bb_reset", 14, 5, 2},                {"intr_enable_lock_destroy", 14, 5, 2},
        {"tracer_stop(0,0)", 14, 5, 2},        {"wal_shutdown_hook", 14, 5, 2},
    };
    EXPECT_EQ(g_steps, want);
    EXPECT_EQ(plat_ctx.progress.deinit_word, 10u);
    EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_DEINIT);
    EXPECT_EQ(plat_deinit_filter(0), 1u) << "the filter swallows from the first deinit step";
}

/* ---- the whole thread start, in a child ----------------------------------------- */

alignas(64) uint8_t g_soc[CMNOS_ALLOCRAM_HIST_AREA + 0x100000];

bool wait_for(bool (*cond)())
{
    // Up to 3000 rounds of 5 ms, so about 15 seconds of real time, before giving up. The condition
    // is checked once more after the last sleep.
    for (int i = 0; i < 3000; i++) {
        if (cond())
            return true;
        test_support::real_sleep_ms(5);
    }
    return cond();
}

void child_ThreadStart()
{
    // The death test collects the child's standard error. Sending standard output there too makes
    // failed expectations in the child visible to the parent.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    errPdInit();
    print_desc_on_exit();
    ASSERT_EQ(ipc_router_client_start(), KORA_EOK);
    zeph_csi_xport_ipc_init();
    DALSYS_InitMod();
    rootpd_chipinfo_set_result(257, 0x1234);
    platform_thread_start();
    // The new thread sets itself up while this code runs. The row count alone is not enough, since
    // the mask can still be 0 after the eighth registration, so both are waited for.
    ASSERT_TRUE(wait_for([] {
        return g_plat_thread_context != nullptr && g_plat_thread_context->row_count == 8 &&
               g_plat_thread_context->disp->mask != 0;
    })) << "thread word " << plat_ctx.progress.thread_word;

    // The block and the RTOS thread.
    ASSERT_NE(g_plat_thread_info, nullptr);
    EXPECT_STREQ(g_plat_thread_info->name, "wlan_platform");
    EXPECT_EQ(g_plat_thread_info->priority, 50u);
    // Both ends of the stack block still carry the fill byte.
    EXPECT_EQ(g_plat_thread_info->stack[0], 0x5A);
    EXPECT_EQ(g_plat_thread_info->stack[PLAT_THREAD_STACK_SIZE - 1], 0x5A);
    bool seen = false;
    for (const auto &t : kora_sim::threads()) {
        if (t.name == "wlan_platform") {
            seen = true;
            EXPECT_EQ(t.priority, 50);
            EXPECT_EQ(t.stack_size, (uint32_t)PLAT_THREAD_STACK_SIZE);
            EXPECT_EQ((uint32_t)t.id, g_plat_thread_info->thread_id);
        }
    }
    EXPECT_TRUE(seen);

    // Start steps.
    EXPECT_EQ(plat_ctx.progress.thread_word, 12u);
    EXPECT_EQ(platform_get_kind(), 2u);
    EXPECT_EQ(platform_get_fw_mode(), 5u);
    // The value set for the chip information before the thread was started.
    EXPECT_EQ(plat_ctx.chip_info, 0x1234u);
    EXPECT_NE(plat_ctx.system_timer, nullptr);
    EXPECT_EQ(plat_ctx.perf_cycle_rate, 792000u);
    const uint32_t pmu[][2] = {{4, 0x5300}, {5, 0x77588C89}, {10, 0x844D85D0}, {11, 0x5300}, {12, 0x5300}};
    for (const auto &r : pmu)
        EXPECT_EQ(kora_pmu_cfg_read(r[0]), r[1]) << "PMU register " << r[0];
    kora_blc_cfg blc = {};
    ASSERT_EQ(kora_bus_latency_config_get(&blc), KORA_EOK);
    EXPECT_EQ(blc.enable, 1u);
    EXPECT_EQ(plat_ctx.host_access_via_thread1, 1u);
    EXPECT_EQ(plat_ctx.whitelist_enabled, 0u);
    EXPECT_EQ(plat_ctx.mac_hw_byte[0], 1u);
    EXPECT_EQ(plat_ctx.mac_hw_byte[1], 0u);
    const uint16_t lines[][2] = {{9, 53}, {11, 35}, {13, 34}, {15, 36}};
    for (const auto &l : lines)
        EXPECT_EQ(cmnos_intr_cfg_get(l[0])->line, l[1]) << l[0];
    EXPECT_EQ(plat_park_state_get()->rate_word, 0xEA600019u);
    EXPECT_NE(plat_ce_svc_map_get(0)->service_id, 0u) << "copy-engine defaults written";

    // Dispatcher and service registration.
    const plat_thread_ctx *c = g_plat_thread_context;
    const uint32_t bits[] = {0, 1, 5, 12, 13, 14, 15, 20};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(c->rows[c->order[i]].bit, bits[i]) << i;
    EXPECT_EQ(c->priority, 50u);
    // Bits 0, 1 and 5 give 0x23, bits 12 to 15 give 0xF000 and bit 20 gives 0x100000.
    EXPECT_EQ(c->disp->mask, 0x10F023u);
    EXPECT_EQ(c->disp->sig, plat_thread_signal_obj());
    EXPECT_NE(g_zeph_plat_svc.handle, 0u);
    EXPECT_EQ(g_zeph_plat_svc.instance_id, 2u);
    EXPECT_EQ(g_zeph_plat_svc.os_params.signal, plat_thread_signal_obj());
    // Mask 1 is bit 0, so the service announces its events through the first row of this
    // dispatcher.
    EXPECT_EQ(g_zeph_plat_svc.os_params.mask, 1u);

    // The bits reach their handlers on the platform thread.
    cmnos_thread_signal_raise32(5);
    EXPECT_TRUE(wait_for([] { return plat_ctx.progress.thread_word == 26u; }));
    cmnos_thread_signal_raise32(20);
    // Bit 20 runs the service stop handler, which writes 30 as its progress word. The handler runs
    // on the platform thread, so the result has to be waited for.
    EXPECT_TRUE(wait_for([] { return plat_ctx.progress.thread_word == 30u; }));
    EXPECT_EQ(g_zeph_plat_svc.handle, 0u) << "the service is unregistered";

    // platform_init starts the nine WLAN threads and puts the filter in place.
    cmnos_allocram_arena_init(g_soc, sizeof(g_soc), 3 | (2u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
    platform_set_fw_mode(0);
    EXPECT_EQ(platform_init(0), 0);
    EXPECT_EQ(plat_ctx.plat_state, PLAT_STATE_UP);
    // Here the default table is in use, so platform_init creates the threads for real, unlike in
    // the sequence tests above.
    EXPECT_EQ(cmnos_thread_count(), 9u);
    EXPECT_EQ(plat_ctx.progress.init_word, 14u);
    // _exit does not flush the stream buffers, so messages still held there would be lost. The
    // exit code carries the child's test result to the parent.
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PlatThreadStart, MapsRegistersTheServiceServesItsBitsAndStartsTheWlanThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string rec = arm_exit_record();
    EXPECT_EXIT(child_ThreadStart(), ExitedWithCode(0), "");
    // The child's memory is gone by now; the exit record is what remains to tell how it ended.
    if (HasFailure()) {
        host::exit_record r = read_record(rec);
        ADD_FAILURE() << "exit status 0x" << std::hex << r.status << " desc 0x" << r.u32(ERR_DESC);
    }
}

}  // namespace
