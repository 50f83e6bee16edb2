// The tests' entries into the vdev pause and unpause (see
// tests/support/wal_vdev_tx_pause_double.h).
#include "tests/support/wal_vdev_tx_pause_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_connection_pause.h"

namespace {

wal_vdev_tx_pause_asked g_asked;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class vdev_pause_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_vdev_tx_pause_asked_forget(); }
};

const bool g_vdev_pause_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new vdev_pause_reset);
    return true;
}();

}  // namespace

uint32_t wal_vdev_tx_pause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    const uint32_t st = wal_vdev_tx_pause_run(vdev, module_id, cb, cookie);
    if (st != WAL_TX_PAUSE_E_INVAL) {
        kora_mutex_lock(&g_asked_lock);
        g_asked.pauses++;
        g_asked.last_module = module_id;
        g_asked.last_cookie = cookie;
        g_asked.last_had_cb = cb != nullptr;
        kora_mutex_unlock(&g_asked_lock);
    }
    return st;
}

uint32_t wal_vdev_tx_unpause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    const uint32_t st = wal_vdev_tx_unpause_run(vdev, module_id, cb, cookie);
    if (st != WAL_TX_PAUSE_E_INVAL) {
        kora_mutex_lock(&g_asked_lock);
        g_asked.unpauses++;
        g_asked.last_module = module_id;
        g_asked.last_had_cb = cb != nullptr;
        kora_mutex_unlock(&g_asked_lock);
    }
    return st;
}

const wal_vdev_tx_pause_asked *wal_vdev_tx_pause_asked_get(void) { return &g_asked; }

void wal_vdev_tx_pause_asked_forget(void)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked = {};
    kora_mutex_unlock(&g_asked_lock);
}
