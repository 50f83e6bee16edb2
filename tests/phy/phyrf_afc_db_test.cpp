// The AFC database's answers and the AFC state machine of the PHY: the PSD
// and EIRP of a channel from the frequency and channel entries, the range
// check against the standard-power rules, the power modes the board and the
// host enable, whether a 6 GHz channel may transmit, and the query timeout's
// grace counting with its low-power fall-backs, sent through the hooks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "tests/support/regdb_tables.h"

namespace {

struct sent {
    uint32_t mac, request, type, subtype;
};
std::vector<sent> g_events;
std::vector<uint32_t> g_suspended;
void on_event(uint32_t mac, uint32_t request, uint32_t type, uint32_t subtype)
{
    g_events.push_back({mac, request, type, subtype});
}
void on_suspend(uint32_t mac) { g_suspended.push_back(mac); }

class AfcDb : public ::testing::Test {
protected:
    regdb_tables::set tables;
    regdb_tables::outputs out;
    void SetUp() override
    {
        phyrf_afc_reset_state();
        static const phyrf_afc_hooks hooks = {on_event, on_suspend};
        phyrf_afc_set_hooks(&hooks);
        g_events.clear();
        g_suspended.clear();
        /* Standard power: 6000-6200 MHz, EIRP 30 dBm, PSD 5 dBm/MHz. */
        tables = regdb_tables::six_ghz(20, 30, 10, 5, 1);
        phyrf_regulatory_Install(tables.tables());
        reg_info_request *r = out.request(0, 40);
        out.alpha2[0] = 'U', out.alpha2[1] = 'S';
        ASSERT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, r), REGDB_OK);
    }
    void TearDown() override
    {
        phyrf_afc_set_hooks(nullptr);
        phyrf_afc_reset_state();
        phyrf_regulatory_Install(nullptr);
        g_bdf_deployment_type = 0, g_powermode_mask = 0, afc_io_wmi_deployment_status = 0;
        g_is_io_enabled = 0, g_lpi_enabled = 1, g_sp_enabled = 0, g_vlp_enabled = 0;
        g_phyrf_power_type6G = 0;
        phyrf_cs_state_get()->cur_chan = wal_channel{};
    }
    static void ranges(std::initializer_list<afc_freq_info_entry> e)
    {
        phyrf_afc_database *db = phyrf_afc_Db();
        db->n_freq = 0;
        for (const afc_freq_info_entry &x : e)
            db->freq[db->n_freq++] = x;
        phyrf_afc_SetPayloadValid();
    }
};

/* A 20 MHz channel whose edges fall in two entries that touch takes the
 * smaller PSD; a gap, or an edge outside every entry, gives 32767. */
