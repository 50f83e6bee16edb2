/*
 * The set-up the WAL tests share.
 *
 * - The soc: every allocram arena on one static buffer, a resource block
 *   and an attach configuration with small counts, the soc attached with
 *   its one pdev, and the soc and firmware mode put back afterwards.
 * - Stand-in thread blocks whose message FIFO only the test reads, so
 *   nothing drains under the test's eyes, and short tasks that play a
 *   WLAN thread by its id.
 * - For tests on real threads: a row that runs a function on one of them,
 *   and a pdev event handler that notes what it receives.
 * - For tests without an attach: the peer pools' arenas, a hand-made
 *   pdev put in the soc, and peers laid by hand on the pools
 *   (WalHandPeerTest).
 *
 * WalSocTest is the fixture for the common case.  A file states what it
 * does differently in the hooks: configure() for counts and extra set-up
 * before the attach, stand_ins() for the threads it reads.  Fixtures that
 * need another base (real threads) or attach inside the test take soc_env
 * and stand_in_threads on their own.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "hw/hw_tqm.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "sched/sched_algo.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/test_support.h"
#include "tests/support/wal_soc_env.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/support/whal_recv_record.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_testing.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_sring.h"

namespace wal_test {

/* ---- the peer pools without a soc --------------------------------------------------------- */

alignas(4096) inline uint8_t g_pools_soc_arena[0x300000];
alignas(4096) inline uint8_t g_pools_arena0[0x80000];

/* The soc arena and arena 0 on buffers of their own, and a forgotten peer
 * state that keeps no remote peer's key in local memory: what the peer
 * pools need when no soc is attached. */
inline void peer_pools_prepare()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_pools_soc_arena, sizeof(g_pools_soc_arena), 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_pools_arena0, sizeof(g_pools_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    plat_module_idx_reset();
    /* The channel-change context and the debug trace's record array live
     * in the arenas just laid afresh: a trace an earlier test turned on no
     * longer writes into memory this test is handed. */
    wal_channel_change_hw_forget();
    wlan_dbg_trace_forget();
    wal_peer_state_reset();
    wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 0;
}

/* ---- a hand-made pdev ---------------------------------------------------------------------- */

/* A pdev on MAC 0 with its whal record, MAC 0's receive state record laid
 * out afresh, and a table of N zeroed vdev records that the test fills as
 * the vdev attach would, put in as the soc's only pdev by
 * hand_pdev_install() and taken out by hand_pdev_restore(). */
template <uint32_t N>
struct hand_pdev {
    whal_dev h_{};
    wal_pdev *pdev_ = nullptr;
    wal_vdev *v_ = nullptr;
    void *table_[N] = {};
    uint32_t saved_num_pdevs_ = 0;
    wal_pdev *saved_pdev0_ = nullptr;
    void **saved_vdev_table_ = nullptr;

    void hand_pdev_install()
    {
        pdev_ = new wal_pdev();
        v_ = new wal_vdev[N]();
        h_.mac_id = 0;
        h_.regs = WHAL_PMAC0_REGS;
        whal_recv_test::record_install();
        pdev_->whal = &h_;
        pdev_->mac_id = 0;
        pdev_->vdev_table = table_;
        pdev_->max_vdevs = N;
        wal_soc *soc = wal_soc_get();
        saved_num_pdevs_ = soc->num_pdevs;
        saved_pdev0_ = soc->pdevs[0];
        saved_vdev_table_ = soc->vdev_table;
        soc->num_pdevs = 1;
        soc->pdevs[0] = pdev_;
    }
    void hand_pdev_restore()
    {
        wal_soc *soc = wal_soc_get();
        soc->num_pdevs = saved_num_pdevs_;
        soc->pdevs[0] = saved_pdev0_;
        soc->vdev_table = saved_vdev_table_;
        delete[] v_;
        delete pdev_;
        v_ = nullptr;
        pdev_ = nullptr;
    }
};

/* ---- stand-in threads ---------------------------------------------------------------------- */

constexpr uint32_t kFifoSlots = 257;

/* A message as the FIFO holds it: its id and payload bytes. */
using msg = stand_in::msg;

