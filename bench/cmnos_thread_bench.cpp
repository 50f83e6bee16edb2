/*
 * Cost of the WLAN thread framework on its two hot paths.
 *
 * Message round trip: two WLAN threads bounce a call through each other's
 * main FIFO (send, signal 56, drain, handler) a batch of times per kick,
 * against two std::threads bouncing a word through a std::mutex +
 * std::condition_variable queue each, kicked the same way.  Every piece of
 * work that crosses WLAN threads pays this path.
 *
 * Loop round: one WLAN thread serves seven pending bits per round (or one
 * bit per pass), its last row raising them all again so the loop never
 * sleeps, against a plain loop that takes the pending bits of a 64-bit word
 * with one atomic exchange and calls the same kind of function pointers,
 * the last one raising its bits again the same way.  The difference is what
 * the loop's bookkeeping costs per round (histories, activity stamps, stack
 * checks, acknowledges, ordering).  bench/icount.py counts one pass of each
 * with one bit (passes loop_pass_1bit and plain_pass_1bit: from one call of
 * the last row to the next, on the serving thread).
 *
 * Thread timers: a WLAN thread arms a one-shot timer of its own list that
 * is due at once and runs its list, as the loop's timer row does, which
 * fires the timer (operations timer_arm and timer_fire).
 */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_timer.h"

namespace {

constexpr uint32_t kBatch = 64;        /* round trips per kick */
constexpr uint32_t kRounds = 256;      /* loop rounds per kick */
constexpr uint32_t kBits = 7;          /* pending bits per round */
constexpr uint32_t kIdKick = 100;
constexpr uint32_t kIdPing = 101;
constexpr uint32_t kIdPong = 102;
constexpr uint32_t kIdA = 2;
constexpr uint32_t kIdB = 3;
constexpr uint32_t kIdLoop = 4;
constexpr uint32_t kMaxRows = 16;

alignas(64) uint8_t g_soc[4u << 20];
kora_mutex_t g_filter_lock;
kora_sem_t g_done;

kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

struct thread_rows {
    cmnos_sig_row rows[kMaxRows];
    uint32_t order[kMaxRows];
};
thread_rows g_rows[CMNOS_THREAD_MAX_THREADS];

/* ---- WLAN threads -------------------------------------------------------------------- */

cmnos_thread_blk *g_a;
cmnos_thread_blk *g_b;
uint32_t g_left;   /* touched by thread A only */

void kick_call(void *, uint64_t n, uint32_t, uint32_t)
{
    g_left = (uint32_t)n;
    cmnos_thread_msg_send(g_b, kIdPing, 0, 0, 0, 0);
}

void ping_call(void *, uint64_t, uint32_t, uint32_t) { cmnos_thread_msg_send(g_a, kIdPong, 0, 0, 0, 0); }

void pong_call(void *, uint64_t, uint32_t, uint32_t)
{
    if (--g_left != 0)
        cmnos_thread_msg_send(g_b, kIdPing, 0, 0, 0, 0);
    else
        kora_sem_up(&g_done);
}

uint32_t g_round_left;
uint32_t g_loop_bits = kBits; /* rows of the loop thread in this run */
volatile uint32_t g_sink;

BENCH_OP void bench_mark_loop_pass_1bit() { g_sink = g_sink + 1; }
BENCH_OP void bench_mark_plain_pass_1bit() { g_sink = g_sink + 1; }
void no_mark() {}
void (*g_mark)() = no_mark;

uint32_t bit_row(void *arg)
{
    g_sink = g_sink + (uint32_t)(uintptr_t)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

/* Last row: starts the next round, or reports the batch done.  Its
 * argument is its thread's block, as the plain loop's row knows its word. */
uint32_t rearm_row(void *arg)
{
    g_mark();
    if (--g_round_left != 0)
        kora_signal64_set(static_cast<cmnos_thread_blk *>(arg)->sig, (1ULL << g_loop_bits) - 1);
    else
        kora_sem_up(&g_done);
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- thread timers -------------------------------------------------------------------- */

cmnos_timer g_timer;
uint32_t g_timer_fired;

void timer_fn(cmnos_timer *, uint32_t) { g_timer_fired++; }

BENCH_OP void bench_op_timer_arm(cmnos_thread_blk *me) { cmnos_timer_arm_on(me, &g_timer, 0, 0); }
BENCH_OP void bench_op_timer_fire(cmnos_thread_blk *me) { cmnos_timer_run(me); }

/* The loop thread's row in the timer benchmark: a batch of arms and runs. */
uint32_t timer_row(void *)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    for (uint32_t i = 0; i < kRounds; i++) {
        bench_op_timer_arm(me);
        bench_op_timer_fire(me);
    }
    kora_sem_up(&g_done);
    return CMNOS_SIG_RES_CONTINUE;
}

cmnos_sig_handler_t g_last_row = rearm_row;

/* Message threads carry only the framework's rows; the loop thread adds
 * its seven bits in front. */
void bench_thread_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    thread_rows *r = &g_rows[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, r->rows, r->order, kMaxRows, nullptr, 0);
    if (me->thread_id == kIdLoop) {
        for (uint32_t bit = 0; bit + 1 < g_loop_bits; bit++)
            cmnos_sig_tbl_add(t, bit, bit_row, (void *)(uintptr_t)(bit + 1));
        cmnos_sig_tbl_add(t, g_loop_bits - 1, g_last_row, me);
    }
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 8, 64, 32};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

/* Creates the given WLAN threads for one benchmark run. */
void wlan_threads_start(std::initializer_list<uint32_t> ids)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_client_user_init();
    kora_mutex_init(&g_filter_lock);
    cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
    kora_sem_init(&g_done, 0);
    cmnos_thread_msg_handler_set(kIdKick, kick_call, nullptr);
    cmnos_thread_msg_handler_set(kIdPing, ping_call, nullptr);
    cmnos_thread_msg_handler_set(kIdPong, pong_call, nullptr);
    cmnos_threads_init((uint32_t)ids.size());
    for (uint32_t id : ids)
        cmnos_thread_create(id == kIdA ? "WLAN TAC0" : id == kIdB ? "WLAN_TX_DE" : "WLAN_TQM", id, 100, 4096,
                            bench_thread_init, 0, 0);
    cmnos_threads_start_wait();
}

