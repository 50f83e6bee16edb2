// The tests' entries into the peer creation's transmit calls (see
// tests/support/wal_tx_peer_calls_double.h).
#include "tests/support/wal_tx_peer_calls_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_tx.h"

namespace {

wal_tx_peer_asked g_asked;
uint32_t g_wmm_refuse;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked and the WMM parameters had. */
class peer_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        wal_tx_peer_asked_forget();
        wal_tx_peer_wmm_alloc_refuse_with(0);
    }
};

const bool g_peer_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new peer_calls_reset);
    return true;
}();

}  // namespace

uint32_t wal_peer_assoc_tx_block(wal_peer *peer, uint32_t block)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.assoc_block++;
    g_asked.assoc_block_peer = peer;
    g_asked.assoc_block_value = block;
    kora_mutex_unlock(&g_asked_lock);
    return wal_peer_assoc_tx_block_set(peer, block);
}

void wal_peer_tx_ctrl_req(wal_peer *peer, uint32_t request, uint32_t tid_mask)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.ctrl_req++;
    g_asked.ctrl_req_peer = peer;
    g_asked.ctrl_req_request = request;
    g_asked.ctrl_req_mask = tid_mask;
    kora_mutex_unlock(&g_asked_lock);
    (void)wal_peer_tx_ctrl_req_send(peer, request, tid_mask, 1, nullptr, 0);
}

uint32_t wal_tx_peer_wmm_param_alloc(wal_peer *peer)
{
    (void)peer;
    kora_mutex_lock(&g_asked_lock);
    g_asked.wmm_alloc++;
    const uint32_t st = g_wmm_refuse;
    kora_mutex_unlock(&g_asked_lock);
    return st;
}

void wal_tx_peer_migration_msg(wal_pdev *pdev, wal_peer *peer, uint32_t value)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.migration_msg++;
    g_asked.migration_pdev = pdev;
    g_asked.migration_peer = peer;
    g_asked.migration_value = value;
    kora_mutex_unlock(&g_asked_lock);
}

void wal_tx_tid_requeue(wal_tid *tid, uint32_t reason)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.requeue++;
    g_asked.requeue_tid = tid;
    g_asked.requeue_reason = reason;
    kora_mutex_unlock(&g_asked_lock);
}

const wal_tx_peer_asked *wal_tx_peer_asked_get(void) { return &g_asked; }

void wal_tx_peer_asked_forget(void)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked = {};
    kora_mutex_unlock(&g_asked_lock);
}

void wal_tx_peer_wmm_alloc_refuse_with(uint32_t status)
{
    kora_mutex_lock(&g_asked_lock);
    g_wmm_refuse = status;
    kora_mutex_unlock(&g_asked_lock);
}
