// The tests' entry of a PHY parameter change the peer's key parameters
// follow (see tests/support/wal_peer_key_params_call_double.h).
#include "tests/support/wal_peer_key_params_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"

namespace {

wal_peer_key_params_asked g_key_params_asked;
kora_mutex_t g_key_params_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class key_params_asked_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_key_params_asked_lock);
        g_key_params_asked = {};
        kora_mutex_unlock(&g_key_params_asked_lock);
    }
};

const bool g_key_params_asked_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new key_params_asked_reset);
    return true;
}();

}  // namespace

void wal_peer_set_key_params(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    kora_mutex_lock(&g_key_params_asked_lock);
    g_key_params_asked.count++;
    g_key_params_asked.sw_peer_id = peer->sw_peer_id;
    kora_mutex_unlock(&g_key_params_asked_lock);
}

const wal_peer_key_params_asked *wal_peer_key_params_asked_get(void) { return &g_key_params_asked; }
