// The chip's PCIe endpoint as the host drives it: device-state changes
// with their LTR messages (at most two in any 500 us), PERST# and CLKREQ#
// levels, and the notifications the endpoint gives its clients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/aon_chip.h"

using aon_test::aon_chip;

namespace {

// The state register is written before the interrupt is raised, so the handler finds the new state
// when it runs. ASSERT_TRUE in a void helper leaves only the helper: after a failure here the
// calling test still runs on.
void enter_state(aon_chip &chip, uint32_t state)
{
    hw_chip::reg_write(hw_aon::PCIE_DEVICE_STATE, state);
    ASSERT_TRUE(chip.core().raise_irq(hw_aon::IRQ_PCIE_DSTATE));
}

// Counts log lines equal to the whole text, not lines that merely contain it. The log is read from
// its start on each call, so a result is a running total for the chip's life.
int count(const aon_chip &chip, const std::string &text)
{
    int n = 0;
    for (const auto &l : chip.lines())
        n += l == text;
    return n;
}

}  // namespace

TEST(AonPcie, NoMoreThanTwoLtrMessagesLeaveInAny500Microseconds)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // Read after start, so that t0 is the moment the first message is due.
    uint64_t t0 = chip.core().now_us();
    // Five requests for the same state, each expected to send its own message. They fill two pairs
    // and begin a third: t0, t0, t0+500, t0+500, t0+1000. Only the third and the fifth find the
    // window full.
    for (int i = 0; i < 5; i++)
        enter_state(chip, 3);
    auto sent = chip.core().writes_to(hw_aon::PCIE_LTR_MSG);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].time_us, t0);
    EXPECT_EQ(sent[1].time_us, t0) << "two leave at once";
    EXPECT_EQ(sent[2].time_us, t0 + 500) << "the third waits for the window";
    // Compares each message with the one two places before it, so no three in a row fall within
    // less than 500 us. For i = 4 that is 1000 - 500 = 500, which passes: a gap of exactly 500 is
    // allowed.
    for (size_t i = 2; i < sent.size(); i++)
        EXPECT_GE(sent[i].time_us - sent[i - 2].time_us, 500u) << "message " << i;
    EXPECT_EQ(sent[3].time_us, t0 + 500) << "the window of the first two has passed";
    EXPECT_EQ(sent[4].time_us, t0 + 1000);
    EXPECT_EQ(count(chip, "Waiting not to send more than 2 LTRs within 500us"), 2) << "the third and the fifth";
    // Latency 0: value 0, scale 0, requirement bit.
    EXPECT_EQ(sent[0].value, 0x8000u);
    EXPECT_TRUE(chip.in_order({"Device State change interrupt is firing, Device state=3",
                               "LTR Msg = 0x8000 ",
                               "pcie_notify_clients: notification 1",
                               "D3 Hot State, PERST HIGH. Issue PME#"}))
        << chip.dump();

    // Messages spaced by the window wait for nothing.
    ASSERT_TRUE(chip.core().advance_us(10000));
    // The last message left at t0 + 1000, and 10000 us more have passed since, so the window is
    // empty again and two messages can leave at t1.
    uint64_t t1 = chip.core().now_us();
    enter_state(chip, 3);
    enter_state(chip, 3);
    // The list holds every write since the chip started, so the two new messages follow the first
    // five, at indexes 5 and 6.
    sent = chip.core().writes_to(hw_aon::PCIE_LTR_MSG);
    EXPECT_EQ(sent[5].time_us, t1);
    EXPECT_EQ(sent[6].time_us, t1);
    // Still the total from the first part: the new pair added no wait.
    EXPECT_EQ(count(chip, "Waiting not to send more than 2 LTRs within 500us"), 2);
}

TEST(AonPcie, WithoutTheHostsLtrEnableNoMessageIsSent)
{
    aon_chip chip;
    hw_aon::options opt;
    opt.ltr_enabled = false;
    ASSERT_TRUE(chip.start(opt));
    enter_state(chip, 3);
    EXPECT_TRUE(chip.has("LTR bit not enabled"));
    EXPECT_TRUE(chip.core().writes_to(hw_aon::PCIE_LTR_MSG).empty());
    EXPECT_TRUE(chip.has("pcie_notify_clients: notification 1")) << "D3hot is still reported";
}

TEST(AonPcie, DeviceStatesFromTheControllerAreKnownOrFatal)
{
    struct row {
        uint32_t state;
        const char *text;  // the notification, or null: fatal
    };
    const row rows[] = {{0, "pcie_notify_clients: notification 0"},
                        {3, "pcie_notify_clients: notification 1"},
                        {1, nullptr},
                        {2, nullptr},
                        {0xFFFFFFFFu, nullptr}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.state);
        // A new chip for each row, because a fatal state ends the core and a later row could not
        // run on it.
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        // Done by hand instead of through enter_state, which demands that raise_irq succeed; in
        // the fatal rows the core ends on this interrupt.
        hw_chip::reg_write(hw_aon::PCIE_DEVICE_STATE, r.state);
        chip.core().raise_irq(hw_aon::IRQ_PCIE_DSTATE);
        if (r.text != nullptr) {
            EXPECT_FALSE(chip.core().ended());
            EXPECT_TRUE(chip.has(r.text)) << chip.dump();
            continue;
        }
        // The end is awaited before the error record is read. The record must carry the state as
        // all 32 bits, 0xFFFFFFFF included.
        ASSERT_TRUE(chip.wait_end().has_value());
        auto rec = chip.error_record();
        EXPECT_EQ(rec.msg, "Unknown PCIe device state");
        EXPECT_EQ(rec.param[0], r.state);
    }
}

