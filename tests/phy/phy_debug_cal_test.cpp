// The calibration, noise-floor and transmit-power commands of the host's
// PHY debug command, sent as the host's argument words through the
// dispatcher: what each refuses (counts, PHY ids), what it logs and the
// state it changes or reads (noise-floor settings, the debug
// configuration, the board's heavy-clipping switch, the TPC health
// monitor, the calibration statistics, the reset state's temperature
// recalibration, the SET_TPC record and the power compliance it reaches).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/dbg/phyrf_debug_cal.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_stats.h"
#include "tests/support/phydbg_rig.h"

namespace {

using phydbg_rig::has;
using phydbg_rig::logged;
using phydbg_rig::run;
using rows_t = std::vector<std::vector<uint32_t>>;

class PhyDebugCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        phydbg_rig::lay_cal();
        phyrf_afc_tpc_reset();
        for (uint32_t i = 0; i < PHYRF_CAL_VALUES; i++) {
            phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, 0);
            phyrf_cal_raw_set(PHYRF_CAL_ITEM_B, i, 0);
        }
        phydbg_rig::trx_clear();
        m_ = log_records::mark();
    }
    void TearDown() override
    {
        caldb_tempBinFile = nullptr;
        caldb_tempBinLen = 0;
        for (uint32_t i = 0; i < PHYRF_CAL_VALUES; i++)
            phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, 0);
        phyrf_afc_tpc_reset();
        phydbg_rig::forget_cal();
    }
    /* Sends w and answers what it logged. */
    std::vector<std::string> send(std::vector<uint32_t> w)
    {
        m_ = log_records::mark();
        run(std::move(w));
        return logged(m_);
    }
    rows_t of(const char *fmt) const { return log_records::of(m_, fmt); }
    uint32_t m_ = 0;
};

/* The setting word of the noise-floor settings for a channel kind. */
uint32_t nf_setting(uint32_t chan_flags)
{
    uint32_t v = 0;
    phyrf_cal_NfCalSettings(phyrf_GetPhyCtx(0), chan_flags, 1u << 15, &v);
    return v;
}

TEST_F(PhyDebugCal, NoiseFloorActionsCheckTheirWordsAndWriteTheSettings)
{
    const struct {
        std::vector<uint32_t> words;
        const char *log;
    } rows[] = {
        {{11, 0, 1}, "DO_NFCAL_ACTION Invalid Command"},
        {{11, 0, 1, 2, 3}, "DO_NFCAL_ACTION Invalid Command"},
        {{11, 1, 1, 2}, "DO_NFCAL_ACTION: Invalid PHY ID = %u"},
        {{11, 0, 1, 4}, "DO_NFCAL_ACTION: Setting NFCAL home channel IterCount to %u for phyId = %u"},
        {{11, 0, 3, 4}, "DO_NFCAL_ACTION: Setting NFCAL scan channel IterCount to %u for phyId = %u"},
        {{11, 0, 7, 4}, "DO_NFCAL_ACTION: Setting NFCal minccaFirpwrThrDb2 for phyId %u to 0x%x"},
        {{11, 0, 11, 1},
         "DO_NFCAL_ACTION: Override NF read type for phyId %u to WHAL_NFCAL_AVGCCAOUT_20_MHZ_SUBBANDS_READ. Override "
         "Status %u"},
        {{11, 0, 12, 1}, "DO_NFCAL_ACTION: phyId %d, g_periodicNFcalDisable is %d, new val is %d"},
    };
    for (const auto &r : rows) {
        const auto f = send(r.words);
        ASSERT_EQ(f.size(), 1u) << r.log;
        EXPECT_EQ(f[0], r.log);
    }
    EXPECT_EQ(g_periodicNFcalDisable, 1u);
    EXPECT_EQ(of("DO_NFCAL_ACTION: phyId %d, g_periodicNFcalDisable is %d, new val is %d"), (rows_t{{0, 0, 1}}));
    /* The type actions write the settings of their channel kind. */
    send({11, 0, 2, 0x123});
    EXPECT_EQ(of("DO_NFCAL_ACTION: Setting NFCal type in home channel for phyId %u to 0x%x"), (rows_t{{0, 0x123}}));
    send({11, 0, 4, 0x456});
    EXPECT_EQ(nf_setting(0), 0x123u);
    EXPECT_EQ(nf_setting(PHYRF_NF_CHAN_HOME_FLAG), 0x456u);
    /* Actions outside the list do nothing. */
    phydbg_rig::trx_clear();
    EXPECT_TRUE(send({11, 0, 13, 1}).empty());
    EXPECT_TRUE(send({11, 0, 0, 1}).empty());
    EXPECT_TRUE(phydbg_rig::trx_cmds().empty());
}

