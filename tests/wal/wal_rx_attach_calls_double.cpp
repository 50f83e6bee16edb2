// The WAL tests' receive attach calls (see
// tests/support/wal_rx_attach_calls_double.h).
#include "tests/support/wal_rx_attach_calls_double.h"

#include <gtest/gtest.h>

#include "wal/wal_rx.h"

namespace {

// Five receive attach calls do no work here beyond counting themselves in one shared record, three
// of them also keeping their argument.
wal_rx_attach_calls_rec g_rx_attach_calls;

/* Each test starts with nothing asked, whatever the test before it ran. */
class rx_attach_calls_reset : public ::testing::EmptyTestEventListener {
    // Runs before the fixture is constructed, so calls made from SetUp still count.
    void OnTestStart(const ::testing::TestInfo &) override { g_rx_attach_calls = {}; }
};

// Static initialisation appends the listener before any test runs; gtest then owns and deletes it.
const bool g_rx_attach_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rx_attach_calls_reset);
    return true;
}();

}  // namespace

void _wal_rtt_pdev_init(wal_pdev *pdev)
{
    g_rx_attach_calls.rtt_init++;
    // Only the latest call's pointer survives, and it is never dereferenced here.
    g_rx_attach_calls.rtt_init_pdev = pdev;
}

void wal_rx_vdev_init(wal_vdev *vdev)
{
    g_rx_attach_calls.vdev_init++;
    g_rx_attach_calls.vdev_init_vdev = vdev;
}

void wal_rx_monitor_vdev_stop(wal_pdev *pdev)
{
    (void)pdev;
    g_rx_attach_calls.monitor_stop++;
}

void wal_rx_multi_vdev_update(wal_pdev *pdev)
{
    (void)pdev;
    g_rx_attach_calls.multi_vdev++;
}

void wal_rx_peer_delete_start(wal_peer *peer)
{
    g_rx_attach_calls.peer_delete_start++;
    g_rx_attach_calls.peer_delete_start_peer = peer;
}

// Points at the live record, so later calls show through it.
const wal_rx_attach_calls_rec *wal_rx_attach_calls_get(void) { return &g_rx_attach_calls; }
