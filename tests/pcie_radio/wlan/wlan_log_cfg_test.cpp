// The PCIe-radio image's module log levels: the WMI init's log init lays
// them (every module at 1) and registers the log-configuration command,
// which the host's commands of any shape reach through the dispatcher;
// from then on the log call holds back a module's records below its level,
// and level 6 always passes.  In factory-test mode there is neither table
// nor command, and each WLAN start's WMI init registers the command again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_log_init.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_wlan_dev.h"

namespace {

struct PcieLogLevels : ::testing::Test {
    pcie_dev::wmi_on_rig rig;
    htc_rig::thread_as rt{1};
    void SetUp() override
    {
        pcie_dev::fresh();
        wlan_log_init();
    }
    void TearDown() override { pcie_dev::fresh(); }
};

std::vector<uint32_t> levels()
{
    std::vector<uint32_t> v;
    for (uint32_t m = 0; m < WLAN_LOG_NUM_MODULES; m++)
        v.push_back(wlan_log_level_get(wlan_log_st.levels.active, m));
    return v;
}

/* Every module at base, the listed ones at their level. */
std::vector<uint32_t> levels_of(uint32_t base, std::vector<std::pair<uint32_t, uint32_t>> set = {})
{
    std::vector<uint32_t> v(WLAN_LOG_NUM_MODULES, base);
    for (const auto &p : set)
        v[p.first] = p.second;
    return v;
}

bool send(const std::vector<uint8_t> &cmd)
{
    return wmi_dispatch_cmd(host::WMI_HOST_LOG_CFG, cmd.data(), (uint32_t)cmd.size()) == 1;
}

TEST_F(PcieLogLevels, TheHostsCommandsSetTheLevelsAndMalformedOnesChangeNothing)
{
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    struct row {
        const char *what;
        std::vector<uint8_t> cmd;
        std::vector<uint32_t> want;
    };
    const row rows[] = {
        {"one module", host::wmi_log_cfg(1, 0x00030004u), levels_of(1, {{3, 4}})},
        {"the last module", host::wmi_log_cfg(1, 150u << 16 | 9), levels_of(1, {{150, 9}})},
        {"a module past the table", host::wmi_log_cfg(1, 151u << 16 | 9), levels_of(1)},
        {"every module", host::wmi_log_cfg(1, 0xFFFF0002u), levels_of(2)},
        {"every module from any value above 0xFFFF0000", host::wmi_log_cfg(1, 0xFFFFFF03u), levels_of(3)},
        {"a level above 15 keeps to its module", host::wmi_log_cfg(1, 0x0004001Fu), levels_of(1, {{4, 15}})},
        {"the bitmap's modules, the others at 6",
         host::wmi_log_cfg(5, 4, {1u << 2 | 1u << 31, 0, 0, 0, 1u << 22}),
         levels_of(6, {{2, 4}, {31, 4}, {150, 4}})},
        {"a bitmap of one word: the rest read 0",
         host::wmi_log_cfg(5, 3, {0xFFFFFFFFu}),
         [] {
             std::vector<uint32_t> v = levels_of(6);
             for (uint32_t m = 0; m < 32; m++)
                 v[m] = 3;
             return v;
         }()},
        {"no bitmap: every module at 6", host::wmi_log_cfg(5, 3), levels_of(6)},
        {"a bitmap longer than the command: read as far as it goes",
         cut(host::wmi_log_cfg(5, 2, {0, 0, 0, 0, 1u << 22}), 12 + 4 + 8),
         levels_of(6)},
        {"a bitmap with another tag is no bitmap", with(host::wmi_log_cfg(5, 2, {1}), 12 + 2, 0x11), levels_of(6)},
        {"a bitmap as this image's other arrays come",
         with(host::wmi_log_cfg(5, 2, {1}), 12 + 2, 0x12),
         levels_of(6, {{0, 2}})},
        {"parameter 0", host::wmi_log_cfg(0, 0xFFFF0005u), levels_of(1)},
        {"parameter 6 changes nothing", host::wmi_log_cfg(6, 0xFFFF0005u), levels_of(1)},
        {"parameter 7", host::wmi_log_cfg(7, 0xFFFF0005u), levels_of(1)},
        {"another fixed tag", with(host::wmi_log_cfg(1, 0xFFFF0005u), 2, 0x95), levels_of(1)},
        {"a fixed TLV without the value", with(host::wmi_log_cfg(1, 0xFFFF0005u), 0, 4), levels_of(1)},
        {"a fixed TLV longer than the command", with(host::wmi_log_cfg(1, 0xFFFF0005u), 0, 12), levels_of(1)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wlan_log_levels_lay(&wlan_log_st.levels, wlan_log_st.levels.active, wlan_log_st.levels.saved);
        EXPECT_TRUE(send(r.cmd));
        EXPECT_EQ(levels(), r.want);
    }
    /* A command shorter than its fixed TLV reaches no handler. */
    EXPECT_FALSE(send(cut(host::wmi_log_cfg(1, 0xFFFF0005u), 11)));
}

TEST_F(PcieLogLevels, TheLogCallHoldsBackAModulesRecordsBelowItsLevel)
{
    ASSERT_TRUE(send(host::wmi_log_cfg(1, 7u << 16 | 4)));
    const uint32_t m = pcie_log::mark();
    PCIE_LOG(7, 3, "levels: module 7 at 3");
    PCIE_LOG(7, 4, "levels: module 7 at 4");
    PCIE_LOG(8, 1, "levels: module 8 at 1");
    ASSERT_TRUE(send(host::wmi_log_cfg(1, 7u << 16 | 15)));
    PCIE_LOG(7, 5, "levels: module 7 at 5");
    PCIE_LOG(7, 6, "levels: module 7 at 6");
    std::vector<std::string> got;
    for (const pcie_log::rec &r : pcie_log::since(m))
        if (std::string(r.fmt).rfind("levels: ", 0) == 0)
            got.push_back(r.fmt);
    EXPECT_EQ(got,
              (std::vector<std::string>{"levels: module 7 at 4", "levels: module 8 at 1", "levels: module 7 at 6"}));
}

TEST_F(PcieLogLevels, EachWmiInitRegistersTheCommandAgainAndFactoryTestHasNone)
{
    /* A WLAN start lays the dispatcher's list anew: the once-only log
     * init still brings the command back. */
    wmi_pcie_init(rig.htc);
    EXPECT_FALSE(send(host::wmi_log_cfg(1, 0xFFFF0002u)));
    wlan_log_init();
    EXPECT_TRUE(send(host::wmi_log_cfg(1, 0xFFFF0002u)));
    EXPECT_EQ(levels(), levels_of(2)) << "the levels live on across the start";

    wlan_log_forget();
    EXPECT_EQ(cmnos_log_levels, nullptr);
    wmi_pcie_init(rig.htc);
    plat_ctx.fw_mode = 1;
    wlan_log_init();
    wlan_log_init();
    plat_ctx.fw_mode = 0;
    EXPECT_FALSE(send(host::wmi_log_cfg(1, 0xFFFF0002u)));
    EXPECT_EQ(cmnos_log_levels, nullptr);
    const uint32_t m = pcie_log::mark();
    PCIE_LOG(7, 1, "levels: factory test");
    EXPECT_EQ(pcie_log::find(m, "levels: factory test").size(), 1u);
}

}  // namespace
