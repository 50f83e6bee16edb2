// Receive ring refill, host ring pointer mirroring and the receive path's
// control messages on an attached soc, with an engine-6 double that
// copies at completion time; the host's rings are test memory.  Also the
// status buffers' recovery on a ring reset and the one-second hang check
// against the reset funnel.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "kora/kora_sim.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/support/wal_peer_del_calls_double.h"
#include "tests/support/wal_rx_ul_remove_entry_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_rx_recovery_testing.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_refill_testing.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_thread.h"

namespace {

using namespace wal_test;
using wlan_test::logs_since;

/* Engine 6: copies wait until the test completes them (or the service
 * hook runs); each completion copies its bytes, then runs the callback. */
struct copy {
    uint64_t dst, src;
    uint32_t len;
    ce_dma_compl *rec;
};
std::deque<copy> g_copies;
uint32_t g_copy_total;
uint32_t g_services;
bool g_refuse;

int engine6(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, ce_dma_compl *rec, uint32_t ce)
{
    (void)flags;
    if (g_refuse || ce != CE_DMA_ENGINE_RX)
        return 1;
    g_copies.push_back({dst, src, len, rec});
    g_copy_total++;
    return 0;
}

void complete_all()
{
    while (!g_copies.empty()) {
        copy c = g_copies.front();
        g_copies.pop_front();
        memcpy((void *)(uintptr_t)c.dst, (const void *)(uintptr_t)c.src, c.len);
        if (c.rec != nullptr && c.rec->cb != nullptr)
            c.rec->cb(c.rec);
    }
}

void service(uint32_t ce)
{
    (void)ce;
    g_services++;
    complete_all();
}

constexpr uint32_t kMacEntries = 64;
constexpr uint32_t kHpReg = 0xE5943140u;
constexpr uint32_t kDestReg = 0xE5943144u;
constexpr uint32_t kMonReg = 0xE5943148u;

class WalRxRefill : public WalSocTest {
protected:
    /* The arenas lie in a region: the status buffers get bus addresses. */
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_rx_refill_forget();
        g_copies.clear();
        g_copy_total = g_services = 0;
        g_refuse = false;
        saved_copy_ = ce_dma_copy_fn;
        saved_hook_ = ce_service_hook;
        ce_dma_copy_fn = engine6;
        ce_service_hook = service;
        pdev->mac_active = 1;
        r = wal_rx_refill_ctx_of(pdev);
        ASSERT_NE(r, nullptr);
        mac_mem.assign(kMacEntries * 2, 0);
        ASSERT_NE(wal_rx_refill_mac_ring_setup(pdev, mac_mem.data(), kMacEntries, 2, kHpReg), nullptr);
    }
    void TearDown() override
    {
        ce_dma_copy_fn = saved_copy_;
        ce_service_hook = saved_hook_;
        wal_rx_refill_forget();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    /* Host refill ring 0 of entries entries over host memory. */
    wal_rx_host_refill_ring *host_ring(uint32_t entries)
    {
        host.assign(2 + 2 * entries, 0);
        for (uint32_t i = 0; i < host.size(); i++)
            host[i] = 0xA0000000u + i;
        wal_rx_refill_ring_params p = {};
        p.base = (uint32_t)(uintptr_t)host.data();
        p.entries = entries;
        p.hp_addr = (uint32_t)(uintptr_t)&host_hp;
        p.tp_addr = (uint32_t)(uintptr_t)&host_tp;
        EXPECT_EQ(wal_rx_refill_ring_setup(0, &p), 0u);
        return wal_rx_host_refill_ring_get(0);
    }
    /* The host posts up to head; the firmware fetches it and replenishes. */
    void post(wal_rx_host_refill_ring *h, uint32_t head)
    {
        host_hp = head;
        wal_rx_refill_ring_hp_update(nullptr, (uint32_t)(uintptr_t)h);
        complete_all();
        wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
    }
    uint32_t mac_hp() const
    {
        uint32_t hp = 0, tp = 0;
        whal_sring_get_hp_tp(r->ring, 0, &hp, &tp);
        return hp;
    }
    void msg66(uint64_t v) { rx_suspend_resume_msg(nullptr, v, (uint32_t)(uintptr_t)pdev, 0); }

    wal_rx_refill_ctx *r = nullptr;
    std::vector<uint32_t> mac_mem, host;
    uint32_t host_hp = 0, host_tp = 0;
    ce_dma_copy_fn_t saved_copy_;
    ce_service_hook_t saved_hook_;
};

/* ---- refill in host-ring mode -------------------------------------------------------- */

TEST_F(WalRxRefill, EqualHeadAndTailIsEmptyAndTwoWordsMoveOneEntry)
{
    wal_rx_host_refill_ring *h = host_ring(31);
    ASSERT_EQ(h->size, 64u);
    h->shadow[0] = h->shadow[1] = 10;
    post(h, 10);
    EXPECT_EQ(h->empty_events, 1u);
    EXPECT_EQ(h->copied, 0u);
    EXPECT_EQ(mac_hp(), 0u);

    const uint32_t copies = g_copy_total;
    post(h, 12);
    ASSERT_EQ(g_copy_total - copies, 3u) << "the head fetch, one entry and the tail write";
    EXPECT_EQ(g_copies[0].len, 8u) << "one entry of two words";
    EXPECT_EQ(r->entries_in_flight, 1);
    complete_all();
    EXPECT_EQ(h->copied, 1u);
    EXPECT_EQ(host_tp, 12u) << "the new tail reached host memory";
    EXPECT_EQ(mac_hp(), 2u) << "the access ended: the MAC sees the entry";
    EXPECT_EQ(mac_mem[0], host[10]);
    EXPECT_EQ(mac_mem[1], host[11]);
}

TEST_F(WalRxRefill, ACopyNeverWrapsAndTheNextRunTakesTheRest)
{
    wal_rx_host_refill_ring *h = host_ring(1024);
    ASSERT_EQ(h->size, 2050u);
    h->shadow[0] = h->shadow[1] = 2046;
    post(h, 2);
    EXPECT_EQ(h->copied, 2u) << "the 4 words up to the end of the ring";
    EXPECT_EQ(r->entries_in_flight, 2);
    EXPECT_EQ(h->shadow[1], 0u) << "the tail wrapped";
    ASSERT_EQ(g_copies.size(), 2u);
    EXPECT_EQ(g_copies[0].len, 16u);
    EXPECT_EQ(g_copies[0].src, (uint32_t)(uintptr_t)&host[2046]);
    /* The completion replenishes again: the entry before the head. */
    complete_all();
    EXPECT_EQ(mac_mem[0], host[2046]);
    EXPECT_EQ(mac_mem[3], host[2049]);
    EXPECT_EQ(h->copied, 3u) << "the entry before the head";
    EXPECT_EQ(host_tp, 2u);
    EXPECT_EQ(h->shadow[1], 2u);
    EXPECT_EQ(mac_mem[4], host[0]);
    EXPECT_EQ(mac_hp(), 6u);
}

TEST_F(WalRxRefill, AFullMacRingStopsUntilTheNextInterrupt)
{
    wal_rx_host_refill_ring *h = host_ring(200);
    post(h, 2 * 100);
    complete_all();
    EXPECT_EQ(h->copied, kMacEntries - 1) << "as many as the MAC ring holds";
    const uint32_t copies = g_copy_total;
    r->timer_armed = 0;
    const uint32_t fulls = r->fulls;
    wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
    EXPECT_EQ(g_copy_total, copies);
    EXPECT_EQ(r->fulls, fulls + 1);
    EXPECT_NE(r->full_stamped, 0u);
    EXPECT_EQ(r->timer_armed, 0u) << "a full ring is not re-armed";
    wal_rx_ring_intr_handler(pdev, 4);
    EXPECT_EQ(r->timer_armed, 1u) << "the ring interrupt arms the refill again";
    EXPECT_EQ(r->full_stamped, 0u);
}

/* A host head word at or above the ring size, or odd, would make engine 6
 * read past the host ring: refused, counted, nothing moves. */
TEST_F(WalRxRefill, ABadHostHeadIsRefused)
{
    wal_rx_host_refill_ring *h = host_ring(31);
    for (uint32_t bad : {64u, 65u, 13u, 0xFFFFu}) {
        const uint32_t copies = g_copy_total, refused = h->bad_heads;
        h->shadow[0] = h->shadow[1] = 10;
        host_hp = bad;
        wal_rx_refill_ring_hp_update(nullptr, (uint32_t)(uintptr_t)h);
        complete_all();
        wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
        EXPECT_EQ(g_copy_total - copies, 1u) << bad << ": only the head fetch";
        EXPECT_GT(h->bad_heads, refused) << bad;
        EXPECT_EQ(h->copied, 0u) << bad;
    }
    EXPECT_EQ(mac_hp(), 0u);
}

/* Direct mode: the host's word goes to the MAC's head register, unless it
 * lies outside the MAC ring or inside an entry. */
TEST_F(WalRxRefill, DirectModeForwardsOnlyAGoodHead)
{
    uint32_t word = 0;
    wal_rx_refill_direct_hp_set(pdev, (uint32_t)(uintptr_t)&word);
    hw_model::poke(kHpReg, 0);
    for (uint32_t v : {6u, 2u * kMacEntries, 7u}) {
        word = v;
        wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
        complete_all();
        wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
        complete_all();
        if (v == 6)
            EXPECT_EQ(hw_model::peek(kHpReg), 6u);
        else
            EXPECT_EQ(hw_model::peek(kHpReg), 6u) << v << " is not written";
    }
    EXPECT_EQ(r->bad_heads, 3u) << "each bad word forwarded once before the next fetch lands";
}

/* ---- pointer mirroring ----------------------------------------------------------------- */

TEST_F(WalRxRefill, DestinationAndMonitorPointersReachTheMacOneCopyPerRing)
{
    uint32_t dest_tp = 0x30, mon_hp = 0x10;
    ASSERT_EQ(wal_rx_host_ptr_ring_setup(pdev, 0, (uint32_t)(uintptr_t)&dest_tp, kDestReg, 0x400), 0u);
    ASSERT_EQ(wal_rx_host_ptr_ring_setup(pdev, 2, (uint32_t)(uintptr_t)&mon_hp, kMonReg, 0x400), 0u);
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    wal_rx_monitor_ring_hp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(g_copies.size(), 2u);
    for (const copy &c : g_copies)
        EXPECT_EQ(c.len, 4u);
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    wal_rx_monitor_ring_hp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(g_copies.size(), 2u) << "one copy in flight per ring";
    EXPECT_EQ(r->dest[0].deferred, 1u);
    EXPECT_EQ(r->mon[0].deferred, 1u);
    complete_all();
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    wal_rx_monitor_ring_hp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(hw_model::peek(kDestReg), 0x30u);
    EXPECT_EQ(hw_model::peek(kMonReg), 0x10u);
    EXPECT_NE(r->timer_bits & WAL_RX_TB_HOST, 0u) << "re-armed for the next 2000 us";

    complete_all();
    dest_tp = 0x400; /* outside the MAC ring */
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    complete_all();
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(hw_model::peek(kDestReg), 0x30u);
    EXPECT_GE(r->dest[0].bad_ptrs, 1u);
}

TEST_F(WalRxRefill, AnInactivePdevSkipsTheMirroringAndLogs)
{
    uint32_t dest_tp = 0x30;
    ASSERT_EQ(wal_rx_host_ptr_ring_setup(pdev, 0, (uint32_t)(uintptr_t)&dest_tp, kDestReg, 0x400), 0u);
    pdev->mac_active = 0;
    const uint32_t seq = wlan_log_mem_written();
    wal_rx_host_ring_tp_update(nullptr, (uint32_t)(uintptr_t)pdev);
    EXPECT_TRUE(g_copies.empty());
    const auto logs = logs_since(seq, "Skip host ring TP updating for inactive pdev");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], pdev->mac_id);
    EXPECT_EQ(r->timer_bits & WAL_RX_TB_HOST, 0u) << "not re-armed";
}

