// The vdev manager's developer tests driven by the host's unit-test command
// 0x1F003 (module 0x4) against the real image.  On an access point that is
// created but not started, test 0 sets the null-to-AP bitmap, test 1 an
// AC's software retry threshold and test 18 the channel-switch time; 4 and
// 23 only log the entry, and a vdev that does not exist logs that.  Once
// the access point is up on 5180 MHz, test 19 gives its home channel the
// whole quota, which the image reports with the quota-changed event; a
// share that does not add up to the whole, or that names a channel that is
// no home channel, changes nothing and sends no event.  The binary log the
// vdev's down flushes holds each step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_resmgr.h"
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

constexpr uint8_t kApVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};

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
        return wmi_unit_test_tlvs(vdev, WMI_HOST_UT_MODULE_VDEV, args);
    };
    const uint32_t U = WMI_HOST_CMD_UNIT_TEST;
    const e2e::wmi_step_row steps[] = {
        {"ap create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap.create), 0},
        {"bitmap", U, ut(0, {0, 5, 1}), 0},
        {"retry", U, ut(0, {1, 2, 0, 5}), 0},
        {"switch time", U, ut(0, {18, 6000}), 0},
        {"reserved 4", U, ut(0, {4, 1, 1}), 0},
        {"above 22", U, ut(0, {23}), 0},
        {"no such vdev", U, ut(7, {0, 1, 1}), 0},
        {"ap start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(ap.start), WMI_HOST_EVT_VDEV_START_RESP},
        {"ap up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(ap.up), 0},
        {"quota 60 alone", U, ut(0, {19, 60}), 0},
        {"quota 60 beside no home", U, ut(0, {19, 60, 2412}), 0},
        {"quota 100", U, ut(0, {19, 100}), WMI_HOST_EVT_RESMGR_QUOTA_CHANGED},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

bool has_quota_event(const e2e::wmi_step &st)
{
    for (const host::wmi_event &e : st.before)
        if (e.id == host::WMI_HOST_EVT_RESMGR_QUOTA_CHANGED)
            return true;
    for (const host::wmi_event &e : st.after)
        if (e.id == host::WMI_HOST_EVT_RESMGR_QUOTA_CHANGED)
            return true;
    return false;
}

}  // namespace

TEST(VdevConfigTestE2E, TheHostsUnitTestCommandReachesTheVdevManagersDeveloperTests)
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
    /* Only the whole quota on the one home channel is applied. */
    for (const char *refused : {"quota 60 alone", "quota 60 beside no home"}) {
        const e2e::wmi_step *st = s.run.find(refused);
        ASSERT_NE(st, nullptr) << refused;
        EXPECT_FALSE(has_quota_event(*st)) << refused << e2e::event_lines(st->before);
    }
    const e2e::wmi_step *whole = s.run.find("quota 100");
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(whole->answer.has_value());
    host::wmi_resmgr_quota_changed q;
    std::string why;
    ASSERT_TRUE(
        host::wmi_resmgr_quota_changed_decode(whole->answer->payload.data(), whole->answer->payload.size(), q, &why))
        << why;
    EXPECT_EQ(host::wmi_resmgr_event_detail(*whole->answer), "resmgr quota changed: mode 1: 5180 MHz 100 %");

    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    /* Every test on the vdev that exists logs its entry, in the order sent. */
    size_t at = 0;
    for (const char *entry : {"test_cmd = 0, args[1] = 5, args[2] = 1, num_args = 3",
                              "test_cmd = 1, args[1] = 2, args[2] = 0, num_args = 4",
                              "test_cmd = 18, args[1] = 6000, args[2] = 0, num_args = 2",
                              "test_cmd = 4, args[1] = 1, args[2] = 1, num_args = 3",
                              "test_cmd = 23, args[1] = 0, args[2] = 0, num_args = 1",
                              "test_cmd = 19, args[1] = 60, args[2] = 0, num_args = 2",
                              "test_cmd = 19, args[1] = 60, args[2] = 2412, num_args = 3",
                              "test_cmd = 19, args[1] = 100, args[2] = 0, num_args = 2"}) {
        at = e2e::find_line(l, at, std::string("wlan_vdev_config_test: vdev_id = 0, ") + entry);
        ASSERT_NE(at, std::string::npos) << entry << "\n" << all;
        at++;
    }
    EXPECT_EQ(e2e::count_lines(l, "wlan_vdev_config_test: vdev_id = "), 8u) << all;
    EXPECT_EQ(e2e::count_lines(l, "wlan_vdev_config_test: vdev is NULL"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "no_null_to_ap_bitmap=0x5 en=1"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "custom_sw_retry_th_cmd, ac 2 sw_retry_type = 0 sw_retry_th = 5"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "wlan_vdev_unit_test: config channel_change_time = 6000"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "config channel quota = "), 3u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
