// The coex owner thread: a deferred call entered on another WLAN thread is
// posted to the WAL thread of MAC 0's pdev as message 11 and runs there
// once; without a coex MAC it runs in place on its caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "types/wal_channel.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"

namespace {

constexpr uint32_t kRunMsg = 150;    /* the test's own call onto the transmit thread */
constexpr uint32_t kBarrierTx = 151; /* the transmit thread passes a barrier on ... */
constexpr uint32_t kBarrierRt = 152; /* ... to the owner, behind what it posted there */
constexpr uint32_t kRunCts = 153;    /* the policy's CTS completion on the transmit thread */
alignas(64) uint8_t g_arena0[64 * 1024];
wal_pdev g_pdev0;

void run_slot_guard(void *, uint64_t, uint32_t, uint32_t) { wal_coex_bt_slot_guard(0); }
/* The WLAN policy's CTS completion entered on the calling thread. */
uint32_t g_cts_posted;
void run_cts_done(void *, uint64_t, uint32_t, uint32_t)
{
    const bool posted = wlan_coex_defer_cts2s_done(0, 0);
    if (!posted)
        wlan_coex_cts2s_done(nullptr, 0);
    __atomic_store_n(&g_cts_posted, posted ? 1u : 0u, __ATOMIC_RELEASE);
}
uint32_t g_barrier;
void barrier_rt(void *, uint64_t, uint32_t, uint32_t) { __atomic_store_n(&g_barrier, 1u, __ATOMIC_RELEASE); }
void barrier_tx(void *, uint64_t, uint32_t, uint32_t)
{
    cmnos_thread_msg_send(cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0), kBarrierRt, 0, 0, 0, 0);
}

class CoexOwner : public thr_test::Threads {
protected:
    void SetUp() override
    {
        thr_test::Threads::SetUp();
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        /* The records are laid afresh in this test's arenas, whatever an
         * earlier test left the pointers at. */
        whal_coex_forget();
        whal_mci_state_alloc();
        whal_pta_stats_alloc();
        whal_coex_attach();
        def(WLAN_THREAD_ID_RT0, "WLAN RT0");
        def(WLAN_THREAD_ID_TX_DE, "WLAN_TX_DE");
        start();
        wlan_coex_module_init();
        wal_channel ch{};
        ch.mhz = 2437;
        ch.band = WAL_CHAN_BAND_2G;
        wal_coex_attach(nullptr, &ch);
        cmnos_thread_msg_handler_set(kRunMsg, run_slot_guard, nullptr);
        cmnos_thread_msg_handler_set(kRunCts, run_cts_done, nullptr);
        cmnos_thread_msg_handler_set(kBarrierTx, barrier_tx, nullptr);
        cmnos_thread_msg_handler_set(kBarrierRt, barrier_rt, nullptr);
        g_pdev0 = wal_pdev{};
        g_pdev0.owner = cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
        soc = wal_soc_get();
        saved_pdevs = soc->num_pdevs;
        saved_pdev0 = soc->pdevs[0];
        soc->num_pdevs = 1;
        soc->pdevs[0] = &g_pdev0;
    }
    void TearDown() override
    {
        soc->num_pdevs = saved_pdevs;
        soc->pdevs[0] = saved_pdev0;
        wal_coex_engine_forget();
        whal_coex_forget();
        thr_test::Threads::TearDown();
    }
    /* Runs the slot guard on the transmit thread, then passes a barrier
     * through the transmit thread to the owner: once it arrives, every
     * call the transmit thread posted to the owner has run. */
    uint32_t from_tx_thread()
    {
        const uint32_t before = wal_coex_slot_guard_runs();
        cmnos_thread_blk *tx = cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE);
        __atomic_store_n(&g_barrier, 0u, __ATOMIC_RELEASE);
        EXPECT_EQ(cmnos_thread_msg_send(tx, kRunMsg, 0, 0, 0, 0), 1u);
        EXPECT_EQ(cmnos_thread_msg_send(tx, kBarrierTx, 0, 0, 0, 0), 1u);
        for (int i = 0; i < 5000 && __atomic_load_n(&g_barrier, __ATOMIC_ACQUIRE) == 0; i++)
            usleep(1000);
        EXPECT_EQ(__atomic_load_n(&g_barrier, __ATOMIC_ACQUIRE), 1u);
        return wal_coex_slot_guard_runs() - before;
    }

    wal_soc *soc = nullptr;
    uint32_t saved_pdevs = 0;
    wal_pdev *saved_pdev0 = nullptr;
};

TEST_F(CoexOwner, ACallFromTheTransmitThreadRunsOnceOnTheOwnerThread)
{
    whal_coex_cfg_get()->coex_mac = 0;
    ASSERT_EQ(wal_coex_owner_thread(0), cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0));
    EXPECT_EQ(from_tx_thread(), 1u);
    EXPECT_EQ(wal_coex_slot_guard_thread(), WLAN_THREAD_ID_RT0);
}

TEST_F(CoexOwner, ThePolicysCtsCompletionOnTheTransmitThreadRunsOnTheOwnerAsMessage12)
{
    whal_coex_cfg_get()->coex_mac = 0;
    const uint32_t before = wlan_coex_cts2s_get()->completed;
    cmnos_thread_blk *tx = cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE);
    __atomic_store_n(&g_barrier, 0u, __ATOMIC_RELEASE);
    EXPECT_EQ(cmnos_thread_msg_send(tx, kRunCts, 0, 0, 0, 0), 1u);
    EXPECT_EQ(cmnos_thread_msg_send(tx, kBarrierTx, 0, 0, 0, 0), 1u);
    for (int i = 0; i < 5000 && __atomic_load_n(&g_barrier, __ATOMIC_ACQUIRE) == 0; i++)
        usleep(1000);
    EXPECT_EQ(__atomic_load_n(&g_barrier, __ATOMIC_ACQUIRE), 1u);
    EXPECT_EQ(__atomic_load_n(&g_cts_posted, __ATOMIC_ACQUIRE), 1u) << "posted, not run in place";
    EXPECT_EQ(wlan_coex_cts2s_get()->completed, before + 1) << "run once on the owner";
}

TEST_F(CoexOwner, WithoutACoexMacTheCallRunsInPlace)
{
    whal_coex_cfg_get()->coex_mac = 0xFF;
    EXPECT_EQ(wal_coex_owner_thread(0), nullptr);
    EXPECT_EQ(from_tx_thread(), 1u);
    EXPECT_EQ(wal_coex_slot_guard_thread(), WLAN_THREAD_ID_TX_DE);
}

}  // namespace
