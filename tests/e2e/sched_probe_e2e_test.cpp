// The scheduling-mode probe against the real image, asked as a host driver
// asks it: on an up access point a probe of mode 1 (100 ms on, 100 ms off)
// runs in the image's scheduler and is answered by one 20-byte event
// 0x501C that the host peer decodes; a second request while it runs, a
// mode-2 request, a zero duration, a station vdev and an unknown vdev are
// answered by nothing (the echo behind each comes back alone); a probe the
// vdev's stop cancels never answers, and the stopped vdev takes no probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_svc_class.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kCookie = 0xC0FFEE;
constexpr uint32_t kOnMs = 3000;
constexpr uint8_t kStaMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x51};
constexpr uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x52};

struct seen {
    e2e::wmi_steps run;
    std::vector<host::wmi_event> results; /* every 0x501C, in order */
};

host::wmi_sched_probe probe(uint32_t vdev, uint32_t cookie, uint32_t mode = 1, uint32_t on = 100, uint32_t off = 100)
{
    host::wmi_sched_probe p;
    p.vdev_id = vdev;
    p.cookie = cookie;
    p.mode = mode;
    p.on_ms = on;
    p.off_ms = off;
    return p;
}

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs, true))
        return;
    host::wmi_host &wmi = *h.wmi;
    s.run.feed = [&s](const host::wmi_event &e) {
        if (e.id == host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP)
            s.results.push_back(e);
    };
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    e2e::station_vdev sta(1, kStaMac, kBss);
    const uint32_t P = WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE;
    auto run = [&](const std::vector<e2e::wmi_step_row> &rows) {
        for (const auto &st : rows)
            if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
                return false;
        return true;
    };
    /* The first probe runs long enough on that the second request meets
     * it running however slowly the image is driven. */
    if (!run({
            {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
            {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
            {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
            {"station create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta.create), 0},
            {"station start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(sta.start), WMI_HOST_EVT_VDEV_START_RESP},
            {"probe", P, wmi_sched_probe_tlvs(probe(0, kCookie, 1, kOnMs, 100)), 0},
            {"second probe while one runs", P, wmi_sched_probe_tlvs(probe(0, 0x2222)), 0},
        }))
        return;
    if (s.results.empty()) {
        host::wmi_event e;
        if (!wmi.wait_event(WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP, e, kStepMs)) {
            failure = "no probe result";
            return;
        }
        s.results.push_back(e);
    }
    (void)run({
        {"mode 2", P, wmi_sched_probe_tlvs(probe(0, 3, 2)), 0},
        {"on duration 0", P, wmi_sched_probe_tlvs(probe(0, 4, 1, 0)), 0},
        {"station vdev", P, wmi_sched_probe_tlvs(probe(1, 5)), 0},
        {"unknown vdev", P, wmi_sched_probe_tlvs(probe(7, 6)), 0},
        {"probe to be cancelled", P, wmi_sched_probe_tlvs(probe(0, 9, 1, 300, 100)), 0},
        {"vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED},
        {"probe of a stopped vdev", P, wmi_sched_probe_tlvs(probe(0, 8)), 0},
    });
    /* The cancelled probe's time passes without a result. */
    host::wmi_event e;
    if (s.run.failure.empty() && wmi.wait_event(WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP, e, 1500))
        s.results.push_back(e);
}

TEST(SchedProbeE2E, AnUpAccessPointAnswersOneProbeAndNothingElseIsAnswered)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
    ASSERT_EQ(s.results.size(), 1u) << "only the first probe is answered";
    host::wmi_sched_probe_resp r;
    std::string why;
    ASSERT_EQ(s.results[0].payload.size(), 20u);
    ASSERT_TRUE(host::wmi_sched_probe_resp_decode(s.results[0].payload.data(), 20, r, &why)) << why;
    EXPECT_EQ(r.vdev_id, 0u);
    EXPECT_EQ(r.cookie, kCookie);
    EXPECT_EQ(host::wmi_svc_event_detail(s.results[0]).rfind("scheduling-mode probe: vdev 0 cookie 0xc0ffee on ", 0),
              0u);
}

}  // namespace
