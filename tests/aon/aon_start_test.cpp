// The always-on core's program started by the chip model as the chip runs
// it: its threads, its start-up steps in order, the post-link-up path with
// the link up at power-on and link training with the link down.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/aon_chip.h"
#include "tests/support/shell.h"

using aon_test::aon_chip;

TEST(AonStart, ThreadsStepsAndStagesWithTheLinkUpAtPowerOn)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    auto threads = chip.core().threads();
    ASSERT_TRUE(threads.has_value());
    const hw_aon::thread_info *main_task = nullptr, *inject = nullptr;
    for (const auto &t : *threads) {
        if (t.name == "main_task")
            main_task = &t;
        if (t.name == "err_inject_task")
            inject = &t;
    }
    ASSERT_NE(main_task, nullptr);
    ASSERT_NE(inject, nullptr);
    EXPECT_EQ(main_task->priority, 1u);
    EXPECT_EQ(main_task->stack_bytes, 1024u);
    EXPECT_NE(main_task->stack_addr, 0u);
    EXPECT_EQ(main_task->state, 2u) << "main_task ends after start-up";
    EXPECT_EQ(inject->priority, 16u);
    EXPECT_EQ(inject->stack_bytes, 1024u);
    EXPECT_NE(inject->stack_addr, main_task->stack_addr);
    EXPECT_EQ(inject->state, 1u) << "err_inject_task waits for commands";

    // Each step's entry address, stored before it runs, names it.
    std::vector<std::string> steps;
    for (const auto &w : chip.core().writes_to(hw_aon::RCINIT_STEP))
        steps.push_back(w.value == 0 ? "0" : chip.decoder().function_at(w.value));
    const std::vector<std::string> want = {"_Z9tlmm_initv",
                                           "_Z13timetick_Initv",
                                           "_Z23aon_platform_early_initv",
                                           "_Z8dog_initv",
                                           "_Z17err_services_initv",
                                           "_Z22aon_platform_kobj_initv",
                                           "_Z11AONInt_Initv",
                                           "_Z11nSleep_initv",
                                           "_Z21aon_platform_mid_initv",
                                           "_Z12err_sol_initv",
                                           "_Z8ABT_Initv",
                                           "_Z22aon_platform_late_initv",
                                           "_Z18aon_pcie_init_stepv",
                                           "_Z8mhi_initv",
                                           "_Z15err_inject_initv",
                                           "_Z21aon_msst6_wakeup_initv",
                                           "0"};
    EXPECT_EQ(steps, want);
    std::vector<uint32_t> stages;
    for (const auto &w : chip.core().writes_to(hw_aon::RCINIT_STAGE))
        stages.push_back(w.value);
    EXPECT_EQ(stages, (std::vector<uint32_t>{1, 3, 4, 5, 9}));
    EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 9u);
    EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STEP), 0u);

    // The post-link-up path, then the inactivity times.
    EXPECT_TRUE(chip.in_order({"Saving inital PCIe core dump",
                               "Exit: XMLH_LINK_UP",
                               "Endpoint deassert WAKE",
                               "L1_INACTIVITY_TIME set to 32us",
                               "L0s_INACTIVITY_TIME set to 6us"}))
        << chip.dump();
    EXPECT_FALSE(chip.has("Starting enumeration"));
    EXPECT_TRUE(chip.core().writes_to(hw_aon::PCIE_LTSSM_ENABLE).empty()) << "no retraining";
    auto wake = chip.core().writes_to(hw_aon::PCIE_WAKE_OUT);
    ASSERT_EQ(wake.size(), 1u);
    EXPECT_EQ(wake[0].value, 0u) << "WAKE# de-asserted";
    EXPECT_NE(hw_chip::reg_read(hw_aon::PCIE_CTRL) & (1u << 2), 0u) << "bus-master enable";
    EXPECT_EQ(hw_chip::reg_read(hw_aon::PCIE_L1_INACT_US), 32u);
    EXPECT_EQ(hw_chip::reg_read(hw_aon::PCIE_L0S_INACT_US), 6u);

    // "wlsx_msst6_wakeup" is registered and disabled: its line, armed for
    // a high level, runs nothing.
    size_t before = chip.core().logs().size();
    ASSERT_TRUE(chip.core().set_gpio(hw_aon::GPIO_MSST6_WAKEUP, 1));
    EXPECT_TRUE(chip.activity(before).empty());
    EXPECT_FALSE(chip.core().ended());
    EXPECT_EQ(chip.core().malformed(), 0u);
}

