// The MHI device of the always-on core as the host drives it: the boot
// from RESET through READY to M0, MHICTRL states, doorbells, device_wake,
// the PCIe notifications and the system error.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/aon_mhi.h"

using aon_test::aon_mhi;

TEST(AonMhi, TheHostBringsTheDeviceFromResetThroughReadyToM0)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.start());
    EXPECT_EQ(chip.status(), 0u) << "RESET";
    size_t before = chip.msis().size();
    hw_chip::mhi_host_cfg cfg;
    // With this off the helper stops in READY, so that the step to M0 can be asked for and checked
    // on its own below.
    cfg.to_m0 = false;
    std::string why;
    ASSERT_TRUE(hw_chip::mhi_host_start(chip.core(), cfg, &why)) << why << chip.dump();
    // Bit 0 is the ready flag and bits 8 to 15 hold the state: 1 << 8 | 1 = 0x101. In M0 the state
    // is 2, which makes 0x201.
    EXPECT_EQ(chip.status(), 0x101u) << "READY, state 1";
    EXPECT_EQ(chip.msis_on(cfg.vector, before), 2u) << "the reset's two MSIs on the +0x220 vector";
    EXPECT_TRUE(chip.in_order({"mhi_sm_run_state_machine: mhi_reset",
                               "mhi_core_reset: Resetting MHI Core",
                               "mhi_core_reset: Reset complete"}))
        << chip.dump();
    EXPECT_EQ(chip.core().mhi_read(hw_aon::MHI_CTRL) & hw_aon::MHI_CTRL_RESET_BIT, 0u) << "the reset bit cleared";

    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M0));
    EXPECT_TRUE(chip.has("State transition Ready -> M0")) << chip.dump();
    EXPECT_EQ(chip.state(), 2u);
    EXPECT_EQ(chip.status(), 0x201u);
    EXPECT_FALSE(chip.core().ended());
}

namespace {

constexpr uint32_t k_vector = 1;  // the host's +0x220 vector

// Same layout as the crash word of the error tests: the type in bits 0 to 5, the delay in ms
// above. cmd(12, 0) is plain 0xc, which the channel 0 test finds in the log.
uint32_t cmd(uint32_t type, uint32_t delay_ms) { return type | delay_ms << 6; }

// The host rings the command-ring doorbell: high word, then the low word
// that raises the interrupt.
bool command_doorbell(aon_mhi &chip, uint64_t value)
{
    // The false on the first write keeps it from raising the interrupt; with the low word first
    // the device would read a stale high half. If the high write fails, && keeps the doorbell from
    // ringing.
    return chip.core().mhi_write(hw_aon::MHI_CRDB + 4, static_cast<uint32_t>(value >> 32), false) &&
           chip.core().mhi_write(hw_aon::MHI_CRDB, static_cast<uint32_t>(value));
}

// A core that has not ended gives false. Otherwise two places must agree: the state is SYSERR and
// bit 2 of the status is set. The wait's result code is not looked at, so any way of ending passes
// that part.
bool stopped_with_syserr(aon_mhi &chip)
{
    if (!chip.wait_end().has_value())
        return false;
    return chip.state() == hw_chip::MHI_STATE_SYSERR && (chip.status() & 4u) != 0;
}

}  // namespace

TEST(AonMhi, LinkInactivityInM0EntersM1AndTellsTheHostOnVectorZero)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    ASSERT_TRUE(chip.link_inactive());
    EXPECT_TRUE(chip.in_order({"mhi_link_notifications: Received PCIE_PM_L1_INACT_TIMEOUT          in mhiState 2",
                               "State transition M0 -> M1"}))
        << chip.dump();
    EXPECT_FALSE(chip.has("Trying to enter M1 < 50ms from last arming")) << "never armed";
    EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M1);
    EXPECT_EQ(chip.msis_on(0, before), 1u);
    EXPECT_EQ(chip.msis().size(), before + 1);
}

