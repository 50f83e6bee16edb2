// The WAL tests' notice to a multi-link peer's partner links that a link's
// transmit headers were updated (see
// tests/support/wal_ml_hdr_notify_call_double.h).
#include "tests/support/wal_ml_hdr_notify_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_peer.h"

namespace {

wal_ml_hdr_notified g_notified;
kora_mutex_t g_lock; /* zero: a free plain mutex */

class hdr_notify_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_lock);
        g_notified = {};
        kora_mutex_unlock(&g_lock);
    }
};

const bool g_hdr_notify_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new hdr_notify_reset);
    return true;
}();

}  // namespace

void wal_ml_peer_hdr_update_partner_notify(wal_peer *peer)
{
    kora_mutex_lock(&g_lock);
    g_notified.count++;
    g_notified.sw_peer_id = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
    kora_mutex_unlock(&g_lock);
}

wal_ml_hdr_notified wal_ml_hdr_notified_get(void)
{
    kora_mutex_lock(&g_lock);
    const wal_ml_hdr_notified n = g_notified;
    kora_mutex_unlock(&g_lock);
    return n;
}
