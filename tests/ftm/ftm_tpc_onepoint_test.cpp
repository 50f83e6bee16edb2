// The one-point transmit power calibration: the walk over the board's
// one-point channels and chains, the measurement request, the results a
// measurement stores, the failure limit, the completion, and the debug
// command 203 through the host's TLV2 path.
#include <gtest/gtest.h>

#include <cstring>

#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/ftm_tpc_onepoint.h"
#include "ftm/tcmd_tx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "tests/support/ftm_cal_rig.h"

namespace {

// Index of 5 GHz in the calibration's results, which differs from its place in the board script's
// channel lists.
constexpr uint32_t k5g = 0;

// By default the board has two 5 GHz channels, no others, and two chains with masks 1 and 2, so a
// full run takes four measurements. The calibration advances on measurements alone: start() sends
// the first request, and each meas() brings the next request, a repeat or the end.
class FtmOpc : public ftm_cal_rig::FtmCalRig {
protected:
    void SetUp() override
    {
        FtmCalRig::SetUp();
        chans({5180, 5500}, {0xFFFF}, {0xFFFF});
        masks(1, 2);
        trx_rec_rig::g_script.opc_target = 36;
        /* The PHY transmits on both chains, so the transceiver's
         * temperature answer holds an entry for each (the rig puts them
         * back). */
        phyrf_reset_struct_get()->curTxMask = 3;
    }
    static void chans(std::vector<uint16_t> g5, std::vector<uint16_t> g2, std::vector<uint16_t> g6)
    {
        trx_rec_rig::script &s = trx_rec_rig::g_script;
        s.opc_given = true;
        // The script's lists stand in the order 2.4, 5, 6 GHz, although the arguments begin with 5
        // GHz.
        const std::vector<uint16_t> *l[3] = {&g2, &g5, &g6};
        for (uint32_t b = 0; b < 3; b++) {
            // Slots past the given list are filled with 0xFFFF, which ends it. A list of 24 or
            // more fills all the slots and leaves no end mark.
            for (uint32_t i = 0; i < 24; i++)
                s.opc_chans[b][i] = i < l[b]->size() ? (*l[b])[i] : 0xFFFF;
        }
    }
    // Entry i is the mask of chain i as the board gives it; a 0 leaves that chain out, as masks(1,
    // 0) does for a one-chain run.
    static void masks(uint16_t m0, uint16_t m1)
    {
        trx_rec_rig::g_script.chain_masks_set = true;
        trx_rec_rig::g_script.chain_masks[0] = m0;
        trx_rec_rig::g_script.chain_masks[1] = m1;
    }
    /* The code 1 request with a one-point scheme and a user chain mask. */
    static std::vector<uint8_t> req(uint32_t user_mask)
    {
        // Fields not set below stay 0.
        std::vector<uint8_t> r(64, 0);
        ftm_vocab::field_put<FTM_CMD_TPC_CAL, 384>(r.data(), 1);
        ftm_vocab::field_put<FTM_CMD_TPC_CAL, 388>(r.data(), user_mask);
        return r;
    }
    void start(uint32_t user_mask)
    {
        init();
        // The request is gone once start() returns, while the calibration goes on through later
        // meas() calls, so nothing may be read from it by then.
        const std::vector<uint8_t> r = req(user_mask);
        tpcOnepointCal_start(r.data());
    }
    // Delivers one measurement for PHY 0, with the power of chain 0 and chain 1 side by side. When
    // one chain is measured at a time, the other value has to be ignored, and tests pass -999
    // there.
    static void meas(int16_t p0, int16_t p1)
    {
        const int16_t p[2] = {p0, p1};
        tpcOnepointCal_measPower(0, p);
    }
    /* Codes of the responses sent so far, from the first-th on. */
    std::vector<uint32_t> codes(size_t first = 0)
    {
        std::vector<uint32_t> v;
        const auto rs = sent_rsps();
        for (size_t i = first; i < rs.size(); i++)
            v.push_back(rs[i].first);
        return v;
    }
};

TEST_F(FtmOpc, GlutWordsBecomeSignedQuarterDbOffsetsTruncatedTowardZero)
{
    struct row {
        uint16_t w;
        int8_t off;
    };
    // The word is a 10-bit two's complement number, divided by 4. 1020 is -4 and gives -1; 512 is
    // -512 and gives -128. 1023 is -1 and gives 0, and 1019 is -5 and gives -1, where an
    // arithmetic shift would give -1 and -2.
    const row rows[] = {{1023, 0}, {1020, -1}, {508, 127}, {512, -128}, {0, 0}, {4, 1}, {1019, -1}, {1016, -2}};
    for (const row &r : rows)
        EXPECT_EQ(tpcOnepointCal_glutOffset(r.w), r.off) << r.w;
}

TEST_F(FtmOpc, TheStartAsksForTheFirstChannelAtTheTargetInEighthDb)
{
    start(1);
    const auto rs = sent_rsps();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].first, FTM_RSP_TPC_MEAS);
    const parms &p = rs[0].second;
    // The board target of 36 appears as 144, which is 18 dB in eighths, while the transmission
    // itself keeps the 36.
    EXPECT_EQ(sval(p, 33), 144);
    EXPECT_EQ(sval(p, 34), 144);
    EXPECT_EQ(sval(p, 23), 1);
    EXPECT_EQ(sval(p, 496), 5180);
    // The channel number counts 5 MHz steps from 4800 MHz: 380 / 5 is 76.
    EXPECT_EQ(sval(p, 5), (5180 - 4800) / 5);
    EXPECT_EQ(sval(p, 2), 0);
    EXPECT_EQ(sval(p, 18), 0);
    EXPECT_EQ(tcmdContTx[0].txPwr, 36u) << "the transmission runs at the board's target";
    EXPECT_EQ(tcmdContTx[0].freq, 5180u);
    EXPECT_EQ(tpcOnepointCal_state().running, 1u);
}

