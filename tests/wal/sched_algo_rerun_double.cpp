// The WAL tests' rerun of the scheduler's pending queues (see
// tests/support/sched_algo_rerun_double.h).
#include "tests/support/sched_algo_rerun_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo_compl.h"

namespace {

sched_algo_rerun_rec g_rerun;

/* Each test starts with nothing asked, whatever the test before it ran. */
class rerun_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_rerun = {}; }
};

const bool g_rerun_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rerun_reset);
    return true;
}();

}  // namespace

uint32_t sched_algo_pending_txq_rerun(wal_pdev *pdev, uint32_t zero)
{
    (void)zero;
    g_rerun.count++;
    g_rerun.pdev = pdev;
    return 0;
}

const sched_algo_rerun_rec *sched_algo_rerun_get(void) { return &g_rerun; }
