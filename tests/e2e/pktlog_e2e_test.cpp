// The packet log against the real image, the host driving it as a driver
// does: the host binds the packet-log service (0x600) to its pipe 5, where
// messages come without an HTC header, and enables the packet log (0x4004)
// with event-list bit 1, which turns the event trace stream on.  Peers
// created and deleted on an access point fill the trace ring; its chunks
// reach the host as type-27 records of 60 trace records of 48 bytes each,
// each in two fragments that the host's reassembler puts back together.
// After the disable (0x4005) the same work brings no record.  A refused
// enable (a pdev id naming no device) turns nothing on and is not
// answered; an accepted one is answered with the decode information
// (0x402a).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "host/pktlog_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wmi_step.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kChunkRecs = 60;
constexpr uint32_t kWantRecords = 2;
constexpr uint32_t kMaxRounds = 200;

struct seen {
    e2e::wmi_steps run;
    host::pktlog_reassembler pl;
    size_t before_enable = 0;
    size_t at_disable = 0;
    size_t after_disable = 0;
    uint32_t rounds_on = 0;
    uint32_t bad_frames = 0;
    bool off = false;
};

/* One station peer created and deleted: a handful of trace records. */
bool peer_round(e2e::wmi_steps &run, host::wmi_host &wmi, uint32_t i)
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, (uint8_t)(0x40 + (i >> 8)), (uint8_t)i};
    return run.run(wmi,
                   "peer create",
                   host::WMI_HOST_CMD_PEER_CREATE,
                   host::wmi_peer_create_tlvs(0, sta, 0),
                   host::WMI_HOST_EVT_PEER_CREATE_RESP,
                   kStepMs,
                   kEventsMs) &&
           run.run(wmi,
                   "peer delete",
                   host::WMI_HOST_CMD_PEER_DELETE,
                   host::wmi_peer_delete_tlvs(0, sta),
                   host::WMI_HOST_EVT_PEER_DELETE_RESP,
                   kStepMs,
                   kEventsMs);
}

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    if (!h.htc->bind_raw_service(host::PKTLOG_HOST_SVC,
                                 [&s](uint32_t, const uint8_t *p, size_t n) { (void)s.pl.feed(p, n); })) {
        failure = "no pipe for 0x600";
        return;
    }
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    if (!s.run.run(wmi,
                   "vdev create",
                   host::WMI_HOST_CMD_VDEV_CREATE,
                   host::wmi_vdev_create_tlvs(ap),
                   0,
                   kStepMs,
                   kEventsMs) ||
        !s.run.run(wmi,
                   "enable, pdev 9",
                   host::WMI_HOST_CMD_PKTLOG_ENABLE,
                   host::wmi_pktlog_enable_tlvs(9, host::PKTLOG_HOST_EVLIST_TRACE, 1),
                   0,
                   kStepMs,
                   kEventsMs))
        return;
    for (uint32_t i = 0; i < 20; i++)
        if (!peer_round(s.run, wmi, i))
            return;
    s.before_enable = s.pl.records().size();

    if (!s.run.run(wmi,
                   "enable",
                   host::WMI_HOST_CMD_PKTLOG_ENABLE,
                   host::wmi_pktlog_enable_tlvs(1, host::PKTLOG_HOST_EVLIST_TRACE, 1),
                   host::WMI_HOST_EVT_PKTLOG_DECODE_INFO,
                   kStepMs,
                   kEventsMs))
        return;
    uint32_t i = 100;
    for (; s.pl.records().size() < kWantRecords && s.rounds_on < kMaxRounds; s.rounds_on++)
        if (!peer_round(s.run, wmi, i++))
            return;
    if (!s.run.run(
            wmi, "disable", host::WMI_HOST_CMD_PKTLOG_DISABLE, host::wmi_pktlog_disable_tlvs(1), 0, kStepMs, kEventsMs))
        return;
    s.at_disable = s.pl.records().size();
    for (uint32_t k = 0; k < s.rounds_on + 10; k++)
        if (!peer_round(s.run, wmi, i++))
            return;
    s.after_disable = s.pl.records().size();
    s.bad_frames = h.htc->bad_frames();
    if (!s.run.run(wmi,
                   "vdev delete",
                   host::WMI_HOST_CMD_VDEV_DELETE,
                   host::wmi_vdev_delete_tlvs(0),
                   host::WMI_HOST_EVT_VDEV_DELETE_RESP,
                   kStepMs,
                   kEventsMs))
        return;
    s.off = h.fw.mode(4).ok();
}