TEST_F(WalRxRefill, ADrainDuringStopServicesTheEngineAfterTenMilliseconds)
{
    const bool vc = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    wal_rx_host_refill_ring *h = host_ring(31);
    host_hp = 4;
    wal_rx_refill_ring_hp_update(nullptr, (uint32_t)(uintptr_t)h);
    ASSERT_NE(h->flags & WAL_RX_HR_PTR_IN_FLIGHT, 0u);
    __atomic_fetch_or(&r->rx_flags, WAL_RX_RF_STOPPING, __ATOMIC_ACQ_REL);
    const uint32_t seq = wlan_log_mem_written();
    const uint64_t t0 = cmnos_time_us();
    wal_rx_ce_pending_drain(pdev);
    EXPECT_GE(cmnos_time_us() - t0, (uint64_t)WAL_RX_CE_DRAIN_WAIT_US);
    EXPECT_EQ(g_services, 1u);
    EXPECT_EQ(r->drain_services, 1u);
    EXPECT_EQ(h->flags & WAL_RX_HR_PTR_IN_FLIGHT, 0u);
    const auto logs = logs_since(seq, "pdev %d CE pending in refill ring %d ");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[1], 0u);
    kora_sim::set_virtual_clock(vc);
}

/* ---- message 66, 67, 151 -------------------------------------------------------------- */

