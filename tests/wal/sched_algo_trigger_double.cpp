// The WAL tests' entry into the scheduler's triggers (see
// tests/support/sched_algo_trigger_double.h).
#include "tests/support/sched_algo_trigger_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"

namespace {

sched_algo_trigger_asked g_triggers;
kora_mutex_t g_triggers_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class trigger_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_triggers_lock);
        g_triggers = {};
        kora_mutex_unlock(&g_triggers_lock);
    }
};

const bool g_trigger_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new trigger_reset);
    return true;
}();

}  // namespace

void sched_algo_send_trigger(wal_tid *tidq, const sched_trigger_msg *trig)
{
    kora_mutex_lock(&g_triggers_lock);
    g_triggers.count++;
    g_triggers.tid = tidq;
    g_triggers.msg = trig != nullptr ? *trig : sched_trigger_msg{};
    kora_mutex_unlock(&g_triggers_lock);
    sched_algo_trigger_send(tidq, trig);
}

const sched_algo_trigger_asked *sched_algo_trigger_asked_get(void) { return &g_triggers; }
