// The full-point transmit power calibration: the plausibility checks as
// tables of measurements, the configuration the board data gives, and the
// sweep driven through the host peer with a scripted power meter.
#include <gtest/gtest.h>

#include "ftm/ftm_tpc_cal.h"
#include "ftm/ftm_tpc_onepoint.h"
#include "ftm/tcmd_tx.h"
#include "phy/phyrf_stats.h"
#include "tests/support/tpc_cal_rig.h"

namespace {

using tpc_cal_rig::board;
using tpc_cal_rig::g_board;

// Builds a configuration for the two plausibility checks, which take one by pointer. The fields
// not set here are zero from the braces, so a row's outcome depends on the relax value, the GLUT-0
// target, the power-save mode and the switch index.
tpcCfgRec cfg_of(uint8_t relax, int16_t glut0, uint32_t psMode = 0, int8_t sw = 0)
{
    tpcCfgRec c{};
    c.PsatRelaxValue1by8DB = relax;
    c.glut0TgtPwr = glut0;
    c.psMode = psMode;
    c.gainIdxSwitch = sw;
    return c;
}

// The expected value is a failure flag: 1 fails, 0 passes. Outside the window a drop of up to 8 is
// tolerated, inside it no drop is. The current power decides which side applies: with relax 8 and
// target 100 the window ends at 100 - 8 = 92, so 100 to 93 passes as a drop of 7, while 100 to 92
// fails although that drop is just 8.
TEST(TpcCalChecks, TheRangeCheckFailsDropsByTheWindow)
{
    struct row {
        const char *what;
        uint8_t relax;
        int16_t glut0, prev, cur;
        uint8_t pdadc, mode;
        int8_t idx;
        uint32_t ps;
        int8_t sw;
        uint32_t want;
    };
    const row rows[] = {
        {"below the window, 8 below passes", 0xFF, 0, 30, 22, 50, 0, 3, 0, 0, 0},
        {"below the window, 9 below fails", 0xFF, 0, 30, 21, 50, 0, 3, 0, 0, 1},
        {"above the window, 8 below passes", 0xFF, 0, 175, 167, 50, 0, 3, 0, 0, 0},
        {"above the window, 9 below fails", 0xFF, 0, 175, 166, 50, 0, 3, 0, 0, 1},
        {"inside, any drop fails", 0xFF, 0, 100, 99, 50, 0, 3, 0, 0, 1},
        {"inside, the window's first power", 0xFF, 0, 41, 40, 50, 0, 3, 0, 0, 1},
        {"inside, equal passes", 0xFF, 0, 100, 100, 50, 0, 3, 0, 0, 0},
        {"relaxed window ends at target - relax", 8, 100, 100, 93, 50, 0, 3, 0, 0, 0},
        {"relaxed window holds 92", 8, 100, 100, 92, 50, 0, 3, 0, 0, 1},
        {"relaxed window starts at -80", 8, 100, -70, -79, 50, 0, 3, 0, 0, 1},
        {"relaxed window, below -80", 8, 100, -72, -81, 50, 0, 3, 0, 0, 1},
        {"PDADC 0 below the limit fails", 0xFF, 0, 100, 110, 0, 0, 3, 0, 0, 1},
        {"PDADC 0 at the limit passes", 0xFF, 0, 100, 110, 0, 0, 10, 0, 0, 0},
        {"PDADC 0 without PDADC readings passes", 0xFF, 0, 100, 110, 0, 1, 3, 0, 0, 0},
        {"a drop at the power-save switch is forgiven", 0xFF, 0, 100, 50, 50, 0, 3, 1, 12, 0},
        {"power save elsewhere is not", 0xFF, 0, 100, 50, 50, 0, 3, 1, 13, 1},
    };
    for (const row &r : rows) {
        const tpcCfgRec c = cfg_of(r.relax, r.glut0, r.ps, r.sw);
        // The initializer is positional, so the order must match the struct. The fixed 10 is the
        // limit for PDADC 0: index 3 lies below it and fails, index 10 meets it and passes. The
        // fixed 12 is the gain index held against the switch index, which is why a switch at 12
        // forgives the drop from 100 to 50 and one at 13 does not.
        const tpcCal_check_in in{r.prev, r.cur, r.pdadc, r.mode, 10, 12, &c, r.idx};
        EXPECT_EQ(tpcCal_checkPowerRange(in), r.want) << r.what;
    }
}

// The check takes the verdict so far and returns the new one. Rising powers hand the verdict back
// unchanged, identical powers turn it into a failure, and the power-save switch clears even a
// failure handed in. Identical powers are judged for PDADC 20 to 199, both ends included, and for
// powers up to 119.
TEST(TpcCalChecks, TheSlopeCheckFailsIdenticalMeasurementsOnly)
{
    struct row {
        const char *what;
        int16_t prev, cur;
        uint8_t pdadc;
        uint32_t failIn, ps;
        uint32_t want;
    };
    // Two rows guard the arithmetic. Identical powers of 120 make a difference of 0, which must
    // not become a divisor. The widest pair differs by 32767 + 32768 = 65535, which does not fit
    // 16 signed bits, so the difference has to be taken in a wider type.
    const row rows[] = {
        {"identical at 100", 100, 100, 100, 0, 0, 1},
        {"identical at 119", 119, 119, 100, 0, 0, 1},
        {"identical above 119 pass without a slope", 120, 120, 100, 0, 0, 0},
        {"identical at PDADC 19 is not checked", 100, 100, 19, 0, 0, 0},
        {"identical at PDADC 200 is not checked", 100, 100, 200, 0, 0, 0},
        {"identical at PDADC 20 is checked", 100, 100, 20, 0, 0, 1},
        {"identical at PDADC 199 is checked", 100, 100, 199, 0, 0, 1},
        {"identical at the power-save switch is forgiven", 100, 100, 100, 1, 1, 0},
        {"rising keeps a pass", 100, 110, 100, 0, 0, 0},
        {"rising keeps a failure", 100, 110, 100, 1, 0, 1},
        {"the widest difference divides", -32768, 32767, 100, 0, 0, 0},
    };
    for (const row &r : rows) {
        const tpcCfgRec c = cfg_of(0xFF, 0, r.ps, 12);
        // The configuration's switch index is 12 and so is the fixed gain index here, so each row
        // sits at the switch point. The row's power-save mode alone then decides whether the
        // forgiveness applies.
        const tpcCal_check_in in{r.prev, r.cur, r.pdadc, 0, 10, 12, &c, 3};
        EXPECT_EQ(tpcCal_checkSlope(in, 90, r.failIn), r.want) << r.what;
    }
}

// The values follow 10 * log10(p) in eighths, doubled, less 128, and held to 0..255. For 100 that
// is 20 * 8 = 160 and 160 * 2 - 128 = 192. For 1 it is -128, held to 0. For 255 it is about 192 *
// 2 - 128 = 256, held to 255.
TEST(TpcCalChecks, TheTenLogTableRisesFromZeroAndSaturates)
{
    EXPECT_EQ(tpcCal_10log(0), 0u);
    EXPECT_EQ(tpcCal_10log(1), 0u) << "below 0 clamps";
    uint8_t last = 0;
    // The counter is 32 bits wide because an 8-bit one would wrap from 255 to 0 and the loop would
    // not end. By the formula 7 is the first input above the clamp: 6 gives 62 * 2 - 128 = -4, 7
    // gives about 67 * 2 - 128 = 6. Equal neighbours are allowed, a fall is not.
    for (uint32_t p = 7; p < 256; p++) {
        EXPECT_GE(tpcCal_10log((uint8_t)p), last) << p;
        last = tpcCal_10log((uint8_t)p);
    }
    EXPECT_EQ(tpcCal_10log(255), 255u) << "saturates";
    EXPECT_EQ(tpcCal_10log(100), 192u) << "160 * 2 - 128";
}

// The index is that of the highest set bit, so mask 3 gives 1 and 0x80 gives 7, with -1 for an
// empty mask. The second function goes from a number of chains to a mask of that many low bits, so
// 2 gives 3 and not 2.
TEST(TpcCalChecks, ChainIndexAndMask)
{
    EXPECT_EQ(tpcCal_GetChainIdx(0), -1);
    EXPECT_EQ(tpcCal_GetChainIdx(1), 0);
    EXPECT_EQ(tpcCal_GetChainIdx(3), 1);
    EXPECT_EQ(tpcCal_GetChainIdx(0x80), 7);
    EXPECT_EQ(tpcCal_GetChainMask(0), 0u);
    EXPECT_EQ(tpcCal_GetChainMask(2), 3u);
}

// Adds nothing to the rig. In the tests below step() sends one request and returns the responses
// as pairs of code and parameters, and sval() reads a parameter by its number: 18 is the gain
// index, 20 the DAC gain, 23 the chain mask, 33 the power estimate, 495 and 496 the frequency, and
// 32 the result code in a result response.
class TpcCal : public tpc_cal_rig::TpcCalRig {};

// Each row changes one thing on a one-channel board, starts a calibration and reads back the
// configuration the start derived. The start's answer is ignored, because some of these boards
// leave nothing to measure.
TEST_F(TpcCal, ConfigurationFollowsTheBoardData)
{
    struct row {
        const char *what;
        board b;
        uint32_t band, numChan, numCalPt, numChain;
    };
    std::vector<row> rows;
    {
        // The leading 0xFF ends the list before its first entry, so the 5180 behind it must not be
        // counted. The 2.4 GHz channel is there so that the board still has a band to calibrate.
        board b = tpc_cal_rig::one_channel(3);
        b.chans[TPC_CAL_BAND_5G] = {0xFF, 5180};
        b.chans[TPC_CAL_BAND_2G] = {2412};
        rows.push_back({"a list starting with 0xFF skips the band", b, TPC_CAL_BAND_5G, 0, 3, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(3);
        // Twenty entries exceed the limit of 14 whatever their values. The remainder keeps them on
        // real channel frequencies, 2412 to 2472, so entry 13 is 2412 again: repeated channels
        // count like others and the length alone causes the cut.
        for (uint16_t i = 0; i < 20; i++)
            b.chans[TPC_CAL_BAND_2G].push_back((uint16_t)(2412 + 5 * (i % 13)));
        // The 13 points are the default, not the 3 passed to the board helper: those belong to the
        // 5 GHz band, and a band without a point count gets 13. The 6 GHz row relies on the same
        // rule.
        rows.push_back({"the 2.4 GHz list is cut at 14", b, TPC_CAL_BAND_2G, 14, 13, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(3);
        b.chans[TPC_CAL_BAND_6G].assign(100, 5955);
        rows.push_back({"the 6 GHz list is cut at 80", b, TPC_CAL_BAND_6G, 80, 13, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(3);
        // The list holds 81 channels before its end marker, one more than the limit. The cut
        // therefore has to come from the limit, since the marker is reached too late to stop the
        // count at 80.
        b.chans[TPC_CAL_BAND_5G].assign(81, 5180);
        b.chans[TPC_CAL_BAND_5G].push_back(0xFFFF);
        rows.push_back({"the 5 GHz list is cut at 80", b, TPC_CAL_BAND_5G, 80, 3, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(0);
        rows.push_back({"no Max_TX_CAL_Gain_ID gives 13 points", b, TPC_CAL_BAND_5G, 1, 13, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(200);
        rows.push_back({"points beyond the tables are clamped", b, TPC_CAL_BAND_5G, 1, 64, 1});
    }
    {
        board b = tpc_cal_rig::one_channel(3);
        b.chainMask[0] = 4;
        rows.push_back({"a chain mask above 3 is refused", b, TPC_CAL_BAND_5G, 1, 3, 0});
    }
    {
        board b = tpc_cal_rig::one_channel(3);
        b.fbin = true;
        // The 0xFF in the middle ends the list, so the bin after it is not counted and one channel
        // remains. With the fbin flag set the bins are the source of the channels.
        b.bins[TPC_CAL_BAND_5G] = {76, 0xFF, 80};
        rows.push_back({"frequency bins end at 0xFF", b, TPC_CAL_BAND_5G, 1, 3, 1});
    }
    // The whole board is replaced for each row and a new start is sent, so the configuration must
    // be rebuilt from the board each time. Values left from a longer list in the row before would
    // show up as a wrong count.
    for (const row &r : rows) {
        g_board = r.b;
        (void)step(start(1));
        const tpcCfgRec *c = tpcCal_cfg(r.band);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->numChan, r.numChan) << r.what;
        EXPECT_EQ(c->numCalPt, r.numCalPt) << r.what;
        EXPECT_EQ(c->numChain, r.numChain) << r.what;
    }
}

// Each group end is the number of set bits in its own mask plus the end of the group before, so an
// empty mask repeats the previous end: 3, 3 + 3 = 6, 6 + 0 = 6, 6 + 4 = 10. The bit at position 40
// would be lost if the mask were counted in 32 bits, and the ends would read 5, 5 and 9.
TEST_F(TpcCal, GainGroupsAreRunningSumsOfTheirMasks)
{
    g_board = tpc_cal_rig::one_channel(20);
    g_board.gtx[0] = 1;
    g_board.gainGrp[0][0] = 0x7;               /* 3 points */
    g_board.gainGrp[0][1] = 0x18 | 1ull << 40; /* 3, one in the high half */
    g_board.gainGrp[0][2] = 0;                 /* none */
    g_board.gainGrp[0][3] = 0xF00;             /* 4 */
    g_board.glutGrp[0][1] = 0x8005;
    (void)step(start(1));
    const tpcCfgRec *c = tpcCal_cfg(TPC_CAL_BAND_5G);
    EXPECT_EQ(c->IdxGainEndGrp1, 3u);
    EXPECT_EQ(c->IdxGainEndGrp2, 6u);
    EXPECT_EQ(c->IdxGainEndGrp3, 6u);
    EXPECT_EQ(c->IdxGainEndGrp4, 10u);
    // The map lists the positions of the set bits in ascending order: 0x8005 has bits 0, 2 and 15.
    // The count is asserted first because the entries read next are meaningful only up to it.
    ASSERT_EQ(c->Max_Glut_Map[1], 3u);
    EXPECT_EQ(c->glutMap[1][0], 0u);
    EXPECT_EQ(c->glutMap[1][1], 2u);
    EXPECT_EQ(c->glutMap[1][2], 15u);
    EXPECT_EQ(tpcCal_cfg(TPC_CAL_BAND_2G)->IdxGainEndGrp1, 0u) << "the 2.4 GHz flag is clear";
}

// A one-point channel first picks its nearest full-point channel, and the first one wins a tie:
// 5200 is 20 from both 5180 and 5220 and goes to 5180. The full-point channel then keeps its
// nearest one-point channel, and here the later one wins a tie: 5160, also 20 away, replaces 5200.
// The two comparisons treat equality in opposite ways.
TEST_F(TpcCal, OnePointChannelsMapToTheClosestFullPointChannel)
{
    struct row {
        const char *what;
        std::vector<uint16_t> opc;
        uint32_t chan, opcIdx, opcFreq, dist;
        uint32_t otherMapped;
    };
    const row rows[] = {
        {"equal distance maps to the first", {5200}, 0, 0, 5200, 20, 0},
        {"a later channel at equal distance replaces", {5200, 5160}, 0, 1, 5160, 20, 0},
        {"a later farther channel is skipped", {5190, 5160}, 0, 0, 5190, 10, 0},
        {"the closer of two channels", {5215}, 1, 0, 5215, 5, 0},
    };
    for (const row &r : rows) {
        g_board = tpc_cal_rig::one_channel(3);
        g_board.chans[TPC_CAL_BAND_5G] = {5180, 5220};
        for (size_t i = 0; i < r.opc.size(); i++)
            g_board.opc.g5[i] = r.opc[i];
        (void)step(start(1));
        const tpcCalChanRec &m = tpcCal_cfg(TPC_CAL_BAND_5G)->chan[r.chan];
        EXPECT_EQ(m.mapped, 1u) << r.what;
        EXPECT_EQ(m.opcChanIdx, r.opcIdx) << r.what;
        EXPECT_EQ(m.opcFreq, r.opcFreq) << r.what;
        EXPECT_EQ(m.minChanDiff, r.dist) << r.what;
        // With two channels, 1 - chan is the other one. It must stay unmapped, which shows that a
        // one-point channel is attached to a single full-point channel even at equal distance.
        EXPECT_EQ(tpcCal_cfg(TPC_CAL_BAND_5G)->chan[1 - r.chan].mapped, r.otherMapped) << r.what;
    }
}

// Walks one sweep from start to result. The start answers with the request for point 0, each
// measurement answers with the request for the next point, and the last measurement answers with
// the result. The powers rise at each step so that the plausibility checks do not send the sweep
// back.
TEST_F(TpcCal, ASweepMeasuresEveryPointAndEndsWithTheResult)
{
    g_board = tpc_cal_rig::one_channel(3);
    g_board.pts[TPC_CAL_BAND_5G].glutTgtPwr[0] = 65; /* reached by the last point only */
    auto r = step(start(1));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    const parms &p = r[0].second;
    EXPECT_EQ(sval(p, 2), 0) << "no 2.4 GHz entry";
    EXPECT_EQ(sval(p, 4), 1);
    // The 5 GHz channel travels as an offset in 5 MHz steps from 4800, here 76, and again as a
    // plain frequency in parameter 496. Parameter 4 counts the 5 GHz entries as parameter 2 counts
    // the 2.4 GHz ones.
    EXPECT_EQ(sval(p, 5), (5180 - 4800) / 5);
    EXPECT_EQ(sval(p, 32), 2);
    EXPECT_EQ(sval(p, 18), 10);
    EXPECT_EQ(sval(p, 27), 10);
    EXPECT_EQ(sval(p, 20), 0);
    EXPECT_EQ(sval(p, 23), 1);
    EXPECT_EQ(sval(p, 33), 44);
    EXPECT_EQ(sval(p, 496), 5180);
    EXPECT_EQ(p.count(495) == 0 || p.at(495).values.empty(), true);

    /* Each measurement asks for the next point; the estimates end at the
     * last one. */
    const struct {
        // The power is the measurement sent for the current point, while the other three describe
        // the request that comes back, which is already for the next point. So 50 answers point 0
        // and gain 11 belongs to point 1.
        int16_t pwr;
        int32_t gain, dac, est;
    } steps[] = {{50, 11, -1, 48}, {60, 12, -2, 48}};
    for (const auto &s : steps) {
        r = step(meas(s.pwr));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
        EXPECT_EQ(sval(r[0].second, 18), s.gain);
        // The value is narrowed before comparing so that its sign is restored: a DAC gain of -1
        // matches whether the parameter arrives as -1 or as 255.
        EXPECT_EQ((int8_t)sval(r[0].second, 20), s.dac);
        EXPECT_EQ((int16_t)sval(r[0].second, 33), s.est);
        EXPECT_NE(tcmd_state[0].tcmdTxGo, 0u) << "the host measures a running transmission";
    }
    EXPECT_EQ(tpc_cal_rig::frames_of(PHYRF_TRX_CMD_TX_GAIN).size(), 1u) << "the point after the estimates re-gains";
    r = step(meas(70));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT);
    EXPECT_EQ(sval(r[0].second, 32), (int32_t)TPC_CAL_RESULT_DONE);
    // The store is indexed by band and channel, then by chain and point. Measurements 50 and 70
    // are found at points 0 and 2 of chain 0, so each power is filed under the point that was
    // requested and not under the one requested next.
    const tpcCalResultRec *res = tpcCal_result(TPC_CAL_BAND_5G, 0);
    EXPECT_EQ(res->measPwr[0][0], 50);
    EXPECT_EQ(res->measPwr[0][2], 70);
    EXPECT_EQ(res->pdadc[0][1], 100);
    const auto done = tpc_cal_rig::frames_of(PHYRF_TRX_CMD_SET_CAL_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].word(1), 0u) << "calibration kind 0";
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << "the transmission stopped";

    /* Out of sync: the result again. */
    r = step(meas(80));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT);
    EXPECT_EQ(sval(r[0].second, 32), (int32_t)TPC_CAL_RESULT_DONE);
}

/* Each point's transmission runs at the point's gain: a started (or
 * restarted) transmission carries the gain index, DAC gain and PA
 * configuration in forced-gain mode, and a later point on a running
 * transmission re-gains it with all three. */
TEST_F(TpcCal, EveryPointTransmitsAtItsGainIndexDacGainAndPaConfiguration)
{
    // The PA values are made to differ between neighbouring points, giving 0, 7, 5 and 3, so a
    // transmission that kept the configuration of the point before would be caught.
    g_board = tpc_cal_rig::one_channel(4);
    g_board.pts[TPC_CAL_BAND_5G].paCfg[1] = 7;
    g_board.pts[TPC_CAL_BAND_5G].paCfg[2] = 5;
    struct row {
        const char *what;
        int16_t meas; /* 0: the start */
        uint32_t gain, pa;
        int32_t dac;
        size_t regains;
    };
    /* The board's two power estimates: points 0 and 1 start their
     * transmission, points 2 and 3 re-gain the running one. */
    const row rows[] = {
        {"point 0 starts at its gain", 0, 10, 0, 0, 0},
        {"point 1 restarts at its gain", 50, 11, 7, -1, 0},
        {"point 2 re-gains the running transmission", 60, 12, 5, -2, 1},
        {"point 3 re-gains it again", 70, 13, 3, -3, 2},
    };
    for (const row &w : rows) {
        const auto r = w.meas == 0 ? step(start(1)) : step(meas(w.meas));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS) << w.what;
        ASSERT_NE(tcmd_state[0].tcmdTxGo, 0u) << w.what;
        EXPECT_EQ(tcmd_state[0].pwrHook, TCMD_PWR_HOOK_GAIN) << w.what << ": forced gain, not a power";
        // The recorded frames are not cleared between rows, so the expected count is a running
        // total: 0, 0, 1, 2. The last frame is then the one this row's measurement caused.
        const auto regains = tpc_cal_rig::frames_of(PHYRF_TRX_CMD_TX_GAIN);
        ASSERT_EQ(regains.size(), w.regains) << w.what;
        if (w.regains == 0) {
            const TCMD_CONT_TX &b = tcmdContTx[0];
            EXPECT_EQ(b.gainIdx, w.gain) << w.what;
            EXPECT_EQ((int16_t)b.dacGain, w.dac) << w.what;
            EXPECT_EQ(b.paCfg, w.pa) << w.what;
            // The hook value carries the gain index in units of 1/256, so index 10 is 2560 and
            // index 11 is 2816. These fields describe a started transmission and are compared only
            // for the two points that start one.
            EXPECT_EQ(tcmd_state[0].pwrHookValue, w.gain * 256u) << w.what;
        } else {
            const tpc_cal_rig::frame &f = regains.back();
            EXPECT_EQ(f.word(1), 0u) << w.what << ": 5 GHz";
            EXPECT_EQ(f.word(2), 1u) << w.what << ": chain mask";
            EXPECT_EQ(f.word(3), w.gain) << w.what;
            EXPECT_EQ((int32_t)f.word(4), w.dac) << w.what;
            EXPECT_EQ(f.word(5), w.pa) << w.what;
        }
    }
}

/* A board without power estimates: every point's request carries no
 * estimate (no entry before the first is read), and the sweep still
 * measures each point and ends with the result. */
TEST_F(TpcCal, WithoutPowerEstimatesEveryRequestCarriesNone)
{
    g_board = tpc_cal_rig::one_channel(3);
    // Clearing the record sets its count to zero. The 44 written afterwards sits in the first slot
    // as a trap: code that reads the slot without looking at the count, or that steps back to a
    // last entry, would not send the expected 0.
    g_board.est[TPC_CAL_BAND_5G] = {};
    g_board.est[TPC_CAL_BAND_5G].pwr[0] = 44; /* not counted */
    auto r = step(start(1));
    for (int16_t m : {50, 60}) {
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
        EXPECT_EQ((int16_t)sval(r[0].second, 33), 0);
        EXPECT_EQ((int16_t)sval(r[0].second, 34), 0);
        r = step(meas(m));
    }
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    EXPECT_EQ((int16_t)sval(r[0].second, 33), 0);
    r = step(meas(70));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT);
}

// A doubtful power sends the sweep back one point, since the earlier measurement may be the wrong
// one, and point 0 repeats itself because nothing lies before it. With gains 10, 11, 12, the
// powers 50 and 45 ask for gain 10 again, and a good 50 then brings back gain 11.
TEST_F(TpcCal, DoubtfulMeasurementsRepeatThePointBefore)
{
    struct row {
        const char *what;
        std::vector<int16_t> meas;
        int32_t wantGain; /* of the last response 2; -1: the result */
    };
    const row rows[] = {
        {"a poor first power repeats point 0", {-401}, 10},
        {"just above the poor limit passes", {-400}, 11},
        {"a drop repeats the point before", {50, 45}, 10},
        {"after the repeat the failed point again", {50, 45, 50}, 11},
        {"an identical power repeats", {50, 50}, 10},
        {"an identical power above 119 passes", {130, 130}, 12},
    };
    for (const row &w : rows) {
        // Four points leave the sweep unfinished after the longest row of three measurements, so
        // the last answer is still a request. The intermediate answers are overwritten and only
        // the last is compared.
        g_board = tpc_cal_rig::one_channel(4);
        (void)step(start(1));
        std::vector<std::pair<uint32_t, parms>> r;
        for (int16_t m : w.meas)
            r = step(meas(m));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS) << w.what;
        EXPECT_EQ(sval(r[0].second, 18), w.wantGain) << w.what;
    }
}

// A power of -500 fails at point 0 and repeats it. Sixty measurements are sent to go past the
// limit: the first fifty are answered with a repeat and the other ten get no answer. A sweep that
// gave up leaves no result to resend, so a later good power is ignored too, unlike after a
// finished sweep.
TEST_F(TpcCal, TooManyAttemptsEndTheSweepSilently)
{
    g_board = tpc_cal_rig::one_channel(3);
    (void)step(start(1));
    uint32_t answered = 0;
    for (int i = 0; i < 60; i++)
        answered += step(meas(-500)).empty() ? 0u : 1u;
    EXPECT_EQ(answered, 50u) << "fifty repeats, then nothing";
    EXPECT_EQ(tpcCal_pending(), nullptr);
    EXPECT_TRUE(tpc_cal_rig::frames_of(PHYRF_TRX_CMD_SET_CAL_DONE).empty()) << "nothing generated";
    EXPECT_TRUE(step(meas(50)).empty()) << "no point waits";
}

// Sets the loop state by hand and calls the sender directly, without a sweep. With the failure
// flag set, 6 attempts suppress the result and 5 still let it out, so the limit itself is allowed.
TEST_F(TpcCal, AResultWithTooManyFailedAttemptsIsNotSent)
{
    g_board = tpc_cal_rig::one_channel(1);
    tpcCal_loop()->calFail = 1;
    tpcCal_loop()->CalAttempts = 6;
    clear_events();
    tpcCal_sendCalData();
    EXPECT_TRUE(responses().empty());
    tpcCal_loop()->CalAttempts = 5;
    tpcCal_sendCalData();
    EXPECT_EQ(responses().size(), 1u);
}

// Reaching the GLUT-0 target ends a chain early: the power 60 at point 1 meets the target of 60,
// so points 2 to 4 are not measured. They are filled with the no-power value, and the fill must
// stop at the configured 5 points, leaving slot 5 at its initial 0.
TEST_F(TpcCal, PowerSaveEarlyEndFillsTheChain)
{
    g_board = tpc_cal_rig::one_channel(5);
    g_board.pts[TPC_CAL_BAND_5G].glutTgtPwr[0] = 60;
    (void)step(start(1));
    (void)step(meas(50));
    auto r = step(meas(60));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT) << "the chain ends at the target";
    const tpcCalResultRec *res = tpcCal_result(TPC_CAL_BAND_5G, 0);
    EXPECT_EQ(res->measPwr[0][1], 60);
    for (uint32_t q = 2; q < 5; q++)
        EXPECT_EQ(res->measPwr[0][q], TPC_CAL_PWR_NONE) << q;
    EXPECT_EQ(res->measPwr[0][5], 0) << "not past the points";
}

// The chain argument 0xFF selects the combined mode: one request carries both chains as mask 3 and
// one measurement carries a power for each. Two measurements therefore finish both chains of a
// two-point channel, and the sweep moves on to 5200.
TEST_F(TpcCal, AllChainsTogetherInOnePassPerChannel)
{
    g_board = tpc_cal_rig::one_channel(2);
    g_board.chainMask[1] = 2;
    g_board.chans[TPC_CAL_BAND_5G] = {5180, 5200};
    answer(ftm_cal_rig::k_chains, 2);
    auto r = step(start(0xFF));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    EXPECT_EQ(sval(r[0].second, 23), 3) << "both chains";
    r = step(meas(50, 55));
    r = step(meas(60, 65));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    EXPECT_EQ(sval(r[0].second, 496), 5200) << "the next channel, not the next chain";
    const tpcCalResultRec *res = tpcCal_result(TPC_CAL_BAND_5G, 0);
    EXPECT_EQ(res->measPwr[0][1], 60);
    EXPECT_EQ(res->measPwr[1][1], 65);
}

TEST_F(TpcCal, BandsRunFiveThenTwoFourThenSixGigahertz)
{
    g_board = tpc_cal_rig::one_channel(1);
    g_board.chans[TPC_CAL_BAND_2G] = {2412};
    g_board.chans[TPC_CAL_BAND_6G] = {5955};
    // The other two bands get the 5 GHz points, since the board helper leaves them without any.
    // Each first gain index is then made distinct, 31 for 2.4 GHz and 32 for 6 GHz, so the
    // requests show that the points come from the band being measured.
    for (uint32_t b : {TPC_CAL_BAND_2G, TPC_CAL_BAND_6G}) {
        g_board.pts[b] = g_board.pts[TPC_CAL_BAND_5G];
        g_board.pts[b].gainIdx[0] = (uint8_t)(30 + b);
    }
    auto r = step(start(1));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    EXPECT_EQ(sval(r[0].second, 496), 5180);
    r = step(meas(50));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    const parms &p = r[0].second;
    EXPECT_EQ(sval(p, 2), 1);
    EXPECT_EQ(sval(p, 3), 2412 - 2300);
    EXPECT_EQ(sval(p, 495), 2412);
    EXPECT_EQ(sval(p, 4), 0);
    EXPECT_EQ(sval(p, 18), 31);
    r = step(meas(50));
    ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS);
    EXPECT_EQ(sval(r[0].second, 496), 5955);
    // A 6 GHz channel is reported through the 5 GHz parameters, with the same offset rule: (5955 -
    // 4800) / 5 = 231. That still fits an unsigned byte but would turn negative in a signed one.
    EXPECT_EQ(sval(r[0].second, 5), (uint8_t)((5955 - 4800) / 5));
    EXPECT_EQ(sval(r[0].second, 18), 32);
    EXPECT_EQ(only_code(step(meas(50))), FTM_RSP_TPC_CAL_RESULT);
}

// The one-point channel 5200 maps to the swept channel 5180, so the sweep records a temperature
// for it. The power must be above 80: 80 leaves the reading at 0, 90 stores 0x41, and 100 does not
// replace it although the sensor has moved to 0x55. The frequency is recorded whether or not a
// reading is.
TEST_F(TpcCal, AMappedChannelKeepsTheThermalReadingOfItsFirstStrongMeasurement)
{
    g_board = tpc_cal_rig::one_channel(3);
    g_board.opc.g5[0] = 5200;
    trx_rec_rig::temps_set({0x41, 255});
    (void)step(start(1));
    (void)step(meas(80));
    EXPECT_EQ(tpcCal_opcResult(TPC_CAL_BAND_5G, 0)->therm[0], 0u) << "not above 80";
    EXPECT_EQ(tpcCal_opcResult(TPC_CAL_BAND_5G, 0)->freq, 5200u);
    (void)step(meas(90));
    EXPECT_EQ(tpcCal_opcResult(TPC_CAL_BAND_5G, 0)->therm[0], 0x41u);
    trx_rec_rig::temps_set({0x55, 255});
    (void)step(meas(100));
    EXPECT_EQ(tpcCal_opcResult(TPC_CAL_BAND_5G, 0)->therm[0], 0x41u) << "taken once";
}

// The mask 0x3 ends group 1 after two points, so point 2 is the first of the next group. Its power
// of 55 after 60 is a drop: with the flag set it is accepted and gain 13 follows, without it the
// sweep returns to point 1 at gain 11.
TEST_F(TpcCal, AGreenTxGroupEndForgivesAFailure)
{
    struct row {
        const char *what;
        uint32_t gtx;
        int32_t wantGain;
    };
    const row rows[] = {{"at a group end the drop passes", 1, 13}, {"without green TX it repeats", 0, 11}};
    for (const row &w : rows) {
        g_board = tpc_cal_rig::one_channel(5);
        g_board.gtx[0] = w.gtx;
        g_board.gainGrp[0][0] = 0x3; /* group 1 ends at point 2 */
        (void)step(start(1));
        (void)step(meas(50));
        (void)step(meas(60));
        auto r = step(meas(55));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS) << w.what;
        EXPECT_EQ(sval(r[0].second, 18), w.wantGain) << w.what;
    }
}

/* The host peer's power meter reads 4 x gain index on the chain the
 * image transmits on: two channels of two chains, one chain after the
 * other, every point once, then the result. */
TEST_F(TpcCal, TheHostsPowerMeterSweepsEveryChannelAndChain)
{
    g_board = tpc_cal_rig::one_channel(4);
    g_board.pts[TPC_CAL_BAND_5G].glutTgtPwr[0] = 50; /* reached by the last point only */
    g_board.chans[TPC_CAL_BAND_5G] = {5180, 5500};
    g_board.chainMask[1] = 2;
    answer(ftm_cal_rig::k_chains, 2);
    host::ftm_link l = link();
    std::vector<host::tpc_point> pts;
    uint32_t result = 0;
    std::string why;
    // Stands in for the power meter, called once for each requested point. The events already read
    // are dropped and the read position goes back to 0 together with them, because a position kept
    // from the old list would skip the next answers. Both powers are the same, so it does not
    // matter which chain is on the air.
    const auto meter = [this](const host::tpc_point &p) {
        clear_events();
        next_evt_ = 0;
        const int16_t v = (int16_t)(4 * p.gain);
        return std::pair<int16_t, int16_t>{v, v};
    };
    ASSERT_TRUE(host::ftm_tpc_sweep(l, start(1), meter, pts, &result, &why)) << why;
    EXPECT_EQ(result, TPC_CAL_RESULT_DONE);
    // Two channels of two chains with four points make 16. The order is point, then chain, then
    // channel: entries 0 to 7 are 5180, and within them 0 to 3 are chain mask 1 and 4 to 7 are
    // mask 2. The powers run 40, 44, 48, 52, so the target of 50 is met at the last point and cuts
    // nothing short.
    ASSERT_EQ(pts.size(), 16u);
    for (size_t i = 0; i < pts.size(); i++) {
        EXPECT_EQ(pts[i].freq, i < 8 ? 5180u : 5500u) << i;
        EXPECT_EQ(pts[i].chainMask, i % 8 < 4 ? 1u : 2u) << i;
        EXPECT_EQ(pts[i].gain, 10u + i % 4) << i;
    }
    for (uint32_t ch = 0; ch < 2; ch++)
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t q = 0; q < 4; q++)
                EXPECT_EQ(tpcCal_result(TPC_CAL_BAND_5G, ch)->measPwr[c][q], (int16_t)(4 * (10 + q))) << ch << c << q;
}

