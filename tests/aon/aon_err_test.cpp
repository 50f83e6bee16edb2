// The always-on core's error path driven through the chip: crash commands,
// the watchdog, the SOL line, bus time-outs and NoC errors, the final
// wait's results and the error record the dump collector reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/aon_chip.h"

using aon_test::aon_chip;

namespace {

// The type sits in bits 0 to 5 and the delay in milliseconds from bit 6 up, so a type must stay
// below 64 or it runs into the delay. cmd(9, 20) is 9 | 1280 = 0x509.
uint32_t cmd(uint32_t type, uint32_t delay_ms) { return type | delay_ms << 6; }

// Both ends of the window count. A kick register that was not written in the window, or not at
// all, gives false.
bool kicked_between(const hw_aon::core &c, uint64_t from, uint64_t to)
{
    for (const auto &w : c.writes_to(hw_aon::WDOG_KICK))
        if (w.time_us >= from && w.time_us <= to)
            return true;
    return false;
}

}  // namespace

TEST(AonErr, CrashCommandsStopTheCoreAsTheirTypeSays)
{
    struct row {
        const char *what;
        uint32_t word;
        const char *fatal;  // the error path's text, or null: the core goes on
    };
    // The second row sets bits 22 to 31, above a 16-bit delay that starts at bit 6. Were they
    // taken as part of the delay, the crash would not start at t0. A row without a text must leave
    // the core running and silent.
    const row rows[] = {
        {"type 9 at once", cmd(9, 0), "Error fatal injection RISCV 1"},
        {"bits above the delay are ignored", 0xFFC00000u | cmd(9, 0), "Error fatal injection RISCV 1"},
        {"type 12 does nothing", cmd(12, 0), nullptr},
        {"type 63 does nothing", cmd(63, 0xFFFF), nullptr},
        {"type 0 does nothing", 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        size_t logs_before = chip.core().logs().size();
        uint64_t t0 = chip.core().now_us();
        chip.core().crash_command(r.word);
        if (r.fatal != nullptr) {
            auto code = chip.wait_end();
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code, 3);
            EXPECT_TRUE(chip.has(r.fatal)) << chip.dump();
            auto rec = chip.error_record();
            EXPECT_EQ(rec.start_us, t0) << "at once";
            EXPECT_EQ(rec.file, "err_inject.cpp");
            EXPECT_EQ(rec.param[0], 1u);
            continue;
        }
        // The largest delay, 0xFFFF ms, is 65.535 s. 70 s of the core's time is past it, so a
        // crash that was merely postponed would show here.
        ASSERT_TRUE(chip.core().advance_us(70000000)) << "a delayed command of any length has passed";
        EXPECT_FALSE(chip.core().ended()) << chip.dump();
        EXPECT_TRUE(chip.core().writes_to(hw_aon::ERR_START).empty());
        for (const auto &l : chip.activity(logs_before))
            ADD_FAILURE() << "unexpected: " << l;
    }
}

TEST(AonErr, ADelayedCrashRunsWhenItsTimerExpires)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    uint64_t t0 = chip.core().now_us();
    ASSERT_TRUE(chip.core().crash_command(cmd(9, 20)));
    // 19 ms stop short of the 20 ms delay and the 2 ms that follow cross it. That second advance
    // is not asserted, as the core ends on the way.
    ASSERT_TRUE(chip.core().advance_us(19000));
    EXPECT_FALSE(chip.core().ended());
    chip.core().advance_us(2000);
    ASSERT_TRUE(chip.wait_end().has_value());
    EXPECT_TRUE(chip.has("Error fatal injection RISCV 1"));
    EXPECT_EQ(chip.error_record().start_us, t0 + 20000);
}

TEST(AonErr, WatchdogFinalStageByCommandKicksAroundTheBitWithoutTheErrorPath)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // Writes made during start are left out by this index, so the sequence below is the command's
    // own.
    size_t before = chip.core().writes().size();
    ASSERT_TRUE(chip.core().crash_command(cmd(10, 0)));
    auto all = chip.core().writes();
    std::vector<std::pair<uint32_t, uint32_t>> seq;
    for (size_t i = before; i < all.size(); i++)
        seq.emplace_back(all[i].offset, all[i].value);
    // The whole sequence is compared, so an extra write, a missing one or another order fails.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {hw_aon::WDOG_KICK, 1}, {hw_aon::WDOG_CTL, 3}, {hw_aon::WDOG_KICK, 1}};
    EXPECT_EQ(seq, want);
    EXPECT_TRUE(chip.core().writes_to(hw_aon::ERR_START).empty());
}

