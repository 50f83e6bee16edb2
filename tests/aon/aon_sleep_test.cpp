// The sleep manager on the core's idle thread: the solver's choice from
// the next hard deadline (the chip's deadline source), and deep sleep
// enabled only while the MHI clients are disabled (the link asleep in M2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/aon_mhi.h"

using aon_test::aon_mhi;

namespace {

// One idle cycle with the deadline at now + ahead (ticks of the system
// timer); the lines it logged.
std::vector<std::string> cycle(aon_mhi &chip, int64_t ahead)
{
    uint64_t now = chip.core().now_us();
    uint64_t deadline = static_cast<uint64_t>(static_cast<int64_t>(now) + ahead);
    hw_chip::reg_write(hw_aon::DEADLINE_LO, static_cast<uint32_t>(deadline));
    hw_chip::reg_write(hw_aon::DEADLINE_LO + 4, static_cast<uint32_t>(deadline >> 32));
    size_t from = chip.core().logs().size();
    EXPECT_TRUE(chip.core().advance_us(0));
    std::vector<std::string> out;
    auto l = chip.lines();
    for (size_t i = from; i < l.size(); i++)
        out.push_back(l[i]);
    return out;
}

bool has(const std::vector<std::string> &l, const std::string &t)
{
    return std::find(l.begin(), l.end(), t) != l.end();
}

// M0 -> M1 -> M2, then link inactivity in M2: sleep mode 1, clients off.
void link_asleep(aon_mhi &chip)
{
    ASSERT_TRUE(chip.link_inactive());
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M2));
    ASSERT_EQ(chip.state(), hw_chip::MHI_STATE_M2) << chip.dump();
    ASSERT_TRUE(chip.link_inactive());
    ASSERT_TRUE(chip.has("link_inact_intr_received")) << chip.dump();
    ASSERT_TRUE(chip.has("mhi_clients_disable : deep sleep vote TRUE 1")) << chip.dump();
}

}  // namespace

TEST(AonSleep, DeepSleepIsChosenOnlyWhileTheMhiClientsAreDisabled)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    auto l = cycle(chip, 600);
    EXPECT_TRUE(has(l, "Solver : mode chosen (Mode: Light Sleep)")) << chip.dump();
    EXPECT_FALSE(has(l, " Mode skipped (Name: Deep Sleep) (Reason: Close to threshold)")) << "deep sleep disabled";

    link_asleep(chip);
    l = cycle(chip, 600);
    EXPECT_TRUE(has(l, "nSleep cycle start"));
    EXPECT_TRUE(has(l, " Simple Solver"));
    EXPECT_TRUE(has(l, "Solver : mode chosen (Mode: Deep Sleep)")) << chip.dump();
    EXPECT_TRUE(has(l, "nSleepTarget_setRpmHandshake 1")) << "deep sleep's entry";

    l = cycle(chip, 500);
    EXPECT_TRUE(has(l, "nSleepTarget_setRpmHandshake 0")) << "the previous deep sleep left on wake-up";
    EXPECT_TRUE(has(l, " Mode skipped (Name: Deep Sleep) (Reason: Close to threshold)")) << chip.dump();
    EXPECT_TRUE(has(l, "Solver : mode chosen (Mode: Light Sleep)"));

    ASSERT_TRUE(chip.core().advance_us(1000));
    l = cycle(chip, -1);
    EXPECT_FALSE(has(l, "Solver : mode chosen (Mode: Light Sleep)")) << chip.dump();
    EXPECT_FALSE(has(l, "Solver : mode chosen (Mode: Deep Sleep)"));
    bool bypass = false;
    for (const auto &t : l)
        bypass |= t.rfind(" Solver bypass (Hard Deadline in past: 0x", 0) == 0;
    EXPECT_TRUE(bypass) << chip.dump();

    // Link activity wakes the link: the clients are enabled, deep sleep
    // voted out.
    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_CLKREQ, 0));
    EXPECT_TRUE(chip.in_order({"link_act_event_received", "mhi_clients_enable : deep sleep vote FALSE"}))
        << chip.dump();
    l = cycle(chip, 600);
    EXPECT_TRUE(has(l, "Solver : mode chosen (Mode: Light Sleep)")) << chip.dump();
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonSleep, WithoutADeadlineSourceTheNextTimerIsTheDeadline)
{
    aon_mhi chip;
    hw_chip::mhi_host_cfg cfg;
    cfg.moderation_ms[0] = 7;
    ASSERT_TRUE(chip.boot(cfg));
    hw_chip::mhi_host_put_command(0, 1);
    size_t from = chip.core().logs().size();
    // The moderation timer is the next expiry, 7 ms away.
    ASSERT_TRUE(
        chip.core().mhi_write(hw_aon::MHI_CRDB + 4, static_cast<uint32_t>(hw_chip::MHI_HOST_CMD_RING >> 32), false));
    uint64_t now = chip.core().now_us();
    ASSERT_TRUE(chip.core().mhi_write(hw_aon::MHI_CRDB, static_cast<uint32_t>(hw_chip::MHI_HOST_CMD_RING + 16)));
    char want[96];
    std::snprintf(want,
                  sizeof want,
                  " nSleepos_getSolverInput : ( wakeupDeadline : 0x%llx)",
                  static_cast<unsigned long long>(now + 7000));
    bool found = false;
    auto all = chip.lines();
    for (size_t i = from; i < all.size(); i++)
        found |= all[i] == want;
    EXPECT_TRUE(found) << want << "\n" << chip.dump();
}
