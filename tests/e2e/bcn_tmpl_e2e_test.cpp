// The beacon offload's five commands as a host sends them to a running
// image: an access point is created and started, gets its beacon
// template, one whose last element overruns the stated length, a
// probe-response and a FILS discovery template, the TIM request of the
// beacon offload control and an access-point quiet setting; the beacon
// context's buffer comes from the image's own beacon reserve; a station
// vdev's template is ignored.  The image's log, flushed by the vdev's down,
// shows what each command did; every command passed the image's WMI parser
// (none is refused) and the image runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

struct seen {
    std::string failure;
    std::vector<std::string> lines;
    bool down = false;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    auto feed = [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    host::wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = host::WMI_HOST_VDEV_TYPE_STA;
    sta.mac[5] = 0x32;
    host::wmi_vdev_start_params p;
    p.vdev_id = 0;
    host::wmi_event e;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(p), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs, feed)) {
        s.failure = "no start response";
        return;
    }
    host::wmi_bcn_frame_params fp;
    fp.bssid = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    const host::wmi_bcn_frame b = host::wmi_bcn_frame_build(fp);
    host::wmi_bcn_tmpl_params t;
    t.vdev_id = 0;
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    host::wmi_bcn_tmpl_params bad = t;
    bad.len = static_cast<uint32_t>(b.bytes.size()) - 2;
    host::wmi_bcn_tmpl_params to_sta = t;
    to_sta.vdev_id = 1;
    fp.probe_response = true;
    const host::wmi_bcn_frame pr = host::wmi_bcn_frame_build(fp);
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cmds = {
        {host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(t)},
        {host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(bad)},
        {host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(to_sta)},
        {host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, pr.bytes, static_cast<uint32_t>(pr.bytes.size()))},
        {host::WMI_HOST_CMD_FILS_TMPL, host::wmi_fils_tmpl_tlvs(0, std::vector<uint8_t>(40, 0x5A), 40)},
        {host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)},
        {host::WMI_HOST_CMD_QUIET_AP, host::wmi_quiet_ap_tlvs(0, 4, 20, 0, 5)},
    };
    for (const auto &c : cmds)
        if (wmi.send_cmd(c.first, c.second, kStepMs) != 0) {
            s.failure = "command not sent";
            return;
        }
    host::wmi_vdev_up_params up;
    up.vdev_id = 0;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0), kStepMs) != 0 ||
        !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
        s.failure = "no log flush behind the down";
        return;
    }
    feed(e);
    (void)e2e::drain_until(h, sink, 3000);
    s.lines = sink.lines();
    s.down = h.fw.mode(4).ok();
}

/* The log lines that hold text, in order. */
std::vector<std::string> with(const std::vector<std::string> &lines, const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            out.push_back(l);
    return out;
}

}  // namespace

TEST(BcnTmplE2E, TheFiveCommandsReachTheBeaconOffload)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    std::string all;
    for (const std::string &l : s.lines)
        all += "\n  " + l;
    EXPECT_TRUE(with(s.lines, "refused").empty()) << all;
    // Two templates reached vdev 0; the station's was ignored before the log.
    auto tmpl = with(s.lines, "BCN_TMPL_CMDID: vdevid:");
    ASSERT_EQ(tmpl.size(), 2u) << all;
    EXPECT_NE(tmpl[0].find("BCN_TMPL_CMDID: vdevid:0, tmplt_idx:0, first:0, last:0, pp:0, maxpp:0"), std::string::npos);
    EXPECT_EQ(with(s.lines, "beacon_sanity: valid beacon template").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "beacon_sanity: invalid beacon len:").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "beacon_sanity: invalid template index:0 count:1").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "WOW_PROBE_RESP_TX: PRB TMPL CMDID, probe_resp_len=").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "QUIET IE AP_swba: TIM  Enable value = 3").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "QUIET IE AP: vdev_id= 0 period = 4 duration = 14 off = 0 flag = 5").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "QUIET IE AP_swba: SWBA  Enable value = 3").size(), 1u) << all;
    EXPECT_EQ(with(s.lines, "QUIET IE AP: start quiet IE: module id=2, vdev id=0, dur=20000, beaconing_cnt=4").size(),
              1u)
        << all;
    // The context's beacon buffer comes from the beacon reserve the image
    // keeps itself, and the down gives it back.
    EXPECT_EQ(with(s.lines, "MGMT_BUF_GET_BCN_REQ  mac_id:0, rsvd:0").size(), 0u) << all;
    auto bcn_req = with(s.lines, "cb_flags = 0x8018000");
    ASSERT_EQ(bcn_req.size(), 1u) << all;
    EXPECT_EQ(bcn_req[0].find("MGMT_BUF_REQ kbf = 0x0,"), std::string::npos) << bcn_req[0];
    EXPECT_EQ(with(s.lines, "free beacon kbf:").size(), 1u) << all;
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
