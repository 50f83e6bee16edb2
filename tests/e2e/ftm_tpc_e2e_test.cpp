// The transmit power calibrations end to end through wlanhost and the
// integrated image in its factory mode, on a board whose TPC tables the
// host downloads: the full-point sweep of one 5 GHz channel and one chain
// asks for each calibration point (response 2), the engineer's power
// meter answers each (command 3), and after the last point the tables are
// generated and response 4 reports 0x81; the one-point calibration of
// the board's one-point channels then ends with response 4 as well, and
// the board data read back carries both calibrations done.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* One 5 GHz calibration channel, points rising by gain index. */
host::bdf_tpc_tables tables(uint8_t points)
{
    host::bdf_tpc_tables t;
    t.chans = {5180};
    t.numPoints = points;
    for (uint8_t i = 0; i < points; i++) {
        t.gainIdx.push_back((uint8_t)(20 + 4 * i));
        t.dacGain.push_back((int8_t)-i);
        t.paCfg.push_back(1);
        t.est.push_back((int16_t)(40 + 8 * i));
    }
    t.glutTgt = {130, 100, 70};
    t.opcChans = {5180, 5500};
    return t;
}

std::string write_board(const std::string &name, const host::bdf_tpc_tables &t, uint8_t pdadcMode = 1)
{
    const std::vector<uint8_t> img = host::bdf_builder(3)
                                         .chain_masks(1, 1)
                                         .cal_chain_masks(1, 0)
                                         .tpc_mode(pdadcMode)
                                         .rf_capability(0x1, 0)
                                         .tpc_tables(host::bdf_band::b2g, host::bdf_tpc_tables{})
                                         .tpc_tables(host::bdf_band::b5g, t)
                                         .build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

/* The response 2 of a full-point calibration point of the 5 GHz channel
 * mhz on chain 0. */
std::string point_line(const host::bdf_tpc_tables &t, size_t i, uint16_t mhz)
{
    const std::string dac = std::to_string((uint8_t)t.dacGain[i]), gain = std::to_string(t.gainIdx[i]),
                      est = std::to_string(t.est[i]);
    return "== ftm reply tpc-measure 2: n2g=0 bins2g= n5g=1 bins5g=" + std::to_string((mhz - 4800) / 5) +
           " kind=2 gain=" + gain + " gain2=" + gain + " dac=" + dac + " dac2=" + dac + " chainmask=1 est=" + est +
           " est2=" + est + " freq2g= freq5g=" + std::to_string(mhz);
}

/* The response 2 of a one-point channel. */
std::string opc_line(uint16_t mhz)
{
    return "== ftm reply tpc-measure 2: n2g=0 bins2g= n5g=1 bins5g=" + std::to_string((mhz - 4800) / 5) +
           " kind=2 gain=0 gain2=0 dac=0 dac2=0 chainmask=1 est=0 est2=0 freq2g= freq5g=" + std::to_string(mhz);
}

TEST(FtmTpcE2e, AFullPointSweepOfOneChannelThenAOnePointCalibrationEndDone)
{
    const uint8_t points = 4;
    const host::bdf_tpc_tables t = tables(points);
    const std::string bdf = write_board("ftm_tpc_board", t);
    const std::string script = test_support::run_path("ftm_tpc_sweep.wlh");
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    /* The power meter: readings rising through the window. */
    s << "ftm tpc-cal chains=1 band=0\n";
    for (uint8_t i = 0; i < points; i++) {
        want.push_back(point_line(t, i, t.chans[0]));
        s << "ftm tpc-meas power=" << 60 + 25 * i << ",0\n";
    }
    want.push_back("== ftm reply tpc-result 4: kind=129");
    s << "ftm tpc-cal scheme=1 chains=1\n";
    for (uint16_t mhz : t.opcChans) {
        want.push_back(opc_line(mhz));
        s << "ftm tpc-meas power=100,0\n";
    }
    want.push_back("== ftm reply tpc-result 4: kind=129");
    const std::string read = test_support::run_path("ftm_tpc_read.bin");
    s << "ftm bdf-read - save=" << read << "\n";
    s << "wlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_tpc_sweep", {"--virtual-clock", "--script", script, "--bdf", bdf});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    std::ifstream in(read, std::ios::binary);
    const std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(img.empty()) << r.out;
    /* Both calibrations are recorded done on the 5 GHz band (the mask's
     * bit band + 6 x kind) and the image's checksum covers the changes. */
    EXPECT_EQ(img[host::kBdfCalDone], 0x41) << "kind 0 and kind 1 done on 5 GHz";
    std::vector<uint8_t> sealed = img;
    host::bdf_seal(sealed, sealed.size());
    EXPECT_EQ(sealed[12], img[12]);
    EXPECT_EQ(sealed[13], img[13]);
    /* The channel's GLUT record holds, for chain 0, points the meter
     * measured: each {power, gain index, DAC gain} is a calibration point
     * with its reading; chain 1 and the CLPC record (open loop: no PLUT)
     * stay empty. */
    const host::bdf_tpc_places at = host::bdf_tpc_places_of(3, host::bdf_band::b5g);
    size_t written = 0;
    for (size_t e = 0; e < host::kBdfGlutRecBytes / 2 / 4; e++) {
        const uint8_t *g = &img[at.glut + 4 * e];
        const int pwr = g[0] | g[1] << 8;
        if (pwr == 0 && g[2] == 0)
            continue;
        written++;
        bool found = false;
        for (uint8_t i = 0; i < points; i++)
            found |= pwr == 60 + 25 * i && g[2] == t.gainIdx[i] && (int8_t)g[3] == t.dacGain[i];
        EXPECT_TRUE(found) << "GLUT entry " << e << ": " << pwr << " " << (int)g[2] << " " << (int)(int8_t)g[3];
    }
    EXPECT_GT(written, 0u);
    for (size_t i = host::kBdfGlutRecBytes / 2; i < host::kBdfGlutRecBytes - 4; i++)
        EXPECT_EQ(img[at.glut + i], 0) << "chain 1 byte " << i;
    for (size_t i = 0; i < host::kBdfClpcRecBytes; i++)
        EXPECT_EQ(img[at.clpc + i], 0) << "CLPC byte " << i;
}