TEST(PktlogE2E, TraceChunksReachTheHostAsReassembledTypeTwentySevenRecordsUntilTheDisable)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;

    EXPECT_EQ(s.before_enable, 0u) << "a refused enable turns nothing on";
    /* Each accepted enable is answered with the decode information; the
     * refused one with nothing. */
    const e2e::wmi_step *refused = s.run.find("enable, pdev 9");
    ASSERT_NE(refused, nullptr);
    for (const host::wmi_event &e : refused->before)
        EXPECT_NE(e.id, host::WMI_HOST_EVT_PKTLOG_DECODE_INFO) << "decode information for a refused enable";
    const e2e::wmi_step *enable = s.run.find("enable");
    ASSERT_NE(enable, nullptr);
    ASSERT_TRUE(enable->answer.has_value());
    host::pktlog_decode_info info;
    ASSERT_TRUE(host::pktlog_decode_info_decode(enable->answer->payload.data(), enable->answer->payload.size(), info));
    EXPECT_EQ(info.pdev_id, 1u);
    EXPECT_EQ(info.version, "wlanfw_int") << "the version record up to its first '-'";
    EXPECT_EQ(info.chip, "keld");
    EXPECT_EQ(info.word, 32u);
    const auto &recs = s.pl.records();
    ASSERT_GE(recs.size(), kWantRecords) << "after " << s.rounds_on << " rounds" << run.log;
    for (size_t k = 0; k < recs.size(); k++) {
        SCOPED_TRACE(k);
        const host::pktlog_record &r = recs[k];
        EXPECT_EQ(r.type, host::PKTLOG_HOST_TYPE_TRACE);
        EXPECT_EQ(r.data.size(), kChunkRecs * host::PKTLOG_HOST_TRACE_REC);
        EXPECT_EQ(r.fragments, 2u) << "2880 bytes over a 2048-byte pipe";
        EXPECT_EQ(r.pdev, 1u << 2) << "MAC 0: host pdev 0, MAC + 1 at bit 10";
        const std::vector<host::pktlog_trace_rec> t = host::pktlog_trace_records(r);
        ASSERT_EQ(t.size(), kChunkRecs);
        /* The peers' own trace records (module 10, the thread in bits 8-12)
         * are among them. */
        size_t peer = 0;
        for (const host::pktlog_trace_rec &x : t)
            if ((x.module & 0xFFu) == 0x0A && (x.event_id & 0xFFu) == 0x0A)
                peer++;
        EXPECT_GT(peer, 0u) << host::pktlog_record_line(r);
    }
    EXPECT_EQ(s.pl.bad(), 0u);
    EXPECT_EQ(s.bad_frames, 0u) << "no packet-log frame was taken for HTC";
    EXPECT_EQ(s.after_disable, s.at_disable) << "records after the disable";
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

/* The receive filter word of MAC 0 (PMAC 0's window + 0xC06C): bit 13 is
 * the inverted image of filter flag 0x1000, so it reads 0 while the packet
 * log holds that flag. */
constexpr uint32_t kRxFilter0 = 0xE5A8C06Cu;
constexpr uint32_t kPktlogFilterBit = 1u << 13;

