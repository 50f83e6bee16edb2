// The transmit power calibration's data generation: valid measurements,
// the GLUT and PLUT post-processing (plain and green-TX), the records
// written into the board calibration data, and the steps after them.
#include <gtest/gtest.h>

#include "ftm/ftm_tpc_gen.h"
#include "ftm/tcmd_tx.h"
#include "phy/phyrf_cbc.h"
#include "tests/support/ftm_cal_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/tpc_gen_board.h"

namespace {

using tpc_gen_board::board;
using tpc_gen_board::ramp;
using tpc_gen_board::ramp8;

// Both values index the board's cfg, result and bandPwrOffset tables and are compared with the
// band of a written record, so they have to follow the numbering of those tables.
constexpr uint32_t k5g = 0, k2g = 1;
/* The transceiver command that applies gain settings to a running
 * transmission. */
constexpr uint32_t k_regain_cmd = 0x10802u;

// Tests either run the whole generation through gen() and look at what it left in written(),
// sent() and the frames, or call a single step and read tpcCal_ppResult(). That result does not
// belong to the board, so a test that repeats a step calls tpcCal_genReset() before each new
// board.
class FtmTpcGen : public ftm_cal_rig::FtmCalRig {
protected:
    void SetUp() override
    {
        FtmCalRig::SetUp();
        // A highest GLUT index of 11 gives entries 0 to 11, the twelve for which ramp(10, 10, 12)
        // supplies targets.
        answer(PHYRF_TRX_CMD_MAX_GLUT_INDEX, 11);
    }
    void TearDown() override
    {
        // The database test puts its own function into this global table; without the restore,
        // later tests would get their settings from it.
        g_phyrf_cbc_bdf_ops = g_phyrf_cbc_bdf_ops_default;
        FtmCalRig::TearDown();
    }
    /* The PDADC mode byte the RF settings record gives. */
    void pdadc_mode(uint8_t m)
    {
        // The answer holds a pointer to the array, not its bytes, so the array is a member and
        // still exists when gen() reads the record.
        rf_settings_[4] = m;
        answer(PHYRF_TRX_CMD_RF_SETTINGS_REC, hcaPtrWord(rf_settings_));
    }
    uint32_t gen(board &b) { return tpcCal_genCalData(&phy_, b.get()); }
    static const std::vector<trx_rec_rig::script::chan_cal> &written() { return trx_rec_rig::log().chan_cals; }

