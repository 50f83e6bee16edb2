// The PCIe-radio image's WLAN threads: the FIFO arithmetic of a message
// reservation, the run of a message a thread posts to itself, the signal
// loop's order, exit priority, history, stack check and thread-exit
// exception, and the re-arm of a periodic timer, on real WLAN threads that
// the tests create and delete.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/timer/timer_client.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/util/sm_pool.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_soc_arena.h"

namespace {

/* A block with a shared FIFO of n slots, outside any thread: reservations
 * from the test thread go to its shared FIFO. */
struct fifo_blk {
    cmnos_thread_blk b{};
    std::vector<uint64_t> slots;
    explicit fifo_blk(uint32_t n) : slots(n)
    {
        b.name = "T";
        kora_signal64_init(&b.sig);
        kora_mutex_init(&b.shared_fifo.lock);
        b.shared_fifo.slot = slots.data();
        b.shared_fifo.size = n;
        b.shared_fifo.low_free = n - 1;
    }
    cmnos_msg_fifo &f() { return b.shared_fifo; }
};

uint32_t kind_at(const fifo_blk &k, uint32_t i) { return static_cast<uint32_t>(k.slots[i]) >> 24; }

TEST(PcieCmnosFifo, MessagesTakeAHeaderAndTheirPayloadSlots)
{
    struct size_case {
        uint32_t bytes;
        uint32_t slots;
    } cases[] = {{0, 1}, {1, 2}, {8, 2}, {9, 3}, {16, 3}};
    for (const size_case &c : cases) {
        fifo_blk k(16);
        void *p = cmnos_thread_msg_enqueue(&k.b, 7, c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, &k.slots[1]);
        cmnos_thread_msg_post_ex(&k.b);
        EXPECT_EQ(k.f().write_idx, c.slots) << c.bytes << " bytes";
        EXPECT_EQ(static_cast<uint32_t>(k.slots[0]), 7u | (2u << 24));
        EXPECT_EQ(static_cast<uint32_t>(k.slots[0] >> 32), c.bytes);
        EXPECT_EQ(k.f().low_free, 15 - c.slots);
    }
}

TEST(PcieCmnosFifo, TheLastSlotStaysUnusedWhenTheReaderIsAtZero)
{
    fifo_blk k(8);
    k.f().write_idx = 7;
    uint32_t from = pcie_log::mark();
    EXPECT_EQ(cmnos_thread_msg_enqueue(&k.b, 3, 0), nullptr);
    auto r = pcie_log::find(from,
                            "LACK ROOM IN %s THREAD'S MSG QUEUE FIFO (need %d, have %d); readIndex=%d "
                            "writeIndex=%d");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(pcie_log::text(r[0]),
              "LACK ROOM IN T THREAD'S MSG QUEUE FIFO (need 1, have 0); readIndex=0 writeIndex=7");
    EXPECT_EQ(r[0].level, 5u);
    /* The lock was given back: the next reservation takes it. */
    k.f().read_idx = 1;
    ASSERT_NE(cmnos_thread_msg_enqueue(&k.b, 3, 0), nullptr);
    cmnos_thread_msg_post_ex(&k.b);
    EXPECT_EQ(k.f().write_idx, 0u);
}

TEST(PcieCmnosFifo, AMessageThatFitsOnlyAtTheStartLeavesTheWrapMarker)
{
    fifo_blk k(8);
    k.f().read_idx = 4;
    k.f().write_idx = 6;
    void *p = cmnos_thread_msg_enqueue(&k.b, 9, 9); /* 3 slots: 2 at the end, 3 before the reader */
    ASSERT_EQ(p, &k.slots[1]);
    EXPECT_EQ(kind_at(k, 6), 0xFFu);
    cmnos_thread_msg_post_ex(&k.b);
    EXPECT_EQ(k.f().write_idx, 3u);
    /* Now only one slot is free before the reader. */
    uint32_t from = pcie_log::mark();
    EXPECT_EQ(cmnos_thread_msg_enqueue(&k.b, 9, 0), nullptr);
    auto r = pcie_log::since(from);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args, (std::vector<uint32_t>{r[0].args[0], 1, 0, 4, 3}));
}

