// The AFC side of the regulatory offload on a soc with its pdev: the
// host's AFC command through the WMI parser, the response the host peer
// lays in the AFC memory checked against the access point's standard-power
// rules into the PHY's AFC database, the power and expiry events, and
// responses whose counts run past their payload refused without a read
// past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_afc.h"
#include "host/wmi_host_regdb.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/plat_pwr_tbl.h"
#include "tests/support/log_records.h"
#include "tests/support/regdb_tables.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_soc_env.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/support/wmi_evt_capture.h"
#include "types/wmi_ids.h"
#include "wal/wal_afc.h"
#include "wal/wal_phy.h"
#include "whal/tx/whal_xmit_control.h"
#include "wlan/offload/wlan_regdb_afc.h"
#include "wlan/offload/wlan_regdb_offload.h"

namespace wlan_regdb_afc_test {

using namespace wmi_capture;

/* The AFC memory the host peer writes. */
std::vector<uint8_t> g_region;
const uint8_t *region_source(uint32_t *size)
{
    *size = (uint32_t)g_region.size();
    return g_region.empty() ? nullptr : g_region.data();
}

class RegdbAfc : public ::testing::Test, protected wal_test::soc_env {
protected:
    regdb_tables::set tables;
    regdb_tables::outputs out;
    virtual_rt0::Thread rt_;
    void SetUp() override
    {
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++)
            saved_arenas[id] = *cmnos_allocram_arena_get(id);
        soc_prepare();
        saved_row = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        /* The AFC timers run on "WLAN RT0" on a virtual clock (entered
         * after the attach, whose PHY timers stay off it). */
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        /* A WMI service of its own, its events caught. */
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        phyrf_afc_reset_state();
        wlan_regdb_reset();
        wlan_regdb_afc_attach();
        wlan_regdb_afc_set_region_source(region_source);
        g_is_io_enabled = 1, g_lpi_enabled = 1, g_sp_enabled = 1, g_vlp_enabled = 0;
        g_afc_reqid_check_disabled = 0;
        /* The access point's standard-power rule: 6000-6200 MHz, EIRP 30
         * dBm, PSD 5 dBm/MHz. */
        tables = regdb_tables::six_ghz(20, 30, 10, 5, 1);
        phyrf_regulatory_Install(tables.tables());
        out.alpha2[0] = 'U', out.alpha2[1] = 'S';
        reg_info_request *r = out.request(0, 40);
        out.alpha2[0] = 'U', out.alpha2[1] = 'S';
        ASSERT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, r), REGDB_OK);
    }
    void TearDown() override
    {
        complete_all();
        g_sent.clear();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        wlan_regdb_afc_set_region_source(nullptr);
        phyrf_afc_set_hooks(nullptr);
        g_region.clear();
        g_is_io_enabled = 0, g_lpi_enabled = 1, g_sp_enabled = 0, g_vlp_enabled = 0;
        g_afc_reqid_check_disabled = 0;
        phyrf_regulatory_Install(nullptr);
        /* The timers leave the thread's list before the thread goes. */
        wlan_regdb_afc_reset();
        wlan_regdb_reset();
        phyrf_afc_reset_state();
        rt_.leave();
        soc_restore();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const cmnos_allocram_arena &a = saved_arenas[id];
            cmnos_allocram_arena_set(id, (void *)(uintptr_t)a.start, a.size, a.align, a.fallback);
        }
    }
    cmnos_allocram_arena saved_arenas[CMNOS_ALLOCRAM_ARENAS] = {};
    mem_region saved_row = {};
    wlan_ctx dev_{};

    static bool afc(uint32_t type, uint32_t pdev_id = 1)
    {
        return test_support::wmi_parse_and_run(
            WMI_AFC_CMDID, host::wmi_afc_cmd_tlvs(pdev_id, type), wlan_regdb_afc_cmd);
    }
    static std::vector<host::wmi_afc_event> afc_events()
    {
        std::vector<host::wmi_afc_event> v;
        for (const sent_evt &e : g_sent)
            if (e.id() == WMI_AFC_EVENTID) {
                const bytes p = e.payload();
                host::wmi_afc_event a;
                std::string why;
                EXPECT_TRUE(host::wmi_afc_event_decode(p.data(), p.size(), a, &why)) << why;
                v.push_back(a);
            }
        return v;
    }
    static void lay(const host::afc_response &r)
    {
        g_region = host::afc_response_bytes(r);
        g_region.resize(host::WMI_HOST_AFC_REGION_BYTES, 0);
    }
};

