// The connection pause in the real image, seen from the host through the
// binary log: an access point is created, started and brought up on 5180
// MHz and scans two channels.  Each foreign channel of the scan has the
// vdev manager pause the access point (module 6 of the channel manager,
// module 8 at the WAL) with a completion: the request runs on
// "WLAN_SCHED0", the vdev without frames is held at once, and the response
// reaches "WLAN RT0", where the vdev manager takes it.  The down flushes
// the log; the host decodes it through the image's own descriptor table
// and finds the vdev's creation indication, the vdev reset of its start,
// the vdev pause request and its completion, and the unpause.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_scan.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

const char kCreate[] = "Tx_Pause: WAL_TX_PAUSE_VDEV_CREATE rcvd: vdev_id:0 [No_Resp]";
const char kReset[] = "Tx_Pause: WAL_VDEV_TX_PAUSE_RESET_IND rcvd: vdev_id:0 [No_Resp]";
const char kPause[] = "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ rcvd: vdev_id:0, module_id:8, block:1, filter:1";
const char kPaused[] = "Tx_Pause: WAL_VDEV_TX_PAUSE_COMPLETE sent: vdev_id:0, module_id:8, block:1";
const char kUnpause[] = "Tx_Pause: WAL_VDEV_TX_UNPAUSE_REQ rcvd: vdev_id:0, module_id:8, block:1";

struct seen {
    std::string failure;
    bool scan_done = false;
    std::vector<std::string> lines;
};

bool has(const std::vector<std::string> &lines, const char *text)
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
    auto feed = [&sink](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    auto cmd = [&wmi](uint32_t id, const bytes &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; };

    std::vector<host::wmi_scan_chan> chans;
    for (uint32_t mhz : {5180u, 5200u, 5240u})
        chans.push_back(host::wmi_scan_chan{mhz, mhz, 0, 0, 0, 0});
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    host::wmi_vdev_up_params up;
    host::wmi_event e;
    if (!cmd(host::WMI_HOST_CMD_SCAN_CHAN_LIST, host::wmi_scan_chan_list_tlvs(chans, 0)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(start)) ||
        !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs, feed) ||
        !cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up))) {
        s.failure = "access point not up";
        return;
    }
    host::wmi_scan_start_params p;
    p.vdev_id = 0;
    p.scan_id = 0xA001;
    p.dwell_active = p.dwell_passive = 30;
    p.min_rest = p.max_rest = 30;
    p.probe_delay = 5;
    if (!cmd(host::WMI_HOST_CMD_SCAN_START, host::wmi_scan_start_tlvs(p))) {
        s.failure = "scan not sent";
        return;
    }
    /* The scan ends with its completion event (type 2). */
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
    while (!s.scan_done && std::chrono::steady_clock::now() < end) {
        host::wmi_scan_event x;
        if (wmi.wait_event(host::WMI_HOST_EVT_SCAN, e, kEventsMs, feed) &&
            host::wmi_scan_event_decode(e.payload.data(), e.payload.size(), x) && x.scan_id == 0xA001 && x.type == 0x2)
            s.scan_done = true;
    }
    if (!s.scan_done) {
        s.failure = "the scan did not complete";
        return;
    }
    if (!cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0)) ||
        !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
        s.failure = "no log flush after the down";
        return;
    }
    sink.on_event(e.id, e.payload);
    /* The buffer current at the flush follows within a flush period. */
    (void)e2e::drain_until(h, sink, kEventsMs, [&] { return has(sink.lines(), kUnpause); });
    s.lines = sink.lines();
}

std::string dump(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        if (l.find("Tx_Pause") != std::string::npos || l.find("VDEV_PAUSE") != std::string::npos)
            out += "\n  " + l;
    return out.empty() ? " none" : out;
}

}  // namespace

TEST(ConnPauseE2E, TheVdevManagersPauseOfAnAccessPointWithoutFramesCompletesThroughTheOwnerThread)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << dump(s.lines) << run.log;
    EXPECT_TRUE(has(s.lines, kCreate)) << dump(s.lines);
    EXPECT_TRUE(has(s.lines, kReset)) << dump(s.lines);
    EXPECT_TRUE(has(s.lines, kPause)) << dump(s.lines);
    EXPECT_TRUE(has(s.lines, kPaused)) << dump(s.lines);
    EXPECT_TRUE(has(s.lines, kUnpause)) << dump(s.lines);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