TEST(PcieCmnosFifo, IdsBeyondTheHandlerTableAreRefused)
{
    fifo_blk k(8);
    EXPECT_EQ(cmnos_thread_msg_enqueue(&k.b, CMNOS_COMM_FN_ENTRIES, 0), nullptr);
    EXPECT_EQ(cmnos_thread_msg_send(&k.b, 0x1000000, 1, 2, 3), 0u);
    EXPECT_EQ(k.f().write_idx, 0u);
}

/* An assertion hook that prints the texts the log holds. */
uint32_t print_log(uint32_t prev)
{
    for (const pcie_log::rec &r : pcie_log::since(0))
        fprintf(stderr, "log: %s\n", pcie_log::text(r).c_str());
    return prev;
}

TEST(PcieCmnosFifo, AFatalReservationOnAFullFifoStops)
{
    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            cmnos_assert_hook_register(print_log);
            pcie_assert::print_on_assert();
            static fifo_blk k(4);
            k.b.thread_id = 5;
            k.f().write_idx = 3;
            cmnos_thread_msg_buf_alloc(&k.b, 1, 0);
        },
        "log: LACK ROOM IN T THREAD'S MSG QUEUE FIFO.*log: CMNOS_Buf_Alloc_Failure Buffer_Full_thread_id = 5 "
        "Current_thread_id = 65535 .*" +
            pcie_assert::asserted("cmnos_thread", "cmnos_thread_msg_buf_alloc", 4247));
    pcie_assert::expect_assert_stop(s, 4247);
}

/* ---- threads -------------------------------------------------------------- */

/* One WLAN thread with the test's rows: signal 54 ends it. */
std::vector<uint32_t> g_order;
kora_mutex_t g_order_lock;
std::atomic<int> g_done;
cmnos_sig_row g_rows[8];
uint32_t g_order_idx[8];
uint32_t g_nrows;
void (*g_before_loop)(cmnos_thread_blk *me);

void note(uint32_t v)
{
    kora_mutex_lock(&g_order_lock);
    g_order.push_back(v);
    kora_mutex_unlock(&g_order_lock);
}

std::vector<uint32_t> order_seen()
{
    kora_mutex_lock(&g_order_lock);
    auto v = g_order;
    kora_mutex_unlock(&g_order_lock);
    return v;
}

uint32_t note_row(void *arg)
{
    note(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)));
    g_done++;
    return CMNOS_SIG_RES_CONTINUE;
}

void test_body(void *blk)
{
    const cmnos_thread_setup_rec rec = {cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, 32, 0, 32};
    cmnos_thread_setup(&rec);
    if (g_before_loop != nullptr)
        g_before_loop(static_cast<cmnos_thread_blk *>(blk));
    cmnos_thread_proc_sig_hdlr(g_rows, g_order_idx, g_nrows, nullptr, nullptr);
}

void exit_note(void) { note(54); }

struct PcieCmnosThread : ::testing::Test {
    void SetUp() override
    {
        kora_mutex_init(&g_order_lock);
        g_order.clear();
        g_done = 0;
        g_nrows = 0;
        g_before_loop = nullptr;
        cmnos_thread_restart_mask = 0;
    }
    void TearDown() override { cmnos_threads_delete(); }

    void row(uint32_t signal, cmnos_sig_handler_t h, void *arg)
    {
        g_rows[g_nrows] = {signal, h, arg};
        g_order_idx[g_nrows] = g_nrows;
        g_nrows++;
    }
    cmnos_thread_blk *start()
    {
        row(CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_sig_hdlr, reinterpret_cast<void *>(exit_note));
        pcie_test::soc_arena_lay();
        cmnos_threads_init(1);
        cmnos_thread_blk *b = cmnos_thread_create("T0", 3, 50, 4096, test_body, 0, 0);
        while (cmnos_thread_barrier_arrived() < 1)
            kora_sleep_ticks(kora_us_to_ticks(100));
        return b;
    }
    static void wait_done(int n)
    {
        for (int i = 0; i < 20000 && g_done.load() < n; i++)
            kora_sleep_ticks(kora_us_to_ticks(100));
    }
};

