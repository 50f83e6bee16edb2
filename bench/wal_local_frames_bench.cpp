/*
 * A local frame from send to completion across two WLAN threads.
 *
 * "WLAN_SCHED0" (the requester) allocates a management buffer, builds a
 * 26-byte deauthentication and sends it on TID 17 of a peer: the request
 * travels as message 30 to the management thread "WLAN BE", which finds
 * the peer and its TID, takes a descriptor counted against them, builds
 * the enqueue's MSDU descriptor, enqueues the frame and hands it to the
 * MAC's port of the air model, which completes it at once; the management
 * thread serves the completion, which travels back as message 31, where
 * the callback runs, the buffer is freed and the descriptor released; the
 * callback sends the next frame.  Beside it, in the same run, the plain
 * alternative: the same two threads bouncing a bare message there and
 * back.  Both report ns per item (one frame, one round trip).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "core/timer/timer_client.h"
#include "hw/hw_air.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf_internal.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/wal_lframe_rig.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_tx_testing.h"
#include "wal/wlan_buf_internal.h"

namespace {

constexpr uint32_t kBatch = 32;
constexpr uint32_t kIdKick = 110;
constexpr uint32_t kIdPing = 111;
constexpr uint32_t kIdPong = 112;
constexpr uint32_t kReq = WLAN_THREAD_ID_SCHED0;
constexpr uint32_t kOwner = WLAN_THREAD_ID_BE;
constexpr uint32_t kMaxRows = 8;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

alignas(64) uint8_t g_soc[4u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
DalDeviceHandle *g_saved_ctrl; /* an earlier benchmark's interrupt controller */
kora_mutex_t g_filter_lock;
kora_sem_t g_done;
wal_pdev g_pdev;
wal_lframe::rig g_rig;
wal_peer *g_peer;
cmnos_thread_blk *g_req;
cmnos_thread_blk *g_own;
uint32_t g_left; /* the requester's */
uint32_t g_failed;

kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

struct thread_rows {
    cmnos_sig_row rows[kMaxRows];
    uint32_t order[kMaxRows];
};
thread_rows g_rows[CMNOS_THREAD_MAX_THREADS];

void thread_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    thread_rows *r = &g_rows[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, r->rows, r->order, kMaxRows, nullptr, 0);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 8, 64, 32};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

/* ---- local frames -------------------------------------------------------------------- */

void frame_done(void *, wal_peer *, kbf *, uint32_t status, const void *);

/* On the requester: one frame out, or the batch's end. */
void send_next()
{
    if (g_left == 0) {
        kora_sem_up(&g_done);
        return;
    }
    g_left--;
    kbf *b = wlan_mgmt_buf_alloc(0, 0);
    if (b == nullptr) {
        g_failed++;
        kora_sem_up(&g_done);
        return;
    }
    uint8_t *f = kbf_frame(b);
    memset(f, 0, 26);
    f[0] = 0xC0;
    memcpy(f + 4, kSta, 6);
    f[24] = 3;
    kbf_len_set(b, 26);
    static const wal_local_cb cb = {nullptr, frame_done};
    if (wal_local_mgmt_frame_send_default(&g_pdev, g_peer, 17, b, 0, &cb) != 0) {
        g_failed++;
        wlan_mgmt_buf_free(b);
        kora_sem_up(&g_done);
    }
}

void frame_done(void *, wal_peer *, kbf *, uint32_t status, const void *)
{
    if (status != 0)
        g_failed++;
    send_next();
}

void kick_frames(void *, uint64_t n, uint32_t, uint32_t)
{
    g_left = (uint32_t)n;
    send_next();
}

/* Message 30 on the owner, then the completion the port has ready. */
void owner_send(void *arg, void *payload, uint16_t len)
{
    local_frame_send_msg_handler(arg, payload, len);
    wal_tx_air_status_dsr(&g_pdev);
}

/* ---- the plain round trip ------------------------------------------------------------ */

