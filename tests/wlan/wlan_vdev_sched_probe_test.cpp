/*
 * The scheduling-mode probe: the host peer's 0x5037 through the image's
 * WMI parser and the vdev command table, the scheduler's start and stop
 * requests it posts (read from a stand-in "WLAN_SCHED0" queue), the
 * refusals with their logs and no event, the result (message 195's
 * handler) answered by event 0x501C, and down and stop cancelling a
 * running probe.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_svc_class.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "sched/sched_algo_req.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_vdev_cmd_send.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_sched_probe.h"

namespace {

using namespace wlan_test;
using host::wmi_sched_probe;

constexpr uint32_t kAp = 0, kSta = 1, kFree = 2;
constexpr const char *kPrefix = "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: ";
constexpr const char *kStarted = "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: time:";
constexpr const char *kBusy = "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: probing already in progress! cookie: 0x%08x";

struct sched_req {
    uint32_t type, p0, p1, p2, p3;
};

class SchedProbe : public WlanDevTest<4> {
protected:
    std::unique_ptr<stand_in::fifo_thread> sched_;
    uint32_t seq_ = 0;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        sched_ = std::make_unique<stand_in::fifo_thread>(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0", 256);
        bind_wal_vdevs();
        for (uint32_t id : {kAp, kSta})
            created(id, id == kAp ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA)->vdev_state |=
                WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP;
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        sched_.reset();
        WlanDevTest::TearDown();
    }
    static bool ask(const wmi_sched_probe &p)
    {
        return vdev_cmd_send(host::WMI_HOST_CMD_VDEV_SCHED_MODE_PROBE, host::wmi_sched_probe_tlvs(p));
    }
    static wmi_sched_probe probe(uint32_t vdev, uint32_t cookie, uint32_t on = 100, uint32_t off = 100,
                                 uint32_t mode = 1)
    {
        wmi_sched_probe p;
        p.vdev_id = vdev;
        p.cookie = cookie;
        p.on_ms = on;
        p.off_ms = off;
        p.mode = mode;
        return p;
    }
    /* The scheduler requests posted since the last call. */
    std::vector<sched_req> posted()
    {
        std::vector<sched_req> out;
        for (const stand_in::msg &m : sched_->take())
            if (m.id == SCHED_REQ_MSG_ID && m.payload.size() == SCHED_REQ_MSG_BYTES)
                out.push_back({le_bytes::rd32(m.payload, 0),
                               le_bytes::rd32(m.payload, 16),
                               le_bytes::rd32(m.payload, 20),
                               le_bytes::rd32(m.payload, 24),
                               le_bytes::rd32(m.payload, 28)});
        return out;
    }
    std::vector<log_rec> logged(const std::string &prefix) const { return logs_since(seq_, prefix); }
};

TEST_F(SchedProbe, AnUpAccessPointStartsTheSchedulersProbeAndItsResultReachesTheHost)
{
    ASSERT_TRUE(ask(probe(kAp, 0x1234, 100, 150)));
    const auto req = posted();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].type, SCHED_REQ_DET_PROBE_START);
    EXPECT_EQ(req[0].p0, (uint32_t)(uintptr_t)sched_algo_det_probe_get(vdev(kAp)->wal_vdev_ptr));
    EXPECT_EQ(req[0].p1, 1u) << "the mode";
    EXPECT_EQ(req[0].p2, 100u);
    EXPECT_EQ(req[0].p3, 150u);
    const auto started = logged(kStarted);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args[1], kAp);
    EXPECT_EQ(started[0].args[2], 0x1234u);
    EXPECT_TRUE(events(host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP).empty());

    /* A second request while the first runs names the first's cookie. */
    ASSERT_TRUE(ask(probe(kAp, 0x9999)));
    const auto busy = logged(kBusy);
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].args[0], 0x1234u);
    EXPECT_TRUE(posted().empty());

    /* The scheduler's result, as message 195 carries it. */
    wlan_vdev_send_sched_mode_probe_resp(nullptr, kAp, 12, 10);
    const auto ev = events(host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP);
    ASSERT_EQ(ev.size(), 1u);
    const std::vector<uint8_t> want = {0x10, 0x00, 0xBA, 0x04, 0x00, 0x00, 0x00, 0x00, 0x34, 0x12,
                                       0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00};
    EXPECT_EQ(ev[0].payload(), want);
    const auto &pl = ev[0].payload();
    EXPECT_EQ(wmi_tlv_check_event(pl.data(), (uint32_t)pl.size(), host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP), 0);
    host::wmi_event he{host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP, pl};
    EXPECT_EQ(host::wmi_svc_event_detail(he), "scheduling-mode probe: vdev 0 cookie 0x1234 on 12 Mbps off 10 Mbps");

    /* The probe is over: the next request starts again. */
    ASSERT_TRUE(ask(probe(kAp, 0x77)));
    ASSERT_EQ(posted().size(), 1u);
}