/* A response names the request id last sent; its ranges and channels are
 * checked against the standard-power rule: within it the database takes
 * them and the power event carries them; one hundredth above, or outside
 * the rule, nothing is applied and the event carries the failure. */
TEST_F(RegdbAfc, AResponseWithinTheStandardPowerRulesIsAppliedAndOneAboveThemIsNot)
{
    /* Twenty ranges of 10 MHz: the power event spans several buffers. */
    std::string twenty;
    for (int i = 0; i < 20; i++)
        twenty += (i ? "," : "") + std::to_string(6000 + 10 * i) + "-" + std::to_string(6010 + 10 * i) + ":5";
    struct row {
        const char *what;
        const char *ranges, *channels;
        bool valid;
        int16_t psd_6050; /* the database's PSD of the 20 MHz channel at 6050 MHz */
        int16_t eirp_6015;
    } rows[] = {
        {"ranges and a channel within", "6100-6200:4,6000-6100:5", "131:13:30", true, 5, 30},
        {"twenty ranges", twenty.c_str(), "", true, 5, PHYRF_AFC_EIRP_NONE},
        {"a PSD one hundredth above", "6000-6100:5.01", "", false, PHYRF_AFC_PSD_NONE, PHYRF_AFC_EIRP_NONE},
        {"an EIRP one hundredth above", "6000-6100:5", "131:13:30.01", false, PHYRF_AFC_PSD_NONE, PHYRF_AFC_EIRP_NONE},
        {"a range past the rule", "6000-6300:2", "", false, PHYRF_AFC_PSD_NONE, PHYRF_AFC_EIRP_NONE},
        {"a channel outside the rule", "", "131:1:10", false, PHYRF_AFC_PSD_NONE, PHYRF_AFC_EIRP_NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_sent.clear();
        g_afc_request_id = 77;
        host::afc_response resp;
        resp.response_id = 77;
        resp.ttl = 3600;
        std::string why;
        ASSERT_TRUE(host::afc_response_parse_lists(r.ranges, r.channels, resp, &why)) << why;
        lay(resp);
        ASSERT_TRUE(afc(host::WMI_HOST_AFC_SERV_RESP_READY));
        EXPECT_EQ(g_AFC_payload_status > 0, r.valid);
        EXPECT_EQ(phyrf_afc_TpcWmiPsd(6050), r.psd_6050);
        EXPECT_EQ(phyrf_afc_GetEirpForBw(6015, 0), r.eirp_6015);
        const auto ev = afc_events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, 1u);
        EXPECT_EQ(ev[0].pdev_id, 0u);
        EXPECT_EQ(ev[0].response_id, 77u);
        EXPECT_EQ(ev[0].ttl, 3600u);
        EXPECT_EQ(ev[0].fw_status == 0, r.valid);
        if (r.valid && std::string(r.what) == "twenty ranges") {
            ASSERT_EQ(ev[0].ranges.size(), 20u);
            EXPECT_EQ(ev[0].ranges[19].start, 6190u);
        } else if (r.valid) {
            ASSERT_EQ(ev[0].ranges.size(), 2u);
            /* Sorted by start frequency. */
            EXPECT_EQ(ev[0].ranges[0].start, 6000u);
            EXPECT_EQ(ev[0].ranges[1].start, 6100u);
            ASSERT_EQ(ev[0].channels.size(), 1u);
            EXPECT_EQ(ev[0].channels[0].cfi, 13u);
        } else {
            EXPECT_TRUE(ev[0].ranges.empty());
        }
        complete_all();
        g_sent.clear();
    }
}

/* A response of another request is discarded unless the board data turns
 * the check off; counts that run past the payload or the region refuse the
 * response before any record past them is read. */
