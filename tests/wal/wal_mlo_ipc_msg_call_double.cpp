// The WAL tests' entry of a message the multi-link layer took (see
// tests/support/wal_mlo_ipc_msg_call_double.h).
#include "tests/support/wal_mlo_ipc_msg_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/ar_wal_mlo_ipc.h"

namespace {

wal_mlo_ipc_seen g_seen[WAL_MLO_MSG_TYPES];
kora_mutex_t g_seen_lock; /* zero: a free plain mutex */

class seen_reset : public ::testing::EmptyTestEventListener {
    // Runs before each test starts, so counts left by one test cannot satisfy the next test's
    // expectations.
    void OnTestStart(const ::testing::TestInfo &) override { wal_mlo_ipc_seen_clear(); }
};

// The initialiser runs during static initialisation, and the listener list takes ownership of the
// new object, so nothing here deletes it.
const bool g_seen_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new seen_reset);
    return true;
}();

}  // namespace

void wal_mlo_ipc_msg_seen(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || msg[0] >= WAL_MLO_MSG_TYPES)
        return;
    kora_mutex_lock(&g_seen_lock);
    wal_mlo_ipc_seen &s = g_seen[msg[0]];
    s.count++;
    s.thread = cmnos_thread_get_current_id();
    s.len = len;
    // Only the stored bytes are clipped to the maximum; s.len keeps the length the caller passed,
    // so the two can differ.
    s.msg.assign(msg, msg + (len < WAL_MLO_IPC_MSG_MAX ? len : WAL_MLO_IPC_MSG_MAX));
    kora_mutex_unlock(&g_seen_lock);
}

wal_mlo_ipc_seen wal_mlo_ipc_seen_get(uint32_t type)
{
    kora_mutex_lock(&g_seen_lock);
    // Copied under the lock so later messages cannot alter the caller's result; an out-of-range
    // type such as 255 gives an empty record.
    const wal_mlo_ipc_seen s = type < WAL_MLO_MSG_TYPES ? g_seen[type] : wal_mlo_ipc_seen{};
    kora_mutex_unlock(&g_seen_lock);
    return s;
}

void wal_mlo_ipc_seen_clear(void)
{
    kora_mutex_lock(&g_seen_lock);
    for (wal_mlo_ipc_seen &s : g_seen)
        s = wal_mlo_ipc_seen{};
    kora_mutex_unlock(&g_seen_lock);
}
