// The WAL tests' run of a UMAC recovery step (see
// tests/support/umac_recovery_step_call_double.h).
#include "tests/support/umac_recovery_step_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/umac_recovery.h"

namespace {

std::vector<uint32_t> g_steps;
kora_mutex_t g_steps_lock; /* zero: a free plain mutex */

/* Each test starts with no step kept, whatever the test before it asked
 * for. */
class steps_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_steps_lock);
        g_steps.clear();
        kora_mutex_unlock(&g_steps_lock);
    }
};

const bool g_steps_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new steps_reset);
    return true;
}();

}  // namespace

void umac_recovery_step_run(uint32_t step)
{
    kora_mutex_lock(&g_steps_lock);
    g_steps.push_back(step);
    kora_mutex_unlock(&g_steps_lock);
}

std::vector<uint32_t> umac_recovery_steps_run(void)
{
    kora_mutex_lock(&g_steps_lock);
    const std::vector<uint32_t> out = g_steps;
    kora_mutex_unlock(&g_steps_lock);
    return out;
}
