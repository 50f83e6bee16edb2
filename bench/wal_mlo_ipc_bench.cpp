/*
 * Multi-link messages between the links of one group: messages per second
 * (a batch of 64 per iteration, the sender waiting while the channel is
 * full) and send-to-handler latency (one message, the sender waiting until
 * the kind's dispatcher took it), per kind, on the four consumer threads
 * ("WLAN_SCHED0", "WLAN RT0", "WLAN BE", "WLAN_TX_DE") of this process.
 * Argument 0 is the transport:
 *  - 0, the software transport: an inter-thread message (141 to 144) of
 *    the type's size to the kind's thread, whose dispatcher is its
 *    handler; this is the plain alternative;
 *  - 1, the kind's ring inside the chip (link 2 towards link 0): one
 *    slot, the consumer's thread signal, the drain and the dispatcher;
 *  - 2, the kind's ring as between chips (link 1 of chip 1 towards link
 *    0): the shared ring record whose words are checked by bus address,
 *    the doorbell register written by the commit; the benchmark carries
 *    that doorbell into doorbell-in of link 0 and raises the doorbell
 *    signal of the thread, as the wire between two images and the doorbell
 *    interrupt do, and the thread's doorbell handler drains.  Both ends run
 *    in this process: the cost of a second image's scheduling is not in it.
 * Argument 1 is the kind.  The types are 0, 48, 65 and 62, whose software
 * size is the kind's largest, so all three transports carry as many bytes
 * as the kind's slot holds (less the header for the software transport).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "core/timer/timer_client.h"
#include "hw/hw_mlo.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/mlo_ipc_partner.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kOwn = 0, kPartner = 1, kLocal = 2;
constexpr uint32_t kBatch = 64;
constexpr uint32_t kMaxRows = 16;
constexpr uint8_t kType[WAL_MLO_IPC_SW_KINDS] = {0, 48, 65, 62};
/* The doorbell signal of each kind's thread. */
constexpr uint32_t kDoorbellSig[WAL_MLO_IPC_SW_KINDS] = {14, 28, 15, 11};

alignas(64) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_mem[2u << 20];
kora_mutex_t g_filter_lock;

kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

struct thread_rows {
    cmnos_sig_row rows[kMaxRows];
    uint32_t order[kMaxRows];
    cmnos_sig_disp disp[4];
};
thread_rows g_rows[CMNOS_THREAD_MAX_THREADS];

uint32_t kind_of_thread(uint32_t id)
{
    for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++)
        if (wal_mlo_ipc_kind_thread(k) == id)
            return k;
    return 0;
}

/* A consumer thread: the ring's wake-up signal (its argument the consumer
 * set-up binds), the doorbell signal and the framework's rows. */
void consumer_thread_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    const uint32_t k = kind_of_thread(me->thread_id);
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    thread_rows *r = &g_rows[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, r->rows, r->order, kMaxRows, r->disp, 4);
    cmnos_sig_tbl_add(t, wal_mlo_ipc_kind_signal(k), wal_mlo_consumer_drain, nullptr);
    cmnos_sig_tbl_add(t, kDoorbellSig[k], wal_mlo_doorbell_sig, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 64, 64, 64};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

mlo_ipc_test::bus_bump g_bump;

/* Link 1's channel of kind towards link 0 as the partner image lays it,
 * in link 0's consumer table. */
wal_mlo_ipc_desc *remote_chan(wal_pdev *own, uint32_t kind)
{
    wal_mlo_ipc_desc *c = mlo_ipc_test::partner_channel(g_bump, kind, kOwn, 1, 0, WAL_MLO_IPC_RING_SLOTS - 1u);
    own->ipc_cons[kind][kPartner] = c;
    return c;
}

/* Links 0 and 2 on chip 0 (pdevs of MAC 0 and 1), link 1 on chip 1; the
 * four consumer threads running; the channels of each transport towards
 * link 0 for one kind. */
