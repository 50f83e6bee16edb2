// Receive running after the host's bring-up, two processes: the host
// sets up its receive ring in host memory over HTT after WMI init, starts
// an access point, a station on the air sends it frames that are reaped
// from the status ring, and a receive ring
// selection change (HTT 12) quiesces and restarts receive around itself.
// The image's binary log, decoded through its own ELF file, shows the
// source ring 2 set up from the host's request and the stop and restart
// of receive: the stop is logged only while receive runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/dbglog_sink.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/air_probes.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x52};
constexpr uint32_t kFrames = 4;

/* Source ring 2 of the host's 64-entry ring: 64 entries round up to 128. */
const char kRing2Line[] = "rx_src_ring_setup ring_id:2 ring_sz : 128 max_entries:65";
/* The selection change's stop (module 12) with the MAC's stop status 0,
 * which is suspend result 1, and its restart. */
const char kStopLine[] = "rx_suspend on pdev:0, module:12, status:0";
const char kResumeLine[] = "rx resume on pdev :0, module:12";

using bytes = std::vector<uint8_t>;

struct seen {
    std::string failure;
    e2e::air_rx_seen air;
    std::vector<std::string> lines;
};

bool has_line(const std::vector<std::string> &lines, const char *text)
{
    return std::any_of(
        lines.begin(), lines.end(), [text](const std::string &l) { return l.find(text) != std::string::npos; });
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs, true))
        return;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    auto feed = [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    e2e::air_rx_count(*h.ce, s.air);
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    host::wmi_event e;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(start), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs, feed)) {
        s.failure = "vdev 0 not started";
        return;
    }
    if (!e2e::air_probes(link, kSta, ap.mac, 5180, kFrames, s.failure))
        return;
    /* Echoes pump the link until every PPDU is reported reaped. */
    for (uint32_t i = 0; i < 100 && s.air.reaped.size() < kFrames; i++) {
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {0x3000u + i});
        if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0 ||
            !wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, feed)) {
            s.failure = "echo";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    /* The selection of what the host's ring 0 carries. */
    host::htt_ring_sel_fields sel;
    sel.ring_id = 0;
    sel.buf_size = 2048;
    sel.filter[0] = 0xFFFF;
    const bytes m = host::htt_ring_selection_msg(sel);
    if (h.htc->send_wait(h.htt_ep, m.data(), m.size(), kStepMs) != 0) {
        s.failure = "ring selection not sent";
        return;
    }
    /* Taking the vdev down flushes the binary log. */
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0), kStepMs) != 0 ||
        !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
        s.failure = "no log flush after the down";
        return;
    }
    feed(e);
    (void)e2e::drain_until_lines(h, sink, kEventsMs, kResumeLine);
    s.lines = sink.lines();
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

TEST(RxRunE2E, HostRingSetUpStartsReceiveAndASelectionChangeStopsAndRestartsIt)
{
    seen s;
    e2e::image_run img;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, img);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << img.log;
    EXPECT_EQ(s.air.arrived, kFrames) << img.log;
    EXPECT_EQ(s.air.reaped.size(), kFrames) << img.log;
    EXPECT_TRUE(has_line(s.lines, kRing2Line)) << joined(s.lines);
    EXPECT_TRUE(has_line(s.lines, kStopLine)) << joined(s.lines);
    EXPECT_TRUE(has_line(s.lines, kResumeLine)) << joined(s.lines);
}

}  // namespace
