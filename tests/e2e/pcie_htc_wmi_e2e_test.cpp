// HTC and WMI with the PCIe-radio image, driven as the host does with
// wlanhost --pcie: the ready message byte for byte, both services
// connected, service available and service ready after set-up complete, host commands of every shape (ids without a table, id 0, short,
// 0x1D002 of any length) each taking a credit that comes back, so more
// commands than the image's receive buffers all go, and mode 4 ending HTC
// with the threads while mode 0 holds it again; the image's binary log
// coming back as event 0x1D011, decoded into wlanhost.log with a record per
// event sent and command received, across a mode 4 and 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/pcie_wmi_routes.h"
#include "tests/support/test_support.h"

namespace {

TEST(PcieHtcWmi, HostHoldsHtcAndWmiOverThePipesAcrossModeFourAndZero)
{
    const std::string script = test_support::run_path("pcie_htc_wmi.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n";
        // Twenty commands on eight receive buffers: each buffer's credit
        // must come back for the next ones to leave.
        const char *cmds[] = {"wmi raw 0x3001 0102030405060708",
                              "wmi raw 0",
                              "wmi raw 0 01",
                              "wmi raw 0 0130000005060708",
                              "wmi raw 0x1D002",
                              "wmi raw 0x1D002 01",
                              "wmi raw 0x1D002 0102030405",
                              "wmi raw 0x7001 00",
                              "wmi raw 0xF001",
                              "wmi raw 0xFFFFFF ffffffff"};
        for (int round = 0; round < 2; round++)
            for (const char *c : cmds)
                f << c << "\n";
        f << "wlan down\nwlan up\nwmi raw 0x3001 01020304\nwlan down\n";
        // Three more starts: each holds HTC afresh.
        for (int i = 0; i < 3; i++)
            f << "wlan up\nwlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_htc_wmi", {"--raw", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== pipes open\n",
                                          // The ready message: id 1, 4 credits of 2048 bytes, 7 endpoints, version 1.
                                          "[raw] htc image->host ep 0 pipe 1 len 12 flags 0x0\n",
                                          "0000  00 00 0c 00 00 00 00 00 01 00 04 00 00 08 07 00\n",
                                          "0010  01 00 00 00\n",
                                          "<- htc connect response service 0x100 status 0 (connected) ep 1 max 2040\n",
                                          "<- htc connect response service 0x300 status 0 (connected) ep 2 max 2040\n",
                                          "-> htc setup complete\n",
                                          "<- wmi event 0x3 SERVICE_AVAILABLE_EVENTID ",
                                          "<- wmi event 0x1 SERVICE_READY_EVENTID ",
                                          "-> wmi cmd 0x3001 ",
                                          "-> wmi cmd 0xffffff ",
                                          "-> wmi cmd 0x3001 ",
                                          "-> wmi cmd 0xffffff ",
                                          "== WLAN is down\n",
                                          "-> request 0x22 WLAN_MODE txn ",
                                          "<- htc connect response service 0x100 status 0 (connected) ep 1 max 2040\n",
                                          "<- wmi event 0x1 SERVICE_READY_EVENTID ",
                                          "-> wmi cmd 0x3001 ",
                                          "== WLAN is down\n",
                                          "== summary: passed: "}));
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "] -> wmi cmd "), 21u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x1 SERVICE_READY_EVENTID "), 5u) << r.out;
}

/* A decoded log line without what changes from run to run or build to
 * build: its time, the source line, pointers. */
std::string log_plain(const std::string &line)
{
    std::string l = std::regex_replace(line, std::regex(R"(^[0-9]+\.[0-9]+ )"), "");
    l = std::regex_replace(l, std::regex(R"(^(T[0-9]+ M[0-9]+ [a-z_]+):[0-9]+ )"), "$1:N ");
    return std::regex_replace(l, std::regex(R"((pEvt=|pHTCbuf=)(0x)?[0-9a-f]+)"), "$1?");
}

std::vector<std::string> file_lines(const std::string &path)
{
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);)
        out.push_back(l);
    return out;
}

