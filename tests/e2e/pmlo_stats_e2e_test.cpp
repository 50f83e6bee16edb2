// The per-AC air-time estimate against the real image on the virtual clock:
// an access point comes up on 5180 MHz and the host asks for the device's
// statistics with a report period of 250 ms (0x16001, bitmap bit 2).
// Beside the periodic reports, every 250 ms of virtual time a report comes
// that carries the pdev's estimate (TLV 0x4C1 of 112 bytes): the first one
// after the start has measured nothing and gives every share 0, the later
// ones carry the free share of the idle channel, and no estimate is above
// 100.  A request with period 0 stops the estimates.  The host's decoder
// prints the estimate as wlanhost shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_stats.h"
#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/virtual_clock.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kPeriodMs = 250;
constexpr uint64_t kSampleUs = 50000;
constexpr int kSteps = 20; /* 1000 ms of 50 ms steps */
/* The whole conversation after the bring-up, in real time: each wait gets
 * at most what is left of it, so a wait that nothing ends fails the test
 * within about this long instead of adding its time-outs up step by step. */
constexpr int kConversationMs = 120000;

struct seen {
    std::string failure;
    std::vector<host::wmi_stats_report> est; /* reports with an estimate, in order */
    std::vector<uint32_t> est_step;          /* the step each came in */
    std::vector<std::string> est_text;       /* as the host prints them */
    uint32_t plain = 0;                      /* reports without one */
    uint32_t after_stop = 0;                 /* estimates after the period 0 */
    uint32_t bad = 0;                        /* reports that did not decode */
    std::vector<std::string> lines;          /* the image's log records of the estimate */
    bool down = false;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::virtual_clock clk(link);
    clk.run();
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    ap.type = WMI_HOST_VDEV_TYPE_AP;
    wmi_vdev_start_params st;
    st.vdev_id = 0;
    wmi_vdev_up_params up;
    up.vdev_id = 0;
    wmi_event e;
    if (wmi.send_cmd(WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), kStepMs) != 0 ||
        wmi.send_cmd(WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(st), kStepMs) != 0 ||
        !wmi.wait_event(WMI_HOST_EVT_VDEV_START_RESP, e, kEventsMs, [](const wmi_event &) {}) ||
        wmi.send_cmd(WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), kStepMs) != 0) {
        s.failure = "access point up";
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConversationMs);
    /* At most ms of what is left of the conversation; 0 once it is over. */
    auto within = [&](int ms) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        return (int)std::clamp<long long>(left, 0, ms);
    };
    auto fail = [&](const std::string &what) { s.failure = what + (s.failure.empty() ? "" : ": " + s.failure); };
    int step = -1;
    auto take = [&](const wmi_event &x) {
        sink.on_event(x.id, x.payload);
        if (x.id != WMI_HOST_EVT_STATS)
            return;
        wmi_stats_report r;
        if (!wmi_stats_report_decode(x.payload.data(), x.payload.size(), r)) {
            s.bad++;
            return;
        }
        if (!r.has_pmlo) {
            s.plain++;
            return;
        }
        if (step == kSteps) {
            s.after_stop++;
            return;
        }
        s.est.push_back(r);
        s.est_step.push_back((uint32_t)step);
        s.est_text.push_back(wmi_stats_event_detail(x));
    };
    auto echo = [&](uint32_t v) {
        wmi_tlv_builder b;
        b.add_u32(WMI_HOST_TAG_ECHO, {v});
        if (within(kStepMs) > 0 && wmi.send_cmd(WMI_HOST_ECHO, b.bytes(), within(kStepMs)) == 0 &&
            within(kEventsMs) > 0 && wmi.wait_event(WMI_HOST_ECHO, e, within(kEventsMs), take))
            return true;
        if (within(1) == 0 && s.failure.empty())
            s.failure = "echo " + std::to_string(v) + " not answered within the conversation's " +
                        std::to_string(kConversationMs / 1000) + " s";
        return false;
    };
    wmi_stats_req q;
    q.bitmap = 1u << 2;
    q.pdev_id = 1;
    q.period_ms = kPeriodMs;
    if (wmi.send_cmd(WMI_HOST_CMD_REQUEST_STATS, wmi_stats_req_tlvs(q), within(kStepMs)) != 0 || !echo(1)) {
        fail("statistics request");
        return;
    }
    /* The clock stands; what its run brought is dropped.  From here each
     * send waits until the image has settled at the steps sent before it,
     * and the clock moves only by the steps below (then by 1 ms steps for
     * the stop). */
    clk.stop();
    std::atomic<uint64_t> lock_step{0};
    link.set_lockstep([&lock_step] { return lock_step.load(); });
    (void)echo(2);
    s.est.clear(), s.est_step.clear(), s.est_text.clear();
    for (step = 0; step < kSteps; step++) {
        if (!clk.advance_us(kSampleUs) || !echo(10 + (uint32_t)step)) {
            fail("step " + std::to_string(step));
            return;
        }
    }
    /* What the last step brought and is still on its way. */
    step = kSteps - 1;
    if (!echo(9)) {
        fail("after the steps");
        return;
    }
    step = kSteps;
    q.period_ms = 0;
    if (wmi.send_cmd(WMI_HOST_CMD_REQUEST_STATS, wmi_stats_req_tlvs(q), within(kStepMs)) != 0 || !echo(3)) {
        fail("stop request");
        return;
    }
    for (int k = 0; k < 10; k++)
        if (!clk.advance_us(kSampleUs) || !echo(100 + (uint32_t)k)) {
            fail("after the stop");
            return;
        }
    lock_step = e2e::virtual_clock::ticks_of_us(1000);
    (void)e2e::drain_until_lines(h, sink, 3000, "PMLO_DEBUG pmlo_stats_timer_update_hdlr", 2);
    for (const std::string &l : sink.lines())
        if (l.find("PMLO") != std::string::npos || l.find("wlan_stats") != std::string::npos)
            s.lines.push_back(l);
    s.down = h.fw.mode(4).ok();
}

