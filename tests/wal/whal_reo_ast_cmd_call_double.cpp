// The WAL tests' reorder-engine cache command of an address-search entry
// (see tests/support/whal_reo_ast_cmd_call_double.h).
#include "tests/support/whal_reo_ast_cmd_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "whal/whal_ast.h"

namespace {

whal_reo_ast_asked g_asked;
kora_mutex_t g_lock; /* zero: a free plain mutex */

class reo_ast_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { whal_reo_ast_asked_clear(); }
};

const bool g_reo_ast_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new reo_ast_reset);
    return true;
}();

}  // namespace

void whal_reo_ast_cache_cmd(uint16_t index, uint32_t op)
{
    // The lock covers all three fields, so a reader on another thread can't see a new count beside
    // the index or op of the command before it.
    kora_mutex_lock(&g_lock);
    g_asked.count++;
    g_asked.last_index = index;
    g_asked.last_op = op;
    kora_mutex_unlock(&g_lock);
}

whal_reo_ast_asked whal_reo_ast_asked_get(void)
{
    kora_mutex_lock(&g_lock);
    // Copied while the lock is held and returned after it is released, so the caller owns a
    // consistent snapshot that later commands don't change.
    const whal_reo_ast_asked a = g_asked;
    kora_mutex_unlock(&g_lock);
    return a;
}

void whal_reo_ast_asked_clear(void)
{
    kora_mutex_lock(&g_lock);
    // Clears through the same lock as the recording, because the reset at each test start comes
    // here too.
    g_asked = {};
    kora_mutex_unlock(&g_lock);
}