/* Every point after the first fails twice before it passes: the attempts
 * start again at each passed point, but the invalid measurements of the
 * channel add up until the sweep gives up without a result. */
TEST_F(TpcCal, InvalidMeasurementsOfAChannelAddUpToTheLimit)
{
    // Two failures for each point after the first make 100 after fifty such points, and the first
    // failure of the fifty-first gives the 101 expected below. The sweep needs more than 52 points
    // to get there, and 64 leave room.
    g_board = tpc_cal_rig::one_channel(64);
    host::ftm_link l = link();
    std::vector<host::tpc_point> pts;
    std::map<uint32_t, int> visits;
    uint32_t result = ~0u;
    std::string why;
    const auto meter = [&](const host::tpc_point &p) {
        clear_events();
        next_evt_ = 0;
        // The first test short-circuits, so point 0 is not counted and passes each time. A failing
        // point reads 0, a drop against the point before. The sweep then goes back, that earlier
        // point passes because its two failures are used up, and the failing point is tried again.
        const bool fail = p.gain > 10 && visits[p.gain]++ < 2;
        const int16_t v = fail ? (int16_t)0 : (int16_t)(40 + p.gain);
        return std::pair<int16_t, int16_t>{v, v};
    };
    ASSERT_TRUE(host::ftm_tpc_sweep(l, start(1), meter, pts, &result, &why)) << why;
    // The result starts as all ones, so reading 0 shows that the sweep call wrote it. The call
    // itself returns true: giving up is a normal end of the exchange, and the caller must look at
    // the result to tell the two apart.
    EXPECT_EQ(result, 0u) << "no result";
    EXPECT_EQ(tpcCal_loop()->invalidPwrCountPerChan, 101u);
    // The low attempt count shows which limit ended the sweep: the attempts were reset at each
    // passed point and stayed far from their own limit, so the channel's total did it.
    EXPECT_LE(tpcCal_loop()->CalAttempts, 2u);
    EXPECT_TRUE(tpc_cal_rig::frames_of(PHYRF_TRX_CMD_SET_CAL_DONE).empty());
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << "the transmission stopped";
}

