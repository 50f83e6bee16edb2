// The vdev's WMM parameters, keys, information elements and remaining
// commands against the real image, the host driving them as a driver does:
// an access point with its own peer and an associated station takes WMM
// parameters of types 0, 1 and 2, the station's pairwise key (answered by
// 0x5003 status 0, the same key again status 3), scan default elements,
// the ARP statistics request (0x5009), a random MAC set and restore
// (0x5008 for the set only), a TSF report (0x5012 action 3, answered by
// 0x5005 with the MAC's TSF, the timer, the TQM timer and the wake flag),
// an off-channel limit, aggregation, retry and TPC settings and the scan
// suppression, a multi-link link information request (0x48006 status 1);
// then a station on the same MAC, up with its BSS peer, adds and deletes
// traffic streams; the binary log the vdev's down flushes holds each
// command's record.
//
// Every answer is checked byte for byte where the image decides all of
// it, and each step ends with an echo: nothing but the step's own answer
// may come before the echo's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "host/wmi_host_vdev_misc.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;
using e2e::le_words;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint8_t kRand[6] = {0x06, 0x0A, 0xF5, 0x10, 0x20, 0x77};
constexpr uint8_t kStaVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x32};
constexpr uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x99, 0x88, 0x77};

struct seen {
    e2e::wmi_steps run;
    std::vector<std::string> log;
    bool off = false;
};

