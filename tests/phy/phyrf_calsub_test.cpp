// The transceiver's calibration sub-component: the profile a run is
// selected by in each firmware mode, the noise-floor settings, the
// register reads against a chip layer that answers operation 162 (the
// count too small for the segments, a count larger than the output), the
// dB conversion, the ADC calibration gate and the 5 GHz band groups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

/* A chip layer whose operation 162 writes chain c, segment s as
 * 1024 + 2 * (10 c + s) where the result record's second word points and
 * keeps the read type of the request record. */
uint32_t g_read_type;
/* A register the chip reads back as 512 (no noise floor measured yet):
 * chain * PHYRF_NF_ROW_WORDS + segment, or -1 for none. */
int32_t g_unread = -1;
uint32_t g_base = 1024;
uint32_t nf_read(void *, void *in, void *out)
{
    const uint8_t *req = static_cast<const uint8_t *>(in);
    memcpy(&g_read_type, req + PHYRF_NF_REQ_TYPE_AT, sizeof g_read_type);
    uint32_t *v = hcaWordPtr<uint32_t>(static_cast<uint32_t *>(out)[1]);
    for (uint32_t c = 0; c < PHYRF_NF_CHAIN_VALUES; c++)
        for (uint32_t s = 0; s < PHYRF_NF_ROW_WORDS; s++)
            v[c * PHYRF_NF_ROW_WORDS + s] = g_base + 2 * (10 * c + s);
    if (g_unread >= 0)
        v[g_unread] = 512;
    return 0;
}

class CalSub : public ::testing::Test {
protected:
    void SetUp() override
    {
        phyrf_calsub_reset();
        table_ = phyDevOpTable{};
        table_.op[PHYRF_NF_CHIP_OP] = nf_read;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
    }
    void TearDown() override
    {
        g_unread = -1;
        g_base = 1024;
        phyDevOpsSelect(nullptr);
        phyrf_calsub_reset();
        platform_set_fw_mode(0);
        calProfile = PHYRF_CAL_PROFILE_NONE;
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
};

TEST_F(CalSub, TheProfileFollowsTheFirmwareMode)
{
    struct row {
        uint8_t fw;
        uint8_t stored;
        uint32_t mode, chan_flags, want;
    };
    const row rows[] = {
        {0, 11, 1, 0, 1},
        {0, 11, 0, 0, 2},
        {0, 3, 1, 0, 3},
        {0, 5, 0, 0, 5},
        {0, 8, 0, 0, 8},
        {1, 3, 1, 0, 1},
        {1, 3, 1, 1u << 9, 8},
        {3, 5, 0, 0, 1},
        {5, 4, 0, 0, 4},
    };
    for (const row &c : rows) {
        platform_set_fw_mode(c.fw);
        calProfile = c.stored;
        uint16_t tx0 = 0, rx0 = 0, tx1 = 0, rx1 = 0;
        phyrf_reset_GetCurChanParams(phy_, &tx0, &rx0);
        EXPECT_EQ(phyrf_cal_SelectCalProfile(phy_, 0, c.mode, c.chan_flags), c.want)
            << "fw " << (int)c.fw << " stored " << (int)c.stored << " mode " << c.mode;
        EXPECT_EQ(calProfile, PHYRF_CAL_PROFILE_NONE) << "no profile in force after the run";
        phyrf_reset_GetCurChanParams(phy_, &tx1, &rx1);
        EXPECT_EQ(tx1, tx0) << "the chains are restored";
        EXPECT_EQ(rx1, rx0);
    }
}

TEST_F(CalSub, TheDeviceResetsProfileSelectionReadsTheCurrentChannelsFlags)
{
    platform_set_fw_mode(1);
    const uint16_t flags0 = phyrf_cs_state_get()->cur_chan.flags;
    for (const uint16_t flags : {uint16_t(1u << 9), uint16_t(0)}) {
        phyrf_cs_state_get()->cur_chan.flags = flags;
        calProfile = 3;
        phyrf_calsm_configure(phy_, 1, 1);
        EXPECT_EQ(phyrf_cal_LastSelectedProfile(), flags != 0 ? 8u : 1u) << flags;
    }
    phyrf_cs_state_get()->cur_chan.flags = flags0;
    platform_set_fw_mode(0);
}

TEST_F(CalSub, NoiseFloorSettingsAnswerByChannelKind)
{
    const uint32_t home = PHYRF_NF_CHAN_HOME_FLAG;
    uint32_t v = 0x40000;
    phyrf_cal_NfCalSettings(phy_, home, (1u << 14) | (1u << 16), &v); /* store the home setting */
    struct row {
        uint32_t chan_flags, flags, want;
    };
    for (const row &c : {row{home, 1u << 21, 0x80000},
                         row{0, 1u << 21, 0x100000},
                         row{home, 1u << 15, 0x40000},
                         row{0, 1u << 15, 0}}) {
        uint32_t out = 0xDEAD;
        phyrf_cal_NfCalSettings(phy_, c.chan_flags, c.flags, &out);
        EXPECT_EQ(out, c.want) << std::hex << c.flags << " kind " << c.chan_flags;
    }
    v = 2; /* setting with bit 1: 256 */
    phyrf_cal_NfCalSettings(phy_, 0, 1u << 14, &v);
    uint32_t out = 0;
    phyrf_cal_NfCalSettings(phy_, 0, 1u << 21, &out);
    EXPECT_EQ(out, 256u);
    /* Iteration counts: bit 22 with the setting's bit 2. */
    v = 4;
    phyrf_cal_NfCalSettings(phy_, 0, 1u << 14, &v);
    for (uint32_t iter : {8u, 5u}) {
        v = iter;
        phyrf_cal_NfCalSettings(phy_, 0, 1u << 17, &v);
        phyrf_cal_NfCalSettings(phy_, 0, 1u << 22, &out);
        EXPECT_EQ(out, iter == 8 ? 12u : iter * 65536u / 10u) << iter;
    }
}

TEST_F(CalSub, RegisterReadsCheckTheCountAndNeverWritePastTheOutput)
{
    struct row {
        uint32_t type, bw_class, count, out_words;
        int32_t rc;
        uint32_t written;
    };
    const row rows[] = {
        {1u << 11, 3, 3, 32, -1, 0}, /* 80 MHz: 4 segments need 8 values */
        {1u << 11, 3, 8, 32, 0, 8},
        {16, 3, 2, 32, 0, 2},          /* no segment bits: one segment */
        {1u << 11, 1, 255, 4, 0, 4},   /* a host count past the output */
        {1u << 11, 5, 255, 64, 0, 32}, /* and past the values read */
    };
    for (const row &c : rows) {
        std::vector<uint32_t> out(64, 0xEEEEEEEEu);
        EXPECT_EQ(phyrf_cal_NfRegRead(phy_, c.type, c.bw_class, c.count, out.data(), c.out_words), c.rc)
            << c.type << " class " << c.bw_class << " count " << c.count;
        for (uint32_t i = 0; i < out.size(); i++)
            ASSERT_EQ(out[i] != 0xEEEEEEEEu, i < c.written) << "word " << i << " count " << c.count;
    }
    std::vector<uint32_t> out(8);
    ASSERT_EQ(phyrf_cal_NfRegRead(phy_, 1u << 11, 3, 8, out.data(), 8), 0);
    EXPECT_EQ(out, (std::vector<uint32_t>{1024, 1026, 1028, 1030, 1044, 1046, 1048, 1050})) << "chain by chain";
    EXPECT_EQ(g_read_type, 16u);
    EXPECT_EQ(phyrf_cal_NfRegRead(nullptr, 16, 0, 2, out.data(), 8), -1);
    phyDevOpsSelect(nullptr);
    table_.op[PHYRF_NF_CHIP_OP] = nullptr;
    phyDevOpsSelect(&table_);
    EXPECT_EQ(phyrf_cal_NfRegRead(phy_, 16, 0, 2, out.data(), 8), -1) << "the chip layer has no reader";
}

TEST_F(CalSub, TheRunTimeReadKeepsTheLastValueOfEachChainAndSegmentForAnUnreadRegister)
{
    const uint32_t run_time = 1u << 12; /* read type 64, by segments */
    std::vector<uint32_t> out(4);
    ASSERT_EQ(phyrf_cal_NfRegRead(phy_, run_time, 2, 4, out.data(), 4), 0);
    ASSERT_EQ(g_read_type, 64u);
    EXPECT_EQ(out, (std::vector<uint32_t>{1024, 1026, 1044, 1046}));
    /* Chain 1, segment 0 reads back unmeasured: the value of the last read
     * stands in; the others are the new ones. */
    g_base = 1100;
    g_unread = (int32_t)PHYRF_NF_ROW_WORDS;
    const uint32_t mark = log_records::mark();
    ASSERT_EQ(phyrf_cal_NfRegRead(phy_, run_time, 2, 4, out.data(), 4), 0);
    EXPECT_EQ(out, (std::vector<uint32_t>{1100, 1102, 1044, 1122}));
    EXPECT_EQ(log_records::of(mark, "NfRegRead : phyId:%d i20MhzSegment %d rfChain :%d g_CacheRunTimeNF:%d"),
              (std::vector<std::vector<uint32_t>>{{0, 0, 1, 1044}}));
    /* Another read type hands 512 on as it is. */
    ASSERT_EQ(phyrf_cal_NfRegRead(phy_, 1u << 11, 2, 4, out.data(), 4), 0);
    EXPECT_EQ(out[2], 512u);
}

TEST_F(CalSub, TheRegisterReadCommandTakesTheCurrentChannelsWidthAndStopsAtTheLargestRead)
{
    hca_rig::components_lay();
    const uint32_t saved_mode = phyrf_cs_state_get()->cur_chan.phy_mode;
    struct row {
        uint32_t phy_mode, count;
        int16_t rc;
    };
    /* 20, 40, 80 and 160 MHz modes: 1, 2, 4 and 8 segments of two chains. */
    for (const row &c :
         {row{0, 2, 0}, row{6, 3, -1}, row{6, 4, 0}, row{10, 7, -1}, row{10, 8, 0}, row{15, 15, -1}, row{15, 16, 0}}) {
        phyrf_cs_state_get()->cur_chan.phy_mode = c.phy_mode;
        std::vector<uint32_t> out(40, 0xEEEEEEEEu);
        EXPECT_EQ(hcaTrxCmd_10E0D(hcaPtrWord(phy_), 1u << 11, c.count, hcaPtrWord(out.data())), c.rc)
            << "mode " << c.phy_mode << " count " << c.count;
    }
    /* A count past any read writes no further than the largest read. */
    phyrf_cs_state_get()->cur_chan.phy_mode = 10;
    std::vector<uint32_t> out(48, 0xEEEEEEEEu);
    ASSERT_EQ(hcaTrxCmd_10E0D(hcaPtrWord(phy_), 1u << 11, 255, hcaPtrWord(out.data())), 0);
    EXPECT_EQ(out[7], 1050u);
    for (uint32_t i = PHYRF_NF_CHAIN_VALUES * PHYRF_NF_SEGMENTS_MAX; i < out.size(); i++)
        ASSERT_EQ(out[i], 0xEEEEEEEEu) << "word " << i;
    phyrf_cs_state_get()->cur_chan.phy_mode = saved_mode;
}

/* The chip's NF-settings operation: keeps what it is handed and answers
 * its current settings (all 0x11) where it is given an output. */
struct nf_settings_call {
    std::vector<uint8_t> in;
    bool out;
};
std::vector<nf_settings_call> g_nf_settings;
uint32_t nf_settings(void *, void *in, void *out)
{
    const auto *b = static_cast<const uint8_t *>(in);
    g_nf_settings.push_back({std::vector<uint8_t>(b, b + PHYRF_NF_SETTINGS_BYTES), out != nullptr});
    if (out != nullptr)
        memset(out, 0x11, PHYRF_NF_SETTINGS_BYTES);
    return 0;
}

TEST_F(CalSub, NfDesenseKeepsTheChipsSettingsLoadsTheDesenseOnesAndPutsTheKeptOnesBack)
{
    hca_rig::components_lay();
    table_.op[PHYRF_NF_SETTINGS_OP] = nf_settings;
    g_nf_settings.clear();
    const uint16_t saved_flags = phyrf_cs_state_get()->cur_chan.flags;
    const std::vector<uint8_t> chip(PHYRF_NF_SETTINGS_BYTES, 0x11);
    const std::vector<uint8_t> desense(kPhyrfNfDesenseSettings, kPhyrfNfDesenseSettings + PHYRF_NF_SETTINGS_BYTES);
    auto work = [] {
        return std::vector<uint8_t>(phyrf_cal_NfSettingsWork(), phyrf_cal_NfSettingsWork() + PHYRF_NF_SETTINGS_BYTES);
    };
    /* The home channel's setting without bit 3: nothing reaches the chip. */
    phyrf_cs_state_get()->cur_chan.flags = PHYRF_NF_CHAN_HOME_FLAG;
    EXPECT_EQ(hcaTrxCmdSel_10E05(hcaPtrWord(phy_), 1, 1), 0u);
    EXPECT_TRUE(g_nf_settings.empty());
    EXPECT_EQ(phyrf_cal_NfSettingsApplied(), 0u);
    /* Bit 3 in the home setting (stored through the NF settings). */
    uint32_t v = 0x40000 | PHYRF_NF_DESENSE_SETTING_BIT;
    phyrf_cal_NfCalSettings(phy_, PHYRF_NF_CHAN_HOME_FLAG, (1u << 14) | (1u << 16), &v);
    EXPECT_EQ(hcaTrxCmdSel_10E05(hcaPtrWord(phy_), 1, 1), 0u);
    ASSERT_EQ(g_nf_settings.size(), 2u);
    EXPECT_TRUE(g_nf_settings[0].out) << "the chip's settings are read first";
    EXPECT_EQ(g_nf_settings[1].in, desense);
    EXPECT_FALSE(g_nf_settings[1].out);
    EXPECT_EQ(std::vector<uint8_t>(phyrf_cal_NfSettingsSaved(), phyrf_cal_NfSettingsSaved() + PHYRF_NF_SETTINGS_BYTES),
              chip);
    EXPECT_EQ(phyrf_cal_NfSettingsApplied(), 1u);
    /* Off: the kept settings go back to the chip. */
    g_nf_settings.clear();
    EXPECT_EQ(hcaTrxCmdSel_10E05(hcaPtrWord(phy_), 0, 1), 0u);
    ASSERT_EQ(g_nf_settings.size(), 1u);
    EXPECT_EQ(g_nf_settings[0].in, chip);
    EXPECT_EQ(work(), chip);
    /* The off-channel setting has no bit 3: an off channel changes nothing. */
    g_nf_settings.clear();
    phyrf_cs_state_get()->cur_chan.flags = 0;
    EXPECT_EQ(hcaTrxCmdSel_10E05(hcaPtrWord(phy_), 1, 1), 0u);
    EXPECT_TRUE(g_nf_settings.empty());
    EXPECT_EQ(work(), chip);
    phyrf_cs_state_get()->cur_chan.flags = saved_flags;
}

TEST_F(CalSub, NoiseFloorInDecibels)
{
    EXPECT_EQ(phyrf_cal_GetNf(phy_, 0), 0);
    EXPECT_EQ(phyrf_cal_GetNf(phy_, 1), 10) << "(1044 - 1024) / 2";
    g_read_type = 0;
    EXPECT_EQ(phyrf_cal_GetNf(phy_, 2), 0);
    EXPECT_EQ(g_read_type, 0u) << "chain 2 reads nothing";
}

TEST_F(CalSub, TheAdcGatePreparesByTypeAndVarianceId)
{
    struct row {
        uint8_t type, variance;
        bool prepared;
    };
    for (const row &c : {row{0, 0, true}, row{0, 1, true}, row{0, 2, false}, row{10, 2, true}, row{10, 200, true}}) {
        const uint32_t before = phyrf_cal_GetCalContext(0)->prepared;
        phyrf_cal_prep_rec rec{0xAA, 0xBB, c.variance};
        PrepareAdcCal(phy_, 7, c.type, &rec);
        EXPECT_EQ(rec.type, c.type);
        EXPECT_EQ(rec.run, c.prepared ? 1u : 0u) << (int)c.type << "/" << (int)c.variance;
        EXPECT_EQ(phyrf_cal_GetCalContext(0)->prepared - before, c.prepared ? 1u : 0u);
    }
    EXPECT_EQ(phyrf_cal_GetCalContext(0)->type, 10u);
    EXPECT_EQ(phyrf_cal_GetCalContext(0)->event, 7u);
}

TEST(CalDbBandGroups, FiveGigahertzListsEndAtTheirFirstChannelAboveFiveNineTwenty)
{
    std::vector<uint16_t> l = {5180, 5920, 5945, 5965, 5180, 5200, 0xFFFF, 6000, 5955, 0xFFFF, 0, 0};
    phyrf_cal_ApplyCalDbBandGroups5g(l.data(), 3, 4);
    EXPECT_EQ(l, (std::vector<uint16_t>{5180, 5920, 0xFFFF, 5965, 5180, 5200, 0xFFFF, 6000, 0xFFFF, 0xFFFF, 0, 0}));
}

}  // namespace