TEST(AonStart, LinkDownAtPowerOnTrainsAndWaitsForEnumeration)
{
    aon_chip chip;
    hw_aon::options opt;
    opt.link_up = false;
    ASSERT_TRUE(chip.start(opt));
    EXPECT_TRUE(chip.in_order({"PHY is ready and PLL got locked",
                               "Install ISRs begin",
                               "Install ISRs end",
                               "bar_reg_offset = 0x1a00560 , bar_type_val = 0xc",
                               "bar_reg_offset = 0x1a00568 , bar_type_val = 0x0",
                               "PCIe in ATU Bar Matched Mode",
                               "Starting enumeration",
                               "Enabling PCIe Core LTSSM",
                               "Started Link Training",
                               "Poll on linkup and BME"}))
        << chip.dump();
    EXPECT_EQ(chip.core().writes_to(hw_aon::PCIE_LTSSM_ENABLE).size(), 1u);
    ASSERT_TRUE(chip.core().advance_us(100000));
    EXPECT_FALSE(chip.has("Established PCIe link"));
    EXPECT_NE(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 9u) << "start-up waits in pcie_init";

    chip.core().enumerate();
    ASSERT_TRUE(chip.core().advance_us(2000));
    EXPECT_TRUE(chip.in_order({"Established PCIe link",
                               "Saving inital PCIe core dump",
                               "Exit",
                               "L1_INACTIVITY_TIME set to 32us",
                               "L0s_INACTIVITY_TIME set to 6us"}))
        << chip.dump();
    EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 9u);
    EXPECT_FALSE(chip.core().ended());
}

TEST(AonStart, NeverEnumeratedStopsAfterFiveSecondsOfTheCoresClock)
{
    aon_chip chip;
    hw_aon::options opt;
    opt.link_up = false;
    ASSERT_TRUE(chip.start(opt));
    uint64_t t0 = chip.core().now_us();
    // The watchdog is kicked all along: only the time-out ends the wait.
    ASSERT_TRUE(chip.core().advance_us(4990000));
    EXPECT_FALSE(chip.core().ended()) << chip.dump();
    chip.core().advance_us(20000);
    auto code = chip.wait_end();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3) << "the dump collector answered the final wait";
    EXPECT_EQ(chip.core().exit_status(), 3u);
    EXPECT_TRUE(chip.has("Enumeration did not happen within timeout with LTSSM state 0 enum_status 0")) << chip.dump();
    auto rec = chip.error_record();
    EXPECT_EQ(rec.msg, "Enumeration did not happen within timeout with LTSSM state %d enum_status %d");
    EXPECT_EQ(rec.file, "pcie_target.cpp");
    EXPECT_GE(rec.start_us - t0, 5000000u);
    EXPECT_LT(rec.start_us - t0, 5002000u);
    EXPECT_FALSE(chip.has("Dog Bark ISR fired 1 "));
}

TEST(AonStart, TheProgramIsAStrippedElf32AndItsLogStringsAreNotLoaded)
{
    auto bin = aon_test::read_file(AONFW_PATH);
    ASSERT_GE(bin.size(), 52u);
    EXPECT_EQ(bin[4], 1) << "ELF32";
    EXPECT_EQ(bin[24] | bin[25] << 8 | bin[26] << 16 | static_cast<uint32_t>(bin[27]) << 24, 0x404000u)
        << "the reset entry";
    EXPECT_LE(bin.size(), 0x30000u);
    std::string why;
    EXPECT_FALSE(host::aon_log_decoder::parse(bin, &why).has_value()) << "the run program carries no log strings";
    auto dec = host::aon_log_decoder::load(AONFW_ELF_PATH, &why);
    ASSERT_TRUE(dec.has_value()) << why;
    EXPECT_TRUE(dec->diag_unloaded());
    if (!test_support::shell_output("command -v readelf").empty()) {
        std::string out = test_support::shell_output(std::string("readelf -S -W ") + AONFW_ELF_PATH);
        auto at = out.find("DIAG_NON_LOAD.rodata");
        ASSERT_NE(at, std::string::npos);
        std::string row = out.substr(at, out.find('\n', at) - at);
        EXPECT_EQ(row.find(" A "), std::string::npos) << row;
        EXPECT_NE(test_support::shell_output(std::string("readelf -h ") + AONFW_ELF_PATH).find("ELF32"),
                  std::string::npos);
    }
}

