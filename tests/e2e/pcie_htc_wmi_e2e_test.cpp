// HTC and WMI with the PCIe-radio image, driven as the host does with
// wlanhost --pcie: the ready message byte for byte, both services
// connected, service available and service ready after set-up complete, host commands of every shape (ids without a table, id 0, short,
// 0x1D002 of any length) each taking a credit that comes back, so more
// commands than the image's receive buffers all go, and mode 4 ending HTC
// with the threads while mode 0 holds it again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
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

}  // namespace
