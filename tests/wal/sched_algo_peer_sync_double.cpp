// The WAL tests' peer synchronisation of the scheduler (see
// tests/support/sched_algo_peer_sync_double.h).
#include "tests/support/sched_algo_peer_sync_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo.h"

namespace {

sched_algo_peer_sync_rec g_peer_sync;

/* Each test starts with nothing asked, whatever the test before it ran. */
class peer_sync_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_peer_sync = {}; }
};

const bool g_peer_sync_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new peer_sync_reset);
    return true;
}();

}  // namespace

void sched_algo_peer_sync(uint32_t thread, wal_peer *peer, sched_algo_sync_done_t done, void *ctx, uint32_t remove)
{
    g_peer_sync.count++;
    g_peer_sync.thread = thread;
    g_peer_sync.peer = peer;
    g_peer_sync.remove = remove;
    if (done != nullptr)
        done(ctx);
}

const sched_algo_peer_sync_rec *sched_algo_peer_sync_get(void) { return &g_peer_sync; }