TEST_F(PcieCmnosThread, RowsRunInTheOrderListsOrderAndTheExitRowFirst)
{
    row(3, note_row, reinterpret_cast<void *>(3));
    row(5, note_row, reinterpret_cast<void *>(5));
    g_order_idx[0] = 1;
    g_order_idx[1] = 0;
    cmnos_thread_blk *b = start();
    kora_signal64_set(&b->sig, (1ull << 3) | (1ull << 5));
    wait_done(2);
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{5, 3}));
    /* Exit and a signal together: the exit row runs first and ends the
     * thread, so signal 3 is never served. */
    kora_signal64_set(&b->sig, (1ull << 3) | (1ull << CMNOS_THREAD_SIG_EXIT));
    kora_thread_join(static_cast<kora_thread_t>(b->kora_tid), nullptr);
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{5, 3, 54}));
}

TEST_F(PcieCmnosThread, AStopEndsTheThreadsAndKeepsTheirBlocksAndSignalsUntilTheDelete)
{
    row(3, note_row, reinterpret_cast<void *>(3));
    cmnos_thread_blk *b = start();
    cmnos_threads_stop();
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{54})) << "the exit row ended the thread";
    EXPECT_EQ(cmnos_thread_list_head(), b);
    EXPECT_EQ(cmnos_thread_get_by_id(3), b);
    EXPECT_EQ(cmnos_thread_count(), 1u);
    /* What is still bound to the thread's signal can raise it. */
    cmnos_thread_signal_raise(b, 3);
    EXPECT_NE(kora_signal64_get(&b->sig) & (1ull << 3), 0u);
    cmnos_threads_stop();
    cmnos_threads_delete();
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{54})) << "nothing ran after the stop";
    EXPECT_EQ(cmnos_thread_list_head(), nullptr);
    EXPECT_EQ(cmnos_thread_get_by_id(3), nullptr);
    EXPECT_EQ(cmnos_thread_count(), 0u);
}

TEST_F(PcieCmnosThread, TheHandlerHistoryWrapsAfterEight)
{
    for (uint32_t s = 0; s < 6; s++)
        row(s, note_row, reinterpret_cast<void *>(static_cast<uintptr_t>(s)));
    cmnos_thread_blk *b = start();
    for (int i = 0; i < 9; i++) {
        kora_signal64_set(&b->sig, 1ull << (i % 6));
        wait_done(i + 1);
    }
    EXPECT_EQ(b->sig_hist_idx, 1u);
    EXPECT_EQ(b->sig_hist[0].word, 8u % 6);
    EXPECT_EQ(b->sig_hist[1].word, 1u) << "the second entry is still the second handler's";
    EXPECT_NE(b->sig_hist[0].end, 0xFFFFFFFFu);
}

uint32_t self_post_row(void *arg);
void self_msg(void *, void *payload, uint32_t bytes) { note(100 + *static_cast<uint8_t *>(payload) + bytes); }

uint32_t self_post_row(void *arg)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    /* Signal 4 is pending while the message is posted. */
    kora_signal64_set(&me->sig, 1ull << 4);
    auto *p = static_cast<uint8_t *>(cmnos_thread_msg_enqueue(me, 12, 1));
    *p = 5;
    cmnos_thread_msg_post_ex(me);
    note(1);
    g_done++;
    return CMNOS_SIG_RES_CONTINUE;
}

TEST_F(PcieCmnosThread, APostToTheOwnThreadRunsInsideTheCommitBeforePendingSignals)
{
    wlan_thread_comm_func_register(12, reinterpret_cast<void *>(self_msg));
    row(3, self_post_row, nullptr);
    row(4, note_row, reinterpret_cast<void *>(4));
    cmnos_thread_blk *b = start();
    kora_signal64_set(&b->sig, 1ull << 3);
    wait_done(2);
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{106, 1, 4}));
    EXPECT_EQ(b->private_fifo.rx_calls, 1u);
    EXPECT_EQ(b->shared_fifo.write_idx, 0u);
}

void shared_msg(void *, uint64_t a, uint64_t b, uint64_t c) { note(static_cast<uint32_t>(a + b + c)), g_done++; }

