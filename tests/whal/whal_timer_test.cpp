// The MAC's timers, watchdogs and hang thresholds: the enables by index
// and PMAC, the timer unit, arming and disarming the watchdog units (a
// watchdog the firmware did not arm is left alone), the fault and normal
// thresholds with their flags, the captures, the trace control, the DMA
// hang snapshot and the exit marker, once per image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_debug.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_timer.h"

namespace {

using hw_model::hw_write;
using ::testing::ExitedWithCode;
using whal_mac_test::MacFixture;

// Each test calls the timer, watchdog, hang or trace functions and compares the modelled registers
// and the log of register writes with fixed values. The log is cleared right before the step under
// test, so an empty or exact log proves that nothing else was written. The watchdog flags, the
// hang flags and dev->pmac_id are shared state that several functions consult, so the fixture puts
// them back around every case. The exit marker works once per process and is therefore tested in
// child processes.
class MacTimer : public MacFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first; the flags then start with no watchdog armed, hang flag a
        // set and b clear.
        MacFixture::SetUp();
        *whal_wdog_flags_get() = whal_wdog_flags{};
        *whal_hang_flags_get() = whal_hang_flags{1, 0};
    }
    void TearDown() override
    {
        *whal_wdog_flags_get() = whal_wdog_flags{};
        *whal_hang_flags_get() = whal_hang_flags{1, 0};
        // Some cases switch to MAC 1, and the next case expects MAC 0.
        dev->pmac_id = 0;
        MacFixture::TearDown();
    }
};

/* ---- timers ------------------------------------------------------------------------- */

