// The factory calibrations end to end through wlanhost and the
// integrated image in its factory mode: the crystal walk (start, read,
// write, OTP read, the settings in use, done) answers 120 at every step
// with the capacitor ranges and the settings; the receive gain read-back
// refuses a PHY other than 0 and a chain the radio does not have, and a
// start on a board without calibration channels answers nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/rx_capture.h"
#include "tests/support/test_support.h"

namespace {

struct step {
    std::string cmd;
    std::string reply;
};

wlanhost_lines::run_result run_steps(const char *name, const std::vector<step> &steps, std::vector<std::string> &want,
                                     std::vector<std::string> extra = {})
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
    std::vector<std::string> args = {"--virtual-clock", "--script", script};
    args.insert(args.end(), extra.begin(), extra.end());
    return wlanhost_lines::run(name, args);
}

/* A 2.4 and 5 GHz board whose 5 GHz receive gain calibration record
 * lists the frequencies given. */
std::string board_with_rxgain_chans(const std::string &name, const std::vector<uint16_t> &freqs)
{
    constexpr uint32_t k_rec_5g = 17386;
    host::bdf_builder b(3);
    b.chain_masks(3, 3).band8(host::bdf_band::b5g, k_rec_5g + 4, (uint8_t)freqs.size());
    for (size_t i = 0; i < freqs.size(); i++)
        b.band16(host::bdf_band::b5g, k_rec_5g + 8 + 2 * i, freqs[i]);
    const std::vector<uint8_t> img = b.build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

/* n good data frames on each frequency, at signal dBm. */
std::string air_capture(const std::string &name, const std::vector<uint16_t> &freqs, uint32_t n, int8_t signal)
{
    static const uint8_t k_ta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
    std::vector<test_support::rx_cap_frame> v;
    for (uint16_t mhz : freqs)
        for (uint32_t i = 0; i < n; i++) {
            test_support::rx_cap_frame f;
            f.mhz = mhz;
            f.phy.preamble = 0;
            f.phy.mcs = 0;
            f.frame = test_support::rx_cap_data_frame(k_ta, (uint16_t)i);
            f.antennas = {signal};
            v.push_back(f);
        }
    const std::string path = test_support::run_path(name + ".pcap");
    EXPECT_TRUE(test_support::rx_cap_write(path, v));
    return path;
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
        /* The transceiver's crystal sub-component writes the trims it is
         * given and answers 0: the lock is the chip's, not a range check. */
        {"ftm xtal ctrl=0 capin=890 capout=200",
         "== ftm reply xtal 120: phy=0 band=0 status=0 " + range + " capin=890 capout=200"},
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

/* The transmit power calibration's start and measurement reach the image
 * by their names; a board without TPC calibration tables has nothing to
 * sweep, and a measurement nothing waits for is dropped. */
TEST(FtmCalE2e, ATransmitPowerCalibrationWithoutTablesAnswersNothing)
{
    const std::vector<step> steps = {
        {"ftm tpc-cal chains=1", "== ftm 1: no response"},
        {"ftm tpc-meas power=50,0", "== ftm 3: no response"},
        {"ftm tpc-cal chains=255", "== ftm 1: no response"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_tpc_no_tables", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

/* The test set sends the 100 packets of each burst on the channel the
 * response named; each report answers the next channel until DONE with
 * status 0, and the read-back counts the packets of both channels. */
TEST(FtmCalE2e, AReceiveGainCalibrationOfOneChainWalksTheBoardChannelsToDone)
{
    const std::vector<uint16_t> freqs = {5180, 5200};
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_bdf", freqs);
    const std::string pcap = air_capture("ftm_rxgain_air", freqs, 100, -60);
    const std::string six = "== ftm reply rxgain 6: phy=0 status=0 band=1 refiss=-50 rate=12 bw=20 ";
    const std::vector<step> steps = {
        {"ftm rxgain-cal chain=0 band=0", six + "chan=0 chain=0 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", six + "chan=1 chain=0 packets=100 freq=5200"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=0"},
        {"ftm rxgain-results band=0",
         "== ftm reply rxgain-results 224: phy=0 band=0 chain=0 status=0 total=100,100,0,0 good=100,100,0,0 "
         "freqs=5180,5200,0,0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_walk", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> lines;
    for (const std::string &w : want)
        if (!w.empty())
            lines.push_back(w);
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, lines)) << r.out;
}

/* The one-point debug command: the configuration re-read and a supported
 * frequency answer status 0 with the offsets they were given; a frequency
 * the radio does not have answers 2; one reading gives the chain's GLUT
 * and thermal offsets. */
TEST(FtmCalE2e, TheOnePointDebugCommandAnswersEachSubCommand)
{
    const std::string tail = " freq=5180 chain=0 band=0 status=";
    const std::vector<step> steps = {
        {"ftm opc-dbg sub=0 value=9 glut=5 therm=7 freq=5180",
         "== ftm reply opc-dbg 204: echo=9 glut=5 therm=7" + tail + "0 phy=0"},
        {"ftm opc-dbg sub=2 value=9 glut=-3 therm=7 freq=5180",
         "== ftm reply opc-dbg 204: echo=9 glut=-3 therm=7" + tail + "0 phy=0"},
        {"ftm opc-dbg sub=2 value=1 freq=100",
         "== ftm reply opc-dbg 204: echo=1 glut=0 therm=0 freq=100 chain=0 band=0 status=2 phy=0"},
        {"ftm opc-dbg sub=1 freq=5180", "== ftm reply opc-dbg 204: echo=0 glut=0 therm=0" + tail + "0 phy=0"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_opc_dbg", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace
