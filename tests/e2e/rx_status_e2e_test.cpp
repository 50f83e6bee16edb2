// Receive status, two processes: the host brings up an access point, a
// station on the air sends it frames, and the air reports each PPDU's
// receive status reaped by the firmware (on "WLAN BE", from the status
// interrupt), with as many status buffers posted after the run as before.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/air_probes.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x51};
constexpr uint32_t kFrames = 5;

using bytes = std::vector<uint8_t>;

TEST(AirHost, ReapedReportDecodes)
{
    uint16_t id = 0;
    EXPECT_TRUE(host::air_reaped_decode({hostlink::AIR_RX_REAPED, 0x34, 0x12}, &id));
    EXPECT_EQ(id, 0x1234u);
    EXPECT_FALSE(host::air_reaped_decode({hostlink::AIR_RX_REAPED, 0x34}, &id));
    EXPECT_FALSE(host::air_reaped_decode({hostlink::AIR_RX, 0x34, 0x12}, &id));
}

TEST(AirHost, PostedQuestionAndAnswerGoldenBytes)
{
    EXPECT_EQ(host::air_rx_posted_ask(), (bytes{13}));
    uint16_t posted = 0;
    EXPECT_TRUE(host::air_rx_posted_decode({0x84, 0x3F, 0x01}, &posted));
    EXPECT_EQ(posted, 0x013Fu);
    EXPECT_FALSE(host::air_rx_posted_decode({0x84, 0x3F}, &posted));
    EXPECT_FALSE(host::air_rx_posted_decode({hostlink::AIR_RX_REAPED, 0x3F, 0x01}, &posted));
}

struct seen {
    std::string failure;
    e2e::air_rx_seen air;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    e2e::air_rx_count(*h.ce, s.air);
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    if (!e2e::vdev_create_start(wmi, ap, start, kStepMs)) {
        s.failure = "vdev 0 not started";
        return;
    }
    if (!e2e::air_probes(link, kSta, ap.mac, 5180, kFrames, s.failure))
        return;
    /* Echoes pump the link until every PPDU is reported reaped. */
    if (!e2e::echo_until(
            wmi, [&s] { return s.air.reaped.size() >= kFrames; }, 0x2000u, kStepMs))
        s.failure = "echo";
}

TEST(RxStatusE2E, EveryPpduOfTheAirIsReapedFromTheStatusRing)
{
    seen s;
    e2e::image_run img;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, img);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << img.log;
    EXPECT_EQ(s.air.arrived, kFrames) << img.log;
    EXPECT_EQ(s.air.reaped.size(), kFrames) << img.log;
}

}  // namespace
