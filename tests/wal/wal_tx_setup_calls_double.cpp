// The WAL tests' entries into the transmit path's calls without work (see
// tests/support/wal_tx_setup_calls_double.h).
#include "tests/support/wal_tx_setup_calls_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_tx.h"

namespace {

wal_tx_setup_asked g_asked;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked. */
class setup_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_tx_setup_asked_forget(); }
};

const bool g_setup_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new setup_calls_reset);
    return true;
}();

/* Runs f on the record under its lock. */
template <class F>
void note(F f)
{
    kora_mutex_lock(&g_asked_lock);
    f(g_asked);
    kora_mutex_unlock(&g_asked_lock);
}

void note_vdev(uint32_t call, wal_vdev *vdev)
{
    note([&](wal_tx_setup_asked &a) {
        a.vdev_count[call]++;
        a.vdev_last[call] = vdev;
    });
}

}  // namespace

void wal_tx_queue_init(wal_pdev *pdev, uint32_t queue)
{
    note([&](wal_tx_setup_asked &a) {
        if (queue < 32)
            a.queue_mask |= 1u << queue;
        a.pdev = pdev;
    });
}

void wal_tx_stats_init(wal_pdev *pdev)
{
    note([&](wal_tx_setup_asked &a) {
        a.stats_init++;
        a.pdev = pdev;
    });
}

void wal_tx_pdev_hook(wal_pdev *pdev)
{
    note([&](wal_tx_setup_asked &a) {
        a.pdev_hook++;
        a.pdev = pdev;
    });
}

void wal_tx_pdev_init(wal_pdev *pdev)
{
    note([&](wal_tx_setup_asked &a) {
        a.pdev_init++;
        a.pdev = pdev;
    });
}

void wal_tx_vdev_cc_init(wal_vdev *vdev) { note_vdev(WAL_TX_SETUP_VDEV_CC_INIT, vdev); }

void wal_tx_vdev_tid_init(wal_vdev *vdev) { note_vdev(WAL_TX_SETUP_VDEV_TID_INIT, vdev); }

void wal_tx_vdev_teardown(wal_vdev *vdev) { note_vdev(WAL_TX_SETUP_VDEV_TEARDOWN, vdev); }

void wal_tx_vdev_queue_release(wal_vdev *vdev) { note_vdev(WAL_TX_SETUP_VDEV_QUEUE_RELEASE, vdev); }

uint32_t wal_tx_pdev_txq_check(wal_pdev *pdev)
{
    (void)pdev;
    note([](wal_tx_setup_asked &a) { a.txq_check++; });
    return 0;
}

void wal_tx_flow_list_add(wal_pdev *pdev, wal_tcl_flow *flow)
{
    (void)pdev;
    note([&](wal_tx_setup_asked &a) {
        a.flow_add++;
        a.last_flow = flow;
    });
}

void wal_tx_flow_list_remove(wal_pdev *pdev, wal_tcl_flow *flow)
{
    (void)pdev;
    note([&](wal_tx_setup_asked &a) {
        a.flow_remove++;
        a.last_flow = flow;
    });
}

int32_t wal_tx_flow_flush(wal_pdev *pdev, wal_tcl_flow *flow)
{
    (void)pdev;
    note([&](wal_tx_setup_asked &a) {
        a.flow_flush++;
        a.last_flow = flow;
    });
    return 0;
}

void wal_tx_hw_msduq_tickle(uint32_t hw_msduq, uint32_t timestamp)
{
    note([&](wal_tx_setup_asked &a) {
        a.tickle++;
        a.tickle_msduq = hw_msduq;
        a.tickle_stamp = timestamp;
    });
}

wal_tx_setup_asked wal_tx_setup_asked_get(void)
{
    kora_mutex_lock(&g_asked_lock);
    const wal_tx_setup_asked a = g_asked;
    kora_mutex_unlock(&g_asked_lock);
    return a;
}

void wal_tx_setup_asked_forget(void)
{
    note([](wal_tx_setup_asked &a) { a = {}; });
}
