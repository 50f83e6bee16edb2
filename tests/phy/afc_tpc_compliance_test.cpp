// The host's 6 GHz TPC power command checked against the regulatory
// database's limits of the channel's power mode: levels above them are
// forced down, a power mode the board does not support gives way to the
// best one it does, a level count past the command's levels is refused,
// and the resulting regulatory power becomes the per-packet limit.
#include <gtest/gtest.h>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "tests/support/regdb_tables.h"
#include "tests/support/tpc_rig.h"

namespace {

/* LPI, SP and VLP rules with EIRP 20, 24, 14 dBm and PSD 2 dBm/MHz. */
constexpr int16_t k_db_eirp_lpi = 20, k_db_eirp_vlp = 14, k_db_psd = 2;

// Builds a host command from a power mode, a PSD or EIRP flag, an EIRP in dBm and up to sixteen
// levels, which is all the command can hold. The level count doubles as the write index, so {5, 1,
// 9} lands at 6105, 6125 and 6145 MHz with a count of 3. Fields not set here, such as is_home and
// puncture_bitmap, stay zero.
wlanTpcPowerCmd command(uint8_t mode, uint8_t psd, int16_t eirp, std::initializer_list<int16_t> levels)
{
    wlanTpcPowerCmd c{};
    c.power_mode = mode;
    c.is_psd = psd;
    c.eirp = eirp;
    for (const int16_t l : levels) {
        c.levels[c.num_pwr_levels].cfreq = static_cast<uint16_t>(6105 + 20 * c.num_pwr_levels);
        // The increment belongs on this second line, because the frequency above must still use
        // the old count.
        c.levels[c.num_pwr_levels++].power = l;
    }
    return c;
}

// Gives each test a 6 GHz channel at 6105 MHz, a small regulatory database already queried for US,
// and LPI as the one supported power mode.
class AfcTpc : public ::testing::Test {
protected:
    regdb_tables::set tables;
    regdb_tables::outputs out;
    // Log position from which logs() searches. Tests move it forward so that records of earlier
    // commands are not counted.
    uint32_t seq = 0;
    void SetUp() override
    {
        tpc_rig::lay(6105, 1);
        tables = regdb_tables::six_ghz(k_db_eirp_lpi, 24, k_db_eirp_vlp, k_db_psd, 1);
        phyrf_regulatory_Install(tables.tables());
        reg_info_request *r = out.request(0, 40);
        out.alpha2[0] = 'U', out.alpha2[1] = 'S';
        // The compliance check compares against limits obtained by this query, so a failure here
        // ends the test before any command is sent.
        ASSERT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, r), REGDB_OK);
        g_lpi_enabled = 1, g_sp_enabled = 0, g_vlp_enabled = 0;
        // Taken last, so that records written by the set-up are left out.
        seq = wlan_log_mem_written();
    }
    // The mode switches and the power type are globals that outlive the fixture, so they go back
    // to LPI only. The tables are members of this object and are uninstalled before it is
    // destroyed.
    void TearDown() override
    {
        g_lpi_enabled = 1, g_sp_enabled = 0, g_vlp_enabled = 0;
        g_phyrf_power_type6G = 0;
        phyrf_regulatory_Install(nullptr);
    }
    std::vector<wlan_test::log_rec> logs(const char *prefix) { return wlan_test::logs_since(seq, prefix); }
};