TEST_F(AfcDb, TheChannelPsdSpansTouchingEntriesOnly)
{
    const struct {
        const char *what;
        std::vector<afc_freq_info_entry> e;
        uint32_t centre;
        int16_t psd;
    } rows[] = {
        {"inside one entry", {{6000, 6100, 700}}, 6050, 7},
        {"two touching entries", {{6000, 6045, 700}, {6045, 6100, 400}}, 6050, 4},
        {"a gap between them", {{6000, 6045, 700}, {6046, 6100, 400}}, 6050, PHYRF_AFC_PSD_NONE},
        {"the right edge past the last", {{6000, 6055, 700}}, 6050, PHYRF_AFC_PSD_NONE},
        {"the left edge before the first", {{6045, 6100, 700}}, 6050, PHYRF_AFC_PSD_NONE},
        {"hundredths truncate toward zero", {{6000, 6100, -250}}, 6050, -2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_afc_database *db = phyrf_afc_Db();
        db->n_freq = 0;
        for (const afc_freq_info_entry &x : r.e)
            db->freq[db->n_freq++] = x;
        phyrf_afc_SetPayloadValid();
        EXPECT_EQ(phyrf_afc_TpcWmiPsd(r.centre), r.psd);
    }
    /* An invalid payload answers nothing. */
    phyrf_afc_SetFailurePsd();
    EXPECT_EQ(phyrf_afc_TpcWmiPsd(6050), PHYRF_AFC_PSD_NONE);
}

/* A PSD of the rule's PSD x 100 is valid, one hundredth more sets failure
 * bit 1; an end outside the rules, or a start index that names no rule,
 * is refused before any rule past the cache is read. */
TEST_F(AfcDb, TheRangeCheckHoldsTheRulesPsdAndItsRange)
{
    const struct {
        const char *what;
        int32_t start, end, psd;
        uint32_t idx;
        uint32_t result;
        uint16_t failure;
    } rows[] = {
        {"the rule's PSD", 6000, 6100, 500, 0, 0, 0},
        {"one hundredth above", 6000, 6100, 501, 0, 1, PHYRF_AFC_FAIL_PSD},
        {"an end past the rule", 6000, 6300, 100, 0, 1, PHYRF_AFC_FAIL_RANGE},
        {"a start index past the cache", 6000, 6100, 100, 9, 1, PHYRF_AFC_FAIL_RANGE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_afc_SetPayloadValid();
        EXPECT_EQ(phyrf_afc_ValidateFreqRange(r.start, r.end, r.psd, r.idx), r.result);
        EXPECT_EQ(g_AFC_failure_status, r.failure);
        EXPECT_EQ(g_AFC_payload_status > 0, r.result == 0);
    }
}

TEST_F(AfcDb, ThePowerModesFollowTheBoardAndTheHost)
{
    const struct {
        const char *what;
        int8_t deploy;
        uint8_t mask, host;
        uint8_t io, lpi, sp, vlp;
    } rows[] = {
        {"outdoor, AFC on, empty mask", 2, 0, 1, 1, 0, 1, 1},
        {"indoor, AFC on, empty mask", 1, 0, 1, 1, 1, 1, 1},
        {"indoor with LPI and SP in the mask", 1, 6, 1, 1, 1, 1, 0},
        {"the host's AFC off", 2, 2, 0, 0, 1, 1, 1},
        {"an unknown deployment", 7, 2, 1, 0, 1, 1, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        g_bdf_deployment_type = r.deploy, g_powermode_mask = r.mask, afc_io_wmi_deployment_status = r.host;
        phyrf_afc_InitPowerModes();
        EXPECT_EQ(g_is_io_enabled, r.io);
        EXPECT_EQ(g_lpi_enabled, r.lpi);
        EXPECT_EQ(g_sp_enabled, r.sp);
        EXPECT_EQ(g_vlp_enabled, r.vlp);
    }
}

/* SP without a valid payload refuses home and other channels; with the
 * channel in the database it transmits; LPI with LPI enabled does. */
TEST_F(AfcDb, ASixGigahertzChannelTransmitsOnlyAsTheAfcPayloadAllows)
{
    const struct {
        const char *what;
        uint8_t type;
        bool valid, home;
        uint32_t allowed;
    } rows[] = {
        {"SP, no payload, home", 1, false, true, 0},
        {"SP, no payload, other", 1, false, false, 0},
        {"SP, the channel in the payload, home", 1, true, true, 1},
        {"LPI enabled, no payload", 0, false, true, 1},
        {"type 3, no payload, home", 3, false, true, 1},
        {"type 3, other", 3, true, false, 0},
    };
    g_is_io_enabled = 1, g_lpi_enabled = 1;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        g_phyrf_power_type6G = r.type;
        phyrf_afc_reset_state();
        if (r.valid) {
            phyrf_afc_database *db = phyrf_afc_Db();
            db->chan[0] = afc_eirp_entry{131, 13, 6015, 0, 0, 2400};
            db->n_chan = 1, db->first[0] = 0, db->count[0] = 1;
            phyrf_afc_SetPayloadValid();
        }
        wal_channel c{};
        c.mhz = c.band_center_freq1 = 6015;
        c.flags = r.home ? 0x8u : 0u;
        phyrf_cs_state_get()->cur_chan = c;
        EXPECT_EQ(phyrf_afc_is_tx_allowed(&c), r.allowed);
    }
    wal_channel five{};
    five.mhz = 5180;
    g_phyrf_power_type6G = 1;
    EXPECT_EQ(phyrf_afc_is_tx_allowed(&five), 1u);
    EXPECT_EQ(phyrf_afc_is_tx_allowed(nullptr), 0u);
}

/* After a TTL expiry the query count runs toward the grace count: the
 * first timeout asks again (1), the next renew (2); at the grace count
 * under SP a low-power mode is chosen (3 with LPI, 4 and a pending stop
 * without), the compliance timer armed and the database cleared; the
 * compliance handler then suspends transmission when a stop is pending. */
TEST_F(AfcDb, TheGraceCountEndsInALowPowerFallBack)
{
    const struct {
        uint8_t lpi, vlp;
        uint32_t action;
        size_t suspended;
    } rows[] = {{1, 0, PHYRF_AFC_ACT_LOW_POWER, 0}, {0, 0, PHYRF_AFC_ACT_STOP_TX, 1}};
    for (const auto &r : rows) {
        phyrf_afc_reset_state();
        g_events.clear();
        g_suspended.clear();
        g_is_io_enabled = 1, g_lpi_enabled = r.lpi, g_vlp_enabled = r.vlp;
        g_phyrf_power_type6G = 1;
        g_afc_grace_count = 4;
        ranges({{6000, 6100, 300}});
        phyrf_afc_TtlTimerHandler(0);
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].type, PHYRF_AFC_EVT_EXPIRY);
        EXPECT_EQ(g_events[0].subtype, PHYRF_AFC_ACT_FIRST);
        for (int i = 0; i < 2; i++)
            phyrf_afc_QueryTimerHandler(0);
        EXPECT_EQ(g_events.back().subtype, PHYRF_AFC_ACT_RENEW);
        EXPECT_GT(g_AFC_payload_status, 0);
        phyrf_afc_QueryTimerHandler(0);
        ASSERT_EQ(g_events.size(), 4u);
        EXPECT_EQ(g_events.back().subtype, r.action);
        EXPECT_EQ(g_events.back().request, g_afc_request_id);
        EXPECT_EQ(g_afc_compliance_running, 1u);
        EXPECT_EQ(phyrf_afc_TpcWmiPsd(6050), PHYRF_AFC_PSD_NONE);
        phyrf_afc_ComplianceHandler(0);
        EXPECT_EQ(g_suspended.size(), r.suspended);
        EXPECT_EQ(g_afc_stop_tx_pending, 0u);
    }
}

}  // namespace
