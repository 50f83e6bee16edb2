// The WAL tests' entry of a partner's link-change report (see
// tests/support/wal_ml_link_removed_call_double.h).
#include "tests/support/wal_ml_link_removed_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_ml_peer_control.h"

namespace {

wal_ml_link_removed_asked g_asked;
kora_mutex_t g_asked_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class link_removed_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_asked_lock);
        g_asked = {};
        kora_mutex_unlock(&g_asked_lock);
    }
};

const bool g_link_removed_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new link_removed_reset);
    return true;
}();

}  // namespace

void wal_ml_peer_link_removed_hdlr(wal_ml_peer *ml, uint32_t record)
{
    kora_mutex_lock(&g_asked_lock);
    g_asked.count++;
    g_asked.ml = ml;
    g_asked.record = record;
    kora_mutex_unlock(&g_asked_lock);
}

const wal_ml_link_removed_asked *wal_ml_link_removed_asked_get(void) { return &g_asked; }