void ping_call(void *, uint64_t, uint32_t, uint32_t) { cmnos_thread_msg_send(g_req, kIdPong, 0, 0, 0, 0); }
void pong_call(void *, uint64_t, uint32_t, uint32_t)
{
    if (--g_left != 0)
        cmnos_thread_msg_send(g_own, kIdPing, 0, 0, 0, 0);
    else
        kora_sem_up(&g_done);
}
void kick_bounce(void *, uint64_t n, uint32_t, uint32_t)
{
    g_left = (uint32_t)n;
    cmnos_thread_msg_send(g_own, kIdPing, 0, 0, 0, 0);
}

/* Two WLAN threads, the pdev with its transmit context and air port, a
 * peer with TID 17, a station on the air that acknowledges; false when
 * the air is missing. */
bool rig_start(cmnos_msg_call_fn_t kick)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_soc, sizeof(g_soc));
    if (!hw_air::install())
        return false;
    hw_air::reset();
    wal_tx_air_reset();
    hw_air::station sta;
    memcpy(sta.addr, kSta, 6);
    sta.mhz = 5180;
    hw_air::place(sta);
    g_pdev = wal_pdev{};
    g_pdev.cur_chan.mhz = 5180;
    wlan_buf_forget();
    wal_peer_state_reset();
    g_rig.attach(&g_pdev, 0);
    if (g_pdev.tx_ctx == nullptr)
        return false;
    g_peer = g_rig.add_peer(3, nullptr, {17});
    /* The owner runs the air's status handler itself (owner_send): the
     * rig runs without an interrupt controller, also after a benchmark of
     * the same process attached one, whose service threads are gone. */
    g_saved_ctrl = cmnos_intr_st.ctrl;
    cmnos_intr_st.ctrl = nullptr;
    wal_tx_air_attach(&g_pdev);
    timer_client_user_init();
    kora_mutex_init(&g_filter_lock);
    cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
    kora_sem_init(&g_done, 0);
    cmnos_thread_msg_handler_set(kIdKick, kick, nullptr);
    cmnos_thread_msg_handler_set(kIdPing, ping_call, nullptr);
    cmnos_thread_msg_handler_set(kIdPong, pong_call, nullptr);
    cmnos_thread_msg_data_handler_set(WAL_LOCAL_SEND_MSG_ID, owner_send, nullptr);
    cmnos_thread_msg_data_handler_set(WAL_LOCAL_CMPL_MSG_ID, local_frame_completion_msg_handler, nullptr);
    cmnos_threads_init(2);
    cmnos_thread_create("WLAN_SCHED0", kReq, 100, 4096, thread_init, 0, 0);
    cmnos_thread_create("WLAN BE", kOwner, 100, 4096, thread_init, 0, 0);
    cmnos_threads_start_wait();
    g_req = cmnos_thread_get_by_id(kReq);
    g_own = cmnos_thread_get_by_id(kOwner);
    g_pdev.owner = g_own;
    g_failed = 0;
    return true;
}

void rig_stop()
{
    cmnos_threads_delete();
    g_rig.restore();
    cmnos_intr_st.ctrl = g_saved_ctrl;
    wal_tx_air_reset();
    hw_air::reset();
    platform_mem_region_reset();
}

void run(benchmark::State &state, cmnos_msg_call_fn_t kick)
{
    bench::state_guard keep;
    if (!rig_start(kick)) {
        state.SkipWithError("the air model is not available");
        return;
    }
    for (auto _ : state) {
        cmnos_thread_msg_send(g_req, kIdKick, 0, kBatch, 0, 0);
        kora_sem_down(&g_done);
    }
    const uint32_t failed = g_failed;
    rig_stop();
    if (failed != 0)
        state.SkipWithError("a frame did not complete with status 0");
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_LocalFrameSendToCompletion(benchmark::State &state)
{
    run(state, kick_frames);
    state.SetLabel("items = frames, send to callback across two threads");
}
BENCHMARK(BM_LocalFrameSendToCompletion)->UseRealTime();

void BM_LocalFramePlainRoundTrip(benchmark::State &state)
{
    run(state, kick_bounce);
    state.SetLabel("items = message round trips between the same threads");
}
BENCHMARK(BM_LocalFramePlainRoundTrip)->UseRealTime();

}  // namespace