TEST(AonPcie, PerstAssertionReturnsAtOnceAndItsDeassertionIsItsOwnInterrupt)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // The last trigger written for the PERST# line, whose configuration register lies 4 bytes per
    // GPIO from the first; 0 if none was written. It looks afresh at each call, so it shows every
    // re-arming.
    auto arm = [&] {
        auto w = chip.core().writes_to(hw_aon::GPIO_INT_CFG0 + 4 * hw_aon::GPIO_PERST);
        return w.empty() ? 0u : w.back().value;
    };
    EXPECT_EQ(arm(), hw_aon::TRIGGER_LOW) << "armed for the change from high";

    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_PERST, 0)) << "the handler returns";
    EXPECT_TRUE(chip.in_order({"GPIO line is LOW", "GPIO PERST# is asserted"})) << chip.dump();
    EXPECT_EQ(arm(), hw_aon::TRIGGER_HIGH);
    // Interrupts keep coming while PERST# is asserted.
    enter_state(chip, 0);
    EXPECT_TRUE(chip.has("Device State change interrupt is firing, Device state=0"));
    // The same level again raises nothing: the line is armed for high.
    size_t before = chip.core().logs().size();
    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_PERST, 0));
    EXPECT_TRUE(chip.activity(before).empty());

    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_PERST, 1));
    EXPECT_TRUE(chip.in_order({"GPIO line is HIGH",
                               "GPIO PERST# is deasserted",
                               "pcie_notify_clients: notification 4",
                               "Signalling d0_wait_signal"}))
        << chip.dump();
    EXPECT_EQ(arm(), hw_aon::TRIGGER_LOW);
    EXPECT_FALSE(chip.has("Starting enumeration")) << "a trained link is not trained again";
    // Covers the whole run, start included.
    EXPECT_TRUE(chip.core().writes_to(hw_aon::PCIE_LTSSM_ENABLE).empty());
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonPcie, PinLevelsReadAsTheirLowBit)
{
    // A level word other than 0 or 1 from the pin register is read by its
    // bit 0: 2 is low, 3 is high.
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    // The pin's level word is at offset 4 of its TLMM_STEP-sized block. It is written directly to
    // carry 2 (binary 10), which a plain test for nonzero would take as high, so the interrupt has
    // to be raised separately.
    hw_chip::reg_write(hw_aon::TLMM_BASE + hw_aon::GPIO_PERST * hw_aon::TLMM_STEP + 4, 2);
    chip.core().raise_irq(hw_aon::IRQ_GPIO0 + hw_aon::GPIO_PERST);
    EXPECT_TRUE(chip.has("GPIO PERST# is asserted")) << chip.dump();
    hw_chip::reg_write(hw_aon::TLMM_BASE + hw_aon::GPIO_PERST * hw_aon::TLMM_STEP + 4, 3);
    chip.core().raise_irq(hw_aon::IRQ_GPIO0 + hw_aon::GPIO_PERST);
    EXPECT_TRUE(chip.has("GPIO PERST# is deasserted")) << chip.dump();
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonPcie, ClkreqIsReportedOnceThenItsInterruptIsGone)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_CLKREQ, 0));
    EXPECT_TRUE(chip.in_order({"pcie_i_clkreq_isr: ENTER and clkreq gpio state : 0x0",
                               "pcie_notify_clients: notification 7",
                               "pcie_i_clkreq_isr: EXIT and clkreq gpio state : 0x0"}))
        << chip.dump();
    size_t before = chip.core().logs().size();
    // Raised by its number, not by moving the pin, so the silence cannot come from a level that
    // did not change.
    chip.core().raise_irq(hw_aon::IRQ_GPIO0 + hw_aon::GPIO_CLKREQ);
    EXPECT_TRUE(chip.activity(before).empty());
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonPcie, SoftwareInterruptsOfTheControllerByTheirId)
{
    // For id 0 the argument picks the event, 1 for assert and 0 for deassert.
    struct row {
        uint32_t id, arg;
        std::vector<std::string> texts;  // empty: fatal
    };
    const row rows[] = {
        {0,
         1,
         {"PCIe SOC WAKE interrupt event received",
          "PCIE_FORCE_WAKE_ASSERT event received",
          "PCIe SOC WAKE interrupt done"}},
        {0,
         0,
         {"PCIe SOC WAKE interrupt event received",
          "PCIE_FORCE_WAKE_DEASSERT event received",
          "PCIe SOC WAKE interrupt done"}},
        {1, 0, {"PCIe shadow interrupt event received", "PCIe shadow interrupt done"}},
        {2, 0, {}},
        {0x80000000u, 0, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        aon_chip chip;
        ASSERT_TRUE(chip.start());
        // Id and argument are both in place before the interrupt that makes the handler read them.
        hw_chip::reg_write(hw_aon::PCIE_SW_INT_ID, r.id);
        hw_chip::reg_write(hw_aon::PCIE_SW_INT_ARG, r.arg);
        chip.core().raise_irq(hw_aon::IRQ_PCIE_SW);
        if (!r.texts.empty()) {
            EXPECT_TRUE(chip.in_order(r.texts)) << chip.dump();
            EXPECT_FALSE(chip.core().ended());
            continue;
        }
        ASSERT_TRUE(chip.wait_end().has_value());
        char want[64];
        // The id is expected as a signed number: 2 prints as 2, but 0x80000000 as -2147483648. The
        // longest text takes 40 bytes with its terminator, within the 64.
        std::snprintf(want, sizeof want, "Unsupported SW Interrupt id %d", static_cast<int32_t>(r.id));
        EXPECT_TRUE(chip.has(want)) << chip.dump();
    }
}