TEST_F(PhyDebugCal, ContinuousNoiseFloorStartsAndStopsOnlyWhenTheTransceiverEnablesIt)
{
    phyrf_cs_state_get()->cur_chan.flags = 0;
    /* Continuous NF off in the channel kind's settings (the construction
     * leaves it on). */
    uint32_t off = 0;
    phyrf_cal_NfCalSettings(phyrf_GetPhyCtx(0), 0, 1u << 14, &off);
    phydbg_rig::trx_clear();
    for (const uint32_t value : {1u, 0u}) {
        const auto f = send({11, 0, 5, value});
        EXPECT_EQ(f,
                  (std::vector<std::string>{"DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_ENABLE to be enabled before "
                                            "stop/start of continuous NF for phyId %u to 0x%x"}));
    }
    /* Only the two settings reads reached the transceiver. */
    ASSERT_EQ(phydbg_rig::trx_cmds().size(), 2u);
    EXPECT_EQ(phydbg_rig::trx_cmds()[0], phydbg_rig::trx_cmds()[1]);

    /* Continuous NF on in the channel kind's settings. */
    uint32_t on = 1u << 18;
    phyrf_cal_NfCalSettings(phyrf_GetPhyCtx(0), 0, 1u << 14, &on);
    phydbg_rig::trx_clear();
    EXPECT_EQ(send({11, 0, 5, 1}),
              (std::vector<std::string>{"DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_START for phyId %u to 0x%x"}));
    EXPECT_EQ(send({11, 0, 5, 0}),
              (std::vector<std::string>{"DO_NFCAL_ACTION: WHAL_NFCAL_CONTINUOUS_STOP for phyId %u to 0x%x"}));
    const auto ids = phydbg_rig::trx_cmds();
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    ASSERT_EQ(ids.size(), 4u); /* read, trigger, read, trigger */
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[1], ids[3]);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(j->f[1].w[1], j->f[3].w[1]); /* start and stop differ */
}

TEST_F(PhyDebugCal, TheNoiseFloorReadTestLogsTheChainsOrOnlyTheResult)
{
    /* Values 1..8 for the type's eight entries. */
    for (uint32_t i = 0; i < PHYRF_CAL_VALUES; i++)
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, 1024 + 2 * (i + 1));
    const char *result =
        "NFCAL_READ_TEST : phyId %u, nfType 0x%x, bufferSize %u, validBuffer %u, bufferPointer 0x%x, returns %d";
    /* Without the buffer only the read's (failed) result is logged. */
    EXPECT_EQ(send({35, 0, PHYRF_CAL_ITEM_A, 16, 0}), (std::vector<std::string>{result}));
    ASSERT_EQ(of(result).size(), 1u);
    EXPECT_EQ(of(result)[0][5], (uint32_t)-1);
    EXPECT_EQ(of(result)[0][4], 0u);

    const auto f = send({35, 0, PHYRF_CAL_ITEM_A, 16, 1});
    EXPECT_EQ(f.size(), 1u + 8u + 8u);
    EXPECT_EQ(of("CH%u_NFPERCHAIN_TYPE_0x%x 00:%04d, 01:%04d, 02:%04d, 03:%04d"),
              (rows_t{{0, PHYRF_CAL_ITEM_A, 1, 3, 5, 7}, {1, PHYRF_CAL_ITEM_A, 2, 4, 6, 8}}));
    /* Entries past the type's values carry the no-data mark. */
    EXPECT_EQ(of("CH%u_NFPERCHAIN_TYPE_0x%x 04:%04d, 05:%04d, 06:%04d, 07:%04d"),
              (rows_t{{0, PHYRF_CAL_ITEM_A, 1, 1, 1, 1}, {1, PHYRF_CAL_ITEM_A, 1, 1, 1, 1}}));
    EXPECT_EQ(of("CH%u_NFREGPERCHAIN_TYPE_0x%x 00:%04d, 01:%04d, 02:%04d, 03:%04d"),
              (rows_t{{0, PHYRF_CAL_ITEM_A, 1026, 1030, 1034, 1038}, {1, PHYRF_CAL_ITEM_A, 1028, 1032, 1036, 1040}}));

    /* The host's count is capped at the buffer. */
    send({35, 0, PHYRF_CAL_ITEM_A, 255, 1});
    ASSERT_EQ(of(result).size(), 1u);
    EXPECT_EQ(of(result)[0][2], PHYRF_DEBUG_NF_TEST_WORDS);

    const rows_t refused = {{35, 0, PHYRF_CAL_ITEM_A, 16}, {35, 0, PHYRF_CAL_ITEM_A, 16, 1, 0}};
    for (const auto &w : refused)
        EXPECT_TRUE(send(w).empty());
    EXPECT_EQ(send({35, 1, PHYRF_CAL_ITEM_A, 16, 1}),
              (std::vector<std::string>{"NFCAL_READ_TEST : phyId %u not available for test"}));
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 0;
    EXPECT_EQ(send({35, 0, PHYRF_CAL_ITEM_A, 16, 1}),
              (std::vector<std::string>{"NFCAL_READ_TEST : phyId %u not available for test"}));
}