    uint8_t rf_settings_[8] = {};
};

/* One 5 GHz channel, one chain, twelve rising points: each GLUT target
 * meets its own point. */
board one_chain(std::vector<int16_t> pwr, std::vector<uint8_t> pdadc)
{
    // Targets run 10, 20 to 120, the same as the powers most callers pass, so target i picks point
    // i. The band offset is not 0, so that it shows in the written powers: 10 becomes 12.
    board b;
    b.band(k5g, {5180}, {1}, 12).targets(k5g, ramp(10, 10, 12)).plut(k5g, {100, 60, 30});
    b.meas(k5g, 0, 0, pwr, pdadc);
    b->bandPwrOffset[k5g] = 2;
    return b;
}

TEST_F(FtmTpcGen, ValidMeasurementsEndAtALargeDropAfterTheSeventhPointOrAtAnEmptyPoint)
{
    struct row {
        const char *name;
        std::vector<int16_t> pwr;
        uint32_t ps_switch_at; /* 0: power save off */
        uint32_t valid;
    };
    // Point i of the ramp has power 10i + 10, so point 7 is 80. The altered point 8 is then 39 or
    // 40, one step either side of the limit, while the early drop goes from 60 at point 5 to 19 at
    // point 6.
    std::vector<int16_t> drop41 = ramp(10, 10, 13), drop40 = ramp(10, 10, 13), early = ramp(10, 10, 13),
                         gap = ramp(10, 10, 13);
    drop41[8] = (int16_t)(drop41[7] - 41);
    drop40[8] = (int16_t)(drop40[7] - 40);
    early[6] = (int16_t)(early[5] - 41);
    gap[5] = TPC_GEN_NO_MEAS;
    // A large drop cuts the list in front of the dropped point: with point 8 at 39, points 0 to 7
    // count, which makes 8. The drop must exceed 40, lie past point 7 and not fall on the
    // power-save switch; otherwise all 13 points stay. A missing measurement cuts at any place,
    // here at point 5.
    const row rows[] = {
        {"rising", ramp(10, 10, 13), 0, 13},
        {"41 below after point 7", drop41, 0, 8},
        {"40 below", drop40, 0, 13},
        {"41 below before point 7", early, 0, 13},
        {"no measurement", gap, 0, 5},
        {"41 below at the power-save switch", drop41, 8, 13},
    };
    for (const row &r : rows) {
        board b;
        b.band(k5g, {5180}, {1}, 13).meas(k5g, 0, 0, r.pwr);
        if (r.ps_switch_at != 0) {
            b->cfg[k5g].pwrSaveMode = 1;
            // The switch is configured as a gain index, not as a point number. The count has to
            // find the point with that gain index, and the check on switchPwrIdx expects the
            // point, 8.
            b->cfg[k5g].gainIdxSwitch = (int8_t)b->cfg[k5g].gainIdx[r.ps_switch_at];
        }
        tpcCal_countValid(b.get());
        EXPECT_EQ(b->result[k5g][0].numValidMeas[0], r.valid) << r.name;
        if (r.ps_switch_at != 0)
            EXPECT_EQ(b->result[k5g][0].switchPwrIdx[0], r.ps_switch_at) << r.name;
    }
}

TEST_F(FtmTpcGen, TheChannelRecordWrittenIntoTheBoardDataHoldsTheGlutAndPlutOfEachChain)
{
    // Measured powers and PDADCs are the same ramp, so a PLUT target of 100 meets the point with
    // PDADC 100 and power 100, written as 102 with the band offset.
    board b = one_chain(ramp(10, 10, 12), ramp8(10, 10, 12));
    EXPECT_EQ(gen(b), TPC_GEN_RESULT_OK);
    ASSERT_EQ(written().size(), 1u);
    EXPECT_EQ(written()[0].band, k5g);
    EXPECT_EQ(written()[0].chan, 0u);
    /* Head {5180, one chain}; chain 0: entry i = point i {10i + 10 + band
     * offset 2, gain index i + 2, DAC gain -i, PA i % 3, gain offset 2 (the
     * 10 step less 8; the last 128), tag 80}; no extension entries; PLUT
     * {102, 100} {62, 60} {32, 30}; chain 1 cleared. */
    std::string want = "3c140100"
                       "0c00020000025000"
                       "160003ff01025000"
                       "200004fe02025000"
                       "2a0005fd00025000"
                       "340006fc01025000"
                       "3e0007fb02025000"
                       "480008fa00025000"
                       "520009f901025000"
                       "5c000af802025000"
                       "66000bf700025000"
                       "70000cf601025000"
                       "7a000df502805000";
    // Eight hex digits are one 4-byte entry: twelve empty extension entries here, then three
    // filled PLUT entries and seven empty ones.
    want += std::string(12 * 8, '0');
    want += "660064003e003c0020001e00" + std::string(7 * 8, '0');
    // A cleared GLUT entry is not all zeros: it keeps the gain offset 128 (80) and the tag 80
    // (50), as the last entry of a filled table does.
    for (int i = 0; i < 12; i++)
        want += "0000000000805000";
    want += std::string(12 * 8 + 10 * 8, '0');
    EXPECT_EQ(tpc_gen_board::hex(written()[0].bytes, PHYRF_CHAN_CAL_BYTES), want);
}

TEST_F(FtmTpcGen, AGlutTargetAboveEveryMeasurementFailsWithNothingWrittenOrRecorded)
{
    board b = one_chain(ramp(10, 10, 12), ramp8(10, 10, 12));
    // The highest point measures 120, so no point can reach 200. One unreachable entry out of
    // twelve is enough to fail the run before anything is written.
    b->cfg[k5g].glutTgtPwr[11] = 200;
    EXPECT_EQ(gen(b), TPC_GEN_RESULT_NONLINEAR);
    EXPECT_TRUE(tpcCal_nonLinear());
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(sent(PHYRF_TRX_CMD_SET_CAL_DONE), 0u);
}

TEST_F(FtmTpcGen, ASuccessfulRunFinishesTheDataAndRecordsTheFullPointCalibrationDone)
{
    board b;
    b.band(k5g, {5180, 5500}, {1, 2}, 12).targets(k5g, ramp(10, 10, 12));
    b.band(k2g, {2412}, {1}, 12).targets(k2g, ramp(10, 10, 12));
    for (uint32_t ch = 0; ch < 2; ch++)
        for (uint32_t c = 0; c < 2; c++)
            b.meas(k5g, ch, c, ramp(10, 10, 12));
    b.meas(k2g, 0, 0, ramp(10, 10, 12));
    EXPECT_EQ(gen(b), TPC_GEN_RESULT_OK);
    // One record goes out per channel, whatever its number of chains: two for 5 GHz and one for
    // 2.4 GHz, with the 5 GHz band first.
    ASSERT_EQ(written().size(), 3u);
    EXPECT_EQ(written()[2].band, k2g);
    EXPECT_EQ(sent(PHYRF_TRX_CMD_FINISH_TPC_CAL), 1u);
    EXPECT_EQ(sent(PHYRF_TRX_CMD_PWR_AT_PDADC), 2u) << "one per chain of 5 GHz";
    const auto done = frames_of(PHYRF_TRX_CMD_SET_CAL_DONE);
    // The completion is recorded once for the whole run, not per band or channel.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].arg1, PHYRF_CAL_TPC_FULL);
}

TEST_F(FtmTpcGen, TheClosedLoopPlutTakesThePointAtOrBelowEachPdadcTarget)
{
    struct row {
        const char *name;
        std::vector<uint8_t> pdadc;
        std::vector<uint8_t> targets;
        uint32_t mode;
        std::vector<int> points; /* per target: the point, -1 none */
    };
    // Each target takes the highest point whose PDADC does not exceed it: 200 takes 160 (point 1),
    // 150 takes 120 (point 0). A target below all points leaves its own position empty and the
    // next is still tried, whereas a target of 0 stops the list. In the last row the top point
    // reads 150, less than the 160 before it, so it is passed over although 255 would allow it.
    const row rows[] = {
        {"targets 200 and 150", {120, 160, 210}, {200, 150}, 0, {1, 0}},
        {"all above the first target", {120, 160, 210}, {100, 150}, 0, {-1, 0}},
        {"a target of 0 ends the list", {120, 160, 210}, {200, 0, 150}, 0, {1, -1, -1}},
        {"a falling top point is stepped over", {120, 160, 150}, {255}, 0, {1}},
    };
    for (const row &r : rows) {
        tpcCal_genReset();
        board b;
        b.band(k5g, {5180}, {1}, 3).plut(k5g, r.targets).meas(k5g, 0, 0, {40, 80, 120}, r.pdadc);
        // tpcCal_ppClpc() is called without tpcCal_countValid(), so the number of valid points has
        // to be set by hand.
        b->result[k5g][0].numValidMeas[0] = 3;
        tpcCal_ppClpc(b.get());
        const tpc_gen_pp_chain &c = tpcCal_ppResult(k5g, 0)->chain[0];
        for (size_t k = 0; k < r.points.size(); k++) {
            // Powers are 40, 80 and 120, hence 40 * (q + 1) for point q; an empty position reads 0
            // in both fields.
            const int q = r.points[k];
            EXPECT_EQ(c.plut[k].pdadc, q < 0 ? 0 : r.pdadc[q]) << r.name << " target " << k;
            EXPECT_EQ(c.plut[k].pwr, q < 0 ? 0 : 40 * (q + 1)) << r.name << " target " << k;
        }
    }
}

TEST_F(FtmTpcGen, APlutThatRisesOrAPdadcModeWithoutReadingsShapeWhatIsWritten)
{
    /* Point PDADCs 10, 20, ...: a first target below all of them leaves
     * position 0 empty and position 1 rises over it. */
    board rising = one_chain(ramp(10, 10, 12), ramp8(10, 10, 12));
    // Position 1 has target 60 and finds the point with power 60, above the 0 left in position 0.
    // A PLUT must not rise from one position to the next, so the run fails.
    rising->cfg[k5g].plutPdadcTgt[0] = 5;
    EXPECT_EQ(gen(rising), TPC_GEN_RESULT_NONLINEAR);
    EXPECT_TRUE(written().empty());

    // The rig is installed afresh for the second half, so the answer from SetUp() is given again.
    trx_rec_rig::install();
    answer(PHYRF_TRX_CMD_MAX_GLUT_INDEX, 11);
    pdadc_mode(PHYRF_PDADC_MODE_NONE);
    board none = one_chain(ramp(10, 10, 12), ramp8(10, 10, 12));
    none->cfg[k5g].plutPdadcTgt[0] = 5;
    EXPECT_EQ(gen(none), TPC_GEN_RESULT_OK) << "no PLUT is built, so none rises";
    ASSERT_EQ(written().size(), 1u);
    // The PLUT of chain 0 follows the head, the GLUT and the extension entries: 4 + 12 * 8 + 12 *
    // 4 puts it at byte 148.
    const uint32_t plut_at = PHYRF_CHAN_CAL_HEAD_BYTES + PHYRF_CHAN_CAL_GLUT * PHYRF_CHAN_CAL_GLUT_BYTES +
                             PHYRF_CHAN_CAL_GLUT_EXT * PHYRF_CHAN_CAL_EXT_BYTES;
    for (uint32_t i = 0; i < PHYRF_CHAN_CAL_PLUT * PHYRF_CHAN_CAL_PLUT_BYTES; i++)
        EXPECT_EQ(written()[0].bytes[plut_at + i], 0u) << i;
}

TEST_F(FtmTpcGen, GreenTxPicksThePointNearestTheTargetWithEnoughPointsLeftForTheGroup)
{
    struct row {
        int16_t p4, p5;
        uint32_t pick;
    };
    // With a target of 100, point 4 is always 4 away. At 105 point 5 is 5 away and loses, at 103
    // it is 3 away and wins, and at 104 the distances are equal and the later point is taken.
    const row rows[] = {{96, 105, 4}, {96, 103, 5}, {96, 104, 5}};
    for (const row &r : rows) {
        tpcCal_genReset();
        board b;
        b.band(k5g, {5180}, {1}, 8).meas(k5g, 0, 0, {10, 20, 30, 40, r.p4, r.p5});
        b.groups(k5g, {6, 8, 8, 8}, {1u << 0, 0, 0, 0}, 1);
        EXPECT_EQ(tpcCal_pickGlutEntries(b.get(), k5g, 0, 0, 1, 0, 100, 4, 6), r.pick) << r.p4 << " " << r.p5;
        EXPECT_EQ(tpcCal_ppResult(k5g, 0)->chain[0].glut[0].gainIdx, b->cfg[k5g].gainIdx[r.pick]);
    }
}

TEST_F(FtmTpcGen, GreenTxWithAsManyEntriesAsPointsTakesThemFromTheTopDown)
{
    board b;
    // The targets all lie below the lowest measurement, so they cannot explain the result: with
    // three entries for three points, the entries read 70, 60, 50.
    b.band(k5g, {5180}, {1}, 3).targets(k5g, {10, 20, 30}).meas(k5g, 0, 0, {50, 60, 70});
    b.groups(k5g, {3, 3, 3, 3}, {0x7, 0, 0, 0}, 3);
    b->greenTx5G = 1;
    postProcessingOLPCCALData_gtx(b.get());
    const tpc_gen_pp_chain &c = tpcCal_ppResult(k5g, 0)->chain[0];
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(c.glut[i].pwr, b->result[k5g][0].measPwr[0][2 - i]) << i;
}

TEST_F(FtmTpcGen, GreenTxPaConfigurationFollowsTheGainIndexAndItsBand)
{
    struct row {
        uint32_t band;
        uint8_t gain;
        uint8_t other_band_gain; /* a gain index whose PA differs between the bands */
    };
    /* Gain index 13 has PA 2 on 5 GHz and 1 on 2.4 GHz; a gain index past
     * the table reads its last entry, the same on both. */
    uint8_t pa[2][2] = {};
    for (uint32_t band : {k5g, k2g}) {
        for (uint32_t j = 0; j < 2; j++) {
            tpcCal_genReset();
            board b;
            b.band(band, {band == k5g ? (uint16_t)5180 : (uint16_t)2412}, {1}, 2).meas(band, 0, 0, {50, 60});
            // Point 1 measures exactly the target of 60, so it is the one picked, and its gain
            // index decides the PA.
            b->cfg[band].gainIdx[1] = j == 0 ? 13 : 200;
            b.groups(band, {2, 2, 2, 2}, {1, 0, 0, 0}, 1);
            (void)tpcCal_pickGlutEntries(b.get(), band, 0, 0, 1, 0, 60, 0, 2);
            pa[band][j] = tpcCal_ppResult(band, 0)->chain[0].glut[0].paCfg;
        }
    }
    EXPECT_NE(pa[k5g][0], pa[k2g][0]);
    EXPECT_EQ(pa[k5g][1], pa[k2g][1]);
    // Two entries that were never filled would also be equal, so the shared value must differ from
    // 0.
    EXPECT_NE(pa[k5g][1], 0u);
}

TEST_F(FtmTpcGen, TheCalibrationDatabaseIsRegeneratedOrClearedAsTheBoardSays)
{
    struct row {
        const char *name;
        uint32_t persistent, skip;
        uint32_t regains; /* the transmit gain restored before a regeneration */
    };
    // The replacement function captures nothing and so can stand in a table of plain functions; it
    // reaches the row's values through these statics.
    static uint32_t s_persistent, s_skip;
    const row rows[] = {{"no database kept", 0, 0, 0}, {"regenerated", 1, 0, 1}, {"skipped: cleared", 1, 1, 0}};
    for (const row &r : rows) {
        trx_rec_rig::install();
        answer(PHYRF_TRX_CMD_MAX_GLUT_INDEX, 11);
        s_persistent = r.persistent;
        s_skip = r.skip;
        g_phyrf_cbc_bdf_ops.setting = [](uint32_t kind) -> uint32_t {
            return kind == PHYRF_CBC_SETTING_PERSISTENT   ? s_persistent
                   : kind == PHYRF_CBC_SETTING_SKIP_REGEN ? s_skip
                                                          : 0xFFFFFFFFu;
        };
        /* The test transmission the sweep last started. */
        TCMD_CONT_TX &tx = tcmdContTx[0];
        // The values differ from one another so that a swapped field shows. Frequency 2437 must
        // come out as the 2.4 GHz flag 1.
        tx.freq = 2437;
        tx.chainMask = 2;
        tx.gainIdx = 21;
        // The field is unsigned, so -3 is held as 0xFFFD; the command must carry it sign-extended
        // to 32 bits, 0xFFFFFFFD.
        tx.dacGain = (uint16_t)-3;
        tx.paCfg = 6;
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        board b = one_chain(ramp(10, 10, 12), ramp8(10, 10, 12));
        EXPECT_EQ(gen(b), TPC_GEN_RESULT_OK) << r.name;
        EXPECT_EQ(sent(k_regain_cmd), r.regains) << r.name;
        const hca_rig::words f = hca_rig::frames(HCA_COMP_TRX, k_regain_cmd);
        ASSERT_EQ(f.size(), r.regains) << r.name;
        if (!f.empty()) {
            ASSERT_GE(f[0].size(), 6u);
            /* {PHY, 2.4 GHz flag, chain mask, gain index, DAC gain, PA}. */
            const std::vector<uint32_t> want = {1u, 2u, 21u, (uint32_t)(int32_t)(int16_t)-3, 6u};
            // Word 0, the PHY, is left out of the comparison.
            EXPECT_EQ(std::vector<uint32_t>(f[0].begin() + 1, f[0].begin() + 6), want) << r.name;
        }
        // The test transmission is global, so it is cleared for the next row and the tests after
        // it.
        tx = TCMD_CONT_TX{};
    }
}

TEST_F(FtmTpcGen, BoardTablesOutOfRangeStayWithinTheResultTables)
{
    board b;
    b.band(k5g, {5180}, {1, 0x80}, 255).targets(k5g, ramp(10, 10, 12));
    // These counts exceed what the board holds. The run must cut them to its own table sizes,
    // which is why one record for each of the TPC_GEN_CHANS channels is expected rather than 255.
    b->cfg[k5g].numChan = 255;
    b->cfg[k5g].numChain = 9;
    b->cfg[k5g].numGlutGtx = 255;
    b.groups(k5g, {255, 255, 255, 255}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 255);
    // With the channel count cut to the table size, all these channels are processed, so each
    // needs measurements that meet the twelve targets.
    for (uint32_t ch = 0; ch < TPC_GEN_CHANS; ch++)
        b.meas(k5g, ch, 0, ramp(10, 10, 64), ramp8(1, 1, 64));
    answer(PHYRF_TRX_CMD_MAX_GLUT_INDEX, 300);
    EXPECT_EQ(gen(b), TPC_GEN_RESULT_OK) << "twelve GLUT entries at most, met by the first chain";
    EXPECT_EQ(written().size(), TPC_GEN_CHANS);
    // The second run takes the green-TX path, where the group ends, group masks and entry count of
    // 255 come into play.
    b->greenTx5G = 1;
    EXPECT_EQ(gen(b), TPC_GEN_RESULT_OK);
}

}  // namespace

