// The pdev attach of WMI init, driven by wlanhost against the image, puts
// the default receive classification rule into the CCE block: the image's
// register writes (KORA_TRACE through --trace) show its rule words, its
// valid bit, its super-rule words, the group commit and the enable word.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/cce_block.h"
#include "tests/support/ext_watch_log.h"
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

// The attached image's WMI init programs the same default rule into its
// chip's space: every write of the CCE block's control, highest indexes,
// valid bitmaps, rule 0's words, the strobe and MAC 0's recipe bit, in
// the integrated image's order and values, its PPDU-recipe control at the
// chip's own register and never at the integrated one.
namespace {

TEST(CceRulesE2e, TheAttachedImageWritesTheIntegratedRuleSequenceWithItsOwnRecipeControl)
{
    constexpr uint32_t kIntBase = 0xE5000000u;
    constexpr uint32_t kIntRecipe = 0x91E01Cu, kExtRecipe = 0x91E020u;
    const std::vector<uint32_t> offsets = {0x930000u,
                                           0x930018u,
                                           0x93001Cu,
                                           0x930020u,
                                           0x930024u,
                                           0x930028u,
                                           0x930100u,
                                           0x930104u,
                                           0x91F038u,
                                           0x921000u,
                                           kIntRecipe,
                                           kExtRecipe};
    const std::string script = "wlan up\nwmi init vdevs=16 peers=512\nwlan down\n";
    using pair = std::pair<uint32_t, uint32_t>;

    // The integrated image's writes of those offsets, its recipe control
    // named by the attached chip's offset.
    const auto ri = wlanhost_traced::run("cce_int_rules", script);
    ASSERT_EQ(ri.code, 0) << ri.out;
    std::vector<pair> want;
    for (const hwio_trace::write &x : hwio_trace::writes(ri.out)) {
        const uint32_t ofs = x.addr - kIntBase;
        if (std::find(offsets.begin(), offsets.end(), ofs) != offsets.end())
            want.emplace_back(ofs == kIntRecipe ? kExtRecipe : ofs, x.value);
    }
    ASSERT_FALSE(want.empty()) << ri.out;

    std::string list;
    for (uint32_t o : offsets) {
        char b[16];
        snprintf(b, sizeof b, "%s0x%X", list.empty() ? "" : ",", o);
        list += b;
    }
    for (const char *slot : {"A", "B"}) {
        SCOPED_TRACE(slot);
        const std::string regs = test_support::run_path(std::string("cce_ext_") + slot + ".regs");
        const std::string wlh = test_support::run_path("cce_ext_rules.wlh");
        {
            std::ofstream s(wlh);
            s << script;
        }
        unlink(regs.c_str());
        const wlanhost_lines::run_result re =
            wlanhost_lines::run_ext(std::string("cce_ext_") + slot,
                                    slot,
                                    {"--seconds", "0", "--script", wlh},
                                    {{"WLANFW_EXT_WATCH_LOG", regs}, {"WLANFW_EXT_WATCH", list}});
        ASSERT_EQ(re.code, 0) << re.out << re.err;
        const std::string text = wlanhost_lines::read_text(regs);
        std::vector<pair> got;
        for (const ext_watch_log::write &w : ext_watch_log::writes(text)) {
            EXPECT_NE(w.ofs, kIntRecipe) << text;
            EXPECT_EQ(w.mask, 0xFFFFFFFFu) << "whole-word writes, as the integrated image's: " << text;
            got.emplace_back(w.ofs, w.value);
        }
        EXPECT_EQ(got, want) << text;
    }
}

}  // namespace
