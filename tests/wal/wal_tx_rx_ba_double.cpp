// The WAL tests' entry into a partner link's receive block-ack parameters
// (see tests/support/wal_tx_rx_ba_double.h).
#include "tests/support/wal_tx_rx_ba_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"

namespace {

wal_tx_rx_ba_asked g_rx_ba_asked;
kora_mutex_t g_rx_ba_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked. */
class rx_ba_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_rx_ba_lock);
        g_rx_ba_asked = {};
        kora_mutex_unlock(&g_rx_ba_lock);
    }
};

const bool g_rx_ba_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rx_ba_reset);
    return true;
}();

}  // namespace

void wal_tx_tid_rx_ba_params_set(wal_peer *peer, uint32_t tidno, uint32_t seq_st, uint32_t win_sz, uint32_t state)
{
    kora_mutex_lock(&g_rx_ba_lock);
    g_rx_ba_asked.calls++;
    g_rx_ba_asked.sw_peer_id = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
    g_rx_ba_asked.tidno = tidno;
    g_rx_ba_asked.seq_st = seq_st;
    g_rx_ba_asked.win_sz = win_sz;
    g_rx_ba_asked.state = state;
    kora_mutex_unlock(&g_rx_ba_lock);
}

wal_tx_rx_ba_asked wal_tx_rx_ba_asked_get(void)
{
    kora_mutex_lock(&g_rx_ba_lock);
    const wal_tx_rx_ba_asked a = g_rx_ba_asked;
    kora_mutex_unlock(&g_rx_ba_lock);
    return a;
}
