// The radar detector's channel and domain set-up: the channel table and
// the 80 MHz group states, the channel record each configuration builds,
// the domain tables it chooses, the filters it builds from them, and the
// configuration that runs only when the channel, domain or width changes.
#include <gtest/gtest.h>

#include <vector>

#include "phy/dfs/phyrf_dfs_config.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

class DfsConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        hca_rig::components_lay();
        phyrf_dfs_radar_reset();
    }
    void TearDown() override { phyrf_dfs_radar_reset(); }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    /* A 20 MHz channel at f in domain d through the WAL's entry. */
    static uint32_t chan20(uint32_t f, uint32_t d) { return phyrf_dfs_LogRegDomain(phy(), f, 0, f, 20, f, 0, 0, 0, d); }
    static const phyrf_dfs_chan_rec &rec() { return *phyrf_dfs_inst_get(0)->ic_curchan; }
    static void state(uint32_t ieee, uint8_t s, uint8_t byte1 = 0)
    {
        const uint32_t i = phyrf_dfs_GetChanIndex(ieee);
        ASSERT_LT(i, DFS_CHAN_TABLE);
        phyrf_dfs_GetStateRecord()->ent[i][0] = s;
        phyrf_dfs_GetStateRecord()->ent[i][1] = byte1;
    }
};

TEST_F(DfsConfig, TheChannelTablePlacesEachNumberAndKnowsNoOther)
{
    const struct {
        uint32_t ieee, index;
    } rows[] = {{1, 0},
                {14, 13},
                {36, 14},
                {64, 21},
                {100, 22},
                {144, 33},
                {149, 34},
                {165, 38},
                {170, 39},
                {171, 40},
                {184, 53},
                {168, DFS_CHAN_INDEX_NONE},
                {40 + 2, DFS_CHAN_INDEX_NONE},
                {0, DFS_CHAN_INDEX_NONE},
                {255, DFS_CHAN_INDEX_NONE}};
    for (const auto &r : rows)
        EXPECT_EQ(phyrf_dfs_GetChanIndex(r.ieee), r.index) << r.ieee;
}

TEST_F(DfsConfig, FrequenciesBecomeChannelNumbersAndOthersLogAndGiveZero)
{
    const struct {
        uint32_t f, ieee;
    } rows[] = {{2412, 1},
                {2472, 13},
                {2484, 14},
                {2512, 15},
                {2751, 26},
                {5170, 34},
                {5260, 52},
                {5825, 165},
                {5920, 184},
                {2407, 0},
                {5165, 0},
                {5925, 0},
                {0, 0}};
    for (const auto &r : rows) {
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(dfs_FreqToIeee(r.f), r.ieee) << r.f;
        EXPECT_EQ(log_records::of(seq, "Invalid frequency : %d").size(), r.ieee == 0 ? 1u : 0u) << r.f;
    }
}

TEST_F(DfsConfig, TheGroupStateIsTheLowestOfTheGroupUnlessTheChannelsOwnBitClearsIt)
{
    EXPECT_EQ(phyrf_dfs_GetGroupState(50), 3u) << "no group holds 50";
    EXPECT_EQ(phyrf_dfs_GetGroupState(56), 0u) << "all four channels at state 0";
    state(52, 1);
    state(56, 2);
    state(60, 1);
    state(64, 1);
    EXPECT_EQ(phyrf_dfs_GetGroupState(56), 1u);
    EXPECT_EQ(phyrf_dfs_GetGroupState(54), 3u) << "54 lies in the group but not in the channel table";
    state(56, 2, 0x8);
    EXPECT_EQ(phyrf_dfs_GetGroupState(56), 0u);
    EXPECT_EQ(phyrf_dfs_GetGroupState(60), 1u);
    state(64, 0);
    EXPECT_EQ(phyrf_dfs_GetGroupState(60), 0u);
    state(52, 3), state(56, 3), state(60, 3), state(64, 3);
    EXPECT_EQ(phyrf_dfs_GetGroupState(52), 3u);
    /* The high bits of the state byte are not the state. */
    state(52, 0xF1), state(56, 0x11), state(60, 0x21), state(64, 0x31);
    EXPECT_EQ(phyrf_dfs_GetGroupState(64), 1u);
}