TEST_F(PcieCmnosThread, CallsFromOtherThreadsArriveThroughTheSharedFifo)
{
    wlan_thread_comm_func_register(13, reinterpret_cast<void *>(shared_msg));
    row(CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_rx_hdlr, nullptr);
    cmnos_thread_blk *b = start();
    g_rows[0].arg = b;
    ASSERT_EQ(cmnos_thread_msg_send(b, 13, 1, 2, 0x100000000ull), 1u);
    wait_done(1);
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(b->shared_fifo.read_idx, 4u);
    EXPECT_EQ(b->msg_hist[0].word, 13u | (1u << 24));
}

bool g_left_once;

uint32_t leave_once(void *arg)
{
    note(10);
    if (!g_left_once) {
        g_left_once = true;
        cmnos_thread_exit_exception();
    }
    g_done++;
    return CMNOS_SIG_RES_CONTINUE;
}

TEST_F(PcieCmnosThread, AThreadExitExceptionRestartsTheLoopWithTheRestartMask)
{
    g_left_once = false;
    row(10, leave_once, nullptr);
    row(11, note_row, reinterpret_cast<void *>(11));
    cmnos_thread_restart_mask = (1ull << 10) | (1ull << 11);
    uint32_t from = pcie_log::mark();
    cmnos_thread_blk *b = start();
    kora_signal64_set(&b->sig, 1ull << 10);
    wait_done(2);
    EXPECT_EQ(order_seen(), (std::vector<uint32_t>{10, 10, 11}));
    auto r = pcie_log::find(from, "thread exit exception:r0=0x%x, r1=0x%x, line:0x%x\n");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].args[0], 0u);
    EXPECT_EQ(r[0].args[2], 0u);
    EXPECT_TRUE(b->handled & (1ull << 10));
}

uint32_t stomp_stack(void *)
{
    cmnos_thread_get_current()->stack[0] = 0;
    return CMNOS_SIG_RES_CONTINUE;
}

TEST(PcieCmnosThreadStop, AHandlerThatOverwritesTheStackMarkerStopsTheImage)
{
    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            g_rows[0] = {3, stomp_stack, nullptr};
            g_order_idx[0] = 0;
            g_nrows = 1;
            pcie_test::soc_arena_lay();
            cmnos_threads_init(1);
            cmnos_thread_blk *b = cmnos_thread_create("T0", 3, 50, 4096, test_body, 0, 0);
            while (cmnos_thread_barrier_arrived() < 1)
                kora_sleep_ticks(kora_us_to_ticks(100));
            kora_signal64_set(&b->sig, 1ull << 3);
            for (;;)
                kora_sleep_ticks(kora_us_to_ticks(1000));
        },
        pcie_assert::asserted("cmnos_thread", "cmnos_thread_proc_sig_hdlr", 2943));
    pcie_assert::expect_assert_stop(s, 2943);
}

/* ---- timers ----------------------------------------------------------------- */

cmnos_timer g_timer;
std::atomic<uint64_t> g_expiry_seen;
void timer_note(cmnos_timer *t, void *)
{
    g_expiry_seen = t->expiry;
    g_done++;
}

uint32_t arm_row(void *)
{
    cmnos_timer_setfn(&g_timer, timer_note, nullptr);
    cmnos_timer_arm(&g_timer, 1000, 1);
    g_done++;
    return CMNOS_SIG_RES_CONTINUE;
}