TEST_F(RegdbAfc, MismatchedOrOverrunningResponsesAreNotApplied)
{
    struct row {
        const char *what;
        uint32_t response_id;
        uint8_t check_off;
        int64_t num_ranges, num_groups, payload_len;
        bool applied;
    } rows[] = {
        {"another request's id", 78, 0, -1, -1, -1, false},
        {"another id with the check off", 78, 1, -1, -1, -1, true},
        {"a range count past the region", 77, 0, 2000, -1, -1, false},
        {"a range count past the payload", 77, 0, 2, -1, 8, false},
        {"a group count past the payload", 77, 0, -1, 3, -1, false},
        {"a payload length past the region", 77, 0, -1, -1, 0x7FFFFFFF, true},
        {"nothing in it", 77, 0, 0, 0, -1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_afc_reset_state();
        g_afc_request_id = 77;
        g_afc_reqid_check_disabled = r.check_off;
        host::afc_response resp;
        resp.response_id = r.response_id;
        ASSERT_TRUE(host::afc_response_parse_lists("6000-6100:4,6100-6200:3", "131:13:20", resp));
        resp.num_ranges = r.num_ranges, resp.num_groups = r.num_groups, resp.payload_len = r.payload_len;
        lay(resp);
        ASSERT_TRUE(afc(host::WMI_HOST_AFC_SERV_RESP_READY));
        EXPECT_EQ(g_AFC_payload_status > 0, r.applied);
        EXPECT_EQ(phyrf_afc_TpcWmiPsd(6100) == 3, r.applied);
        complete_all();
        g_sent.clear();
    }
}

/* The expiry event's golden bytes: the pdev's MAC, type 2, the last
 * request id with subtype 3 while a low-power mode remains, 4 when indoor
 * operation has none; then 24 zero bytes and three empty arrays. */
TEST_F(RegdbAfc, ClearingThePayloadSendsTheExpiryWithItsSubtype)
{
    struct row {
        uint8_t lpi, vlp;
        uint32_t subtype;
    } rows[] = {{1, 0, 3}, {0, 1, 3}, {0, 0, 4}};
    for (const row &r : rows) {
        g_lpi_enabled = r.lpi, g_vlp_enabled = r.vlp;
        g_afc_request_id = 0x1234;
        ASSERT_TRUE(afc(host::WMI_HOST_AFC_CLEAR));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), WMI_AFC_EVENTID);
        EXPECT_EQ(g_sent[0].payload(),
                  le_words({0x3DFu << 16 | 8,
                            0,
                            2,
                            0x3E0u << 16 | 12,
                            0x1234,
                            r.subtype,
                            1,
                            0x3E1u << 16 | 24,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0x12u << 16,
                            0x12u << 16,
                            0x12u << 16}));
        complete_all();
        g_sent.clear();
    }
}

/* A reset without a running query sends the request at once and starts
 * the query timer; a second reset while it runs keeps only the flag; a
 * pdev id naming no pdev and an unknown type change nothing. */
TEST_F(RegdbAfc, AResetWhileTheQueryRunsOnlyKeepsTheFlag)
{
    ASSERT_TRUE(afc(host::WMI_HOST_AFC_RESET));
    auto ev = afc_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, 2u);
    EXPECT_EQ(ev[0].request_id, g_afc_request_id);
    EXPECT_EQ(g_afc_query_running, 1u);
    complete_all();
    g_sent.clear();
    ASSERT_TRUE(afc(host::WMI_HOST_AFC_RESET));
    EXPECT_TRUE(afc_events().empty());
    EXPECT_EQ(g_afc_reset_flag, 1u);
    ASSERT_TRUE(afc(host::WMI_HOST_AFC_CLEAR, 9));
    ASSERT_TRUE(afc(7));
    EXPECT_TRUE(afc_events().empty());
    /* The query timer's period on the virtual clock renews the request. */
    rt_.advance(PHYRF_AFC_QUERY_US - 1u);
    EXPECT_TRUE(afc_events().empty());
    rt_.advance(2u);
    ev = afc_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].subtype, 2u);
}

/* A valid response's TTL expires on the virtual clock and the query timer
 * counts toward the grace count every query period; at the grace count
 * standard power falls back (the expiry event names the action) and the
 * compliance period later the compliance handler applies its record: a
 * low power mode's from the regulatory rules through the pdev's power
 * compliance, a suspension of transmission when no low power mode is
 * enabled, or the host's last power command again. */