void BM_WlanMsgRoundTrip(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_threads_start({kIdA, kIdB});
    g_a = cmnos_thread_get_by_id(kIdA);
    g_b = cmnos_thread_get_by_id(kIdB);
    for (auto _ : state) {
        cmnos_thread_msg_send(g_a, kIdKick, 0, kBatch, 0, 0);
        kora_sem_down(&g_done);
    }
    cmnos_threads_delete();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = round trips");
}
BENCHMARK(BM_WlanMsgRoundTrip)->UseRealTime();

/* ---- std::thread with mutex + condition variable queues --------------------------------- */

struct cv_queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<uint32_t> q;

    void push(uint32_t v)
    {
        {
            std::lock_guard<std::mutex> g(m);
            q.push_back(v);
        }
        cv.notify_one();
    }
    uint32_t pop()
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return !q.empty(); });
        uint32_t v = q.front();
        q.pop_front();
        return v;
    }
};

constexpr uint32_t kStop = 0xFFFFFFFFu;

void BM_CondVarRoundTrip(benchmark::State &state)
{
    cv_queue qa, qb, done;
    /* A takes a kick (a count) or a pong (0); B answers every ping. */
    std::thread a([&] {
        uint32_t left = 0;
        for (;;) {
            uint32_t v = qa.pop();
            if (v == kStop) {
                qb.push(kStop);
                return;
            }
            if (v != 0)
                left = v;
            else if (--left == 0) {
                done.push(1);
                continue;
            }
            qb.push(1);
        }
    });
    std::thread b([&] {
        for (;;) {
            if (qb.pop() == kStop)
                return;
            qa.push(0);
        }
    });
    for (auto _ : state) {
        qa.push(kBatch);
        done.pop();
    }
    qa.push(kStop);
    a.join();
    b.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = round trips");
}
BENCHMARK(BM_CondVarRoundTrip)->UseRealTime();

/* ---- one loop round ------------------------------------------------------------------------ */

