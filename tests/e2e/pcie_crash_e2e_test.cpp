// A crash of the PCIe-radio image driven as the host drives it: wlanhost
// --pcie brings WLAN up and answers WMI init, then injects a fatal error
// over the host link.  The crash routines of the debug ring run before the
// error path: the MAC's dump hook captures the debug buses once (the
// fatal hook alone captures nothing without the full-dump setting) and the
// register command engine runs every register-dump program, the MAC
// program first with its seventeen ranges from MAC 0's window; the UMAC
// table is read entry by entry; the platform's dump hook, last in the
// capture, prints the dump object marked and the beacon engine stopped;
// then the exit record comes over the link and wlancrash decodes it as the
// injected fatal error.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

const char k_script[] = "wlan up\nwmi init vdevs=4 peers=32\nfatal inject\n";

/* The text of out from the line holding from up to the line holding to. */
std::string between(const std::string &out, const std::string &from, const std::string &to)
{
    const size_t a = out.find(from);
    const size_t b = a == std::string::npos ? a : out.find(to, a);
    return b == std::string::npos ? std::string() : out.substr(a, b - a);
}

TEST(PcieCrash, AnInjectedFatalAfterWlanUpRunsTheMacCaptureAndEveryDumpProgramBeforeTheExitRecord)
{
    const std::string script = test_support::run_path("pcie_crash.wlh");
    const std::string rec = test_support::run_path("pcie_crash.exit");
    {
        std::ofstream(script) << k_script;
    }
    auto r = wlanhost_lines::run_pcie("pcie_crash", {"--trace", "--script", script, "--exit-record", rec});
    ASSERT_EQ(r.code, 0) << r.out.substr(0, 4000) << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"<- wmi event 0x1 SERVICE_READY_EVENTID ",
                                          "injecting a fatal error over the host link",
                                          "register command engine run 1, status 0x4, 72 command words from 0x90a80000",
                                          "exit record received over the host link",
                                          "== fatal injection: the image stopped on a fatal error"}));

    const std::string crash = between(r.out, "injecting a fatal error", "exit record received");
    ASSERT_FALSE(crash.empty()) << r.out.substr(0, 4000);
    /* Every program ran once, in turn, and the engine finished each. */
    const std::regex run_line("register command engine run ([0-9]+), status (0x[0-9a-f]+), ([0-9]+) command words");
    uint32_t runs = 0;
    for (auto it = std::sregex_iterator(crash.begin(), crash.end(), run_line); it != std::sregex_iterator(); ++it) {
        runs++;
        EXPECT_EQ((*it)[1].str(), std::to_string(runs));
        EXPECT_EQ((*it)[2].str(), "0x4") << "done, no error bits";
        EXPECT_NE((*it)[3].str(), "0");
    }
    EXPECT_GE(runs, 12u) << "the MAC, PHY, UMAC, indirect and memory programs";
    /* The MAC program ran first and read its seventeen ranges, the first
     * from MAC 0's window base on. */
    const std::regex span_line("register command engine run 1 read (0x[0-9a-f]+), ([0-9]+) words");
    std::vector<std::pair<std::string, std::string>> spans;
    for (auto it = std::sregex_iterator(crash.begin(), crash.end(), span_line); it != std::sregex_iterator(); ++it)
        spans.emplace_back((*it)[1].str(), (*it)[2].str());
    ASSERT_EQ(spans.size(), 17u) << crash.substr(0, 4000);
    EXPECT_EQ(spans[0], std::make_pair(std::string("0xa80000"), std::string("1053")));
    for (const auto &s : spans) {
        const uint32_t a = static_cast<uint32_t>(std::stoul(s.first, nullptr, 16));
        EXPECT_GE(a, 0xA80000u) << s.first;
        EXPECT_LT(a, 0xAC0000u) << s.first << " lies in the MAC window";
    }
    /* The capture selected the PHY group's debug bus row by row once: its
     * first row's select is written once. */
    EXPECT_EQ(wlanhost_lines::count_of(crash, "hwio write 0x20a864e8 = 0x00000000\n"), 1u);
    EXPECT_GT(wlanhost_lines::count_of(crash, "hwio write 0x20a864e8 = "), 1u);
    /* The UMAC table was read entry by entry once: 128 selects, the last
     * entry's once. */
    EXPECT_EQ(wlanhost_lines::count_of(crash, "hwio write 0x20a45054 = "), 128u);
    EXPECT_EQ(wlanhost_lines::count_of(crash, "hwio write 0x20a45054 = 0x0000007f\n"), 1u);

    /* The platform's dump hook, last in the capture, saw the dump object
     * marked, the beacon engine and its trace stopped, once. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "MAC crash capture: "), 1u);
    EXPECT_NE(r.out.find("MAC crash capture: stage 12, dump object 0xbabecafe flag 1, beacon engine stopped after "
                         "operation 5, trace stopped\n"),
              std::string::npos)
        << r.out.substr(0, 4000);

    auto p = host::image_proc::start(WLANCRASH_PATH, {"--image", WLANFW_PCIE_PATH, rec});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wait_exit(std::chrono::seconds(120)), 0);
    const std::string out = p->out();
    for (const std::string &l : {rec + ": exit record\n",
                                 std::string("  fatal error: \"Fatal error injected by the root domain\" at main:"),
                                 std::string("::inject_fatal()")})
        EXPECT_NE(out.find(l), std::string::npos) << "missing: " << l << "\nin:\n" << out;
}

}  // namespace