TEST(PcieCmnosTimer, APeriodicTimerItsHandlerLeavesIsArmedAtExpiryPlusPeriod)
{
    auto run = [] {
        kora_sim::set_virtual_clock(true);
        timer_client_user_init();
        g_done = 0;
        g_rows[0] = {3, arm_row, nullptr};
        g_rows[1] = {CMNOS_THREAD_SIG_TIMER_A, cmnos_timer_sig_hdlr, nullptr};
        g_order_idx[0] = 0;
        g_order_idx[1] = 1;
        g_nrows = 2;
        pcie_test::soc_arena_lay();
        cmnos_threads_init(1);
        cmnos_thread_blk *b = cmnos_thread_create("T0", 3, 50, 4096, test_body, 0, 0);
        while (cmnos_thread_barrier_arrived() < 1)
            test_support::real_sleep_ms(1);
        kora_signal64_set(&b->sig, 1ull << 3);
        while (g_done.load() < 1)
            test_support::real_sleep_ms(1);
        const uint64_t first = g_timer.expiry;
        const uint64_t period = g_timer.period;
        /* One and a half periods late: the handler runs once, and the
         * timer's next expiry keeps the phase. */
        kora_sim::advance_ticks(period + period / 2);
        while (g_done.load() < 2)
            test_support::real_sleep_ms(1);
        if (g_expiry_seen.load() != first || g_timer.expiry != first + period || period != kora_us_to_ticks(1000))
            _exit(1);
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

void idle_body(void *) {}

/* A thread as the RTOS gets it: its name cut to 15 characters, the
 * 8-byte aligned base of its stack and the usable size, which the stack's
 * watermark fills; a creation the RTOS refuses stops the image naming the
 * spawn. */
TEST(PcieCmnosThreadSpawn, TheRtosGetsTheCutNameTheAlignedStackAndTheWatermarkedSize)
{
    pcie_test::soc_arena_lay();
    cmnos_threads_init(0);
    const size_t before = kora_sim::threads().size();
    cmnos_thread_blk *b = cmnos_thread_create("WLAN_A_VERY_LONG_NAME", 3, 50, 4099, idle_body, 0, 0);
    const auto t = kora_sim::threads();
    ASSERT_EQ(t.size(), before + 1);
    EXPECT_EQ(t.back().name, "WLAN_A_VERY_LON");
    EXPECT_EQ(t.back().priority, 50);
    EXPECT_EQ(t.back().stack_addr % 8, 0u);
    EXPECT_EQ(t.back().stack_addr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b->stack)));
    EXPECT_EQ(t.back().stack_size, b->stack_bytes);
    EXPECT_LE(b->stack_bytes, 4099u);
    EXPECT_GE(b->stack_bytes, 4099u - 7);
    /* The watermark covers the usable size from the allocation's start. */
    const uint32_t pad = 4099u - b->stack_bytes;
    for (uint32_t i = 0; i + pad < b->stack_bytes; i += 97)
        ASSERT_EQ(b->stack[i - pad], CMNOS_THREAD_STACK_MARKER) << i;
    cmnos_threads_delete();

    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            pcie_test::soc_arena_lay();
            cmnos_threads_init(1);
            cmnos_thread_create("WLAN BE", 2, 1000, 3072, idle_body, 0, 0); /* a priority the RTOS refuses */
        },
        "assert message: Asserted in cmnos_thread:cmnos_thread_spawn:[0-9]+");
    EXPECT_EQ(s.file, "cmnos_assert");
}

struct seen_at_start {
    std::atomic<int> runs{0};
    const cmnos_thread_blk *self = nullptr;
    uint32_t earlier_tid = 0;
    const cmnos_thread_blk *earlier_next = nullptr;
};
seen_at_start g_seen;

/* The second thread's body looks, as it starts, for itself under the
 * thread key and for the first thread on the list with its RTOS id. */
void second_body(void *)
{
    g_seen.self = cmnos_thread_get_current();
    const cmnos_thread_blk *first = cmnos_thread_find_by_name("WLAN FIRST");
    g_seen.earlier_tid = first != nullptr ? first->kora_tid : 0;
    g_seen.earlier_next = cmnos_thread_list_head();
    g_seen.runs++;
}

/* Each thread is on the list with its RTOS id before the next one is
 * created, and finds its own block under the thread key as it starts. */
TEST(PcieCmnosThreadSpawn, EachThreadIsListedBeforeTheNextIsCreated)
{
    pcie_test::soc_arena_lay();
    cmnos_threads_init(0);
    g_seen.runs = 0;
    const size_t before = kora_sim::threads().size();
    cmnos_thread_blk *a = cmnos_thread_create("WLAN FIRST", 3, 50, 2048, idle_body, 0, 0);
    cmnos_thread_blk *b = cmnos_thread_create("WLAN SECOND", 4, 50, 2048, second_body, 0, 0);
    cmnos_thread_spawn_settle();
    for (int i = 0; i < 2000 && g_seen.runs == 0; i++)
        kora_sleep_ticks(kora_us_to_ticks(100));
    ASSERT_EQ(g_seen.runs.load(), 1);
    EXPECT_EQ(g_seen.self, b);
    EXPECT_EQ(g_seen.earlier_next, b) << "newest first";
    const auto t = kora_sim::threads();
    ASSERT_GE(t.size(), before + 2);
    uint32_t first_rtos = 0;
    for (size_t i = before; i < t.size(); i++)
        if (t[i].name == "WLAN FIRST")
            first_rtos = static_cast<uint32_t>(t[i].id);
    EXPECT_NE(first_rtos, 0u);
    EXPECT_EQ(a->kora_tid, first_rtos);
    EXPECT_EQ(g_seen.earlier_tid, first_rtos);
    cmnos_threads_delete();
}

