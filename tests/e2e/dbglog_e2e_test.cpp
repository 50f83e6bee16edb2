// The binary log seen from the host, two processes: after WLAN start-up and
// WMI init the host creates, starts and brings up an access-point vdev and
// takes it down (0x5007).  The down asks for a log flush: the image pushes
// its current log buffer within one flush period, as log events (0x1D011)
// on the log service's endpoint, and reports the flush done with the
// debug-message flush-complete event (0x1D013, reason 0x1000 + the
// vdev-down reason) on the control endpoint.  The host collects the log
// events in its log collector, which decodes them through the image's own
// ELF file: the down command's record is among the decoded lines with the
// vdev id, pdev id and down count it was written with, and no buffer is
// refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kFlushWire = 0x1004;   /* 0x1000 + the vdev-down flush reason */
const char kDownRecord[] = "VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id 0 pdev_id 0 vdev_down_cnt 1";

using e2e::le_words;

struct seen {
    std::string failure;
    bool started = false;
    bool up_echo = false;
    std::vector<host::wmi_event> flush_events;   /* every 0x1D013 on the control endpoint */
    std::vector<std::string> lines;
    std::string down_line;                       /* the decoded down record, "" if none */
    size_t buffers = 0, records = 0, refused = 0;
    std::vector<uint32_t> flush_completes;
    bool written = false;
    std::string file;
    bool down = false;
};

bool has_down_record(const host::dbglog_sink &sink, std::string &line)
{
    for (const std::string &l : sink.lines())
        if (l.find(kDownRecord) != std::string::npos) {
            line = l;
            return true;
        }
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

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0) {
        s.failure = "vdev create not sent";
        return;
    }
    host::wmi_vdev_start_params p;
    p.vdev_id = 0;
    p.mbssid_flags = 0x2;
    p.vdevid_trans = 0;
    host::wmi_event e;
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(p), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs, feed)) {
        s.failure = "no start response";
        return;
    }
    host::wmi_vdev_start_resp r;
    s.started = host::wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), r) && r.status == 0;
    host::wmi_vdev_up_params up;
    up.vdev_id = 0;
    host::wmi_tlv_builder echo;
    echo.add_u32(host::WMI_HOST_TAG_ECHO, {0x77777777});
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_ECHO, echo.bytes(), kStepMs) != 0) {
        s.failure = "up not sent";
        return;
    }
    s.up_echo = wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, feed);

    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0), kStepMs) != 0) {
        s.failure = "down not sent";
        return;
    }
    /* The flush ends with the flush-complete event. */
    if (!wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
        s.failure = "no flush-complete event after the down";
        sink.drain(*h.htc);
        s.lines = sink.lines();
        return;
    }
    s.flush_events.push_back(e);
    sink.on_event(e.id, e.payload);
    /* The buffer holding the down record is the one that was current at
     * the flush; buffers closed in between may complete the flush first,
     * and the flush timer pushes it within a period after them. */
    (void)e2e::drain_until(h, sink, kEventsMs, [&] { return has_down_record(sink, s.down_line); });
    s.lines = sink.lines();
    s.buffers = sink.buffers();
    s.records = sink.records();
    s.refused = sink.refused();
    s.flush_completes = sink.flush_completes();
    std::string path = ::testing::TempDir() + "dbglog_e2e_" + std::to_string(getpid()) + ".txt";
    s.written = sink.write(path);
    std::ifstream f(path);
    std::stringstream got;
    got << f.rdbuf();
    s.file = got.str();
    std::remove(path.c_str());
    s.down = h.fw.mode(4).ok();
}

std::string dump(const std::vector<std::string> &lines)
{
    std::string out;
    size_t from = lines.size() > 200 ? lines.size() - 200 : 0;
    for (size_t i = from; i < lines.size(); i++)
        out += "\n  " + lines[i];
    return out.empty() ? " none" : out;
}

}  // namespace

/* The factory test's conversation: WLAN up in mode 1, WMI init, and no
 * command after it that would ask for a flush.  The log's flush timer,
 * armed at the init, pushes the current buffer within a flush period; the
 * budget is generous, far below the time a dozen buffers take to fill. */
constexpr int kFirstRecordsMs = 20000;

struct ftm_seen {
    std::string failure;
    bool arrived = false;
    std::vector<std::string> lines;
    size_t buffers = 0, records = 0, refused = 0;
    size_t flush_completes = 0;
};

void converse_ftm(hostlink::peer &link, ftm_seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!(h.up(s.failure, kStepMs, nullptr, host::WLFW_INSTANCE_INT, 1) && h.open_pipes(s.failure) &&
          h.wmi_ready(s.failure, kStepMs)))
        return;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    for (const host::wmi_event &e : h.start)
        sink.on_event(e.id, e.payload);
    s.arrived = e2e::drain_until(h, sink, kFirstRecordsMs, [&] { return sink.records() > 0; });
    s.lines = sink.lines();
    s.buffers = sink.buffers();
    s.records = sink.records();
    s.refused = sink.refused();
    s.flush_completes = sink.flush_completes().size();
}

TEST(DbglogE2E, InFactoryModeTheFirstRecordsReachTheHostWithoutAnyFlush)
{
    ftm_seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse_ftm(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    ASSERT_TRUE(s.arrived) << "no log record within " << kFirstRecordsMs << " ms of WMI init" << dump(s.lines)
                           << run.log;
    EXPECT_GE(s.buffers, 1u);
    EXPECT_EQ(s.refused, 0u) << dump(s.lines);
    /* Nothing asked for a flush: the timer alone sent them. */
    EXPECT_EQ(s.flush_completes, 0u);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

TEST(DbglogE2E, VdevDownFlushesTheLogAndTheHostDecodesTheDownRecord)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << dump(s.lines) << "\n---- image exit code "
                                   << (run.code ? std::to_string(*run.code) : std::string("none")) << run.log;
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(s.up_echo);

    // The flush-complete event: 52 bytes, reason 0x1004, the rest of the
    // event buffer as the image keeps it (zero).
    ASSERT_EQ(s.flush_events.size(), 1u);
    bytes golden = le_words({0x01900004, kFlushWire, 0x00120018, 0x02A90014, 0, 0, 0, 0, 0, 0x0012000C,
                             0x040D0008, 0, 0});
    EXPECT_EQ(s.flush_events[0].payload, golden);
    ASSERT_FALSE(s.flush_completes.empty());
    EXPECT_EQ(s.flush_completes[0], kFlushWire);

    // The down record, decoded through the image's own table: module 21,
    // written by the vdev stop-and-down code at level 1.
    ASSERT_FALSE(s.down_line.empty()) << dump(s.lines);
    EXPECT_NE(s.down_line.find(" M21 wlan_vdev_stop:"), std::string::npos) << s.down_line;
    std::string tail = std::string(" L1 ") + kDownRecord;
    ASSERT_GE(s.down_line.size(), tail.size());
    EXPECT_EQ(s.down_line.substr(s.down_line.size() - tail.size()), tail) << s.down_line;
    EXPECT_GE(s.buffers, 1u);
    EXPECT_GE(s.records, 1u);
    EXPECT_EQ(s.refused, 0u) << dump(s.lines);

    // The file holds exactly the collector's lines.
    EXPECT_TRUE(s.written);
    std::string want;
    for (const std::string &l : s.lines)
        want += l + "\n";
    EXPECT_EQ(s.file, want);

    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
