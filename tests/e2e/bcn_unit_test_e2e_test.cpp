// The beacon core's unit-test module (0x11) driven by the host's unit-test
// command 0x1F003 against the real image.  On an access point that is up,
// test case 0 stops and starts its beacons (WAL vdev parameter 42) and
// reruns the MAC's TBTT configuration, case 1 reports the MAC's slot time;
// a start/stop value other than 0 or 1, an unknown case and a vdev that
// does not exist get only the command's first line.  The binary log the
// vdev's down flushes holds each step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_unit_test.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kBeaconModule = 0x11;

constexpr uint8_t kApVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};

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
    const e2e::ap_vdev ap(0, kApVdev);
    const auto ut = [](uint32_t vdev, const std::vector<uint32_t> &args) {
        return wmi_unit_test_tlvs(vdev, kBeaconModule, args);
    };
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"ap create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap.create), 0},
        {"ap start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(ap.start), WMI_HOST_EVT_VDEV_START_RESP},
        {"ap up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(ap.up), 0},
        {"beacons off", WMI_HOST_CMD_UNIT_TEST, ut(0, {0, 0}), 0},
        {"beacons on", WMI_HOST_CMD_UNIT_TEST, ut(0, {0, 1}), 0},
        {"beacons neither", WMI_HOST_CMD_UNIT_TEST, ut(0, {0, 2}), 0},
        {"slot time", WMI_HOST_CMD_UNIT_TEST, ut(0, {1}), 0},
        {"unknown case", WMI_HOST_CMD_UNIT_TEST, ut(0, {9, 1}), 0},
        {"no such vdev", WMI_HOST_CMD_UNIT_TEST, ut(7, {1}), 0},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(BcnUnitTestE2E, TheHostsUnitTestCommandSwitchesAnAccessPointsBeaconsAndReadsTheSlotTime)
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
    }
    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    /* Every command writes its first line, in the order sent. */
    size_t at = 0;
    for (const char *first : {"num_args=2, test_case=0",
                              "num_args=2, test_case=0",
                              "num_args=2, test_case=0",
                              "num_args=1, test_case=1",
                              "num_args=2, test_case=9",
                              "num_args=1, test_case=1"}) {
        at = e2e::find_line(l, at, std::string("wlan_beacon_unit_test: ") + first);
        ASSERT_NE(at, std::string::npos) << first << "\n" << all;
        at++;
    }
    EXPECT_EQ(e2e::count_lines(l, "wlan_beacon_unit_test: "), 6u) << all;
    /* Off, then on; the value 2 switches nothing. */
    at = e2e::find_line(l, 0, "wlan_unit_test_beacon_start_stop: test_case=0");
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(e2e::find_line(l, at, "wlan_unit_test_beacon_start_stop: test_case=1"), std::string::npos) << all;
    EXPECT_EQ(e2e::count_lines(l, "wlan_unit_test_beacon_start_stop: "), 2u) << all;
    /* One slot time, for the vdev that exists. */
    EXPECT_EQ(e2e::count_lines(l, "wlan_beacon_unit_test_slot_time "), 1u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
