// The WAL tests' special-queue removal of the scheduler (see
// tests/support/sched_algo_special_double.h).
#include "tests/support/sched_algo_special_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo.h"

namespace {

sched_algo_special_rec g_special;

/* Each test starts with nothing asked, whatever the test before it ran. */
class special_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_special = {}; }
};

const bool g_special_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new special_reset);
    return true;
}();

}  // namespace

void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid)
{
    g_special.count++;
    g_special.pdev = pdev;
    g_special.tid = tid;
}

const sched_algo_special_rec *sched_algo_special_get(void) { return &g_special; }