TEST_F(TpcCal, TheRequestsPackTheirFieldsInLayoutOrder)
{
    struct row {
        const char *what;
        host::tlv2_msg m;
        ftm_rig::bytes want;
    };
    // Each byte of a request has its own value, so two swapped fields or a wrong width change the
    // expected string. 16-bit values go low byte first: 0x1234 becomes 34 12, and the second
    // power, 0xFE0C, becomes 0C FE.
    const row rows[] = {
        {"the measurement: two powers, PHY, 9, phyId",
         ftm_rig::cmd(FTM_CMD_TPC_CAL_MEAS,
                      {ftm_rig::parm(8, {0x1234, 0xFE0C}),
                       ftm_rig::parm(1, {2}),
                       ftm_rig::parm(9, {7}),
                       ftm_rig::parm(166, {5})}),
         {0x34, 0x12, 0x0C, 0xFE, 0x02, 0x07, 0x05}},
        {"the start: PHY, phyId, scheme, 385, 387, chains, band",
         ftm_rig::cmd(FTM_CMD_TPC_CAL_START,
                      {ftm_rig::parm(1, {1}),
                       ftm_rig::parm(166, {2}),
                       ftm_rig::parm(384, {3}),
                       ftm_rig::parm(385, {4}),
                       ftm_rig::parm(387, {0x0605}),
                       ftm_rig::parm(388, {0x0807}),
                       ftm_rig::parm(42, {9})}),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}},
    };
    for (const row &r : rows) {
        // Both handlers are replaced by the recorder, so either request ends there with its packed
        // bytes and no calibration runs. The record is reset for each row, which makes a call
        // count of 1 mean exactly one call for this request.
        ftm_handlers.tpcCal_measPower = ftm_rig::rec_area;
        ftm_handlers.tpcCALScheme = ftm_rig::rec_area;
        ftm_rig::g_rec = {};
        ftm_rig::g_rec_bytes = ftm_rig::layout_bytes(r.m.code);
        (void)step(r.m);
        ASSERT_EQ(ftm_rig::g_rec.calls, 1) << r.what;
        EXPECT_EQ(ftm_rig::g_rec.area, r.want) << r.what;
    }
}