TEST_F(DfsConfig, TheChannelRecordCarriesTheNumberTheFiveGigahertzFlagAndTheWidthFlag)
{
    const struct {
        uint32_t f, cf1, code, ref, sel;
        uint32_t ieee;
        bool five;
        uint32_t width_flag;
        bool wrong;
    } rows[] = {
        {5825, 5825, 20, 5825, 0, 165, true, DFS_CHREC_F_20, false},
        {5830, 5830, 20, 5830, 0, 166, false, DFS_CHREC_F_20, false},
        {5170, 5170, 20, 5170, 0, 34, true, DFS_CHREC_F_20, false},
        {2412, 2412, 20, 2412, 0, 1, false, DFS_CHREC_F_20, false},
        {5260, 5270, 40, 5270, 0, 52, true, DFS_CHREC_F_40_ABOVE, false},
        {5280, 5270, 40, 5270, 0, 56, true, DFS_CHREC_F_40_BELOW, false},
        {5260, 5270, 40, 5270, 1, 52, true, DFS_CHREC_F_40_ABOVE_ALT, false},
        {5280, 5270, 40, 5270, 1, 56, true, DFS_CHREC_F_40_OTHER_ALT, false},
        {5260, 5290, 80, 5290, 0, 52, true, DFS_CHREC_F_80, false},
        {5260, 5250, 160, 5250, 0, 52, true, DFS_CHREC_F_160, false},
        {5260, 5260, 30, 5260, 0, 52, true, 0, true},
        {5260, 5260, 65, 5260, 0, 52, true, 0, true},
        {5260, 5260, (2u << 8) | 20u, 5260, 0, 52, true, 0, true},
    };
    for (const auto &r : rows) {
        phyrf_dfs_config_reset();
        const uint32_t seq = log_records::mark();
        (void)phyrf_dfs_LogRegDomain(phy(), r.cf1, 0, r.f, r.code, r.ref, r.sel, 0, 0, DFS_DOMAIN_FCC);
        const phyrf_dfs_chan_rec &c = rec();
        EXPECT_EQ(c.ieee, r.ieee) << r.f;
        EXPECT_EQ((c.flags & DFS_CHREC_F_5G) != 0, r.five) << r.f;
        EXPECT_EQ(c.flags & ~DFS_CHREC_F_5G, r.width_flag) << r.f << " code " << r.code;
        EXPECT_EQ(c.freq_diff, (int32_t)r.f - (int32_t)r.cf1);
        EXPECT_EQ(c.status & DFS_CHREC_STATUS_CONFIGURED, DFS_CHREC_STATUS_CONFIGURED) << "the record is still used";
        EXPECT_EQ(log_records::of(seq, "%s: Recieved a wrong channel width %d").size(), r.wrong ? 1u : 0u) << r.code;
        EXPECT_EQ(log_records::of(seq,
                                  "DFS_DUMPS : req_chan=%d, ic_ieee_chan=%d, center_freq1=%d, center_freq2=%d, "
                                  "chan_width=%d, DFS- CHANNEL = %s\n")
                      .size(),
                  1u);
    }
}

TEST_F(DfsConfig, ChannelWordsBeyondAnyFrequencyGiveNoChannelNumberAndABoundedDifference)
{
    const struct {
        uint32_t freq, cf1;
        int32_t diff;
    } rows[] = {{0x7FFFFFFFu, 0xC1C1C1C1u, -1103217090},
                {0, 0xFFFFFFFFu, INT32_MIN},
                {0xFFFFFFFFu, 0, INT32_MAX},
                {5260, 5290, -30}};
    for (const auto &r : rows) {
        phyrf_dfs_config_reset();
        (void)phyrf_dfs_LogRegDomain(phy(), r.cf1, 0, r.freq, 20, r.cf1, 0, 0, 0, DFS_DOMAIN_FCC);
        EXPECT_EQ(rec().freq_diff, r.diff) << r.freq;
        EXPECT_EQ(rec().ieee, r.freq == 5260 ? 52u : 0u);
    }
}