TEST(PmloStatsE2E, TheDevicesReportsCarryTheAirTimeEstimateEveryPeriodUntilAPeriodOfZero)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run, {{"KORA_VIRTUAL_CLOCK", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.bad, 0u);
    EXPECT_GT(s.plain, 0u) << "the periodic device reports go on beside the estimates";
    /* Four periods of 250 ms in 1000 ms of virtual time, one period apart. */
    std::string steps;
    for (uint32_t k : s.est_step)
        steps += " " + std::to_string(k);
    ASSERT_EQ(s.est.size(), 4u) << "steps" << steps << ", " << s.plain << " plain reports\n"
                                << testing::PrintToString(s.lines) << run.log;
    /* One period apart, give or take the step an event was still on its
     * way in. */
    for (size_t i = 1; i < s.est_step.size(); i++)
        EXPECT_NEAR((double)(s.est_step[i] - s.est_step[i - 1]), (double)(kPeriodMs * 1000u / kSampleUs), 1.0);
    for (size_t i = 0; i < s.est.size(); i++) {
        SCOPED_TRACE(i);
        const host::wmi_pmlo_estimate &p = s.est[i].pmlo;
        EXPECT_EQ(s.est[i].pdev_id, 1u);
        EXPECT_EQ(s.est[i].n_dev, 1u);
        EXPECT_EQ(p.pdev_id, 0u);
        EXPECT_LE(p.free_channel, 100u);
        for (int ac = 0; ac < 4; ac++) {
            EXPECT_LE(p.est[ac], 100u);
            EXPECT_LE(p.condition[ac], 4u);
        }
        EXPECT_NE(s.est_text[i].find("; pmlo pdev 0: air time be "), std::string::npos) << s.est_text[i];
    }
    /* The estimates after the first have the CCA samples of a period: an
     * idle channel is free to every AC that has no traffic. */
    for (size_t i = 1; i < s.est.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_GT(s.est[i].pmlo.free_channel, 0u);
        EXPECT_GT(s.est[i].pmlo.est[0], 0u);
    }
    EXPECT_EQ(s.after_stop, 0u) << "a period of 0 stops the estimate";
    /* Both requests reached the scheduler thread as the estimate's period. */
    ASSERT_EQ(s.lines.size(), 2u) << testing::PrintToString(s.lines);
    EXPECT_NE(s.lines[0].find("pmlo_stats_timer_update_hdlr thread - "), std::string::npos);
    EXPECT_NE(s.lines[0].find(", pdev_id 0, value 250"), std::string::npos) << s.lines[0];
    EXPECT_NE(s.lines[1].find(", pdev_id 0, value 0"), std::string::npos) << s.lines[1];
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

}  // namespace
