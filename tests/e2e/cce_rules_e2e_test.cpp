// The pdev attach of WMI init, driven by wlanhost against the image, puts
// the default receive classification rule into the CCE block: the image's
// register writes (KORA_TRACE through --trace) show its rule words, its
// valid bit, its super-rule words, the group commit and the enable word.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/cce_block.h"
#include "tests/support/hwio_trace.h"

namespace {

bool wrote(const std::vector<hwio_trace::write> &w, uint32_t addr, uint32_t value, uint32_t mask = ~0u)
{
    const std::vector<uint32_t> v = hwio_trace::values_to(w, addr);
    return std::any_of(v.begin(), v.end(), [&](uint32_t x) { return (x & mask) == value; });
}

TEST(CceRulesE2e, WmiInitProgramsTheDefaultRuleAndSwitchesTheEngineOn)
{
    const auto r = wlanhost_traced::run("cce_default_rule", "wlan up\nwmi init vdevs=16 peers=512\n");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    /* Rule 0: the 0xAA match under a 16-bit mask, field 6, offset code 2. */
    EXPECT_TRUE(wrote(w, cce_block::lsb_addr(0), 0xFFFFAAAAu));
    EXPECT_TRUE(wrote(w, cce_block::lsb_addr(0) + 4, 0x3002u));
    EXPECT_TRUE(wrote(w, cce_block::kValidLo, 1u, 1u));
    /* Super rule 0: rule mask 1, tag 0xDEAD0006, ring 2 to destination 255. */
    EXPECT_TRUE(wrote(w, cce_block::super_addr(0, 0), 1u));
    EXPECT_TRUE(wrote(w, cce_block::super_addr(0, 3), 0x00FF011Au));
    EXPECT_TRUE(wrote(w, cce_block::super_addr(0, 4), 0xDEAD0006u));
    EXPECT_TRUE(wrote(w, cce_block::kGroupValid, 1u, 1u));
    EXPECT_TRUE(wrote(w, cce_block::kCtrl, 2u, 3u)) << "the commit: bit 1 set, hold cleared";
    EXPECT_TRUE(wrote(w, cce_block::kEnableWord, 0x2000000u));
}

}  // namespace