TEST_F(DfsConfig, AnEightyPlusEightyChannelIsAvailableWhenBothGroupsAreInStateOne)
{
    for (uint32_t c : {52u, 56u, 60u, 64u, 100u, 104u, 108u, 112u})
        state(c, 1);
    /* Primary 5260 (52) in 52..64; second segment centred on 5530 (106): 106 - 6 = 100. */
    (void)phyrf_dfs_LogRegDomain(phy(), 5290, 5530, 5260, DFS_WIDTH_CODE_8080, 5290, 0, 0, 0, DFS_DOMAIN_FCC);
    EXPECT_EQ(rec().flags & ~DFS_CHREC_F_5G, DFS_CHREC_F_8080);
    EXPECT_EQ(rec().seg2_freq, 5530u);
    EXPECT_EQ(rec().ieee_seg2, 106u);
    EXPECT_EQ(rec().avail8080, 1u);
    state(104, 2);
    phyrf_dfs_config_reset();
    for (uint32_t c : {52u, 56u, 60u, 64u, 100u, 108u, 112u})
        state(c, 1);
    state(104, 2);
    (void)phyrf_dfs_LogRegDomain(phy(), 5290, 5530, 5260, DFS_WIDTH_CODE_8080, 5290, 0, 0, 0, DFS_DOMAIN_FCC);
    EXPECT_EQ(rec().avail8080, 1u) << "the second group's lowest is 1 and 100's own state is 1";
    state(100, 2);
    phyrf_dfs_config_reset();
    for (uint32_t c : {52u, 56u, 60u, 64u})
        state(c, 1);
    (void)phyrf_dfs_LogRegDomain(phy(), 5290, 5530, 5260, DFS_WIDTH_CODE_8080, 5290, 0, 0, 0, DFS_DOMAIN_FCC);
    EXPECT_EQ(rec().avail8080, 0u) << "the second group is at state 0";
}

TEST_F(DfsConfig, EtsiUsesItsUpperBandTableOnlyForAChannelWithAnEdgeThere)
{
    EXPECT_EQ(phyrf_dfs_EtsiUpperBand(5735, 20), 1u) << "5745 lies in 5726..5864";
    EXPECT_EQ(phyrf_dfs_EtsiUpperBand(5500, 20), 0u);
    EXPECT_EQ(phyrf_dfs_EtsiUpperBand(5715, 20), 1u) << "an upper edge at 5725";
    EXPECT_EQ(phyrf_dfs_EtsiUpperBand(5875, 20), 0u) << "5865..5885 is above the band";
    uint32_t all = 0;
    (void)phyrf_dfs_radar_table(DFS_DOMAIN_ETSI, &all);
    const struct {
        uint32_t f, domain, rows, chirp;
    } rows[] = {{5745, DFS_DOMAIN_ETSI, all, 0},
                {5500, DFS_DOMAIN_ETSI, 9, 0},
                {5260, DFS_DOMAIN_FCC, 14, 1},
                {5260, DFS_DOMAIN_MKK, 11, 0},
                {5500, DFS_DOMAIN_MKK, 11, 1},
                {5500, DFS_DOMAIN_MKKN, 16, 1},
                {5500, DFS_DOMAIN_CN, 13, 0},
                {5500, DFS_DOMAIN_KR, 8, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(chan20(r.f, r.domain), 0u) << r.f << " domain " << r.domain;
        EXPECT_EQ(phyrf_dfs_inst_get(0)->rows, r.rows) << r.f << " domain " << r.domain;
        EXPECT_EQ(phyrf_dfs_inst_get(0)->chirp_rows, r.chirp) << r.f << " domain " << r.domain;
        EXPECT_EQ(phyrf_dfs_domain_get(), r.domain) << "the detector's filters follow";
    }
}

TEST_F(DfsConfig, AConfigurationRunsOnlyWhenTheChannelTheDomainOrTheWidthChanges)
{
    const char *k_dumps = "DFS_DUMPS regdomain %d phyId=%d g_DfsConfiguration=%d\n";
    uint32_t seq = log_records::mark();
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 0u);
    EXPECT_EQ(log_records::of(seq, k_dumps), (std::vector<std::vector<uint32_t>>{{1, 0, 0}}));
    EXPECT_EQ(log_records::of(seq, "%s: DFS-FCC domain").size(), 1u);
    EXPECT_EQ(log_records::of(seq, "Enabled radar detection on channel %d\n"),
              (std::vector<std::vector<uint32_t>>{{52}}));
    EXPECT_EQ(log_records::of(seq, "PRDD_Test_Radar_Enable").size(), 1u);
    const phyrf_dfs_inst *d = phyrf_dfs_inst_get(0);
    EXPECT_EQ(d->radar_enabled, 1u);
    EXPECT_EQ(d->prdd_test, (uint8_t)((DFS_DOMAIN_FCC << 3) | 0x40u));
    EXPECT_EQ(d->mode_word, 6u);
    EXPECT_EQ(d->word4, 4u);
    EXPECT_EQ(d->configs, 1u);

    seq = log_records::mark();
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 0u);
    EXPECT_EQ(log_records::of(seq, k_dumps).size(), 1u);
    EXPECT_EQ(log_records::of(seq, "%s: DFS-FCC domain").size(), 0u);
    EXPECT_EQ(log_records::of(seq, "Enabled radar detection on channel %d\n").size(), 0u);
    EXPECT_EQ(d->configs, 1u);

    const struct {
        uint32_t f, code, domain;
        const char *text;
    } changes[] = {{5260, 20, DFS_DOMAIN_ETSI, "%s: DFS-ETSI domain"},
                   {5280, 20, DFS_DOMAIN_ETSI, "%s: DFS-ETSI domain"},
                   {5280, 40, DFS_DOMAIN_ETSI, "%s: DFS-ETSI domain"},
                   {5280, 40, 9, "%s: DFS-UNINT domain"}};
    uint32_t configs = 1;
    for (const auto &c : changes) {
        seq = log_records::mark();
        const uint32_t r = phyrf_dfs_LogRegDomain(phy(), c.f, 0, c.f, c.code, c.f, 0, 0, 0, c.domain);
        EXPECT_EQ(log_records::of(seq, c.text).size(), 1u) << c.f << " " << c.code << " " << c.domain;
        if (c.domain == 9) {
            EXPECT_EQ(r, 1u);
            EXPECT_EQ(dfs_GetConfiguration(), 1u);
            EXPECT_EQ(log_records::of(seq, "%s[%d]: DFS- Radar Detection Enabling Failed").size(), 1u);
            EXPECT_EQ(d->radar_enabled, 0u);
        } else {
            EXPECT_EQ(d->configs, ++configs);
        }
    }
    /* The stored failure is logged by the next call. */
    seq = log_records::mark();
    (void)phyrf_dfs_LogRegDomain(phy(), 5280, 0, 5280, 40, 5280, 0, 0, 0, 9);
    EXPECT_EQ(log_records::of(seq, k_dumps), (std::vector<std::vector<uint32_t>>{{9, 0, 1}}));
}