TEST_F(RegdbAfc, TheTtlQueryAndComplianceTimersRunOnTheVirtualClock)
{
    constexpr uint32_t k_ttl_s = 10, k_grace = 3;
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved_chan = cur;
    const uint8_t saved_type = g_phyrf_power_type6G;
    const char *const k_low = "iwconfig_logs::  Grace Timer handler- AFC: Power mode is still SP, forcing "
                              "Compliance;calling setregpwr API - Power mode: %d\n";
    const char *const k_again = "AFC:: TPC_WMI Compliance Handler: SET_TPC is triggered with prev set_tpc info with "
                                "updated powermode and it's compliance will be taken care in SET_TPC compliance "
                                "path.g_phyrf_power_type6G %d ";
    /* The MAC's transmit state, as the WHAL attach leaves it, and the
     * platform's power table the compliance marks. */
    const bool own_xmit = whal_xmit_state_get(pdev->mac_id) == nullptr;
    if (own_xmit)
        whal_xmit_state_alloc();
    plat_pwr_tbl_entry *tbl = plat_pwr_tbl_get();
    const std::vector<plat_pwr_tbl_entry> saved_tbl(tbl, tbl + PLAT_PWR_TBL_ENTRIES);
    struct row {
        const char *what;
        uint8_t lpi;
        bool set_tpc;
        uint32_t action;
        uint32_t suspended;
        const char *log;
    } rows[] = {
        {"LPI enabled: the LPI rule's record", 1, false, PHYRF_AFC_ACT_LOW_POWER, 0, k_low},
        {"no low power mode: transmission stops", 0, false, PHYRF_AFC_ACT_STOP_TX, 1, nullptr},
        {"the host's last power command again", 1, true, PHYRF_AFC_ACT_LOW_POWER, 0, k_again},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_afc_reset_state();
        wal_afc_tx_resume(pdev);
        g_lpi_enabled = r.lpi;
        cur = wal_channel{};
        cur.mhz = cur.band_center_freq1 = 6105;
        cur.phy_mode = 16;
        cur.flags = 1u << 3;
        g_afc_request_id = 5;
        host::afc_response resp;
        resp.response_id = 5;
        resp.ttl = k_ttl_s;
        ASSERT_TRUE(host::afc_response_parse_lists("6000-6200:4", "", resp));
        lay(resp);
        const uint64_t t0 = virtual_rt0::now_us();
        ASSERT_TRUE(afc(host::WMI_HOST_AFC_SERV_RESP_READY));
        ASSERT_GT(g_AFC_payload_status, 0);
        if (r.set_tpc) {
            wlanTpcPowerCmd cmd{};
            cmd.power_mode = PHYRF_AFC_MODE_SP;
            cmd.is_psd = 1;
            cmd.is_home = 1;
            cmd.num_pwr_levels = 1;
            cmd.eirp = 20;
            cmd.levels[0] = {6105, 3};
            ASSERT_EQ(wal_pdev_apply_tpc_compliance(pdev, &cmd), 0u);
        }
        g_phyrf_power_type6G = PHYRF_AFC_MODE_SP;
        g_afc_grace_count = k_grace;
        complete_all();
        g_sent.clear();
        /* The TTL: the first request. */
        rt_.advance(t0 + k_ttl_s * 1000000ull - 1u - virtual_rt0::now_us());
        EXPECT_TRUE(afc_events().empty());
        rt_.advance(1u);
        auto ev = afc_events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, 2u);
        EXPECT_EQ(ev[0].subtype, PHYRF_AFC_ACT_FIRST);
        /* Query periods up to the grace count: renewals, then the fall-back
         * with the payload cleared. */
        for (uint32_t count = 2; count <= k_grace; count++) {
            complete_all();
            g_sent.clear();
            rt_.advance(PHYRF_AFC_QUERY_US - 1u);
            EXPECT_TRUE(afc_events().empty()) << count;
            rt_.advance(1u);
            ev = afc_events();
            ASSERT_EQ(ev.size(), 1u) << count;
            EXPECT_EQ(ev[0].subtype, count < k_grace ? PHYRF_AFC_ACT_RENEW : r.action) << count;
            EXPECT_EQ(ev[0].request_id, g_afc_request_id);
        }
        EXPECT_EQ(g_AFC_payload_status > 0, false);
        EXPECT_EQ(g_afc_compliance_running, 1u);
        /* The compliance period. */
        const uint32_t seq = log_records::mark();
        rt_.advance(PHYRF_AFC_COMPLIANCE_US - 1u);
        EXPECT_EQ(g_afc_compliance_running, 1u);
        EXPECT_EQ(g_afc_counters.compliance_runs, 0u);
        rt_.advance(1u);
        EXPECT_EQ(g_afc_compliance_running, 0u);
        EXPECT_EQ(g_afc_counters.compliance_runs, 1u);
        EXPECT_EQ(wal_afc_tx_suspended(pdev), r.suspended);
        if (r.log != nullptr)
            EXPECT_EQ(log_records::of(seq, r.log).size(), 1u);
        const wlanTpcPowerCmd *applied = phyrf_afc_tpc_copy();
        if (r.log == k_low) {
            /* The LPI rule's PSD in every level of the channel. */
            uint8_t eirp = 0, flag = 0;
            int8_t psd = 0;
            phyrf_regulatory_Get6GRulePower(&cur, PHYRF_AFC_MODE_LPI, 0, &eirp, &psd, &flag);
            EXPECT_EQ(log_records::of(seq, r.log), (std::vector<std::vector<uint32_t>>{{PHYRF_AFC_MODE_LPI}}));
            ASSERT_EQ(applied->num_pwr_levels, 1u);
            EXPECT_EQ(applied->is_psd, flag);
            EXPECT_EQ(applied->levels[0].cfreq, 6105u);
            EXPECT_EQ(applied->levels[0].power, flag != 0 ? psd : (int8_t)eirp);
        }
        if (r.set_tpc) {
            /* The cleared payload holds no AFC PSD for the level: power mode 3
             * goes to the compliance path. */
            const auto c = log_records::of(seq,
                                           "AFC:: TPC_WMI: iwconfig_logs:: Eirp %d psd %d pwr type %d num_pwr_level %d "
                                           "is_psd_eirp_supported %d \n");
            ASSERT_EQ(c.size(), 1u);
            EXPECT_EQ(c[0][2], 3u);
            EXPECT_EQ(g_afc_set_tpc_received, 0u);
        }
    }
    wal_afc_tx_resume(pdev);
    std::copy(saved_tbl.begin(), saved_tbl.end(), tbl);
    if (own_xmit)
        whal_xmit_state_forget();
    phyrf_afc_tpc_reset();
    cur = saved_chan;
    g_phyrf_power_type6G = saved_type;
}

