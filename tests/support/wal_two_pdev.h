/*
 * A soc with two pdevs (MAC 0 from the soc attach, MAC 1 attached after
 * it) and the real WLAN threads that serve a move between them: "WLAN RT0"
 * (on which the test runs the moves), "WLAN BE", "WLAN_TX_DE", row 5's
 * "WLAN_OFFLOADS", "WLAN TAC0" and "WLAN_SCHED0", each with the WAL's
 * handlers of the moves' messages and the scheduler's request and reply
 * messages.
 *
 * The WHAL of this build drives one MAC: pdev 1 is pdev 0's record made
 * MAC 1 (its own vdev table, slot maps, event list, migration state and
 * valid-peer bitmap, and a MAC handle on MAC 1's register window that
 * takes MAC 0's register lock); the transmit, receive and scheduler
 * contexts are pdev 0's.
 * Peers are laid by hand on a vdev and in the slot table (peer()).
 *
 * The fixture runs on the virtual clock, which on_rt0() moves only while
 * every thread of the image waits: the moves' bounded waits expire on
 * firmware time, so a host that is slow to run a thread costs no
 * timed-out wait, and TSFs counted on the clock move only with the time
 * the image spends.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_req.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/support/conn_pause_rig.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_soc_env.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_migrate_testing.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_thread.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_migrate_testing.h"

namespace wal_test {

/* MAC 1's register window. */
constexpr uintptr_t kMac1Regs = 0xE5AC0000u;

/* A peer laid by hand: its record, queue-cache entry, data and extension. */
struct hand_peer {
    wal_peer peer{};
    qcache_peer entry{};
    alignas(8) uint8_t data[WAL_PEER_DATA_BYTES] = {};
    alignas(8) uint8_t ext[WAL_PEER_EXT_BYTES] = {};
};

class TwoPdevTest : public thr_test::Threads, protected soc_env {
protected:
    static constexpr uint32_t kRunBit = 9;
    /* The clock's step, and the longest a settle may take (real time or
     * processor time) before the clock moves anyway. */
    static constexpr uint32_t kClockStepUs = 1000;
    static constexpr uint64_t kSettleNs = 10ull * 1000 * 1000 * 1000;
    static constexpr uint32_t kRt0 = 1, kBe = 2, kTxDe = 3, kOffloads = 5, kTac0 = 6, kSched0 = 8;