TEST_F(DfsConfig, AnInstanceTheBaseBandNamesButThisImageLacksEndsTheConfiguration)
{
    phyrf_dfs_instance_map_set(0x2);
    uint32_t seq = log_records::mark();
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 1u);
    EXPECT_EQ(log_records::of(seq, "%s: DFS ic is Invalid").size(), 1u);
    EXPECT_EQ(phyrf_dfs_inst_get(0)->configs, 0u);
    phyrf_dfs_config_reset();
    phyrf_dfs_instance_map_set(0);
    seq = log_records::mark();
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 1u) << "no instance: nothing configured";
    EXPECT_EQ(log_records::of(seq, "%s: DFS-FCC domain").size(), 0u);
}

TEST_F(DfsConfig, SixteenFilterTypesAreTheMostAndASeventeenthFails)
{
    std::vector<dfs_radar_row> rows;
    for (int32_t i = 0; i < 17; i++)
        rows.push_back(dfs_radar_row{10 + i, 1, 1000, 1000, 0, 4, 5, 0, 1, 22, 0, 3, 0, 5, 0, (uint16_t)i});
    EXPECT_EQ(dfs_InitRadarFilters(DFS_DOMAIN_FCC, rows.data(), 16), 0);
    uint32_t seq = log_records::mark();
    EXPECT_EQ(dfs_InitRadarFilters(DFS_DOMAIN_FCC, rows.data(), 17), 1);
    EXPECT_EQ(log_records::of(seq, "%s: too many filter types").size(), 1u);
    /* Seventeen rows of one type need seventeen filters: also refused. */
    for (dfs_radar_row &r : rows)
        r.numpulses = 10;
    seq = log_records::mark();
    EXPECT_EQ(dfs_InitRadarFilters(DFS_DOMAIN_FCC, rows.data(), 17), 1);
    EXPECT_EQ(log_records::of(seq, "%s: too many filters").size(), 1u);
    EXPECT_EQ(dfs_InitRadarFilters(DFS_DOMAIN_FCC), 0) << "the domain's own table builds";
}

std::vector<std::vector<uint32_t>> g_bangs;
void bang_capture(const uint32_t *rec) { g_bangs.emplace_back(rec, rec + DFS_RADAR_REC_WORDS); }

