// The WAL tests' entry of a deferred multi-link receive block-ack set-up
// (see tests/support/wal_ml_ba_rx_defer_call_double.h).
#include "tests/support/wal_ml_ba_rx_defer_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/mlo_blockack.h"

namespace {

std::vector<wal_ml_ba_rx_deferred> g_deferred;
kora_mutex_t g_deferred_lock; /* zero: a free plain mutex */

/* Each test starts with no set-up kept, whatever the test before it
 * deferred. */
class rx_defer_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_deferred_lock);
        g_deferred.clear();
        kora_mutex_unlock(&g_deferred_lock);
    }
};

const bool g_rx_defer_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rx_defer_reset);
    return true;
}();

}  // namespace

void wal_ml_ba_rx_setup_defer(const wal_ml_peer *ml, uint32_t tid, uint32_t ssn, uint32_t window, uint32_t start)
{
    kora_mutex_lock(&g_deferred_lock);
    g_deferred.push_back({ml, tid, ssn, window, start});
    kora_mutex_unlock(&g_deferred_lock);
}

std::vector<wal_ml_ba_rx_deferred> wal_ml_ba_rx_deferrals(void)
{
    kora_mutex_lock(&g_deferred_lock);
    const std::vector<wal_ml_ba_rx_deferred> out = g_deferred;
    kora_mutex_unlock(&g_deferred_lock);
    return out;
}