// Forcing replaces the whole command and can also raise values: {5, 1, 9} with EIRP 18 becomes 2,
// 2, 2 with EIRP 20. The rows also show that the first level decides, since {5, 1, 9} is forced
// although it holds a 1, while {2, 9} passes. A value equal to its limit is within it, as 2, 20
// and 15 show.
TEST_F(AfcTpc, HostLevelsAboveTheDatabaseAreForcedDown)
{
    const struct {
        const char *name;
        wlanTpcPowerCmd cmd;
        const char *text;
        std::vector<uint32_t> args;
        int16_t level, eirp;
        uint8_t psd_flag;
    } k_cases[] = {
        {"PSD above",
         command(0, 1, 18, {5, 1, 9}),
         "iwconfig_logs:: TPC WMI: power_compliance -As Host TPC power values are greater than Regulatory power "
         "levels,Forcing power compliance PSD %d EIRP %d",
         {(uint32_t)k_db_psd, (uint32_t)k_db_eirp_lpi},
         k_db_psd,
         k_db_eirp_lpi,
         1},
        {"PSD within but EIRP above",
         command(0, 1, 21, {1}),
         "iwconfig_logs:: TPC WMI: power_compliance -As Host TPC power values are greater than Regulatory power "
         "levels,Forcing power compliance PSD %d EIRP %d",
         {(uint32_t)k_db_psd, (uint32_t)k_db_eirp_lpi},
         k_db_psd,
         k_db_eirp_lpi,
         1},
        {"PSD within",
         command(0, 1, 20, {2, 9}),
         "iwconfig_logs:: TPC WMI: power_compliance  - Host psd are within Regulatory limits",
         {},
         2,
         20,
         1},
        /* EIRP: min(PSD 2 + 13, 20) */
        {"EIRP above",
         command(0, 0, 16, {16, 3}),
         "iwconfig_logs:: TPC WMI: power_compliance -As Host TPC EIRP values are greater than Regulatory power "
         "levels,Forcing power compliance EIRP %d",
         {15},
         15,
         15,
         0},
        {"EIRP within",
         command(0, 0, 15, {15}),
         "iwconfig_logs:: TPC WMI: power_compliance - Host eirp are within Regulatory limits",
         {},
         15,
         15,
         0},
    };
    for (const auto &c : k_cases) {
        SCOPED_TRACE(c.name);
        // Moved for each case because two of the rows expect the same text, and each must find
        // exactly one record.
        seq = wlan_log_mem_written();
        ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &c.cmd), 0);
        const auto l = logs(c.text);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, c.args);
        // The command passed in is const, so the outcome is read from the module's own copy.
        const wlanTpcPowerCmd *got = phyrf_afc_tpc_copy();
        EXPECT_EQ(got->levels[0].power, c.level);
        // Only the texts that report forcing carry arguments, so a non-empty list marks the forced
        // rows. In a row that passes, later levels may differ from the first, as the 9 in {2, 9}
        // does.
        if (c.args.size() != 0)
            for (uint32_t i = 0; i < got->num_pwr_levels; i++)
                EXPECT_EQ(got->levels[i].power, c.level) << "every level " << i;
        EXPECT_EQ(got->eirp, c.eirp);
        EXPECT_EQ(got->is_psd, c.psd_flag);
    }
}

// Modes are numbered 0 for LPI, 1 for SP and 2 for VLP. The rows fix the order of preference as
// LPI, then VLP, then SP: with SP and VLP both enabled and LPI asked for, VLP is chosen.
TEST_F(AfcTpc, AnUnsupportedModeTakesTheBestSupportedOne)
{
    const char *k_lpi = "iwconfig_logs:: AFC:: TPC WMI:: compliance - Best powermode selection: setting LPI power mode "
                        "for bHomeChan=%d";
    const char *k_vlp = "iwconfig_logs:: AFC:: TPC WMI:: compliance - Best powermode selection: setting VLP power mode "
                        "for bHomeChan=%d";
    const char *k_sp =
        "iwconfig_logs:: TPC WMI: compliance - Best powermode selection: setting SP power mode for bHomeChan=%d";
    const struct {
        uint8_t lpi, sp, vlp, asked;
        const char *text;
        uint8_t mode;
        int16_t level;
    } k_cases[] = {
        {1, 0, 1, 1, k_lpi, 0, k_db_psd},
        {0, 0, 1, 1, k_vlp, 2, k_db_psd},
        {0, 1, 0, 2, k_sp, 1, k_db_psd},
        {0, 1, 1, 0, k_vlp, 2, k_db_psd},
    };
    for (const auto &c : k_cases) {
        SCOPED_TRACE(c.text);
        g_lpi_enabled = c.lpi, g_sp_enabled = c.sp, g_vlp_enabled = c.vlp;
        seq = wlan_log_mem_written();
        // Level 9 and EIRP 30 exceed the limits of all three modes, so every row ends up forced to
        // the database's PSD of 2.
        wlanTpcPowerCmd cmd = command(c.asked, 1, 30, {9, 9});
        // The selection texts print bHomeChan, and the expected argument 1 comes from this flag.
        cmd.is_home = 1;
        ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &cmd), 0);
        EXPECT_EQ(logs("iwconfig_logs:: AFC- TPC_WMI: Power mode set in TPC").size(), 1u);
        const auto l = logs(c.text);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, std::vector<uint32_t>{1u});
        EXPECT_EQ(g_phyrf_power_type6G, c.mode);
        EXPECT_EQ(phyrf_afc_tpc_copy()->levels[1].power, c.level);
    }
    /* SP after an AFC response takes the response's PSD */
    g_lpi_enabled = 0, g_sp_enabled = 1, g_vlp_enabled = 0;
    // The response holds EIRP 18 and PSD 4. The results below are these values and not the
    // database's 24 and 2 for SP.
    phyrf_afc_SetResponse(18, 4);
    wlanTpcPowerCmd cmd = command(2, 1, 30, {9, 9});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &cmd), 0);
    EXPECT_EQ(phyrf_afc_tpc_copy()->levels[1].power, 4);
    EXPECT_EQ(phyrf_afc_tpc_copy()->eirp, 18);
}

