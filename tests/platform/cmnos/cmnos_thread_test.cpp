/*
 * The WLAN thread framework: the loop's handler results and row order,
 * the exit row, acknowledges, the stack check, signal waits with time-out,
 * the park rendezvous, deletion, and the bounds of interrupt bindings.
 * Threads are real WLAN threads on the stand-in; stops run in children.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_thread.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"

using namespace thr_test;
using ::testing::ExitedWithCode;

namespace {

/* ---- handler results --------------------------------------------------------------- */

uint32_t g_first_result;
// Counts runs of the bit 10 handler. The globals outlive each parameter's test, so the test sets
// this to 0 before its thread starts.
uint32_t g_calls;
cmnos_thread_blk *g_me;

/* Bit 10's handler: the first call raises bit 9 again and returns the
 * result under test; later calls return 0. */
uint32_t result_handler(void *)
{
    note("10");
    if (g_calls++ != 0)
        return 0;
    // Row 9 has already run in this round, so raising its bit here, before the return, lets the
    // place of the second "9" show what the loop did with the result.
    cmnos_thread_signal_raise(g_me->sig, 9);
    return g_first_result;
}

struct result_case {
    uint32_t result;
    std::vector<std::string> seq;
    size_t acks;
};

class LoopResults : public Threads, public ::testing::WithParamInterface<result_case> {};

TEST_P(LoopResults, RoundsFollowTheHandlerResult)
{
    const result_case &c = GetParam();
    g_first_result = c.result;
    g_calls = 0;
    thread_def &d = def(2, "WLAN TAC0");
    // The rows must be in place before start(), because thread_init copies them into the signal
    // table on the way to the loop.
    d.own = {{9, rec_handler, (void *)"9"}, {10, result_handler, nullptr}, {11, rec_handler, (void *)"11"},
             {12, rec_handler, (void *)"end"}};
    start();
    // The block exists once start() has returned. The handler reads g_me, so it is set before any
    // bit is raised.
    g_me = cmnos_thread_get_by_id(2);
    /* Interrupt 9 is line 53, trigger code 1: acknowledged after its bit. */
    cmnos_thread_irq_bind(9, g_me, 10);
    // Drops whatever was logged up to the binding, so the count below covers the rounds alone.
    kora_sim::intr_ack_log_clear();
    // One call sets all three bits, so the thread finds them pending together. With separate
    // raises it could finish row 9 before bit 10 was there, and the order would vary.
    kora_signal64_set(g_me->sig, (1ULL << 9) | (1ULL << 10) | (1ULL << 11));
    wait_seq(c.seq.size());
    // Bit 12 marks the end. Its row runs on the same thread after the expected entries, so once
    // "end" is noted the acknowledge that follows a last "10" is logged too. A surplus entry would
    // also spoil the comparison.
    cmnos_thread_signal_raise(g_me->sig, 12);
    std::vector<std::string> want = c.seq;
    want.push_back("end");
    EXPECT_EQ(wait_seq(want.size()), want);
    std::vector<uint32_t> acks = kora_sim::intr_ack_log();
    EXPECT_EQ(acks, std::vector<uint32_t>(c.acks, 53u));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LoopResults,
    ::testing::Values(result_case{0, {"9", "10", "11", "9"}, 1},
                      result_case{1, {"9", "10", "9", "11"}, 1},
                      result_case{3, {"9", "10", "9", "11"}, 1},
                      result_case{2, {"9", "10", "11", "9", "10"}, 2},
                      result_case{4, {"9", "10", "9", "10", "11"}, 1},
                      result_case{7, {"9", "10", "11", "9"}, 1}),
    [](const auto &info) { return "Result" + std::to_string(info.param.result); });

using Loop = Threads;

TEST_F(Loop, RowsRunInRegistrationOrderNotBitOrder)
{
    thread_def &d = def(3, "WLAN_TX_DE");
    // The order 60, 0, 33 is neither rising nor falling, so a scan by bit number in either
    // direction would give another sequence.
    d.own = {{60, rec_handler, (void *)"60"}, {0, rec_handler, (void *)"0"}, {33, rec_handler, (void *)"33"}};
    start();
    kora_signal64_set(cmnos_thread_get_by_id(3)->sig, (1ULL << 0) | (1ULL << 33) | (1ULL << 60));
    EXPECT_EQ(wait_seq(3), (std::vector<std::string>{"60", "0", "33"}));
}

// Reaches the exit row as its argument, through exit_hook and thread_init.
void exit_note() { note("exit"); }