TEST_F(PhyDebugCal, CtlDisableSetsTheFlagOrRefuses)
{
    const uint32_t bit = PHYRF_DBG_F_CTL_DISABLED;
    const struct {
        std::vector<uint32_t> words;
        const char *log;
        uint32_t flag;
    } rows[] = {
        {{60, 0, 1}, "CTL_DISABLE DEBUG : disabling CTL power limits!", bit},
        {{60, 0}, "CTL_DISABLE DEBUG : invalid test arguments. num_args is %d", bit},
        {{60, 1, 0}, "CTL_DISABLE DEBUG : invalid phyId %u", bit},
        {{60, 0, 0x100}, "CTL_DISABLE DEBUG : enabling back CTL power limits!", 0},
        {{60, 0, 1, 0, 0}, "CTL_DISABLE DEBUG : invalid test arguments. num_args is %d", 0},
    };
    for (const auto &r : rows) {
        const auto f = send(r.words);
        EXPECT_TRUE(has(f, r.log)) << r.log;
        EXPECT_EQ(phyrf_reset_GetDebugConfig()->flags & bit, r.flag) << r.log;
    }
}

TEST_F(PhyDebugCal, TheHeavyClippingSwitchChangesOnceAndKeepsTheBoardsOtherBits)
{
    /* Without a board-data image nothing happens past the entry line. */
    auto f = send({60, 0, 0, 1});
    EXPECT_EQ(f, (std::vector<std::string>{"CTL_DISABLE DEBUG : num_args %d cmd_id %d phy_id %d ctl_enable %d"}));

    std::vector<uint8_t> img = host::bdf_default_image();
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    uint8_t *field = phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, PHYRF_CTL_HC_ENABLE_AT, 1);
    ASSERT_NE(field, nullptr);
    *field = 0;
    const char *same =
        "CTL_DISABLE DEBUG: HC offset enable/disable command exit since the current state and input state are same";
    const char *changed = "CTL_DISABLE DEBUG: HC offset enable/disable command state changed.";
    f = send({60, 0, 0, 1});
    EXPECT_TRUE(has(f, changed));
    EXPECT_FALSE(has(f, same));
    EXPECT_EQ(phyrf_ctl_HeavyClipOn(), 1u);
    f = send({60, 0, 0, 1});
    EXPECT_TRUE(has(f, same));
    EXPECT_FALSE(has(f, changed));

    /* Only bit 0 is the switch. */
    *field = 0x06;
    send({60, 0, 0, 0x11});
    EXPECT_EQ(*field, 0x07);
    EXPECT_EQ(of("CTL_DISABLE DEBUG: HC offset enable/disable command is executed. Current state: BDF "
                 "HC_offset_ext_feature_enable field: %d, hcOffsetEnable Debug Input: %d"),
              (rows_t{{0x07, 1}}));
}

/* Ring entries of the monitor: cur at 2, three stored. */
void fill_monitor()
{
    phyrf_tpc_hm *hm = phyrf_tpc_hm_get(nullptr);
    for (uint32_t i = 0; i < 3; i++)
        hm->ring[i] = {(int16_t)(40 + i),
                       (int16_t)(50 + i),
                       (uint8_t)(10 + i),
                       (uint8_t)(20 + i),
                       (uint16_t)(60 + i),
                       (uint16_t)(70 + i),
                       1000 + i};
    hm->cur = 2;
    hm->updates = 3;
    hm->threshold = 9;
}

TEST_F(PhyDebugCal, TpcDebugPrintsTheHistoryNewestFirstAndChangesNoThreshold)
{
    fill_monitor();
    EXPECT_EQ(send({67, 0}), (std::vector<std::string>{"phyrf_debug_MMHostCmdTPCDebug Invalid commands"}));
    const auto f = send({67, 3, 0});
    EXPECT_EQ(f.size(), 1u + 2u + 20u);
    EXPECT_EQ(phyrf_tpc_hm_get(nullptr)->threshold, 9u);
    const rows_t first = of("TPC_HM|%3u|%5u|%10u|%15d|%12d|%13u|%15u|%13d|");
    ASSERT_EQ(first.size(), PHYRF_TPC_HM_RING);
    EXPECT_EQ(first[0], (std::vector<uint32_t>{2, 1, 1002, 42, 52, 12, 0, 22}));
    EXPECT_EQ(first[2], (std::vector<uint32_t>{0, 1, 1000, 40, 50, 10, 0, 20}));
    EXPECT_EQ(first[3][0], 9u);
    EXPECT_EQ(first[3][1], 0u);
    const rows_t second = of("TPC_HM|%3u|%5u|%3d|%5d|%11d|%7d|%21u|%15u|%19u|");
    ASSERT_EQ(second.size(), PHYRF_TPC_HM_RING);
    EXPECT_EQ(second[1][2], 61u);
    EXPECT_EQ(second[1][3], 71u);

    EXPECT_EQ(send({67, 3, 1}), (std::vector<std::string>{"TPC_HM : Invalid phyID %u"}));
    send({67, 4, 0x107});
    EXPECT_EQ(phyrf_tpc_hm_get(nullptr)->threshold, 7u);
    EXPECT_EQ(of("TPC_HM g_tpc_histogram_pwr_threshold %d"), (rows_t{{7}}));
}

