// The MAC's TSF counters and beacon timers against the chip model: stable
// 64-bit reads across a carry, which counter each read takes, the timer
// start's steps and enables, the wait-beacon writes, the RSSI rounding, the
// ids that are ignored and the ones that stop the image.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include <vector>

#include "pcie_radio/whal/whal_beacon.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

struct WhalBeacon : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_beacon_state_alloc();
        for (uint32_t r : {0x2C3D4u, 0x2C3ECu, 0x2A150u, 0xC080u})
            hw_chip::reg_write(MAC_WINDOW + r, 0);
        hw_model::write_log_clear();
    }
    static uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
    whal_dev *dev_ = nullptr;
};

TEST_F(WhalBeacon, StableReadsTakeTheNextRoundAcrossACarry)
{
    struct kase {
        const char *what;
        uint32_t low_reg;
        uint64_t (*read)(whal_dev *);
    };
    const kase cases[] = {
        {"BSS timer 0", 0x2C3F8, [](whal_dev *d) { return whal_read_bss_tsf64(d, 0); }},
        {"BSS timer 1", 0x2C400, [](whal_dev *d) { return whal_read_bss_tsf64(d, 1); }},
        {"another id reads timer 0", 0x2C3F8, [](whal_dev *d) { return whal_read_bss_tsf64(d, 9); }},
        {"global TSF", 0x2C408, [](whal_dev *d) { return whal_read_global_tsf64(d); }},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t r : {0x2C3F8u, 0x2C400u, 0x2C408u})
            hw_chip::mac_tsf_set(r, 0x1111111111111111ull * (r & 0xF));
        hw_chip::mac_tsf_set(c.low_reg, 0x00000007FFFFFFF0ull);
        EXPECT_EQ(c.read(dev_), 0x00000007FFFFFFF0ull);
        hw_chip::mac_tsf_wrap_next(c.low_reg);
        EXPECT_EQ(c.read(dev_), 0x0000000800000000ull | hw_chip::MAC_TSF_WRAP_LOW)
            << "the torn round (high 7, low 5) is not returned";
    }
}

TEST_F(WhalBeacon, ACounterWhoseHighWordNeverHoldsStillEndsTheReadAnyway)
{
    struct kase {
        const char *what;
        uint32_t low_reg;
        uint64_t (*read)(whal_dev *);
    };
    const kase cases[] = {
        {"BSS timer 0", 0x2C3F8, [](whal_dev *d) { return whal_read_bss_tsf64(d, 0); }},
        {"BSS timer 1", 0x2C400, [](whal_dev *d) { return whal_read_bss_tsf64(d, 1); }},
        {"global TSF", 0x2C408, [](whal_dev *d) { return whal_read_global_tsf64(d); }},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::mac_tsf_set(c.low_reg, 0x0000010000000123ull);
        hw_chip::mac_tsf_broken(c.low_reg, true);
        const uint64_t v = c.read(dev_);
        hw_chip::mac_tsf_broken(c.low_reg, false);
        EXPECT_EQ(v & 0xFFFFFFFFu, 0x123u);
        EXPECT_GT(v >> 32, 0x100u) << "a high word as it read";
        EXPECT_LT(v >> 32, 0x100u + 0x100u) << "after a bounded number of rounds";
        hw_chip::mac_tsf_set(c.low_reg, 0x0000020000000456ull);
        EXPECT_EQ(c.read(dev_), 0x0000020000000456ull) << "a counter again reads exactly";
    }
}

TEST_F(WhalBeacon, RunningCountersMoveWithTheClockBetweenReads)
{
    struct kase {
        const char *what;
        uint32_t low_reg;
        uint64_t (*read)(whal_dev *);
        uint64_t set_reads; /* what the counter set reads through the call */
    };
    const kase cases[] = {
        {"BSS timer 1", 0x2C400, [](whal_dev *d) { return whal_read_bss_tsf64(d, 1); }, 0x00000003FFFF0000ull},
        {"32-bit TSF", 0x2C400, [](whal_dev *d) { return uint64_t{whal_get_tsf32(d, 0)}; }, 0xFFFF0000ull},
        {"global TSF", 0x2C408, [](whal_dev *d) { return whal_read_global_tsf64(d); }, 0x00000003FFFF0000ull},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::mac_tsf_set(c.low_reg, 0x00000003FFFF0000ull);
        hw_chip::mac_tsf_run(c.low_reg, true);
        const uint64_t a = c.read(dev_);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const uint64_t b = c.read(dev_);
        hw_chip::mac_tsf_run(c.low_reg, false);
        const uint64_t frozen = c.read(dev_);
        EXPECT_GE(a, c.set_reads);
        EXPECT_LT(a - c.set_reads, 1000000u);
        EXPECT_GE(b - a, 3000u) << "microseconds of the clock";
        EXPECT_LT(b - a, 1000000u);
        EXPECT_GE(frozen, b);
        EXPECT_EQ(c.read(dev_), frozen) << "a stopped counter holds";
    }
}

TEST_F(WhalBeacon, ThirtyTwoBitReadAndGlobalTimerTakeTheirCounters)
{
    hw_chip::mac_tsf_set(0x2C3F8, 0xA0000000Aull);
    hw_chip::mac_tsf_set(0x2C400, 0xB0000000Bull);
    hw_chip::mac_tsf_set(0x2C408, 0xC0000000Cull);
    EXPECT_EQ(whal_get_tsf32(dev_, 0), 0xBu) << "selector 0: BSS timer 1";
    EXPECT_EQ(whal_get_tsf32(dev_, 1), 0xCu);
    EXPECT_EQ(whal_get_tsf32(dev_, 2), 0xBu);
    hw_chip::reg_write(0xB62030, 0x12345678);
    hw_chip::reg_write(0xB62034, 0x9);
    EXPECT_EQ(whal_global_timer64_read_once(), 0x912345678ull);
}

TEST_F(WhalBeacon, TimerStartRunsItsStepsInOrder)
{
    hw_chip::reg_write(MAC_WINDOW + 0x2C3D4, MAC_TBTT_CTRL_T0 | MAC_TBTT_CTRL_B11 | 0x300u);
    const whal_beacon_timers t{0x00000010, 0x2, 102400, 0, 0x20, 0};
    whal_beacon_set_timers(dev_, 1, &t);
    words order;
    for (const hw_model::hw_write &w : hw_model::write_log())
        order.push_back(w.addr - dev_->base);
    const words expect = {0x2C3D4,
                          0x2C3EC,
                          0x2C364,
                          0x2C368,
                          0x2C394,
                          0x2C398,
                          0x2C39C,
                          0x2C3A0,
                          0x2C36C,
                          0x2C370,
                          0x2A150,
                          0x2A150,
                          0x2A150,
                          0x2C3D4,
                          0x2C3D4};
    EXPECT_EQ(order, expect);
    /* Lead-time timer: next TBTT less the lead, borrowing from the high word. */
    EXPECT_EQ(mac(0x2C364), 0xFFFFFFF0u);
    EXPECT_EQ(mac(0x2C368), 0x1u);
    EXPECT_EQ(mac(0x2C3EC), 2u);
    const uint32_t ctrl = mac(0x2C3D4);
    EXPECT_EQ(ctrl & (MAC_TBTT_CTRL_T0 | MAC_TBTT_CTRL_T1 | MAC_TBTT_CTRL_COMMON),
              MAC_TBTT_CTRL_T0 | MAC_TBTT_CTRL_T1 | MAC_TBTT_CTRL_COMMON)
        << "timer 0's enable stays";
    EXPECT_EQ(ctrl & MAC_TBTT_CTRL_B11, 0u);
    EXPECT_EQ(ctrl >> 12, 100u);
    EXPECT_EQ(ctrl & 0x700u, 0x300u);
    EXPECT_EQ(pcie_mac::writes_to(0x2A150), (words{3u << 21, 0, 2u << 21}));
    EXPECT_EQ(whal_read_next_tbtt64(dev_, 1), 0x200000010ull);
    EXPECT_EQ(whal_read_next_tbtt64(dev_, 2), 0u);
    EXPECT_EQ(whal_beacon_state_get()->period[1], 102400u);
}

TEST_F(WhalBeacon, DisableClearsTheCommonEnableStopDoesNot)
{
    struct kase {
        const char *what;
        void (*op)(whal_dev *, uint32_t);
        uint32_t id, left;
    };
    const uint32_t all = MAC_TBTT_CTRL_T0 | MAC_TBTT_CTRL_T1 | MAC_TBTT_CTRL_COMMON;
    const kase cases[] = {
        {"disable 0", whal_beacon_disable_timer, 0, MAC_TBTT_CTRL_T1},
        {"disable 1", whal_beacon_disable_timer, 1, MAC_TBTT_CTRL_T0},
        {"stop 0", whal_beacon_stop_timer, 0, MAC_TBTT_CTRL_T1 | MAC_TBTT_CTRL_COMMON},
        {"stop 1", whal_beacon_stop_timer, 1, MAC_TBTT_CTRL_T0 | MAC_TBTT_CTRL_COMMON},
        {"disable 2 ignored", whal_beacon_disable_timer, 2, all | MAC_TBTT_CTRL_B11},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::reg_write(MAC_WINDOW + 0x2C3D4, all | MAC_TBTT_CTRL_B11);
        c.op(dev_, c.id);
        EXPECT_EQ(mac(0x2C3D4), c.left);
    }
}

TEST_F(WhalBeacon, WaitStatusIsWrittenThreeTimesKeepingOtherBits)
{
    hw_chip::reg_write(MAC_WINDOW + 0x2A150, 0xF01C0001u | 1u << 21);
    whalSetCoexWaitBeaconStatus(dev_, 1, 1);
    const uint32_t kept = 0x00100001u; /* bits 0 and 20; 18, 19, 28-31 cleared */
    EXPECT_EQ(pcie_mac::writes_to(0x2A150), (words{kept | 3u << 21, kept, kept | 3u << 21}));
    EXPECT_EQ(whal_beacon_state_get()->wait_status, 3u);
    hw_model::write_log_clear();
    whalSetCoexWaitBeaconStatus(dev_, 0, 0);
    EXPECT_EQ(pcie_mac::writes_to(0x2A150).back(), kept | 2u << 21);
}

TEST_F(WhalBeacon, RssiFieldsRoundAndWriteTheirOwnBits)
{
    struct kase {
        uint32_t reg, bss;
        int8_t rssi;
    };
    const kase cases[] = {
        {0x008, 0, 1},
        {0x007, 0, 0},
        {0x0F8, 0, 16},
        {0x0080000, 1, 1},
        {0x0070000, 1, 0},
        {0xFFFFFFFF, 2, 0},
        {0xFFFFFFFF, 7, 0},
    };
    for (const kase &c : cases) {
        hw_chip::reg_write(MAC_WINDOW + 0xC080, c.reg);
        EXPECT_EQ(whal_get_beacon_rssi_by_id(dev_, c.bss), c.rssi) << std::hex << c.reg << " bss " << c.bss;
    }
    hw_chip::reg_write(MAC_WINDOW + 0xC080, 0xFFFFFFFFu);
    whalSetBRssi(dev_, 0, 0x12);
    EXPECT_EQ(mac(0xC080), 0x0FFF0120u);
    hw_chip::reg_write(MAC_WINDOW + 0xC080, 0xFFFFFFFFu);
    whalSetBRssi(dev_, 1, 0x34);
    EXPECT_EQ(mac(0xC080), 0x03400FFFu);
}

TEST_F(WhalBeacon, InvalidIdsAreIgnored)
{
    const whal_beacon_timers t{1, 1, 1, 1, 0, 0};
    whal_beacon_set_timers(dev_, 2, &t);
    whal_set_tsf_offset(dev_, 2, 1, 1);
    whal_beacon_stop_timer(dev_, 5);
    EXPECT_FALSE(pcie_mac::wrote_window());
    whal_set_tsf_offset(dev_, 1, 0xAA, 0xBB);
    words order;
    for (const hw_model::hw_write &w : hw_model::write_log())
        order.push_back(w.addr - dev_->base);
    EXPECT_EQ(order, (words{0x2C3E4, 0x2C3E0, 0x2C3E8}));
    EXPECT_EQ(mac(0x2C3E8), 1u);
}

TEST(WhalBeaconStop, BadWaitStatusOrRssiIdStopsTheImage)
{
    struct kase {
        const char *what, *function;
        void (*body)(whal_dev *);
    };
    const kase cases[] = {
        {"wait id 2", "whalSetCoexWaitBeaconStatus", [](whal_dev *d) { whalSetCoexWaitBeaconStatus(d, 2, 0); }},
        {"wait status 2", "whalSetCoexWaitBeaconStatus", [](whal_dev *d) { whalSetCoexWaitBeaconStatus(d, 0, 2); }},
        {"rssi bss 2", "whalSetBRssi", [](whal_dev *d) { whalSetBRssi(d, 2, 1); }},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                whal_dev *d = pcie_mac::fresh_mac0();
                pcie_assert::print_on_assert();
                c.body(d);
            },
            "assert message: Asserted in whal_beacon:" + std::string(c.function) + ":");
    }
}

}  // namespace
