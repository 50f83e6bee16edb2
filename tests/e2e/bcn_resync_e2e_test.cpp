// Beacon resync and the listen interval driven by the host against the
// real image.  A started station takes the beacon resync command 0x500A:
// the beacon core holds it awake for a resync as client 4, one wake vote
// of the station's power-management client (module 17); vdev parameter
// 0x4 (the listen interval) is kept without a resync while the station is
// not connected.  The station's up asks its resync as client 4 again and
// computes its wake schedule, which releases client 4 and ends the hold with a sleep vote, and asks anew as
// client 5 (a second hold); a listen interval of 0 on the connected
// station asks as client 5 again, which already holds.  Resyncs for vdevs
// that do not exist change nothing.  The binary log the vdev's down
// flushes holds each step.
#include <gtest/gtest.h>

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

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kStaVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x32};
constexpr uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x99, 0x88, 0x77};
constexpr uint32_t kParamListenInterval = 0x4;

struct seen {
    e2e::wmi_steps run;
    std::vector<std::string> log;
    bool off = false;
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
    const e2e::station_vdev sta(0, kStaVdev, kBss);
    if (!s.run.run_all(
            wmi,
            {
                {"station create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta.create), 0},
                {"bss peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kBss, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
                {"station start",
                 WMI_HOST_CMD_VDEV_START,
                 wmi_vdev_start_tlvs(sta.start),
                 WMI_HOST_EVT_VDEV_START_RESP},
                {"resync", WMI_HOST_CMD_VDEV_BCN_RESYNC, wmi_vdev_bcn_resync_tlvs(0), 0},
                {"listen interval 3",
                 WMI_HOST_CMD_VDEV_SET_PARAM,
                 wmi_vdev_set_param_tlvs(0, kParamListenInterval, 3),
                 0},
                {"resync of no vdev", WMI_HOST_CMD_VDEV_BCN_RESYNC, wmi_vdev_bcn_resync_tlvs(9), 0},
                {"resync of a wild vdev id", WMI_HOST_CMD_VDEV_BCN_RESYNC, wmi_vdev_bcn_resync_tlvs(0xFFFFFFFF), 0},
                {"station up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(sta.up), 0},
                {"listen interval 0",
                 WMI_HOST_CMD_VDEV_SET_PARAM,
                 wmi_vdev_set_param_tlvs(0, kParamListenInterval, 0),
                 0},
            },
            kStepMs,
            kEventsMs))
        return;
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(BcnResyncE2E, TheHostsResyncHoldsTheStationAwakeUntilItsScheduleAndTheListenIntervalIsKept)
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
        if (st.what == "vdev down")
            continue;
        EXPECT_TRUE(st.before.empty()) << "came before the echo:" << e2e::event_lines(st.before);
    }
    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    /* The next line after from that names one of the resync arbiter's or
     * the power arbiter's steps. */
    const auto next_step = [&l](size_t from) {
        for (size_t i = from + 1; i < l.size(); i++)
            if (l[i].find("BEACON_RESYNC_ARBITER_") != std::string::npos ||
                l[i].find("PS_STA_PM_ARB_RESOLVE:") != std::string::npos)
                return l[i];
        return std::string();
    };
    const std::string kVote = "PS_STA_PM_ARB_RESOLVE: mac/vdev/power_state/request/mod_id=0x";
    /* The host's resync: client 4 starts the hold, whose wake vote keeps
     * MAC 0 awake with module 17's bit (wake word 0, bit 17). */
    size_t at = e2e::find_line(l, 0, "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=0, client_id=4, caller=");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(next_step(at).find("BEACON_RESYNC_ARBITER_ADD_CLIENT: vdev_id=0, client_id=4"), std::string::npos) << all;
    at = e2e::find_line(l, at, "BEACON_RESYNC_ARBITER_RESOLVE: vdev_id=0, is_vdev_holding=0, SLIST_EMPTY(hold_list)=0");
    ASSERT_NE(at, std::string::npos) << all;
    const std::string wake = kVote + "20311 wake : bitmask[0-1-2-3]=0x";
    ASSERT_NE(next_step(at).find(wake), std::string::npos) << all;
    at = e2e::find_line(l, at, wake);
    const size_t w0 = l[at].find(wake) + wake.size();
    EXPECT_NE(std::stoul(l[at].substr(w0, l[at].find('-', w0) - w0), nullptr, 16) & (1ul << 17), 0u) << l[at];
    /* The listen interval before the up: kept, no resync. */
    at = e2e::find_line(l, at, "wlan_set_listen_interval[0]: listenIntervalB=3");
    ASSERT_NE(at, std::string::npos) << all;
    /* The up: the station asks its resync as client 4 again (already
     * holding: no second add), the schedule releases client 4 and ends the
     * hold (a sleep vote of module 17), then client 5 holds afresh. */
    at = e2e::find_line(l, at, "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=0, client_id=4, caller=");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(next_step(at).find("BEACON_RESYNC_ARBITER_RESOLVE: vdev_id=0, is_vdev_holding=1"), std::string::npos)
        << all;
    at = e2e::find_line(l, at, "BEACON_RESYNC_ARBITER_RESOLVE: vdev_id=0, is_vdev_holding=1");
    EXPECT_NE(next_step(at).find("BEACON_RESYNC_ARBITER_REMOVE_CLIENT: vdev_id=0, client_id=4"), std::string::npos)
        << all;
    at = e2e::find_line(l, at, "BEACON_RESYNC_ARBITER_RESOLVE: vdev_id=0, is_vdev_holding=1, SLIST_EMPTY(hold_list)=1");
    ASSERT_NE(at, std::string::npos) << all;
    const std::string sleep = next_step(at);
    EXPECT_NE(sleep.find(kVote), std::string::npos) << all;
    EXPECT_NE(sleep.find("0011 wake : "), std::string::npos) << sleep;
    at = e2e::find_line(l, at, "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=0, client_id=5, caller=");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(next_step(at).find("BEACON_RESYNC_ARBITER_ADD_CLIENT: vdev_id=0, client_id=5"), std::string::npos) << all;
    at = e2e::find_line(l, at, wake);
    ASSERT_NE(at, std::string::npos) << all;
    /* A listen interval of 0 on the connected station asks as client 5
     * again; it already holds, so nothing moves. */
    at = e2e::find_line(l, at, "wlan_set_listen_interval[0]: listenIntervalB=0");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(next_step(at).find("BEACON_RESYNC_ARBITER_REQUEST: vdev_id=0, client_id=5, caller="), std::string::npos)
        << all;
    /* Two holds, two wake votes; the vdevs that do not exist asked
     * nothing. */
    EXPECT_EQ(e2e::count_lines(l, kVote + "20311 "), 2u) << all;
    EXPECT_EQ(e2e::count_lines(l, "BEACON_RESYNC_ARBITER_REQUEST:"), 4u) << all;
    EXPECT_EQ(e2e::count_lines(l, "BEACON_RESYNC_ARBITER_ADD_CLIENT:"), 2u) << all;
    EXPECT_EQ(e2e::count_lines(l, "BEACON_RESYNC_ARBITER_REMOVE_CLIENT:"), 1u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
