/*
 * Interrupt line to handler: what one radio interrupt costs from the
 * model's line to the WLAN thread's handler, through the whole path (model
 * line -> kernel delivery -> controller IST -> attachment ISR and
 * statistics -> WLAN thread signal bit -> thread loop -> handler, and the
 * loop's acknowledge), against the plain alternative of one kernel signal
 * set on one thread and waited for on another, measured in the same run.
 *
 * Each iteration runs one of each, timed separately; the benchmark's own
 * time is the full path, and the counters give both means and their ratio.
 * The controller's registrations are permanent, so the attachment is set
 * up once per process; the WLAN thread is created and deleted per run.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/bench_state.h"
#include "core/dal/dalsys.h"
#include "core/timer/timer_client.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

constexpr uint32_t kLine = 53;     /* cmnos id 9, the MAC's main interrupt */
constexpr uint32_t kId = 9;
constexpr uint32_t kBeId = 2;
constexpr uint32_t kMaxRows = 16;

alignas(64) uint8_t g_soc[4u << 20];
kora_mutex_t g_filter_lock;
kora_sem_t g_handled;
cmnos_sig_row g_rows[kMaxRows];
uint32_t g_order[kMaxRows];

kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

/* Bit 0 of "WLAN BE": lower the source, report. */
uint32_t be_bit0(void *)
{
    hw_model::deassert_line(kLine);
    kora_sem_up(&g_handled);
    return CMNOS_SIG_RES_CONTINUE;
}

void be_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, g_rows, g_order, kMaxRows, nullptr, 0);
    cmnos_sig_tbl_add(t, 0, be_bit0, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 8, 64, 32};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

void attachment_once()
{
    static bool done;
    if (done)
        return;
    done = true;
    DALSYS_InitMod();
    hw_model::intr_route_install();
    cmnos_intr_module_init();
}

/* The plain alternative's responder: wait for bit 0, clear it, answer. */
struct plain_pair {
    kora_signal_t sig;
    kora_sem_t answered;
    bool stop = false;
};

void plain_responder(plain_pair *p)
{
    for (;;) {
        kora_signal_wait(&p->sig, 1);
        kora_signal_clear(&p->sig, 1);
        if (p->stop)
            return;
        kora_sem_up(&p->answered);
    }
}

void BM_IntrLineToHandler(benchmark::State &state)
{
    bench::state_guard keep;
    using clock = std::chrono::steady_clock;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_client_user_init();
    kora_mutex_init(&g_filter_lock);
    cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
    kora_sem_init(&g_handled, 0);
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN BE", kBeId, 100, 4096, be_init, 0, 0);
    cmnos_threads_start_wait();
    cmnos_thread_irq_bind(kId, cmnos_thread_get_by_id(kBeId), 0);
    attachment_once();

    plain_pair pair;
    kora_signal_init(&pair.sig);
    kora_sem_init(&pair.answered, 0);
    std::thread responder(plain_responder, &pair);

    double path_ns = 0, plain_ns = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        hw_model::assert_line(kLine);
        kora_sem_down(&g_handled);
        auto t1 = clock::now();
        kora_signal_set(&pair.sig, 1);
        kora_sem_down(&pair.answered);
        auto t2 = clock::now();
        double p = std::chrono::duration<double, std::nano>(t1 - t0).count();
        path_ns += p;
        plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(p * 1e-9);
    }

    pair.stop = true;
    kora_signal_set(&pair.sig, 1);
    responder.join();
    cmnos_threads_delete();

    double n = state.iterations() ? (double)state.iterations() : 1.0;
    state.counters["path_ns"] = path_ns / n;
    state.counters["plain_ns"] = plain_ns / n;
    state.counters["ratio"] = plain_ns > 0 ? path_ns / plain_ns : 0;
    state.SetLabel("full interrupt path vs kora signal set/wait");
}
BENCHMARK(BM_IntrLineToHandler)->UseManualTime();

}  // namespace