TEST_F(Loop, ExitPendingStartsTheRoundAtTheExitRow)
{
    thread_def &d = def(4, "WLAN_TQM");
    // thread_init adds own rows ahead of the exit row, so plain table order would run 5 first and
    // note it.
    d.own = {{5, rec_handler, (void *)"5"}};
    d.exit_hook = exit_note;
    start();
    cmnos_thread_blk *b = cmnos_thread_get_by_id(4);
    kora_signal64_set(b->sig, (1ULL << 5) | (1ULL << CMNOS_THREAD_SIG_EXIT));
    // After the join the thread can note nothing more. The comparison with the whole sequence
    // therefore also shows that "5" did not run.
    kora_thread_join((kora_thread_t)b->kora_tid, nullptr);
    EXPECT_EQ(wait_seq(1), (std::vector<std::string>{"exit"}));
}

TEST_F(Loop, ThreadCarriesItsCmnosIdAndIsFoundByName)
{
    def(6, "WLAN TAC0");
    def(0, "WLAN_HIF");
    start();
    cmnos_thread_blk *hif = cmnos_thread_find_by_name("WLAN_HIF");
    ASSERT_NE(hif, nullptr);
    EXPECT_EQ(hif->thread_id, 0u);
    EXPECT_EQ(cmnos_thread_get_by_id(0), hif);
    // Thread 6 was created first and thread 0 second, so 0 is at the head.
    EXPECT_EQ(cmnos_thread_list_head()->thread_id, 0u) << "newest first";
    EXPECT_EQ(cmnos_thread_find_by_name("PKTGEN"), nullptr);
    EXPECT_EQ(hif->stack[0], CMNOS_THREAD_STACK_MAGIC_PATTERN);
    EXPECT_EQ(hif->stack_size % 8, 0u);
    // The test's own thread has registered no block, and its answer must differ from the valid id
    // 0.
    EXPECT_EQ(cmnos_thread_get_current_id(), CMNOS_THREAD_ID_NONE);
}

/* ---- stack check ---------------------------------------------------------------- */

uint32_t smash_stack(void *)
{
    // Changes the pattern byte and then returns normally, so the stop has to come from the
    // framework's check and not from this write.
    cmnos_thread_get_current()->stack[0] = 0;
    return 0;
}