    void SetUp() override
    {
        clock_was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        Threads::SetUp();
        soc_prepare();
        /* The soc's tables the hardware finds by bus address (the TCL's
         * search table among them) lie in the soc arena: it is the mapped
         * region for the test, whatever an earlier test left there. */
        saved_slot8_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        /* MAC 0's WHAL context outlives the soc: what a test sets in it goes
         * back at the end. */
        whal_link_ = pdev->whal->hw_link_id;
        clone_pdev();
        soc->pdevs[1] = pdev1;
        soc->num_pdevs = 2;
        pdevs[0] = pdev;
        pdevs[1] = pdev1;
        wal_vdev_migrate_state_reset();
        wal_peer_migrate_state_reset();
        wal_rt_thread_rows_reset();
        /* The receive suspend answers what a test scripts, nothing else runs. */
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 0};
        run_row_init();
        for (uint32_t id :
             {WAL_VDEV_MIGRATE_MSG_ID, WAL_VDEV_MIGRATE_SYNC_MSG_ID, WAL_PEER_MIGRATE_MSG_ID, WAL_VDEV_EVT_MSG_ID})
            cmnos_thread_msg_fn_set(id, wal_thread_msg_handler_get(id), nullptr);
        for (uint32_t id : {SCHED_REQ_MSG_ID, SCHED_REQ_REPLY_MSG_ID})
            cmnos_thread_msg_fn_set(id, sched_thread_msg_handler_get(id), nullptr);
        def(kRt0, "WLAN RT0").own.push_back({kRunBit, run_row, nullptr});
        def(kBe, "WLAN BE");
        def(kTxDe, "WLAN_TX_DE");
        def(kOffloads, "WLAN_OFFLOADS");
        def(kTac0, "WLAN TAC0");
        def(kSched0, "WLAN_SCHED0");
        /* Room for the vdev events "WLAN RT0" posts to itself. */
        for (uint32_t id : {kRt0, kBe, kTxDe, kOffloads, kTac0, kSched0}) {
            thr_test::g_defs[id].main_msgs = 64;
            thr_test::g_defs[id].self_bytes = 1024;
        }
        start();
    }
    void TearDown() override
    {
        Threads::TearDown();
        peers_.clear();
        if (pdev != nullptr && pdev->whal != nullptr)
            pdev->whal->hw_link_id = whal_link_;
        soc_restore();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_slot8_);
        kora_sim::set_virtual_clock(clock_was_virtual_);
    }

    /* Runs fn on "WLAN RT0", where the WLAN layer asks for the moves, and
     * plays the clock meanwhile: firmware time moves by a step only once
     * every thread of the image waits. */
    void on_rt0(std::function<void()> fn)
    {
        g_run_fn = std::move(fn);
        cmnos_thread_signal_raise(cmnos_thread_get_by_id(kRt0)->sig, kRunBit);
        while (kora_sem_try_down(&g_run_done) != KORA_EOK) {
            (void)kora_sim::settle(kSettleNs, kSettleNs);
            if (kora_sem_try_down(&g_run_done) == KORA_EOK)
                return;
            kora_sim::advance_ticks(kora_us_to_ticks(kClockStepUs));
        }
    }

    /* Vdev id of type on p (defer: its address registered only when asked). */
    wal_vdev *vdev(wal_pdev *p, uint32_t id, uint32_t type, uint32_t defer = 0)
    {
        wal_vdev *v = nullptr;
        const uint8_t mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, (uint8_t)id};
        EXPECT_EQ(wal_vdev_attach_ex(p, &v, mac, type, id, 0, defer), 0u);
        if (v != nullptr)
            v->bss->chan_freq = 5180;
        return v;
    }
    /* Peer sw_peer_id id of v (type_flags tf), in v's peer list and valid
     * on v's pdev. */
    wal_peer *peer(wal_vdev *v, uint16_t id, uint32_t tf = 0)
    {
        peers_.push_back(std::make_unique<hand_peer>());
        hand_peer &h = *peers_.back();
        h.peer.sw_peer_id = id;
        h.peer.vdev = v;
        h.peer.pdev = v->pdev;
        h.peer.ext = h.ext;
        h.peer.pdev_sta_slot = WAL_PEER_STA_SLOT_NONE;
        h.peer.notify_half = WAL_PEER_NOTIFY_HALF_NONE;
        kora_rmutex_init(&h.peer.lock);
        kora_rmutex_init(&h.peer.locks[WAL_PEER_NOTIFY_LOCK]);
        h.entry.type_flags = tf;
        h.entry.location = v->pdev->mac_id;
        conn_pause_rig::peer_slot(&h.peer, &h.entry, h.data);
        h.peer.next = v->peer_head;
        v->peer_head = &h.peer;
        wal_peer_pdev_attach(v->pdev, &h.peer);
        return &h.peer;
    }
    void clone_pdev()
    {
        pdev1 = &pdev1_rec_;
        *pdev1 = *pdev;
        whal1_ = *pdev->whal;
        whal1_.regs = kMac1Regs;
        pdev1->whal = &whal1_;
        pdev1->mac_id = 1;
        pdev1->vdev_table = table1_;
        pdev1->vdev_list_head = nullptr;
        pdev1->vdev_list_tail = nullptr;
        pdev1->evt_list = nullptr;
        pdev1->evt_list_tail = nullptr;
        pdev1->evt_union_mask = 0;
        /* MAC 1 transmits through no context of its own: its stop has
         * nothing to wait for. */
        pdev1->tx_ctx = nullptr;
        memset(pdev1->vdev_up_cnt, 0, sizeof(pdev1->vdev_up_cnt));
        pdev1->vdev_up_total = 0;
        kora_mutex_init(&pdev1->pdev_lock);
        wal_concurrency_pdev_init(pdev1);
        pdev1->mig_state = WAL_PDEV_MIG_IDLE;
        pdev1->mig_flags = pdev1->mig_tx_flags = pdev1->mig_busy = 0;
        pdev1->peer_sta_slots = 0;
        kora_sem_init(&pdev1->mig_signal, 0);
        wal_pdev_peer_state *ps = wal_pdev_peer_state_get(1);
        ps->pdev = pdev1;
        ps->pdev_peer_bitmap = bitmap1_;
    }
    qcache_peer *entry(const wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    /* The peer's bit in the pdev's valid sw_peer_id bitmap. */
    static bool valid_on(const wal_pdev *p, const wal_peer *peer)
    {
        const uint64_t *bm = wal_pdev_peer_state_get(p->mac_id)->pdev_peer_bitmap;
        return bm != nullptr && (bm[peer->sw_peer_id / 64] >> (peer->sw_peer_id % 64) & 1u) != 0;
    }

    wal_pdev pdev1_rec_{};
    whal_dev whal1_{};
    void *table1_[8] = {};
    alignas(8) uint64_t bitmap1_[8] = {};
    wal_pdev *pdev1 = nullptr;
    wal_pdev *pdevs[2] = {};
    std::vector<std::unique_ptr<hand_peer>> peers_;
    uint8_t whal_link_ = 0;
    bool clock_was_virtual_ = false;
    mem_region saved_slot8_{};
};

}  // namespace wal_test