TEST_F(WalRxRefill, ASuspendWithNothingInFlightCompletesAtOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    msg66(1);
    EXPECT_EQ(r->suspend_signals, 1u);
    EXPECT_EQ(kora_sem_try_down(&r->suspend_done), 0);
    EXPECT_NE(r->rx_flags & WAL_RX_RF_SUSPENDED, 0u);
    const auto logs = logs_since(seq, "rx_suspend_resume_msg on pdev:%d, data_value:%d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[1], 1u);
}

TEST_F(WalRxRefill, ASuspendWithACopyInFlightCompletesFromTheCopy)
{
    wal_rx_host_refill_ring *h = host_ring(31);
    host_hp = 8;
    wal_rx_refill_ring_hp_update(nullptr, (uint32_t)(uintptr_t)h);
    complete_all();
    wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
    ASSERT_EQ(r->entries_in_flight, 4);
    msg66(1);
    EXPECT_EQ(r->suspend_signals, 0u) << "the entry copy is still in flight";
    EXPECT_NE(r->rx_flags & WAL_RX_RF_SUSP_PENDING, 0u);
    complete_all();
    EXPECT_EQ(r->suspend_signals, 1u) << "signalled from wal_rx_refill_copy_done";
    EXPECT_EQ(r->rx_flags & WAL_RX_RF_SUSP_PENDING, 0u);
    EXPECT_EQ(kora_sem_try_down(&r->suspend_done), 0);
}

TEST_F(WalRxRefill, AResumeWhilePausedNeitherReplenishesNorArms)
{
    wal_rx_host_refill_ring *h = host_ring(31);
    wal_rx_rings_pause_resume_all(nullptr, 1, 0, 0);
    EXPECT_NE(r->rx_flags & WAL_RX_RF_PAUSED, 0u);
    EXPECT_EQ(h->timer_armed, 0u);
    msg66(1);
    const uint32_t runs = r->runs, resumes = r->resumes;
    msg66(0);
    EXPECT_EQ(r->runs, runs) << "no replenish";
    EXPECT_EQ(r->resumes, resumes);
    EXPECT_EQ(h->timer_armed, 0u) << "no timer armed";
    EXPECT_EQ(r->suspended, 0u);

    wal_rx_rings_pause_resume_all(nullptr, 0, 0, 0);
    EXPECT_EQ(r->rx_flags & WAL_RX_RF_PAUSED, 0u);
    EXPECT_EQ(r->runs, runs + 1) << "the resume of every pdev replenishes";
    EXPECT_EQ(h->timer_armed, 1u);
    EXPECT_EQ(r->pauses, 1u);
    EXPECT_EQ(r->pause_resumes, 1u);
}

TEST_F(WalRxRefill, TheHistoryKeepsTenEntries)
{
    for (uint32_t i = 0; i < 11; i++)
        msg66(i % 2 == 0 ? 1 : 0);
    uint32_t next = 0;
    const wal_rx_hist_entry *hist = wal_rx_history_get(&next);
    EXPECT_EQ(next, 1u) << "the 11th overwrote the oldest";
    EXPECT_EQ(hist[0].value, 255u) << "the 11th event, a suspend";
    EXPECT_EQ(hist[1].value, 0u);
    EXPECT_GE(hist[0].us, hist[9].us);
}

TEST_F(WalRxRefill, TheKickReplenishesOnlyThePdevsOfItsMask)
{
    const uint32_t runs = r->runs;
    wal_rx_refill_kick_msg(nullptr, 2, 0, 0);
    EXPECT_EQ(r->runs, runs) << "bit 1 is the second pdev's";
    wal_rx_refill_kick_msg(nullptr, 1, 0, 0);
    EXPECT_EQ(r->runs, runs + 1);
}

/* "WLAN BE" binds the receive path control's messages; message 3 runs the
 * receive set-up of its pdev and gives the reply. */
TEST_F(WalRxRefill, WlanBeBindsTheControlMessagesAndMessageThreeReplies)
{
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_PDEV_ATTACH_MSG), cmnos_msg_fn_data(wal_rx_pdev_attach_msg));
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_SUSPEND_RESUME_MSG), cmnos_msg_fn_call(rx_suspend_resume_msg));
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_PAUSE_RESUME_ALL_MSG),
              cmnos_msg_fn_call(wal_rx_rings_pause_resume_all));
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_REFILL_KICK_MSG), cmnos_msg_fn_call(wal_rx_refill_kick_msg));

    kora_sem_t done;
    kora_sem_init(&done, 0);
    wal_rx_pdev_attach_req m = {pdev, 7, &done};
    wal_rx_pdev_attach_msg(nullptr, &m, sizeof(m));
    EXPECT_EQ(m.result, 0u);
    EXPECT_EQ(kora_sem_try_down(&done), 0);
    wal_rx_pdev_attach_req none = {nullptr, 7, &done};
    wal_rx_pdev_attach_msg(nullptr, &none, sizeof(none));
    EXPECT_EQ(none.result, 1u);
    wal_rx_pdev_attach_msg(nullptr, &none, 4); /* too short: untouched */
}

