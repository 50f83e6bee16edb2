// Host frames through the TCL data ring and back through the WBM release
// ring, against the real image, the host driving them as a driver does:
// WLAN up, WMI and HTT connected, an access point with its own peer and a
// station peer (whose sw_peer_id the host learns from HTT's peer map).  The
// host writes each frame into its own buffer and a data entry into its
// TCL data ring and rings the doorbell; the TCL passes the frame to the
// firmware, whose transmit data engine settles it, and the buffer comes
// back on the host's release ring with an interrupt:
//   - a frame naming vdev 40, which does not exist: released, word 2
//     0x2002, the discard line with code 1;
//   - an ARP frame to the station before its association: released, the
//     discard line with code 8;
//   - associated with the authorised flag (an open network: no key, data
//     allowed), the same ARP frame reaches the enqueue on TID 0, whose
//     admission discards it: the host has not authorised the station
//     (parameter 3) yet;
//   - de-authorised, it is classified and discarded: the station is not
//     allowed data;
//   - authorised by the host, the ARP frame and DHCP frames in both port
//     orders reach the enqueue on TID 0, as does the handshake's first
//     EAPOL-Key message, in a firmware descriptor, sent without the
//     to-firmware flag: the classification rules the firmware programmed
//     at the vdev's attach pass it to the firmware; all four are queued on
//     the station's TID and their buffers stay with the firmware until
//     they are transmitted (then they come back with status 0): a frame
//     naming vdev 40 behind them comes back alone;
//   - the queued ARP frame wakes the scheduler, whose round posts one
//     schedule command for the station's TID;
//   - a frame without the to-firmware flag that no rule picks stays with
//     the TCL and is only counted.
// The image's log lines are read from its binary log, which the vdev's
// down flushes to the host.
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/data_ring_host.h"
#include "host/dbglog_sink.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "hw/hw_tqm_msduq.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

struct sent {
    const char *what;
    uint64_t buf = 0;
};

struct seen {
    std::string failure;
    uint32_t sta_peer = 0xFFFF;
    std::vector<sent> frames;
    std::vector<host::wbm_release> rels; /* released by the engine (with a release code) */
    std::vector<host::wbm_release> done; /* completed as transmitted (status 0) */
    uint32_t irqs = 0;
    uint32_t not_to_fw = 0, refused = 0, in_flight = 0xFFFF, unknown = 0;
    /* The model's MSDU queues: the station's TID 0 and TID 5 queues'
     * depths, frames queued and refused. */
    uint32_t msduq_tid0 = 0xFFFF, msduq_tid5 = 0xFFFF, msduq_queued = 0xFFFF, msduq_refused = 0xFFFF;
    std::vector<std::string> log;
    bool off = false;
    /* Takes the events a command's waits pass over (the binary log's
     * buffers among them), when set. */
    std::function<void(const host::wmi_event &)> events;
};

/* An EAPOL-Key frame (RSN descriptor, no key data) with the given key
 * information: 0x008A is the handshake's first message. */
bytes eapol_key(const uint8_t src[6], const uint8_t dst[6], uint16_t key_info)
{
    bytes f(dst, dst + 6);
    f.insert(f.end(), src, src + 6);
    f.insert(f.end(), {0x88, 0x8E, 2, 3, 0, 95, 2, (uint8_t)(key_info >> 8), (uint8_t)key_info, 0, 16});
    f.insert(f.end(), 8, 0);     /* replay counter */
    f.insert(f.end(), 32, 0xA5); /* nonce */
    f.insert(f.end(), 16 + 8 + 8 + 16, 0);
    f.insert(f.end(), {0, 0}); /* key data length */
    return f;
}

bool command(host::wmi_host &wmi, seen &s, const char *what, uint32_t id, const bytes &tlvs, uint32_t answer)
{
    host::wmi_event e;
    if (wmi.send_cmd(id, tlvs, kStepMs) != 0) {
        s.failure = std::string(what) + ": not sent";
        return false;
    }
    if (answer != 0 && !wmi.wait_event(answer, e, kEventsMs, s.events)) {
        s.failure = std::string(what) + ": no answer";
        return false;
    }
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {0xEC0000EC});
    if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0 ||
        !wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, s.events)) {
        s.failure = std::string(what) + ": no echo behind it";
        return false;
    }
    return true;
}

/* The sw_peer_id HTT's peer map gives the station. */
bool station_peer_id(e2e::host_session &h, seen &s)
{
    host::htc_host::message m;
    while (h.htc->wait_msg(h.htt_ep, m, kEventsMs)) {
        const bytes &p = m.payload;
        const bool map = !p.empty() && (p[0] == host::HTT_HOST_T2H_PEER_MAP || p[0] == host::HTT_HOST_T2H_PEER_MAP_V2);
        if (map && p.size() >= 10 && std::memcmp(p.data() + 4, kSta, 6) == 0) {
            s.sta_peer = p[2] | p[3] << 8;
            return true;
        }
    }
    s.failure = "no peer map for the station";
    return false;
}

/* Takes release entries until `total` have come, reading the link through
 * HTC (which hands the release ring's interrupts to the copy engines'
 * other-frame handler). */
bool releases(e2e::host_session &h, host::data_ring_host &dr, seen &s, size_t total)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    while (s.rels.size() < total && std::chrono::steady_clock::now() < end) {
        std::vector<host::wbm_release> got;
        if (dr.reap(got) == 0)
            h.htc->poll(100);
        /* Frames the firmware queued come back once they are transmitted,
         * whenever that is: kept apart from the engine's releases. */
        for (const host::wbm_release &r : got)
            (r.action == host::REL_NONE ? s.done : s.rels).push_back(r);
    }
    if (s.rels.size() >= total)
        return true;
    s.failure = "only " + std::to_string(s.rels.size()) + " of " + std::to_string(total) + " releases";
    return false;
}

