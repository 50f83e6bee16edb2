// The PCIe-radio image's WMI tables and its log levels, driven as the
// host does with wlanhost --pcie: after WMI init each command id of the
// tables WLAN main init registers reaches a handler (the dispatcher's
// routed record in wlanhost.log) and each gap reaches none; the host's
// log-configuration command holds a module's records below the level it
// sets back until it sets the level again, in the WLAN start that opened
// the log and in the next one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/pcie_wmi_routes.h"
#include "tests/support/test_support.h"

namespace {

/* Writes the script: WLAN up, WMI init, body, then a marker command the
 * log is grepped for (the buffers come in the order they closed, so every
 * record before the marker's has come with it), then WLAN down. */
std::string script_of(const std::string &name, const std::string &body, uint32_t marker)
{
    const std::string path = test_support::run_path(name + ".wlh");
    std::ofstream f(path);
    f << "wlan up\nwmi init vdevs=4 peers=32\n"
      << body << "wmi raw 0x" << std::hex << marker << std::dec << " 01020304\n"
      << wlanhost_lines::log_grep_cmd(marker) << "wlan down\n";
    return path;
}

TEST(PcieWmiRoutes, EachTablesCommandsReachAHandlerAndTheGapsNone)
{
    std::string body;
    for (const pcie_wmi_routes::row &r : pcie_wmi_routes::rows) {
        char line[48];
        snprintf(line, sizeof line, "wmi raw 0x%x 01020304\n", r.id);
        body += line;
    }
    auto r = wlanhost_lines::run_pcie("pcie_wmi_routes", {"--script", script_of("pcie_wmi_routes", body, 0xabcdef)});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log = wlanhost_lines::read_text(test_support::run_path("pcie_wmi_routes.log"));
    for (const pcie_wmi_routes::row &row : pcie_wmi_routes::rows) {
        char received[64], routed[64];
        snprintf(received, sizeof received, "WMI_CMD_RX CmdId=0x%x Len=4\n", row.id);
        snprintf(routed, sizeof routed, "WMI_CMD_RX process inline cmd=%u length=4 ", row.id);
        SCOPED_TRACE(received);
        EXPECT_EQ(wlanhost_lines::count_of(log, received), 1u) << "the command reached the dispatcher once";
        EXPECT_EQ(wlanhost_lines::count_of(log, routed), row.routed ? 1u : 0u);
    }
}

TEST(PcieWmiRoutes, TheHostsLogLevelHoldsBackAModulesRecordsBelowIt)
{
    /* Module 3 is the WMI layer: its record of each command received is of
     * level 3.  The second WLAN start lays the dispatcher's tables anew;
     * its WMI init brings the log's command back. */
    const std::string body = "wmi raw 0xabc001 01020304\n"
                             "log grep WMI_CMD_RX and=CmdId=0xabc001\n"
                             "log level 3 4\n"
                             "wmi raw 0xabc002 01020304\n"
                             "log level 3 1\n"
                             "wmi raw 0xabc003 01020304\n"
                             "log grep WMI_CMD_RX and=CmdId=0xabc003\n"
                             "wlan down\n"
                             "wlan up\n"
                             "wmi init vdevs=4 peers=32\n"
                             "log level 3 4\n"
                             "wmi raw 0xabc004 01020304\n"
                             "log level 3 1\n";
    auto r = wlanhost_lines::run_pcie("pcie_log_level", {"--script", script_of("pcie_log_level", body, 0xabc005)});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> wmi cmd 0x1d003 DBGLOG_CFG_CMDID ",
                                          "-> wmi cmd 0xabc002 ",
                                          "-> wmi cmd 0x1d003 DBGLOG_CFG_CMDID ",
                                          "-> wmi cmd 0xabc003 ",
                                          "== WLAN is down\n",
                                          "-> wmi cmd 0x1d003 DBGLOG_CFG_CMDID ",
                                          "-> wmi cmd 0xabc004 ",
                                          "-> wmi cmd 0xabc005 ",
                                          "== WLAN is down\n"}))
        << r.out;
    const std::string log = wlanhost_lines::read_text(test_support::run_path("pcie_log_level.log"));
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0xabc001 Len=4\n"), 1u) << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0xabc002 "), 0u) << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0xabc003 Len=4\n"), 1u) << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0xabc004 "), 0u) << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0xabc005 Len=4\n"), 1u) << log;
    /* In each start the first level command is received at level 1 and
     * logged; the second arrives while module 3 is at 4. */
    EXPECT_EQ(wlanhost_lines::count_of(log, "WMI_CMD_RX CmdId=0x1d003 Len=12\n"), 2u) << log;
}

}  // namespace
