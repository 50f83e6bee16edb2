// A vdev's bandwidth changed without a restart against the real image, the
// host setting vdev parameter 0xBA as a driver does: on an 80 MHz access
// point a request for 160 MHz is clamped to 80 and changes nothing, 20 MHz
// narrows the beacon's width first and the channel after (the virtual
// channel's home programming follows the link update), 80 MHz widens it
// back, an invalid width is refused; on a station vdev with its BSS peer
// associated at 80 MHz, 40 MHz narrows the peer before the channel and 80
// MHz widens the peer before the channel.  No command answers; the binary
// log the access point's down flushes holds each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kBwParam = 0xBA;

constexpr uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};

struct seen {
    e2e::wmi_steps run;
    std::vector<std::string> log;
};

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
    wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = WMI_HOST_VDEV_TYPE_STA;
    sta.mac[5] = 0x32;
    wmi_vdev_start_params sta_start;
    sta_start.vdev_id = 1;
    wmi_vdev_up_params sta_up;
    sta_up.vdev_id = 1;
    sta_up.aid = 1;
    memcpy(sta_up.bssid, kBss, 6);
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"ap 160", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(0, kBwParam, 3), 0},
        {"ap 20", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(0, kBwParam, 0), 0},
        {"ap 80", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(0, kBwParam, 2), 0},
        {"ap invalid", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(0, kBwParam, 6), 0},
        {"sta create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta), 0},
        {"sta down 40", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(1, kBwParam, 1), 0},
        {"sta start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(sta_start), WMI_HOST_EVT_VDEV_START_RESP},
        {"bss peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(1, kBss, 1), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"sta up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(sta_up), 0},
        {"bss assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(1, kBss)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"sta 40", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(1, kBwParam, 1), 0},
        {"sta 80", WMI_HOST_CMD_VDEV_SET_PARAM, wmi_vdev_set_param_tlvs(1, kBwParam, 2), 0},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    /* The down flushes the log. */
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    (void)h.fw.mode(4);
}

}  // namespace

TEST(VdevBwE2E, TheHostChangesAnApsAndAStationsBandwidthWithoutARestartInOrder)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
    for (const e2e::wmi_step &st : s.run.steps) {
        SCOPED_TRACE(st.what);
        EXPECT_TRUE(st.echoed);
        if (st.what.rfind("ap ", 0) == 0 || st.what.rfind("sta ", 0) == 0) {
            EXPECT_TRUE(st.before.empty() && st.after.empty()) << "a bandwidth change has no answer";
        }
    }
    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    const std::string ap = "wlan_vdev_start_bw_change: vdev_id=0, assoc_phy_mode=10, ap_operate_bw=5, ";
    const std::string sta = "wlan_vdev_start_bw_change: vdev_id=1, assoc_phy_mode=10, ap_operate_bw=5, ";
    const std::string smps = "wlan_vdev_bw_change_smps_compl_cb status 17";
    const std::string peer_bw = "wlan_vdev_dispatch_peer_change_bw: peerid=";

    /* 160 MHz on the 80 MHz channel: clamped, nothing applied. */
    size_t i = e2e::find_line(l, 0, ap + "cur_phy_mode=10, new_phy_mode=10, old_bw=2, new_bw=2");
    ASSERT_NE(i, std::string::npos) << all;
    /* 20 MHz: the beacon narrows, then the link moves to VHT20. */
    i = e2e::find_line(l, i + 1, ap + "cur_phy_mode=10, new_phy_mode=8, old_bw=2, new_bw=0");
    ASSERT_NE(i, std::string::npos) << all;
    i = e2e::find_line(l, i + 1, smps);
    ASSERT_NE(i, std::string::npos) << all;
    /* The link update reaches the virtual channel, now VHT20 at most. */
    const std::string home = "RESMGR_VC_SET_HOME_CHAN: chan_mhz 5180 bset 0 max_bw_limit_phy_mode ";
    i = e2e::find_line(l, i + 1, home + "8 ");
    ASSERT_NE(i, std::string::npos) << all;
    /* 80 MHz: widened from the VHT20 channel back to VHT80, the link
     * before the second half. */
    i = e2e::find_line(l, i + 1, ap + "cur_phy_mode=8, new_phy_mode=10, old_bw=0, new_bw=2");
    ASSERT_NE(i, std::string::npos) << all;
    const size_t wide = e2e::find_line(l, i + 1, home + "10 ");
    ASSERT_NE(wide, std::string::npos) << all;
    EXPECT_LT(wide, e2e::find_line(l, i + 1, smps)) << all;
    i = e2e::find_line(l, i + 1, "wlan_vdev_change_bw_with_notify invalid VDEV or wmi_chan_width 6 is invalid");
    ASSERT_NE(i, std::string::npos) << all;
    /* The station before its start is not up: refused. */
    i = e2e::find_line(l, i + 1, "wlan_vdev_change_bw_with_notify invalid VDEV or wmi_chan_width 1 is invalid");
    ASSERT_NE(i, std::string::npos) << all;
    /* The station narrows its BSS peer, then its channel. */
    i = e2e::find_line(l, i + 1, sta + "cur_phy_mode=10, new_phy_mode=9, old_bw=2, new_bw=1");
    ASSERT_NE(i, std::string::npos) << all;
    const size_t nsmps = e2e::find_line(l, i + 1, smps);
    const size_t npeer = e2e::find_line(l, i + 1, peer_bw);
    ASSERT_NE(nsmps, std::string::npos) << all;
    ASSERT_NE(npeer, std::string::npos) << all;
    EXPECT_LT(nsmps, npeer) << all;
    EXPECT_NE(l[npeer].find("new_bw=1"), std::string::npos) << l[npeer];
    /* and widens the peer first. */
    i = e2e::find_line(l, npeer + 1, sta + "cur_phy_mode=9, new_phy_mode=10, old_bw=1, new_bw=2");
    ASSERT_NE(i, std::string::npos) << all;
    const size_t wpeer = e2e::find_line(l, i + 1, peer_bw);
    const size_t wsmps = e2e::find_line(l, i + 1, smps);
    ASSERT_NE(wpeer, std::string::npos) << all;
    ASSERT_NE(wsmps, std::string::npos) << all;
    EXPECT_LT(wpeer, wsmps) << all;
    EXPECT_NE(l[wpeer].find("new_bw=2"), std::string::npos) << l[wpeer];
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
