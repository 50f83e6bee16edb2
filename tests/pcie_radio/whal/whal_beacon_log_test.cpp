// The MAC's time-keeping logs against the chip model: the debug dump's two
// records carry the beacon timers' words, TSF counters 4 and 5 and the
// global timer; the ztimer check logs each TSF counter beside what the
// ztimer gives through the last synchronisation; both only at log level 5
// or below.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

/* The chip offsets these tests write, restored after each. */
const uint32_t k_touched[] = {MAC_WINDOW + 0x2C354,
                              MAC_WINDOW + 0x2C358,
                              MAC_WINDOW + 0x2C364,
                              MAC_WINDOW + 0x2C368,
                              MAC_WINDOW + 0x2C374,
                              MAC_WINDOW + 0x2C378,
                              MAC_WINDOW + 0x2C384,
                              MAC_WINDOW + 0x2C388,
                              MAC_WINDOW + 0x2C418,
                              MAC_WINDOW + 0x2C41C,
                              MAC_WINDOW + 0x2C420,
                              MAC_WINDOW + 0x2C424,
                              MAC_WINDOW + 0x2C3F8,
                              MAC_WINDOW + 0x2C400,
                              MAC_WINDOW + 0x2C404,
                              MAC_WINDOW + 0x2C408,
                              MAC_WINDOW + 0x2C40C,
                              0xB62030,
                              0xB62034};

struct WhalBeaconLog : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        for (uint32_t a : k_touched)
            saved_.push_back(hw_chip::reg_read(a));
        whal_beacon_state_alloc();
        saved_threshold_ = cmnos_dbg_msg_threshold;
        cmnos_dbg_msg_threshold = 5;
    }
    void TearDown() override
    {
        cmnos_dbg_msg_threshold = saved_threshold_;
        whal_beacon_state_alloc();
        for (size_t i = 0; i < saved_.size(); i++)
            hw_chip::reg_write(k_touched[i], saved_[i]);
    }
    static void set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }
    whal_dev *dev_ = nullptr;
    uint32_t saved_threshold_ = 0;
    std::vector<uint32_t> saved_;
};

const char k_timers[] = "whal_oor_debug_dump timer_0 L/U 0x%x/0x%x, timer_1 L/U 0x%x/0x%x, timer_2 L/U 0x%x/0x%x, "
                        "timer_3 L/U 0x%x/0x%x";
const char k_counters[] = "whal_oor_debug_dump tsf_4 L/U 0x%x/0x%x , tsf_5 L/U 0x%x/0x%x, global_timer L/U 0x%x/0x%x";

TEST_F(WhalBeaconLog, TheDebugDumpLogsTimersCountersAndTheGlobalTimer)
{
    uint32_t v = 0x1000;
    for (uint32_t reg : {0x2C354u,
                         0x2C358u,
                         0x2C364u,
                         0x2C368u,
                         0x2C374u,
                         0x2C378u,
                         0x2C384u,
                         0x2C388u,
                         0x2C418u,
                         0x2C41Cu,
                         0x2C420u,
                         0x2C424u})
        set(reg, v++);
    hw_chip::reg_write(0xB62030, 0xAAAA0001u);
    hw_chip::reg_write(0xB62034, 0xAAAA0002u);
    const uint32_t m = pcie_log::mark();
    whal_oor_debug_dump(dev_);
    const auto t = pcie_log::find(m, k_timers);
    const auto c = pcie_log::find(m, k_counters);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(t[0].args, (words{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007}));
    EXPECT_EQ(c[0].args, (words{0x1008, 0x1009, 0x100A, 0x100B, 0xAAAA0001u, 0xAAAA0002u}));
    /* Above level 5 neither record is written. */
    cmnos_dbg_msg_threshold = 6;
    const uint32_t m2 = pcie_log::mark();
    whal_oor_debug_dump(dev_);
    EXPECT_TRUE(pcie_log::find(m2, k_timers).empty());
    EXPECT_TRUE(pcie_log::find(m2, k_counters).empty());
}

TEST_F(WhalBeaconLog, TheZtimerCheckLogsEachCounterBesideItsZtimerValue)
{
    set(MAC_TSF_BSS0, 0x77777777u);
    set(MAC_TSF_BSS1, 0x00100000u);
    set(MAC_TSF_BSS1 + 4, 3);
    set(MAC_TSF_GLOBAL, 0x00200000u);
    set(MAC_TSF_GLOBAL + 4, 4);
    const uint64_t synced = cmnos_time_us();
    whal_ztimer_tsf_sync(dev_);
    const uint32_t m = pcie_log::mark();
    whal_ztimer_unit_test(dev_);
    const uint64_t elapsed = cmnos_time_us() - synced;
    struct kase {
        const char *fmt;
        uint32_t reg;
    } const cases[] = {
        {"ztimer_unit_test tsf2_timer64 value from register is 0x%x and from ztimer is 0x%x", 0x00100000u},
        {"ztimer_unit_test tsf2_timer32 value from register is 0x%x and from ztimer is 0x%x", 0x00100000u},
        {"ztimer_unit_test global_count64 value from register is 0x%x and from ztimer is 0x%x", 0x00200000u},
    };
    for (const kase &k : cases) {
        SCOPED_TRACE(k.fmt);
        const auto l = pcie_log::find(m, k.fmt);
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(l[0].args.size(), 2u);
        EXPECT_EQ(l[0].args[0], k.reg) << "timer 1's and the global counter, not timer 0's";
        /* The counters stood still in the model while the ztimer ran on. */
        EXPECT_LE(l[0].args[1] - k.reg, elapsed + 1);
    }
}

}  // namespace
