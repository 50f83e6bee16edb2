/*
 * PAPRD post-processing (command 17): the compression check on the bins
 * of synthetic amplifiers, the DAC-gain decrease it asks for, the retries
 * up to the settings' count and the memoryless curve fit in memory form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hw/hw_phy_paprd.h"
#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

using paprd_frames::frame;
using paprd_frames::send;

class PaprdPost : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        frame f(5);
        f.target(0, 2, 0).at(PAPRD_FRM_TYPE, 1);
        ASSERT_EQ(send(in_.p(), f), 1u);
        phy_paprd_settings()->edpdAdapDacGainEnable = 1;
        phy_paprd_settings()->memlessMask[0][0] = 2; /* GLUT 0: the curve fit */
    }
    void trained(const hw_phy_paprd::amplifier &pa, double xmax)
    {
        const std::vector<uint32_t> raw = hw_phy_paprd::bins_of(pa, xmax, 60000);
        memcpy(phy_paprd_raw(), raw.data(), raw.size() * 4);
        phy_paprd_state()->training_done_for_curr_table_idx = 1;
        phy_paprd_state()->dpdDynDacgain = 20;
    }
    phydev_rig::input in_;
};

TEST_F(PaprdPost, CompressionLowersTheDacGainByTheRatioOfItsBin)
{
    const char *dec = "-Z9-PAPRDTUNING-:DPD FAIL. Improper compression. dacgain decrease %d to  %d";
    /* Linear: no bin compresses, the check passes and the gain stays. */
    trained(hw_phy_paprd::linear(), 500.0);
    EXPECT_EQ(phy_paprd_CompressionCheck(in_.p(), phy_paprd_raw()), 1u);
    EXPECT_EQ(phy_paprd_state()->dpdDynDacgain, 20);
    for (const double sat : {250.0, 300.0, 350.0}) {
        SCOPED_TRACE(sat);
        trained(hw_phy_paprd::rapp(sat, 0.0), 3000.0);
        const uint32_t m = log_records::mark();
        const uint32_t ok = phy_paprd_CompressionCheck(in_.p(), phy_paprd_raw());
        const auto recs = log_records::of(m, dec);
        ASSERT_EQ(recs.size(), 1u);
        const int32_t d = (int32_t)recs[0][0];
        /* The bin where compression first reaches the threshold. */
        const auto hits = log_records::of(m, "-Z9-PAPRDTUNING-: bin_idx %d compression %d/64, thr=%d");
        ASSERT_FALSE(hits.empty());
        const uint32_t hit = hits.back()[0], max_bin = hits.front()[0];
        const uint32_t r = 64u * hit / max_bin;
        const double want = r <= 31 ? 48.0 : 160.0 * std::log10(64.0 / r);
        EXPECT_NEAR(d, want, 1.01) << r;
        EXPECT_EQ(phy_paprd_state()->dpdDynDacgain, 20 - d);
        EXPECT_EQ(ok, d >= 8 ? 0u : 1u);
        EXPECT_EQ(phy_paprd_state()->DynDacRecalStatus, d > 7 ? 1u : 0u);
    }
}

TEST_F(PaprdPost, ImproperCompressionRetriesUpToTheCountThenProceeds)
{
    const uint32_t count = phy_paprd_settings()->dpdAdapDacPktCnt;
    ASSERT_GT(count, 1u);
    for (uint32_t i = 1; i <= count; i++) {
        SCOPED_TRACE(i);
        trained(hw_phy_paprd::rapp(250.0, 0.0), 3000.0);
        nmsex10 = 0;
        frame f(17);
        EXPECT_EQ(send(in_.p(), f), 1u);
        if (i < count) {
            EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, 0u);
            EXPECT_EQ(phy_paprd_state()->adapDacPktCnt, i);
            EXPECT_EQ(nmsex10, 0);
        } else {
            /* The count reached: the curve fit in memory form goes on. */
            EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, 1u);
            EXPECT_EQ(phy_paprd_state()->adapDacPktCnt, 0u);
            EXPECT_EQ(phy_paprd_state()->DynDacRecalStatus, 0u);
            EXPECT_EQ(nmsex10, -500);
            EXPECT_EQ(phy_paprd_memdpd_out()->memlessI[30], paprd_entry_i(phy_paprd_state()->paprdTable[30]));
        }
    }
}

TEST_F(PaprdPost, BinsWithoutXOrBaseYAreSkipped)
{
    /* Every bin valid by count with zero sums: no division by zero. */
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
    for (uint32_t b = 0; b < 63; b++)
        raw[b] = 200;
    memcpy(phy_paprd_raw(), raw.data(), raw.size() * 4);
    EXPECT_EQ(phy_paprd_CompressionCheck(in_.p(), phy_paprd_raw()), 1u);
    phy_paprd_state()->warmpacketsupport = 1;
    EXPECT_EQ(phy_paprd_CompressionCheck(in_.p(), phy_paprd_raw()), 1u);
    EXPECT_LE(phy_paprd_state()->newRxGain, 15u);
}

}  // namespace