/* The RF side's PDADC readings for one run, as the image's radio takes
 * them from its environment; cleared again at the end. */
class pdadc_readings {
public:
    explicit pdadc_readings(const std::string &list) { setenv("HW_TPC_PDADC", list.c_str(), 1); }
    ~pdadc_readings() { unsetenv("HW_TPC_PDADC"); }
};

/* The RF side's GLUT offset words for one run; cleared at the end. */
class glut_words {
public:
    explicit glut_words(const std::string &list) { setenv("HW_TPC_GLUT", list.c_str(), 1); }
    ~glut_words() { unsetenv("HW_TPC_GLUT"); }
};

/* The one-point debug command's reading takes the chain's GLUT offset
 * from the RF side's GLUT word: 1020 is -1 quarter-dB step truncated, 508
 * is 127; without PDADC readings (mode 1) there is no offset. */
TEST(FtmTpcE2e, TheOnePointReadingTakesEachChainsGlutOffsetFromTheRfSide)
{
    const glut_words gw("1020,508");
    const host::bdf_tpc_tables t = tables(4);
    for (const uint8_t mode : {0, 1}) {
        const std::string name = "ftm_tpc_glut" + std::to_string(mode);
        const std::string bdf = write_board(name + "_board", t, mode);
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream s(script);
        s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
        s << "ftm opc-dbg sub=1 freq=5180 chain=0\nftm opc-dbg sub=1 freq=5180 chain=1\nwlan down\n";
        s.close();
        const wlanhost_lines::run_result r =
            wlanhost_lines::run(name, {"--virtual-clock", "--script", script, "--bdf", bdf});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string g0 = mode == 0 ? "-1" : "0", g1 = mode == 0 ? "127" : "0";
        const std::vector<std::string> want = {
            "== ftm reply opc-dbg 204: echo=0 glut=" + g0 + " therm=0 freq=5180 chain=0 band=0 status=0 phy=0",
            "== ftm reply opc-dbg 204: echo=0 glut=" + g1 + " therm=0 freq=5180 chain=1 band=0 status=0 phy=0"};
        EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    }
}

/* With PDADC readings the sweep reads each point's detector: a drop
 * inside the window repeats the point before it (the host's meter sees
 * response 2 for point 1 again), and after the last point the PLUT built
 * from the detector readings lands in the channel's CLPC record. */