// A refused command must leave no trace: the stored copy and the per-packet configuration are
// compared byte for byte with snapshots taken after a good command.
TEST_F(AfcTpc, ALevelCountPastTheCommandsLevelsIsRefused)
{
    wlanTpcPowerCmd ok = command(0, 1, 10, {1});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &ok), 0);
    const wlanTpcPowerCmd before = *phyrf_afc_tpc_copy();
    const phyrf_tpc_config cfg = phyrf_tpc_pkt_state_get(nullptr)->cfg;
    seq = wlan_log_mem_written();
    // 17 is the first count past the sixteen levels and 255 the largest the 8-bit field holds.
    for (const uint8_t n : {uint8_t{17}, uint8_t{200}, uint8_t{255}}) {
        wlanTpcPowerCmd bad = command(0, 1, 30, {9, 9});
        // Set after building, so the helper itself writes only two levels.
        bad.num_pwr_levels = n;
        EXPECT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &bad), -1) << (int)n;
        // The fill helper checks the count on its own and refuses before writing: level 0 stays 9
        // and does not become 3.
        EXPECT_EQ(phyrf_afc_FillLevels(&bad, 3), -1);
        EXPECT_EQ(bad.levels[0].power, 9);
    }
    EXPECT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), nullptr), -1);
    EXPECT_EQ(memcmp(&before, phyrf_afc_tpc_copy(), sizeof before), 0);
    EXPECT_EQ(memcmp(&cfg, &phyrf_tpc_pkt_state_get(nullptr)->cfg, sizeof cfg), 0);
    EXPECT_TRUE(logs("AFC:: TPC_WMI").empty());
    /* sixteen levels are a full command: all of them forced */
    wlanTpcPowerCmd full = command(0, 1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9});
    // The first level, 1, is within the PSD limit, so it is the EIRP of 30 against 20 that forces
    // this command. Index 15 shows that forcing reaches the last slot.
    EXPECT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &full), 0);
    EXPECT_EQ(phyrf_afc_tpc_copy()->levels[15].power, k_db_psd);
}

TEST_F(AfcTpc, TheRegulatoryPowerBecomesThePerPacketLimitOnce)
{
    /* PSD 2 over 20 MHz: (2 + 13) x 4 quarter dB */
    wlanTpcPowerCmd cmd = command(0, 1, 20, {2});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &cmd), 0);
    // A reference, not a copy, so the last check sees the flag change made by the rate lookup.
    const phyrf_tpc_config &c = phyrf_tpc_pkt_state_get(nullptr)->cfg;
    EXPECT_EQ(g_max_reg_power_6G, 60);
    EXPECT_EQ(c.maxRegAllowedPower6GEIRP[0], 60);
    // The second entry is 12 quarter dB, or 3 dB, below the first.
    EXPECT_EQ(c.maxRegAllowedPower6GEIRP[1], 60 - 12);
    EXPECT_EQ(c.use6GEirpOnce, 1);
    // The target of 100 lies above the limit of 60, so the lookup's result of 60 can only come
    // from the limit. That one lookup also uses up use6GEirpOnce.
    tpc_rig::target(40, {100});
    int16_t p[1] = {};
    EXPECT_EQ(GetRateTPCPerChain(phyrf_GetPhyCtx(0), &wal_rate_table, 40, 1, 0, p, 1, 0), 60);
    EXPECT_EQ(c.use6GEirpOnce, 0);
}