TEST_F(FtmOpc, EachChainOfEachChannelIsMeasuredThenTheCalibrationIsRecordedDone)
{
    trx_rec_rig::g_script.glut_words[0] = 1020;
    trx_rec_rig::g_script.glut_words[1] = 8;
    trx_rec_rig::temps_set({0x15, 0x2A});
    // A user mask of 1 does not confine the run to chain 0: the chains are stepped through one
    // after another, as the masks 1, 2, 1, 2 below show.
    start(1);
    // The -999 of the chain that is not transmitting would count as a failure if it were looked
    // at, so the run completes only if the active chain alone is judged.
    const int16_t p[4][2] = {{100, -999}, {-999, 110}, {120, -999}, {-999, 130}};
    for (const auto &m : p)
        meas(m[0], m[1]);
    // Code 2 is a measurement request and code 4 the final result. Four requests cover two
    // channels with two chains, and the fourth measurement brings the result.
    const std::vector<uint32_t> want = {2, 2, 2, 2, 4};
    EXPECT_EQ(codes(), want);
    EXPECT_EQ(sval(sent_rsps().back().second, 32), (int32_t)TPC_OPC_RESULT_OK);
    const auto masks = [&] {
        std::vector<int32_t> v;
        for (const auto &r : sent_rsps())
            if (r.first == FTM_RSP_TPC_MEAS)
                v.push_back(sval(r.second, 23));
        return v;
    }();
    // The chain changes faster than the channel: both chains of 5180 come before 5500.
    EXPECT_EQ(masks, (std::vector<int32_t>{1, 2, 1, 2}));
    const auto done = frames_of(PHYRF_TRX_CMD_SET_CAL_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].arg1, PHYRF_CAL_TPC_ONE_POINT);
    const tpc_opc_view v = tpcOnepointCal_state();
    EXPECT_EQ(v.running, 0u);
    const tpc_opc_result &r1 = v.results[k5g][1];
    EXPECT_EQ(r1.freq, 5500u);
    EXPECT_EQ(r1.measPwr[0], 120);
    EXPECT_EQ(r1.measPwr[1], 130);
    EXPECT_EQ(r1.therm[0], 0x15);
    EXPECT_EQ(r1.therm[1], 0x2A);
    // The words 1020 and 8 give -1 and 2, as in the conversion test.
    EXPECT_EQ(r1.glutOffset[0], -1);
    EXPECT_EQ(r1.glutOffset[1], 2);
    EXPECT_EQ(r1.attempts[0], 1u);
}

TEST_F(FtmOpc, AllChainsTogetherTakeOneTransmissionPerChannel)
{
    // With 0xFF both chains transmit at once. The request carries their combined mask 3, and both
    // powers of one measurement are stored, so two channels need two measurements.
    start(0xFF);
    meas(100, 101);
    meas(110, 111);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{2, 2, 4}));
    EXPECT_EQ(sval(sent_rsps()[0].second, 23), 3);
    const tpc_opc_result &r = tpcOnepointCal_state().results[k5g][0];
    EXPECT_EQ(r.measPwr[0], 100);
    EXPECT_EQ(r.measPwr[1], 101);
}

