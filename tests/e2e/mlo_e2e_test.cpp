// A multi-link access point against the real image, driven from the host
// peer as a driver drives it: the access point is created with an MLD
// address (the create command's multi-link record), started as a
// multi-link link and brought up; a station is created and associated with
// multi-link parameters (ML peer id, its MLD address, link index 0, the
// association link).  The image's binary log, flushed by a down of a
// second vdev once everything is gone, is decoded: it shows the ML BSS and
// its link made at start, the ML peer with its link record set up at
// association, and, as the peer and the vdev go, the ML peer, the ML BSS
// and the vdev's MLO record freed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/mlo_ap_station.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kApMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};
constexpr uint8_t kStaMld[6] = {0x02, 0x53, 0x4D, 0x4C, 0x44, 0x09};
constexpr uint32_t kMlPeerId = 5;

struct seen {
    std::string failure;
    std::vector<std::string> lines;
    std::vector<uint32_t> conf_status;
};

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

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
    auto feed = [&](const host::wmi_event &x) {
        sink.on_event(x.id, x.payload);
        if (x.id == host::WMI_HOST_EVT_PEER_ASSOC_CONF && x.payload.size() >= 20)
            s.conf_status.push_back(x.payload[16]);
    };
    e2e::wmi_steps steps;
    steps.feed = feed;
    auto step = [&](const std::string &what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        return steps.then(wmi, what, cmd, tlvs, answer, kStepMs, kEventsMs);
    };

    using namespace host;
    const e2e::mlo_ap_station p = e2e::mlo_ap_station_params(kApMld, kSta, kStaMld, kMlPeerId);
    const wmi_vdev_create_params &ap = p.ap;

    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(p.start), WMI_HOST_EVT_VDEV_START_RESP);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(p.up), 0);
    step("own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP);
    step("station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0, true, 1), WMI_HOST_EVT_PEER_CREATE_RESP);
    step("assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(p.assoc), WMI_HOST_EVT_PEER_ASSOC_CONF);
    step("delete station", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kSta), WMI_HOST_EVT_PEER_DELETE_RESP);
    step("delete own peer", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, ap.mac), WMI_HOST_EVT_PEER_DELETE_RESP);
    step("vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED);
    step("vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), 0);
    step("vdev delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0), WMI_HOST_EVT_VDEV_DELETE_RESP);
    step("second vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(p.plain), 0);
    step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
    if (!steps.failure.empty()) {
        s.failure = steps.failure;
        return;
    }
    /* The last flush holds the records of the deletes. */
    (void)e2e::drain_until_lines(h, sink, kEventsMs, "mlomgr_free_vdev_mlo_info");
    s.lines = sink.lines();
    (void)h.fw.mode(4);
}

}  // namespace

TEST(MloE2E, AMultiLinkApAndItsMultiLinkStationLiveAndGoInTheLog)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.conf_status, (std::vector<uint32_t>{0}));
    const char *want[] = {
        "mlomgr_alloc_vdev_mlo_info vdev_info = ",
        "mlomgr_ml_bss_alloc ml_bss = ",
        " mlomgr_create_link ml_bss = ",
        "mlo_peer_assoc vdev_id|opmode|is_mlo|is_assoc = 0x00020101",
        "mlomgr_wlan_ml_peer_alloc ml_bss = ",
        "mlomgr_wlan_ml_peer_setup ml_peer = ",
        "mlomgr_wlan_ml_peer_free ml_peer = ",
        "mlomgr_delete_link ml_bss = ",
        "mlomgr_ml_bss_free ml_bss = ",
        "mlomgr_free_vdev_mlo_info vdev_info = ",
    };
    /* In this order. */
    size_t at = 0;
    for (const char *w : want) {
        size_t i = at;
        while (i < s.lines.size() && s.lines[i].find(w) == std::string::npos)
            i++;
        EXPECT_LT(i, s.lines.size()) << "not found after line " << at << ": " << w;
        if (i < s.lines.size())
            at = i;
    }
    /* The ML peer's link record: link 0 of vdev 0 on hardware link 0, one link. */
    EXPECT_TRUE(has_line(s.lines, "link_id|vdev_id|hw_link_id|peer_num = 0x00000001")) << "no link record";
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