template <uint32_t BITS>
void BM_WlanLoopRound(benchmark::State &state)
{
    bench::state_guard keep;
    g_loop_bits = BITS;
    g_mark = BITS == 1 ? bench_mark_loop_pass_1bit : no_mark;
    wlan_threads_start({kIdLoop});
    cmnos_thread_blk *t = cmnos_thread_get_by_id(kIdLoop);
    for (auto _ : state) {
        g_round_left = kRounds;
        kora_signal64_set(t->sig, (1ULL << BITS) - 1);
        kora_sem_down(&g_done);
    }
    cmnos_threads_delete();
    g_mark = no_mark;
    g_loop_bits = kBits;
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.SetLabel("items = rounds");
}
BENCHMARK_TEMPLATE(BM_WlanLoopRound, kBits)->Name("BM_WlanLoopRound7Bits")->UseRealTime();
BENCHMARK_TEMPLATE(BM_WlanLoopRound, 1)->Name("BM_WlanLoopPass1Bit")->UseRealTime();

void BM_WlanTimerArmFire(benchmark::State &state)
{
    bench::state_guard keep;
    g_loop_bits = 1;
    g_last_row = timer_row;
    wlan_threads_start({kIdLoop});
    cmnos_thread_blk *t = cmnos_thread_get_by_id(kIdLoop);
    cmnos_timer_setfn(&g_timer, timer_fn, 0);
    g_timer_fired = 0;
    for (auto _ : state) {
        kora_signal64_set(t->sig, 1);
        kora_sem_down(&g_done);
    }
    cmnos_threads_delete();
    g_last_row = rearm_row;
    g_loop_bits = kBits;
    if (g_timer_fired != state.iterations() * kRounds)
        state.SkipWithError("a timer did not fire");
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.SetLabel("items = arm and fire");
}
BENCHMARK(BM_WlanTimerArmFire)->UseRealTime();

typedef uint32_t (*plain_fn_t)(void *);

/* The plain loop's pending bits and its table. */
uint64_t g_plain_bits;
plain_fn_t g_plain_fns[64];
void *g_plain_args[64];
uint32_t g_plain_all;

uint32_t plain_rearm_row(void *)
{
    g_mark();
    if (--g_round_left != 0)
        __atomic_fetch_or(&g_plain_bits, ((1ULL << g_plain_all) - 1), __ATOMIC_SEQ_CST);
    return CMNOS_SIG_RES_CONTINUE;
}

/* Serves the word until a round leaves it empty. */
void plain_loop()
{
    for (;;) {
        uint64_t pending = __atomic_exchange_n(&g_plain_bits, 0, __ATOMIC_SEQ_CST);
        if (pending == 0)
            return;
        while (pending != 0) {
            uint32_t bit = (uint32_t)__builtin_ctzll(pending);
            pending &= pending - 1;
            g_plain_fns[bit](g_plain_args[bit]);
        }
    }
}

template <uint32_t BITS>
void BM_PlainBitMaskRound(benchmark::State &state)
{
    g_plain_all = BITS;
    g_mark = BITS == 1 ? bench_mark_plain_pass_1bit : no_mark;
    for (uint32_t bit = 0; bit < 64; bit++) {
        g_plain_fns[bit] = bit + 1 < BITS ? bit_row : bit + 1 == BITS ? plain_rearm_row : nullptr;
        g_plain_args[bit] = (void *)(uintptr_t)(bit + 1);
    }
    for (auto _ : state) {
        g_round_left = kRounds;
        __atomic_fetch_or(&g_plain_bits, (1ULL << BITS) - 1, __ATOMIC_SEQ_CST);
        plain_loop();
    }
    g_mark = no_mark;
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.SetLabel("items = rounds");
}
BENCHMARK_TEMPLATE(BM_PlainBitMaskRound, kBits)->Name("BM_PlainBitMaskRound7Bits");
BENCHMARK_TEMPLATE(BM_PlainBitMaskRound, 1)->Name("BM_PlainBitMaskPass1Bit");

BENCH_RATIO("BM_WlanLoopRound7Bits", "BM_PlainBitMaskRound7Bits", "vs_plain");
BENCH_RATIO("BM_WlanLoopPass1Bit", "BM_PlainBitMaskPass1Bit", "vs_plain");
BENCH_RATIO("BM_WlanMsgRoundTrip", "BM_CondVarRoundTrip", "vs_condvar");

}  // namespace