TEST_F(PhyDebugCal, TpcDebugBuildsThePowerTableFromTenPointsBeforeTheHistory)
{
    /* a[3..12] are the PDADC readings, a[8..17] the powers. */
    std::vector<uint32_t> w = {67, 3, 2, 250, 220, 190, 160, 130};
    for (uint32_t i = 0; i < 10; i++)
        w.push_back(i < 5 ? 100 - 20 * i : 120 - 10 * i);
    const auto f = send(w);
    ASSERT_GE(f.size(), 10u + 256u);
    EXPECT_EQ(f[0], "phyrf_debug_MMHostCmdTPCDebug pdadc_read %d meas_pwr %d");
    EXPECT_EQ(f.back(), "TPC_HM : Invalid phyID %u"); /* the history of PHY a[2] = 2 */
    uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES] = {};
    for (uint32_t i = 0; i < 10; i++) {
        points[4 * i] = (uint8_t)w[3 + i];
        points[4 * i + 1] = (uint8_t)w[8 + i];
    }
    uint8_t want[256];
    phyrf_tpc_BuildPlut(points, want, 0, 2);
    const rows_t plut = of("phyrf_debug_MMHostCmdTPCDebug PLUT[%d] = %d");
    ASSERT_EQ(plut.size(), 256u);
    for (uint32_t k = 0; k < 256; k++) {
        EXPECT_EQ(plut[k][0], 255 - k);
        EXPECT_EQ(plut[k][1], want[255 - k]);
    }
    EXPECT_EQ(of("phyrf_debug_MMHostCmdTPCDebug pdadc_read %d meas_pwr %d")[9], (std::vector<uint32_t>{w[12], w[17]}));
    /* A list shorter than the ten points builds nothing. */
    w.pop_back();
    EXPECT_FALSE(has(send(w), "phyrf_debug_MMHostCmdTPCDebug PLUT[%d] = %d"));
}

