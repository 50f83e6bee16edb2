// The stand-in guard every test executable carries: a test that leaves the
// clock switched (virtual or running) has it switched back once it ends, so
// the next test, in whatever order, starts on the clock it found.
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/stand_in_guard.h"

namespace {

TEST(StandInGuard, TheClockModeATestLeftIsSwitchedBackWhenItEnds)
{
    const ::testing::TestInfo &info = *::testing::UnitTest::GetInstance()->current_test_info();
    const bool found = kora_sim::virtual_clock();
    for (bool during : {true, false}) {
        kora_sim::set_virtual_clock(!during);
        test_support::stand_in_guard g;
        g.OnTestStart(info);
        kora_sim::set_virtual_clock(during);
        if (during)
            kora_sim::advance_ticks(kora_us_to_ticks(20000000));
        g.OnTestEnd(info);
        EXPECT_EQ(kora_sim::virtual_clock(), !during) << "a test that switched it " << (during ? "on" : "off");
    }
    kora_sim::set_virtual_clock(found);
}

}  // namespace
