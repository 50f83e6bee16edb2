// The WAL tests' release of a home channel's alternate calibration-table
// index (see tests/support/phyrf_cal_alt_tbl_double.h).
#include "tests/support/phyrf_cal_alt_tbl_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_caldb.h"
#include "types/wal_channel.h"

namespace {

std::vector<phyrf_cal_alt_release> g_releases;

/* Each test starts with no release kept, whatever the test before it ran. */
class releases_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_releases.clear(); }
};

const bool g_releases_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new releases_reset);
    return true;
}();

}  // namespace

void phyrf_cal_ReleaseAltTblIdx(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flag)
{
    g_releases.push_back({phy, chan != nullptr ? chan->mhz : (uint16_t)0, flag});
}

const std::vector<phyrf_cal_alt_release> &phyrf_cal_alt_releases(void) { return g_releases; }
