// The scheduler's packet-log records through the host's packet log:
// wlanhost runs its shipped scheduler scenario against the image, and
// each TID registration record the host decodes (type 25, subtype 0) is
// matched by an unregistration record of the same TID, queue and peer,
// all while the packet log is on; with the record mask cleared through
// the scheduler's unit-test command first, no type-25 record comes while
// the packet log's other records still do.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "host/image_proc.h"
#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

struct scenario_run {
    bool started = false;
    int code = -1;
    std::string out, err;
};

scenario_run run_scenario(const std::string &script = std::string(WLANHOST_SCRIPT_DIR) + "/sched_pktlog.wlh")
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

TEST(SchedPktlogE2E, EveryTidRegistrationRecordIsMatchedByItsUnregistration)
{
    const scenario_run run = run_scenario();
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::string &out = run.out;
    const std::regex re("<- pktlog type 25 pdev 0x[0-9a-f]+ len 12 in 1 fragment, subtype 0 \\(sched tid "
                        "registration\\): 0x([0-9a-f]{8}) 0x([0-9a-f]{8}) 0x([0-9a-f]{8})");
    std::map<uint32_t, int> open; /* word 1 (TID, queue, peer) -> registrations outstanding */
    uint32_t regs = 0, unregs = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it) {
        const uint32_t w0 = (uint32_t)std::stoul((*it)[1], nullptr, 16);
        const uint32_t w1 = (uint32_t)std::stoul((*it)[2], nullptr, 16);
        const uint32_t ev = w0 & 0xFu;
        ASSERT_TRUE(ev == 1 || ev == 2) << (*it)[0];
        EXPECT_NE(w1 >> 16, 0u) << "a peer's TID: " << (*it)[0];
        EXPECT_LT((w1 >> 8) & 0xFFu, 17u) << "a transmit queue: " << (*it)[0];
        if (ev == 1) {
            regs++;
            open[w1]++;
        } else {
            unregs++;
            EXPECT_GT(open[w1], 0) << "an unregistration without its registration: " << (*it)[0];
            open[w1]--;
        }
    }
    EXPECT_GT(regs, 0u) << out;
    EXPECT_EQ(unregs, regs) << out;
    for (const auto &kv : open)
        EXPECT_EQ(kv.second, 0) << std::hex << kv.first;
    const size_t disable = out.find("pktlog disable: pdev 1");
    ASSERT_NE(disable, std::string::npos) << out;
    EXPECT_EQ(out.find("<- pktlog type 25", disable), std::string::npos) << "none after the disable";
}

/* The access point sends four ARP requests to its QoS station with the
 * scheduler's records on (and, when mask is not empty, the record mask
 * set to it first); the host's packet-log lines of the run. */
std::string arp_run_with_records(const std::string &name, const std::string &mask_line)
{
    const std::string path = test_support::run_path(name + ".wlh");
    std::ofstream(path) << "wlan up\n"
                           "wmi init vdevs=16 peers=512\n"
                           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                           "vdev start 0 freq=5180 width=80\n"
                           "ut 0x47 0x515 2\n"
                        << mask_line
                        << "pktlog enable\n"
                           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                           "peer create 0 02:0a:f5:10:20:31\n"
                           "peer create 0 02:0a:f5:10:20:40\n"
                           "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                           "peer set 0 02:0a:f5:10:20:40 3 1\n"
                           "air place 02:0a:f5:10:20:40\n"
                           "wmi echo\n"
                           "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=completed target=1 count=4\n"
                           "air wait 02:0a:f5:10:20:40 count=4\n"
                           "wmi echo\n"
                           "sleep 200ms\n"
                           "pktlog disable\n"
                           "peer delete 0 02:0a:f5:10:20:40\n"
                           "peer delete 0 02:0a:f5:10:20:31\n"
                           "vdev stop 0\n"
                           "vdev down 0\n";
    const scenario_run run = run_scenario(path);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    return run.out;
}

/* Each data PPDU the access point's scheduler sent comes back as a
 * completion record: its queue, counter, hardware sequence and users in
 * their bytes; clearing the record's gate bit keeps these back while the
 * TID registrations still come. */
TEST(SchedPktlogE2E, CompletedSchedulesComeBackAsCompletionRecordsUnderTheirGate)
{
    const std::regex re("<- pktlog type 25 pdev 0x[0-9a-f]+ len 8 in 1 fragment, subtype 2 \\(sched schedule "
                        "completion\\): 0x([0-9a-f]{8}) 0x([0-9a-f]{8})");
    const std::string out = arp_run_with_records("sched_done_records", "");
    uint32_t n = 0, counted = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it, ++n) {
        const uint32_t w0 = (uint32_t)std::stoul((*it)[1], nullptr, 16);
        const uint32_t w1 = (uint32_t)std::stoul((*it)[2], nullptr, 16);
        EXPECT_LT(w0 & 0xFFu, 17u) << "a transmit queue: " << (*it)[0];
        /* The queue's command counter counts its registered downlink TIDs
         * (one station here); the idle sweep may take the TID off between
         * the last PPDU's reap and the scheduler's reading of its
         * completion, so a record may carry 0, never more than one. */
        EXPECT_LE((w0 >> 8) & 0xFFu, 1u) << "the queue's counter: " << (*it)[0];
        counted += ((w0 >> 8) & 0xFFu) != 0 ? 1u : 0u;
        EXPECT_GE(w1 >> 24, 1u) << "a PPDU has users: " << (*it)[0];
        EXPECT_LE(w1 >> 24, 8u) << (*it)[0];
        EXPECT_NE((w1 >> 16) & 0xFFu, 0xFFu) << "a sequence type: " << (*it)[0];
    }
    EXPECT_GE(n, 1u) << out;
    EXPECT_GE(counted, 1u) << "a completion read while its TID is registered counts it: " << out;
    EXPECT_LE(n, 4u + 2u) << "no more than the data frames and the station's set-up frames";

    const uint32_t mask_case = sched_algo_ut_setter_case("g_sched_dbg_cfg.rec_mask");
    ASSERT_NE(mask_case, 0u);
    const std::string masked = arp_run_with_records(
        "sched_done_masked", "ut 0x47 " + std::to_string(mask_case) + " " + std::to_string(0x6FDBu) + "\n");
    EXPECT_EQ(masked.find("subtype 2 (sched schedule completion)"), std::string::npos) << masked;
    EXPECT_NE(masked.find("subtype 0 (sched tid registration)"), std::string::npos) << masked;
}

/* The shipped scenario with the scheduler's record mask cleared by the
 * unit-test command (module 0x47) before the packet log is enabled. */
TEST(SchedPktlogE2E, AClearedRecordMaskKeepsEveryTypeTwentyFiveRecordBack)
{
    const uint32_t mask_case = sched_algo_ut_setter_case("g_sched_dbg_cfg.rec_mask");
    ASSERT_NE(mask_case, 0u);
    std::ifstream in(std::string(WLANHOST_SCRIPT_DIR) + "/sched_pktlog.wlh");
    std::ostringstream script;
    for (std::string line; std::getline(in, line);) {
        if (line == "pktlog enable")
            script << "ut 0x47 " << mask_case << " 0\n";
        script << line << "\n";
    }
    const std::string path = test_support::run_path("sched_pktlog_masked.wlh");
    std::ofstream(path) << script.str();
    const scenario_run run = run_scenario(path);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("<- pktlog type 25"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("<- pktlog type 2 "), std::string::npos) << "the packet log itself is on\n" << run.out;
}

}  // namespace