TEST_F(TpcCal, AnyUserChainMaskButAllChainsCalibratesOneChainAtATime)
{
    // The argument is compared with 0xFF as a whole and not used as a mask: 2 still begins with
    // chain mask 1, and 0xFFFF does not count as all chains. Each pass leaves the second chain
    // waiting for a measurement, so the next start also has to replace a sweep in progress.
    for (uint32_t chains : {0u, 1u, 2u, 0x1234u, 0xFFFFu}) {
        g_board = tpc_cal_rig::one_channel(2);
        g_board.chainMask[1] = 2;
        answer(ftm_cal_rig::k_chains, 2);
        auto r = step(start(chains));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS) << chains;
        EXPECT_EQ(sval(r[0].second, 23), 1) << chains;
        (void)step(meas(50, 50));
        r = step(meas(60, 60));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_MEAS) << chains;
        EXPECT_EQ(sval(r[0].second, 23), 2) << "the second chain next: " << chains;
    }
}

// Covers two ways of having no sweep: none was started, and one was started on a board whose
// channel list is empty. In the second case the start must not leave a point pending, or the
// measurement after it would be taken.
TEST_F(TpcCal, MeasurementsWithoutACalibrationAreIgnored)
{
    EXPECT_TRUE(step(meas(50)).empty());
    g_board = tpc_cal_rig::one_channel(3);
    g_board.chans[TPC_CAL_BAND_5G].clear();
    EXPECT_TRUE(step(start(1)).empty()) << "no channel: no response";
    EXPECT_TRUE(step(meas(50)).empty());
}

}  // namespace