TEST_F(Loop, HandlerOverwritingStackByteZeroStopsTheImage)
{
    std::string rec = plat_test::arm_exit_record();
    // The child alone calls start(), so started_ stays false in the parent and TearDown deletes
    // nothing there. The endless sleep keeps the child alive until the WLAN thread stops it; a
    // statement that returned would fail EXPECT_EXIT.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            def(2, "WLAN TAC0").own.push_back(cmnos_sig_row{3, smash_stack, nullptr});
            start();
            cmnos_thread_signal_raise(cmnos_thread_get_by_id(2)->sig, 3);
            for (;;)
                kora_sleep_ticks(KORA_TICKS_PER_SEC);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion me->stack\\[0\\] == CMNOS_THREAD_STACK_MAGIC_PATTERN failed> file=<cmnos_thread>");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* ---- signal wait with time-out --------------------------------------------------- */

uint32_t g_wait_res;
uint32_t g_wait_bit;
uint64_t g_bits_after;
uint32_t g_timeout;

uint32_t wait_handler(void *)
{
    // A marker value that shows whether the wait wrote the bit number; after a time-out it must
    // still be 0xFFFF.
    g_wait_bit = 0xFFFF;
    uint32_t elapsed = 0;
    // Tells the test that the handler is running. A bit raised before the wait below begins is not
    // lost, as it stays pending in the signal.
    kora_sem_up(&g_block_entered);
    g_wait_res = cmnos_thread_signal_wait_timeout(1ULL << 3, g_timeout, &g_wait_bit, &elapsed);
    // Read while still inside the handler. Once it returns, the loop may run the timer row and
    // take bit 58. The results are stored before note(), whose lock makes them visible to a test
    // that has seen the entry.
    g_bits_after = kora_signal64_get(cmnos_thread_get_current()->sig);
    note("waited");
    return 0;
}

TEST_F(Loop, WaitWithoutTimeOutIgnoresBit58AndTakesTheLowestMaskBit)
{
    g_timeout = 0;
    def(2, "WLAN TAC0").own = {{20, wait_handler, nullptr}};
    start();
    cmnos_thread_blk *b = cmnos_thread_get_by_id(2);
    cmnos_thread_signal_raise(b->sig, 20);
    kora_sem_down(&g_block_entered);
    // Raised before bit 3, so a wait that also watched 58 could wake on it, and 58 is already
    // pending when bit 3 ends the wait.
    cmnos_thread_signal_raise(b->sig, CMNOS_THREAD_SIG_TIMER_B);
    cmnos_thread_signal_raise(b->sig, 3);
    wait_seq(1);
    EXPECT_EQ(g_wait_res, 1u);
    EXPECT_EQ(g_wait_bit, 3u);
    EXPECT_FALSE(g_bits_after & (1ULL << 3)) << "the bit is taken";
    EXPECT_TRUE(g_bits_after & (1ULL << CMNOS_THREAD_SIG_TIMER_B)) << "58 was not waited for";
}

/* The virtual clock must run before the timer client starts. */
class VirtualLoop : public Threads {
protected:
    // Left empty so that the parent starts no timer client; the child does the setup through
    // start_clocked().
    void SetUp() override {}
    void start_clocked()
    {
        kora_sim::set_virtual_clock(true);
        Threads::SetUp();
    }
};

TEST_F(VirtualLoop, TimeOutReturnsZeroAndLeavesBit58RaisedForTheLoop)
{
    // In this style the child runs the test program afresh up to the EXPECT_EXIT, instead of going
    // on from a forked copy of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Globals set in the child do not reach the parent, so the child judges the results itself and
    // reports through its exit code and stderr.
    EXPECT_EXIT(
        {
            start_clocked();
            g_timeout = 5;
            def(2, "WLAN TAC0").own.push_back(cmnos_sig_row{20, wait_handler, nullptr});
            start();
            cmnos_thread_signal_raise(cmnos_thread_get_by_id(2)->sig, 20);
            kora_sem_down(&g_block_entered);
            for (;;) {
                {
                    // The inner scope frees the lock before the clock moves; note() needs it to
                    // add the entry that ends this loop.
                    std::lock_guard<std::mutex> g(g_seq_lock);
                    if (!g_seq.empty())
                        break;
                }
                // Time moves in repeated small steps because the handler may not have begun its
                // wait at the first one. The division must not give 0, so this needs at least 1000
                // ticks per second.
                kora_sim::advance_ticks(KORA_TICKS_PER_SEC / 1000);
            }
            bool ok = g_wait_res == 0 && g_wait_bit == 0xFFFF &&
                      (g_bits_after & (1ULL << CMNOS_THREAD_SIG_TIMER_B));
            fprintf(stderr, "res=%u ok=%d\n", g_wait_res, ok ? 1 : 0);
            _exit(ok ? 0 : 1);
        },
        ExitedWithCode(0), "res=0 ok=1");
}

/* ---- park ---------------------------------------------------------------------- */

TEST_F(Loop, ParkRaisesPlatformSignal14AfterLastArrivalAnd15AfterLastDeparture)
{
    def(1, "WLAN RT0");
    def(2, "WLAN TAC0");
    def(8, "WLAN_SCHED0");
    start();
    plat_thread_signal_init();
    kora_signal_t *plat = plat_thread_signal_obj();
    // Clears old bits, so 14 and 15 seen below belong to this park.
    kora_signal_clear(plat, 0xFFFFFFFFu);
    cmnos_thread_park_reset(0);
    cmnos_thread_park_all();
    cmnos_thread_park_rt();
    // Bit 14 comes with the last arrival, so the count is settled at 3 here. Nobody can have
    // departed, as the release comes later.
    kora_signal_wait(plat, 1u << 14);
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    EXPECT_EQ(p->arrivals, 3u);
    EXPECT_EQ(p->departures, 0u);
    EXPECT_EQ(kora_signal_get(plat) & (1u << 15), 0u);
    // Without this clear, the last check could not tell a second raise of 14 from the first.
    kora_signal_clear(plat, 1u << 14);
    cmnos_thread_park_release();
    kora_signal_wait(plat, 1u << 15);
    EXPECT_EQ(p->departures, 3u);
    EXPECT_EQ(kora_signal_get(plat) & (1u << 14), 0u) << "14 is raised once";
}

/* ---- deletion ---------------------------------------------------------------------- */

/* The caller's id follows what the calling thread registered, forgot, and
 * the deletion of the threads, which leaves every thread without an id. */
TEST_F(Loop, CallerIdFollowsRegistrationUntilTheThreadsAreDeleted)
{
    def(6, "WLAN TAC0");
    start();
    EXPECT_EQ(cmnos_thread_get_current_id(), CMNOS_THREAD_ID_NONE);
    cmnos_thread_register_foreign(9, "ISR");
    EXPECT_EQ(cmnos_thread_get_current_id(), 9u);
    ASSERT_NE(cmnos_thread_get_current(), nullptr);
    EXPECT_EQ(cmnos_thread_get_current()->thread_id, 9u);
    cmnos_thread_forget_current();
    EXPECT_EQ(cmnos_thread_get_current_id(), CMNOS_THREAD_ID_NONE);
    cmnos_thread_register_foreign(5, "ISR");
    EXPECT_EQ(cmnos_thread_get_current_id(), 5u);
    // The caller is still registered as 5 here, so the checks below show that deletion itself
    // takes the id away.
    cmnos_threads_delete();
    // Keeps TearDown from deleting the threads a second time.
    started_ = false;
    EXPECT_EQ(cmnos_thread_get_current(), nullptr);
    EXPECT_EQ(cmnos_thread_get_current_id(), CMNOS_THREAD_ID_NONE);
}

/* A stand-in's block installed in place of a registration gives the caller
 * its own id, and the block before it comes back with its id. */
TEST_F(Loop, CallerIdFollowsAStandInBlockAndTheBlockBeforeIt)
{
    def(6, "WLAN TAC0");
    start();
    cmnos_thread_register_foreign(9, "ISR");
    cmnos_thread_blk *before = cmnos_thread_get_current();
    cmnos_thread_blk blk{};
    // No thread with id 3 was created, so a 3 can come from this block alone.
    blk.thread_id = 3;
    cmnos_thread_set_current(&blk);
    EXPECT_EQ(cmnos_thread_get_current(), &blk);
    EXPECT_EQ(cmnos_thread_get_current_id(), 3u);
    // The block lives on this function's stack, so it must be replaced as the current one before
    // the test returns.
    cmnos_thread_set_current(before);
    EXPECT_EQ(cmnos_thread_get_current_id(), 9u);
    cmnos_thread_set_current(nullptr);
    EXPECT_EQ(cmnos_thread_get_current_id(), CMNOS_THREAD_ID_NONE);
    cmnos_thread_forget_current();
}

TEST_F(Loop, DeleteSendsExitToEveryThreadAndJoinsThem)
{
    def(0, "WLAN_HIF");
    def(3, "WLAN_TX_DE");
    start();
    // Taken after start(), so the scan covers just the records written from the deletion on.
    uint32_t from = wlan_log_mem_written();
    cmnos_threads_delete();
    started_ = false;
    std::vector<uint32_t> sent, done;
    for (uint32_t s = from; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(s, &r))
            continue;
        // Held as a std::string so that == compares the text and not the pointers.
        std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt == "cmnos_threads_delete: send exit to 0x%x thread app id\n")
            sent.push_back(r.args[0]);
        if (fmt == "cmnos_threads_delete: thread app id 0x%x is done\n")
            done.push_back(r.args[0]);
    }
    // Created as 0 then 3, the threads are handled newest first, in both the sending and the
    // joining.
    EXPECT_EQ(sent, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(done, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(cmnos_thread_list_head(), nullptr);
}

/* ---- interrupt bindings ---------------------------------------------------------------- */

TEST_F(Loop, InterruptBeforeItsBindingRaisesTheBitAtBindTime)
{
    def(2, "WLAN TAC0").own = {{15, rec_handler, (void *)"15"}};
    start();
    // Nothing is bound to 71 yet, so the arrival has to be remembered until the bind below turns
    // it into bit 15.
    cmnos_thread_intr_arrive(71);
    cmnos_thread_irq_bind(71, cmnos_thread_get_by_id(2), 15);
    EXPECT_EQ(wait_seq(1), (std::vector<std::string>{"15"}));
    EXPECT_EQ(cmnos_thread_irq_of_bit(2, 15), 71u);
}

// An interrupt and bit pair with one value out of range, and the pattern the child's stderr must
// match.
struct bind_case {
    uint32_t irq;
    uint32_t bit;
    const char *text;
};

class IrqBindBounds : public Threads, public ::testing::WithParamInterface<bind_case> {};

TEST_P(IrqBindBounds, OutOfRangeStops)
{
    std::string rec = plat_test::arm_exit_record();
    // The bind runs on the child's main thread and must stop inside the call; if it returned, the
    // statement would end and the test fail.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            def(2, "WLAN TAC0");
            start();
            cmnos_thread_irq_bind(GetParam().irq, cmnos_thread_get_by_id(2), GetParam().bit);
        },
        ExitedWithCode(plat_test::EXIT_CODE_FATAL), GetParam().text);
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

// Each case breaks one bound: 64 is the first number past a 64-bit signal's last bit, 63, and goes
// with interrupt 9, which is bound without a stop above; 76 goes with the valid bit 3.
INSTANTIATE_TEST_SUITE_P(Mend, IrqBindBounds,
                         ::testing::Values(bind_case{9, 64, "msg=<Assertion bit < 64 failed>"},
                                           bind_case{76, 3, "msg=<Assertion irq < CMNOS_INTR_MAX failed>"}));

}  // namespace