size_t count_with(const std::vector<std::string> &lines, const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

/* A run of commands fills several log buffers while the host is still
 * sending, across starts of HTC: every buffer comes back whole, so each
 * command received has its record once, whatever message carried the
 * credit trailer, and no frame on the link fails to parse.  Each round
 * ends with a mark of its own that the host waits for before WLAN goes
 * down; a last round of other commands pushes the checked rounds' last
 * buffer out (a buffer the image has not closed yet stays with it at the
 * end). */
TEST(PcieHtcWmi, EveryLogBufferOfALongRunReachesTheHost)
{
    const std::string script = test_support::run_path("pcie_dbglog_long.wlh");
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 36; i++)
        ids.push_back(0x3000u + 0x1000u * (i % 12) + i);
    const int rounds = 3;
    {
        std::ofstream f(script);
        for (int round = 0; round <= rounds; round++) {
            f << "wlan up\nwmi init vdevs=4 peers=32\n";
            for (uint32_t id : ids)
                f << "wmi raw 0x" << std::hex << (round < rounds ? id : id | 0x100000u) << std::dec << " 01020304\n";
            /* Each round's own mark: a grep for it waits for this round's
             * buffer, not an earlier round's record. */
            f << "wmi raw 0x" << std::hex << (0xabcde0u + (uint32_t)round) << std::dec << "\n"
              << wlanhost_lines::log_grep_cmd(0xabcde0u + (uint32_t)round) << "wlan down\n";
        }
    }
    auto r = wlanhost_lines::run_pcie("pcie_dbglog_long", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== binary log: ", " 0 refused, 0 dropped by the image -> "}))
        << r.out;
    EXPECT_EQ(r.out.find("frames that did not parse"), std::string::npos) << r.out;
    const std::vector<std::string> log = file_lines(test_support::run_path("pcie_dbglog_long.log"));
    for (uint32_t id : ids) {
        char text[64];
        snprintf(text, sizeof text, "WMI_CMD_RX CmdId=0x%x Len=4", id);
        EXPECT_EQ(count_with(log, text), (size_t)rounds) << text;
    }
    for (int round = 0; round <= rounds; round++) {
        char text[64];
        snprintf(text, sizeof text, "WMI_CMD_RX CmdId=0x%x Len=0", 0xabcde0u + (uint32_t)round);
        EXPECT_EQ(count_with(log, text), 1u) << text;
    }
}

/* WLAN goes down once the image has logged the host's last command (the
 * host's log shows its record), with no later start: the host has every
 * record of the commands and the image's own records of the mode-off
 * request and of its stop, written while the stop runs, once per stop,
 * nothing dropped.  (A command the image still handles when the mode-off
 * request comes is logged during the stop, beside its records.) */
TEST(PcieHtcWmi, AWlanStopHandsTheOpenLogBufferAndItsOwnRecordsToTheHost)
{
    const std::string script = test_support::run_path("pcie_dbglog_stop.wlh");
    const int rounds = 2;
    {
        std::ofstream f(script);
        for (int round = 0; round < rounds; round++) {
            f << "wlan up\nwmi init vdevs=4 peers=32\n";
            for (uint32_t i = 0; i < 3; i++)
                f << "wmi raw 0x" << std::hex << (0x3000u + 0x100u * (uint32_t)round + i) << std::dec << " 01020304\n";
            f << wlanhost_lines::log_grep_cmd(0x3000u + 0x100u * (uint32_t)round + 2) << "wlan down\n";
        }
    }
    auto r = wlanhost_lines::run_pcie("pcie_dbglog_stop", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== binary log: ", " 0 refused, 0 dropped by the image -> "}))
        << r.out;
    EXPECT_EQ(r.out.find("frames that did not parse"), std::string::npos) << r.out;
    const std::vector<std::string> log = file_lines(test_support::run_path("pcie_dbglog_stop.log"));
    for (int round = 0; round < rounds; round++)
        for (uint32_t i = 0; i < 3; i++) {
            char text[64];
            snprintf(text, sizeof text, "WMI_CMD_RX CmdId=0x%x Len=4", 0x3000u + 0x100u * (uint32_t)round + i);
            EXPECT_EQ(count_with(log, text), 1u) << text;
        }
    // From the first command on (the start-up's own stop, before the log
    // opened, comes before it), the stop's records come once per stop.
    const auto first = std::find_if(
        log.begin(), log.end(), [](const std::string &l) { return l.find("WMI_CMD_RX CmdId=0x3000 ") != l.npos; });
    const std::vector<std::string> run(first, log.end());
    for (const char *text : {"ZEPH Platform: Wlan mode REQ received, mode = 0x4",
                             "ZEPH Platform: Deinit started...",
                             "ZEPH Platform: Threads killed..."})
        EXPECT_EQ(count_with(run, text), (size_t)rounds) << text;
    std::vector<std::string> order;
    for (const std::string &l : log)
        for (const char *text : {"WMI_CMD_RX CmdId=0x3102 ", "mode = 0x4", "Deinit started...", "Threads killed..."})
            if (l.find(text) != std::string::npos)
                order.push_back(text);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(order.end() - 4, order.end()),
        (std::vector<std::string>{"WMI_CMD_RX CmdId=0x3102 ", "mode = 0x4", "Deinit started...", "Threads killed..."}));
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "the host's output:\n" << r.out;
}

/* Commands the host queued and then, without waiting for any of them, the
 * stop: the stop handles each before the threads end, in the order the
 * host queued them, and the host reads each one's records (received; for
 * a command of a table, handed to its handler) in the log of that one
 * stop, before the stop's last record.  A second start and stop do the
 * same. */
TEST(PcieHtcWmi, CommandsQueuedBeforeAStopAreEachHandledInOrderBeforeTheThreadsEnd)
{
    const std::string script = test_support::run_path("pcie_stop_queued.wlh");
    const int rounds = 2;
    std::vector<std::vector<pcie_wmi_routes::row>> sent(rounds);
    {
        std::ofstream f(script);
        for (int round = 0; round < rounds; round++) {
            f << "wlan up\nwmi init vdevs=4 peers=32\n";
            for (const pcie_wmi_routes::row &r : pcie_wmi_routes::rows) {
                /* The second round's unrouted ids are its own. */
                const pcie_wmi_routes::row c = {r.routed ? r.id : r.id | 0x100000u * (uint32_t)(round + 1), r.routed};
                sent[round].push_back(c);
                f << "wmi raw 0x" << std::hex << c.id << std::dec << " 01020304\n";
            }
            f << "wlan down\n";
        }
    }
    auto r = wlanhost_lines::run_pcie("pcie_stop_queued", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== binary log: ", " 0 refused, 0 dropped by the image -> "}))
        << r.out;
    EXPECT_EQ(r.out.find("frames that did not parse"), std::string::npos) << r.out;
    const std::vector<std::string> log = file_lines(test_support::run_path("pcie_stop_queued.log"));
    /* Each stop's records from the end of the one before: the commands'
     * records in the order sent, each once, then the stop's last. */
    auto at = std::find_if(log.begin(), log.end(), [](const std::string &l) {
        return l.find("WMI_CMD_RX CmdId=0x") != std::string::npos;
    });
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE(round);
        const auto end = std::find_if(
            at, log.end(), [](const std::string &l) { return l.find("ZEPH Platform: Threads killed...") != l.npos; });
        ASSERT_NE(end, log.end()) << "the stop's last record reached the host";
        const std::vector<std::string> stop(at, end);
        std::vector<uint32_t> received;
        for (const std::string &l : stop) {
            unsigned id = 0, len = 0;
            const size_t p = l.find("WMI_CMD_RX CmdId=0x");
            if (p != std::string::npos && sscanf(l.c_str() + p, "WMI_CMD_RX CmdId=0x%x Len=%u", &id, &len) == 2 &&
                len == 4)
                received.push_back(id);
        }
        std::vector<uint32_t> want;
        for (const pcie_wmi_routes::row &c : sent[round]) {
            want.push_back(c.id);
            char routed[64];
            snprintf(routed, sizeof routed, "WMI_CMD_RX process inline cmd=%u length=4 ", c.id);
            EXPECT_EQ(count_with(stop, routed), c.routed ? 1u : 0u) << routed;
        }
        EXPECT_EQ(received, want) << "each command received once, in the order sent";
        at = end + 1;
    }
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "the host's output:\n" << r.out;
}

TEST(PcieHtcWmi, TheBinaryLogComesBackAsEvent1D011IntoWlanhostLog)
{
    const std::string script = test_support::run_path("pcie_dbglog.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "wmi raw 0x3001 01020304\n"
             "wmi raw 0xF001\n"
             "wmi raw 0xFFFFFF ffffffff\n"
             "sleep 500ms\n"
          << wlanhost_lines::log_grep_cmd(0xffffff)
          << "wlan down\n"
             "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "wmi raw 0x3003 0a0b0c0d\n"
             "sleep 500ms\n"
          << wlanhost_lines::log_grep_cmd(0x3003) << "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_dbglog", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> wmi cmd 0xffffff ",
                                          "== log: ",
                                          "WMI_CMD_RX CmdId=0xffffff Len=4",
                                          "== WLAN is down\n",
                                          "-> wmi cmd 0x3003 ",
                                          "== log: ",
                                          "WMI_CMD_RX CmdId=0x3003 Len=4",
                                          "== binary log: ",
                                          " 0 refused, 0 dropped by the image -> ",
                                          "== summary: passed: "}))
        << r.out;
    const std::vector<std::string> log = file_lines(test_support::run_path("pcie_dbglog.log"));
    // The host's decoder took every buffer; each command received and
    // each event sent has its record, the log event itself none.
    EXPECT_EQ(count_with(log, "refused"), 0u);
    for (const char *text : {"WMI_CMD_RX CmdId=0x3001 Len=4",
                             "WMI_CMD_RX CmdId=0xf001 Len=0",
                             "WMI_CMD_RX CmdId=0xffffff Len=4",
                             "WMI_CMD_RX CmdId=0x3003 Len=4"})
        EXPECT_EQ(count_with(log, text), 1u) << text;
    for (const char *text : {"WMI_EVT_SEND EvtId=0x16005 ep=1 ", "WMI_EVT_SEND EvtId=0x2 ep=1 "})
        EXPECT_EQ(count_with(log, text), 2u) << text;
    EXPECT_EQ(count_with(log, "WMI_EVT_SEND EvtId=0x1d011"), 0u);
    // Nor does its completion: completions are at most the events sent.
    EXPECT_LE(count_with(log, "WMI_EVT RT compl "), count_with(log, "WMI_EVT_SEND EvtId="));
    EXPECT_GT(count_with(log, "WMI_EVT RT compl "), 0u);
    // The WMI init runs on RT0 (thread 1); the events it sends reach HTC on
    // WLAN_HIF (thread 0) as message 58.
    std::vector<std::string> plain;
    for (const std::string &l : log)
        plain.push_back(log_plain(l));
    EXPECT_EQ(count_with(plain, "T1 M3 wmi_pcie:N L3 WMI_CMD_RX CmdId=0x1 Len=396"), 2u);
    EXPECT_EQ(count_with(plain, "T0 M3 wmi_pcie:N L3 WMI_EVT_SEND EvtId=0x2 ep=1 pEvt=? len=100"), 2u);
    EXPECT_EQ(count_with(log, "WMI_CMD_RX CmdId = 0x3001 comp_time = "), 0u) << "level 0, under the threshold";
    // The README's sample of the decoded log is what a run writes.
    std::ifstream f(std::string(WLANHOST_SCRIPT_DIR) + "/../../README.md");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string readme = ss.str();
    const size_t par = readme.find("The image's binary log comes back");
    ASSERT_NE(par, std::string::npos);
    const size_t open = readme.find("```text\n", par), close = readme.find("```", open + 8);
    ASSERT_NE(close, std::string::npos);
    std::set<std::string> written;
    for (const std::string &l : log)
        written.insert(log_plain(l));
    std::istringstream block(readme.substr(open + 8, close - open - 8));
    size_t lines = 0;
    for (std::string l; std::getline(block, l); lines++)
        EXPECT_EQ(written.count(log_plain(l)), 1u) << l;
    EXPECT_GE(lines, 4u);
}

}  // namespace