/* The sweep's end hands its measurements to the table generation: tables
 * it can build are written per channel and recorded done with 0x81; a
 * GLUT-0 target no measurement reaches answers 4 and writes nothing. */
TEST_F(TpcCal, TheSweepsEndGeneratesTheTablesFromItsMeasurements)
{
    struct row {
        const char *what;
        int16_t glut0;
        uint32_t result;
        size_t writes, done;
    };
    const row rows[] = {{"a reachable target", 65, TPC_CAL_RESULT_DONE, 1, 1},
                        {"a target above every measurement", 400, TPC_CAL_RESULT_NONLINEAR, 0, 0}};
    for (const row &w : rows) {
        g_board = tpc_cal_rig::one_channel(3);
        // Both rows send the same powers, 50, 60 and 70, and differ in the target alone. 65 is met
        // by the last point, 400 by none, so the sweep completes in either case and the difference
        // arises in the table generation.
        g_board.pts[TPC_CAL_BAND_5G].glutTgtPwr[0] = w.glut0;
        // The frame record is emptied for each row. Otherwise the table write and the done frame
        // of the first row would be counted in the second, which expects none of either.
        tpc_cal_rig::g_frames.clear();
        (void)step(start(1));
        (void)step(meas(50));
        (void)step(meas(60));
        auto r = step(meas(70));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT) << w.what;
        EXPECT_EQ((uint32_t)sval(r[0].second, 32), w.result) << w.what;
        const auto writes = tpc_cal_rig::frames_of(PHYRF_TRX_CMD_WRITE_CHAN_CAL);
        ASSERT_EQ(writes.size(), w.writes) << w.what;
        for (const auto &f : writes) {
            EXPECT_EQ(f.word(1), TPC_CAL_BAND_5G) << w.what;
            EXPECT_EQ(f.word(2), 0u) << w.what << ": the first channel";
        }
        EXPECT_EQ(tpc_cal_rig::frames_of(PHYRF_TRX_CMD_SET_CAL_DONE).size(), w.done) << w.what;
        EXPECT_EQ(tpcCal_result(TPC_CAL_BAND_5G, 0)->numValidMeas[0], 3u) << w.what << ": the counts come back";
    }
}