TEST(AonStart, TheCoreEndsWithTheProcessThatStartedIt)
{
    // A copy of this process starts a core and ends without stopping it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string why;
        auto core = hw_aon::core::start(aon_test::read_file(AONFW_PATH), {}, &why);
        int pid = core ? core->pid() : -1;
        (void)!write(fds[1], &pid, sizeof pid);
        _exit(0);
    }
    int core_pid = -1;
    ASSERT_EQ(read(fds[0], &core_pid, sizeof core_pid), static_cast<ssize_t>(sizeof core_pid));
    close(fds[0]);
    close(fds[1]);
    ASSERT_GT(core_pid, 0);
    waitpid(child, nullptr, 0);
    auto gone = [&] {
        std::ifstream st("/proc/" + std::to_string(core_pid) + "/stat");
        std::string pid, comm, state;
        return !(st >> pid >> comm >> state) || state == "Z";
    };
    for (int i = 0; i < 1000 && !gone(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone()) << "aonfw outlived the process that started it";
}

// The core is another chip: a signal to the process group of the domain
// that started it (a test's fatal-error injection, a terminal's Ctrl-C)
// does not reach it; the model alone ends it.  A copy of this process in a
// group of its own starts a core, signals its group, and asks the core for
// a step: a signal sent before the request is acted on before the core can
// answer.
TEST(AonStart, ASignalToTheGroupOfTheStartingProcessDoesNotEndTheCore)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);
        std::string why;
        auto core = hw_aon::core::start(aon_test::read_file(AONFW_PATH), {}, &why);
        if (!core)
            _exit(2);
        signal(SIGUSR2, SIG_IGN); /* after the start: the core keeps the default */
        kill(0, SIGUSR2);
        _exit(core->advance_us(1000) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the core did not start";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the group's signal ended the core";
}

TEST(AonStart, AFailingStepStopsTheCoreAndItsAddressStays)
{
    struct row {
        const char *what;
        bool link_up, phy_ready;
        uint32_t chip_version;
        const char *text;
    };
    const row rows[] = {
        {"no chip version", true, true, 0, "ChipInfo_GetChipVersion failed"},
        {"PHY never ready",
         false,
         false,
         hw_chip::SOC_HW_VERSION_RESET,
         "Timeout : PCIe PHY ready 0 | pcs_status:0x0 & PLL Lock Status: 0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_chip::install();
        hw_chip::reg_write(hw_chip::SOC_HW_VERSION, r.chip_version);
        aon_chip chip;
        hw_aon::options opt;
        opt.link_up = r.link_up;
        opt.phy_ready = r.phy_ready;
        ASSERT_TRUE(chip.start(opt));
        auto code = chip.wait_end();
        hw_chip::reg_write(hw_chip::SOC_HW_VERSION, hw_chip::SOC_HW_VERSION_RESET);
        ASSERT_TRUE(code.has_value());
        EXPECT_TRUE(chip.has(r.text)) << chip.dump();
        EXPECT_EQ(chip.decoder().function_at(hw_chip::reg_read(hw_aon::RCINIT_STEP)), "_Z18aon_pcie_init_stepv");
        EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 3u);
        if (!r.phy_ready) {
            EXPECT_GE(chip.error_record().start_us, 25000u) << "after 25 ms";
        }
    }
}

TEST(AonStart, WlanlogPrintsTheSavedRecordsThroughTheUnstrippedProgram)
{
    aon_chip chip;
    ASSERT_TRUE(chip.start());
    std::string file = testing::TempDir() + "aon_records_" + std::to_string(getpid());
    ASSERT_TRUE(chip.core().save_log(file));
    std::string cmd = WLANLOG_PATH;
    cmd += " --aon ";
    cmd += AONFW_ELF_PATH;
    cmd += " " + file;
    std::string out = test_support::shell_output(cmd);
    EXPECT_NE(out.find("0.000000 Exit: XMLH_LINK_UP\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0.000000 L1_INACTIVITY_TIME set to 32us\n"), std::string::npos) << out;
    // A damaged file prints what comes before the damage and fails.
    {
        std::ofstream f(file, std::ios::binary | std::ios::app);
        f.write("\x01\x02", 2);
    }
    out = test_support::shell_output(cmd + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("Exit: XMLH_LINK_UP"), std::string::npos);
    EXPECT_NE(out.find("a partial word at the end"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos);
    std::remove(file.c_str());
}