TEST_F(PhyDebugCal, CalStatsListCountAndResetKeepingTheProfiles)
{
    static const uint8_t types[] = {0, 3, 2};
    phyrf_cal_stats_SetProfile(0, 1, types, 3);
    phyrf_cal_stats_Count(0, 1, 3, true, false);
    phyrf_cal_stats_Count(0, 1, 3, false, true);
    phyrf_cal_stats_CountPeriodic(0, 1, true);
    const char *counters =
        "CAL_STATS : cal_type = %u | cal_triggered_cnt = %u | cal_fail_cnt = %u | cal_fcs_cnt = %u | "
        "cal_fcs_fail_cnt = %u";
    auto lists = [&] {
        send({69, 0, 1});
        return logged(m_);
    };
    const auto before = lists();
    EXPECT_EQ(before,
              (std::vector<std::string>{"MMHostCmdCalStats : num_args %d cmd_id %d phy_id %d sub_cmd_id %d",
                                        "CAL_STATS : Valid Cal profiles and cal types",
                                        "CAL_STATS: CAL PROFILE - FULL_CHAN_SWITCH (0x%x)",
                                        "CAL_STATS : Number of cal types in this profile = %u",
                                        "CAL_STATS: CAL TYPE - ADC (0x%x)",
                                        "CAL_STATS: CAL TYPE - INVALID_CAL_ID (0x%x)",
                                        "CAL_STATS: CAL TYPE - NOISE_FLOOR (0x%x)"}));
    EXPECT_EQ(of("CAL_STATS: CAL TYPE - INVALID_CAL_ID (0x%x)"), (rows_t{{254}}));
    send({69, 0, 2});
    EXPECT_EQ(of(counters), (rows_t{{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 1, 1, 1, 0}}));
    send({69, 0, 3});
    EXPECT_EQ(of("CAL_STATS : cal_type = %u | cal_triggered_cnt = %u | cal_fail_cnt = %u "),
              (rows_t{{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}));
    EXPECT_EQ(of("CAL_STATS: CAL TYPE - PERIODIC_INVALID_CAL (0x%x)"), (rows_t{{3}}));

    send({69, 0, 0});
    EXPECT_EQ(lists(), before);
    send({69, 0, 2});
    EXPECT_EQ(of(counters), (rows_t{{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}));

    EXPECT_EQ(send({69, 1, 1}), (std::vector<std::string>{"MMHostCmdCalStats : Invalid phyId %u"}));
    EXPECT_EQ(send({69, 0, 4}).size(), 1u);
    EXPECT_TRUE(send({69, 0}).empty());
}

TEST_F(PhyDebugCal, ACalibrationPreparedInAProfileShowsInTheStatistics)
{
    const uint8_t saved = calProfile;
    calProfile = 2;
    phyrf_cal_prep_rec rec{};
    PrepareAdcCal(phyrf_GetPhyCtx(0), 0, 0, &rec);
    PrepareAdcCal(phyrf_GetPhyCtx(0), 0, 0, &rec);
    calProfile = saved;
    ASSERT_EQ(rec.run, 1u);
    send({69, 0, 1});
    EXPECT_EQ(of("CAL_STATS: CAL PROFILE - SCAN_CHAN_SWITCH (0x%x)"), (rows_t{{2}}));
    EXPECT_EQ(of("CAL_STATS : Number of cal types in this profile = %u"), (rows_t{{1}}));
    EXPECT_EQ(of("CAL_STATS: CAL TYPE - ADC (0x%x)"), (rows_t{{0}}));
    send({69, 0, 2});
    EXPECT_EQ(of("CAL_STATS : cal_type = %u | cal_triggered_cnt = %u | cal_fail_cnt = %u | cal_fcs_cnt = %u | "
                 "cal_fcs_fail_cnt = %u"),
              (rows_t{{0, 2, 0, 0, 0}}));
}

TEST_F(PhyDebugCal, TemperatureRecalibrationSetsTheResetStateAndTheOverride)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    phyrf_debug_config *cfg = phyrf_reset_GetDebugConfig();
    const struct {
        std::vector<uint32_t> words;
        uint8_t control, periodic;
        bool override_on;
        uint8_t override_value;
    } rows[] = {
        {{95, 0, 1, 5}, 1, 0, false, 0},
        {{95, 0, 2, 7}, 1, 1, false, 0},
        {{95, 0, 1, 0}, 0, 1, false, 0},
        {{95, 0, 3, 1, 9}, 0, 1, true, 9},
        {{95, 0, 9, 1}, 0, 1, true, 9},
        {{95, 1, 2, 0}, 0, 1, true, 9},
        {{95, 0, 3, 0, 4}, 0, 1, false, 4},
        {{95, 0, 1, 1, 1, 1}, 0, 1, false, 4},
    };
    for (const auto &r : rows) {
        send(r.words);
        EXPECT_EQ(rs->tempReCalControl, r.control);
        EXPECT_EQ(rs->tempPeriodicReCalControl, r.periodic);
        EXPECT_EQ((cfg->flags & PHYRF_DBG_F_TEMP_RECAL_OVERRIDE) != 0, r.override_on);
        EXPECT_EQ(cfg->tempRecalOverride, r.override_value);
    }
    rs->tempReCalCnt = 12;
    send({95, 0, 0});
    EXPECT_EQ(of("DO_TEMP_RECAL_ACTION: tempReCalCnt %d"), (rows_t{{12}}));
    EXPECT_EQ(send({95, 0}), (std::vector<std::string>{"DO_TEMP_RECAL_ACTION Invalid Command"}));
}

TEST_F(PhyDebugCal, AniParametersChangeTheLoopOfAnActivePhyByCount)
{
    phyrf_ani_loop_reset();
    phyrf_ani_Enable(phyrf_GetPhyCtx(0), 1);
    const phyrf_ani_loop *loop = phyrf_ani_loop_get(0);
    const phyrf_ani_loop start = *loop;
    const struct {
        std::vector<uint32_t> words;
        int32_t dl_min, dl_max, threshold;
        uint32_t ramp, enabled, mode;
    } rows[] = {
        {{12, 0, 4}, start.dlMin, start.dlMax, start.errorThreshold, 4, 1, start.mode},
        {{12, 0, 2, 9, 7}, 2, 9, 7, 4, 1, start.mode},
        {{12, 0, 2, 9}, 2, 9, 7, 4, 1, start.mode},
        {{12, 0, 0, 0, 5, 1, 8, 3}, 1, 8, 3, 4, 0, PHYRF_ANI_MODE_STATIC},
        {{12, 0, 1, 0, PHYRF_ANI_LEVEL_NORMAL, 0, 6, 2}, 0, 6, 2, 4, 1, PHYRF_ANI_MODE_NORMAL},
        {{12, 0, 1, 2, 3, 4, 5, 6, 7}, 0, 6, 2, 4, 1, PHYRF_ANI_MODE_NORMAL},
    };
    for (const auto &r : rows) {
        send(r.words);
        EXPECT_EQ(loop->dlMin, r.dl_min) << r.words.size();
        EXPECT_EQ(loop->dlMax, r.dl_max) << r.words.size();
        EXPECT_EQ(loop->errorThreshold, r.threshold) << r.words.size();
        EXPECT_EQ(loop->rampDown, r.ramp) << r.words.size();
        EXPECT_EQ(phyrf_ani_enabled(phyrf_GetPhyCtx(0)), r.enabled) << r.words.size();
        EXPECT_EQ(loop->mode, r.mode) << r.words.size();
    }
    send({12, 0, 4});
    EXPECT_EQ(of("ANI_LOG PHYID%d ani_ramp_down %d \n"), (rows_t{{0, 4}}));
    EXPECT_EQ(send({12, 0, 1, 2, 3, 4}).back(), "ANI_LOG_ERR VREG ERR COUNTER VALUES");

    /* An inactive PHY or one this image lacks changes nothing. */
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 0;
    for (const std::vector<uint32_t> &w : rows_t{{12, 0, 33}, {12, 1, 33}}) {
        EXPECT_EQ(send(w), (std::vector<std::string>{"RADIOTOOL: PHYID is not active \n"}));
        EXPECT_EQ(loop->rampDown, 4u);
    }
}

TEST_F(PhyDebugCal, TheSignalLevelTestLogsTheRssiOfItsSnrPattern)
{
    phyrf_reset_struct_get()->curRxMask = 3;
    phyrf_cs_state_get()->cur_chan.phy_mode = 0;
    const int32_t nf = phyrf_reset_GetHwNf(phyrf_GetPhyCtx(0), 1);
    EXPECT_EQ(send({26, 0, 5, 1, 1}), (std::vector<std::string>{"GetSignalLevel : Invalid test arguments "}));
    EXPECT_EQ(send({26, 1, 5, 1, 1, 1}), (std::vector<std::string>{"GetSignalLevel : pHandle not found"}));

    send({26, 0, 130, 0, 0, 1});
    EXPECT_EQ(of("GetSignalLevel : SNR Input %u"), (rows_t{{2}}));
    EXPECT_EQ(of("GetSignalLevel : SNR=%u RSSI=%d"), (rows_t{{2, (uint32_t)(2 + nf)}}));

    /* Chain 0 at 40 MHz: two sub-bands of the first segment. */
    send({26, 0, 126, 1, 2, 0});
    const rows_t in = of("GetSignalLevel : SNR BW Segment Input %8x%8x for Chain %u");
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0], (std::vector<uint32_t>{0x05040302, 0x01007F7E, 0})); /* bytes 126, 127, 0, 1, ... 5 */
    EXPECT_EQ(in[1][1], 0x03020100u);                                     /* segment 1 starts at (126 + 2) mod 128 */
    const rows_t out = of("GetSignalLevel : SNR[%d][%u][%u]=%u RSSI[%d][%u][%u]=%d");
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], (std::vector<uint32_t>{0, 0, 0, 126, 0, 0, 0, (uint32_t)(126 + nf)}));
    EXPECT_EQ(out[1][7], (uint32_t)(127 + nf));
    EXPECT_EQ(out[2][7], 0u);  /* past the width */
    EXPECT_EQ(out[16][7], 0u); /* chain 1 is not in the mask */

    /* A mask past the receive chains or a width of two bits is refused. */
    for (const std::vector<uint32_t> &w : rows_t{{26, 0, 1, 4, 1, 0}, {26, 0, 1, 1, 3, 0}, {26, 0, 1, 1, 64, 0}}) {
        send(w);
        EXPECT_EQ(of("GetSignalLevel : Returns %u (WHAL_EINVAL)"), (rows_t{{PHYRF_SIGNAL_EINVAL}}));
        EXPECT_TRUE(of("GetSignalLevel : SNR[%d][%u][%u]=%u RSSI[%d][%u][%u]=%d").empty());
    }
}