class rig {
public:
    explicit rig(uint32_t kind) : kind_(kind)
    {
        saved_ = *wal_soc_get();
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        const uint32_t third = sizeof(g_mem) / 4;
        cmnos_allocram_arena_set(13, g_mem, third, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(14, g_mem + third, third, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_bump.reset(g_mem + 2 * third, sizeof(g_mem) - 2 * third);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        timer_client_user_init();
        kora_mutex_init(&g_filter_lock);
        cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
        mlo_ipc_test::mac0_mlo_install(kOwn);
        whal_dev *d = &whal_get_soc_ctx()[0];
        wal_mlo_ipc_reset();

        wal_soc *soc = wal_soc_get();
        soc->mlo_flags = WAL_MLO_F_SUPPORTED;
        memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
        memset(soc->mlo_link_state, 0, sizeof(soc->mlo_link_state));
        soc->mlo_link_chip[kOwn] = 0;
        soc->mlo_link_chip[kPartner] = 1;
        soc->mlo_link_chip[kLocal] = 0;
        whal_b_.hw_link_id = kLocal;
        whal_b_.mac_id = 1;
        a_.mac_id = 0;
        a_.whal = d;
        a_.soc = soc;
        b_.mac_id = 1;
        b_.whal = &whal_b_;
        b_.soc = soc;
        soc->pdevs[0] = &a_;
        soc->pdevs[1] = &b_;
        soc->num_pdevs = 2;

        cmnos_comm_fn_tbl[WAL_MLO_IPC_MSG_SCHED] = {(void *)wal_mlo_ipc_dispatch_sched, nullptr};
        cmnos_comm_fn_tbl[WAL_MLO_IPC_MSG_RT] = {(void *)wal_mlo_ipc_dispatch_rt, nullptr};
        cmnos_comm_fn_tbl[WAL_MLO_IPC_MSG_BE] = {(void *)wal_mlo_ipc_dispatch_be, nullptr};
        cmnos_comm_fn_tbl[WAL_MLO_IPC_MSG_TXDE] = {(void *)wal_mlo_ipc_dispatch_txde, nullptr};
        cmnos_threads_init(WAL_MLO_IPC_SW_KINDS);
        const char *names[WAL_MLO_IPC_SW_KINDS] = {"WLAN_SCHED0", "WLAN RT0", "WLAN BE", "WLAN_TX_DE"};
        for (uint32_t k = 0; k < WAL_MLO_IPC_SW_KINDS; k++)
            cmnos_thread_create(names[k], wal_mlo_ipc_kind_thread(k), 100, 4096, consumer_thread_init, 0, 0);
        cmnos_threads_start_wait();

        wal_mlo_producer_sw_ipc_init(soc, &b_);
        wal_mlo_producer_sw_ipc_init(soc, &a_);
        wal_mlo_consumer_sw_ipc_init(&a_);
        for (uint32_t g = 0; g < 4; g++)
            wal_mlo_doorbell_enable(&a_, g);
        soc->mlo_flags |= WAL_MLO_F_RX_READY;
        wal_mlo_ipc_sw_desc_init(&sw_, kind, wal_mlo_ipc_kind_thread(kind), wal_mlo_ipc_kind_msg_id(kind));
        chan_[0] = &sw_;
        chan_[1] = wal_mlo_ipc_chan_get(&b_, kind, kOwn);
        chan_[2] = remote_chan(&a_, kind);
        memset(&msg_, 0, sizeof(msg_));
        msg_.hdr = {kType[kind], 1u << kOwn, kLocal, 0};
        for (uint32_t i = 4; i < sizeof(msg_.bytes); i++)
            msg_.bytes[i] = (uint8_t)i;
        thread_ = cmnos_thread_get_by_id(wal_mlo_ipc_kind_thread(kind));
    }
    ~rig()
    {
        cmnos_threads_delete();
        for (uint32_t id = WAL_MLO_IPC_MSG_SCHED; id <= WAL_MLO_IPC_MSG_TXDE; id++)
            cmnos_comm_fn_tbl[id] = cmnos_comm_fn{};
        wal_mlo_ipc_reset();
        mlo_ipc_test::mac0_mlo_uninstall();
        platform_mem_region_reset();
        *wal_soc_get() = saved_;
    }
    /* False, and the run marked skipped, when the transport has no
     * channel. */
    bool ready(benchmark::State &state, uint32_t transport) const
    {
        if (chan_[transport] != nullptr && thread_ != nullptr)
            return true;
        state.SkipWithError("no channel");
        return false;
    }

    /* Sends one message on the transport's channel, again while it is
     * full; for the ring between chips carries its doorbell across. */
    void send(uint32_t transport)
    {
        while (wal_mlo_ipc_send(chan_[transport], &msg_) == WAL_MLO_IPC_E_FULL)
            std::this_thread::yield();
        if (transport == WAL_MLO_IPC_XPORT_REMOTE) {
            hw_mlo::ring(kPartner, 1u << wal_mlo_ipc_kind_doorbell_bit(kind_));
            cmnos_thread_signal_raise(thread_->sig, kDoorbellSig[kind_]);
        }
    }
    uint32_t taken() const { return __atomic_load_n(&wal_mlo_ipc_rx_get(kind_)->count, __ATOMIC_ACQUIRE); }
    void wait_taken(uint32_t n) const
    {
        while (taken() < n)
            std::this_thread::yield();
    }

private:
    uint32_t kind_;
    /* The half of the memory past the arenas, where the partner's
     * channels lie: the group's multi-link region. */
    mlo_ipc_test::mlo_region region_{g_mem + sizeof(g_mem) / 2, sizeof(g_mem) / 2};
    wal_soc saved_{};
    whal_dev whal_b_{};
    wal_pdev a_{}, b_{};
    wal_mlo_ipc_desc sw_{};
    wal_mlo_ipc_desc *chan_[3] = {};
    wal_mlo_ipc_msg msg_{};
    cmnos_thread_blk *thread_ = nullptr;
};

void BM_MloIpcRate(benchmark::State &state)
{
    bench::state_guard keep;
    const uint32_t transport = (uint32_t)state.range(0);
    rig r((uint32_t)state.range(1));
    if (!r.ready(state, transport))
        return;
    uint32_t sent = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; i++)
            r.send(transport);
        sent += kBatch;
        r.wait_taken(sent);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}
BENCHMARK(BM_MloIpcRate)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->ArgNames({"transport", "kind"})->UseRealTime();

void BM_MloIpcLatency(benchmark::State &state)
{
    bench::state_guard keep;
    const uint32_t transport = (uint32_t)state.range(0);
    rig r((uint32_t)state.range(1));
    if (!r.ready(state, transport))
        return;
    uint32_t sent = 0;
    for (auto _ : state) {
        r.send(transport);
        r.wait_taken(++sent);
    }
    state.SetLabel("time = send to handler");
}
BENCHMARK(BM_MloIpcLatency)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->ArgNames({"transport", "kind"})->UseRealTime();

/* Each ring transport against the software transport of the same kind. */
const int g_ratios [[maybe_unused]] = [] {
    for (const char *family : {"BM_MloIpcRate", "BM_MloIpcLatency"})
        for (int t = 1; t <= 2; t++)
            for (int k = 0; k < (int)WAL_MLO_IPC_SW_KINDS; k++) {
                const std::string kind = "/kind:" + std::to_string(k);
                const std::string name = std::string(family) + "/transport:" + std::to_string(t) + kind;
                const std::string alt = std::string(family) + "/transport:0" + kind;
                bench::ratios().push_back({name, alt, "vs_sw"});
            }
    return 0;
}();

}  // namespace
