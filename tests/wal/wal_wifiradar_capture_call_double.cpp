// The WAL tests' entry of a WiFi-radar capture request (see
// tests/support/wal_wifiradar_capture_call_double.h).
#include "tests/support/wal_wifiradar_capture_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_wifiradar.h"

namespace {

std::vector<wal_wifiradar_capture> g_captures;
kora_mutex_t g_captures_lock; /* zero: a free plain mutex */

/* Each test starts with no request kept, whatever the test before it
 * calibrated. */
class captures_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_captures_lock);
        g_captures.clear();
        kora_mutex_unlock(&g_captures_lock);
    }
};

const bool g_captures_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new captures_reset);
    return true;
}();

}  // namespace

void wal_wifiradar_capture_request(uint32_t mac_id, const phyrf_wr_capture_req *req)
{
    kora_mutex_lock(&g_captures_lock);
    g_captures.push_back({mac_id, *req});
    kora_mutex_unlock(&g_captures_lock);
}

std::vector<wal_wifiradar_capture> wal_wifiradar_captures(void)
{
    kora_mutex_lock(&g_captures_lock);
    const std::vector<wal_wifiradar_capture> out = g_captures;
    kora_mutex_unlock(&g_captures_lock);
    return out;
}