uint32_t pools_named(const char *name)
{
    uint32_t n = 0;
    for (sm_pool *p = sm_pool_list_head(); p != nullptr; p = p->next)
        n += strcmp(p->name, name) == 0;
    return n;
}

/* Blocks, stacks and the three statistics pools live in the soc arena; a
 * new start makes the pools afresh (one of each on the list) and the
 * deletion takes them off it. */
TEST(PcieCmnosThreadSpawn, BlocksStacksAndStatisticsPoolsComeFromTheSocArena)
{
    pcie_test::soc_arena_lay();
    cmnos_threads_init(0);
    cmnos_threads_init(0);
    struct pool_case {
        const char *name;
        sm_pool *pool;
        uint32_t entries, limit;
    };
    const pool_case pools[] = {{"DSR durations", cmnos_thread_pools.dsr, 1024, 2048},
                               {"ISR durations", cmnos_thread_pools.isr, 128, 0},
                               {"thread messages", cmnos_thread_pools.msgs, 512, 0x80000}};
    for (const pool_case &c : pools) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.pool, nullptr);
        EXPECT_EQ(sm_pool_find(c.name), c.pool);
        EXPECT_EQ(pools_named(c.name), 1u);
        EXPECT_EQ(c.pool->entries, c.entries);
        EXPECT_EQ(c.pool->count, 0u);
        EXPECT_TRUE(pcie_test::in_soc_arena(c.pool, sizeof *c.pool));
        EXPECT_TRUE(pcie_test::in_soc_arena(c.pool->ring, 4 * c.entries));
        /* Samples wrap the ring and count those above the limit. */
        for (uint32_t i = 0; i < c.entries + 2; i++)
            sm_pool_add(c.pool, c.limit + (i & 1));
        EXPECT_EQ(c.pool->count, c.entries + 2);
        EXPECT_EQ(c.pool->over, (c.entries + 2) / 2);
        EXPECT_EQ(c.pool->next_slot, 2u);
        sm_pool_reset(c.pool);
        EXPECT_EQ(c.pool->count, 0u);
        EXPECT_EQ(c.pool->over, 0u);
    }
    EXPECT_EQ(cmnos_thread_pools.dsr->records, 64u);

    const uint32_t used = cmnos_allocram_arenas[3].used;
    const size_t before = kora_sim::threads().size();
    cmnos_thread_blk *a = cmnos_thread_create("WLAN BE", 2, 90, 3072, idle_body, 0, 0);
    cmnos_thread_blk *b = cmnos_thread_create("WLAN RT0", 1, 80, 7168, idle_body, 0, 0);
    cmnos_thread_spawn_settle();
    for (cmnos_thread_blk *t : {a, b}) {
        SCOPED_TRACE(t->name);
        EXPECT_TRUE(pcie_test::in_soc_arena(t, sizeof *t));
        EXPECT_TRUE(pcie_test::in_soc_arena(t->stack, t->stack_bytes));
    }
    EXPECT_GE(cmnos_allocram_arenas[3].used - used, 2 * sizeof(cmnos_thread_blk) + 3072 + 7168);
    /* The two creations in order; a timer client an earlier test armed
     * may start its own thread meanwhile. */
    const auto all = kora_sim::threads();
    std::vector<std::string> created;
    for (size_t i = before; i < all.size(); i++)
        if (all[i].name.rfind("WLAN ", 0) == 0)
            created.push_back(all[i].name);
    EXPECT_EQ(created, (std::vector<std::string>{"WLAN BE", "WLAN RT0"}));
    EXPECT_EQ(cmnos_thread_list_head(), b) << "newest first";
    cmnos_threads_delete();
    for (const pool_case &c : pools)
        EXPECT_EQ(sm_pool_find(c.name), nullptr) << c.name;
}

}  // namespace
