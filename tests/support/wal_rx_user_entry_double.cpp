// The tests' entries into the per-user update and the uplink hook (see
// tests/support/wal_rx_user_entry_double.h).
#include "tests/support/wal_rx_user_entry_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_user.h"

namespace {

wal_rx_user_asked g_user_asked;
kora_mutex_t g_user_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked. */
class user_entry_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_rx_user_asked_forget(); }
};

const bool g_user_entry_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new user_entry_reset);
    return true;
}();

}  // namespace

void wal_rx_ppdu_user_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    kora_mutex_lock(&g_user_asked_lock);
    g_user_asked.user_updates++;
    g_user_asked.last_user = user;
    if (rec != nullptr)
        g_user_asked.last_ppdu_id = rec->ppdu_id;
    kora_mutex_unlock(&g_user_asked_lock);
    wal_rx_ppdu_user_apply(pdev, rec, user);
}

void wal_rx_uplink_ppdu_done(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed)
{
    kora_mutex_lock(&g_user_asked_lock);
    g_user_asked.ppdus_done++;
    if (relayed != nullptr)
        g_user_asked.ppdus_relayed++;
    kora_mutex_unlock(&g_user_asked_lock);
    wal_rx_uplink_ppdu_complete(pdev, rec, relayed);
}

wal_rx_user_asked wal_rx_user_asked_get(void)
{
    kora_mutex_lock(&g_user_asked_lock);
    const wal_rx_user_asked a = g_user_asked;
    kora_mutex_unlock(&g_user_asked_lock);
    return a;
}

void wal_rx_user_asked_forget(void)
{
    kora_mutex_lock(&g_user_asked_lock);
    g_user_asked = {};
    kora_mutex_unlock(&g_user_asked_lock);
}
