// The peer commands on TID queues against the real image, the host driving
// them as a driver does once its station is associated: the reorder queue
// of TID 0 set up in host memory (0x6013), a list set-up of two entries
// (0x6026, 56 bytes) and one too short to hold an entry (27 bytes), the
// removal of TIDs 0-2 (0x6014), and the host drop thresholds of the
// station's TIDs (0x6018).  Refusals on the way: an unknown vdev and the
// access point's own peer.  A station vdev's set-up also saves the
// descriptor for error injection.  None of these commands has an answer;
// the binary log the vdev's down flushes holds what the image did.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint8_t kStaVdevMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x32};
constexpr uint8_t kFarAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x70};

struct seen {
    e2e::wmi_steps run;
    std::vector<std::string> log;
    uint32_t queue = 0; /* bus address of the host's reorder queue memory */
    bool off = false;
};

host::wmi_reo_queue reo(uint32_t tid, uint32_t lo)
{
    host::wmi_reo_queue q;
    q.tid = tid;
    q.addr_lo = lo;
    q.addr_hi = 0;
    q.queue_no = 0x40 + tid;
    q.ba_win = 64;
    q.ba_win_valid = 1;
    return q;
}

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    e2e::step_log log(WLANFW_INT_PATH, s.run);
    if (!log.ok())
        return;
    /* Three TIDs' queue descriptors in host memory. */
    s.queue = h.fw.memory().alloc(3 * 256);
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = WMI_HOST_VDEV_TYPE_STA;
    memcpy(sta.mac, kStaVdevMac, 6);
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    const uint32_t q0 = s.queue, q1 = s.queue + 256, q2 = s.queue + 512;
    /* A QoS station: its association makes TID 0 with its TQM queue. */
    wmi_peer_assoc_params assoc = wmi_peer_assoc_vht80_2ss(0, kSta);
    assoc.flags |= WMI_HOST_PEER_FLAG_QOS;
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(assoc), WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"setup tid 0", 0x6013, wmi_peer_reorder_queue_setup_tlvs(0, kSta, reo(0, q0)), 0},
        {"list 27 bytes", 0x6026, wmi_peer_reorder_queue_list_tlvs(0, kSta, 27, {reo(1, q1)}), 0},
        {"list 56 bytes", 0x6026, wmi_peer_reorder_queue_list_tlvs(0, kSta, 56, {reo(1, q1), reo(2, q2)}), 0},
        {"remove 0-2", 0x6014, wmi_peer_reorder_queue_remove_tlvs(0, kSta, 0x7), 0},
        {"setup vdev 40", 0x6013, wmi_peer_reorder_queue_setup_tlvs(40, kSta, reo(0, q0)), 0},
        {"thresholds", 0x6018, wmi_peer_qdepth_thresh_tlvs(0, kSta, {{0, 0x15, 300}}), 0},
        {"thresholds own peer", 0x6018, wmi_peer_qdepth_thresh_tlvs(0, ap.mac, {{0, 1, 300}}), 0},
        {"station vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta), 0},
        {"far ap", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(1, kFarAp, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"station vdev setup", 0x6013, wmi_peer_reorder_queue_setup_tlvs(1, kFarAp, reo(6, q2)), 0},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    /* The down flushes the log. */
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    s.off = h.fw.mode(4).ok();
}

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

}  // namespace

TEST(PeerReoE2E, ReorderQueuesAndDropThresholdsOfAnAssociatedStation)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
    for (const e2e::wmi_step &st : s.run.steps) {
        SCOPED_TRACE(st.what);
        EXPECT_TRUE(st.echoed);
        if (st.what == "vdev down")
            continue;
        EXPECT_TRUE(st.before.empty()) << "came before the answer or the echo:" << e2e::event_lines(st.before);
        EXPECT_TRUE(st.after.empty()) << "came between the answer and the echo:" << e2e::event_lines(st.after);
    }
    const auto &l = s.log;
    std::string all;
    for (const std::string &x : l)
        all += x + "\n";
    const uint32_t q0 = s.queue, q1 = s.queue + 256, q2 = s.queue + 512;
    /* The station's address entry takes each queue named: TID 0, then 1 and
     * 2 of the 56-byte list (the 27-byte one holds no entry). */
    EXPECT_EQ(e2e::count_lines(l, "Update reorder queue"), 5u) << all;
    EXPECT_EQ(e2e::count_lines(l, "queue_addr-" + hex(q0) + ":0x0, queue-40, ba_win-0x1:0x40"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "queue_addr-" + hex(q1) + ":0x0, queue-41, ba_win-0x1:0x40"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "queue_addr-" + hex(q2) + ":0x0, queue-42, ba_win-0x1:0x40"), 1u) << all;
    /* The removal: address 0, flag 1, all three TIDs in one update. */
    EXPECT_EQ(e2e::count_lines(l, "queue_addr-0x0:0x0, queue-0, ba_win-0x1:0x0"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "WMI_PEER_REORDER_QUEUE_SETUP_CMDID vdev NULL"), 1u) << all;
    /* Queue types 0, 2 and 4 of TID 0. */
    EXPECT_EQ(e2e::count_lines(l, "qtype:0 host_drop_th:300"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "qtype:2 host_drop_th:300"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "qtype:4 host_drop_th:300"), 1u) << all;
    EXPECT_EQ(e2e::count_lines(l, "host_drop_th:"), 3u) << all;
    EXPECT_EQ(e2e::count_lines(l, "is_self_peer or bss_peer"), 1u) << all;
    /* Only the station vdev's set-up saves the descriptor. */
    EXPECT_EQ(e2e::count_lines(
                  l, "Hw error injection: Saving DESC for tid:6 Q:70 Lo:" + hex(q2).substr(2) + " Hi:0 WS:64 WSV:1"),
              1u)
        << all;
    EXPECT_EQ(e2e::count_lines(l, "Hw error injection"), 1u) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