TEST(AonMhi, WithDeviceWakeAssertedLinkInactivityLeavesTheDeviceInM0)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    // Doorbell 127 carries device_wake: 1 asserts it, 0 releases it.
    ASSERT_TRUE(chip.doorbell(127, 1));
    EXPECT_TRUE(chip.has("mhi_core_ack_interrupts: device_wake db is pending")) << chip.dump();
    auto inact = chip.core().writes_to(hw_aon::PCIE_MHI_INACT_TIMER);
    ASSERT_FALSE(inact.empty());
    EXPECT_EQ(inact.back().value, 0u) << "asserted: the inactivity timer disarmed";
    size_t before = chip.msis().size();
    // The notification is raised in spite of the disarmed timer. The device has to log it, stay in
    // M0 and send no MSI.
    ASSERT_TRUE(chip.link_inactive());
    EXPECT_TRUE(chip.has("link inactivity intr fired but device_wake asserted")) << chip.dump();
    EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M0);
    EXPECT_EQ(chip.msis().size(), before);

    // The same value again is no change; released, the timer is armed with
    // 50 and M1 follows the next inactivity, early after the arming.
    size_t writes = chip.core().writes_to(hw_aon::PCIE_MHI_INACT_TIMER).size();
    // The writes are counted because the last value alone would not do: a repeated 0 looks the
    // same as no write.
    ASSERT_TRUE(chip.doorbell(127, 1));
    EXPECT_EQ(chip.core().writes_to(hw_aon::PCIE_MHI_INACT_TIMER).size(), writes);
    ASSERT_TRUE(chip.doorbell(127, 0));
    EXPECT_EQ(chip.core().writes_to(hw_aon::PCIE_MHI_INACT_TIMER).back().value, 50u);
    // The test lets no time pass after the arming, so this comes within the 50 ms. The early entry
    // is logged but still goes through.
    ASSERT_TRUE(chip.link_inactive());
    EXPECT_TRUE(chip.in_order({"Trying to enter M1 < 50ms from last arming", "State transition M0 -> M1"}))
        << chip.dump();
}

TEST(AonMhi, AHostRequestOfM3WithCoreWorkPendingSuspendsAndAsksTheHostToWakeAtOnce)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    // A doorbell and the M3 request arrive in one interrupt.
    ASSERT_TRUE(chip.core().mhi_write(hw_aon::MHI_CHDB0 + 8 * 1, 5, false));
    // The doorbell was written without its interrupt, so this request's interrupt delivers both.
    // The log shows the suspend first and the wake-up after it, caused by the work that was still
    // pending.
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
    EXPECT_TRUE(chip.in_order({"State transition M0 -> M3",
                               "mhi_sm_wakeup_from_M3: mhi_sm_info.wakeup_pending = TRUE",
                               "mhi_pm_wakeup_host: Wake up request deferred.                       Current D "
                               "state = 0",
                               "pcie_suspend_link: link may enter L1"}))
        << chip.dump();
    EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M3);
    EXPECT_EQ(chip.msis_on(0, before), 1u);
}

TEST(AonMhi, ACrashWordInChannelZerosDoorbellIsReadThroughTheChannelCallback)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    // Type 12 has no effect on the core, so the way of the word can be followed without a crash:
    // interrupt, channel callback, read. The 0xc in the log is the word itself.
    ASSERT_TRUE(chip.doorbell(0, cmd(12, 0)));
    EXPECT_TRUE(chip.in_order({"mhi_core_ack_interrupts: CHDB is pending for 0 0 0x1",
                               "mhi_core_process_pending_channeldb_reads: Issuing MHI_READ_DB callback to channel 0",
                               "mhi_channel_read : MHI channel 0 CHDB read 0xc"}))
        << chip.dump();
    EXPECT_EQ(chip.doorbell_high(0), 0x80000000u) << "the host sees the doorbell consumed";
    EXPECT_EQ(chip.msis_on(k_vector, before), 1u);
    EXPECT_EQ(chip.msis().size(), before + 1);
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonMhi, CrashType9OverTheDoorbellStopsTheCoreWithSyserrAndOneVectorZeroMsi)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    chip.doorbell(0, cmd(9, 0));
    ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
    EXPECT_TRUE(chip.in_order({"Error fatal injection RISCV 1", "MSI sent to Host"})) << chip.dump();
    // The record holds the format and the log the text made from it, hence %d here and 1 there.
    EXPECT_EQ(chip.error_record().msg, "Error fatal injection RISCV %d");
    EXPECT_EQ(chip.msis_on(0, before), 1u);
}

