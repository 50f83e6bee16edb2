// The WAL tests' entries of the deletion sequence's continuation and the
// peer's receive clean-up (see tests/support/wal_peer_del_calls_double.h).
#include "tests/support/wal_peer_del_calls_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_peer.h"

namespace {

wal_peer_del_asked g_asked;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class del_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_asked_lock);
        g_asked = {};
        kora_mutex_unlock(&g_asked_lock);
    }
};

const bool g_del_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new del_calls_reset);
    return true;
}();

}  // namespace

void wal_vdev_delete_peers_next(wal_vdev *vdev, uint32_t stage)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.next_calls++;
    g_asked.next_vdev = vdev;
    g_asked.next_stage = stage;
    kora_mutex_unlock(&g_asked_lock);
}

void wal_peer_rx_cleanup(wal_peer *peer, uint32_t code)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.cleanup_calls++;
    g_asked.cleanup_peer = peer;
    g_asked.cleanup_code = code;
    kora_mutex_unlock(&g_asked_lock);
}

const wal_peer_del_asked *wal_peer_del_asked_get(void) { return &g_asked; }
