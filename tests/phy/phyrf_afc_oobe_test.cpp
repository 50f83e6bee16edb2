// The out-of-band emission limits of 6 GHz standard power over AFC
// databases the tests fill: the frequencies examined around a channel, the
// emission mask, the puncture masks, the EIRP of the bandwidth in use and
// the home channel's limits handed to the CTL engine.
#include <gtest/gtest.h>

#include <vector>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf_chan_switch.h"
#include "tests/support/log_records.h"

namespace {

constexpr uint8_t k_mode_20 = 16, k_mode_40 = 17;

class AfcOobe : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_afc_[0] = phyrf_ctl_engine_get()->afc[0];
        saved_afc_[1] = phyrf_ctl_engine_get()->afc[1];
        saved_chan_ = phyrf_cs_state_get()->cur_chan;
        phyrf_afc_reset_state();
    }
    void TearDown() override
    {
        phyrf_afc_reset_state();
        phyrf_ctl_engine_get()->afc[0] = saved_afc_[0];
        phyrf_ctl_engine_get()->afc[1] = saved_afc_[1];
        phyrf_cs_state_get()->cur_chan = saved_chan_;
    }
    /* The frequency database of entries {start, end, PSD in hundredths},
     * made the valid payload. */
    static void fill(const std::vector<afc_freq_info_entry> &entries)
    {
        phyrf_afc_database *db = phyrf_afc_Db();
        *db = phyrf_afc_database{};
        for (size_t i = 0; i < entries.size(); i++)
            db->freq[i] = entries[i];
        db->n_freq = static_cast<uint32_t>(entries.size());
        phyrf_afc_SetPayloadValid();
    }
    static wal_channel chan(uint16_t mhz, uint16_t centre, uint8_t mode, bool home)
    {
        wal_channel c{};
        c.mhz = mhz;
        c.band_center_freq1 = centre;
        c.phy_mode = mode;
        c.flags = home ? 1u << 3 : 0u;
        return c;
    }

private:
    phyrf_ctl_engine::afc_limits saved_afc_[2]{};
    wal_channel saved_chan_{};
};

TEST_F(AfcOobe, TwentyMegahertzAt5955ExaminesFrom5945To5985)
{
    // An in-band PSD of 23 dB (230 tenths) and one more entry of -30 dB:
    // it limits only where it falls in the examined range, by the mask at
    // its offset (at 10 MHz -19.2 dB, at 30 MHz -40 dB).
    const afc_freq_info_entry base = {5945, 5965, 2300};
    const struct {
        const char *what;
        afc_freq_info_entry extra;
        int16_t want;
    } rows[] = {
        {"below the examined range", {5925, 5944, -3000}, 230},
        {"at its lowest frequency", {5944, 5945, -3000}, -300 + 192},
        {"at its highest frequency", {5985, 5990, -3000}, -300 + 400},
        {"above it", {5986, 5990, -3000}, 230},
    };
    fill({base});
    EXPECT_EQ(phyrf_afc_ComputeOobePsd(0, 5955, 20, 0x1), 230);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<afc_freq_info_entry> e = {base, r.extra};
        if (r.extra.start_freq < base.start_freq)
            std::swap(e[0], e[1]);
        fill(e);
        EXPECT_EQ(phyrf_afc_ComputeOobePsd(0, 5955, 20, 0x1), r.want);
        EXPECT_EQ(g_OOBE_PSD[0], r.want);
    }
}

TEST_F(AfcOobe, TheEmissionMaskFallsFromTwentyToFortyDecibels)
{
    const struct {
        uint32_t d;
        int32_t want;
    } rows[] = {{0, 0}, {9, 0}, {10, -192}, {11, -200}, {20, -280}, {21, -293}, {29, -400}, {30, -400}, {200, -400}};
    for (const auto &r : rows)
        EXPECT_EQ(phyrf_afc_OobeMask(r.d, 20), r.want) << r.d;
}

TEST_F(AfcOobe, APuncturedSubChannelNeedsOnlyTheMaskedPsd)
{
    // 40 MHz at 5965: a -10 dB entry inside the lower 20 MHz sub-channel
    // limits the in-band PSD unpunctured; punctured at the band edge the
    // emission there lies at least 20 dB below the in-band PSD.
    fill({{5945, 5945, 2300}, {5946, 5964, -1000}, {5965, 5985, 2300}});
    EXPECT_EQ(phyrf_afc_ComputeOobePsd(1, 5965, 40, 0x3), -100);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_afc_ComputeOobePsd(1, 5965, 40, 0x2), -100 + 200);
    EXPECT_EQ(log_records::of(seq, "AFC_CTL :: logs: EDGE puncture\n").size(), 1u);
    // An interior hole of 80 MHz: its mask is the interim level.
    EXPECT_EQ(phyrf_afc_PunctureMask(5995, 5985, 80, 0xB), -230);
    EXPECT_EQ(phyrf_afc_PunctureMask(5975, 5985, 80, 0xB), 0);
}

