// The WAL tests' entry of a removed peer's uplink-list clean-up (see
// tests/support/wal_rx_ul_remove_entry_double.h).
#include "tests/support/wal_rx_ul_remove_entry_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_rx_ul_trig.h"

namespace {

wal_rx_ul_remove_asked g_asked;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class ul_remove_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_asked_lock);
        g_asked = {};
        kora_mutex_unlock(&g_asked_lock);
    }
};

const bool g_ul_remove_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ul_remove_reset);
    return true;
}();

}  // namespace

void wal_rx_ul_peer_list_remove(wal_peer *peer)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.calls++;
    g_asked.last = peer;
    kora_mutex_unlock(&g_asked_lock);
    wal_rx_ul_peer_list_unlink(peer);
}

const wal_rx_ul_remove_asked *wal_rx_ul_remove_asked_get(void) { return &g_asked; }
