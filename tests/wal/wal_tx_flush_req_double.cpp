// The WAL tests' entry into the flushes of one TID (see
// tests/support/wal_tx_flush_req_double.h).
#include "tests/support/wal_tx_flush_req_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_tx_flush.h"

namespace {

wal_tx_flush_req_asked g_flush_reqs;
kora_mutex_t g_flush_reqs_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class flush_req_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_flush_reqs_lock);
        g_flush_reqs = {};
        kora_mutex_unlock(&g_flush_reqs_lock);
    }
};

const bool g_flush_req_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new flush_req_reset);
    return true;
}();

}  // namespace

uint32_t wal_peer_tid_flush_req(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg)
{
    if (tid != nullptr) {
        kora_mutex_lock(&g_flush_reqs_lock);
        g_flush_reqs.count++;
        g_flush_reqs.tid = tid;
        g_flush_reqs.reason = reason;
        kora_mutex_unlock(&g_flush_reqs_lock);
    }
    return wal_peer_tid_flush_request(pdev, tid, reason, arg);
}

const wal_tx_flush_req_asked *wal_tx_flush_req_asked_get(void) { return &g_flush_reqs; }