TEST_F(AfcOobe, TheEirpAddsTheBandwidthInUseUpToTheRegulatoryEirp)
{
    fill({{5945, 5985, 2300}});
    const struct {
        const char *what;
        uint32_t b;
        uint16_t p;
        int16_t psd;
        int32_t reg;
        int16_t want;
    } rows[] = {
        {"20 MHz", 20, 0x1, 230, PHYRF_AFC_EIRP_NONE, (130 + 230) / 10},
        {"40 MHz", 40, 0x3, 230, PHYRF_AFC_EIRP_NONE, (160 + 230) / 10},
        {"40 MHz, the lower half punctured", 40, 0x2, 230, PHYRF_AFC_EIRP_NONE, (130 + 230) / 10},
        {"bounded by the regulatory EIRP", 20, 0x1, 230, 30, 30},
        {"an absent PSD", 20, 0x1, PHYRF_AFC_PSD_NONE, PHYRF_AFC_EIRP_NONE, PHYRF_AFC_EIRP_NONE},
        {"a PSD never computed", 20, 0x1, PHYRF_AFC_OOBE_NONE, PHYRF_AFC_EIRP_NONE, PHYRF_AFC_EIRP_NONE},
    };
    for (const auto &r : rows)
        EXPECT_EQ(phyrf_afc_ComputeOobeEirp(0, r.b, r.p, r.psd, r.reg), r.want) << r.what;
    phyrf_afc_ClearPayload();
    EXPECT_EQ(phyrf_afc_ComputeOobeEirp(0, 20, 0x1, 230, PHYRF_AFC_EIRP_NONE), PHYRF_AFC_EIRP_NONE);
}

TEST_F(AfcOobe, TheHomeChannelsLimitsBecomeTheCtlEnginesAfcLimits)
{
    wlanTpcPowerCmd cmd{};
    cmd.num_pwr_levels = 1;
    cmd.levels[0] = {5955, 20};
    fill({{5945, 5965, 2300}});
    phyrf_ctl_SetAfcLimits(1, 0, nullptr, nullptr);
    const wal_channel away = chan(5955, 5955, k_mode_20, false);
    ASSERT_EQ(phyrf_afc_ComputeOobe(&away, &cmd, 1), 0);
    EXPECT_EQ(phyrf_ctl_engine_get()->afc[1].valid, 0u);
    const wal_channel home = chan(5955, 5955, k_mode_20, true);
    ASSERT_EQ(phyrf_afc_ComputeOobe(&home, &cmd, 1), 0);
    const phyrf_ctl_engine::afc_limits &a = phyrf_ctl_engine_get()->afc[1];
    EXPECT_EQ(a.valid, 1u);
    EXPECT_EQ(a.psd[0], 23);
    EXPECT_EQ(a.eirp[0], (130 + 230) / 10);
    EXPECT_EQ(a.psd[1], PHYRF_CTL_AFC_NO_PSD);
    EXPECT_EQ(g_TPC_OOBE_PSD[0], 200);
    // A record without both PSD and EIRP computes nothing; an invalid
    // payload withdraws the home limits.
    uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_afc_ComputeOobe(&home, &cmd, 0), -1);
    EXPECT_EQ(log_records::of(seq, "AFC_CTL skipping OOBE computation due unsupported SET_TPC format %d").size(), 1u);
    phyrf_afc_ClearPayload();
    seq = log_records::mark();
    EXPECT_EQ(phyrf_afc_ComputeOobe(&home, &cmd, 1), -1);
    EXPECT_EQ(log_records::of(seq, "AFC_CTL FR AFC_payload_status invalid%d").size(), 1u);
    EXPECT_EQ(phyrf_ctl_engine_get()->afc[1].valid, 0u);
}

TEST_F(AfcOobe, EveryBandwidthOfAFortyMegahertzChannelDownToTwenty)
{
    // 40 MHz at 5965 with its primary at 5955: the 40 MHz limit examines
    // the whole channel, the 20 MHz one the primary.
    fill({{5945, 5965, 2300}, {5966, 5985, 1000}});
    wlanTpcPowerCmd cmd{};
    const wal_channel home = chan(5955, 5965, k_mode_40, true);
    ASSERT_EQ(phyrf_afc_ComputeOobe(&home, &cmd, 1), 0);
    EXPECT_EQ(g_OOBE_PSD[1], 100);
    EXPECT_EQ(g_OOBE_PSD[0], 230);
    EXPECT_EQ(g_OOBE_PSD[2], PHYRF_AFC_OOBE_NONE);
}

}  // namespace