/* ---- delete all peers of a vdev ------------------------------------------------------------ */

TEST_F(WalRxRefill, DeleteAllMarksEveryPeerButTheVdevsOwn)
{
    wal_lframe::rig rig;
    rig.use(pdev);
    auto *v = new wal_vdev{};
    v->vdev_id = 3;
    v->pdev = pdev;
    wal_peer *own = rig.add_peer(1, v, {});
    wal_peer *a = rig.add_peer(2, v, {});
    wal_peer *b = rig.add_peer(3, v, {});
    own->next = a;
    a->next = b;
    v->peer_head = own;
    v->own_peer[pdev->mac_id] = own;
    const uint32_t seq = wlan_log_mem_written();
    wal_rx_delete_all_peer_hdlr(v);
    const auto logs = logs_since(seq, "wal_rx_delete_all_peer_hdlr vdev_id = %d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 3u);
    EXPECT_EQ(rig.qpeer(own)->qpeer_flags & QPEER_F_DEL_STEP1, 0u);
    EXPECT_NE(rig.qpeer(a)->qpeer_flags & QPEER_F_DEL_STEP1, 0u);
    EXPECT_NE(rig.qpeer(b)->qpeer_flags & QPEER_F_DEL_STEP1, 0u);
    EXPECT_EQ(wal_rx_ul_remove_asked_get()->calls, 2u) << "each marked peer goes to the uplink-list clean-up";
    EXPECT_EQ(wal_rx_ul_remove_asked_get()->last, b);
    EXPECT_EQ(wal_peer_del_asked_get()->next_calls, 1u);
    EXPECT_EQ(wal_peer_del_asked_get()->next_vdev, v);
    EXPECT_EQ(wal_peer_del_asked_get()->next_stage, 1u);
    rig.restore();
    delete v;
}

/* ---- status buffers after a ring reset ------------------------------------------------------ */

/* The receive DMA's model takes the posted status buffers, so the refill
 * ring has room for the recovery's postings. */
class WalRxStatusRecovery : public WalRxRefill {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_rx_status::install());
        WalRxRefill::SetUp();
    }
    void TearDown() override
    {
        WalRxRefill::TearDown();
        hw_rx_status::uninstall();
    }
};