TEST_F(MacTimer, EnablesAreBitSixOfEachTimersRegister)
{
    // The MAC number selects the register for some indices: host timer 9 has its MAC 1 register
    // 0x78 above that of MAC 0.
    struct row {
        const char *name;
        uint32_t (*get)(uint32_t, const whal_dev *);
        void (*set)(uint32_t, uint32_t, const whal_dev *);
        uint32_t index, pmac, reg;
    };
    const row rows[] = {
        {"host 0", whal_host_timer_get_enable, whal_host_timer_set_enable, 0, 0, 0xE5A388D0u},
        {"host 9 of MAC 0", whal_host_timer_get_enable, whal_host_timer_set_enable, 9, 0, 0xE5942010u},
        {"host 9 of MAC 1", whal_host_timer_get_enable, whal_host_timer_set_enable, 9, 1, 0xE5942088u},
        {"host 22", whal_host_timer_get_enable, whal_host_timer_set_enable, 22, 0, 0xE5A44A88u},
        {"firmware 2 of MAC 1", whal_fw_timer_get_enable, whal_fw_timer_set_enable, 2, 1, 0xE59421F0u},
        {"firmware 0", whal_fw_timer_get_enable, whal_fw_timer_set_enable, 0, 0, 0xE5A3C314u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dev->pmac_id = (uint8_t)r.pmac;
        // Sets every bit except bit 6 (0xFFFFFFBF), so a setter that disturbs a neighbouring bit
        // is caught.
        hwio_write(r.reg, 0xFFFFFF80u | 0x3Fu);
        const uint32_t before = hwio_read(r.reg); /* some are ring registers the model answers */
        EXPECT_EQ(r.get(r.index, dev), 0u);
        hw_model::write_log_clear();
        r.set(r.index, 1, dev);
        // Checks the writes to this register only, while the disable below must be the single
        // write anywhere.
        EXPECT_EQ(writes_to(r.reg), std::vector<uint32_t>{before | 1u << 6});
        EXPECT_EQ(r.get(r.index, dev), 1u);
        hw_model::write_log_clear();
        r.set(r.index, 0, dev);
        // The expected value is read back instead of computed, because the model may answer some
        // of these registers itself.
        EXPECT_EQ(writes(), (std::vector<hw_write>{{r.reg, hwio_read(r.reg)}}));
        EXPECT_EQ(r.get(r.index, dev), 0u);
    }
}

TEST_F(MacTimer, TimersWithoutARegisterReadZeroAndWriteNothing)
{
    struct row {
        const char *name;
        uint32_t (*get)(uint32_t, const whal_dev *);
        void (*set)(uint32_t, uint32_t, const whal_dev *);
        uint32_t index;
    };
    // The indices lie beside valid ones: 8 and 10 surround host timer 9, and 23 follows host timer
    // 22.
    const row rows[] = {
        {"host 7", whal_host_timer_get_enable, whal_host_timer_set_enable, 7},
        {"host 8", whal_host_timer_get_enable, whal_host_timer_set_enable, 8},
        {"host 10", whal_host_timer_get_enable, whal_host_timer_set_enable, 10},
        {"host 23", whal_host_timer_get_enable, whal_host_timer_set_enable, 23},
        {"firmware 4", whal_fw_timer_get_enable, whal_fw_timer_set_enable, 4},
        {"firmware 6", whal_fw_timer_get_enable, whal_fw_timer_set_enable, 6},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before the getter too, so a read that writes would also fail.
        hw_model::write_log_clear();
        EXPECT_EQ(r.get(r.index, dev), 0u);
        r.set(r.index, 1, dev);
        EXPECT_TRUE(writes().empty());
    }
    // The hardware timers take no device argument and so need their own check outside the table.
    EXPECT_EQ(whal_hw_timer_get_enable(4), 0u);
    whal_hw_timer_set_enable(4, 1);
    EXPECT_TRUE(writes().empty());
}

TEST_F(MacTimer, HardwareTimerTwoRecordsWhenItWasSet)
{
    const uint64_t before = cmnos_time_ms();
    whal_hw_timer_set_enable(2, 1);
    EXPECT_EQ(hwio_read(0xE59425B0u) >> 6 & 1u, 1u);
    // At least, not greater: both readings can fall in the same millisecond.
    EXPECT_GE(whal_hw_timer2_set_ms(), before);
    EXPECT_EQ(whal_hw_timer_get_enable(2), 1u);
}

TEST_F(MacTimer, TheTimerUnitAndItsConfigurationRegisters)
{
    whal_timer_unit_set(1, 1, dev);
    // Switching unit 1 on sets bits 0 and 8 together.
    EXPECT_EQ(reg(0xC6AC), 1u | 1u << 8);
    EXPECT_EQ(whal_timer_unit_get(1, dev), 1u);
    EXPECT_EQ(whal_timer_unit_get(0, dev), 0u);
    hw_model::write_log_clear();
    // Unit 2 has no enable here, so setting it is ignored and it reads back as off.
    whal_timer_unit_set(2, 1, dev);
    EXPECT_EQ(whal_timer_unit_get(2, dev), 0u);
    EXPECT_TRUE(writes().empty());

    whal_timer_unit_cfg_a(0, 1, 0x1234, 5, dev);
    // The value fills the low 16 bits, the flag is bit 16 and the last argument starts at bit 17:
    // 0x1234 | 0x10000 | 0xA0000 = 0xB1234.
    EXPECT_EQ(hwio_read(0xE5A30108u), 0x1234u | 1u << 16 | 5u << 17);
    whal_timer_unit_cfg_b(2, 0, 0xFFFF, 7, dev);
    // With the flag at 0, bit 16 stays clear between two full fields: 0xEFFFF.
    EXPECT_EQ(reg(0x310C), 0xFFFFu | 7u << 17);
    hw_model::write_log_clear();
    whal_timer_unit_cfg_a(3, 1, 1, 1, dev);
    EXPECT_TRUE(writes().empty());
}

/* ---- watchdogs ------------------------------------------------------------------------ */

TEST_F(MacTimer, ArmingSetsLimitControlEnableAndTheUnitsFlag)
{
    // A non-zero which selects watchdog A and zero selects B; each has its own enable, limit and
    // control offsets and its own flag byte, with one bit per unit.
    struct row {
        uint32_t unit, which, base, en, limit, ctrl;
        uint8_t flag_a, flag_b;
    };
    // Unit 2 lies in the MAC's register window, so its base is taken from win() and not from a
    // fixed address.
    const uint32_t u2 = win(0x3000);
    const row rows[] = {
        {0, 1, 0xE5A30000u, 0x154, 0x16C, 0x170, 1u << 0, 0},
        {1, 0, 0xE5900000u, 0x158, 0x15C, 0x160, 0, 1u << 1},
        {2, 1, u2, 0x154, 0x16C, 0x170, 1u << 2, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.unit);
        *whal_wdog_flags_get() = whal_wdog_flags{};
        whal_wdog_arm(dev, r.unit, r.which);
        EXPECT_EQ(hwio_read(r.base + r.limit), 0x140000u);
        EXPECT_EQ(hwio_read(r.base + r.ctrl), 16u);
        EXPECT_EQ(hwio_read(r.base + r.en) & 1u, 1u);
        EXPECT_EQ(r.which != 0 ? whal_wdog_get_a(r.unit, dev) : whal_wdog_get_b(r.unit, dev), 1u);
        // Both flag bytes are compared, so arming A must not mark B, nor the reverse.
        EXPECT_EQ(whal_wdog_flags_get()->armed_a, r.flag_a);
        EXPECT_EQ(whal_wdog_flags_get()->armed_b, r.flag_b);
    }
    EXPECT_EQ(whal_wdog_get_a(3, dev), 0u);
}

TEST_F(MacTimer, DisarmLeavesUnitZeroAndWatchdogsTheFirmwareDidNotArm)
{
    whal_wdog_arm(dev, 0, 1);
    // A return of 0 means that nothing was disarmed: unit 0 keeps running although the firmware
    // armed it.
    EXPECT_EQ(whal_wdog_disarm(dev, 0), 0u);
    EXPECT_EQ(whal_wdog_get_a(0, dev), 1u);
    EXPECT_EQ(whal_wdog_flags_get()->armed_a, 1u);

    /* The hardware shows unit 1's watchdog A enabled; the firmware never
     * armed it. */
    hwio_write(0xE5900154u, 1);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_wdog_disarm(dev, 1), 0u);
    EXPECT_EQ(whal_wdog_get_a(1, dev), 1u);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(whal_wdog_flags_get()->disarmed, 0u);

    whal_wdog_arm(dev, 2, 0);
    // Disarm is given only the unit, and it stops watchdog B because that is the one armed.
    EXPECT_EQ(whal_wdog_disarm(dev, 2), 1u);
    EXPECT_EQ(whal_wdog_get_b(2, dev), 0u);
    EXPECT_EQ(whal_wdog_flags_get()->disarmed, 1u);
}

/* ---- hang thresholds ------------------------------------------------------------------- */

TEST_F(MacTimer, BlockTwoAloneTakesItsFaultValueAndClearsFlagA)
{
    // The upper half is preset to show that the update keeps the bits outside its field.
    hwio_write(0xE5A340B0u, 0xFFFF0000u);
    hw_model::write_log_clear();
    whal_hang_fault_set(dev, 0x4);
    // The argument is a mask of blocks, 0x4 being block 2. The low half becomes 0x3000 | 0xD7A =
    // 0x3D7A in one write.
    EXPECT_EQ(writes(), (std::vector<hw_write>{{0xE5A340B0u, 0xFFFF0000u | 3u << 12 | 3450u}}));
    EXPECT_EQ(whal_hang_flags_get()->a, 0u);
    EXPECT_EQ(whal_hang_flags_get()->b, 0u);
    whal_hang_fault_restore(dev, 0x4);
    // 3616 is 0xE20 and fits the 12-bit field; the restore also sets flag a again.
    EXPECT_EQ(hwio_read(0xE5A340B0u) & 0xFFFu, 3616u);
    EXPECT_EQ(whal_hang_flags_get()->a, 1u);
}

TEST_F(MacTimer, ARestoreOfNoBlockWritesNothingAndKeepsBothFlags)
{
    // Block 5 raises flag b and leaves a alone, unlike block 2.
    whal_hang_fault_set(dev, 1u << 5);
    EXPECT_EQ(whal_hang_flags_get()->b, 1u);
    hw_model::write_log_clear();
    // An empty mask is no request to restore everything: even the flag raised above stays.
    whal_hang_fault_restore(dev, 0);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(whal_hang_flags_get()->a, 1u);
    EXPECT_EQ(whal_hang_flags_get()->b, 1u);
}

TEST_F(MacTimer, EveryBlocksFieldTakesItsFaultAndNormalValue)
{
    // fault and normal are given already shifted to the field's place in the register.
    struct row {
        uint32_t block, addr, mask, fault, normal;
    };
    const row rows[] = {
        {0, 0xE5A446F4u, 0xFFFF, 32, 20000},
        {3, 0xE5A38B18u, 0xFFFFFFFFu, 32, 65540000},
        {6, 0xE59445A0u, 0xFFFF0000u, 32u << 16, 24000u << 16},
        {8, 0xE594C008u, 0xFFFFFFFFu, 32, 20480},
        {10, win(0xF018), 0xFFFF, 32, 10000},
        {14, win(0x15438), 0x3FFFFF, 32, 0x20000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.block);
        hwio_write(r.addr, 0xA5A5A5A5u);
        whal_hang_fault_set(dev, 1u << r.block);
        // For block 6 the upper half changes and the lower stays: 0xA5A5A5A5 becomes 0x0020A5A5
        // for the fault and 0x5DC0A5A5 after the restore, 24000 being 0x5DC0.
        EXPECT_EQ(hwio_read(r.addr), (0xA5A5A5A5u & ~r.mask) | r.fault);
        whal_hang_fault_restore(dev, 1u << r.block);
        EXPECT_EQ(hwio_read(r.addr), (0xA5A5A5A5u & ~r.mask) | r.normal);
    }
    // Block 4 has a register per MAC, so the device's MAC number decides which one is written.
    dev->pmac_id = 1;
    whal_hang_fault_set(dev, 1u << 4);
    EXPECT_EQ(hwio_read(0xE5941F0Cu) & 0xFFFFu, 32u) << "MAC 1's register";
}

/* ---- captures, trace control and the rx debug bit ------------------------------------- */

