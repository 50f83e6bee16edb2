// The firmware's own beacons seen from the host, on the virtual clock: an
// access point up with its own peer gets the beacon alert (0x7002) until
// its first beacon template; from the template on the image beacons
// itself, the template's first beacon brings the transmit status 0x7004
// {vdev 0, status 1}, and 0x7002 comes back only once the beacon offload
// control (0x700B) asks for it with value 3.  Then, with the air holding
// the transmit completions, the vdev is taken down and deleted while its
// beacon is in flight: the delete response (0x5006) waits until the air
// lets that beacon complete.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_beacon.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/virtual_clock.h"
#include "tests/e2e/wlan_up.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

struct seen {
    std::string failure;
    bool host_alert_before = false;    /* 0x7002 before any template */
    std::vector<uint8_t> tx_status;    /* the first 0x7004's payload */
    size_t tx_status_count = 0;        /* 0x7004 until the offload control */
    size_t alerts_while_offloaded = 0; /* 0x7002 from the template to the control */
    bool host_alert_asked = false;     /* three 0x7002 after value 3 */
    bool delete_resp_early = false;    /* 0x5006 before the release */
    bool delete_resp = false;          /* 0x5006 after it */
    std::vector<std::string> lines;
};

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
    size_t n7002 = 0, n7004 = 0, n5006 = 0;
    auto feed = [&](const host::wmi_event &x) {
        sink.on_event(x.id, x.payload);
        if (x.id == host::WMI_HOST_EVT_SWBA)
            n7002++;
        if (x.id == host::WMI_HOST_EVT_BCN_TX_STATUS && n7004++ == 0)
            s.tx_status = x.payload;
        if (x.id == host::WMI_HOST_EVT_VDEV_DELETE_RESP)
            n5006++;
    };
    uint32_t echo_val = 0x100;
    auto sync = [&]() {
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {++echo_val});
        if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
            return false;
        host::wmi_event e;
        for (;;) {
            if (!wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, feed))
                return false;
            if (e.payload.size() >= 8 && (uint32_t)(e.payload[4] | e.payload[5] << 8 | e.payload[6] << 16 |
                                                    (uint32_t)e.payload[7] << 24) == echo_val)
                return true;
        }
    };
    auto cmd = [&](uint32_t id, const std::vector<uint8_t> &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; };
    auto wait = [&](uint32_t id) {
        host::wmi_event e;
        if (!wmi.wait_event(id, e, kEventsMs, feed))
            return false;
        feed(e);
        return true;
    };

    host::wmi_vdev_create_params ap;
    ap.vdev_id = 0;
    host::wmi_vdev_start_params p;
    p.vdev_id = 0;
    p.bcn_intval = 100;
    host::wmi_vdev_up_params up;
    up.vdev_id = 0;
    if (!cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(p)) ||
        !wait(host::WMI_HOST_EVT_VDEV_START_RESP) ||
        !cmd(host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(0, ap.mac, 0)) || !sync() ||
        !cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up))) {
        s.failure = "access point not up";
        return;
    }
    s.host_alert_before = wait(host::WMI_HOST_EVT_SWBA);

    host::wmi_bcn_frame_params fp;
    fp.bssid = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    const host::wmi_bcn_frame b = host::wmi_bcn_frame_build(fp);
    host::wmi_bcn_tmpl_params t;
    t.vdev_id = 0;
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    if (!cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(t)) || !sync()) {
        s.failure = "template not sent";
        return;
    }
    const size_t alerts_at_tmpl = n7002;
    if (!wait(host::WMI_HOST_EVT_BCN_TX_STATUS)) {
        s.failure = "no beacon transmit status";
        return;
    }
    /* More alerts pass before the host asks for them (the clock runs). */
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end)
        if (!sync()) {
            s.failure = "link lost";
            return;
        }
    s.tx_status_count = n7004;
    if (!cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)) || !sync()) {
        s.failure = "offload control not sent";
        return;
    }
    s.alerts_while_offloaded = n7002 - alerts_at_tmpl;
    /* Three alerts reach the host, each with its beacon. */
    s.host_alert_asked =
        wait(host::WMI_HOST_EVT_SWBA) && wait(host::WMI_HOST_EVT_SWBA) && wait(host::WMI_HOST_EVT_SWBA);

    /* A beacon in flight: the air holds its completion. */
    const size_t alerts = n7002;
    if (!link.send(hostlink::CH_AIR, host::air_hold(true).data(), host::air_hold(true).size()) || !sync()) {
        s.failure = "air hold";
        return;
    }
    while (n7002 < alerts + 2)
        if (!wait(host::WMI_HOST_EVT_SWBA)) {
            s.failure = "no alert while the air holds";
            return;
        }
    if (!cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(0)) ||
        !wait(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE) ||
        !cmd(host::WMI_HOST_CMD_PEER_DELETE, host::wmi_peer_delete_tlvs(0, ap.mac)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_STOP, host::wmi_vdev_stop_tlvs(0)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_DELETE, host::wmi_vdev_delete_tlvs(0)) || !sync()) {
        s.failure = "down and delete";
        return;
    }
    (void)e2e::drain_until(h, sink, 500, nullptr, 50);
    if (!sync()) {
        s.failure = "link lost";
        return;
    }
    s.delete_resp_early = n5006 != 0;
    const std::vector<uint8_t> release = host::air_release(0xFFFFFFFFu);
    if (!link.send(hostlink::CH_AIR, host::air_hold(false).data(), host::air_hold(false).size()) ||
        !link.send(hostlink::CH_AIR, release.data(), release.size())) {
        s.failure = "air release";
        return;
    }
    s.delete_resp = n5006 != 0 || wait(host::WMI_HOST_EVT_VDEV_DELETE_RESP);
    (void)e2e::drain_until(h, sink, 2000);
    s.lines = sink.lines();
    (void)h.fw.mode(4);
    clk.stop();
}

size_t count(const std::vector<std::string> &lines, const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST(BcnSwbaE2E, TheImageBeaconsFromItsTemplateAndTheHostHearsOfIt)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run, {{"KORA_VIRTUAL_CLOCK", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_TRUE(s.host_alert_before);
    // {tag 0xDE, 8 bytes} {vdev 0} {status 1}
    EXPECT_EQ(s.tx_status, e2e::le_words({0x00DE0008, 0, 1}));
    EXPECT_EQ(s.tx_status_count, 1u);
    EXPECT_EQ(s.alerts_while_offloaded, 0u);
    EXPECT_TRUE(s.host_alert_asked);
    EXPECT_FALSE(s.delete_resp_early);
    EXPECT_TRUE(s.delete_resp);
    std::string all;
    for (const std::string &l : s.lines)
        all += "\n  " + l;
    // The beacons of those alerts completed before the down (each logs its
    // completion), none was refused.
    EXPECT_GE(count(s.lines, "WOW_BEACON_OFFLOAD_TX  pdev_id = 0 vdev_id = 0 completion_status = 0x0"), 3u) << all;
    EXPECT_EQ(count(s.lines, "WOW_RECV_MGMT frame_type"), 0u) << all;
}
