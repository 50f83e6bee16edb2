// The WAL tests' receive calls whose rings are not modelled (see
// tests/support/wal_rx_ring_calls_double.h).
#include "tests/support/wal_rx_ring_calls_double.h"

#include <gtest/gtest.h>

#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"

namespace {

wal_rx_ring_calls_rec g_rx_ring_calls;

/* Each test starts with nothing asked, whatever the test before it ran. */
class rx_ring_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_rx_ring_calls = {}; }
};

const bool g_rx_ring_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rx_ring_calls_reset);
    return true;
}();

}  // namespace

void wal_rx_ring2_start(wal_rx_src_ring *ring, uint32_t meet)
{
    g_rx_ring_calls.ring2_starts++;
    if (meet != 0 && ring != nullptr && ring->owner != nullptr)
        kora_barrier_wait(&ring->owner->barrier.barrier);
}

void wal_rx_ring_cb_reset(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    g_rx_ring_calls.refills++;
}

void wal_rx_recovery_dispatch(wal_pdev *pdev, uint32_t step)
{
    g_rx_ring_calls.recovery_calls++;
    g_rx_ring_calls.recovery_last_step = step;
    g_rx_ring_calls.recovery_last_mac = pdev != nullptr ? pdev->mac_id : 0xFFFFFFFFu;
}

const wal_rx_ring_calls_rec *wal_rx_ring_calls_get(void) { return &g_rx_ring_calls; }