TEST_F(MacTimer, CapturesKeepTheLowHalvesAndTheIndirectPairs)
{
    // The upper halves hold 0xABCD, which the capture must drop: 0xABCD0003 is kept as 3.
    for (uint32_t i = 0; i < 6; i++)
        hwio_write(0xE5A3F008u + 4 * i, 0xABCD0000u | i);
    whal_capture_regs_a();
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(whal_capture_a_get()[i], i);
    // These two data registers hold fixed values, so the test checks the selector sequence and the
    // storing of the pair, not different data for each selector.
    hwio_write(0xE5A3C434u, 0x11);
    hwio_write(0xE5A3C438u, 0x22);
    hw_model::write_log_clear();
    whal_capture_regs_b();
    // The selector is written before each pair is read, from 0 to 3 in order.
    EXPECT_EQ(writes_to(0xE5A3C430u), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(whal_capture_b_get()[3].selector, 3u);
    EXPECT_EQ(whal_capture_b_get()[3].first, 0x11u);
    EXPECT_EQ(whal_capture_b_get()[3].second, 0x22u);
}

TEST_F(MacTimer, TraceControlStartsStopsAndResetsTheTable)
{
    const uint32_t cmd = 0xE5F06000u; /* the tracer's mailbox command */
    whal_hw_trace_ctrl(3);
    EXPECT_TRUE(writes_to(cmd).empty()) << "nothing to stop";
    whal_hw_trace_ctrl(1);
    // A second start while the trace runs sends no further command.
    whal_hw_trace_ctrl(1);
    EXPECT_EQ(writes_to(cmd), (std::vector<uint32_t>{3u << 20}));
    EXPECT_EQ(whal_hw_trace_ctrl_state(), 1u);
    EXPECT_EQ(whal_hw_trace_state(), 1u);
    hw_model::write_log_clear();
    whal_hw_trace_ctrl(4);
    // The reset of a running trace sends the same command twice and leaves both states at 0.
    EXPECT_EQ(writes_to(cmd), (std::vector<uint32_t>{2u << 20, 2u << 20}));
    EXPECT_EQ(whal_hw_trace_ctrl_state(), 0u);
    EXPECT_EQ(whal_hw_trace_state(), 0u);
    EXPECT_EQ(whal_hw_trace_cfg_get()->count, 1u);
    // After the reset one entry counts as used, and entry 7 shows that the later ones are marked
    // free.
    EXPECT_EQ(whal_hw_trace_cfg_get()->entry[7].key_b, WHAL_HW_TRACE_KEY_FREE);
    EXPECT_EQ(whal_hw_trace_keys_get()[0], WHAL_HW_TRACE_KEY0);
    EXPECT_EQ(whal_hw_trace_keys_get()[15], WHAL_HW_TRACE_KEY_FREE);
    hw_model::write_log_clear();
    // With the trace stopped, neither 2 nor 5 writes a register.
    whal_hw_trace_ctrl(2);
    whal_hw_trace_ctrl(5);
    EXPECT_TRUE(writes().empty());

    whal_set_rx_dbg_bit(dev->regs, 1);
    EXPECT_EQ(field(0xC0BC, 26, 1), 1u);
}

/* ---- DMA hang snapshot ----------------------------------------------------------------- */

TEST_F(MacTimer, TheHangSnapshotTracesTheIdleStateQuiescesAndHalts)
{
    set_reg(0x9288, 0x2);       /* bit 0 clear: the MAC not idle */
    hwio_write(0xE5906020u, 1); /* DMAC 0 idle */
    hwio_write(0xE5909020u, 0x10);
    hwio_write(0xE59030A4u, 0x3F5);
    const uint32_t cnt = trace_cnt();
    // The snapshot number goes into the trace words and keeps counting within the process, so the
    // expected number is worked out before the call.
    const uint32_t n = whal_dmac_hang_snapshots() + 1;
    hw_model::write_log_clear();
    whal_dmac_hang_snapshot(6);
    // The low five bits of the running thread's id are part of the trace code, from bit 8 up.
    const uint32_t code = WHAL_DMAC_HANG_TRACE | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    const auto tr = traces(cnt, code, 5);
    ASSERT_EQ(tr.size(), 2u);
    // 0x15 matches the low five bits of the 0x3F5 set above, and the next words repeat the other
    // preset registers: 2, then 0, then 1 for the idle DMAC 0 and 0x10.
    EXPECT_EQ(tr[0], (std::vector<uint32_t>{2u | 0x15u << 11 | n << 16 | 4u, 2, 0, 1, 0x10}));
    EXPECT_EQ(tr[1], (std::vector<uint32_t>{2u | n << 16 | ((1u << 3) & 0x7F8u), 0, 0, 0, 0}));
    /* Tracer words: event 30, then the words of the MAC (kind 1), kind 2
     * and DMAC 1 (kinds 4 and 5), then event 30 with the quiesce result. */
    std::vector<uint32_t> fields;
    for (uint32_t w : writes_to(0xE5F06000u))
        fields.push_back(w >> 20 & 0x3Fu);
    EXPECT_EQ(fields, (std::vector<uint32_t>{30, 31, 31, 31, 31, 30}));
    // The quiesce engine is started exactly once for the snapshot.
    EXPECT_EQ(hw_quiesce::starts(hw_quiesce::engine::dmcmn), 1u);
    EXPECT_EQ(hwio_read(0xE5954D3Cu) & 1u, 1u);
    EXPECT_EQ(writes_to(0xE595544Cu), (std::vector<uint32_t>{1u << 17, 3u << 16, 3u << 16 | 2u, 3u << 16 | 3u}));
}

/* ---- the exit marker ------------------------------------------------------------------- */

/* Once per image life: each case runs in a fresh child. */
TEST_F(MacTimer, TheExitMarkerIsWrittenOnceAndNotWithoutAPhy)
{
    // The threadsafe style runs the test binary anew for each child, so no child inherits a marker
    // that was already written.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent cannot see the child's registers, so the child prints what it found and the
    // pattern checks that text. Two calls must leave one write.
    EXPECT_EXIT(
        {
            hw_model::write_log_clear();
            whal_pd_exit_marker();
            whal_pd_exit_marker();
            const auto w = writes_to(0xE5348020u);
            fprintf(stderr, "marks=%zu value=0x%x\n", w.size(), w.empty() ? 0u : w[0]);
            _exit(0);
        },
        ExitedWithCode(0),
        "^marks=1 value=0x1cafe\n$");
    // The first call finds no phy and writes nothing. The pointer is then put back, yet the second
    // call writes nothing either: the call without a phy has used up the one chance.
    EXPECT_EXIT(
        {
            whal_get_soc_ctx()[0].phy_ctx = nullptr;
            hw_model::write_log_clear();
            whal_pd_exit_marker();
            whal_get_soc_ctx()[0].phy_ctx = phyrf_GetPhyCtx(0);
            whal_pd_exit_marker();
            fprintf(stderr, "writes=%zu\n", writes().size());
            _exit(0);
        },
        ExitedWithCode(0),
        "^writes=0\n$");
}

}  // namespace