/* A start of a non-zero scheme and the measurements after it belong to
 * the one-point calibration: it runs, the sweep does not, and the host's
 * two powers reach its results. */
TEST_F(TpcCal, ANonZeroSchemeAndItsMeasurementsGoToTheOnePointCalibration)
{
    g_board = tpc_cal_rig::one_channel(3);
    g_board.opc.g5[0] = 5180;
    (void)step(start(1, 1));
    EXPECT_EQ(tpcOnepointCal_state().running, 1u);
    EXPECT_EQ(tpcCal_flags()->fpcRunning, 0u);
    EXPECT_EQ(tpcCal_pending(), nullptr) << "no sweep point waits";
    (void)step(meas(300, 310));
    EXPECT_EQ(tpcOnepointCal_state().results[0][0].measPwr[0], 300);
    EXPECT_EQ(tpcCal_result(TPC_CAL_BAND_5G, 0)->measPwr[0][0], 0) << "the sweep's store is untouched";
}

/* The one-point calibration's result, like the sweep's, turns a later
 * measurement away as out of sync with the result again: the one-point
 * result, whatever a sweep before it left (here one that gave up). */
TEST_F(TpcCal, AMeasurementAfterTheOnePointResultGetsThatResultAgain)
{
    // The second pass first drives a sweep past its fifty repeats so that it gives up. That leaves
    // the sweep's own state without a result, and the one-point calibration after it must still
    // answer late measurements with its own.
    for (const bool gaveUpBefore : {false, true}) {
        SCOPED_TRACE(gaveUpBefore ? "after a sweep that gave up" : "alone");
        g_board = tpc_cal_rig::one_channel(3);
        g_board.opc.g5[0] = 5180;
        if (gaveUpBefore) {
            (void)step(start(1));
            for (int i = 0; i < 60; i++)
                (void)step(meas(-500));
            ASSERT_EQ(tpcCal_pending(), nullptr);
        }
        ASSERT_EQ(only_code(step(start(1, 1))), FTM_RSP_TPC_CAL_MEAS);
        auto r = step(meas(100));
        ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT);
        EXPECT_EQ(sval(r[0].second, 32), (int32_t)TPC_CAL_RESULT_DONE);
        // Two late measurements are sent because answering the first one must not use up the
        // result: the second has to get the same answer.
        for (int i = 0; i < 2; i++) {
            r = step(meas(100));
            ASSERT_EQ(only_code(r), FTM_RSP_TPC_CAL_RESULT) << "out of sync " << i;
            EXPECT_EQ(sval(r[0].second, 32), (int32_t)TPC_CAL_RESULT_DONE);
        }
        EXPECT_EQ(tpcOnepointCal_state().results[0][0].measPwr[0], 100) << "the late ones recorded nothing";
    }
}