TEST(AonErr, AnEnvironmentCallEndsInTheExceptionHandler)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // The core may end while the command is still being handled, so an ended core counts as well
    // as an accepted command.
    ASSERT_TRUE(chip.core().crash_command(cmd(11, 0)) || chip.core().ended());
    ASSERT_TRUE(chip.wait_end().has_value());
    auto rec = chip.error_record();
    EXPECT_EQ(rec.msg, "EXCEPTION:tid=%x:PC=%x");
    EXPECT_NE(rec.flags & 4u, 0u) << "marked as an exception";
    EXPECT_EQ(rec.param[0], 3u) << "err_inject_task, the third thread (after main_task and MHI CORE)";
    char want[64];
    // The program counter is not a fixed number here, so the expected text is built from the
    // record's second parameter. 19 characters, up to eight hex digits and the terminator need at
    // most 28 of the 64 bytes.
    std::snprintf(want, sizeof want, "EXCEPTION:tid=3:PC=%x", rec.param[1]);
    EXPECT_TRUE(chip.has(want)) << chip.dump();
    EXPECT_EQ(rec.pc, rec.param[1]);
    EXPECT_GE(rec.pc, 0x400000u) << "an address of the program's text";
}

TEST(AonErr, L1SubstateExitIsFatalOnceAfterTheDebugCommand)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // Without the command an L1-substate exit goes through.
    ASSERT_TRUE(chip.core().raise_irq(hw_aon::IRQ_PCIE_L1SS_WAKE));
    EXPECT_FALSE(chip.core().ended());
    ASSERT_TRUE(chip.core().crash_command(cmd(14, 0)));
    EXPECT_FALSE(chip.core().ended()) << "the command only arms the next exit";
    chip.core().raise_irq(hw_aon::IRQ_PCIE_L1SS_WAKE);
    ASSERT_TRUE(chip.wait_end().has_value());
    EXPECT_TRUE(chip.has("pcie_exit_l1ss_sleep: Fatal error for debug purpose")) << chip.dump();
}

TEST(AonErr, TheFinalWaitEndsAsTheChipAnswers)
{
    // 3: the dump collector completes at once; 4: nobody answers, about one
    // second of the core's clock; 1: the SOL line fired.
    {
        aon_chip chip;
        hw_aon::options opt;
        // The option has to be passed to start. With it off the dump is not completed, and the
        // wait runs to its end instead of giving 3.
        opt.complete_dump = false;
        ASSERT_TRUE(chip.start(opt));
        chip.core().crash_command(cmd(9, 0));
        auto code = chip.wait_end();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 4);
        EXPECT_EQ(chip.core().exit_status(), 4u);
        auto rec = chip.error_record();
        EXPECT_GE(rec.end_us - rec.start_us, 990000u);
        EXPECT_LE(rec.end_us - rec.start_us, 1010000u);
        // The wait kicks the watchdog every 1000 polls and bites at its end.
        EXPECT_TRUE(kicked_between(chip.core(), rec.start_us + 400000, rec.start_us + 600000));
        // The last control write is what counts; 3 is the value the type 10 command writes too.
        // back() needs a non-empty list, hence the assertion before it.
        auto ctl = chip.core().writes_to(hw_aon::WDOG_CTL);
        ASSERT_FALSE(ctl.empty());
        EXPECT_EQ(ctl.back().value, 3u);
    }
    {
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        uint64_t t0 = chip.core().now_us();
        // The line is active low: driving it to 0 fires the handler. t0 is read before, and the
        // error path has to start in that same microsecond.
        chip.core().set_gpio(hw_aon::GPIO_SOL, 0);
        auto code = chip.wait_end();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 1);
        EXPECT_TRUE(chip.has("SOL GPIO ISR triggered"));
        auto rec = chip.error_record();
        EXPECT_EQ(rec.start_us, t0);
        EXPECT_LT(rec.end_us - rec.start_us, 1000u) << "no wait beyond the callbacks' own time";
    }
}

