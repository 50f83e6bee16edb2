// Every WMI command the image serves, sent by the host peer through the
// image's parser.  After WMI init the host sends each command of its
// command table (host/wmi_host_cmds.h) twice: once well formed (every
// word zero but the first, which names vdev 40, a vdev id no vdev has, so
// that nothing changes state), then cut short (its first TLV claims four
// bytes more than follow).  An echo behind each proves the image took the
// command and lives on.  The image's binary log, flushed by a vdev down at
// the end, tells the rest: the dispatcher logs "WMI_CMD_RX" once it found
// the command's handler and "WMI_SEND_EVENT_WRONG_TLV" when the parser
// refused it, so a well-formed command reached its handler exactly when
// its id has an RX record and no refusal, and the short one was refused
// by the parser.  The vdev and peer tables' own dispatchers leave a record
// of their own too.  An id no table serves is dropped before the parser.
//
// The host's table must cover every command of the image's dispatch
// tables (read from the image's own tables, linked into this test), and
// every event the image sends on the way must pass the image's own check
// against its event definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

#include "ftm/wmi_ftm_attach.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/dbglog.h"
#include "sched/sched_atf_cmd.h"
#include "sched/sched_latency.h"
#include "wal/wal_peer.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/offload/wlan_ba_neg_cmd.h"
#include "wlan/offload/wlan_dfs_phyerr_offload.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_tdma_cmd.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/resmgr/resmgr_wmi.h"
#include "wlan/resmgr/resmgr_wmi_testing.h"
#include "wlan/rtt/wlan_cfr.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/sawf_cfg.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_txbf.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kNoVdev = 40;       /* above every vdev id the image has */
constexpr uint32_t kLogVdev = 1;       /* the vdev whose downs flush the log */
constexpr uint32_t kUnserved = 0x5021; /* in the vdev group, in no table */

struct seen {
    std::string failure;
    std::vector<host::wmi_event> events; /* every event on the control endpoint */
    std::vector<std::string> lines;      /* the decoded log */
    std::map<uint32_t, size_t> sent;     /* commands sent, by id */
    uint64_t dropped = 0;
    size_t refused = 0;
    bool down = false;
};

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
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
    s.events = h.start;
    /* The session's own echo and init: the log holds what the image logged
     * from the WLAN start on, so their receipts are among the lines. */
    s.sent[host::WMI_HOST_ECHO]++;
    s.sent[host::WMI_HOST_CMD_INIT]++;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    auto send = [&](uint32_t id, const std::vector<uint8_t> &tlvs) {
        s.sent[id]++;
        return wmi.send_cmd(id, tlvs, kStepMs) == 0;
    };
    auto feed = [&](const host::wmi_event &x) {
        s.events.push_back(x);
        sink.on_event(x.id, x.payload);
    };
    uint32_t echo_value = 0x0E000000;
    auto echo = [&](const std::string &after) {
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {++echo_value});
        host::wmi_event e;
        if (!send(host::WMI_HOST_ECHO, t.bytes())) {
            s.failure = "echo after " + after + " not sent";
            return false;
        }
        for (;;) {
            if (!wmi.wait_event(host::WMI_HOST_ECHO, e, kEventsMs, feed)) {
                s.failure = "no echo after " + after;
                return false;
            }
            feed(e);
            if (e.payload.size() == 8 && (e.payload[4] | e.payload[5] << 8 | e.payload[6] << 16 |
                                          static_cast<uint32_t>(e.payload[7]) << 24) == echo_value)
                break;
        }
        sink.drain(*h.htc);
        return true;
    };
    /* A down of a created vdev flushes the log; once it has, the image
     * pushes its current log buffer every flush period. */
    auto log_down = [&](const std::string &when) {
        host::wmi_event e;
        if (!send(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(kLogVdev)) ||
            !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
            s.failure = "no log flush " + when;
            return false;
        }
        feed(e);
        return true;
    };

    host::wmi_vdev_create_params ap;
    ap.vdev_id = kLogVdev;
    ap.type = host::WMI_HOST_VDEV_TYPE_AP;
    ap.mac[5] = 0x41;
    if (!send(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap)) || !log_down("before the table"))
        return;

    for (const host::wmi_cmd_desc &c : host::wmi_cmd_catalog()) {
        const uint32_t first = c.vdev_first ? kNoVdev : 0;
        if (!send(c.id, host::wmi_cmd_tlvs(c, first))) {
            s.failure = std::string(c.name) + " not sent";
            return;
        }
        if (!echo(c.name))
            return;
        std::vector<uint8_t> cut = host::wmi_cmd_tlvs_short(c, first);
        if (cut.empty())
            continue;
        if (!send(c.id, cut)) {
            s.failure = std::string(c.name) + " (short) not sent";
            return;
        }
        if (!echo(std::string(c.name) + " (short)"))
            return;
    }
    host::wmi_tlv_builder any;
    any.add_u32(0x57, {kNoVdev});
    if (!send(kUnserved, any.bytes()) || !echo("an unserved id"))
        return;

    /* The last down's record is written after everything above: once it
     * is in, so is the rest. */
    if (!log_down("after the table"))
        return;
    const std::string last = "VDEV_DOWN_CMD vdev_id " + std::to_string(kLogVdev);
    (void)e2e::drain_until_lines(h, sink, kEventsMs, last, 2);
    s.lines = sink.lines();
    s.dropped = sink.dropped();
    s.refused = sink.refused();
    s.down = h.fw.mode(4).ok();
}