namespace {

TEST_F(FtmTpcGen, GreenTxPlutWalksOnlyBelowTheFirstGroupsEndOnABandWithGroups)
{
    struct row {
        const char *name;
        uint8_t green5g;
        std::vector<int> points; /* per target: the point, -1 none */
    };
    /* PDADCs 50, 60, 70, 80, 90 at points 0-4; the first group ends at
     * point 3; targets 85 and 65. */
    const row rows[] = {
        {"groups: below point 3", 1, {2, 1}},
        {"no groups: every valid point", 0, {3, 1}},
    };
    for (const row &r : rows) {
        tpcCal_genReset();
        board b;
        b.band(k5g, {5180}, {1}, 5).plut(k5g, {85, 65}).meas(k5g, 0, 0, {10, 20, 30, 40, 50}, {50, 60, 70, 80, 90});
        b.groups(k5g, {3, 5, 5, 5}, {0, 0, 0, 0}, 0);
        // Both rows have the same group ends; this flag alone decides whether they limit the walk.
        b->greenTx5G = r.green5g;
        b->result[k5g][0].numValidMeas[0] = 5;
        tpcCal_ppClpcGtx(b.get());
        const tpc_gen_pp_chain &c = tpcCal_ppResult(k5g, 0)->chain[0];
        for (size_t k = 0; k < r.points.size(); k++)
            EXPECT_EQ(c.plut[k].pdadc, r.points[k] < 0 ? 0 : 50 + 10 * r.points[k]) << r.name << " target " << k;
    }
}

}  // namespace