TEST(AonMhi, DoorbellsOfChannelsTheDeviceDoesNotServeAreClearedWithoutEffect)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size(), logs = chip.core().logs().size();
    // Channel 40 is bit 8 of the second status word, since a word covers 32 channels; that is the
    // + 4 below.
    ASSERT_TRUE(chip.doorbell(40, 0x1234));
    EXPECT_EQ(chip.core().mhi_read(hw_aon::MHI_CHDB_INT_STATUS0 + 4), 0u) << "cleared";
    EXPECT_EQ(chip.msis().size(), before);
    for (const auto &l : chip.activity(logs))
        EXPECT_EQ(l.find("CHDB"), std::string::npos) << l;
    // A served channel no client opened: logged, consumed, its MSI sent.
    ASSERT_TRUE(chip.doorbell(5, 1));
    EXPECT_TRUE(chip.has("mhi_core_process_pending_channeldb_reads: mhi channel 5 not opened")) << chip.dump();
    EXPECT_EQ(chip.doorbell_high(5), 0x80000000u);
    EXPECT_EQ(chip.msis_on(k_vector, before), 1u);
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonMhi, ACommandRingDoorbellAtTheReadPositionIsNothingNew)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    // After boot the read position is the ring's base, so this value says that there is nothing to
    // read.
    ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING));
    // This line proves that the interrupt was handled; without it a lost doorbell would pass the
    // two checks that follow.
    EXPECT_TRUE(chip.has("mhi_mmio_get_mhictrlinterrupts: Clearing bits 2")) << chip.dump();
    EXPECT_FALSE(chip.has("mhi_core: command 16 at index 0"));
    EXPECT_EQ(chip.msis().size(), before);
    // One element further on: the command is read and completed on the
    // primary event ring's vector (2).
    hw_chip::mhi_host_put_command(0, 16);
    // Elements are 16 bytes, so base + 16 makes element 0 readable and nothing beyond it. The
    // command has to be in the ring before the bell, as the device reads it on the doorbell.
    ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 16));
    EXPECT_TRUE(chip.has("mhi_core: command 16 at index 0")) << chip.dump();
    EXPECT_EQ(chip.msis_on(2, before), 1u);
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonMhi, TheHostWritingSyserrStopsTheCoreAndTellsItOnVectorZeroInD0)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    chip.ask(hw_chip::MHI_STATE_SYSERR);
    ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
    // 0xFF in bits 8 to 15 is the SYSERR state and 4 is the system error flag; the ready bit is
    // gone.
    EXPECT_EQ(chip.status(), 0xFF04u);
    EXPECT_TRUE(chip.in_order({"mhi_mmio_clearint_checkstate: MHI_SYS_ERR triggered by Host",
                               "pcie exit l1ss sleep executed successfully",
                               "pcie exit from l1 (in STM) executed successfully",
                               "MSI sent to Host"}))
        << chip.dump();
    EXPECT_EQ(chip.msis_on(0, before), 1u);
}

TEST(AonMhi, InD3TheSystemErrorSendsNoMsi)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    // M3 has to come first: D3hot while in M0 is fatal, as the D-state test shows.
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
    ASSERT_TRUE(chip.device_state(3));
    EXPECT_TRUE(chip.has("Change to MHI_LINK_D3hot complete")) << chip.dump();
    size_t before = chip.msis().size();
    chip.ask(hw_chip::MHI_STATE_SYSERR);
    ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
    EXPECT_TRUE(chip.has("mhi_core_sys_error: Device not in D0, unable to send notification to host")) << chip.dump();
    EXPECT_EQ(chip.msis().size(), before);
}

TEST(AonMhi, ALinkDownIsOneSystemErrorAndTheErrorPathAddsNoSecond)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t before = chip.msis().size();
    // Type 13 makes the link go down. That raises the system error, and the core then stops
    // through its error path, which must not raise another; the count of 1 and the single MSI
    // check this.
    chip.doorbell(0, cmd(13, 0));
    ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
    EXPECT_TRUE(chip.in_order({"Triggering link down as part of debug scenario",
                               "Setting the NOC handshake bit to 1",
                               "Setting the NOC handshake bit to 0",
                               "link down as part of pcie_set_debug_scenario API",
                               "mhi_link_notifications: Received PCIE_LINK_DOWN          in mhiState 2",
                               "--------------MHI system error------------"}))
        << chip.dump();
    EXPECT_EQ(chip.count("--------------MHI system error------------"), 1);
    EXPECT_EQ(chip.error_record().msg, "--------------MHI system error------------");
    EXPECT_EQ(chip.msis_on(0, before), 1u);
}

TEST(AonMhi, HostStatesFromSevenUpAreFatal)
{
    struct row {
        uint32_t state;
        bool fatal;
    };
    // 6 and 7 lie on both sides of the limit, and 0xFE is the last value below 0xFF, the SYSERR
    // request of another test. 6 and M2 have no effect: the device stays in M0 and keeps running.
    const row rows[] = {{7, true}, {0x80, true}, {0xFE, true}, {6, false}, {hw_chip::MHI_STATE_M2, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.state);
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        chip.ask(r.state);
        if (!r.fatal) {
            EXPECT_FALSE(chip.core().ended()) << chip.dump();
            EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M0);
            continue;
        }
        ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
        EXPECT_EQ(chip.error_record().msg, "Received invalid MHI State from host, fatal error");
        EXPECT_EQ(chip.error_record().param[0], r.state);
    }
}

TEST(AonMhi, TheResetBitAtAnyMomentBringsTheDeviceBackToReady)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    ASSERT_TRUE(chip.link_inactive());
    ASSERT_EQ(chip.state(), hw_chip::MHI_STATE_M1);
    size_t before = chip.msis().size();
    // The state field still carries M1 beside the reset bit, as when a host sets the bit in the
    // value it read. The reset has to win over the field.
    ASSERT_TRUE(chip.core().mhi_write(hw_aon::MHI_CTRL, hw_aon::MHI_CTRL_RESET_BIT | hw_chip::MHI_STATE_M1 << 8));
    EXPECT_EQ(chip.status(), 0x101u) << chip.dump();
    EXPECT_EQ(chip.msis_on(k_vector, before), 2u);
    // And M0 again.
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M0));
    EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M0);
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonMhi, HostAddressesOutsideHostMemoryRaiseTheSystemErrorInsteadOfBeingRead)
{
    struct row {
        const char *what;
        uint64_t ccabap, ecabap, crcbap;
        const char *text;
    };
    // Host memory ends at 0x50000000, the sum of its base and its size.
    const uint64_t top = 0x4BE00000ull + 0x04200000ull;
    // The second row starts 64 bytes below the end and runs over it, so checking the first address
    // alone is not enough. The third lies 16 bytes below 2^64, where base plus size can wrap to a
    // small number. The fourth is 4 GiB, which turns into 0 when cut to 32 bits.
    const row rows[] = {
        {"channel contexts",
         0x1000,
         hw_chip::MHI_HOST_ECA,
         hw_chip::MHI_HOST_CRC,
         "mhi_core: channel context array 0x1000 outside host memory"},
        {"channel contexts across the end",
         top - 64,
         hw_chip::MHI_HOST_ECA,
         hw_chip::MHI_HOST_CRC,
         "mhi_core: channel context array 0x4fffffc0 outside host memory"},
        {"event contexts",
         hw_chip::MHI_HOST_CCA,
         0xFFFFFFFFFFFFFFF0ull,
         hw_chip::MHI_HOST_CRC,
         "mhi_core: event context array 0xfffffffffffffff0 outside host memory"},
        {"command context",
         hw_chip::MHI_HOST_CCA,
         hw_chip::MHI_HOST_ECA,
         0x100000000ull,
         "mhi_core: command context 0x100000000 outside host memory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        aon_mhi chip;
        ASSERT_TRUE(chip.start());
        hw_chip::mhi_host_cfg cfg;
        cfg.ccabap = r.ccabap;
        cfg.ecabap = r.ecabap;
        cfg.crcbap = r.crcbap;
        std::string why;
        EXPECT_FALSE(hw_chip::mhi_host_start(chip.core(), cfg, &why));
        ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
        EXPECT_TRUE(chip.has(r.text)) << chip.dump();
        EXPECT_EQ(chip.error_record().msg, "--------------MHI system error------------");
    }
}

TEST(AonMhi, ACommandRingDoorbellOutsideTheRingRaisesTheSystemError)
{
    // In order: no ring address at all, the middle of an element, the end of sixteen elements of
    // 16 bytes (base + 256), and just under 2^64, where adding to the pointer can wrap.
    const uint64_t values[] = {
        0, hw_chip::MHI_HOST_CMD_RING + 8, hw_chip::MHI_HOST_CMD_RING + 16 * 16, 0xFFFFFFFFFFFFFFF0ull};
    for (uint64_t v : values) {
        SCOPED_TRACE(v);
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        command_doorbell(chip, v);
        ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
        EXPECT_FALSE(chip.has("mhi_core: command 0 at index 0"));
    }
}

TEST(AonMhi, TheManualTriggerRunsBeforeAnMStateChangeOnePerRun)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    size_t logs = chip.core().logs().size();
    // The state is written without its interrupt and both lines are raised together next, so the
    // two events are pending at once and the device has to choose the order.
    ASSERT_TRUE(chip.core().mhi_write(hw_aon::MHI_CTRL, hw_chip::MHI_STATE_M3 << 8, false));
    ASSERT_TRUE(chip.core().raise_irqs({hw_aon::IRQ_PCIE_MHI, hw_aon::IRQ_MHI_MANUAL}));
    auto l = chip.activity(logs);
    // Gives a line's position in the log, or the size of the log when it is absent.
    auto at = [&](const std::string &t) { return std::find(l.begin(), l.end(), t) - l.begin(); };
    // This check has to come first: a missing transition would be at l.size(), and the order check
    // could then pass without it.
    ASSERT_LT(at("State transition M0 -> M3"), static_cast<long>(l.size())) << chip.dump();
    EXPECT_LT(at("Nothing to do in M0"), at("State transition M0 -> M3")) << "trigger 9 first, in a run of its own";
    EXPECT_EQ(std::count(l.begin(), l.end(), "Nothing to do in M0"), 1);
}

