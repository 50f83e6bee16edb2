// The factory line's calibration steps end to end through wlanhost and
// the integrated image in its factory mode, on a 2.4 and 5 GHz board:
// the noise-floor measurement answers two values per 20 MHz segment of
// its packet type and nothing for a PHY the radio does not have, its
// storage answers 128, the calibration frequencies land at their index
// or are refused past the band's list, as the target-power channels are,
// a frequency outside the bands answers nothing, the board data refuses a power offset, calibration
// bytes are kept in two slots or read from the board, and the cal DB
// regeneration answers 228 with its skip flag answered back; stored
// noise floors reach the committed image the host reads back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
    return wlanhost_lines::run_ftm_rows(name, steps, want, {"--bdf", board_2g_5g(name)});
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

TEST(FtmCalHandlersE2e, TheStoredNoiseFloorsReachTheCommittedImage)
{
    /* A 160 MHz measurement (packet type 33: 8 segments, 16 values), then
     * the storage of a 20 MHz entry at 5180 and a 160 MHz one at 5250
     * whose lowest segment is 5180; the image read back holds them in
     * the 5 GHz forced noise-floor record, its checksum committed. */
    const std::string saved = test_support::run_path("ftm_nf_store_read.bin");
    std::vector<int32_t> nf = {-180, -186};
    for (int32_t j = 0; j < 8; j++) {
        nf.push_back(-170 + 2 * j);
        nf.push_back(-175 + j);
    }
    std::string nf_list;
    for (size_t i = 0; i < nf.size(); i++)
        nf_list += (i == 0 ? "" : ",") + std::to_string(nf[i]);
    const std::vector<step> steps = {
        {"ftm nf-cal freq=5250 chainmask=3 pkttype=33", "== ftm reply nf-cal 103: phy=0 count=16 nf=" + zeros(16)},
        {"ftm nf-cal-save freqs=5180,5250 nf=" + nf_list + " count=2 rates=0,33",
         "== ftm reply nf-cal-save 128: status=0"},
        {"ftm bdf-read - save=" + saved, "saved to " + saved},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = run_steps("ftm_nf_store", steps, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;

    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(img.size(), 402u);
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < img.size(); i += 2)
        x ^= (uint16_t)(img[i] | img[i + 1] << 8);
    EXPECT_EQ(x, 0xFFFF) << "the storage commits the checksum";
    const size_t at = host::bdf_band_offset(img[402], host::bdf_band::b5g) + 23014;
    ASSERT_LT(at + 148, img.size());
    const uint8_t *rec = img.data() + at;
    const int32_t ref = (int16_t)0xFF42;
    for (uint32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ((int16_t)(rec[2 * c] | rec[2 * c + 1] << 8), ref);
        const int32_t off20 = nf[c] - ref;
        EXPECT_EQ((int8_t)rec[4 + c], off20);
        /* The 160 MHz entry: its adjustment over the 5180 floor, and the
         * roll-off of each further segment. */
        const int32_t m0 = nf[2 + c];
        EXPECT_EQ((int8_t)rec[60 + c], m0 - (ref + off20));
        for (uint32_t j = 1; j < 8; j++)
            EXPECT_EQ((int8_t)rec[63 + 8 * c + (j - 1)], nf[2 + c + 2 * j] - m0) << j;
    }
    /* Only the 20 MHz entry joins the frequency list. */
    EXPECT_EQ(rec[112] | rec[113] << 8, 5180);
    EXPECT_EQ(rec[114] | rec[115] << 8, 0);
}

/* n 5 GHz frequencies from 5180 in 20 MHz steps. */
std::string freqs_5g(uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n; i++)
        s += (i == 0 ? "" : ",") + std::to_string(5180 + 20 * i);
    return s;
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
        /* The target-power channels: 25 of them pass the 5 GHz list's 24;
         * the board data keeps no target-power index. */
        {"ftm tpc-tgt-pwr band=1 write=1 freqs=5180,5200,2412", "== ftm reply tpc-tgt-pwr 166: status=0"},
        {"ftm tpc-tgt-pwr band=1 freqs=" + freqs_5g(24), "== ftm reply tpc-tgt-pwr 166: status=0"},
        {"ftm tpc-tgt-pwr band=1 freqs=" + freqs_5g(25), "== ftm reply tpc-tgt-pwr 166: status=81"},
        {"ftm tpc-tgt-pwr band=0 freqs=2412 powers=40", "== ftm reply tpc-tgt-pwr 166: status=81"},
        {"ftm tpc-tgt-pwr phy=1 freqs=2412", "== ftm reply tpc-tgt-pwr 166: status=73"},
        /* The transceiver keeps no DPD loopback results: its record stays
         * clear. */
        {"ftm dpd-loopback glut=3 chainmask=2", "== ftm reply dpd-loopback 150: status=0"},
        {"ftm dpd-loopback chainmask=4", "== ftm 149: no response"},
        {"ftm dpd-loopback phy=1 chainmask=1", "== ftm reply dpd-loopback 150: status=73"},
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
        /* A domain code and the VLP power mode for the CTL engine, then
         * the mode lifted; both answer 39 without parameters. */
        {"ftm phy-option code=0x3A option=1", "== ftm reply phy-option 39:"},
        {"ftm phy-option option=9", "== ftm reply phy-option 39:"},
        /* The one-point calibration point at 5500 MHz: the image stops
         * reception (or resets the hardware onto the channel) and answers
         * the transceiver's result; a PHY it does not have answers 73. */
        {"ftm opc-cal-point freq=5500 offset=-2 p549=1", "== ftm reply opc-cal-point 187: level=0"},
        {"ftm opc-cal-point phy=1", "== ftm reply opc-cal-point 187: level=73"},
        {"ftm bd-size", "== ftm reply bd-size 106: status=0"},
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