TEST(FtmTpcE2e, AClosedLoopSweepReadsTheDetectorRepeatsADropAndWritesThePlut)
{
    const uint8_t points = 4;
    host::bdf_tpc_tables t = tables(points);
    t.plutTgt = {200, 150};
    const std::string bdf = write_board("ftm_tpc_clpc_board", t, 0);
    /* Meter readings and detector readings, one per measurement. */
    const struct {
        size_t point;
        int power;
        int pdadc;
    } steps[] = {{0, 60, 120}, {1, 85, 140}, {2, 70, 150}, {1, 85, 140}, {2, 110, 160}, {3, 135, 180}};
    std::string list;
    for (const auto &st : steps)
        list += (list.empty() ? "" : ",") + std::to_string(st.pdadc);
    const pdadc_readings rd(list);
    const std::string script = test_support::run_path("ftm_tpc_clpc.wlh");
    const std::string read = test_support::run_path("ftm_tpc_clpc_read.bin");
    std::vector<std::string> want = {"== WLAN is up in mode 1"};
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    s << "ftm tpc-cal chains=1 band=0\n";
    for (const auto &st : steps) {
        want.push_back(point_line(t, st.point, t.chans[0]));
        s << "ftm tpc-meas power=" << st.power << ",0\n";
    }
    want.push_back("== ftm reply tpc-result 4: kind=129");
    s << "ftm bdf-read - save=" << read << "\nwlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_tpc_clpc", {"--virtual-clock", "--script", script, "--bdf", bdf});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    std::ifstream in(read, std::ios::binary);
    const std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(img.empty()) << r.out;
    EXPECT_EQ(img[host::kBdfCalDone] & 0x01, 0x01) << "kind 0 done on 5 GHz";
    /* PLUT target 200 takes the highest point at or below it (point 3:
     * PDADC 180, 135), target 150 the next one down (point 1: 140, 85);
     * each CLPC point is {PDADC, power byte, power}. */
    const host::bdf_tpc_places at = host::bdf_tpc_places_of(3, host::bdf_band::b5g);
    const uint8_t *clpc = &img[at.clpc];
    const std::vector<int> want_clpc = {180, 135, 135, 0, 140, 85, 85, 0};
    EXPECT_EQ(std::vector<int>(clpc, clpc + want_clpc.size()), want_clpc);
    for (size_t i = want_clpc.size(); i < host::kBdfClpcRecBytes; i++)
        EXPECT_EQ(clpc[i], 0) << "CLPC byte " << i;
}

/* The host's power meter answers the calibrations by itself: wlanhost's
 * tpc-sweep answers each point the image asks for with the meter's
 * reading at the point's gain index, so the repeated point reads again
 * and the second reading at gain 28 carries the sweep on; the one-point
 * calibration's points (gain 0) read the target.  Both end with response
 * 4 = 129 and both kinds recorded done under a recomputed checksum.  A
 * meter that sees no signal gets the same point asked again until the
 * image gives up without a result; a measurement after either result
 * gets that result again, one after giving up nothing. */