bool send(host::data_ring_host &dr, seen &s, const char *what, const bytes &frame, uint32_t meta, bool to_fw = true)
{
    host::tcl_data_entry f;
    f.metadata = meta;
    f.to_fw = to_fw;
    sent x{what};
    if (dr.send(frame.data(), (uint32_t)frame.size(), f, &x.buf) != 0) {
        s.failure = std::string(what) + ": not sent";
        return false;
    }
    s.frames.push_back(x);
    return true;
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs) || !h.open_pipes(s.failure) || !h.wmi_ready(s.failure, kStepMs, true))
        return;
    h.ce->on_other([&s](uint8_t ch, const std::vector<uint8_t> &p) {
        if (host::data_ring_host::is_irq(ch, p.data(), p.size()))
            s.irqs++;
    });
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    if (!command(wmi, s, "vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0) ||
        !command(
            wmi, s, "vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP) ||
        !command(wmi, s, "vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0) ||
        !command(wmi,
                 s,
                 "own peer",
                 WMI_HOST_CMD_PEER_CREATE,
                 wmi_peer_create_tlvs(0, ap.mac, 0),
                 WMI_HOST_EVT_PEER_CREATE_RESP) ||
        !command(wmi,
                 s,
                 "station peer",
                 WMI_HOST_CMD_PEER_CREATE,
                 wmi_peer_create_tlvs(0, kSta, 0),
                 WMI_HOST_EVT_PEER_CREATE_RESP) ||
        !station_peer_id(h, s))
        return;

    data_ring_host dr(link, h.fw.memory());
    if (!dr.open()) {
        s.failure = "data rings not opened";
        return;
    }
    const bytes arp = eth_arp_request(ap.mac, kSta);
    const uint32_t to_sta = tcl_meta_v1_peer(s.sta_peer);
    if (!send(dr, s, "no vdev", eth_ipv4_udp(ap.mac, kSta, 5000, 5001), tcl_meta_v1_vdev(40)) ||
        !send(dr, s, "ARP before association", arp, to_sta) ||
        !send(dr, s, "kept by the TCL", eth_ipv4_udp(ap.mac, kSta, 5000, 5001), to_sta, false) ||
        !releases(h, dr, s, 2))
        return;
    /* The unflagged frame waits on the station's TID 0 queue in the model. */
    e2e::diag_write32(h.fw, hw_tqm_msduq::CTL_SEL, hw_tqm_msduq::queue_number(s.sta_peer, 0));
    s.msduq_tid0 = e2e::diag_read32(h.fw, hw_tqm_msduq::CTL_DEPTH);
    e2e::diag_write32(h.fw, hw_tqm_msduq::CTL_SEL, hw_tqm_msduq::queue_number(s.sta_peer, 5));
    s.msduq_tid5 = e2e::diag_read32(h.fw, hw_tqm_msduq::CTL_DEPTH);
    if (!command(wmi,
                 s,
                 "station assoc",
                 WMI_HOST_CMD_PEER_ASSOC,
                 wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kSta)),
                 WMI_HOST_EVT_PEER_ASSOC_CONF) ||
        !send(dr, s, "ARP after association", arp, to_sta) || !releases(h, dr, s, 3) ||
        !command(
            wmi, s, "station de-authorised", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(0, kSta, 3, 0), 0) ||
        !send(dr, s, "ARP after de-authorisation", arp, to_sta) || !releases(h, dr, s, 4) ||
        !command(wmi, s, "station authorised", WMI_HOST_CMD_PEER_SET_PARAM, wmi_peer_set_param_tlvs(0, kSta, 3, 1), 0))
        return;
    if (!send(dr, s, "ARP after authorisation", arp, to_sta) ||
        !send(dr, s, "DHCP 67 -> 68", eth_ipv4_udp(ap.mac, kSta, 67, 68), to_sta) ||
        !send(dr, s, "DHCP 68 -> 67", eth_ipv4_udp(ap.mac, kSta, 68, 67), to_sta) ||
        !send(dr, s, "EAPOL-Key M1, picked by the TCL's rules", eapol_key(ap.mac, kSta, 0x008A), to_sta, false) ||
        !send(dr, s, "behind the queued frames", eth_ipv4_udp(ap.mac, kSta, 5000, 5001), tcl_meta_v1_vdev(40)) ||
        !releases(h, dr, s, 5))
        return;
    s.not_to_fw = dr.shadow(3);
    s.refused = dr.shadow(2);
    s.msduq_queued = e2e::diag_read32(h.fw, hw_tqm_msduq::CTL_QUEUED);
    s.msduq_refused = e2e::diag_read32(h.fw, hw_tqm_msduq::CTL_REFUSED);
    s.in_flight = dr.in_flight();
    s.unknown = dr.unknown();

    /* The down flushes the binary log to the host. */
    dbglog_sink sink(WLANFW_INT_PATH);
    host::wmi_event e;
    if (wmi.send_cmd(WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), kStepMs) != 0 ||
        !wmi.wait_event(DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, [&sink](const host::wmi_event &x) {
            sink.on_event(x.id, x.payload);
        })) {
        s.failure = "no log flush";
        return;
    }
    sink.drain(*h.htc);
    s.log = sink.lines();
    s.off = h.fw.mode(4).ok();
}

/* Index of the first log line holding every piece, from `from` on; npos
 * when none. */
size_t find_line(const std::vector<std::string> &log, std::initializer_list<std::string> pieces, size_t from = 0)
{
    for (size_t i = from; i < log.size(); i++) {
        bool all = true;
        for (const std::string &p : pieces)
            all = all && log[i].find(p) != std::string::npos;
        if (all)
            return i;
    }
    return std::string::npos;
}

std::string joined(const std::vector<std::string> &log)
{
    std::string s;
    for (const std::string &l : log)
        if (l.find("DE ") != std::string::npos || l.find("tx_de") != std::string::npos ||
            l.find("sched_algo") != std::string::npos)
            s += "\n  " + l;
    return s;
}

}  // namespace

