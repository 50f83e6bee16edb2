// The factory line's calibration steps end to end through wlanhost and
// the integrated image in its factory mode, on a 2.4 and 5 GHz board:
// the noise-floor measurement answers two values per 20 MHz segment of
// its packet type and nothing for a PHY the radio does not have, its
// storage answers 128, the calibration frequencies land at their index
// or are refused past the band's list, a frequency outside the bands
// answers nothing, the board data refuses a power offset, calibration
// bytes are kept in two slots or read from the board, and the cal DB
// regeneration answers 228 with its skip flag answered back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct step {
    std::string cmd;
    std::string reply;
};

std::string board_2g_5g(const std::string &name)
{
    const std::vector<uint8_t> img = host::bdf_builder(3).chain_masks(3, 3).build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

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
    return wlanhost_lines::run(name, {"--virtual-clock", "--script", script, "--bdf", board_2g_5g(name)});
}

std::string zeros(uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n; i++)
        s += i == 0 ? "0" : ",0";
    return s;
}

TEST(FtmCalHandlersE2e, TheNoiseFloorMeasurementAnswersTwoValuesPerSegment)
{
    /* Packet type 33 is an 80+80/160 MHz type: 8 segments; 3 is 40 MHz:
     * 2; 0 a 20 MHz type: 1. */
    const std::vector<step> steps = {
        {"ftm nf-cal freq=5180 chainmask=3 pkttype=33", "== ftm reply nf-cal 103: phy=0 count=16 nf=" + zeros(16)},
        {"ftm nf-cal freq=5180 chainmask=1 pkttype=3", "== ftm reply nf-cal 103: phy=0 count=4 nf=" + zeros(4)},
        {"ftm nf-cal freq=2412 chainmask=1 pkttype=0", "== ftm reply nf-cal 103: phy=0 count=2 nf=" + zeros(2)},
        {"ftm nf-cal phy=1 freq=5180", "== ftm 102: no response"},
        {"ftm nf-cal-save freqs=5500,5540 nf=-180,-186,-170,-176 count=2 rates=0,25",
         "== ftm reply nf-cal-save 128: status=0"},
        /* A count past the entries of the request is bounded by them. */
        {"ftm nf-cal-save freqs=5500 nf=-180 count=255 rates=0", "== ftm reply nf-cal-save 128: status=0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_nf_cal", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

TEST(FtmCalHandlersE2e, CalibrationFrequenciesLandAtTheirIndexOrAreRefused)
{
    const std::vector<step> steps = {
        {"ftm tpc-cal-freq index=0 freq=2412", "== ftm reply cmd-status 13: cmd=196 phy=0 status=0"},
        {"ftm tpc-cal-freq index=23 freq=5500", "== ftm reply cmd-status 13: cmd=196 phy=0 status=0"},
        /* The 5 GHz list holds 24 frequencies. */
        {"ftm tpc-cal-freq index=24 freq=5500", "== ftm reply cmd-status 13: cmd=196 phy=0 status=81"},
        {"ftm tpc-cal-freq index=0 freq=3000", "== ftm 196: no response"},
        {"ftm tpc-cal-freq index=0 freq=0", "== ftm 196: no response"},
        /* The board data takes the frequency but keeps no power offset. */
        {"ftm tpc-pwr-offset freqs=2412,0,5500,5180", "== ftm reply tpc-pwr-offset 160: status=81"},
        {"ftm tpc-pwr-offset phy=1 freqs=2412", "== ftm reply tpc-pwr-offset 160: status=73"},
        {"ftm tpc-cal-chan band=1 freqs=5180,5200,2412", "== ftm reply tpc-cal-chan 164: status=0"},
        {"ftm opc-stub", "== ftm reply opc-stub 180: status=0 p555=0"},
        /* A packet type without target powers, and a rate outside its
         * type's. */
        {"ftm tgt-pwr pkttype=25 rate=25 freq=5180", "== ftm reply tgt-pwr 33: power=255"},
        {"ftm tgt-pwr pkttype=1 rate=3 freq=5180", "== ftm reply tgt-pwr 33: power=255"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_cal_freq", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

TEST(FtmCalHandlersE2e, CalibrationBytesForcedPowersAndParametersAnswerTheHost)
{
    const std::vector<step> steps = {
        {"ftm cal-bytes mode=1 slot=1 b0=7 b1=8 b2=9", "== ftm reply cal-bytes 112: status=0 b0=7 b1=8 b2=9"},
        {"ftm cal-bytes mode=1 slot=2 b0=7 b1=8 b2=9", "== ftm reply cal-bytes 112: status=81 b0=7 b1=8 b2=9"},
        {"ftm cal-bytes mode=2 b0=1 opt=2", "== ftm reply cal-bytes 112: status=0 b0=1 b1=0 b2=0"},
        {"ftm cal-bytes mode=0 b0=7", "== ftm reply cal-bytes 112: status=0 b0=126 b1=126 b2=126"},
        {"ftm chain-pwr chainmask=3 powers=20,-4", "== ftm reply chain-pwr 156: status=0"},
        {"ftm chain-pwr phy=1 chainmask=3", "== ftm reply chain-pwr 156: status=73"},
        {"ftm tpc-cal-param p480=1 p481=2 p482=3 p483=4", "== ftm reply tpc-cal-param 168: status=0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_cal_bytes", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

TEST(FtmCalHandlersE2e, TheRegenerationAnswersWithItsSkipFlag)
{
    const std::vector<step> steps = {
        {"ftm skip-caldb-regen skip=1", "== ftm reply skip-caldb-regen 226: skip=1"},
        {"ftm caldb-regen", "== ftm reply caldb-regen 228: regen=0"},
        {"ftm caldb-regen phy=1", "== ftm 227: no response"},
        {"ftm skip-caldb-regen phy=1 skip=1", "== ftm 225: no response"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_caldb_regen", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace
