/*
 * The model's TSF block: counters that follow the global TSF and their
 * loaded offsets, a load select that only 0 and 1 act on, read-only
 * counters and offsets in force, and next-TBTT targets that step by whole
 * periods.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hw/hw_mac_intr.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t W = hw_mac_tsf::MAC_WINDOW;

class HwMacTsf : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hw_mac_tsf::install()); }
    void TearDown() override
    {
        hw_mac_tsf::uninstall();
        hw_mac_xmit::reset();
    }
    static uint64_t read64(uint32_t off)
    {
        hw_mac_xmit::set_tsf_read_step(0);
        const uint32_t hi = hwio_read(W + off + 4);
        return (uint64_t)hi << 32 | hwio_read(W + off);
    }
};

TEST_F(HwMacTsf, OffsetLoadSelectsItsTsfAndShowsInForce)
{
    hwio_write(W + 0x17634, 0x00000010u);
    hwio_write(W + 0x17630, 0x00000000u);
    hwio_write(W + 0x17640, 2); /* no TSF 2: nothing loads */
    EXPECT_EQ(hw_mac_tsf::offset(0), 0u);
    hwio_write(W + 0x17640, 0);
    EXPECT_EQ(hw_mac_tsf::offset(0), 0x1000000000ull);
    EXPECT_EQ(read64(0x17668), 0x1000000000ull);
    EXPECT_EQ(read64(0x17670), 0u);
    const uint64_t g = hw_mac_xmit::global_tsf();
    const uint64_t t0 = read64(0x17650);
    EXPECT_GE(t0, g + 0x1000000000ull);
    EXPECT_LT(t0 - g - 0x1000000000ull, 1000000u);
    /* Counters and offsets in force ignore writes. */
    hwio_write(W + 0x17650, 0);
    hwio_write(W + 0x17668, 0);
    EXPECT_GE(read64(0x17650), t0);
    EXPECT_EQ(read64(0x17668), 0x1000000000ull);
}

TEST_F(HwMacTsf, NextTbttStepsPastTheTsfByWholePeriods)
{
    hw_mac_tsf::set_tsf(1, 5000000);
    hwio_write(W + 0x175EC, 1000000);
    hwio_write(W + 0x175F0, 0);
    hwio_write(W + 0x175F4, 300000);
    hwio_write(W + 0x175F8, 0);
    const uint64_t next = read64(0x175EC);
    EXPECT_EQ((next - 1000000) % 300000, 0u);
    EXPECT_GT(next, 5000000u);
    EXPECT_LE(next, read64(0x17658) + 300000);
    /* A zero period leaves the target in the past. */
    hwio_write(W + 0x175F4, 0);
    hwio_write(W + 0x175EC, 7);
    EXPECT_EQ(read64(0x175EC), 7u);
}

/*
 * The SWBA timer on the virtual clock: an alert when the bound TSF reaches
 * SWBA next, one per period, HWMLO status bit 0 raised each time; nothing
 * while it is disabled; a zero period fires once; binding to TBTT 1 follows
 * TSF 1.
 */
class HwMacSwba : public HwMacTsf {
protected:
    bool was_virtual_ = false;
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        ASSERT_TRUE(hw_model::mac_intr_install(0, 200));
        HwMacTsf::SetUp();
        hw_mac_tsf::swba_timeline_clear();
        ack();
    }
    void TearDown() override
    {
        HwMacTsf::TearDown();
        hw_model::mac_intr_remove(0);
        kora_sim::set_virtual_clock(was_virtual_);
    }
    static void write64(uint32_t off, uint64_t v)
    {
        hwio_write(W + off, (uint32_t)v);
        hwio_write(W + off + 4, (uint32_t)(v >> 32));
    }
    /* Programs the timer on TSF id: SWBA next, period, binding, enable. */
    static void program(uint32_t id, uint64_t next, uint64_t period)
    {
        hwio_write(W + 0x1762C, 0);
        write64(0x175BC, next);
        write64(0x175C4, period);
        hwio_write(W + 0x17644, id == 1 ? 2u : 0u);
        hwio_write(W + 0x1762C, 1u << 1);
    }
    static void advance_us(uint64_t us) { kora_sim::advance_ticks(kora_us_to_ticks(us)); }
    /* The timeline once it holds n alerts (or after two seconds). */
    static std::vector<hw_mac_tsf::swba_alert> alerts(size_t n)
    {
        for (int i = 0; i < 2000 && hw_mac_tsf::swba_timeline().size() < n; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return hw_mac_tsf::swba_timeline();
    }
    /* Alerts after the model had time to fire ones it should not. */
    static size_t settled()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return hw_mac_tsf::swba_timeline().size();
    }
    static uint32_t hwmlo() { return hw_model::peek(hw_model::mac_intr_blk_status(0, 20)); }
    static void ack() { hwio_write(hw_model::mac_intr_blk_status(0, 20), 1); }
};

TEST_F(HwMacSwba, FiresOncePerPeriodWhenTheBoundTsfReachesSwbaNext)
{
    hw_mac_tsf::set_tsf(0, 1000000);
    program(0, 1100000, 204800);
    advance_us(99000);
    EXPECT_EQ(settled(), 0u);
    EXPECT_EQ(hwmlo() & 1u, 0u);
    for (uint64_t k = 0; k < 3; k++) {
        advance_us(k == 0 ? 1000 : 204800);
        auto t = alerts(k + 1);
        ASSERT_EQ(t.size(), k + 1) << k;
        EXPECT_EQ(t.back(), (hw_mac_tsf::swba_alert{1100000 + 204800 * k, 0}));
        EXPECT_EQ(hwmlo() & 1u, 1u);
        ack();
        EXPECT_EQ(settled(), k + 1) << "one alert per period";
    }
    /* SWBA next stepped on by the period. */
    EXPECT_EQ(read64(0x175BC), 1100000u + 3 * 204800u);
    /* A clock that jumps three periods gives one alert, at the last one due. */
    advance_us(3 * 204800);
    auto t = alerts(4);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t.back().tsf, 1100000u + 5 * 204800u);
    ack();
    /* Disabled: nothing fires. */
    hwio_write(W + 0x1762C, 0);
    advance_us(5 * 204800);
    EXPECT_EQ(settled(), 4u);
    EXPECT_EQ(hwmlo() & 1u, 0u);
}

TEST_F(HwMacSwba, AZeroPeriodFiresOnceAndTbttOneFollowsTsfOne)
{
    hw_mac_tsf::set_tsf(0, 0);
    hw_mac_tsf::set_tsf(1, 5000000);
    program(1, 5010000, 0);
    advance_us(9995);
    EXPECT_EQ(settled(), 0u) << "TSF 1 has not reached SWBA next";
    advance_us(5);
    auto t = alerts(1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].tsf, 5010000u);
    ack();
    advance_us(1000000);
    EXPECT_EQ(settled(), 1u) << "a zero period fires once";
    /* Programmed again, it fires again. */
    program(1, hw_mac_tsf::tsf(1) + 100, 0);
    advance_us(100);
    EXPECT_EQ(alerts(2).size(), 2u);
}

/* On the running clock the SWBA thread sleeps until the alert is due: it
 * starts its kernel timer once per look at the clock (each register write
 * of the programming wakes it for one), never over and over while it
 * waits. */
class HwMacSwbaRunningClock : public HwMacSwba {
protected:
    void SetUp() override
    {
        HwMacSwba::SetUp();
        kora_sim::set_virtual_clock(false);
    }
};

TEST_F(HwMacSwbaRunningClock, WaitingForAnAlertStartsTheTimerOncePerLookNotInASpin)
{
    hw_mac_tsf::set_tsf(0, 0);
    const uint64_t before = hw_mac_tsf::swba_timer_starts();
    program(0, hw_mac_tsf::tsf(0) + 200000, 0);
    for (int i = 0; i < 10000 && hw_mac_tsf::swba_timeline().empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(hw_mac_tsf::swba_timeline().size(), 1u);
    /* At most one start per register write of the programming and one per
     * wake of the timer. */
    EXPECT_LE(hw_mac_tsf::swba_timer_starts() - before, 16u);
}

}  // namespace