size_t count(const std::vector<std::string> &lines, const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : lines) {
        const size_t at = l.find(text);
        /* The text ends the line or a number goes on after it. */
        if (at != std::string::npos && (at + text.size() == l.size() || l[at + text.size()] == ' '))
            n++;
    }
    return n;
}

/* Each line holding text with the four lines before it, for a count that
 * went wrong. */
std::string lines_near(const std::vector<std::string> &lines, const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].find(text) == std::string::npos)
            continue;
        for (size_t j = i >= 4 ? i - 4 : 0; j <= i; j++)
            out += "\n  " + lines[j];
        out += "\n  --";
    }
    return out;
}

std::set<uint32_t> ids_of(const wmi_dispatch_tbl *t)
{
    std::set<uint32_t> ids;
    for (uint32_t i = 0; t != nullptr && i < t->count; i++)
        ids.insert(t->entries[i].cmd_id);
    return ids;
}

}  // namespace

TEST(WmiCmdTableE2E, EveryServedCommandReachesItsHandlerAndItsShortFormIsRefused)
{
    // The host's table holds every command of every table the image
    // registers, and nothing else.
    std::map<uint32_t, std::string> table_of;
    const std::pair<const char *, const wmi_dispatch_tbl *> tables[] = {
        {"vdev", wlan_vdev_wmi_tbl_get()},
        {"peer", wlan_peer_wmi_tbl_get()},
        {"WAL peer", wal_peer_cmd_tbl_get()},
        {"resource manager", resmgr_wmi_tbl_get()},
        {"WMI init", wlan_wmi_init_tbl_get()},
        {"device", wlan_pdev_wmi_tbl_get()},
        {"multiple parameter", wlan_multi_param_tbl_get()},
        {"echo", wmi_svc_echo_tbl_get()},
        {"recovery", wmi_svc_recovery_tbl_get()},
        {"log", wlan_log_cmd_tbl_get()},
        {"latency", latency_profile_wmi_tbl_get()},
        {"station power save", wlan_ps_sta_wmi_tbl_get()},
        {"access-point power save", wlan_ps_ap_wmi_tbl_get()},
        {"SMPS", wlan_smps_wmi_tbl_get()},
        {"airtime fairness", sched_atf_wmi_tbl_get()},
        {"latency configuration", sched_latency_wmi_tbl_get()},
        {"unit test", wlan_unit_test_wmi_tbl_get()},
        {"BSS colour", bss_color_wmi_tbl_get()},
        {"overlapping-BSS scan", wlan_obss_scan_offload_wmi_tbl_get()},
        {"station channel switch", wlan_csa_wmi_tbl_get()},
        {"ranging", wlan_rtt_wmi_tbl_get()},
        {"TDMA", wlan_tdma_wmi_tbl_get()},
        {"DFS", wlan_dfs_wmi_tbl_get()},
        {"block ack", wlan_ba_neg_wmi_tbl_get()},
        {"beamforming", wlan_txbf_wmi_tbl_get()},
        {"regulatory", wlan_regdb_wmi_tbl_get()},
        {"coex configuration", wlan_coex_wmi_tbl_get()},
        {"service class", sawf_cfg_wmi_tbl_get()},
        {"factory test", wmi_ftm_dispatch_tbl()},
        {"TWT", wlan_twt_wmi_tbl_get()},
        {"CFR filter", wlan_cfr_wmi_tbl_get()},
    };
    for (const auto &t : tables)
        for (uint32_t id : ids_of(t.second))
            table_of[id] = t.first;
    std::set<uint32_t> catalog;
    for (const host::wmi_cmd_desc &c : host::wmi_cmd_catalog()) {
        EXPECT_TRUE(table_of.count(c.id)) << c.name << " (" << hex(c.id) << ") is in no table of the image";
        catalog.insert(c.id);
    }
    for (const auto &e : table_of)
        EXPECT_TRUE(catalog.count(e.first)) << hex(e.first) << " of the " << e.second << " table has no host entry";

    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << "\n---- image exit code "
                                   << (run.code ? std::to_string(*run.code) : std::string("none")) << run.log;
    ASSERT_EQ(s.dropped, 0u) << "the image dropped log records: the counts below would not hold";
    EXPECT_EQ(s.refused, 0u);

    const std::set<uint32_t> vdev_ids = ids_of(wlan_vdev_wmi_tbl_get());
    const std::set<uint32_t> peer_ids = ids_of(wlan_peer_wmi_tbl_get());
    for (const host::wmi_cmd_desc &c : host::wmi_cmd_catalog()) {
        SCOPED_TRACE(std::string(c.name) + " " + hex(c.id));
        const bool has_short = !c.tlvs.empty();
        // Every send of the id found its handler's table (the echoes and
        // the log vdev's create and downs are among them); only the short
        // form was refused by the parser.
        size_t rx = 0;
        for (const std::string &l : s.lines)
            if (l.find("WMI_CMD_RX CmdId=" + hex(c.id) + " ") != std::string::npos)
                rx++;
        EXPECT_EQ(rx, s.sent[c.id]);
        const std::string wrong = "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = " + hex(c.id);
        EXPECT_EQ(count(s.lines, wrong), has_short ? 1u : 0u) << lines_near(s.lines, wrong);
        // The table's own dispatcher ran for the well-formed one, which
        // names no vdev the image has.
        const uint32_t first = c.vdev_first ? kNoVdev : 0;
        if (vdev_ids.count(c.id) && c.id != 0x5001) {
            EXPECT_EQ(count(s.lines,
                            "WMI_CMD_PARAMS VdevId/AC/Arg1 = " + std::to_string(first) +
                                " Cmd/Med-Time/Action/Arg2 = " + std::to_string(c.id)),
                      1u);
        }
        if (peer_ids.count(c.id)) {
            EXPECT_EQ(count(s.lines, "PEER_BULK_SET_CMDID received CMDID:" + std::to_string(c.id)), 1u);
        }
    }
    EXPECT_EQ(s.sent[kUnserved], 1u);
    EXPECT_FALSE(has_line(s.lines, "WMI_CMD_RX CmdId=" + hex(kUnserved) + " "));

    // Every event the image sent passes its own definition.
    ASSERT_FALSE(s.events.empty());
    std::set<uint32_t> checked;
    for (const host::wmi_event &e : s.events) {
        EXPECT_EQ(wmi_tlv_check_event(e.payload.data(), (uint32_t)e.payload.size(), e.id), 0)
            << "event " << hex(e.id) << " " << host::wmi_tlv_summary(e.payload.data(), e.payload.size());
        checked.insert(e.id);
    }
    EXPECT_TRUE(checked.count(host::WMI_HOST_ECHO));
    EXPECT_TRUE(checked.count(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE));

    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
