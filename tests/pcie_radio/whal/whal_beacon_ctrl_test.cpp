// The beacon engine's control: a start runs the engine and its trace,
// updates count while the engine keeps its state, a stop ends both, and
// operations of no meaning change nothing but their count.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/whal/whal_beacon_ctrl.h"

namespace {

struct WhalBeaconCtrl : ::testing::Test {
    void SetUp() override { whal_beacon_engine_reset(); }
    void TearDown() override { whal_beacon_engine_reset(); }
};

TEST_F(WhalBeaconCtrl, OperationsMoveTheEngineAndItsTrace)
{
    struct kase {
        const char *what;
        std::vector<uint32_t> ops;
        uint32_t running, trace, updates, taken, ignored, last;
    } const cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0, 0},
        {"start", {1}, 1, 1, 0, 1, 0, 1},
        {"start and updates", {1, 3, 4, 3}, 1, 1, 3, 4, 0, 3},
        {"start then stop", {1, 4, 5}, 0, 0, 1, 3, 0, 5},
        {"stop without a start", {5}, 0, 0, 0, 1, 0, 5},
        {"stop then start again", {1, 5, 1}, 1, 1, 0, 3, 0, 1},
        {"no meaning", {0, 2, 6, 0xFFFFFFFFu}, 0, 0, 0, 0, 4, 0},
        {"no meaning while running", {1, 2, 7}, 1, 1, 0, 1, 2, 1},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        whal_beacon_engine_reset();
        for (uint32_t op : c.ops)
            whal_beacon_ctrl_op(op);
        const whal_beacon_engine *e = whal_beacon_engine_get();
        EXPECT_EQ(e->running, c.running);
        EXPECT_EQ(e->trace_running, c.trace);
        EXPECT_EQ(e->updates, c.updates);
        EXPECT_EQ(e->ops, c.taken);
        EXPECT_EQ(e->ignored, c.ignored);
        EXPECT_EQ(e->last_op, c.last);
    }
}

}  // namespace
