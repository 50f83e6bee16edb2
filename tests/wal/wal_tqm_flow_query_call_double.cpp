// The WAL tests' entry of a peer's flow query to the TQM (see
// tests/support/wal_tqm_flow_query_call_double.h).
#include "tests/support/wal_tqm_flow_query_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_tqm.h"

namespace {

wal_tqm_flow_query_asked g_flow_asked;
kora_mutex_t g_flow_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class flow_query_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_flow_asked_lock);
        g_flow_asked = {};
        kora_mutex_unlock(&g_flow_asked_lock);
    }
};

const bool g_flow_query_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new flow_query_reset);
    return true;
}();

}  // namespace

void wal_tqm_peer_flow_query(wal_pdev *pdev, uint32_t sched_ctx, uint32_t sw_peer_id)
{
    kora_mutex_lock(&g_flow_asked_lock);
    g_flow_asked.count++;
    g_flow_asked.pdev = pdev;
    g_flow_asked.sched_ctx = sched_ctx;
    g_flow_asked.sw_peer_id = sw_peer_id;
    kora_mutex_unlock(&g_flow_asked_lock);
}

const wal_tqm_flow_query_asked *wal_tqm_flow_query_asked_get(void) { return &g_flow_asked; }