// Follows the limits through home, scan and home again. Only a command with is_home set is
// remembered as the home channel's, so the scan command can replace the current limit without
// losing the 60 to return to.
TEST_F(AfcTpc, TheReturnFromAScanRestoresTheHomeChannelsLimits)
{
    phyrf_tpc_config &c = phyrf_tpc_pkt_state_get(nullptr)->cfg;
    /* Nothing stored yet: nothing restored. */
    c.maxRegAllowedPower[0] = 33;
    EXPECT_EQ(phyrf_afc_RestoreHomePower(phyrf_GetPhyCtx(0)), 0u);
    EXPECT_EQ(c.maxRegAllowedPower[0], 33);
    /* The home channel's command: PSD 2 over 20 MHz, (2 + 13) x 4. */
    wlanTpcPowerCmd home = command(0, 1, 20, {2});
    home.is_home = 1;
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &home), 0);
    EXPECT_EQ(g_home_max_reg_power_6G, 60);
    /* A scan channel's command and limits replace them: PSD 1 gives 56. */
    wlanTpcPowerCmd scan = command(0, 1, 20, {1});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &scan), 0);
    EXPECT_EQ(g_max_reg_power_6G, 56);
    // 70 matches neither the home limit of 60 nor the scan limit of 56, so finding 60 afterwards
    // proves that the entries were rewritten.
    c.maxRegAllowedPower[0] = c.maxRegAllowedPower[1] = 70;
    /* Back home after the scan (the home type cached as LPI). */
    const uint32_t s0 = wlan_log_mem_written();
    // The power type sits above the low byte and bit 0 marks the cache as filled, so that LPI,
    // type 0, differs from an empty cache. The restore clears it to 0.
    g_prev_Home_phyrf_power_type6G = 0u << 8 | 1u;
    phyrf_reset_AfcScanToHome();
    EXPECT_EQ(g_prev_Home_phyrf_power_type6G, 0u);
    const int16_t want[2] = {60, 60 - 12};
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(c.maxRegAllowedPower[i], want[i]) << i;
        EXPECT_EQ(c.maxRegAllowedPower6GEIRP[i], want[i]) << i;
    }
    EXPECT_EQ(g_max_reg_power_6G, 60);
    EXPECT_EQ(
        wlan_test::logs_since(s0, "iwconfig_logs:: AFC_offchan HALPHY_RESET_SETUP: Home->Scan->Home Restore").size(),
        2u);
    const auto r = wlan_test::logs_since(s0, "iwconfig_logs: Home->Scan->Home:: Restore g_maxRDPower6G");
    ASSERT_EQ(r.size(), 1u);
}

TEST_F(AfcTpc, PunctureAndRangeHelpers)
{
    wlanTpcPowerCmd cmd = command(0, 1, 20, {7, 3, 5, 9});
    cmd.puncture_bitmap = 0x2;
    // Bit 1 leaves out the second level, the 3, so the minimum of 7, 5 and 9 is 5.
    EXPECT_EQ(phyrf_afc_MinLevel(&cmd, 4), 5);
    EXPECT_EQ(phyrf_afc_MinLevel(&cmd, 1), 7);
    cmd.puncture_bitmap = 0xF;
    EXPECT_EQ(phyrf_afc_MinLevel(&cmd, 4), PHYRF_AFC_NO_LEVEL);
    // The count is of the clear bits among sixteen: four set bits give 12.
    EXPECT_EQ(phyrf_afc_PunctureCount(0x000F), 12u);
    EXPECT_EQ(phyrf_afc_PunctureCount(0xFFFF), 0u);
    /* levels at 6105, 6125, 6145, 6165: strictly inside (6105, 6165) */
    EXPECT_EQ(phyrf_afc_MinPsdInRange(&cmd, 6105, 6165), 3);
    // Both bounds are excluded and no level lies between 6125 and 6145. The bitmap is still 0xF
    // here, so the range search that found 3 above does not heed puncturing.
    EXPECT_EQ(phyrf_afc_MinPsdInRange(&cmd, 6125, 6145), PHYRF_AFC_NO_PSD);
}