/* With the extended channel list selected, the host's country is answered
 * by 0x3A003: the fixed part of 312 bytes with the 6 GHz counts of each
 * client type and power mode, the 2.4/5 GHz rules and the 6 GHz rules with
 * their PSD; the plain list otherwise. */
TEST_F(RegdbAfc, TheExtendedChannelListCarriesTheSixGigahertzRules)
{
    struct row {
        uint8_t ext;
        uint32_t event;
    } rows[] = {{1, WMI_REG_CHAN_LIST_CC_EXT_EVENTID}, {0, WMI_REG_CHAN_LIST_CC_EVENTID}};
    for (const row &r : rows) {
        g_wlan_regdb_ext_event = r.ext;
        ASSERT_TRUE(test_support::wmi_parse_and_run(WMI_SET_INIT_COUNTRY_CMDID,
                                                    host::wmi_set_init_country_tlvs(1, 0, 'U' | 'S' << 8),
                                                    wlan_regdb_set_init_country_cmd));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), r.event);
        const bytes p = g_sent[0].payload();
        if (r.ext) {
            ASSERT_GE(p.size(), 316u + 8u);
            EXPECT_EQ(rd32(p.data()), 0x3AAu << 16 | 312u);
            EXPECT_EQ(rd32(p.data() + 4 + 8), (uint32_t)('U' | 'S' << 8));
            const uint32_t n25 = rd32(p.data() + 4 + 48) + rd32(p.data() + 4 + 52);
            /* The access point's SP rule count (client 0, mode 1). */
            EXPECT_EQ(rd32(p.data() + 4 + 4 * 16), 1u);
            uint32_t n6 = 0;
            for (uint32_t k = 0; k < 9; k++)
                n6 += rd32(p.data() + 4 + 4 * (15 + k));
            size_t at = 316;
            EXPECT_EQ(rd32(p.data() + at), 0x12u << 16 | 16u * n25);
            at += 4 + 16u * n25;
            ASSERT_EQ(rd32(p.data() + at), 0x12u << 16 | 16u * n6);
            ASSERT_EQ(p.size(), at + 4 + 16u * n6);
            /* The AP SP rule: 6000-6200 MHz, EIRP 30, PSD flag and PSD 5. */
            bool found = false;
            for (size_t q = at + 4; q < p.size(); q += 16) {
                EXPECT_EQ(rd32(p.data() + q), 0x3ABu << 16 | 12u);
                if (rd32(p.data() + q + 4) == (6000u | 6200u << 16) && ((rd32(p.data() + q + 8) >> 16) & 0xFF) == 30)
                    found = found || rd32(p.data() + q + 12) >> 16 == (1u | 5u << 8);
            }
            EXPECT_TRUE(found);
        }
        complete_all();
        g_sent.clear();
    }
    g_wlan_regdb_ext_event = 0;
}

}  // namespace wlan_regdb_afc_test