TEST_F(FtmOpc, APoorMeasurementRepeatsTheChainAndTheSixthFailureEndsWithoutAResult)
{
    struct row {
        const char *name;
        int16_t pwr;
        bool fails;
    };
    // -400 is the lowest power that still passes.
    const row rows[] = {{"-400 passes", -400, false}, {"-401 fails", -401, true}, {"-999 fails", -999, true}};
    for (const row &r : rows) {
        trx_rec_rig::install();
        masks(1, 0);
        chans({5180}, {0xFFFF}, {0xFFFF});
        const size_t before = codes().size();
        start(1);
        meas(r.pwr, 0);
        if (!r.fails) {
            EXPECT_EQ(codes(before), (std::vector<uint32_t>{2, 4})) << r.name;
            continue;
        }
        // The attempt number already counts the repeat that is under way: after one failure it is
        // 2.
        EXPECT_EQ(tpcOnepointCal_state().attempts, 2u) << r.name;
        // Five more failures make six. The request from the start and five repeats are the six
        // requests expected; the sixth failure sends none.
        for (int i = 0; i < 5; i++)
            meas(r.pwr, 0);
        EXPECT_EQ(codes(before), std::vector<uint32_t>(6, FTM_RSP_TPC_MEAS)) << r.name << ": six attempts, no result";
        EXPECT_EQ(sent(PHYRF_TRX_CMD_SET_CAL_DONE), 0u) << r.name;
        EXPECT_EQ(tpcOnepointCal_state().running, 0u) << r.name;
        EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u) << r.name << ": the transmission stopped";
        // This power would pass, so the silence shows that the stopped run, not the value, is the
        // reason.
        meas(100, 0);
        EXPECT_EQ(codes(before).size(), 6u) << r.name << ": a late measurement is ignored";
    }
}

TEST_F(FtmOpc, BoardListsAndMasksOutOfRangeLeaveBandsOut)
{
    struct row {
        const char *name;
        std::vector<uint16_t> g5;
        uint16_t m0, m1;
        uint32_t requests;
    };
    std::vector<uint16_t> many(30, 5180);
    // The second mask is 0 or out of range in the rows that expect requests, so one chain remains
    // and requests equal channels. In the last row 5500 stands behind the end mark and is never
    // reached.
    const row rows[] = {
        {"no channels", {0xFF}, 1, 2, 0},
        {"masks above 3 count no chain", {5180}, 4, 0x80, 0},
        {"a list past 24 is cut", many, 1, 0, 24},
        {"the list ends at 0xFF", {5180, 5200, 0xFF, 5500}, 1, 0, 2},
    };
    for (const row &r : rows) {
        trx_rec_rig::install();
        chans(r.g5, {0xFFFF}, {0xFFFF});
        masks(r.m0, r.m1);
        const size_t before = codes().size();
        start(1);
        for (uint32_t i = 0; i < r.requests; i++)
            meas(100, 100);
        const std::vector<uint32_t> c = codes(before);
        // The result sent at the end is not counted.
        EXPECT_EQ((uint32_t)std::count(c.begin(), c.end(), FTM_RSP_TPC_MEAS), r.requests) << r.name;
    }
}

TEST_F(FtmOpc, TheDebugCommandAnswersEachSubCommandThroughTheHost)
{
    init();
    trx_rec_rig::g_script.glut_words[1] = 1016;
    trx_rec_rig::temps_set({255, 0x33});
    struct row {
        const char *name;
        uint32_t sub, freq, chain;
        int32_t status, glut, therm;
    };
    // The request carries the offset 5 and the temperature 7. Reading the target replaces them
    // with chain 1's own values: word 1016 is -8, so -2, and 0x33. The other sub-commands return
    // them unchanged, and an unsupported frequency still gets a full reply with its status.
    const row rows[] = {
        {"init echoes the offsets", FTM_OPC_DBG_GET_INIT, 5180, 0, 0, 5, 7},
        {"target reads chain 1", FTM_OPC_DBG_GET_TARGET, 5180, 1, 0, -2, 0x33},
        {"a supported frequency", FTM_OPC_DBG_SET_TARGET, 5180, 0, 0, 5, 7},
        {"an unsupported frequency", FTM_OPC_DBG_SET_TARGET, 100, 0, FTM_OPC_ST_BAD_FREQ, 5, 7},
    };
    for (const row &r : rows) {
        const auto rs = run(ftm_rig::cmd(FTM_CMD_OPC_DBG,
                                         {ftm_rig::parm(166, {0}),
                                          ftm_rig::parm(54, {r.freq}),
                                          ftm_rig::parm(47, {r.chain}),
                                          ftm_rig::parm(592, {r.sub}),
                                          ftm_rig::parm(593, {9}),
                                          ftm_rig::parm(594, {5}),
                                          ftm_rig::parm(595, {7})}));
        ASSERT_EQ(rs.size(), 1u) << r.name;
        EXPECT_EQ(rs[0].first, FTM_RSP_OPC_DBG) << r.name;
        EXPECT_EQ(sval(rs[0].second, 41), r.status) << r.name;
        // The cast takes the low byte as a signed offset, so -2 matches however the field was
        // widened.
        EXPECT_EQ((int8_t)sval(rs[0].second, 594), r.glut) << r.name;
        EXPECT_EQ(sval(rs[0].second, 595), r.therm) << r.name;
        EXPECT_EQ(sval(rs[0].second, 593), 9) << r.name;
        EXPECT_EQ(sval(rs[0].second, 54), (int32_t)r.freq) << r.name;
    }
    // An unknown sub-command gets no reply at all, not one with an error status.
    EXPECT_TRUE(run(ftm_rig::cmd(FTM_CMD_OPC_DBG, {ftm_rig::parm(592, {7})})).empty()) << "unknown sub-command";
}

}  // namespace