void converse_filter(hostlink::peer &link, e2e::wmi_steps &run)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(run.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    if (!run.run(wmi,
                 "vdev create",
                 host::WMI_HOST_CMD_VDEV_CREATE,
                 host::wmi_vdev_create_tlvs(ap),
                 0,
                 kStepMs,
                 kEventsMs) ||
        !run.run(wmi,
                 "enable",
                 host::WMI_HOST_CMD_PKTLOG_ENABLE,
                 host::wmi_pktlog_enable_tlvs(1, 0, 1),
                 host::WMI_HOST_EVT_PKTLOG_DECODE_INFO,
                 kStepMs,
                 kEventsMs) ||
        !run.run(
            wmi, "disable", host::WMI_HOST_CMD_PKTLOG_DISABLE, host::wmi_pktlog_disable_tlvs(1), 0, kStepMs, kEventsMs))
        return;
    (void)h.fw.mode(4);
}

// The enable registers the packet log with class 23 (always on), which
// takes receive-filter flag 0x1000 on the current pdev; the disable gives it
// back.  The hardware model's write log shows the MAC's filter word before,
// while and after.
TEST(PktlogE2E, EnableHoldsTheReceiveFilterFlagOfTheCurrentPdevUntilTheDisable)
{
    e2e::wmi_steps steps;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&steps](hostlink::peer &link) { converse_filter(link, steps); }, run, {{"KORA_TRACE", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(steps.failure.empty()) << steps.failure << run.log;
    const std::vector<uint32_t> v = hwio_trace::values_to(hwio_trace::writes(run.log), kRxFilter0);
    ASSERT_FALSE(v.empty()) << run.log;
    size_t taken = 0;
    while (taken < v.size() && (v[taken] & kPktlogFilterBit) != 0)
        taken++;
    ASSERT_GT(taken, 0u) << "the filter is written without the flag first";
    ASSERT_LT(taken, v.size()) << "the enable takes the flag";
    size_t given = taken;
    while (given < v.size() && (v[given] & kPktlogFilterBit) == 0)
        given++;
    ASSERT_LT(given, v.size()) << "the disable gives it back";
    for (size_t i = given; i < v.size(); i++)
        EXPECT_NE(v[i] & kPktlogFilterBit, 0u) << "write " << i << " after the disable";
}

/* wlanhost's shipped packet-log scenario against the image. */
struct scenario_run {
    bool started = false;
    int code = -1;
    std::string out, err;
};

scenario_run run_pktlog_scenario(const std::string &script = std::string(WLANHOST_SCRIPT_DIR) + "/pktlog.wlh")
{
    using namespace std::chrono_literals;
    scenario_run r;
    auto p = wlanhost_run::start({"--seconds", "0", "--timeout", "60", "--script", script, WLANFW_INT_PATH});
    if (!p)
        return r;
    r.started = true;
    r.code = p->wait_exit(180s).value_or(-1);
    r.out = p->out();
    r.err = p->err();
    return r;
}

// wlanhost shows the same through its shipped scenario: the trace chunks
// print as packet-log records, and none after the disable.
TEST(PktlogE2E, WlanhostPrintsTheTraceChunksItReceives)
{
    const scenario_run run = run_pktlog_scenario();
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string &out = run.out;
    const std::string rec = "<- pktlog type 27 pdev 0x04 len 2880 in 2 fragments: 60 trace records, first module ";
    const size_t first = out.find(rec);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(rec, first + 1), std::string::npos) << "a second chunk\n" << out;
    EXPECT_NE(out.find("pktlog decode info: pdev 1 version wlanfw_int chip keld word 32"), std::string::npos) << out;
    const size_t disable = out.find("pktlog disable: pdev 1");
    ASSERT_NE(disable, std::string::npos) << out;
    EXPECT_EQ(out.find("<- pktlog ", disable), std::string::npos) << out;
    EXPECT_NE(out.find("== summary: passed: "), std::string::npos) << out;
}

/* With the event trace stream on (event list bit 1, which includes the
 * TQM class), each TQM status reaches the host in a packet-log record of
 * type 2: {MAC timestamp, bytes, the status TLV}; here one per peer
 * delete, each the 80-byte status of its peer flush (the model's sync
 * tag 302, length 72). */
