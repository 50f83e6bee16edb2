// The tests' entry of a peer parameter's hand-on (see
// tests/support/wal_peer_param_call_double.h).
#include "tests/support/wal_peer_param_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_peer_mgmt.h"

namespace {

wal_peer_param_asked g_param_asked;
kora_mutex_t g_param_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing handed, whatever the test before it ran. */
class param_asked_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_param_asked_lock);
        g_param_asked = {};
        kora_mutex_unlock(&g_param_asked_lock);
    }
};

const bool g_param_asked_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new param_asked_reset);
    return true;
}();

}  // namespace

void wal_peer_param_handed(wal_peer *peer, uint32_t id, uint32_t value, uint32_t extra)
{
    kora_mutex_lock(&g_param_asked_lock);
    g_param_asked.count++;
    g_param_asked.peer = peer;
    g_param_asked.id = id;
    g_param_asked.value = value;
    g_param_asked.extra = extra;
    if (id < WAL_PEER_PARAM_ASKED_IDS) {
        g_param_asked.count_of[id]++;
        g_param_asked.value_of[id] = value;
    }
    kora_mutex_unlock(&g_param_asked_lock);
}

const wal_peer_param_asked *wal_peer_param_asked_get(void) { return &g_param_asked; }