TEST(FtmTpcE2e, TheHostsPowerMeterAnswersEveryPointOfBothCalibrations)
{
    host::bdf_tpc_tables t = tables(4);
    t.plutTgt = {200, 150};
    const std::string bdf = write_board("ftm_tpc_meter_board", t, 0);
    const pdadc_readings rd("120,140,150,140,160,180");
    const std::string script = test_support::run_path("ftm_tpc_meter.wlh");
    const std::string read = test_support::run_path("ftm_tpc_meter_read.bin");
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    s << "ftm tpc-sweep 20:60,24:85,28:70/110,32:135\n";
    /* A measurement after the result is out of sync: the result again. */
    s << "ftm tpc-meas power=50,0\n";
    s << "ftm tpc-sweep 0:100 scheme=1\n";
    /* So is one after the one-point result. */
    s << "ftm tpc-meas power=50,0\n";
    s << "ftm bdf-read - save=" << read << "\n";
    s << "ftm tpc-sweep 99:100\n";
    /* After giving up nothing waits for a measurement. */
    s << "ftm tpc-meas power=50,0\nwlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_tpc_meter", {"--virtual-clock", "--script", script, "--bdf", bdf});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string head = "== tpc meter: point ";
    const std::vector<std::string> want = {
        head + "1 freq=5180 chainmask=1 gain=20 dac=0 est=40 reads 60",
        head + "2 freq=5180 chainmask=1 gain=24 dac=-1 est=48 reads 85",
        head + "3 freq=5180 chainmask=1 gain=28 dac=-2 est=56 reads 70",
        head + "4 freq=5180 chainmask=1 gain=24 dac=-1 est=48 reads 85",
        head + "5 freq=5180 chainmask=1 gain=28 dac=-2 est=56 reads 110",
        head + "6 freq=5180 chainmask=1 gain=32 dac=-3 est=64 reads 135",
        "== tpc sweep: 6 measurements, result 129",
        "== ftm reply tpc-result 4: kind=129",
        head + "1 freq=5180 chainmask=1 gain=0 dac=0 est=0 reads 100",
        head + "2 freq=5500 chainmask=1 gain=0 dac=0 est=0 reads 100",
        "== tpc sweep: 2 measurements, result 129",
        "== ftm reply tpc-result 4: kind=129",
        head + "1 freq=5180 chainmask=1 gain=20 dac=0 est=40 reads -999",
        head + "51 freq=5180 chainmask=1 gain=20 dac=0 est=40 reads -999",
        "== tpc sweep: 51 measurements, no result",
        "== ftm 3: no response",
    };
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    EXPECT_EQ(r.out.find(head + "52 "), std::string::npos) << r.out;
    std::ifstream in(read, std::ios::binary);
    const std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(img.empty()) << r.out;
    EXPECT_EQ(img[host::kBdfCalDone], 0x41) << "kind 0 and kind 1 done on 5 GHz";
    std::vector<uint8_t> sealed = img;
    host::bdf_seal(sealed, sealed.size());
    EXPECT_EQ(sealed[12], img[12]);
    EXPECT_EQ(sealed[13], img[13]);
    const host::bdf_tpc_places at = host::bdf_tpc_places_of(3, host::bdf_band::b5g);
    const std::vector<int> want_clpc = {180, 135, 135, 0, 140, 85, 85, 0};
    EXPECT_EQ(std::vector<int>(&img[at.clpc], &img[at.clpc] + want_clpc.size()), want_clpc);
}

/* The calibrations' transmissions on the air, as tshark reads the
 * capture: the sweep transmits on its calibration channel until its
 * result, then the one-point calibration transmits on each of its
 * channels in the board's order; no frame leaves on any other channel and
 * none on a channel once the next one has begun. */
TEST(FtmTpcE2e, TheCalibrationsTransmitOnTheAirOnEachChannelUnderCalibrationInTurn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    host::bdf_tpc_tables t = tables(4);
    t.opcChans = {5500, 5260};
    const std::string bdf = write_board("ftm_tpc_air_board", t);
    const std::string script = test_support::run_path("ftm_tpc_air.wlh");
    const std::string pcap = test_support::run_path("ftm_tpc_air.pcap");
    /* The engineer's meter reads each point after a while on the image's
     * clock, so each point's transmission has frames on the air. */
    std::ofstream s(script);
    s << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\n";
    s << "ftm tpc-cal chains=1 band=0\n";
    for (uint8_t i = 0; i < 4; i++)
        s << "sleep 20ms\nftm tpc-meas power=" << 60 + 25 * i << ",0\n";
    s << "ftm tpc-cal scheme=1 chains=1\n";
    for (size_t i = 0; i < t.opcChans.size(); i++)
        s << "sleep 20ms\nftm tpc-meas power=100,0\n";
    s << "wlan down\n";
    s.close();
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_tpc_air", {"--virtual-clock", "--script", script, "--bdf", bdf, "--pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> want;
    for (uint8_t i = 0; i < 4; i++)
        want.push_back(point_line(t, i, t.chans[0]));
    want.push_back("== ftm reply tpc-result 4: kind=129");
    for (uint16_t mhz : t.opcChans)
        want.push_back(opc_line(mhz));
    want.push_back("== ftm reply tpc-result 4: kind=129");
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    /* The capture's data frames as runs of one channel each. */
    std::istringstream in(test_support::shell_output("tshark -r " + pcap +
                                                     " -Y 'wlan.fc.type==2' -T fields -e radiotap.channel.freq "
                                                     "2>/dev/null"));
    std::vector<std::pair<std::string, size_t>> runs;
    for (std::string f; std::getline(in, f);) {
        if (runs.empty() || runs.back().first != f)
            runs.push_back({f, 0});
        runs.back().second++;
    }
    std::vector<std::string> chans;
    for (const auto &run : runs) {
        chans.push_back(run.first);
        EXPECT_GT(run.second, 0u);
    }
    EXPECT_EQ(chans, (std::vector<std::string>{"5180", "5500", "5260"}));
    std::remove(pcap.c_str());
}

}  // namespace
