// The PCIe-radio image started as its own process, as the root domain
// starts it: it enters main, maps its PCIe windows onto the chip, opens the
// MHI driver, runs its init groups and waits; protection domain 2 runs
// start-up without the PCIe and MHI drivers; a root port without windows
// and an injected fatal error end it with the exit record.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <string>

#include "host/image_proc.h"

using namespace std::chrono_literals;

namespace {

std::unique_ptr<host::image_proc> start(std::map<std::string, std::string> env)
{
    env["KORA_TRACE"] = "1";
    auto p = host::image_proc::start(WLANFW_PCIE_PATH, {}, env);
    EXPECT_TRUE(p);
    return p;
}

bool printed(const host::image_proc &p, const std::string &text)
{
    for (const auto &l : p.err_lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The last step of group 1 that the stand-ins report: the protection-domain
// user client opens "/dev/prd".
const char k_group1_done[] = "kora: prd: opened";

}  // namespace

TEST(WlanfwPcie, StartsInDomain3MapsItsWindowsRunsItsGroupsAndWaits)
{
    auto p = start({});
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s));
    ASSERT_TRUE(p->wait_for_line(true, k_group1_done, 60s)) << p->err();
    EXPECT_FALSE(p->wait_exit(300ms).has_value()) << "nothing ends the image on its own";
    EXPECT_TRUE(printed(*p, "kora: map \"PCIE_0_AXI_BASE_0\" at 0x20000000"));
    EXPECT_TRUE(printed(*p, "kora: map \"PCIE_0_AXI_BASE_2\" at 0x23b40000"));
    EXPECT_TRUE(printed(*p, "kora: open \"mhi\""));
    EXPECT_TRUE(printed(*p, "thread \"TIMER_CLIENT_3\" created")) << "domain 3 by default";

    ASSERT_TRUE(p->kill(SIGUSR1));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3) << "exit code 3: the image stopped on a fatal error";
    auto rec = p->record();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->status, 0x20000u | (3u << 8));
}

TEST(WlanfwPcie, Domain2RunsStartUpWithoutThePcieAndMhiDrivers)
{
    auto p = start({{"KORA_PROCESS_ID", "2"}});
    ASSERT_TRUE(p->wait_for_line(true, k_group1_done, 60s)) << p->err();
    EXPECT_FALSE(p->wait_exit(300ms).has_value());
    EXPECT_FALSE(printed(*p, "pcie_host")) << p->err();
    EXPECT_FALSE(printed(*p, "\"mhi\"")) << p->err();
    EXPECT_FALSE(printed(*p, "kora: map \"PCIE_"));
    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(p->record().has_value());
}

TEST(WlanfwPcie, ARootPortWithoutWindowsStopsStartUp)
{
    auto p = start({{"ROOTPD_PCIE_INDEX", "3"}});
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value()) << p->err();
    EXPECT_EQ(*code, 3);
    EXPECT_FALSE(printed(*p, "kora: map \"PCIE_"));
    EXPECT_FALSE(printed(*p, "kora: open \"mhi\"")) << "start-up stopped at step 2";
    auto rec = p->record();
    ASSERT_TRUE(rec.has_value());
}