TEST_F(WalRxStatusRecovery, ARingResetPostsTheOutstandingBuffersAgain)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    ASSERT_NE(c, nullptr);
    wal_rx_status_window_set(c, 32, 100);
    for (uint32_t k = 0; k < 3; k++) {
        c->slots[k] = &c->nodes[k];
        c->nodes[k].seq = 100 + k;
        c->nodes[k].posted = 1;
    }
    c->wr_idx = 3;
    c->next_seq = 103;
    ASSERT_EQ(wal_rx_status_buf_seq_check(c, 100, &c->nodes[0], 0), 0u) << "buffer 100 came back";
    const uint32_t seq = wlan_log_mem_written();
    on_thread(WLAN_THREAD_ID_BE, [&] { wal_rx_rings_reset(nullptr, 1ull << 32, (uint32_t)(uintptr_t)pdev, 0); });
    const auto logs = logs_since(seq, "pdev %x, rx empty recovery sq %d, buffer[%x]");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].args[1], 101u);
    EXPECT_EQ(logs[1].args[1], 102u);
    EXPECT_EQ(logs[0].args[2], (uint32_t)(uintptr_t)(c->nodes[1].buf + WAL_RX_BUF_HDR_LEN));
    EXPECT_EQ(c->recovered, 2u);
    EXPECT_GE(c->nodes[1].seq, 103u) << "posted again with new sequence numbers (after the buffers waiting)";
    EXPECT_EQ(c->nodes[2].seq, c->nodes[1].seq + 1);
    EXPECT_EQ(c->nodes[1].posted, 1u);
    EXPECT_EQ(c->nodes[2].posted, 1u);
}

