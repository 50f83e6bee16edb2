// The host-interface tests' TPC records (see
// tests/support/wal_pdev_tpc_stats_call_double.h).  A test sets them before
// it asks for a report; the report's thread reads them after the request's
// post, so no lock is taken.
#include "tests/support/wal_pdev_tpc_stats_call_double.h"

#include <gtest/gtest.h>

namespace {

wal_tpc_rec g_recs[WAL_TPC_PDEVS];

/* Each test starts with the image's records, whatever the test before it
 * set. */
class tpc_stats_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        for (wal_tpc_rec &r : g_recs)
            r = wal_tpc_rec{};
    }
};

const bool g_tpc_stats_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new tpc_stats_reset);
    return true;
}();

}  // namespace

const wal_tpc_rec *wal_pdev_tpc_stats(uint32_t idx) { return idx < WAL_TPC_PDEVS ? &g_recs[idx] : nullptr; }

void wal_pdev_tpc_stats_set(uint32_t idx, const wal_tpc_rec &r)
{
    if (idx < WAL_TPC_PDEVS)
        g_recs[idx] = r;
}
