// The WAL tests' credit return of the scheduler (see
// tests/support/sched_algo_credit_return_double.h).
#include "tests/support/sched_algo_credit_return_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo_compl.h"

namespace {

sched_algo_credit_return_rec g_credits;

/* Each test starts with nothing handed back, whatever the test before it
 * ran. */
class credit_return_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_credits = {}; }
};

const bool g_credit_return_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new credit_return_reset);
    return true;
}();

}  // namespace

void sched_algo_txq_credit_return(void *owner, uint32_t sched_cmd)
{
    g_credits.count++;
    g_credits.owner = owner;
    g_credits.cmd = sched_cmd;
    sched_algo_txq_credit_return_run(owner, sched_cmd);
}

const sched_algo_credit_return_rec *sched_algo_credit_return_get(void) { return &g_credits; }