TEST_F(WalRxStatusRecovery, BuffersBeyondTheWindowAreReapRecovered)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    wal_rx_status_window_set(c, 2, 50);
    for (uint32_t k = 0; k < 3; k++) {
        c->slots[k] = &c->nodes[k];
        c->nodes[k].posted = 1;
    }
    c->wr_idx = 3; /* three postings against a window of two */
    c->next_seq = 53;
    const uint32_t seq = wlan_log_mem_written();
    (void)wal_rx_status_buf_seq_check(c, 0, nullptr, 1);
    EXPECT_EQ(logs_since(seq, "pdev %x, rx empty recovery sq %d").size(), 2u);
    const auto reap = logs_since(seq, "pdev %x, rx reap recovery sq %d, buffer[%x]");
    ASSERT_EQ(reap.size(), 1u);
    EXPECT_EQ(reap[0].args[1], 52u);
}

/* ---- the hang check ----------------------------------------------------------------------- */

class WalRxHang : public WalRxRefill {
protected:
    void SetUp() override
    {
        WalRxRefill::SetUp();
        if (HasFatalFailure())
            return;
        wal_rx_hang_reset();
        pdev->whal->regs = WHAL_PMAC0_REGS;
        const uint32_t idle[WAL_PDEV_UCODE_STATS_WORDS] = {};
        wal_pdev_ucode_stats_store(pdev->mac_id, idle);
        /* Disabled resets still pass through the funnel's record. */
        reqs0 = wal_dev_reset_last_req()->count;
    }
    void TearDown() override
    {
        wal_rx_hang_reset();
        WalRxRefill::TearDown();
    }
    /* One check; the receive progress moves unless stuck. */
    void check(bool progress = true)
    {
        if (progress)
            wal_rx_soc_status_stats_get()->progress[0]++;
        wal_rx_recovery_sfm_check(nullptr, (uint32_t)(uintptr_t)pdev);
    }
    uint32_t resets() const { return wal_dev_reset_last_req()->count - reqs0; }
    uint32_t reqs0 = 0;
};

TEST_F(WalRxHang, AStuckCcaWordResetsAfterTenThenTwentyThenFortyChecks)
{
    wal_rx_hang_tunables_get()->cca_stuck = 1;
    std::vector<uint32_t> at;
    check();
    for (uint32_t n = 1; n <= 1400; n++) {
        const uint32_t before = resets();
        check();
        if (resets() != before) {
            EXPECT_EQ(wal_dev_reset_last_req()->mode, WAL_RX_HANG_RESET_MODE);
            EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_RX_HANG_REASON_CCA);
            at.push_back(n);
        }
    }
    EXPECT_EQ(at, (std::vector<uint32_t>{10, 20, 40, 80, 160, 320, 640, 1280}));
    EXPECT_EQ(wal_rx_hang_state_get(pdev->mac_id)->cca_resets_step1, 1u);
}

