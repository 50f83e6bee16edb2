// The WAL tests' entry of the scheduler's completion handler (see
// tests/support/sched_algo_compl_entry_double.h).
#include "tests/support/sched_algo_compl_entry_double.h"

#include <gtest/gtest.h>

#include "sched/sched_algo_compl.h"

namespace {

sched_algo_compl_entry_rec g_compl_entry;

/* Each test starts with no call counted, whatever the test before it ran. */
class compl_entry_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_compl_entry = {}; }
};

const bool g_compl_entry_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new compl_entry_reset);
    return true;
}();

}  // namespace

uint32_t sched_algo_completion_hdlr(wal_pdev *pdev)
{
    g_compl_entry.runs++;
    g_compl_entry.pdev = pdev;
    return sched_algo_completion_run(pdev);
}

const sched_algo_compl_entry_rec *sched_algo_compl_entry_get(void) { return &g_compl_entry; }
