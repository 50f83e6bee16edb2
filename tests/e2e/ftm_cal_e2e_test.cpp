// The factory calibrations end to end through wlanhost and the
// integrated image in its factory mode: the crystal walk (start, read,
// write, OTP read, the settings in use, done) answers 120 at every step
// with the capacitor ranges and the settings; the receive gain read-back
// refuses a PHY other than 0 and a chain the radio does not have, and a
// start on a board without calibration channels answers nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct step {
    std::string cmd;
    std::string reply;
};

wlanhost_lines::run_result run_steps(const char *name, const std::vector<step> &steps, std::vector<std::string> &want)
{
    const std::string script = test_support::run_path(std::string(name) + ".wlh");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    for (const step &w : steps) {
        s << w.cmd << "\n";
        want.push_back(w.reply);
    }
    s << "wlan down\n";
    s.close();
    return wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
}

TEST(FtmCalE2e, TheCrystalWalkAnswersOneTwentyAtEveryStep)
{
    const std::string range = "capin-min=384 capin-max=895 capout-min=0 capout-max=511";
    const std::vector<step> steps = {
        {"ftm xtal ctrl=0 capin=600 capout=200 band=1",
         "== ftm reply xtal 120: phy=0 band=1 status=0 " + range + " capin=600 capout=200"},
        /* The read gives the settings the board data keeps: none yet, so
         * the defaults. */
        {"ftm xtal ctrl=1 band=1", "== ftm reply xtal 120: phy=0 band=1 status=0 " + range + " capin=639 capout=255"},
        {"ftm xtal ctrl=2 capin=610 capout=210 band=1",
         "== ftm reply xtal 120: phy=0 band=1 status=0 " + range + " capin=610 capout=210"},
        /* No OTP on this radio: the OTP read answers 5, the settings in use
         * come from the oscillator's registers, which the start programmed. */
        {"ftm xtal ctrl=5", "== ftm reply xtal 120: phy=0 band=0 status=5 " + range + " capin=0 capout=0"},
        {"ftm xtal ctrl=4", "== ftm reply xtal 120: phy=0 band=0 status=0 " + range + " capin=600 capout=200"},
        {"ftm xtal ctrl=0 capin=900 capout=200",
         "== ftm reply xtal 120: phy=0 band=0 status=4 " + range + " capin=900 capout=200"},
        {"ftm xtal ctrl=7 capin=500 capout=100",
         "== ftm reply xtal 120: phy=0 band=0 status=0 " + range + " capin=500 capout=100"},
        {"ftm xtal ctrl=9 band=1", "== ftm reply xtal 120: phy=0 band=1 status=0 " + range + " capin=0 capout=0"},
    };
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    const wlanhost_lines::run_result r = run_steps("ftm_xtal", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

TEST(FtmCalE2e, TheReceiveGainReadBackAnswersItsStatuses)
{
    const std::vector<step> steps = {
        {"ftm rxgain-results phy=1", "== ftm reply rxgain-results 224: phy=1 band=0 chain=0 status=83"},
        {"ftm rxgain-results chain=9", "== ftm reply rxgain-results 224: phy=0 band=0 chain=9 status=84"},
        /* The board data holds no calibration channel: no answer. */
        {"ftm rxgain-cal chain=0 band=1", "== ftm 5: no response"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_results", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace
