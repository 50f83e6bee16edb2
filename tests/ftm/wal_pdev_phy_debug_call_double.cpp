// The tests' PHY entries of a debug request and a debug write (see
// tests/support/wal_pdev_phy_debug_call_double.h).
#include "tests/support/wal_pdev_phy_debug_call_double.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"

namespace {

// Each record keeps the arguments of the latest call only, with a count of the calls since the
// running test began. Both are touched only under g_lock.
wal_phy_debug_asked g_req;
wal_phy_debug_write_asked g_write;
kora_mutex_t g_lock; /* zero: a free plain mutex */

class phy_debug_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_lock);
        g_req = {};
        g_write = {};
        kora_mutex_unlock(&g_lock);
    }
};

// The constant exists to run this lambda during static initialization, so the listener is in place
// before the tests run. The listener list owns the object and deletes it.
const bool g_phy_debug_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new phy_debug_reset);
    return true;
}();

}  // namespace

void wal_pdev_phy_debug_req_hand(wal_pdev *pdev, uint32_t kind, const uint32_t *words, uint32_t n)
{
    (void)pdev;
    kora_mutex_lock(&g_lock);
    g_req.count++;
    g_req.kind = kind;
    // A longer request is cut to the array, and n then tells the words kept, not the words asked
    // for. With null words n is still recorded.
    g_req.n = n < WAL_PHY_DEBUG_WORDS ? n : WAL_PHY_DEBUG_WORDS;
    // Without this, a one-word request after a three-word one would still show the old words[1]
    // and words[2].
    memset(g_req.words, 0, sizeof g_req.words);
    if (words != nullptr)
        memcpy(g_req.words, words, g_req.n * sizeof g_req.words[0]);
    kora_mutex_unlock(&g_lock);
}

void wal_pdev_phy_debug_write_hand(wal_pdev *pdev, const uint8_t *data, uint32_t limit, uint32_t length)
{
    (void)pdev;
    kora_mutex_lock(&g_lock);
    g_write.count++;
    g_write.limit = limit;
    // Only length is clamped and bounds the copy; limit is recorded as passed.
    g_write.length = length < WAL_PHY_DEBUG_WRITE_MAX ? length : WAL_PHY_DEBUG_WRITE_MAX;
    memset(g_write.data, 0, sizeof g_write.data);
    if (data != nullptr)
        memcpy(g_write.data, data, g_write.length);
    kora_mutex_unlock(&g_lock);
}

wal_phy_debug_asked wal_phy_debug_asked_get(void)
{
    kora_mutex_lock(&g_lock);
    // Copied under the lock, so the caller's snapshot never mixes two requests.
    const wal_phy_debug_asked a = g_req;
    kora_mutex_unlock(&g_lock);
    return a;
}

wal_phy_debug_write_asked wal_phy_debug_write_asked_get(void)
{
    kora_mutex_lock(&g_lock);
    const wal_phy_debug_write_asked a = g_write;
    kora_mutex_unlock(&g_lock);
    return a;
}
