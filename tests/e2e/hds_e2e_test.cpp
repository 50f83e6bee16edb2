// The settings sequences driven by the host, two processes: wlanhost brings
// WLAN up and starts an access point on 2437 MHz; the decoded binary log
// holds the sequence run's start, channel, bucket and end lines.  The
// host's PHY debug command edits the sequences (module 67, sub-command
// 121), and the host's receive suspend and resume run their ADT profiles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

// A single wlanhost run feeds every check here: the script brings the access point up, sends the
// editor its commands, then suspends and resumes reception, and the assertions read the printed
// output and the decoded log afterwards. The script's order matters, since several checks count
// lines exactly or search from one log position to a later one.
TEST(HdsE2E, AVdevStartOn2437RunsASequenceAndThePhyDebugCommandDrivesTheEditor)
{
    const std::string script = test_support::run_path("hds_seq.wlh");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before wlanhost opens it.
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "phy debug 121 3 0 0\n"
                             "phy debug 121 0 1\n"
                             "phy debug 121 0\n"
                             "phy debug 121 5 0\n"
                             "phy debug 121 1 5 10\n"
                             "phy debug 72 1\n"
                             "wal test 42 0 0 1 0\n"
                             "wal test 42 1 0 1 0\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("hds_seq", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The numbers are printed in hex: module 67 is 0x43 and sub-command 121 is 0x79, so this is
    // the line of "phy debug 121 0 1".
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x79 0 1]"), std::string::npos) << r.out;

    // The script waits for the log after the vdev goes down, which is what flushes it; reading
    // without that wait could miss the last lines.
    const std::string l = read_text(test_support::run_path("hds_seq.log"));
    EXPECT_GE(count_of(l, "HDS Start - Previous HDS phyId_bw_cm_swProfile: 0x"), 1u) << l;
    EXPECT_GE(count_of(l, "HDS Chan: mhz: 2437, freq1: 2437"), 1u) << l;
    /* The reset's profile runs its settings: the summary of its run counts
     * INI time, and the settings' total is not zero. */
    const size_t ini = l.find("HDS - INI = ");
    ASSERT_NE(ini, std::string::npos) << l;
    // The 12 is the length of the searched label, so parsing starts at the number and stops at the
    // first character that is no digit. The assertion before it must stay fatal: npos + 12 wraps
    // to 11 and would parse unrelated text.
    EXPECT_GT(std::stoul(l.substr(ini + 12)), 0ul) << l.substr(ini, 120);
    const size_t total = l.find("HDS End- Total_Settings_Run_Time= ");
    ASSERT_NE(total, std::string::npos) << l;
    // Likewise 34 is the length of this label; changing the label means changing the offset.
    EXPECT_GT(std::stoul(l.substr(total + 34)), 0ul) << l.substr(total, 120);
    // Only "121 3 0 0" comes before the enabling "121 0 1", so the refusal appears exactly once.
    // Moving the enabling command to the front would remove it.
    EXPECT_EQ(count_of(l,
                       "HDS_SEQ_EDITOR: feature is disabled, you can enable it with this cmd: radiotool brel0 "
                       "setUnitTestCmd 67 3 121 0 1"),
              1u)
        << l;
    EXPECT_EQ(count_of(l, "HDS_SEQ_EDITOR: Enabled state: 1"), 1u) << l;
    EXPECT_EQ(count_of(l, "HDS_SEQ_EDITOR: Invalid number of arguments, correct is 4 or 5"), 1u) << l;
    EXPECT_EQ(count_of(l, "HDS_SEQ_EDITOR: Invalid sub_cmd"), 1u) << l;
    EXPECT_EQ(count_of(l, "HDS_SEQ_EDITOR: deleted setting"), 1u) << l;
    // The 5 and 10 after the colon are the last two arguments of "phy debug 121 1 5 10".
    EXPECT_EQ(count_of(l, "HDS_SEQ_EDITOR: setting_deletion_data[10] : 5 10"), 1u) << l;
    EXPECT_EQ(count_of(l, "Invalid or Unsupported halphy debug sub command: 72"), 1u) << l;
    /* The start's reset runs on the new channel, the home channel. */
    const size_t run = l.find(",freq: 2437, hdtProfileCounter ");
    ASSERT_NE(run, std::string::npos) << l;
    // Searching from run skips channel lines logged before this sequence started.
    const size_t chan = l.find("HDS Chan: mhz: 2437", run);
    ASSERT_NE(chan, std::string::npos) << l;
    // The slice ends at the line's newline, so a "home: 1" on a later line cannot satisfy the
    // check.
    EXPECT_NE(l.substr(chan, l.find('\n', chan) - chan).find("home: 1"), std::string::npos) << l;
    /* The host's receive suspend runs ADT profile 0, the resume 1 then 39. */
    const size_t suspend = l.find("test_cmd = 42 arg[1] = 0");
    const size_t resume = l.find("test_cmd = 42 arg[1] = 1");
    ASSERT_NE(suspend, std::string::npos) << l;
    ASSERT_NE(resume, std::string::npos) << l;
    // Keeps only what was logged between the two commands. It relies on the script suspending
    // before it resumes: in the other order the unsigned difference would wrap and the slice would
    // run to the end of the log.
    const std::string after_suspend = l.substr(suspend, resume - suspend);
    // This counts a start of any profile and the next check counts profile 0 alone, so together
    // they prove that 0 ran once and no other did.
    EXPECT_EQ(count_of(after_suspend, "ADT Profile Start - PHYID:0, Profile:"), 1u) << after_suspend;
    EXPECT_EQ(count_of(after_suspend, "ADT Profile Start - PHYID:0, Profile:0\n"), 1u) << after_suspend;
    // The newline in the pattern keeps Profile:1 from matching numbers such as 10 or 19.
    const size_t p1 = l.find("ADT Profile Start - PHYID:0, Profile:1\n", resume);
    const size_t p39 = l.find("ADT Profile Start - PHYID:0, Profile:39\n", resume);
    ASSERT_NE(p1, std::string::npos) << l;
    ASSERT_NE(p39, std::string::npos) << l;
    EXPECT_LT(p1, p39);
}