TEST_F(SchedProbe, RefusedRequestsAreLoggedAndNeitherStartAProbeNorAnswer)
{
    const struct {
        const char *what;
        wmi_sched_probe p;
        const char *log;
        uint32_t arg;
    } cases[] = {
        {"unknown vdev", probe(9, 1), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid vdev_id:%d", 9},
        {"free vdev", probe(kFree, 1), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid vdev_id:%d", kFree},
        {"mode 2",
         probe(kAp, 1, 100, 100, 2),
         "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: unsupported scheduler mode: 0x%08x",
         2},
        {"mode 0", probe(kAp, 1, 100, 100, 0), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: unsupported", 0},
        {"station", probe(kSta, 1), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: ignoring probe request", 0},
        {"on 0", probe(kAp, 1, 0, 100), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid on_duration_ms", 0},
        {"off 0", probe(kAp, 1, 100, 0), "WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: invalid on_duration_ms", 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(ask(c.p));
        const auto all = logs_since(seq, kPrefix);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].fmt.compare(0, strlen(c.log), c.log), 0) << all[0].fmt;
        ASSERT_FALSE(all[0].args.empty());
        EXPECT_EQ(all[0].args[0], c.arg);
        EXPECT_TRUE(posted().empty());
        EXPECT_EQ(vdev(kAp)->sched_probe_in_progress, 0u);
    }
    /* An access point that is not active. */
    vdev(kAp)->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_ACTIVE;
    ASSERT_TRUE(ask(probe(kAp, 5)));
    EXPECT_EQ(logged("WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID: ignoring probe request").size(), 2u);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(events(host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP).empty());
}

TEST_F(SchedProbe, DownOrStopCancelsARunningProbeThroughTheSchedulersStopRequest)
{
    for (uint32_t event : {WLAN_VDEV_EVT_DOWN, WLAN_VDEV_EVT_STOP}) {
        SCOPED_TRACE(event);
        ASSERT_TRUE(ask(probe(kAp, 0x42)));
        ASSERT_EQ(posted().size(), 1u);
        ASSERT_EQ(vdev(kAp)->sched_probe_in_progress, 1u);
        wlan_vdev_mlo_sched_event_hdlr(vdev(kAp), event);
        EXPECT_EQ(vdev(kAp)->sched_probe_in_progress, 0u);
        const auto req = posted();
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].type, SCHED_REQ_DET_PROBE_STOP);
        EXPECT_EQ(req[0].p0, (uint32_t)(uintptr_t)sched_algo_det_probe_get(vdev(kAp)->wal_vdev_ptr));
    }
    /* Without a running probe there is nothing to stop. */
    wlan_vdev_mlo_sched_event_hdlr(vdev(kAp), WLAN_VDEV_EVT_STOP);
    EXPECT_TRUE(posted().empty());
    /* Other events leave a running probe alone. */
    ASSERT_TRUE(ask(probe(kAp, 0x43)));
    (void)posted();
    wlan_vdev_mlo_sched_event_hdlr(vdev(kAp), WLAN_VDEV_EVT_UP);
    EXPECT_EQ(vdev(kAp)->sched_probe_in_progress, 1u);
}

TEST_F(SchedProbe, AResultForAVdevThatIsGoneIsTracedAndUnanswered)
{
    const uint32_t trace = trace_idx();
    wlan_vdev_send_sched_mode_probe_resp(nullptr, kFree, 1, 2);
    wlan_vdev_send_sched_mode_probe_resp(nullptr, 31, 1, 2);
    EXPECT_EQ(traces_since(trace), 2u);
    EXPECT_TRUE(events(host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP).empty());
}

}  // namespace
