// The WAL tests' return of a released pool buffer (see
// tests/support/whal_pool_return_call_double.h).
#include "tests/support/whal_pool_return_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "whal/whal_wbm.h"

namespace {

std::vector<void *> g_returns;
kora_mutex_t g_returns_lock; /* zero: a free plain mutex */

/* Each test starts with no buffer kept, whatever the test before it
 * released. */
class pool_returns_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_returns_lock);
        g_returns.clear();
        kora_mutex_unlock(&g_returns_lock);
    }
};

const bool g_pool_returns_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new pool_returns_reset);
    return true;
}();

}  // namespace

void whal_pool_buffer_return(void *vaddr)
{
    kora_mutex_lock(&g_returns_lock);
    g_returns.push_back(vaddr);
    kora_mutex_unlock(&g_returns_lock);
}

std::vector<void *> whal_pool_returns(void)
{
    kora_mutex_lock(&g_returns_lock);
    const std::vector<void *> out = g_returns;
    kora_mutex_unlock(&g_returns_lock);
    return out;
}
