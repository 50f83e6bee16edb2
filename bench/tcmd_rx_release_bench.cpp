/*
 * Cost of the test engine's release of a received frame while the engine
 * is active: tcmd_rx_frame_release walks and re-links the indication's
 * buffer chain (one or four buffers), calls the owner's release callback
 * and posts the buffer-return message to the buffer thread ("WLAN TAC0"),
 * whose drain takes it.  Beside it the same chain handed back with one
 * plain message post of the same 16 bytes, without the walk and the
 * callback.  A batch of 8 indications per kick; the kick waits until
 * the buffer thread has taken every message of the batch.  With the
 * binary log off and on.  Each checks after its loop that every message
 * reached the buffer thread with the chain's length.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "core/timer/timer_client.h"
#include "ftm/tcmd_rx.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_thread_tbl.h"

namespace {

constexpr uint32_t kBatch = 8; /* within the buffer thread's queue */
constexpr uint32_t kMaxRows = 8;
constexpr uint32_t kMaxChain = 4;

alignas(64) uint8_t g_soc[4u << 20];
kora_mutex_t g_filter_lock;
kora_sem_t g_done;
cmnos_sig_row g_rows[kMaxRows];
uint32_t g_order[kMaxRows];

kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

/* Touched by the buffer thread only, read after the batch. */
uint32_t g_taken, g_wrong;
uint32_t g_want_count;
uint32_t g_batch_left;

void on_return(void *, void *payload, uint16_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(payload);
    const uint32_t count = length >= TCMD_RX_RETURN_BYTES ? (uint32_t)(p[12] | p[13] << 8) : 0u;
    g_taken++;
    if (count != g_want_count)
        g_wrong++;
    if (--g_batch_left == 0)
        kora_sem_up(&g_done);
}

uint32_t g_released;
void on_release(void *, uint32_t, uint32_t) { g_released++; }

void buffer_thread_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, g_rows, g_order, kMaxRows, nullptr, 0);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 8, 64, 32};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

struct rig {
    uint32_t id = wlan_thread_tbl[2].thread_id;
    cmnos_thread_blk *buf_thread = nullptr;
    tcmd_rx_buf bufs[kBatch][kMaxChain];
    tcmd_rx_buf *ind[kBatch][16];

    rig()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        timer_client_user_init();
        kora_mutex_init(&g_filter_lock);
        cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
        kora_sem_init(&g_done, 0);
        cmnos_thread_msg_data_handler_set(TCMD_RX_RETURN_MSG_ID, on_return, nullptr);
        cmnos_threads_init(1);
        cmnos_thread_create(wlan_thread_tbl[2].name, id, 100, 4096, buffer_thread_init, 0, 0);
        cmnos_threads_start_wait();
        buf_thread = cmnos_thread_get_by_id(id);
        g_taken = g_wrong = g_released = 0;
    }
    ~rig()
    {
        cmnos_threads_delete();
        cmnos_thread_msg_data_handler_set(TCMD_RX_RETURN_MSG_ID, nullptr, nullptr);
    }
    /* Each indication's chain of n buffers, linked afresh. */
    void chains(uint32_t n)
    {
        for (uint32_t i = 0; i < kBatch; i++) {
            for (uint32_t k = 0; k < n; k++) {
                bufs[i][k].link = k + 1 < n ? &bufs[i][k + 1] : nullptr;
                bufs[i][k].addr = 0x1000u * (k + 1);
            }
            ind[i][0] = &bufs[i][0];
        }
    }
};

BENCH_OP void bench_op_tcmd_rx_frame_release(tcmd_rx_owner *owner, void *ind) { tcmd_rx_frame_release(owner, ind); }

BENCH_OP void bench_op_plain_return_post(cmnos_thread_blk *t, const tcmd_rx_buf *first, uint32_t n)
{
    uint8_t *p = static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, TCMD_RX_RETURN_MSG_ID, TCMD_RX_RETURN_BYTES));
    if (p == nullptr)
        return;
    tcmd_rx_return_payload(7, first, &first[n - 1].link, (uint16_t)n, p);
    cmnos_thread_msg_post(t);
}

void BM_TcmdRxFrameRelease(benchmark::State &state)
{
    bench::state_guard keep;
    const uint32_t n = (uint32_t)state.range(0);
    bench::log_set(state.range(1) != 0);
    rig r;
    if (r.buf_thread == nullptr) {
        state.SkipWithError("no buffer thread");
        return;
    }
    tcmd_rx_owner owner{on_release, 7, nullptr};
    g_want_count = n;
    for (auto _ : state) {
        state.PauseTiming();
        r.chains(n);
        g_batch_left = kBatch;
        state.ResumeTiming();
        for (uint32_t i = 0; i < kBatch; i++)
            bench_op_tcmd_rx_frame_release(&owner, r.ind[i]);
        kora_sem_down(&g_done);
    }
    bench::log_set(false);
    const uint64_t want = state.iterations() * kBatch;
    if (g_taken != want || g_released != want || g_wrong != 0)
        state.SkipWithError("a release did not reach the buffer thread with its chain");
    state.SetItemsProcessed((int64_t)want);
    state.SetLabel("items = indications");
}
BENCHMARK(BM_TcmdRxFrameRelease)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"bufs", "log"})->UseRealTime();

void BM_PlainReturnPost(benchmark::State &state)
{
    bench::state_guard keep;
    const uint32_t n = (uint32_t)state.range(0);
    bench::log_set(state.range(1) != 0);
    rig r;
    if (r.buf_thread == nullptr) {
        state.SkipWithError("no buffer thread");
        return;
    }
    g_want_count = n;
    r.chains(n);
    for (auto _ : state) {
        g_batch_left = kBatch;
        for (uint32_t i = 0; i < kBatch; i++)
            bench_op_plain_return_post(r.buf_thread, r.bufs[i], n);
        kora_sem_down(&g_done);
    }
    bench::log_set(false);
    const uint64_t want = state.iterations() * kBatch;
    if (g_taken != want || g_wrong != 0)
        state.SkipWithError("a post did not reach the buffer thread with its chain");
    state.SetItemsProcessed((int64_t)want);
    state.SetLabel("items = indications");
}
BENCHMARK(BM_PlainReturnPost)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"bufs", "log"})->UseRealTime();

}  // namespace

BENCH_RATIO("BM_TcmdRxFrameRelease/bufs:1/log:0", "BM_PlainReturnPost/bufs:1/log:0", "vs_plain_post");
BENCH_RATIO("BM_TcmdRxFrameRelease/bufs:4/log:0", "BM_PlainReturnPost/bufs:4/log:0", "vs_plain_post");
BENCH_RATIO("BM_TcmdRxFrameRelease/bufs:1/log:1", "BM_PlainReturnPost/bufs:1/log:1", "vs_plain_post");
