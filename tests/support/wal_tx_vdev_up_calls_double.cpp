// The tests' entries into the vdev up's and stop's transmit calls (see
// tests/support/wal_tx_vdev_up_calls_double.h).
#include "tests/support/wal_tx_vdev_up_calls_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_tx.h"

namespace {

wal_tx_vdev_up_asked g_up_asked;
kora_mutex_t g_up_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked. */
class vdev_up_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_tx_vdev_up_asked_forget(); }
};

const bool g_vdev_up_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new vdev_up_calls_reset);
    return true;
}();

}  // namespace

void wal_connection_unpause_all(wal_vdev *vdev)
{
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked.unpause++;
    g_up_asked.unpause_vdev = vdev;
    kora_mutex_unlock(&g_up_asked_lock);
    wal_tx_pause_vdev_reset_post(vdev);
}

void wal_vdev_set_non_data_rc_pdg_notify(wal_vdev *vdev, uint32_t rate)
{
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked.non_data_rc++;
    g_up_asked.non_data_rc_rate = rate;
    kora_mutex_unlock(&g_up_asked_lock);
    wal_vdev_non_data_rc_store(vdev, rate);
}

void wal_tx_omi_config(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b)
{
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked.omi++;
    g_up_asked.omi_kind = kind;
    kora_mutex_unlock(&g_up_asked_lock);
    wal_tx_omi_set(peer, pdev, kind, a, b);
}

void wal_tx_wmm_param_enable(wal_pdev *pdev, uint32_t on)
{
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked.wmm++;
    g_up_asked.wmm_on = on;
    kora_mutex_unlock(&g_up_asked_lock);
    wal_tx_wmm_param_apply(pdev, on);
}

void wal_vdev_wifiradar_notify(wal_pdev *pdev, uint32_t up)
{
    (void)pdev;
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked.radar++;
    g_up_asked.radar_up = up;
    kora_mutex_unlock(&g_up_asked_lock);
}

wal_tx_vdev_up_asked wal_tx_vdev_up_asked_get(void)
{
    kora_mutex_lock(&g_up_asked_lock);
    const wal_tx_vdev_up_asked a = g_up_asked;
    kora_mutex_unlock(&g_up_asked_lock);
    return a;
}

void wal_tx_vdev_up_asked_forget(void)
{
    kora_mutex_lock(&g_up_asked_lock);
    g_up_asked = {};
    kora_mutex_unlock(&g_up_asked_lock);
}
