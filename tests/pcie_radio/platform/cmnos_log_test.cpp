// The PCIe-radio image's log gate: a message of level L is recorded only
// while the image-wide threshold is at most L.
#include <gtest/gtest.h>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "tests/support/pcie_log.h"

namespace {

TEST(PcieLogGate, ThresholdLetsThroughLevelsAtOrAboveIt)
{
    const uint32_t saved = cmnos_dbg_msg_threshold;
    struct gcase {
        uint32_t threshold;
        bool level5, level6, level0;
    };
    const gcase cases[] = {
        {6, false, true, false},
        {5, true, true, false},
        {0, true, true, true},
        {7, false, false, false},
    };
    for (const gcase &c : cases) {
        SCOPED_TRACE(c.threshold);
        cmnos_dbg_msg_threshold = c.threshold;
        const uint32_t mark = pcie_log::mark();
        PCIE_LOG(5, 5, "log gate level five %d", 1u);
        PCIE_LOG(5, 6, "log gate level six %d", 2u);
        PCIE_LOG(5, 0, "log gate level zero %d", 3u);
        EXPECT_EQ(pcie_log::find(mark, "log gate level five %d").size(), c.level5 ? 1u : 0u);
        EXPECT_EQ(pcie_log::find(mark, "log gate level six %d").size(), c.level6 ? 1u : 0u);
        EXPECT_EQ(pcie_log::find(mark, "log gate level zero %d").size(), c.level0 ? 1u : 0u);
    }
    cmnos_dbg_msg_threshold = saved;
}

}  // namespace