TEST(TxDataEngineE2E, HostFramesComeBackOnTheReleaseRingSettledAsTheEngineDecides)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    ASSERT_NE(s.sta_peer, 0u);

    /* Every buffer passed to the firmware and not queued came back once,
     * released, in the order sent; the one kept by the TCL never did.  The
     * four the station's TID holds come back only once transmitted, with
     * status 0. */
    ASSERT_EQ(s.rels.size(), 5u);
    for (const host::wbm_release &r : s.done) {
        EXPECT_TRUE(r.buf == s.frames[5].buf || r.buf == s.frames[6].buf || r.buf == s.frames[7].buf ||
                    r.buf == s.frames[8].buf);
        EXPECT_EQ(r.w[2] & 0xE000u, 0u);
    }
    ASSERT_EQ(s.frames.size(), 10u);
    const std::vector<size_t> back = {0, 1, 3, 4, 9};
    for (size_t i = 0; i < back.size(); i++) {
        SCOPED_TRACE(s.frames[back[i]].what);
        const host::wbm_release &r = s.rels[i];
        EXPECT_EQ(r.buf, s.frames[back[i]].buf);
        EXPECT_EQ(r.w[0], (uint32_t)s.frames[back[i]].buf);
        EXPECT_EQ(r.w[2], 0x2002u);
        EXPECT_EQ(r.action, (uint32_t)host::REL_DROP);
    }
    EXPECT_EQ(s.not_to_fw, 1u);
    EXPECT_EQ(s.refused, 0u);
    /* The one the TCL kept went to the hardware path: TQM's MSDU queue of
     * the station's TID 0 holds it, no other of the station's queues. */
    EXPECT_EQ(s.msduq_tid0, 1u);
    EXPECT_EQ(s.msduq_tid5, 0u);
    EXPECT_EQ(s.msduq_queued, 1u);
    EXPECT_EQ(s.msduq_refused, 0u);
    /* The host counts the three it flagged (the EAPOL frame the rules
     * picked is the fourth the TID holds), until they come back sent. */
    EXPECT_LE(s.in_flight, 3u);
    EXPECT_GE(s.in_flight + s.done.size(), 3u);
    EXPECT_EQ(s.unknown, 0u);
    EXPECT_GE(s.irqs, 1u);

    /* What the engine decided, in order. */
    const std::string all = joined(s.log);
    size_t at = find_line(s.log, {"WAL DBG TX DE DISCARD ERROR_CODE=1"});
    ASSERT_NE(at, std::string::npos) << all;
    at = find_line(s.log, {"WAL DBG TX DE DISCARD ERROR_CODE=8"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    /* Associated with the authorised flag, the ARP frame is classified to
     * the TID of the vdev's ARP class (class 0, TID 0) and reaches the
     * enqueue; de-authorised, the station is not allowed data. */
    auto enqueued = [&s, &at, &all](uint32_t ethertype) {
        char peer_tid[64];
        snprintf(peer_tid, sizeof peer_tid, "sw_peer_id|tid=0x%04x0000 fc|type=0x%08x", s.sta_peer, ethertype);
        at = find_line(s.log, {"DE enq: ", peer_tid}, at + 1);
        ASSERT_NE(at, std::string::npos) << peer_tid << all;
    };
    const size_t assoc_at = at;
    at = find_line(s.log, {"DE enq: ARP req|actual_tid_num = 0 0", "arp_type = 1"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    enqueued(0x0806);
    /* Not authorised by the host: the enqueue's admission discards it. */
    at = find_line(s.log, {"tx_q_enque tid_num 0, "}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    at = find_line(s.log, {"WAL_DBGID_TX_DISCARD id: fff, flag:144801, flags 0, frame cntrl 0, tid 0, type 0"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    at = find_line(s.log, {"DE enq: ARP req|actual_tid_num = 0 0", "arp_type = 1"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    at = find_line(s.log, {"_tx_de_input_tx_classify: allow data is not set"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    const size_t auth_at = at;
    /* Authorised again: ARP and DHCP in both port orders reach the enqueue
     * on the station's TID 0, and so does the handshake's EAPOL-Key
     * message, in a firmware descriptor; the enqueue gives the buffers
     * back. */
    at = find_line(s.log, {"DE enq: ARP req|actual_tid_num = 0 0", "arp_type = 1"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    enqueued(0x0806);
    const size_t queued_at = at;
    for (int i = 0; i < 2; i++) {
        at = find_line(s.log, {"DE enq: DHCP|actual_tid_num = 0 0"}, at + 1);
        ASSERT_NE(at, std::string::npos) << all;
        enqueued(0x0800);
    }
    /* The ARP frame queued on the station's TID wakes the scheduler,
     * whose round posts a schedule command for it: one user, sequence
     * type 0, the station's TID.  Each command's completion gives it back
     * to the queue (two in flight at most), so the DHCP frames after it
     * get commands of their own. */
    auto station_cmd = [&s](size_t from) {
        for (size_t i = find_line(s.log, {"SCHED_ALGO_DBG: sched_algo_post_sched_cmd PPDU Duration debug: "}, from);
             i != std::string::npos;
             i = find_line(s.log, {"SCHED_ALGO_DBG: sched_algo_post_sched_cmd PPDU Duration debug: "}, i + 1)) {
            const size_t p = s.log[i].find("peer_tid=0x");
            if (p != std::string::npos && (std::stoul(s.log[i].substr(p + 11), nullptr, 16) >> 16) == s.sta_peer)
                return i;
        }
        return std::string::npos;
    };
    const size_t cmd_at = station_cmd(queued_at + 1);
    ASSERT_NE(cmd_at, std::string::npos) << all;
    EXPECT_NE(s.log[cmd_at].find("sched_id=0x1"), std::string::npos) << s.log[cmd_at];
    EXPECT_NE(s.log[cmd_at].find("sched_seq_type=0x0 "), std::string::npos) << s.log[cmd_at];
    EXPECT_EQ(find_line(s.log, {"sched_algo_dispatch_result failure"}), std::string::npos) << all;
    size_t cmds = 0;
    for (size_t i = station_cmd(0); i != std::string::npos; i = station_cmd(i + 1))
        cmds++;
    EXPECT_GE(cmds, 3u) << all;
    at = find_line(s.log, {"security: WAL_DBGID_TX_EAPOL_PKT sw_peer_id:", " M1 or G0 ", "key_val:0x8a"}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    enqueued(0x888e);
    EXPECT_EQ(s.log[at].find("id=0xfff"), std::string::npos) << s.log[at]; /* a real descriptor index */
    EXPECT_EQ(find_line(s.log, {"allow data is not set"}, auth_at + 1), std::string::npos) << all;
    EXPECT_EQ(find_line(s.log, {"assoc flag is not set"}, assoc_at + 1), std::string::npos) << all;
    EXPECT_EQ(find_line(s.log, {"WAL_DBGID_TX_DISCARD"}, queued_at + 1), std::string::npos) << all;
    /* After the association only the frame behind the queued ones is
     * released with a code. */
    const size_t code_at = find_line(s.log, {"DISCARD ERROR_CODE="}, assoc_at + 1);
    ASSERT_NE(code_at, std::string::npos) << all;
    EXPECT_GT(code_at, at) << all;
    EXPECT_NE(s.log[code_at].find("ERROR_CODE=1"), std::string::npos) << s.log[code_at];
    EXPECT_EQ(find_line(s.log, {"DISCARD ERROR_CODE="}, code_at + 1), std::string::npos) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// The host asks an access point to let it inspect DHCP (vdev parameter
// 0x26, the WLAN layer's translation of the vdev's DHCP-to-host option):
// DHCP frames in both port orders that name only the vdev come back on the
// release ring as exceptions (word 2 0x6002) with reason 4, and the engine
// logs the host inspection; switched off again, the same frame is no
// longer returned for inspection.
TEST(TxDataEngineE2E, DhcpComesBackForInspectionOnceTheHostAsksForIt)
{
    seen s;
    std::vector<host::wbm_release> off_rels;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&s, &off_rels](hostlink::peer &link) {
            e2e::host_session h(link, kStepMs);
            if (!h.up(s.failure, kStepMs) || !h.open_pipes(s.failure) || !h.wmi_ready(s.failure, kStepMs, true))
                return;
            host::wmi_host &wmi = *h.wmi;
            using namespace host;
            /* The binary log's buffers reach the sink whenever they come,
             * also while a command waits for its answer. */
            dbglog_sink sink(WLANFW_INT_PATH);
            s.events = [&sink](const wmi_event &x) { sink.on_event(x.id, x.payload); };
            wmi_vdev_create_params ap;
            wmi_vdev_start_params start;
            wmi_vdev_up_params up;
            if (!command(wmi, s, "vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0) ||
                !command(wmi,
                         s,
                         "vdev start",
                         WMI_HOST_CMD_VDEV_START,
                         wmi_vdev_start_tlvs(start),
                         WMI_HOST_EVT_VDEV_START_RESP) ||
                !command(wmi, s, "vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0) ||
                !command(wmi,
                         s,
                         "own peer",
                         WMI_HOST_CMD_PEER_CREATE,
                         wmi_peer_create_tlvs(0, ap.mac, 0),
                         WMI_HOST_EVT_PEER_CREATE_RESP) ||
                !command(wmi,
                         s,
                         "DHCP to the host",
                         WMI_HOST_CMD_VDEV_SET_PARAM,
                         wmi_vdev_set_param_tlvs(ap.vdev_id, 0x26, 1),
                         0))
                return;
            data_ring_host dr(link, h.fw.memory());
            if (!dr.open()) {
                s.failure = "data rings not opened";
                return;
            }
            const uint32_t to_vdev = tcl_meta_v1_vdev(ap.vdev_id);
            if (!send(dr, s, "DHCP 68 -> 67", eth_ipv4_udp(ap.mac, kSta, 68, 67), to_vdev) ||
                !send(dr, s, "DHCP 67 -> 68", eth_ipv4_udp(ap.mac, kSta, 67, 68), to_vdev) || !releases(h, dr, s, 2))
                return;
            /* Switched off: whatever becomes of the frame, it is not
             * returned for inspection; the frame naming no vdev behind it
             * marks the end of its run. */
            if (!command(wmi,
                         s,
                         "DHCP kept",
                         WMI_HOST_CMD_VDEV_SET_PARAM,
                         wmi_vdev_set_param_tlvs(ap.vdev_id, 0x26, 0),
                         0) ||
                !send(dr, s, "DHCP 68 -> 67, option off", eth_ipv4_udp(ap.mac, kSta, 68, 67), to_vdev) ||
                !send(dr, s, "no vdev", eth_ipv4_udp(ap.mac, kSta, 5000, 5001), tcl_meta_v1_vdev(40)))
                return;
            const uint64_t marker = s.frames.back().buf;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
            bool marked = false;
            while (!marked && std::chrono::steady_clock::now() < end) {
                std::vector<wbm_release> got;
                if (dr.reap(got) == 0)
                    h.htc->poll(100);
                for (const wbm_release &r : got) {
                    off_rels.push_back(r);
                    marked = marked || r.buf == marker;
                }
            }
            if (!marked) {
                s.failure = "the frame behind the option's switch-off did not come back";
                return;
            }
            wmi_event e;
            if (wmi.send_cmd(WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), kStepMs) != 0 ||
                !wmi.wait_event(DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, s.events)) {
                s.failure = "no log flush";
                return;
            }
            sink.drain(*h.htc);
            s.log = sink.lines();
            s.events = nullptr;
            s.off = h.fw.mode(4).ok();
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    ASSERT_EQ(s.rels.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(s.frames[i].what);
        const host::wbm_release &r = s.rels[i];
        EXPECT_EQ(r.buf, s.frames[i].buf);
        EXPECT_EQ(r.w[0], (uint32_t)s.frames[i].buf);
        EXPECT_EQ(r.w[2], 0x6002u);
        EXPECT_EQ(r.w[3], 4u);
        EXPECT_EQ(r.action, (uint32_t)host::REL_EXCEPTION);
        EXPECT_EQ(host::release_reason_name(r.action, r.reason), "DHCP inspection");
    }
    for (const host::wbm_release &r : off_rels)
        if (r.buf == s.frames[2].buf)
            EXPECT_NE(r.action, (uint32_t)host::REL_EXCEPTION) << "0x" << std::hex << r.w[2];
    const std::string all = joined(s.log);
    size_t at = std::string::npos;
    for (int i = 0; i < 2; i++) {
        at = find_line(s.log, {"DE enq: DHCP|actual_tid_num = "}, at + 1);
        ASSERT_NE(at, std::string::npos) << all;
        at = find_line(s.log, {"tx_de_input_tx_classify status: DHCP frame needs host inspection"}, at + 1);
        ASSERT_NE(at, std::string::npos) << all;
    }
    at = find_line(s.log, {"DE enq: DHCP|actual_tid_num = "}, at + 1);
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_EQ(find_line(s.log, {"DHCP frame needs host inspection"}, at + 1), std::string::npos) << all;
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// A burst longer than the firmware's output ring and its handler's run
// budget: the data ring holds 60 frames naming no vdev at once; the TCL
// passes what its output ring takes and the rest as the engine frees
// room, the engine settles them over several runs, and every buffer comes
// back once, in the order sent, with no doorbell but the first.
TEST(TxDataEngineE2E, ABurstLongerThanTheOutputRingComesBackWhole)
{
    constexpr uint32_t kBurst = 60;
    std::string failure;
    std::vector<uint64_t> sent_bufs;
    std::vector<host::wbm_release> rels; /* released by the engine (with a release code) */
    std::vector<host::wbm_release> done; /* completed as transmitted (status 0) */
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&](hostlink::peer &link) {
            e2e::host_session h(link, kStepMs);
            if (!h.ready(failure, kStepMs))
                return;
            host::data_ring_host dr(link, h.fw.memory());
            if (!dr.open(64, 64)) {
                failure = "data rings not opened";
                return;
            }
            const uint8_t a[6] = {2, 0, 0, 0, 0, 1}, b[6] = {2, 0, 0, 0, 0, 2};
            host::tcl_data_entry f;
            f.metadata = host::tcl_meta_v1_vdev(40);
            for (uint32_t i = 0; i < kBurst; i++) {
                const bytes frame = host::eth_ipv4_udp(a, b, (uint16_t)(1000 + i), 2000);
                uint64_t buf = 0;
                if (dr.send(frame.data(), (uint32_t)frame.size(), f, &buf) != 0) {
                    failure = "frame " + std::to_string(i) + " not sent";
                    return;
                }
                sent_bufs.push_back(buf);
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
            while (rels.size() < kBurst && std::chrono::steady_clock::now() < end)
                if (dr.reap(rels) == 0)
                    h.htc->poll(100);
            if (dr.in_flight() != 0)
                failure = std::to_string(dr.in_flight()) + " buffers still out";
            h.fw.mode(4);
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(failure.empty()) << failure << run.log;
    ASSERT_EQ(rels.size(), kBurst) << run.log;
    for (uint32_t i = 0; i < kBurst; i++) {
        EXPECT_EQ(rels[i].buf, sent_bufs[i]) << i;
        EXPECT_EQ(rels[i].w[2], 0x2002u) << i;
    }
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// wlanhost shows the same through its shipped scenario: each ARP request's
// buffer prints as sent and as released, or, once the host authorised the
// station, as staying queued in the firmware; once the host asked for the
// access point's DHCP, each DHCP datagram naming the vdev prints as
// returned for inspection.  The image's log (written by the run) holds
// the discard codes and the classification.
TEST(TxDataEngineE2E, WlanhostSendsArpThroughTheDataRingAndPrintsTheReleases)
{
    const std::string log = test_support::run_path("wlanhost_arp.log");
    unlink(log.c_str());
    auto p = wlanhost_run::start({"--seconds",
                                  "0",
                                  "--timeout",
                                  "60",
                                  "--script",
                                  std::string(WLANHOST_SCRIPT_DIR) + "/arp.wlh",
                                  "--log",
                                  log,
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();
    size_t at = 0;
    for (const char *line : {"<- htt t2h 3 PEER_MAP peer ",
                             " mac 02:0a:f5:10:20:31 ",
                             "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:4f: buffer 0x",
                             " metadata 0xa1 (vdev 40)\n",
                             "<- tx release buffer 0x",
                             " drop (word 2 0x00002002) reason 0\n",
                             "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: buffer 0x",
                             " (peer ",
                             "<- tx release buffer 0x",
                             "== peer 02:0a:f5:10:20:40: associated (aid 1)",
                             "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: buffer 0x",
                             "<- tx release buffer 0x",
                             "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: buffer 0x",
                             " (vdev 255)\n",
                             "== tx data: buffer 0x",
                             " stays queued in the firmware\n",
                             "-> tx data ARP request 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:40: buffer 0x",
                             "<- tx release buffer 0x",
                             "-> tx data DHCP 68 -> 67 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:4f: buffer 0x",
                             " (vdev 0)\n",
                             "<- tx release buffer 0x",
                             " exception (word 2 0x00006002) reason DHCP inspection\n",
                             "-> tx data DHCP 67 -> 68 02:0a:f5:10:20:31 -> 02:0a:f5:10:20:4f: buffer 0x",
                             " exception (word 2 0x00006002) reason DHCP inspection\n",
                             "== summary: passed: "}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << out;
        at = found + 1;
    }
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    size_t i = find_line(lines, {"WAL DBG TX DE DISCARD ERROR_CODE=1"});
    ASSERT_NE(i, std::string::npos) << joined(lines);
    i = find_line(lines, {"WAL DBG TX DE DISCARD ERROR_CODE=8"}, i + 1);
    ASSERT_NE(i, std::string::npos) << joined(lines);
    i = find_line(lines, {"DE enq: sw_peer_id|tid=", "fc|type=0x00000806"}, i + 1);
    ASSERT_NE(i, std::string::npos) << joined(lines);
    /* The queued frame went out to its queue as a schedule command. */
    const size_t cmd = find_line(lines, {"SCHED_ALGO_DBG: sched_algo_post_sched_cmd PPDU Duration debug: "}, i + 1);
    EXPECT_NE(cmd, std::string::npos) << joined(lines);
    EXPECT_NE(find_line(lines, {"_tx_de_input_tx_classify: allow data is not set"}, i + 1), std::string::npos)
        << joined(lines);
    i = find_line(lines, {"tx_de_input_tx_classify status: DHCP frame needs host inspection"}, i + 1);
    ASSERT_NE(i, std::string::npos) << joined(lines);
    EXPECT_NE(find_line(lines, {"tx_de_input_tx_classify status: DHCP frame needs host inspection"}, i + 1),
              std::string::npos)
        << joined(lines);
}

// A release that is not what the scenario expects fails the step, naming
// what came back.
TEST(TxDataEngineE2E, WlanhostFailsAStepWhoseReleaseIsNotTheExpectedOne)
{
    const std::string script = test_support::run_path("arp_expect.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "data arp 7 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=exception\n";
    auto p = wlanhost_run::start({"--seconds",
                                  "0",
                                  "--timeout",
                                  "60",
                                  "--script",
                                  script,
                                  "--log",
                                  test_support::run_path("arp_expect.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    EXPECT_EQ(code.value_or(-1), 1) << p->out() << p->err();
    EXPECT_NE(p->err().find("arp_expect.wlh:3 (data arp 7 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=exception): "
                            "data arp: the buffer came back as drop, expected exception"),
              std::string::npos)
        << p->err();
}
