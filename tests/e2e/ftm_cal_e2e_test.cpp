// The factory calibrations end to end through wlanhost and the
// integrated image in its factory mode: the crystal walk (start, read,
// write, OTP read, the settings in use, done) answers 120 at every step
// with the capacitor ranges and the settings; the receive gain
// calibration walks the board's channels while the test set sends each
// burst on the air, stores the noise floors and CCA thresholds the
// image derives from what it received into the board data and records
// the calibration done, or ends with DONE 1 and writes nothing; the
// read-back refuses a PHY other than 0 and a chain the radio does not
// have, and a start on a board without calibration channels answers
// nothing; the debug command answers 206 by its sub-command.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
    return wlanhost_lines::run_ftm_rows(name, steps, want, extra);
}

/* The replies of a run's steps that print one stand in its output in
 * the steps' order. */
bool replies_in_order(const std::string &out, const std::vector<std::string> &want)
{
    std::vector<std::string> lines;
    for (const std::string &w : want)
        if (!w.empty())
            lines.push_back(w);
    return wlanhost_lines::in_order(out, lines);
}

/* A 2.4 and 5 GHz board whose receive gain calibration records list the
 * frequencies given (5 GHz, 2.4 GHz). */
std::string board_with_rxgain_chans(const std::string &name, const std::vector<uint16_t> &freqs,
                                    const std::vector<uint16_t> &freqs_2g = {})
{
    constexpr uint32_t k_rec_5g = 17386, k_rec_2g = 6868;
    host::bdf_builder b(3);
    b.chain_masks(3, 3).band8(host::bdf_band::b5g, k_rec_5g + 4, (uint8_t)freqs.size());
    for (size_t i = 0; i < freqs.size(); i++)
        b.band16(host::bdf_band::b5g, k_rec_5g + 8 + 2 * i, freqs[i]);
    b.band8(host::bdf_band::b2g, k_rec_2g + 4, (uint8_t)freqs_2g.size());
    for (size_t i = 0; i < freqs_2g.size(); i++)
        b.band16(host::bdf_band::b2g, k_rec_2g + 8 + 2 * i, freqs_2g[i]);
    const std::vector<uint8_t> img = b.build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

/* n good data frames on each frequency, each frequency at its own signal
 * (dBm). */
std::string air_capture(const std::string &name, const std::vector<uint16_t> &freqs, uint32_t n,
                        const std::vector<int8_t> &signals)
{
    static const uint8_t k_ta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
    std::vector<test_support::rx_cap_frame> v;
    for (size_t c = 0; c < freqs.size(); c++)
        for (uint32_t i = 0; i < n; i++) {
            test_support::rx_cap_frame f;
            f.mhz = freqs[c];
            f.phy.preamble = 0;
            f.phy.mcs = 0;
            f.frame = test_support::rx_cap_data_frame(k_ta, (uint16_t)i);
            f.antennas = {signals[c < signals.size() ? c : signals.size() - 1]};
            v.push_back(f);
        }
    const std::string path = test_support::run_path(name + ".pcap");
    EXPECT_TRUE(test_support::rx_cap_write(path, v));
    return path;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t> &img, size_t at)
{
    return at + 4 <= img.size() ? (uint32_t)img[at] | (uint32_t)img[at + 1] << 8 | (uint32_t)img[at + 2] << 16 |
                                      (uint32_t)img[at + 3] << 24
                                : 0u;
}

/* The receive gain results (noise floor in dBm and dBr, minimum CCA) the
 * image derives from a burst: dBm = reference level - RSSI, dBr from the
 * baseband's noise floor word, CCA = dBr - 62 - dBm, each kept as a
 * signed byte (ends of its range where past them). */
struct rx_result {
    int32_t dbm, dbr, cca;
};
int32_t clamp8(int32_t v) { return v < -128 ? -128 : v > 127 ? 127 : v; }
rx_result expected_result(int32_t ref_iss, int32_t rssi, int32_t nf_dbm)
{
    rx_result r;
    r.dbm = clamp8(ref_iss - rssi);
    r.dbr = clamp8(nf_dbm);
    r.cca = clamp8(r.dbr - 62 - r.dbm);
    return r;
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
        /* A crystal that does not lock on its trims: error 4; locking again,
         * the start succeeds. */
        {"air xtal-lock off", ""},
        {"ftm xtal ctrl=0 capin=620 capout=210",
         "== ftm reply xtal 120: phy=0 band=0 status=4 " + range + " capin=620 capout=210"},
        {"air xtal-lock on", ""},
        {"ftm xtal ctrl=0 capin=620 capout=210",
         "== ftm reply xtal 120: phy=0 band=0 status=0 " + range + " capin=620 capout=210"},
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
        {"ftm rxgain-cal chain=0 band=0", "== ftm 5: no response"},
    };
    std::vector<std::string> want;
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_none_bdf", {});
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_results", steps, want, {"--bdf", bdf});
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
 * response named, at the level given per channel; each report answers
 * the next channel until DONE with status 0; the read-back gives the
 * packets of both channels and the results the image derived from the
 * bursts (the air's noise floor is -95 dBm), read from the board data,
 * whose calibration-done word now marks the receive gain calibration. */
TEST(FtmCalE2e, AReceiveGainCalibrationOfOneChainWalksTheBoardChannelsToDone)
{
    const std::vector<uint16_t> freqs = {5180, 5200};
    const std::vector<int8_t> signals = {-20, -60};
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_bdf", freqs);
    const std::string pcap = air_capture("ftm_rxgain_air", freqs, 100, signals);
    const std::string saved = test_support::run_path("ftm_rxgain_saved.bin");
    const int32_t ref_iss = -50, air_nf = -95;
    const rx_result a = expected_result(ref_iss, signals[0], air_nf), b = expected_result(ref_iss, signals[1], air_nf);
    const std::string six =
        "== ftm reply rxgain 6: phy=0 status=0 band=1 refiss=" + std::to_string(ref_iss) + " rate=12 bw=20 ";
    auto three = [](int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y) + ",0,0"; };
    const std::vector<step> steps = {
        {"ftm rxgain-cal chain=0 band=0", six + "chan=0 chain=0 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", six + "chan=1 chain=0 packets=100 freq=5200"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=0"},
        {"ftm rxgain-results band=0",
         "== ftm reply rxgain-results 224: phy=0 band=0 chain=0 status=0 total=100,100,0,0 good=100,100,0,0 "
         "freqs=5180,5200,0,0 nf-dbr=" +
             three(a.dbr, b.dbr) + " nf-dbm=" + three(a.dbm, b.dbm) + " min-cca=" + three(a.cca, b.cca)},
        {"ftm bdf-read - save=" + saved, ""},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_walk", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(replies_in_order(r.out, want)) << r.out;
    /* The calibration-done word gained bits of the receive gain
     * calibration's group (bits 12 to 17) and no others. */
    const uint32_t before = le32(read_file(bdf), host::kBdfCalDone);
    const uint32_t after = le32(read_file(saved), host::kBdfCalDone);
    EXPECT_NE(after & ~before, 0u);
    EXPECT_EQ((after & ~before) & ~(0x3Fu << 12), 0u) << std::hex << before << " -> " << after;
}

/* The radio's sensors read 41 degrees (the host sets them through the
 * air) while the test set sends a burst to each of chains 0 and 1: each
 * chain's result in the board data keeps the temperature the chain read
 * beside its noise floors, in its byte of the channel's row of the 5 GHz
 * receive gain table (row bytes 4 + chain). */
TEST(FtmCalE2e, EachReceiveGainResultKeepsTheTemperatureTheSensorsRead)
{
    constexpr uint32_t k_rec_5g = 17386, k_table_at = 20, k_therm_at = 4;
    constexpr uint8_t k_deg = 41;
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_therm_bdf", {5180});
    const std::string pcap = air_capture("ftm_rxgain_therm_air", {5180}, 100, {-40});
    const std::string saved = test_support::run_path("ftm_rxgain_therm_saved.bin");
    const std::string six = "== ftm reply rxgain 6: phy=0 status=0 band=1 refiss=-50 rate=12 bw=20 ";
    const std::vector<step> steps = {
        {"air temperature " + std::to_string(k_deg), "-> air temperature: the sensors read 41 C"},
        {"ftm rxgain-cal chain=0 band=0", six + "chan=0 chain=0 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=0"},
        {"ftm rxgain-cal chain=1 band=0", six + "chan=0 chain=1 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=0"},
        {"ftm bdf-read - save=" + saved, ""},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_therm", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(replies_in_order(r.out, want)) << r.out;
    const std::vector<uint8_t> was = read_file(bdf), got = read_file(saved);
    const size_t row = host::bdf_band_offset(3, host::bdf_band::b5g) + k_rec_5g + k_table_at;
    ASSERT_GT(got.size(), row + k_therm_at + 1);
    ASSERT_EQ(got.size(), was.size());
    for (uint32_t chain = 0; chain < 2; chain++) {
        EXPECT_EQ(was[row + k_therm_at + chain], 0u) << "chain " << chain;
        EXPECT_EQ(got[row + k_therm_at + chain], k_deg) << "chain " << chain;
    }
}

/* A walk over two bands, commanded for 2.4 GHz: the 5 GHz channel comes
 * first, and each band's record holds its own channel's results (the
 * 5 GHz record is not overwritten by the 2.4 GHz burst); the packet
 * counts of a band's read-back are those of the first bursts. */
TEST(FtmCalE2e, AReceiveGainCalibrationOverTwoBandsKeepsEachBandsResults)
{
    const std::vector<uint16_t> freqs = {5180, 2412};
    const std::vector<int8_t> signals = {-20, -30};
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_2band_bdf", {5180}, {2412});
    const std::string pcap = air_capture("ftm_rxgain_2band_air", freqs, 100, signals);
    const rx_result a = expected_result(-50, signals[0], -95), b = expected_result(-50, signals[1], -95);
    const std::string six = "== ftm reply rxgain 6: phy=0 status=0 band=0 refiss=-50 rate=12 bw=20 ";
    auto one = [](int32_t x) { return std::to_string(x) + ",0,0,0"; };
    auto results = [&](uint32_t band, uint32_t good, uint16_t f, const rx_result &x) {
        return "== ftm reply rxgain-results 224: phy=0 band=" + std::to_string(band) +
               " chain=0 status=0 total=100,0,0,0 good=" + std::to_string(good) + ",0,0,0 freqs=" + std::to_string(f) +
               ",0,0,0 nf-dbr=" + one(x.dbr) + " nf-dbm=" + one(x.dbm) + " min-cca=" + one(x.cca);
    };
    const std::vector<step> steps = {
        {"ftm rxgain-cal chain=0 band=1", six + "chan=0 chain=0 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", six + "chan=0 chain=0 packets=100 freq=2412"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=0"},
        {"ftm rxgain-results band=0", results(0, 100, 5180, a)},
        {"ftm rxgain-results band=1", results(1, 100, 2412, b)},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_2band", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(replies_in_order(r.out, want)) << r.out;
}

/* 89 good packets of 100 fail the burst: DONE with status 1, the board
 * data keeps every byte (read before the start and after the end), and the read-back counts the burst with no
 * results; a report after that ends with DONE 1 again. */
TEST(FtmCalE2e, AShortBurstEndsTheReceiveGainCalibrationWithoutBoardData)
{
    const std::vector<uint16_t> freqs = {5180};
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_short_bdf", freqs);
    const std::string pcap = air_capture("ftm_rxgain_short_air", freqs, 89, {-40});
    const std::string before = test_support::run_path("ftm_rxgain_short_before.bin");
    const std::string saved = test_support::run_path("ftm_rxgain_short_saved.bin");
    const std::string six = "== ftm reply rxgain 6: phy=0 status=0 band=1 refiss=-50 rate=12 bw=20 ";
    const std::vector<step> steps = {
        {"ftm bdf-read - save=" + before, ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=1"},
        {"ftm rxgain-cal chain=0 band=0", six + "chan=0 chain=0 packets=100 freq=5180"},
        {"air rx-pcap", ""},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=1"},
        {"ftm rxgain-results band=0",
         "== ftm reply rxgain-results 224: phy=0 band=0 chain=0 status=0 total=100,0,0,0 good=89,0,0,0 "
         "freqs=5180,0,0,0 nf-dbr=0,0,0,0 nf-dbm=0,0,0,0 min-cca=0,0,0,0"},
        {"ftm rxgain-report", "== ftm reply rxgain-done 8: phy=0 status=1"},
        {"ftm bdf-read - save=" + saved, ""},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_short", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(replies_in_order(r.out, want)) << r.out;
    /* Every byte of the board data as it was before the calibration. */
    const std::vector<uint8_t> was = read_file(before), got = read_file(saved);
    ASSERT_FALSE(was.empty());
    EXPECT_EQ(got, was);
}

/* The receive gain debug command: the clear and a save on a frequency the
 * radio has answer status 0 with the values they were given, a frequency
 * it does not have answers 2, a sub-command past 2 answers nothing; one
 * measurement on the burst the test set sent derives the results as the
 * calibration does. */
TEST(FtmCalE2e, TheReceiveGainDebugCommandAnswersEachSubCommand)
{
    const std::vector<uint16_t> freqs = {5180};
    const int8_t signal = -20;
    const std::string bdf = board_with_rxgain_chans("ftm_rxgain_dbg_bdf", freqs);
    const std::string pcap = air_capture("ftm_rxgain_dbg_air", freqs, 100, {signal});
    const rx_result m = expected_result(-50, signal, -95);
    const std::string given = " nf-dbr=-90 nf-dbm=-80 min-cca=-70";
    const std::vector<step> steps = {
        {"ftm rxgain-dbg sub=0 band=0 freq=5180" + given,
         "== ftm reply rxgain-dbg 206: phy=0 band=0 freq=5180 chain=0 status=0" + given},
        {"ftm rxgain-dbg sub=2 band=1 freq=2412" + given,
         "== ftm reply rxgain-dbg 206: phy=0 band=1 freq=2412 chain=0 status=0" + given},
        {"ftm rxgain-dbg sub=2 freq=100 chain=1" + given,
         "== ftm reply rxgain-dbg 206: phy=0 band=0 freq=100 chain=1 status=2" + given},
        {"ftm rxgain-dbg sub=3 freq=5180", "== ftm 205: no response"},
        {"ftm rxgain-dbg sub=255 freq=5180", "== ftm 205: no response"},
        {"ftm rxgain-cal chain=0 band=0", "== ftm reply rxgain 6: phy=0 status=0"},
        {"air rx-pcap", ""},
        {"ftm rxgain-dbg sub=1 freq=5180",
         "== ftm reply rxgain-dbg 206: phy=0 band=0 freq=5180 chain=0 status=0 nf-dbr=" + std::to_string(m.dbr) +
             " nf-dbm=" + std::to_string(m.dbm) + " min-cca=" + std::to_string(m.cca)},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_rxgain_dbg", steps, want, {"--bdf", bdf, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(replies_in_order(r.out, want)) << r.out;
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