TEST(AonErr, ASolLineThatReadsHighChangesNothing)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    size_t before = chip.core().logs().size();
    // The interrupt is raised by hand while the line still reads high. The GPIO interrupts are
    // numbered in pin order, so the pin's number is added to the first.
    ASSERT_TRUE(chip.core().raise_irq(hw_aon::IRQ_GPIO0 + hw_aon::GPIO_SOL));
    EXPECT_FALSE(chip.core().ended());
    EXPECT_TRUE(chip.activity(before).empty());
}

TEST(AonErr, UnkickedWatchdogBarks)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // The defer-kick timer keeps it quiet for any length of time.
    ASSERT_TRUE(chip.core().advance_us(3000000));
    EXPECT_FALSE(chip.core().ended());
    // Without this timer's kicks the watchdog runs out within the 1.5 s below.
    ASSERT_TRUE(chip.core().stop_timer("dog_defer_kick"));
    chip.core().advance_us(1500000);
    ASSERT_TRUE(chip.wait_end().has_value());
    EXPECT_TRUE(chip.has("Dog Bark ISR fired 1 ")) << chip.dump();
    EXPECT_EQ(chip.error_record().file, "err_dog.cpp");
}

TEST(AonErr, BusTimeoutNamesTheHungSlaveAndNocErrorsCarryTheirRegisters)
{
    {
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        // The status registers are four bytes apart and this is number 8, the one the text names
        // SNOC_TIMEOUT0_PCIE_XS. The 5 comes back as the printed status, and one non-zero register
        // gives a count of 1. It must be set before the interrupt, whose handler reads it.
        hw_chip::reg_write(hw_aon::ABT_STATUS0 + 4 * 8, 5);
        chip.core().raise_irq(hw_aon::IRQ_BUS_TIMEOUT);
        ASSERT_TRUE(chip.wait_end().has_value());
        EXPECT_TRUE(
            chip.in_order({"ABTimeout: AHB Bus hang is detected, Name : SNOC_TIMEOUT0_PCIE_XS Interrupt status:= 5 !!!",
                           "ABTimeout: AHB Bus hang is detected, Number of bus hang detected := 1 !!!"}))
            << chip.dump();
    }
    {
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        // Three different values, so that registers swapped in the text would show.
        hw_chip::reg_write(hw_aon::NOC_PCNOC_ERR_ADDR, 0x1234);
        hw_chip::reg_write(hw_aon::NOC_SNOC_ERR_ADDR, 0xABCD);
        hw_chip::reg_write(hw_aon::NOC_ERR_MAP, 7);
        chip.core().raise_irq(hw_aon::IRQ_NOC_ERROR);
        ASSERT_TRUE(chip.wait_end().has_value());
        EXPECT_TRUE(chip.has("NOC ERROR DETECTED. PCNOCADDR 0x1234 SNOCADDR 0xabcd NOCMAP 0x7")) << chip.dump();
    }
}

TEST(AonErr, TheErrorPathKicksThenRunsThePcieCallback)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    chip.core().crash_command(cmd(9, 0));
    ASSERT_TRUE(chip.wait_end().has_value());
    EXPECT_TRUE(chip.in_order({"Error fatal injection RISCV 1",
                               "Saving inital PCIe core dump",
                               "Trying to collect PCIe core dump",
                               "Dumping PCIe PHY testbus",
                               "Dumping PCIe Core testbus"}))
        << chip.dump();
    auto rec = chip.error_record();
    // One bit per slot: slots 0 and 1 give 1 | 2 = 3.
    EXPECT_EQ(rec.callbacks_run, 3u) << "two callbacks: the PCIe layer's in slot 0, the MHI core's in slot 1";
    // Golden bytes of the record's head: magic "ERR1", line, flags (running).
    ASSERT_GE(rec.raw.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(rec.raw.begin(), rec.raw.begin() + 4), (std::vector<uint8_t>{'E', 'R', 'R', '1'}));
    EXPECT_EQ(rec.raw[6], 1u);
    EXPECT_EQ(rec.raw[4] | rec.raw[5] << 8, rec.line);
    // The debug bus is read through the select register's bits 16-23.
    EXPECT_EQ(hw_chip::reg_read(hw_aon::AON_BASE + 0x540) >> 16 & 0xFF, 103u);
}