TEST(AonMhi, DStatesAgainstTheMState)
{
    {
        SCOPED_TRACE("D3hot in M0");
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        chip.device_state(3);
        ASSERT_TRUE(chip.wait_end().has_value());
        EXPECT_TRUE(
            chip.has("mhi_sm_process_d_state_change: Unexpected D state transition             to 3 in M state: 2"))
            << chip.dump();
        // Parameter 0 is the D state asked for and parameter 1 the M state at that time, in the
        // order of the text.
        EXPECT_EQ(chip.error_record().param[0], 3u);
        EXPECT_EQ(chip.error_record().param[1], 2u);
    }
    {
        SCOPED_TRACE("D3cold in M3 from D0");
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
        // D3cold straight from D0 leaves out D3hot. Even in M3 that ends in SYSERR, whereas D3hot
        // and then D3cold is accepted in the wake-up test.
        chip.device_state(4);
        ASSERT_TRUE(stopped_with_syserr(chip)) << chip.dump();
        EXPECT_TRUE(chip.has("D3cold recieved in M state 5"));
        EXPECT_EQ(chip.error_record().msg, "mhi_pm_process_d_state_change: D3cold unexpected, pending SYSERR!");
    }
}

TEST(AonMhi, M3ToM0ReenablesTheClientsAndSendsTheVectorZeroMsi)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.boot());
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
    size_t before = chip.msis().size(), logs = chip.core().logs().size();
    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M0));
    auto l = chip.activity(logs);
    std::vector<std::string> want = {"State transition M3 -> M0",
                                     "mhi_clients_enable : deep sleep vote FALSE",
                                     "mhi_core_resume: Enter",
                                     "mhi_hw_acc_resume: Enter"};
    size_t at = 0;
    // One pass moves at forward when the next wanted line turns up. Other lines may stand between
    // them, but a missing or swapped one leaves at short of 4.
    for (const auto &t : l)
        if (at < want.size() && t == want[at])
            at++;
    EXPECT_EQ(at, want.size()) << chip.dump();
    EXPECT_EQ(chip.state(), hw_chip::MHI_STATE_M0);
    EXPECT_EQ(chip.msis_on(0, before), 1u);
    EXPECT_EQ(chip.core().writes_to(hw_aon::AON_IE_ENABLE).back().value, 1u) << "the interrupt engine on";
}

