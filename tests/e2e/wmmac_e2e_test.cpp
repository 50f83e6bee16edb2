// WMM admission control of a station against the real image, driven the
// way a driver drives it: a station vdev, up with its BSS peer, takes WMM
// parameters that require admission for voice, then a voice traffic
// stream (ADDTS, block mode) and, a little over a second later, its
// deletion (DELTS).  The binary log the vdev's down flushes shows the
// admission reaching the peer's records on the scheduler thread, the
// update of each second charging the admitted voice AC, and the deletion
// blocking and flushing the voice TIDs of the AC that requires admission.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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
    wmi_wmm_ac ac[4];
    wmi_wmm_defaults(ac);
    ac[3].acm = 1; /* voice requires admission */
    if (!s.run.run_all(
            wmi,
            {
                {"station create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta.create), 0},
                {"bss peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kBss, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
                {"start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(sta.start), WMI_HOST_EVT_VDEV_START_RESP},
                {"up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(sta.up), 0},
                {"wmm", WMI_HOST_CMD_VDEV_SET_WMM, wmi_vdev_set_wmm_tlvs(0, 0, ac), 0},
                {"addts vo", WMI_HOST_CMD_VDEV_WMM_ADDTS, wmi_vdev_ts_tlvs(true, 0, 3, 500, 1), 0},
            },
            kStepMs,
            kEventsMs))
        return;
    /* The update of each second runs at least once before the deletion. */
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    if (!s.run.run_all(wmi,
                       {{"delts vo", WMI_HOST_CMD_VDEV_WMM_DELTS, wmi_vdev_ts_tlvs(false, 0, 3, 0, 0), 0}},
                       kStepMs,
                       kEventsMs))
        return;
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(WmmAcE2E, AHostTrafficStreamIsAdmittedChargedEachSecondAndItsDeletionBlocksTheVoiceTids)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;

    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    EXPECT_EQ(e2e::count_lines(l, "WMI_CMD_PARAMS AC = 3 Med-Time usec = 500 DwnGrd_Type = 1"), 1u) << all;
    /* The admission reaches the peer's records: block mode, 500 µs. */
    EXPECT_EQ(e2e::count_lines(l, "WMMAC_ADD_DELTS: ac=3 admitted=500 acm=1 block=0x0 downgrade=0x100"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMMAC_UPDATE: used_time=0 admitted_time=500, downgrade=1"), 1u) << all;
    /* Each second the admitted voice AC is charged. */
    EXPECT_GE(e2e::count_lines(l, ", used=0, admitted=500"), 1u) << all;
    EXPECT_GE(e2e::count_lines(l, "WMMAC_PERIODIC_UPDATE (VO): peer=0x"), 1u) << all;
    EXPECT_GE(e2e::count_lines(l, "WMMAC_STATUS: peer=0x"), 1u) << all;
    /* The deletion in block mode of an AC that requires admission. */
    EXPECT_EQ(e2e::count_lines(l, "dispatch_wmm_delts_cmd: end"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMMAC_ADD_DELTS: ac=3 admitted=0 acm=1 block=0x0 downgrade=0x201"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMMAC_UPDATE: used_time=0 admitted_time=0, downgrade=1"), 1u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
