// The factory test's calibration database regeneration through the WAL:
// the PHY id names the PHY whose WAL pdev the regeneration records and
// restores its home channels on, the real reset visiting every listed
// channel; a PHY that is not there, a PHY without a MAC, or a second
// request while one runs is refused before anything changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phy/phyrf_caldb.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/cold_cal_rig.h"
#include "tests/support/log_records.h"
#include "tests/wal/wal_test_env.h"
#include "wal/testing/wal_chain_mgmt_testing.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_soc.h"

using namespace wal_test;

namespace {

/* The cold-calibration rig's board, area and PHY set-up, driven from the
 * soc fixture below. */
struct CalNeighbours : cold_cal_rig::ColdCalRig {
    void TestBody() override {}
    void up() { SetUp(); }
    void down() { TearDown(); }
    using ColdCalRig::area_;
    using ColdCalRig::lend;
    using ColdCalRig::phy_;
    using ColdCalRig::synopsis_freq;
};

class WalPhyRegen : public WalSocTest {
protected:
    void SetUp() override
    {
        before_ = phyrf_cbc_wal_ops_get();
        WalSocTest::SetUp();
        /* The soc's attach registered the WAL's own operations. */
        wal_ops_ = phyrf_cbc_wal_ops_get();
        cal_.up();
        cal_.lend();
        caldb_tempBinFile = cal_.area_.data();
        caldb_tempBinLen = (uint32_t)cal_.area_.size();
        cold_cal_rig::the_board().list_flag = 1;
        phyrf_cbc_wal_ops_register(wal_ops_);
        pdev->cur_chan = chan(5500);
        pdev->home_chan = chan(5500);
    }
    void TearDown() override
    {
        cal_.down();
        caldb_tempBinFile = nullptr;
        caldb_tempBinLen = 0;
        phyrf_cbc_wal_ops_register(before_);
        WalSocTest::TearDown();
    }
    static wal_channel chan(uint16_t mhz)
    {
        wal_channel c{};
        c.mhz = mhz;
        c.band_center_freq1 = mhz;
        c.band = mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G;
        return c;
    }
    /* The MHz of the MAC's home-channel records, oldest first. */
    std::vector<uint32_t> home_history() const
    {
        uint32_t next = 0;
        uint8_t flag = 0;
        const wal_home_chan_ent *h = wal_home_chan_hist(pdev->mac_id, &next, &flag);
        std::vector<uint32_t> out;
        if (h == nullptr)
            return out;
        for (uint32_t i = 0; i < WAL_HOME_CHAN_HIST; i++) {
            const wal_home_chan_ent &e = h[(next + i) % WAL_HOME_CHAN_HIST];
            wal_channel c;
            memcpy(&c, e.chan, sizeof c);
            if (c.mhz != 0)
                out.push_back(c.mhz);
        }
        return out;
    }
    CalNeighbours cal_;
    const phyrf_cbc_wal_ops *before_ = nullptr;
    const phyrf_cbc_wal_ops *wal_ops_ = nullptr;
};

TEST_F(WalPhyRegen, PhyZeroIsRegeneratedOnItsPdevAndKeepsItsChannel)
{
    cold_cal_rig::the_board().lists[0] = {2412, 2437};
    wal_home_chan_reset();
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(wal_phy_regen_cal_db(0, 0xDEADBEEF, 1, 2, 3, 4), WAL_PHY_REGEN_DONE);
    /* Each channel became the pdev's home channel before its reset, after
     * the pdev's own channel (which the calibration resets leave as it is)
     * in the first slot, and the channel of before came back. */
    const std::vector<uint32_t> h = home_history();
    const std::vector<uint32_t> want = {5500, 2412, 5500, 2437, 5500, 5500};
    ASSERT_GE(h.size(), want.size());
    EXPECT_EQ(std::vector<uint32_t>(h.end() - (long)want.size(), h.end()), want);
    EXPECT_EQ(pdev->cur_chan.mhz, 5500u);
    EXPECT_EQ(cal_.synopsis_freq(0), 2412u);
    EXPECT_EQ(cal_.synopsis_freq(1), 2437u);
    EXPECT_EQ(log_records::of(mark, "REGEN_CALDB: completed in %u uSec,g_regen_in_progress = %d").size(), 1u);
    EXPECT_EQ(phyrf_caldb_RegenInProgress(0), 0u);
}

/* A WAL double that asks for a second regeneration while the first has
 * the PHY off, and keeps the pdev the regeneration was handed. */
struct nested {
    static uint32_t &answer()
    {
        static uint32_t a;
        return a;
    }
    static void *&seen()
    {
        static void *p;
        return p;
    }
};

TEST_F(WalPhyRegen, ASecondRequestWhileOneRunsIsRefused)
{
    static const phyrf_cbc_wal_ops ops = {
        [](void *, const wal_channel *, uint32_t, uint32_t, uint32_t, uint32_t) -> uint32_t { return 0; },
        [](uint32_t) { nested::answer() = wal_phy_regen_cal_db(0, 0, 0, 0, 0, 0); },
        [](uint32_t) {},
        [](uint32_t) -> void * { return wal_soc_get_pdev(0); },
        [](void *, const wal_channel *, uint32_t) {},
        [](void *p, wal_channel *out) {
            nested::seen() = p;
            *out = static_cast<wal_pdev *>(p)->cur_chan;
        },
    };
    phyrf_cbc_wal_ops_register(&ops);
    cold_cal_rig::the_board().lists[0] = {2412};
    nested::answer() = 0xFF;
    nested::seen() = nullptr;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(wal_phy_regen_cal_db(0, 0, 0, 0, 0, 0), WAL_PHY_REGEN_DONE);
    EXPECT_EQ(nested::answer(), WAL_PHY_REGEN_REFUSED);
    EXPECT_EQ(nested::seen(), static_cast<void *>(pdev)) << "the regeneration works on the PHY's WAL pdev";
    EXPECT_EQ(log_records::of(mark, "starts phyrfDoColdBootCalibration, iPphyId=%d\n").size(), 1u);
}

TEST_F(WalPhyRegen, APhyThatIsNotThereOrHasNoMacIsRefusedWithNothingChanged)
{
    struct row {
        const char *why;
        uint32_t phy_id;
        bool no_mac;
    };
    cold_cal_rig::the_board().lists[0] = {2412};
    for (const row &r : {row{"PHY id past the PHYs", PHYRF_MAX_PHYS, false},
                         row{"largest id", 0xFFFFFFFFu, false},
                         row{"no MAC", 0, true}}) {
        void *mac = cal_.phy_->pMacHandle;
        if (r.no_mac)
            cal_.phy_->pMacHandle = nullptr;
        cal_.area_[PHYRF_CALDB_SYNOPSIS_OFF] = 0x77;
        wal_home_chan_reset();
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(wal_phy_regen_cal_db(r.phy_id, 0, 0, 0, 0, 0), WAL_PHY_REGEN_REFUSED) << r.why;
        EXPECT_TRUE(log_records::of(mark, "starts phyrfDoColdBootCalibration, iPphyId=%d\n").empty()) << r.why;
        EXPECT_EQ(cal_.area_[PHYRF_CALDB_SYNOPSIS_OFF], 0x77) << r.why;
        EXPECT_TRUE(home_history().empty()) << r.why;
        cal_.phy_->pMacHandle = mac;
    }
}

}  // namespace