/* Thread blocks put in the thread table in place of the real ones: a main
 * FIFO and a signal, no thread behind them (stand_in_fifo.h). */
class stand_in_threads {
public:
    struct spec {
        uint32_t id;
        const char *name = "fake";
        uint32_t fifo_slots = kFifoSlots;
    };

    ~stand_in_threads() { restore(); }

    void install(const spec &s)
    {
        recs_.push_back(std::make_unique<stand_in::fifo_thread>(s.id, s.name, s.fifo_slots));
    }
    /* Puts the real blocks back, the last installed first. */
    void restore()
    {
        while (!recs_.empty())
            recs_.pop_back();
    }
    cmnos_thread_blk *blk(uint32_t tid)
    {
        for (auto &r : recs_)
            if (r->id() == tid)
                return r->blk();
        return nullptr;
    }
    /* Takes every message queued for the thread with this id: a data
     * message with its payload, a call message with p1, p2 and p3 as its. */
    std::vector<msg> take(uint32_t tid)
    {
        for (auto &r : recs_)
            if (r->id() == tid)
                return r->take();
        ADD_FAILURE() << "no stand-in for thread " << tid;
        return {};
    }
    /* Runs the messages queued for the thread with this id through the
     * framework's dispatcher, on the calling thread. */
    void drain(uint32_t tid)
    {
        for (auto &r : recs_)
            if (r->id() == tid)
                return r->drain();
        ADD_FAILURE() << "no stand-in for thread " << tid;
    }

private:
    std::vector<std::unique_ptr<stand_in::fifo_thread>> recs_;
};

/* Runs fn on a task that plays the WLAN thread with this id. */
inline void on_thread(uint32_t tid, const std::function<void()> &fn)
{
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(tid, "test");
        fn();
    }, "wal_test");
    t.join();
}

/* For tests on real threads: a signal row that runs what run_on() hands
 * it.  run_row_init() comes before the threads start; the thread that
 * runs the functions gets {bit, run_row, nullptr} among its rows. */
inline std::function<void()> g_run_fn;
inline kora_sem_t g_run_done;

inline uint32_t run_row(void *)
{
    g_run_fn();
    kora_sem_up(&g_run_done);
    return 0;
}

inline void run_row_init() { kora_sem_init(&g_run_done, 0); }

/* Runs fn on thread t by raising its run_row's bit, and waits for it. */
inline void run_on(cmnos_thread_blk *t, uint32_t bit, std::function<void()> fn)
{
    g_run_fn = std::move(fn);
    cmnos_thread_signal_raise(t->sig, bit);
    kora_sem_down(&g_run_done);
}

/* ---- pdev events that reached a test's callback -------------------------------------------- */

struct delivery {
    uint32_t thread_id;
    void *pdev;
    uintptr_t arg;
    wal_pdev_event rec;
};

inline std::mutex g_deliveries_lock;
inline std::vector<delivery> g_deliveries;
inline kora_sem_t g_deliveries_sem;

/* Before the threads that deliver start. */
inline void deliveries_reset()
{
    g_deliveries.clear();
    kora_sem_init(&g_deliveries_sem, 0);
}

/* A pdev event handler that notes the thread it ran on and a copy of the
 * record, in the order the events arrive. */
inline void record_cb(void *pdev, void *evt, void *arg)
{
    delivery d;
    d.thread_id = cmnos_thread_get_current_id();
    d.pdev = pdev;
    d.arg = (uintptr_t)arg;
    memcpy(&d.rec, evt, sizeof(d.rec));
    {
        std::lock_guard<std::mutex> g(g_deliveries_lock);
        g_deliveries.push_back(d);
    }
    kora_sem_up(&g_deliveries_sem);
}

/* Waits for the next delivery. */
inline delivery next_delivery()
{
    kora_sem_down(&g_deliveries_sem);
    std::lock_guard<std::mutex> g(g_deliveries_lock);
    delivery d = g_deliveries.front();
    g_deliveries.erase(g_deliveries.begin());
    return d;
}

/* The log records written since seq with this format. */
inline std::vector<wlan_log_mem_rec> logs_since(uint32_t seq, const char *fmt)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.push_back(r);
    }
    return out;
}