TEST(AonMhi, AWakeUpInM3AssertsWakeInD3coldAndIsDeferredInD0)
{
    {
        SCOPED_TRACE("D0");
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
        ASSERT_TRUE(chip.core().raise_irq(hw_aon::IRQ_HW_ACC_WAKE));
        EXPECT_TRUE(chip.in_order({"mhi_sm_wakeup_from_M3: mhi_sm_info.wakeup_pending = TRUE",
                                   "mhi_pm_wakeup_host: Wake up request deferred.                       Current D "
                                   "state = 0"}))
            << chip.dump();
        // An empty list passes as well: in D0 the register may be written with 0 or not at all.
        for (const auto &w : chip.core().writes_to(hw_aon::PCIE_WAKE_OUT))
            EXPECT_EQ(w.value, 0u) << "WAKE# never asserted";
    }
    {
        SCOPED_TRACE("D3cold");
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M3));
        ASSERT_TRUE(chip.device_state(3));
        ASSERT_TRUE(chip.device_state(4));
        EXPECT_TRUE(chip.in_order({"Change to MHI_LINK_D3hot complete",
                                   "D3cold recieved in M state 5",
                                   "Change to MHI_LINK_D3cold complete"}))
            << chip.dump();
        ASSERT_TRUE(chip.core().raise_irq(hw_aon::IRQ_HW_ACC_WAKE));
        // In D3cold the link is off and cannot carry an MSI, which leaves WAKE# to reach the host.
        EXPECT_TRUE(chip.has("mhi_pm_wakeup_host: WAKE# issued in D3cold")) << chip.dump();
        ASSERT_FALSE(chip.core().writes_to(hw_aon::PCIE_WAKE_OUT).empty());
        EXPECT_EQ(chip.core().writes_to(hw_aon::PCIE_WAKE_OUT).back().value, 1u);
        EXPECT_FALSE(chip.core().ended());
    }
}

TEST(AonMhi, EventRingModeration)
{
    {
        SCOPED_TRACE("moderation 0");
        aon_mhi chip;
        ASSERT_TRUE(chip.boot());
        size_t before = chip.msis().size();
        hw_chip::mhi_host_put_command(0, 1);  // no-operation: a moderated completion
        ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 16));
        ASSERT_TRUE(chip.core().advance_us(100000));
        EXPECT_EQ(chip.msis().size(), before) << "a delayed send with moderation 0 sends nothing";
        hw_chip::mhi_host_put_command(1, 16);  // completed at once
        ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 32));
        EXPECT_EQ(chip.msis_on(2, before), 1u);
        // The total grows by one, so the completion held back before is not sent along later.
        EXPECT_EQ(chip.msis().size(), before + 1);
    }
    {
        SCOPED_TRACE("moderation 5 ms");
        aon_mhi chip;
        hw_chip::mhi_host_cfg cfg;
        cfg.moderation_ms[0] = 5;
        ASSERT_TRUE(chip.boot(cfg));
        size_t before = chip.msis().size();
        // Both commands lie in the ring from the start, but the first doorbell reaches base + 16
        // and so exposes just the first one.
        hw_chip::mhi_host_put_command(0, 1);
        hw_chip::mhi_host_put_command(1, 1);
        ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 16));
        // The first send starts a 5 ms timer. The second arrives 3 ms later, and 2 ms after that
        // the MSI is due: 3000 + 2000 = 5000 us. A timer restarted by the second send would expire
        // at 8 ms, and the check after the next advance would fail.
        ASSERT_TRUE(chip.core().advance_us(3000));
        ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 32));
        EXPECT_EQ(chip.msis().size(), before) << "the timer runs; the second send changes nothing";
        ASSERT_TRUE(chip.core().advance_us(2000));
        EXPECT_EQ(chip.msis_on(2, before), 1u) << "the expiry raises the ring's vector";
        ASSERT_TRUE(chip.core().advance_us(100000));
        EXPECT_EQ(chip.msis().size(), before + 1) << "once";
    }
}

TEST(AonMhi, EventContextWordsAreTakenWithinTheirFields)
{
    // More event rings than the device keeps, and a vector word beyond the
    // 32 MSI vectors: the device reads its 8 contexts and raises the
    // vector's low 5 bits.
    aon_mhi chip;
    hw_chip::mhi_host_cfg cfg;
    cfg.rings = 255;
    // 0xFFFFFFE2 & 31 is 2, the vector the other tests see for this ring, so the bits above have
    // to be dropped.
    cfg.ring_vector0 = 0xFFFFFFE2u;
    ASSERT_TRUE(chip.boot(cfg));
    size_t before = chip.msis().size();
    hw_chip::mhi_host_put_command(0, 16);
    ASSERT_TRUE(command_doorbell(chip, hw_chip::MHI_HOST_CMD_RING + 16));
    ASSERT_EQ(chip.msis().size(), before + 1) << chip.dump();
    EXPECT_EQ(chip.msis().back(), 2u);
    EXPECT_FALSE(chip.core().ended());
}
