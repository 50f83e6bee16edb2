// The WHAL tests' radar filter start (see tests/support/phyrf_dfs_filters_double.h).
#include "tests/support/phyrf_dfs_filters_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_dfs.h"

namespace {

int g_refusal;

/* Each test starts with a filter start that starts the filters, whatever
 * refusal the test before it set. */
class refusal_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_refusal = 0; }
};

const bool g_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new refusal_reset);
    return true;
}();

}  // namespace

int dfs_init_radar_filters(dfs_ic *ic, dfs_radar_info *info)
{
    (void)ic, (void)info;
    return g_refusal != 0 ? g_refusal : dfs_init_radar_filters_run();
}

void phyrf_dfs_filters_refusal_set(int result) { g_refusal = result; }
