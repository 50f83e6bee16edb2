// The transmit side follows the host's channel, two processes: the host
// brings WLAN up, creates an access point and starts it on 5240 MHz in an
// 80 MHz channel centred at 5210 MHz; once the start is granted, the host
// reads the MAC's registers over the firmware service and finds the
// subchannel order of primary index 3, the bandwidth class 2 (80 MHz) the
// transmit reset programmed, and the MAC's global TSF counting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kMacWindow = 0xA80000; /* offset of the MAC window in the register space */

/* One register word read over the firmware service; 0xDEADDEAD when the
 * read is refused. */
uint32_t host_read32(host::wlfw_host &fw, uint32_t offset) { return e2e::diag_read32(fw, e2e::kDiagWindow + offset); }

struct seen {
    std::string failure;
    bool granted = false;
    uint32_t order_a = 0, order_b = 0, bw_class = 0, tsf0 = 0, tsf1 = 0;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    host::wmi_vdev_start_params p;
    p.vdev_id = 0;
    p.chan_mhz = 5240;
    p.band_center_freq1 = 5210;
    p.chan_info = 10; /* VHT 80 MHz */
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(p), kStepMs) != 0) {
        s.failure = "vdev create or start not sent";
        return;
    }
    host::wmi_event e;
    if (!wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs)) {
        s.failure = "no start response";
        return;
    }
    host::wmi_vdev_start_resp r;
    s.granted = host::wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), r) && r.status == 0;
    s.order_a = host_read32(h.fw, kMacWindow + 0x5C);
    s.order_b = host_read32(h.fw, kMacWindow + 0x60);
    s.bw_class = host_read32(h.fw, kMacWindow + 0x194);
    s.tsf0 = host_read32(h.fw, kMacWindow + 0x17660);
    s.tsf1 = host_read32(h.fw, kMacWindow + 0x17660);
    h.fw.mode(4);
}

TEST(XmitResetE2E, TheStartedChannelSetsTheSubchannelOrderAndBandwidth)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_EQ(s.failure, "") << run.log;
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(s.granted);
    EXPECT_EQ(s.order_a, 0x76541023u) << std::hex << s.order_a;
    EXPECT_EQ(s.order_b, 0xFEDCBA98u) << std::hex << s.order_b;
    EXPECT_EQ(s.bw_class & 7u, 2u) << std::hex << s.bw_class;
    EXPECT_NE(s.tsf0, 0u);
    EXPECT_GT(s.tsf1 - s.tsf0, 0u);
    EXPECT_LT(s.tsf1 - s.tsf0, 60000000u);
}

}  // namespace