/* ---- the connection pause's messages ------------------------------------------------------ */

/* The pdev's owner thread, where every pause request runs: "WLAN_SCHED0". */
constexpr uint32_t kPauseOwner = 8;

/* Runs the connection pause's messages queued for stand-in threads: each
 * request (message 16) and response (message 17) queued for the owner on a
 * task playing the owner, then, its queue drained, what the owner's drain
 * runs then (the held records), and each response queued for one of
 * requesters on a task playing that thread; with events, peer events
 * (message 4) of the requesters too.  Other messages are dropped.  Repeats
 * until a pass finds nothing; the number of messages run. */
inline uint32_t pause_pump(stand_in_threads &t, std::initializer_list<uint32_t> requesters, bool events = true)
{
    uint32_t total = 0;
    for (uint32_t n = 1; n != 0;) {
        n = 0;
        for (msg &m : t.take(kPauseOwner)) {
            if (m.id == WAL_TX_PAUSE_REQ_MSG_ID)
                on_thread(kPauseOwner,
                          [&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            else if (m.id == WAL_TX_PAUSE_RSP_MSG_ID)
                on_thread(kPauseOwner,
                          [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            else
                continue;
            n++;
        }
        if (cmnos_thread_blk *owner = t.blk(kPauseOwner))
            on_thread(kPauseOwner, [&] { wal_tx_pause_owner_drained(owner); });
        for (uint32_t tid : requesters) {
            if (tid == kPauseOwner)
                continue;
            for (msg &m : t.take(tid)) {
                if (m.id == WAL_TX_PAUSE_RSP_MSG_ID)
                    on_thread(tid,
                              [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
                else if (events && m.id == WAL_PEER_EVT_MSG_ID)
                    on_thread(tid,
                              [&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
                else
                    continue;
                n++;
            }
        }
        total += n;
    }
    return total;
}

/* The requests (message 16 payloads) queued for the owner, taken. */
inline std::vector<wal_tx_pause_req> pause_requests(stand_in_threads &t)
{
    std::vector<wal_tx_pause_req> out;
    for (const msg &m : t.take(kPauseOwner)) {
        if (m.id != WAL_TX_PAUSE_REQ_MSG_ID)
            continue;
        wal_tx_pause_req r = {};
        memcpy(&r, m.payload.data(), m.payload.size() < sizeof(r) ? m.payload.size() : sizeof(r));
        out.push_back(r);
    }
    return out;
}

/* Runs the responses (message 17) queued for thread tid, once, on a task
 * playing it; other messages are dropped.  The number run. */
inline uint32_t pause_respond(stand_in_threads &t, uint32_t tid)
{
    uint32_t n = 0;
    for (msg &m : t.take(tid)) {
        if (m.id != WAL_TX_PAUSE_RSP_MSG_ID)
            continue;
        on_thread(tid, [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        n++;
    }
    return n;
}

/* Runs one request on a task playing the owner. */
inline void pause_run(wal_tx_pause_req r)
{
    on_thread(kPauseOwner, [&] { wal_tx_pause_req_run(&r); });
}

/* ---- the fixture ----------------------------------------------------------------------------- */

/* A soc attached with its one pdev, and the stand-in threads the file
 * names.  A file's own set-up follows WalSocTest::SetUp() in its SetUp();
 * its own tear-down comes before WalSocTest::TearDown(). */
class WalSocTest : public ::testing::Test, protected soc_env {
protected:
    /* Changes to cfg, res and hp, and set-up the attach needs first. */
    virtual void configure() {}
    /* The threads whose messages the test reads. */
    virtual std::vector<stand_in_threads::spec> stand_ins() const { return {}; }

    void SetUp() override
    {
        soc_prepare();
        configure();
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        /* The MAC's queue flushes are this soc's: none that an earlier
         * test left running. */
        *tx_send_hwq_flush_state_get(pdev) = tx_send_hwq_flush_state{};
        for (const auto &s : stand_ins())
            threads.install(s);
    }
    void TearDown() override
    {
        threads.restore();
        soc_restore();
    }
    std::vector<msg> take(uint32_t tid) { return threads.take(tid); }
    /* Takes the messages queued for thread tid and runs the TQM callbacks
     * (message 50) among them on that thread; the number run. */
    uint32_t run_tqm_callbacks(uint32_t tid)
    {
        uint32_t n = 0;
        for (const msg &m : take(tid)) {
            if (m.id != WAL_TQM_CB_MSG_ID || m.payload.size() != 16)
                continue;
            uint64_t p1;
            uint32_t p2, p3;
            memcpy(&p1, m.payload.data(), 8);
            memcpy(&p2, m.payload.data() + 8, 4);
            memcpy(&p3, m.payload.data() + 12, 4);
            on_thread(tid, [&] { wal_tqm_cb_msg_hdlr(nullptr, p1, p2, p3); });
            n++;
        }
        return n;
    }

    stand_in_threads threads;
};

/* ---- a soc that creates peers -------------------------------------------------------------- */

/* Peer creation's configuration with the transmit path's peer and TID
 * records, the TID state and the small peer records forgotten. */
inline void peer_records_configure(soc_env &e)
{
    peer_create_configure(e);
    wal_tx_peer_asked_forget();
    wal_txctl_reset();
    wal_peer_tid_state_reset();
}

/* Unwinds a live peer the way its deletion's confirmation ends: its
 * address entries, its place in the vdev's list, its TIDs, resources and
 * records. */
inline void peer_unwind(wal_peer *p)
{
    wal_vdev *v = p->vdev;
    wal_peer_free_ast_entries(p);
    wal_peer *prev = nullptr;
    for (wal_peer *q = v->peer_head; q != nullptr; prev = q, q = q->next) {
        if (q == p) {
            (prev ? prev->next : v->peer_head) = q->next;
            if (v->peer_tail == q)
                v->peer_tail = prev;
            break;
        }
    }
    while (p->tid_head != nullptr)
        wal_peer_tid_free_mem(p, p->tid_head);
    wal_peer_free_resources(p);
    wal_peer_free_records(p);
}

/* Undoes peer_create_configure(), after the soc is put back. */
inline void peer_create_restore()
{
    wal_peer_create_state_reset();
    platform_mem_region_reset();
}

/* ---- peers laid by hand on the peer pools -------------------------------------------------- */

/* How many log records were written since seq with this format. */
inline uint32_t log_count(uint32_t seq, const char *fmt) { return (uint32_t)logs_since(seq, fmt).size(); }

/* The peer pools made without a soc from a resource record with room for
 * every TID of a peer (V 4, P 40, keys 20, TQM queues 300, W16 40, TIDs 600,
 * W32 6, N 64, M 40), and a pdev, a QoS
 * access-point vdev 1 and a QoS peer with id 7 laid into the slot table by
 * hand, as creation would leave them.  configure() sets up what the pools
 * need beyond peer_pools_prepare(); a file's own set-up follows
 * WalHandPeerTest::SetUp() in its SetUp(). */
class WalHandPeerTest : public ::testing::Test {
protected:
    virtual void configure() {}

    void SetUp() override
    {
        peer_pools_prepare();
        configure();
        uint8_t r[WAL_RES_MIN_BYTES] = {};
        const std::pair<uint32_t, uint32_t> words[] = {{WAL_RES_OFF_VDEVS, 4},
                                                       {WAL_RES_OFF_PEERS, 40},
                                                       {WAL_RES_OFF_SW_KEYS, 20},
                                                       {WAL_RES_OFF_TQM_QUEUES, 300},
                                                       {WAL_RES_OFF_TIDQ_EXT, 40},
                                                       {WAL_RES_OFF_TIDS, 600},
                                                       {WAL_RES_OFF_W32, 6},
                                                       {WAL_RES_OFF_MAX_SW_PEER_ID, 64},
                                                       {WAL_RES_OFF_ML_PEERS, 40}};
        for (const auto &w : words)
            memcpy(r + w.first, &w.second, 4);
        ASSERT_EQ(wal_soc_peer_pools_create(nullptr, &ctx_, r, sizeof(r)), WAL_PEER_POOLS_OK);
        wal_txctl_reset();
        wal_peer_tid_state_reset();
        pdev_.mac_id = 0;
        vdev_.vdev_id = 1;
        vdev_.pdev = &pdev_;
        vdev_.vdev_type = WAL_VDEV_TYPE_AP;
        vdev_.qos = 1;
        kora_rmutex_init(&vdev_.peer_evt_lock);
        place(peer_, q_, 7, QPEER_T_QOS);
    }
    void TearDown() override
    {
        /* The soc's peer state points into this fixture's pool context:
         * nothing after the test finds it. */
        wal_peer_state_reset();
        platform_mem_region_reset();
    }

    /* Lays peer p with entry q into slot id of the slot table. */
    void place(wal_peer &p, qcache_peer &q, uint16_t id, uint32_t type_flags)
    {
        p.sw_peer_id = id;
        p.vdev = &vdev_;
        p.pdev = &pdev_;
        kora_rmutex_init(&p.lock);
        q.peer = &p;
        q.sw_peer_id = id;
        q.type_flags = type_flags;
        q.data = data_;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &q;
        slot->sw_peer_id = id;
        q.slot = slot;
    }
    pool_mgr_set *set(uint32_t slot) { return (pool_mgr_set *)ctx_.slot[slot]; }

    wal_peer_pool_ctx ctx_{};
    wal_pdev pdev_{};
    wal_vdev vdev_{};
    wal_peer peer_{};
    qcache_peer q_{};
    alignas(8) uint8_t data_[4096] = {};
};

/* A ring-table ring in DMA memory, and its description for the TQM model. */
struct dma_ring {
    whal_sring *r = nullptr;
    hw_tqm::mem_ring m;
};

/* Gives ring no memory and pointer words in the soc arena, or in arena
 * (a DMA row); the firmware is the producer (fw_producer) or the
 * consumer.  The memory belongs to the test's arena: detach the rings
 * (whal_detach) before the next test sets its arena up. */
inline dma_ring attach_dma_ring(uint32_t no, bool fw_producer, uint32_t arena = CMNOS_ALLOCRAM_SOC_ARENA)
{
    dma_ring d;
    d.r = whal_ring_table_get(no);
    if (d.r == nullptr || d.r->ring_sz == 0)
        return dma_ring{};
    auto *mem = (uint8_t *)cmnos_allocram(arena, d.r->ring_sz * 4, 0);
    auto *ptrs = (uint32_t *)cmnos_allocram(arena, 8, 0);
    memset(mem, 0xA5, d.r->ring_sz * 4);
    ptrs[0] = ptrs[1] = 0;
    d.r->base = (uintptr_t)mem;
    d.r->head_ptr = (uintptr_t)&ptrs[0];
    d.r->tail_ptr = (uintptr_t)&ptrs[1];
    d.r->flags = 0;
    if (fw_producer) {
        whal_sring_fw_ep_init(&d.r->ep[0]);
        whal_ring_params_init(&d.r->ep[1], 0);
    } else {
        whal_ring_params_init(&d.r->ep[0], 0);
        whal_sring_fw_ep_init(&d.r->ep[1]);
    }
    d.m.base = platform_virt_to_phys((uint32_t)(uintptr_t)mem);
    d.m.ring_words = d.r->ring_sz;
    d.m.entry_words = d.r->entry_size;
    d.m.hp_addr = platform_virt_to_phys((uint32_t)(uintptr_t)&ptrs[0]);
    d.m.tp_addr = platform_virt_to_phys((uint32_t)(uintptr_t)&ptrs[1]);
    return d;
}

/* The WHAL attached again with the TQM's command ring (3) and status ring
 * (7) on fresh memory of the test's soc arena, so that a test can have
 * the TQM answer commands (hw_tqm::tqm_complete); whal_detach() before
 * the next test sets its arena up. */
inline void attach_tqm_rings(dma_ring *cmd, dma_ring *status)
{
    whal_detach();
    whal_attach(nullptr, nullptr);
    *cmd = attach_dma_ring(3, true);
    *status = attach_dma_ring(7, false);
    ASSERT_NE(cmd->r, nullptr);
    ASSERT_NE(status->r, nullptr);
}

}  // namespace wal_test
