/*
 * Multi-link messages inside one image on the running consumer threads: a
 * chip with two links (hardware links 0 and 2), each served by a pdev of
 * this image.  The producer set-up of both links builds rings inside the
 * chip (transport 1); the consumer set-up of link 0 binds each kind's
 * wake-up signal of its thread to the ring of link 2 towards it; one
 * message of each kind sent on link 2's rings wakes the thread with the
 * signal, and the thread's drain dispatches it there with the bytes sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

alignas(64) uint8_t g_chan_mem[1u << 20];

class MloIpcThreads : public thr_test::Threads {
protected:
    void SetUp() override
    {
        thr_test::Threads::SetUp();
        saved_ = *wal_soc_get();
        cmnos_allocram_arena_set(13, g_chan_mem, 64u << 10, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(
            14, g_chan_mem + (64u << 10), sizeof(g_chan_mem) - (64u << 10), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_chan_mem, sizeof(g_chan_mem));
        wal_mlo_ipc_reset();
        /* The messages reach handlers that look their peers up: no peer
         * state of an earlier test is found. */
        wal_peer_state_reset();
        wal_soc *soc = wal_soc_get();
        soc->mlo_flags = WAL_MLO_F_SUPPORTED;
        memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
        memset(soc->mlo_link_state, 0, sizeof(soc->mlo_link_state));
        soc->mlo_link_chip[0] = 0;
        soc->mlo_link_chip[2] = 0;
        whal_a_.hw_link_id = 0;
        whal_b_.hw_link_id = 2;
        whal_b_.mac_id = 1;
        a_.mac_id = 0;
        a_.whal = &whal_a_;
        a_.soc = soc;
        b_.mac_id = 1;
        b_.whal = &whal_b_;
        b_.soc = soc;
        soc->pdevs[0] = &a_;
        soc->pdevs[1] = &b_;
        soc->num_pdevs = 2;
    }
    void TearDown() override
    {
        thr_test::Threads::TearDown();
        wal_mlo_ipc_reset();
        *wal_soc_get() = saved_;
        platform_mem_region_reset();
    }

    wal_soc saved_{};
    whal_dev whal_a_{}, whal_b_{};
    wal_pdev a_{}, b_{};
};

TEST_F(MloIpcThreads, EachKindArrivesOnItsThreadThroughItsSignal)
{
    struct row {
        uint32_t kind, thread, signal;
        const char *name;
        uint8_t type;
    } rows[] = {{0, WLAN_THREAD_ID_SCHED0, 16, "WLAN_SCHED0", 10},
                {1, WLAN_THREAD_ID_RT0, 30, "WLAN RT0", 49},
                {2, WLAN_THREAD_ID_BE, 17, "WLAN BE", 65},
                {3, WLAN_THREAD_ID_TX_DE, 13, "WLAN_TX_DE", 61}};
    for (const row &r : rows)
        def(r.thread, r.name).own = {{r.signal, wal_mlo_consumer_drain, nullptr}};
    start();

    wal_soc *soc = wal_soc_get();
    wal_mlo_producer_sw_ipc_init(soc, &b_);
    wal_mlo_producer_sw_ipc_init(soc, &a_);
    ASSERT_EQ(wal_mlo_own_link(), 0u);
    wal_mlo_consumer_sw_ipc_init(&a_);
    soc->mlo_flags |= WAL_MLO_F_RX_READY;

    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_mlo_ipc_desc *c = wal_mlo_ipc_chan_get(&b_, r.kind, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->transport, WAL_MLO_IPC_XPORT_LOCAL);
        EXPECT_EQ(a_.ipc_cons[r.kind][2], c);
        const uint32_t n = wal_mlo_ipc_slot_bytes(r.kind);
        wal_mlo_ipc_msg msg = {};
        uint8_t *m = msg.bytes;
        m[0] = r.type;
        m[1] = 1u << 0;
        m[2] = 2;
        for (uint32_t i = 4; i < n; i++)
            m[i] = (uint8_t)(i * 3 + r.kind);
        ASSERT_EQ(wal_mlo_ipc_send(c, &msg), WAL_MLO_IPC_OK);
        const wal_mlo_ipc_rx_rec *rx = wal_mlo_ipc_rx_get(r.kind);
        for (int i = 0; i < 20000 && __atomic_load_n(&rx->count, __ATOMIC_ACQUIRE) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(__atomic_load_n(&rx->count, __ATOMIC_ACQUIRE), 1u);
        EXPECT_EQ(rx->last_thread, r.thread);
        EXPECT_STREQ(cmnos_thread_get_by_id(rx->last_thread)->name, r.name);
        ASSERT_EQ(rx->last_len, n);
        EXPECT_EQ(memcmp(rx->last, m, n), 0);
    }
}

}  // namespace