/* The record's bytes as the transmit-power layer lays them. */
std::vector<uint8_t> record_of(const uint8_t *r) { return std::vector<uint8_t>(r, r + PHYRF_TPC_REC_BYTES); }
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

TEST_F(PhyDebugCal, TheSimulatedSetTpcBuildsTheRecordAndReachesTheCompliance)
{
    const char *sent = "radiotool SET TPC WMI simulation sent successfully";
    /* Per-channel list: two levels. */
    auto f = send({133, 0, 0, 1, 0, 2, 0, 2, 0, 0, 0, 6115, 6135, 20, 18});
    EXPECT_TRUE(has(f, sent));
    std::vector<uint8_t> want(202, 0);
    want[0] = 1;
    want[2] = 2;
    want[3] = 2;
    put32(want, 10, 6115);
    put32(want, 14, 6135);
    put32(want, 42, 20);
    put32(want, 46, 18);
    EXPECT_EQ(record_of(phyrf_debug_LastTpcRecord()), want);
    const wlanTpcPowerCmd *c = phyrf_afc_tpc_copy();
    EXPECT_EQ(c->num_pwr_levels, 2u);
    EXPECT_EQ(c->levels[1].cfreq, 6135u);
    EXPECT_EQ(c->is_psd, 0u);

    /* PSD and EIRP lists: one each. */
    f = send({133, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 6115, 3, 6115, 23});
    EXPECT_TRUE(has(f, sent));
    std::fill(want.begin(), want.end(), 0);
    want[1] = 1;
    want[2] = 1;
    want[4] = 1;
    want[5] = 1;
    want[6] = 1;
    put32(want, 74, 6115);
    put32(want, 106, 3);
    put32(want, 138, 6115);
    put32(want, 170, 23);
    EXPECT_EQ(record_of(phyrf_debug_LastTpcRecord()), want);
    EXPECT_EQ(phyrf_afc_tpc_copy()->is_psd, 1u);
    EXPECT_EQ(phyrf_afc_tpc_copy()->num_pwr_levels, 1u);

    /* Counts past the lists or the arguments build nothing. */
    std::vector<uint32_t> nine = {133, 0, 0, 1, 0, 2, 0, 9, 0, 0, 0};
    nine.resize(11 + 18, 6115);
    const rows_t refused = {
        nine,
        {133, 0, 0, 1, 0, 2, 0, 2, 0, 0, 0, 6115, 6135, 20},
        {133, 0, 0, 0, 1, 1, 1, 0, 2, 1, 1, 6115, 6135, 3, 3, 6115},
        {133, 0, 0, 0, 1, 1, 1, 0, 9, 0, 1},
        {133, 0, 0, 1, 0},
    };
    for (const auto &w : refused) {
        f = send(w);
        EXPECT_FALSE(has(f, sent)) << w.size();
        EXPECT_EQ(record_of(phyrf_debug_LastTpcRecord()), want) << w.size();
    }
    EXPECT_EQ(send({133, 1, 0}), (std::vector<std::string>{" PHY HANDLE Invalid"}));
    EXPECT_EQ(send({133}), (std::vector<std::string>{" PHY HANDLE Invalid"}));
}

