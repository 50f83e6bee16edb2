/*
 * CPU profile: the slot's event selection in the PMU registers, the
 * counters and deltas a stop stores, and the report's two lines per slot.
 */
#include "platform/debug/cpu_prof.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/platform/debug/debugsvc_test_util.h"

using namespace debugsvc_test;

namespace {

// Lends its slot array to the profiler for one test. The profiler works on this memory directly,
// so TearDown must unregister it before the fixture goes away.
class CpuProf : public ::testing::Test {
protected:
    cpu_prof_slot slots_[CPU_PROF_SLOTS]{};
    bool was_virtual_ = false;

    void SetUp() override
    {
        // The clock mode is shared with other tests, so the earlier setting is kept and put back.
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        cpu_prof_register(slots_);
    }
    void TearDown() override
    {
        cpu_prof_register(nullptr);
        kora_pmu_enable(0);
        kora_sim::set_virtual_clock(was_virtual_);
    }
};

TEST_F(CpuProf, StartWritesTheSlotsEventWordsAndClearsTheRest)
{
    struct {
        uint32_t reg, before, after;
    } regs[] = {{5, 0, 0x02B30103}, {10, 0, 0x0658056C}, {11, 0x55, 0}, {12, 0x66, 0}, {4, 0x77, 0}};
    // Registers 11, 12 and 4 are given non-zero values first, since otherwise their clearing could
    // not be seen.
    for (const auto &r : regs)
        kora_pmu_cfg_write(r.reg, r.before);
    cpu_prof_start(0);
    for (const auto &r : regs)
        EXPECT_EQ(kora_pmu_cfg_read(r.reg), r.after) << r.reg;
    cpu_prof_start(31);
    EXPECT_EQ(kora_pmu_cfg_read(5), cpu_prof_evt_word(31, 0));
    EXPECT_EQ(kora_pmu_cfg_read(10), cpu_prof_evt_word(31, 1));
    cpu_prof_start(32); /* no such slot: nothing changes */
    EXPECT_EQ(kora_pmu_cfg_read(5), cpu_prof_evt_word(31, 0));
}

TEST_F(CpuProf, StopStoresCountersAndDeltas)
{
    cpu_prof_start(3);
    // With the virtual clock, the stored delta is exactly this advance.
    kora_sim::advance_ticks(19200);
    cpu_prof_stop();
    EXPECT_EQ(slots_[3].ticks, 19200u);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(slots_[3].ctr[i] >> 32, 0u) << "the 32-bit counter in the low word";
    EXPECT_EQ(slots_[0].ticks, 0u) << "other slots untouched";

    uint32_t mark = log_mark();
    cpu_prof_report();
    auto lines = logs_of(mark, "CPU_PROF:   timer_ticks = %lu, core_pcycles = %lu),");
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[3][0], 19200u);
    EXPECT_EQ(logs_of(mark, "CPU_PROF:   (counters = (%lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu),").size(), 32u);
}

TEST_F(CpuProf, WithoutSlotsStopAndReportDoNothing)
{
    cpu_prof_register(nullptr);
    cpu_prof_start(0);
    uint32_t mark = log_mark();
    cpu_prof_stop();
    cpu_prof_report();
    // An unchanged mark proves that neither call wrote a log record.
    EXPECT_EQ(log_mark(), mark);
}

}  // namespace