TEST_F(WalRxHang, AChangedCcaWordClearsTheCount)
{
    wal_rx_hang_tunables_get()->cca_stuck = 1;
    check();
    for (uint32_t n = 0; n < 9; n++)
        check();
    EXPECT_EQ(wal_rx_hang_state_get(pdev->mac_id)->cca_same, 9u);
    /* CCA counter 1 (the receive counter) moves. */
    hw_model::poke((uint32_t)pdev->whal->regs + 0x17850u, hw_model::peek((uint32_t)pdev->whal->regs + 0x17850u) + 5);
    check();
    EXPECT_EQ(wal_rx_hang_state_get(pdev->mac_id)->cca_same, 0u);
    for (uint32_t n = 0; n < 9; n++)
        check();
    EXPECT_EQ(resets(), 0u);
}

TEST_F(WalRxHang, BusyMicrocodeAndAStuckReceiveAskForTheirResets)
{
    check();
    uint32_t words[WAL_PDEV_UCODE_STATS_WORDS] = {};
    words[WAL_UCODE_SNAP_CNT2] = 990001;
    wal_pdev_ucode_stats_store(pdev->mac_id, words);
    check();
    EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_RX_HANG_REASON_UCODE);
    words[WAL_UCODE_SNAP_CNT2] = 0;
    wal_pdev_ucode_stats_store(pdev->mac_id, words);

    /* Every receive-DMA source ring and the status-buffer ring hold
     * entries (head 4, tail 0): the ring checks come back clean. */
    for (uint32_t head : {0xE5943000u, 0xE5943018u, 0xE5943048u, 0xE5943050u, 0xE5943028u}) {
        hw_model::poke(head, 4);
        hw_model::poke(head + 4, 0);
    }
    const uint32_t before = resets();
    check(false);
    EXPECT_EQ(resets(), before + 1) << "unchanged progress, clean ring checks, unmoved SFM count";
    EXPECT_EQ(wal_dev_reset_last_req()->mode, WAL_RX_HANG_RESET_MODE);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_RX_HANG_REASON_RX);
    EXPECT_EQ(wal_rx_hang_mac_get(pdev->mac_id)->consec, 1u);
    check();
    EXPECT_EQ(wal_rx_hang_mac_get(pdev->mac_id)->consec, 0u);
}

TEST_F(WalRxHang, APendingSfmResetsByItsAction)
{
    const uint32_t regs = (uint32_t)pdev->whal->regs;
    hw_model::poke(regs + 0x666Cu, 0x22);
    hw_model::poke(regs + 0x9288u, 1u << 9);
    check();
    const uint32_t seq = wlan_log_mem_written();
    check();
    EXPECT_EQ(logs_since(seq, "SFM_PENDING_RXPCU (SFM_REG) detected dev_id:0x%x").size(), 1u);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, WAL_RX_HANG_SFM_RESET_MODE);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_RX_HANG_REASON_SFM_MODE6);
    wal_rx_hang_tunables_get()->sfm_action = 1;
    check();
    EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_RX_HANG_REASON_SFM);
    wal_rx_hang_tunables_get()->sfm_action = 3;
    const uint32_t before = resets();
    const uint32_t seq2 = wlan_log_mem_written();
    check();
    EXPECT_EQ(resets(), before);
    EXPECT_EQ(logs_since(seq2, "SFM_PENDING_RXPCU ignored..").size(), 1u);
    hw_model::poke(regs + 0x666Cu, 0);
    hw_model::poke(regs + 0x9288u, 0);
}

TEST_F(WalRxHang, FirmwareModeOneRunsNoCheck)
{
    const uint8_t mode = platform_get_fw_mode();
    platform_set_fw_mode(1);
    check(false);
    check(false);
    EXPECT_EQ(wal_rx_hang_state_get(pdev->mac_id)->checks, 0u);
    EXPECT_EQ(resets(), 0u);
    platform_set_fw_mode(mode);
}

}  // namespace
