// The software beacon alert seen from the host, on the virtual clock: an
// access point up with a beacon interval of 200 TU gets exactly one alert
// (event 0x7002, vdev 0) for each step of the clock by 204,800 µs, and
// none once it is down and stopped.
//
// The clock runs in small steps through the bring-up, the start and the
// up (their timing is not checked here), stands while the alerts of that
// time drain, then moves in 5 ms steps until the next alert (so that the
// clock stands just past an alert), and from there moves by whole beacon
// intervals: each interval crosses exactly one alert time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_beacon.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/virtual_clock.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kIntervalTu = 200;
constexpr uint64_t kIntervalUs = kIntervalTu * 1024;
constexpr int kSteps = 5;

struct seen {
    std::string failure;
    bool started = false;
    std::vector<std::vector<uint8_t>> per_step[kSteps]; /* 0x7002 payloads after each step */
    size_t after_down = 0;                              /* 0x7002 after the down */
    bool stopped = false;
    bool down = false;
    std::vector<std::string> swba_lines; /* the image's log records of its alerts */
};

/* Every event goes to the log sink as well; the TBTT offset events are
 * kept. */
host::dbglog_sink *g_sink = nullptr;
std::vector<std::vector<uint8_t>> g_tbtt;
void feed(const host::wmi_event &e)
{
    if (g_sink != nullptr)
        g_sink->on_event(e.id, e.payload);
    if (e.id == host::WMI_HOST_EVT_TBTT_OFFSET)
        g_tbtt.push_back(e.payload);
}

/* Every event that comes within ms; the 0x7002 payloads into alerts. */
void collect(host::wmi_host &wmi, int ms, std::vector<std::vector<uint8_t>> &alerts)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        host::wmi_event e;
        if (!wmi.next_event(e, static_cast<int>(left.count())))
            continue;
        feed(e);
        if (e.id == host::WMI_HOST_EVT_SWBA)
            alerts.push_back(e.payload);
    }
}

/* Waits up to ms for the first 0x7002 (into alerts); false when none came. */
bool next_alert(host::wmi_host &wmi, int ms, std::vector<std::vector<uint8_t>> &alerts)
{
    host::wmi_event e;
    if (!wmi.wait_event(host::WMI_HOST_EVT_SWBA, e, ms, feed))
        return false;
    alerts.push_back(e.payload);
    return true;
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::virtual_clock clk(link);
    clk.run();
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    g_sink = &sink;
    struct unset {
        ~unset() { g_sink = nullptr; }
    } unset_sink;

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    host::wmi_vdev_start_params p;
    p.vdev_id = 0;
    p.bcn_intval = kIntervalTu;
    p.mbssid_flags = 0x2;
    p.vdevid_trans = 0;
    host::wmi_event e;
    g_tbtt.clear();
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(p), kStepMs) != 0 ||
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
        wmi.send_cmd(host::WMI_HOST_ECHO, echo.bytes(), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, feed)) {
        s.failure = "no echo behind the up";
        return;
    }

    /* The clock stands; the alerts of its run drain. */
    clk.stop();
    std::vector<std::vector<uint8_t>> drained;
    collect(wmi, 500, drained);
    /* Just past the next alert. */
    bool synced = false;
    for (uint64_t moved = 0; !synced && moved <= 2 * kIntervalUs; moved += 5000) {
        if (!clk.advance_us(5000)) {
            s.failure = "link lost";
            return;
        }
        synced = next_alert(wmi, 200, drained);
    }
    if (!synced) {
        s.failure = "no alert within two beacon intervals of virtual time";
        return;
    }
    collect(wmi, 500, drained);

    for (int k = 0; k < kSteps; k++) {
        if (!clk.advance_us(kIntervalUs)) {
            s.failure = "link lost";
            return;
        }
        if (next_alert(wmi, kEventsMs, s.per_step[k]))
            collect(wmi, 300, s.per_step[k]);
    }

    /* Down and stop.  The clock stands until the echo behind the down has
     * come back, so that no alert falls due before the image has taken the
     * vdev down; then it runs for the log's flush and the stop, then moves
     * by whole intervals again. */
    std::vector<std::vector<uint8_t>> after;
    auto keep = [&after](const host::wmi_event &x) {
        feed(x);
        if (x.id == host::WMI_HOST_EVT_SWBA)
            after.push_back(x.payload);
    };
    host::wmi_tlv_builder down_echo;
    down_echo.add_u32(host::WMI_HOST_TAG_ECHO, {0x88888888});
    if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0), kStepMs) != 0 ||
        wmi.send_cmd(host::WMI_HOST_ECHO, down_echo.bytes(), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, keep)) {
        s.failure = "no echo behind the down";
        return;
    }
    clk.run();
    /* The down flushes the log; its buffers follow the flush-complete
     * event within a flush period. */
    if (wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, keep))
        feed(e);
    s.stopped = wmi.send_cmd(host::WMI_HOST_CMD_VDEV_STOP, host::wmi_vdev_stop_tlvs(0), kStepMs) == 0 &&
                wmi.wait_event(host::WMI_HOST_EVT_VDEV_STOPPED, e, kEventsMs, keep);
    (void)e2e::drain_until(h, sink, 3000);
    clk.stop();
    for (int k = 0; k < 3; k++) {
        clk.advance_us(kIntervalUs);
        collect(wmi, 300, after);
    }
    s.after_down = after.size();
    sink.drain(*h.htc);
    for (const std::string &l : sink.lines())
        if (l.find("swba_intr: misc=") != std::string::npos)
            s.swba_lines.push_back(l);
    clk.run();
    s.down = h.fw.mode(4).ok();
    clk.stop();
}

}  // namespace