bytes elem(uint8_t id, uint8_t len)
{
    bytes b = {id, len};
    b.resize(2u + len, 0x44);
    return b;
}

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    e2e::step_log log(WLANFW_INT_PATH, s.run);
    if (!log.ok())
        return;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    wmi_wmm_ac ac[4];
    wmi_wmm_defaults(ac);
    /* Out-of-range records: no contention window, an AIFS and a TXOP limit
     * far beyond what the queues hold. */
    wmi_wmm_ac wild[4];
    for (wmi_wmm_ac &w : wild)
        w = {0, 0, 0xFFFF, 0x7FFFFFF, 0, 0};
    wmi_install_key key;
    memcpy(key.mac, kSta, 6);
    key.key_flags = 0x2;
    for (uint8_t i = 0; i < 16; i++)
        key.key.push_back(static_cast<uint8_t>(0x30 + i));
    bytes list;
    for (const bytes &e : {elem(33, 2), elem(59, 3), elem(127, 8), elem(221, 6), elem(70, 5)})
        list.insert(list.end(), e.begin(), e.end());
    /* A station on the same MAC, up with its BSS peer, for the traffic
     * streams. */
    wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = WMI_HOST_VDEV_TYPE_STA;
    memcpy(sta.mac, kStaVdev, 6);
    wmi_vdev_start_params sta_start;
    sta_start.vdev_id = 1;
    wmi_vdev_up_params sta_up;
    sta_up.vdev_id = 1;
    sta_up.aid = 1;
    memcpy(sta_up.bssid, kBss, 6);
    const std::vector<wmi_tpc_level> psd(17, {5180, 40}), none;
    const std::vector<wmi_tpc_level> chan = {{5180, 70}, {5200, -7}};
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kSta)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"wmm", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 0, ac), 0},
        {"wmm mu-edca", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 1, ac), 0},
        {"wmm type 2", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 2, ac), 0},
        {"wmm out of range", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 0, wild), 0},
        {"wmm again", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 0, ac), 0},
        {"key", WMI_HOST_CMD_VDEV_INSTALL_KEY, wmi_vdev_install_key_tlvs(key), WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE},
        {"key again",
         WMI_HOST_CMD_VDEV_INSTALL_KEY,
         wmi_vdev_install_key_tlvs(key),
         WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE},
        {"scan ies", WMI_HOST_CMD_VDEV_SET_IE, wmi_vdev_set_ie_tlvs(0, 0, 256, 0, list, (uint32_t)list.size()), 0},
        {"scan ies 600", WMI_HOST_CMD_VDEV_SET_IE, wmi_vdev_set_ie_tlvs(0, 0, 256, 0, bytes(600, 0), 600), 0},
        {"arp stats", WMI_HOST_CMD_VDEV_GET_ARP_STAT, wmi_vdev_get_arp_stat_tlvs(0), WMI_HOST_EVT_VDEV_ARP_STATS},
        {"mac set",
         WMI_HOST_CMD_VDEV_SET_MAC_ADDR,
         wmi_vdev_set_mac_addr_tlvs(0, kRand, 1, 5180),
         WMI_HOST_EVT_VDEV_MAC_ADDR_RESP},
        {"mac restore", WMI_HOST_CMD_VDEV_SET_MAC_ADDR, wmi_vdev_set_mac_addr_tlvs(0, kRand, 0, 5180), 0},
        {"tsf", WMI_HOST_CMD_VDEV_TSF_ACTION, wmi_vdev_tsf_action_tlvs(0, 3), WMI_HOST_EVT_VDEV_TSF_REPORT},
        {"offchan limit off", WMI_HOST_CMD_VDEV_OFFCHAN_LIMIT, wmi_vdev_offchan_limit_tlvs(0, 0, 0, 0), 0},
        {"aggr 0", WMI_HOST_CMD_VDEV_AGGR_SIZE, wmi_vdev_aggr_size_tlvs(0, 0, 0, 0), 0},
        {"retry", WMI_HOST_CMD_VDEV_SW_RETRY, wmi_vdev_sw_retry_tlvs(0, 1, 1, 100), 0},
        {"tpc 17 psd", WMI_HOST_CMD_VDEV_TPC, wmi_vdev_tpc_tlvs(0, chan, psd, none), 0},
        {"tpc", WMI_HOST_CMD_VDEV_TPC, wmi_vdev_tpc_tlvs(0, chan, none, none), 0},
        {"scan suppress", WMI_HOST_CMD_VDEV_SCAN_SUPPRESS, wmi_vdev_scan_suppress_tlvs(0, 1), 0},
        {"scan unsuppress", WMI_HOST_CMD_VDEV_SCAN_SUPPRESS, wmi_vdev_scan_suppress_tlvs(0, 0), 0},
        {"mlo link info",
         WMI_HOST_CMD_MLO_GET_LINK_INFO,
         wmi_mlo_get_link_info_tlvs(kRand, 7),
         WMI_HOST_EVT_MLO_LINK_INFO},
        {"station create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta), 0},
        {"station's bss peer",
         WMI_HOST_CMD_PEER_CREATE,
         wmi_peer_create_tlvs(1, kBss, 0),
         WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(sta_start), WMI_HOST_EVT_VDEV_START_RESP},
        {"station up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(sta_up), 0},
        {"addts ac 1", WMI_HOST_CMD_VDEV_WMM_ADDTS, wmi_vdev_ts_tlvs(true, 1, 1, 1000, 1), 0},
        {"delts before addts", WMI_HOST_CMD_VDEV_WMM_DELTS, wmi_vdev_ts_tlvs(false, 1, 2, 0, 0), 0},
        {"addts ac 2", WMI_HOST_CMD_VDEV_WMM_ADDTS, wmi_vdev_ts_tlvs(true, 1, 2, 2000, 1), 0},
        {"delts ac 2", WMI_HOST_CMD_VDEV_WMM_DELTS, wmi_vdev_ts_tlvs(false, 1, 2, 0, 0), 0},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    /* The down flushes the log. */
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(VdevMiscE2E, WmmKeysElementsAndTheVdevsRemainingCommandsAnswerAsTheHostExpects)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;

    constexpr uint32_t kLo = 0x10F50A02, kHi = 0x4020;
    const struct {
        const char *what;
        std::optional<bytes> answer;
    } want[] = {
        {"key", le_words({0x002A0018, 0, kLo, kHi, 0, 2, 0})},
        {"key again", le_words({0x002A0018, 0, kLo, kHi, 0, 2, 3})},
        {"arp stats", le_words({0x027A0024, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
        {"mac set", le_words({0x026A0008, 0, 1})},
        /* No vdev has that MLD address: status 1 and no links. */
        {"mlo link info", le_words({0x048A0014, 1, 0x10F50A06, 0x7720, 7, 0, 0x00120000})},
    };
    for (const auto &w : want) {
        SCOPED_TRACE(w.what);
        const e2e::wmi_step *st = s.run.find(w.what);
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(st->answer.has_value());
        EXPECT_EQ(st->answer->payload, *w.answer);
    }
    for (const e2e::wmi_step &st : s.run.steps) {
        SCOPED_TRACE(st.what);
        EXPECT_TRUE(st.echoed);
        if (st.what == "vdev down")
            continue;
        EXPECT_TRUE(st.before.empty()) << "came before the answer or the echo:" << e2e::event_lines(st.before);
        EXPECT_TRUE(st.after.empty()) << "came between the answer and the echo:" << e2e::event_lines(st.after);
    }
    /* The TSF report: the up access point's TSF, the timer, the TQM timer
     * and an awake MAC. */
    const e2e::wmi_step *tsf = s.run.find("tsf");
    ASSERT_NE(tsf, nullptr);
    ASSERT_TRUE(tsf->answer.has_value());
    host::wmi_tsf_report r;
    ASSERT_TRUE(host::wmi_tsf_report_decode(tsf->answer->payload.data(), tsf->answer->payload.size(), r));
    EXPECT_EQ(tsf->answer->payload.size(), 60u);
    EXPECT_EQ(r.vdev_id, 0u);
    EXPECT_NE(r.tsf, 0u);
    EXPECT_NE(r.timer, 0u);
    EXPECT_NE(r.tqm_low, 0u);
    EXPECT_EQ(r.tqm_high, 0u);
    EXPECT_EQ(r.mac_id, 0u);
    EXPECT_EQ(r.wake, 1u);

    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    EXPECT_EQ(e2e::count_lines(l, "WMI_VDEV_SET_WMM_PARAMS_CMDID type="), 16u) << all;
    /* Each access category reaches its own queue; the out-of-range TXOP is
     * clamped to 0xFFFE microseconds rather than wrapped in 16 bits. */
    for (const char *q :
         {"ac:0,ul_resp=0,txqid=1,", "ac:1,ul_resp=0,txqid=0,", "ac:2,ul_resp=0,txqid=2,", "ac:3,ul_resp=0,txqid=3,"})
        EXPECT_EQ(e2e::count_lines(l, std::string("update_hw_wmm_params: ") + q), 3u) << q << all;
    EXPECT_EQ(e2e::count_lines(l, "aifs:ffff,type=0,txop_limit=fffeffff"), 4u) << all;
    EXPECT_EQ(e2e::count_lines(l, "VDEV_INSTALL_KEY vdev_id 0 mac_addr"), 2u) << all;
    EXPECT_EQ(e2e::count_lines(l, "vdev_set_scan_default_ie status = 0x0 vdev_id=0 prunned_ie_len=15"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "vdev_set_scan_default_ie status"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "set_restore_mac_addr status = 1, freq = 5180"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "wlan_vdev_tsf_report: vdev_id = 0"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "LIMIT_OFFCHAN_ARBITER_RESULT flag=0x0"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "max num frames 1, enable_bitmap 0"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "software retry threshold 100, pdev->agg_retry_th 32"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "psd_num_pwr_levels 17, eirp_num_pwr_levels 0  are invalid.SET_TPC is not honored"),
              1u)
        << all;
    EXPECT_EQ(e2e::count_lines(l, "ch_power_info.tx_power[1] = -1"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "SCAN_SCH_SUPPRESS_REQ req_mod_id=0, sch_class=0x8"), 2u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMI_MLO_VDEV_GET_LINK_INFO_CMDID: failed, status:1"), 1u) << all;
    /* Traffic streams on the up station: AC 1 is ignored, a delete without
     * an admitted stream ends early, AC 2 is admitted and deleted. */
    EXPECT_EQ(e2e::count_lines(l, "WMI_CMD_PARAMS AC = 2 Med-Time usec = 2000 DwnGrd_Type = 1"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMI_CMD_PARAMS AC = 1"), 0u) << all;
    EXPECT_EQ(e2e::count_lines(l, "dispatch_wmm_delts_cmd: ac = 2 vdev id = 1"), 2u) << all;
    EXPECT_EQ(e2e::count_lines(l, "dispatch_wmm_delts_cmd: end"), 1u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