TEST_F(PhyDebugCal, DumpsAndCalDbCommandsActOnlyWhereTheyApply)
{
    static uint8_t area[64];
    for (uint32_t i = 0; i < 2; i++) {
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_A, i, 1024 + 2 * (10 + i));
        phyrf_cal_raw_set(PHYRF_CAL_ITEM_B, i, 0);
    }
    /* Nothing is logged for ids without a dump or without a master cal DB. */
    const rows_t silent = {{1, 0, 3},
                           {1, 0, 17},
                           {1, 0, 7, 8},
                           {1, 0, 7, 9},
                           {1, 0, 7, 19},
                           {1, 0, 16, 1, 1},
                           {1, 1, 0},
                           {1, 0},
                           {1, 0, 0, 0, 0, 0}};
    for (const auto &w : silent)
        EXPECT_TRUE(send(w).empty()) << w[2];
    EXPECT_EQ(phyrf_reset_GetDebugConfig()->flags2, 0u);

    /* Without the transceiver's statistics the board's dBr reads 812 and
     * the run time's 512, each as (v - 1024) / 2. */
    const uint32_t bdf_dbr = (uint32_t)((812 - 1024) / 2), run_dbr = (uint32_t)((512 - 1024) / 2);
    send({1, 0, 0});
    EXPECT_EQ(of("RegDumpId %u :: NFCAL_BDF_PER_CHAIN :: phyId %u :: Chain %u :: %d dBr :: %d dBm"),
              (rows_t{{0, 0, 0, bdf_dbr, 10}, {0, 0, 1, bdf_dbr, 11}}));
    send({1, 0, 1});
    EXPECT_EQ(of("RegDumpId %u :: NFCAL_RUNTIME_PER_CHAIN :: phyId %u :: Chain %u :: %d dBr :: %d dBm"),
              (rows_t{{1, 0, 0, run_dbr, 1}, {1, 0, 1, run_dbr, 1}}));

    send({1, 0, 16, 0, 1});
    EXPECT_EQ(phyrf_reset_GetDebugConfig()->flags2, PHYRF_DBG_F2_DUMP_CUR_CAL_LUTS);
    EXPECT_EQ(of("DumpCurrChannelCalLuts Flag = %d"), (rows_t{{1}}));
    send({1, 0, 16, 0x103});
    EXPECT_EQ(of("RegDumpId %u :: CAL_LUTS_DUMP MASK %u"), (rows_t{{16, 3}}));
    EXPECT_EQ(send({1, 0, 16}), (std::vector<std::string>{"Invalid number of arguments %d"}));
    send({1, 0, 5, 0x1F2, 77});
    EXPECT_EQ(of("RegDumpId %u :: TPC_DUMP MASK %u"), (rows_t{{5, 0xF2}}));
    EXPECT_EQ(phyrf_reset_GetDebugConfig()->tpcDumpArg, 77u);

    /* The debug override hides the master cal DB until it is lifted. */
    caldb_tempBinFile = area;
    caldb_tempBinLen = sizeof area;
    ASSERT_EQ(masterCalDbExist(), 1u);
    send({1, 0, 7, 6});
    EXPECT_EQ(masterCalDbExist(), 0u);
    EXPECT_TRUE(send({1, 0, 7, 8}).empty());
    send({1, 0, 7, 7});
    EXPECT_EQ(masterCalDbExist(), 1u);
    send({1, 0, 7, 12});
    EXPECT_NE(phyrf_reset_GetDebugConfig()->flags & PHYRF_DBG_F_CALDB_DEBUG, 0u);
    send({1, 0, 7, 13});
    EXPECT_EQ(phyrf_reset_GetDebugConfig()->flags & PHYRF_DBG_F_CALDB_DEBUG, 0u);
    /* The checksum is computed over the whole cal DB area. */
    std::vector<uint8_t> db(2 * CALDB_CHECKSUM_WORDS + 64, 0x5A);
    caldb_tempBinFile = db.data();
    caldb_tempBinLen = (uint32_t)db.size();
    EXPECT_EQ(send({1, 0, 7, 16}), (std::vector<std::string>{"ERROR: CalDB checkSum Failure"}));
    send({1, 0, 7, 15});
    EXPECT_EQ(send({1, 0, 7, 16}), (std::vector<std::string>{"CalDB checkSum valid"}));
    db[100] ^= 1;
    EXPECT_EQ(send({1, 0, 7, 16}), (std::vector<std::string>{"ERROR: CalDB checkSum Failure"}));
    const auto xtal = send({1, 0, 4});
    EXPECT_TRUE(has(xtal, "BdfDump :: XTAL CAPIN=%u \t CAPOUT=%u \t PPM=%d \n") ||
                has(xtal, "BdfDump :: XTAL CAPIN=%u \t CAPOUT=%u \t PPM=-%d \n"));
    uint16_t in[PHYRF_XTAL_PHYS] = {}, out[PHYRF_XTAL_PHYS] = {};
    xtalCal_readReg(phyrf_GetPhyCtx(0), in, out);
    EXPECT_EQ(of("RegDumpId %u :: XTAL CAPIN=%u \t CAPOUT=%u\n"), (rows_t{{4, in[0], out[0]}}));
    phydbg_rig::trx_clear();
    send({1, 0, 10});
    EXPECT_EQ(phydbg_rig::trx_cmds().size(), 1u);
    send({1, 0, 7, 14});
    EXPECT_EQ(of("CALDB_DEBUG: caldb_size = %d"), (rows_t{{phyrf_caldb_GetCalDbSize()}}));
}

/* The cal DB summary (cal DB sub-command 1) shows the persistence
 * setting as the calibration reads it. */
TEST_F(PhyDebugCal, TheCalDbSummaryShowsThePersistenceSetting)
{
    struct restore {
        phyrf_cbc_bdf_ops ops = g_phyrf_cbc_bdf_ops;
        ~restore() { g_phyrf_cbc_bdf_ops = ops; }
    } keep;
    const char *fmt = "CALDB_DEBUG:   \tcalDBEnableSetting=%d, \t CalTimeOutSetting = %d, \tPersistentEnable = %d, "
                      "\tmasterCalDbExist()=%d";
    for (const uint32_t answer : {1u, 0u, 0xFFFFFFFFu, 2u}) {
        SCOPED_TRACE(answer);
        static uint32_t s_answer;
        s_answer = answer;
        g_phyrf_cbc_bdf_ops.setting = [](uint32_t kind) {
            return kind == PHYRF_CBC_SETTING_PERSISTENT ? s_answer : 0xFFFFFFFFu;
        };
        send({1, 0, 7, 1});
        const rows_t rows = of(fmt);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 4u);
        EXPECT_EQ(rows[0][2], answer == 1 ? 1u : 0u);
    }
}

}  // namespace