TEST_F(AfcTpc, TheOobeResultsLogTellTheLastCommandsLimits)
{
    /* An EIRP command computes no emission limits: the log says so. */
    wlanTpcPowerCmd eirp = command(0, 0, 12, {12});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &eirp), 0);
    seq = wlan_log_mem_written();
    phyrf_afc_LogOobeResults();
    const auto none = logs("AFC_CTL - CTL regen not supported as Host did not give both PSD and EIRP info");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].args, std::vector<uint32_t>{0u});
    EXPECT_TRUE(logs("AFC_CTL - TPC PSD phyId").empty());
    /* A PSD command over a valid AFC response: its levels, its EIRP and the
     * four arrays of every bandwidth, then the computation's duration. */
    phyrf_afc_database *db = phyrf_afc_Db();
    *db = phyrf_afc_database{};
    db->freq[0] = afc_freq_info_entry{6085, 6125, 150};
    db->n_freq = 1;
    phyrf_afc_SetPayloadValid();
    wlanTpcPowerCmd psd = command(0, 1, 18, {1});
    ASSERT_EQ(phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &psd), 0);
    // Without a computed limit the array checks below would only compare unset values with
    // themselves.
    ASSERT_NE(g_OOBE_PSD[0], PHYRF_AFC_OOBE_NONE) << "the 20 MHz limit was computed";
    seq = wlan_log_mem_written();
    phyrf_afc_LogOobeResults();
    const wlanTpcPowerCmd *got = phyrf_afc_tpc_copy();
    const auto levels = logs("AFC_CTL - pRegPwrInfo->psd_tx_power[%d] = %d");
    ASSERT_EQ(levels.size(), got->num_pwr_levels);
    EXPECT_EQ(levels[0].args, (std::vector<uint32_t>{0u, (uint32_t)(int32_t)got->levels[0].power}));
    const auto e = logs("AFC_CTL - pRegPwrInfo->eirp_tx_power[%d] = %d");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].args, (std::vector<uint32_t>{0u, (uint32_t)(int32_t)got->eirp}));
    const auto arrays = logs("AFC_CTL - TPC PSD phyId %d,g_OOBE_PSD[%d] %d, g_TPC_OOBE_PSD[%d] %d");
    ASSERT_EQ(arrays.size(), (size_t)PHYRF_AFC_BW_CLASSES);
    for (uint32_t k = 0; k < PHYRF_AFC_BW_CLASSES; k++) {
        // Widens with the sign kept, as the log stores a negative value: -1 becomes 0xFFFFFFFF.
        const auto w = [](int16_t v) { return (uint32_t)(int32_t)v; };
        EXPECT_EQ(
            arrays[k].args,
            (std::vector<uint32_t>{
                0u, k, w(g_OOBE_PSD[k]), k, w(g_TPC_OOBE_PSD[k]), k, w(g_OOBE_EIRP[k]), k, w(g_TPC_OOBE_EIRP[k])}))
            << k;
    }
    EXPECT_EQ(logs("AFC_CTL - limiting bw %d").size(), (size_t)PHYRF_AFC_BW_CLASSES);
    const auto t = logs("AFC_CTL :: FINAL_TIMING g_OOBE_timer %d");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, std::vector<uint32_t>{g_OOBE_timer});
    // TearDown does not reset the AFC response or the stored command, so this test does it for
    // those that follow.
    phyrf_afc_reset_state();
    phyrf_afc_tpc_reset();
}

}  // namespace