// Checks the same start from two sides: register writes traced on standard output show what was
// programmed, and the log shows that the calibrations and settings ran.
TEST(HdsE2E, AnAccessPointOn2437ProgramsItsResetRecipeAndRunsItsCalibrationSequence)
{
    const std::string script = test_support::run_path("hds_recipe.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:43\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log_path = test_support::run_path("hds_recipe.log");
    // Removes a log left by an earlier run, so that the checks can't pass on old text. A missing
    // file is no error here.
    unlink(log_path.c_str());
    // The traced range has to cover each register read below; the highest, PHY0 + 0x2900A4, is
    // 0xE55900A4. Writes outside the range would not be there to find.
    const auto r =
        wlanhost_lines::run("hds_recipe", {"--seconds", "0", "--trace=0xe5300000-0xe55fffff", "--script", script});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string l = read_text(log_path);
    /* The settings of the reset's profile program the recipe into PHY 0's
     * window: the timestamp increment, the chain-mask fields and the 11b
     * detection thresholds of one chain on 2.4 GHz. */
    constexpr uint32_t PHY0 = 0xE5300000u;
    const auto w = hwio_trace::writes(r.out);
    // Extracts n bits starting at bit lo; n must stay below 32 for the shift to be defined. For
    // example, 0x96DC00 gives 110 for (9, 8) and 75 for (17, 8).
    const auto bits = [](uint32_t v, uint32_t lo, uint32_t n) { return (v >> lo) & ((1u << n) - 1u); };
    const auto ts = hwio_trace::values_to(w, PHY0 + 0x290044);
    // Calling back() on an empty vector is undefined, so a missing write has to end the test here.
    ASSERT_FALSE(ts.empty());
    EXPECT_EQ(bits(ts.back(), 16, 6), 16u) << std::hex << ts.back();
    const auto field = hwio_trace::values_to(w, PHY0 + 0x2900A4);
    // Accepts the value in any of the writes, not just the last, as the field may be written with
    // other values too.
    EXPECT_NE(std::find_if(field.begin(), field.end(), [&](uint32_t v) { return bits(v, 16, 8) == 1u; }), field.end());
    const auto v0 = hwio_trace::values_to(w, PHY0 + 0x2003B0);
    EXPECT_NE(std::find(v0.begin(), v0.end(), 1u), v0.end());
    const auto e8 = hwio_trace::values_to(w, PHY0 + 0x2003E8);
    ASSERT_FALSE(e8.empty());
    EXPECT_EQ(bits(e8.back(), 9, 8), 110u) << std::hex << e8.back();
    EXPECT_EQ(bits(e8.back(), 17, 8), 75u);
    /* The start's full channel switch runs its standalone calibrations in
     * calling context 1 on the channel, each summed. */
    EXPECT_GE(count_of(l,
                       "CALSM: callingContext=1, mhz=2437, freq1=2437, freq2=0, phy_mode=  5, chainMask= 3, "
                       "Total_cal_time="),
              1u)
        << l;
    const size_t ini = l.find("HDS - INI = ");
    ASSERT_NE(ini, std::string::npos) << l;
    EXPECT_GT(std::stoul(l.substr(ini + 12)), 0ul) << l.substr(ini, 120);
}

// Runs the same suspend and resume on three board images that differ in the PHY word alone, and
// expects profile 0 either to start or to be logged as skipped.
TEST(HdsE2E, TheReceiveSuspendsProfileRunsOnlyWhileTheBoardLeavesTheCurrentHardwareModePresent)
{
    /* Bit n of the board's PHY word marks hardware mode n absent (its
     * record's first word 255, whose low byte has the present bit set);
     * the image runs in mode 0. */
    const struct {
        const char *name;
        // With mode 0 current, bit 0 decides: it is clear in 0xC0 and in 0xC6, which sets bits 1
        // and 2 instead, and set in 0xC1.
        uint32_t phy_word;
        bool active;
    } cases[] = {
        {"mode 0 present", 0xC0, true},
        {"mode 0 marked absent", 0xC1, false},
        {"only other modes marked absent", 0xC6, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The word is printed in decimal, giving hds_hw_mode_192, _193 and _198, so each case has
        // its own script, image and log.
        const std::string name = "hds_hw_mode_" + std::to_string(c.phy_word);
        const std::vector<uint8_t> img = host::bdf_builder(3).phy_word(c.phy_word).build();
        const std::string bdf = test_support::run_path(name + ".bdf");
        std::ofstream(bdf, std::ios::binary)
            .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:42\n"
                                 "vdev start 0 freq=2437 width=20 streams=1\n"
                                 "wal test 42 0 0 1 0\n"
                                 "wal test 42 1 0 1 0\n"
                                 "vdev stop 0\n"
                                 "vdev down 0\n"
                                 "log wait\n"
                                 "vdev delete 0\n"
                                 "wlan down\n";
        const std::string log = test_support::run_path(name + ".log");
        unlink(log.c_str());
        const auto r = wlanhost_lines::run(name, {"--seconds", "0", "--script", script, "--bdf", bdf});
        // A fatal failure leaves the whole test, so the remaining cases do not run. Start-up must
        // succeed even with mode 0 marked absent.
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string l = read_text(log);
        const size_t suspend = l.find("test_cmd = 42 arg[1] = 0");
        const size_t resume = l.find("test_cmd = 42 arg[1] = 1");
        ASSERT_NE(suspend, std::string::npos) << l;
        ASSERT_NE(resume, std::string::npos) << l;
        const std::string after_suspend = l.substr(suspend, resume - suspend);
        // The two counts mirror each other: 1 and 0 when active, 0 and 1 when not. A run that
        // logged neither line fails as well, so a suspend that never reached the profile code is
        // not mistaken for a skip.
        EXPECT_EQ(count_of(after_suspend, "ADT Profile Start - PHYID:0, Profile:0\n"), c.active ? 1u : 0u)
            << after_suspend;
        EXPECT_EQ(count_of(after_suspend, "Skipping ADT Profile since call is on inactive PHY - PHYID:0, Profile:0\n"),
                  c.active ? 0u : 1u)
            << after_suspend;
    }
}

}  // namespace