TEST(SwbaE2E, EachBeaconIntervalOfTheVirtualClockGivesTheHostOneAlert)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run, {{"KORA_VIRTUAL_CLOCK", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_TRUE(s.started);
    // Map word 1 and count 1, one 40-byte record (no beacon template: zero
    // information) ending with vdev id 0, no extra descriptor.
    auto golden =
        e2e::le_words({0x00430008, 0x1, 1, 0x0012002C, 0x00440028, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00120000, 0});
    for (int k = 0; k < kSteps; k++) {
        SCOPED_TRACE(k);
        ASSERT_EQ(s.per_step[k].size(), 1u) << run.log;
        EXPECT_EQ(s.per_step[k][0], golden);
        host::wmi_swba a;
        std::string why;
        ASSERT_TRUE(host::wmi_swba_decode(s.per_step[k][0].data(), s.per_step[k][0].size(), a, &why)) << why;
        ASSERT_EQ(a.recs.size(), 1u);
        EXPECT_EQ(a.recs[0].vdev_id, 0u);
    }
    // The image's records of its last kSteps + 1 alerts (the one the clock
    // stood past, then one per step): the hardware's next TBTT of each is
    // one interval after the one before.
    std::string all;
    for (const std::string &l : s.swba_lines)
        all += "\n  " + l;
    ASSERT_GE(s.swba_lines.size(), static_cast<size_t>(kSteps + 1)) << all;
    std::vector<uint64_t> tbtt;
    for (size_t i = s.swba_lines.size() - (kSteps + 1); i < s.swba_lines.size(); i++) {
        const std::string &l = s.swba_lines[i];
        const size_t at = l.find("tbtt-curr=");
        ASSERT_NE(at, std::string::npos) << l;
        tbtt.push_back(std::stoull(l.substr(at + 10)));
    }
    for (size_t i = 1; i < tbtt.size(); i++)
        EXPECT_EQ(tbtt[i] - tbtt[i - 1], kIntervalUs) << all;
    // The beacon programming told the host the access point's TBTT offset
    // once: the offsets did not change while it beaconed.
    ASSERT_FALSE(g_tbtt.empty()) << run.log;
    host::wmi_tbtt_offsets t;
    std::string why;
    ASSERT_TRUE(host::wmi_tbtt_offset_decode(g_tbtt[0].data(), g_tbtt[0].size(), t, &why)) << why;
    EXPECT_EQ(t.pdev_id, 0u);
    ASSERT_EQ(t.recs.size(), 1u);
    EXPECT_EQ(t.recs[0].vdev_id, 0u);
    for (size_t i = 1; i < g_tbtt.size(); i++)
        EXPECT_NE(g_tbtt[i], g_tbtt[i - 1]) << i;
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.after_down, 0u);
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