TEST_F(DfsConfig, DumpSubCommandsSetTheDebugSwitchesAndTheRawFftDumpToggles)
{
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 0u);
    const uint32_t before = phyrf_dfs_debug_get();
    const struct {
        uint32_t sub;
        const char *text;
        uint32_t bit;
        bool on;
    } rows[] = {{4, "DFS_DUMPS Send Radar summary pulse to host \n", DFS_DBG_SUMMARY_IND, true},
                {6, "DFS_DUMPS Print all the pulse information\n", DFS_DBG_SUMMARY_DUMP, true},
                {5, "DFS_DUMPS stop Sending Radar summary pulse to host \n", DFS_DBG_SUMMARY_IND, false},
                {7, "DFS_DUMPS Stop printing pulse information\n", DFS_DBG_SUMMARY_DUMP, false}};
    for (const auto &r : rows) {
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8000u | r.sub), 1u);
        EXPECT_EQ(log_records::of(seq, r.text).size(), 1u) << r.sub;
        EXPECT_EQ((phyrf_dfs_debug_get() & r.bit) != 0, r.on) << r.sub;
    }
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8002), 1u);
    EXPECT_EQ(phyrf_dfs_dbg_flags_get()->test_mode, 1u);
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8003), 1u);
    EXPECT_EQ(phyrf_dfs_dbg_flags_get()->test_mode, 0u);
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8001), 1u);
    EXPECT_EQ(phyrf_dfs_dbg_flags_get()->flag_a, 1u);
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8000), 1u);
    EXPECT_EQ(phyrf_dfs_dbg_flags_get()->flag_a, 0u);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8008), 1u);
    EXPECT_NE(phyrf_dfs_debug_get() & DFS_DBG_RAW_DUMP, before & DFS_DBG_RAW_DUMP);
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8008), 1u);
    EXPECT_EQ(phyrf_dfs_debug_get(), before) << "two toggles restore the raw-FFT flag";
    const auto raw = log_records::of(seq, "DFS_DUMPS RAW_FFT Data Dump set to %d\n");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_NE(raw[0][0], raw[1][0]);
    /* Instance 1 (bits 11-12) is none of this image's. */
    const uint32_t seq2 = log_records::mark();
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0x8008u | (1u << 11)), 0u);
    EXPECT_EQ(log_records::of(seq2, "DFS_DUMPS : dfs structure is NULL").size(), 1u);
    EXPECT_EQ(phyrf_dfs_debug_get(), before);
}

TEST_F(DfsConfig, ASimulatedRadarReachesTheReportHookWithItsDecodedOffsetAndChirp)
{
    g_bangs.clear();
    phyrf_dfs_report_set(bang_capture);
    EXPECT_EQ(phyrf_dfs_Dumps(phy(), 0), 0u) << "no channel configured yet";
    EXPECT_TRUE(g_bangs.empty());
    EXPECT_EQ(chan20(5260, DFS_DOMAIN_FCC), 0u);
    const struct {
        uint32_t cmd;
        uint8_t ext;
        int32_t offset;
        uint32_t chirp;
    } rows[] = {{(uint32_t)(uint8_t)-5 << 3, 0, -5, 0},
                {((uint32_t)(uint8_t)-5 << 3) | 0x4u, 0, -5, 1},
                {(30u << 3), 0, 30, 0},
                {0x8009, 0, (int8_t)(0x8009 >> 3 & 0xFF), 0}, /* sub-command above 8: a radar */
                {(0xF0u << 3) | (1u << 13), 1, (int32_t)(0x1F0) - 0x200, 0},
                {(0x70u << 3), 1, 0x70, 0}};
    for (const auto &r : rows) {
        g_bangs.clear();
        phyrf_dfs_ext_bangradar_set(r.ext);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyrf_dfs_Dumps(phy(), r.cmd), 1u) << r.cmd;
        ASSERT_EQ(g_bangs.size(), 1u) << r.cmd;
        EXPECT_EQ(g_bangs[0][2], 5260u);
        EXPECT_EQ(g_bangs[0][8], r.chirp) << r.cmd;
        EXPECT_EQ((int32_t)g_bangs[0][9], r.offset) << r.cmd;
        EXPECT_EQ(log_records::of(seq,
                                  "DFS_DUMPS BangRadar : Event Sent cmd %d Chan Freq : %d Segment ID: %d Detector "
                                  "ID: %d Freq Offset: %d ")
                      .size(),
                  1u);
    }
    EXPECT_EQ(phyrf_dfs_dbg_flags_get()->bang_count, 6u);
    phyrf_dfs_report_set(nullptr);
}

}  // namespace