TEST(PktlogE2E, TqmStatusesReachTheHostAsTypeTwoRecords)
{
    const scenario_run run = run_pktlog_scenario();
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string &out = run.out;
    const std::regex re("<- pktlog type 2 pdev 0x[0-9a-f]+ len 88 in 1 fragment, subtype 0: 0x([0-9a-f]{8}) "
                        "0x([0-9a-f]{8}) 0x([0-9a-f]{8})");
    uint32_t records = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it) {
        const uint32_t bytes = (uint32_t)std::stoul((*it)[2], nullptr, 16);
        const uint32_t hdr = (uint32_t)std::stoul((*it)[3], nullptr, 16);
        EXPECT_EQ(bytes, 80u);
        EXPECT_EQ((hdr >> 1) & 0x1FFu, 302u);
        EXPECT_EQ((hdr >> 10) & 0xFFFu, 72u);
        records++;
    }
    /* The script's peer deletes while the packet log is on. */
    std::ifstream script(std::string(WLANHOST_SCRIPT_DIR) + "/pktlog.wlh");
    uint32_t deletes = 0;
    for (std::string line; std::getline(script, line);)
        deletes += line.rfind("peer delete", 0) == 0 ? 1u : 0u;
    ASSERT_GT(deletes, 0u);
    EXPECT_EQ(records, deletes) << out;
    EXPECT_EQ(out.find("<- pktlog type 2 pdev", out.find("pktlog disable: pdev 1")), std::string::npos)
        << "none after the disable";
}

/* The shipped scenario with its waits for the records replaced by one
 * wait of the case's: a wait passes once the records it names have come
 * (twelve type-2 records, one per peer delete, subtype 0), and fails,
 * saying how many came, when they do not come within its time-out. */
TEST(PktlogE2E, AWaitForPacketLogRecordsPassesOnceTheyCameAndFailsSayingHowManyCame)
{
    struct wait_case {
        const char *name;
        const char *line;
        bool passes;
        const char *says;
    };
    const wait_case cases[] = {
        {"every delete's status",
         "pktlog wait 2 subtype=0 count=12",
         true,
         "== pktlog wait: 12 packet-log records of type 2 subtype 0 came (12 asked for)"},
        {"one more than came",
         "pktlog wait 2 count=13 timeout=500ms",
         false,
         "pktlog wait: only 12 of the 13 packet-log records of type 2 asked for (count=13) came within 500 ms"},
        {"a subtype that never comes",
         "pktlog wait 2 subtype=1 timeout=2s",
         false,
         "pktlog wait: only 0 of the 1 packet-log records of type 2 subtype 1 asked for (count=1) came within 2 s"},
    };
    for (const wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(WLANHOST_SCRIPT_DIR) + "/pktlog.wlh");
        std::ostringstream script;
        bool replaced = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("pktlog wait ", 0) == 0) {
                if (!replaced)
                    script << c.line << "\n";
                replaced = true;
                continue;
            }
            script << line << "\n";
        }
        ASSERT_TRUE(replaced) << "the shipped scenario waits for its records";
        const std::string path = test_support::run_path("pktlog_wait_" + std::to_string(&c - cases) + ".wlh");
        std::ofstream(path) << script.str();
        const scenario_run run = run_pktlog_scenario(path);
        ASSERT_TRUE(run.started);
        const std::string out = run.out + run.err;
        EXPECT_EQ(run.code == 0, c.passes) << out;
        const size_t said = out.find(c.says);
        ASSERT_NE(said, std::string::npos) << out;
        if (c.passes) {
            /* Every record it counted printed before it. */
            size_t n = 0;
            for (size_t at = out.find("<- pktlog type 2 pdev"); at < said;
                 at = out.find("<- pktlog type 2 pdev", at + 1))
                n++;
            EXPECT_EQ(n, 12u) << out;
        }
    }
}

}  // namespace
