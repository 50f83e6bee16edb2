// The 6 GHz power mode of a PHY reset: the AFC response and the
// regulatory database's LPI, SP and VLP powers of the current channel
// choose the power type and the channel's maximum regulatory power, and a
// scan away from home caches the home type until the return.
#include <gtest/gtest.h>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "tests/support/regdb_tables.h"
#include "tests/support/trx_rec_rig.h"

namespace {

// The tests load regulatory powers for a 6105 MHz channel, run the reset's power setup and check
// the power type chosen and the maximum regulatory power. SetUp starts with no AFC response and no
// cached home type; resolve() must run before the setup call, since it installs the tables and
// looks up the channel's rules. Types are 0 for LPI, 1 for SP and 2 for VLP. The mode flags and
// the power type are globals, so TearDown puts them back for later tests.
class AfcPower : public ::testing::Test {
protected:
    regdb_tables::set tables;
    regdb_tables::outputs out;
    void SetUp() override
    {
        trx_rec_rig::install();
        phyrf_reset_Init();
        phyrf_afc_SetResponse(PHYRF_AFC_EIRP_NONE, PHYRF_AFC_PSD_NONE);
        g_prev_Home_phyrf_power_type6G = 0;
        wal_channel c{};
        c.mhz = c.band_center_freq1 = 6105;
        phyrf_cs_state_get()->cur_chan = c;
    }
    void TearDown() override
    {
        g_lpi_enabled = 1, g_sp_enabled = 0, g_vlp_enabled = 0;
        g_phyrf_power_type6G = 0;
        phyrf_regulatory_Install(nullptr);
        trx_rec_rig::uninstall();
    }
    void resolve(uint8_t lpi, uint8_t sp, uint8_t vlp)
    {
        tables = regdb_tables::six_ghz(lpi, sp, vlp);
        phyrf_regulatory_Install(tables.tables());
        reg_info_request *r = out.request(0, 40);
        out.alpha2[0] = 'U', out.alpha2[1] = 'S';
        ASSERT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, r), REGDB_OK);
    }
};

TEST_F(AfcPower, ThePowerTypeFollowsThePowersAndTheEnabledModes)
{
    const struct {
        const char *what;
        uint8_t lpi, sp, vlp;          /* the database's EIRPs, dBm (0: none) */
        uint8_t en_lpi, en_sp, en_vlp; /* enabled modes */
        uint8_t type;
        // In half dB: 15 dBm gives 30 and 12 dBm gives 24; -64 is the result when no mode has a
        // power.
        int8_t max_reg;
    } rows[] = {
        {"SP the only mode, no AFC", 0, 15, 0, 0, 1, 0, 1, 30},
        {"no power: the first enabled of LPI, VLP, SP", 0, 0, 0, 0, 1, 1, 2, -64},
        {"no power, LPI enabled", 0, 0, 0, 1, 1, 1, 0, -64},
        {"LPI and VLP equal: LPI", 10, 0, 10, 1, 0, 1, 0, 20},
        {"VLP above LPI", 10, 0, 12, 1, 0, 1, 2, 24},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        resolve(r.lpi, r.sp, r.vlp);
        g_lpi_enabled = r.en_lpi, g_sp_enabled = r.en_sp, g_vlp_enabled = r.en_vlp;
        // No row expects 3, so a setup that left the type untouched would fail.
        g_phyrf_power_type6G = 3;
        phyrf_reset_AfcOffchanPowerSetup(phyrf_GetPhyCtx(0));
        EXPECT_EQ(g_phyrf_power_type6G, r.type);
        EXPECT_EQ(phyrf_reset_MaxRegPower(), r.max_reg);
    }
}

TEST_F(AfcPower, AnAfcResponseGivesTheSpPower)
{
    resolve(10, 0, 0);
    // The database has no SP power here, so SP can win only through the response: 20 dBm is 80
    // quarter dB against 10 dBm, or 40, for LPI. The maximum below is in half dB, hence 40 again.
    phyrf_afc_SetResponse(20, 3);
    phyrf_reset_AfcOffchanPowerSetup(phyrf_GetPhyCtx(0));
    EXPECT_EQ(g_phyrf_power_type6G, 1u) << "80 quarter dB above LPI's 40";
    EXPECT_EQ(phyrf_reset_MaxRegPower(), 40);
}

TEST_F(AfcPower, AScanFromHomeCachesTheHomeTypeAndTheReturnRestoresIt)
{
    resolve(10, 0, 0);
    phyrf_cs_state *cs = phyrf_cs_state_get();
    g_phyrf_power_type6G = 2;
    // Leaving profile 5 for scan profile 9 counts as a departure from home, which is what triggers
    // the caching.
    cs->pre_sw_profile = 5;
    cs->cur_sw_profile = 9;
    phyrf_reset_AfcScanChannelChange(phyrf_GetPhyCtx(0));
    // The type sits in the upper byte and bit 0 marks the cache as filled, giving 0x201 here.
    // Without the mark, a cached LPI type of 0 would look like an empty cache.
    EXPECT_EQ(g_prev_Home_phyrf_power_type6G, (2u << 8) | 1u);
    EXPECT_EQ(g_phyrf_power_type6G, 0u) << "the scan channel's own type (LPI)";
    phyrf_reset_AfcScanToHome();
    EXPECT_EQ(g_phyrf_power_type6G, 2u);
    // The return must also empty the cache, and the last check relies on it being 0 before the
    // second scan.
    EXPECT_EQ(g_prev_Home_phyrf_power_type6G, 0u);
    /* A scan from a scan profile caches nothing. */
    cs->pre_sw_profile = 9;
    phyrf_reset_AfcScanChannelChange(phyrf_GetPhyCtx(0));
    EXPECT_EQ(g_prev_Home_phyrf_power_type6G, 0u);
}

}  // namespace
