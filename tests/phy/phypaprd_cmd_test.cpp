/*
 * PAPRD through the chip layer's operation 11 as the PHY/RF layer's PAPRD
 * component drives it: commands that change nothing, the completion poll,
 * the band of a channel, the temperature factor, the static settings and
 * the training set-up, the completion of a training and refused frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

using paprd_frames::frame;
using paprd_frames::send;
constexpr uint32_t B = PHY0_BASE;

class PaprdCmd : public phycal_rig::fixture {
protected:
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    // Searches the write log instead of reading the register back, because a write that stores the
    // value already there would not show in a read.
    static bool written(uint32_t off)
    {
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == B + off)
                return true;
        return false;
    }
    uint32_t static_settings(frame f) { return send(in_.p(), f); }
    phydev_rig::input in_;
};

TEST_F(PaprdCmd, UnknownCommandsAnswerOneAndChangeNothing)
{
    frame f5(5);
    // Non-zero targets make the state differ from a fresh one, so a command that reset it would
    // fail the comparison below.
    f5.target(1, 3, 2);
    ASSERT_EQ(static_settings(f5), 1u);
    PaprdStruct before;
    memcpy(&before, phy_paprd_state(), sizeof(before));
    for (uint8_t c : {0, 18, 200}) {
        SCOPED_TRACE(c);
        hw_model::write_log_clear();
        frame f(c);
        // All bytes after the command code are filled, so a handler that took any field from the
        // frame would leave a visible value in the state.
        memset(f.b + 1, 0xA5, sizeof(f.b) - 1);
        uint8_t resp[PAPRD_RESP_BYTES] = {};
        // An unknown command still answers 1, so the return value cannot tell a caller that
        // nothing was done. The checks below show it by the empty write log, the unchanged state
        // and the untouched response.
        EXPECT_EQ(send(in_.p(), f, resp), 1u);
        EXPECT_TRUE(hw_model::write_log().empty());
        EXPECT_EQ(memcmp(&before, phy_paprd_state(), sizeof(before)), 0);
        EXPECT_EQ(resp[0], 0u);
    }
}

TEST_F(PaprdCmd, CompletionFollowsEnableMaskAndEachChainsDoneBit)
{
    struct row {
        uint8_t enable, mask;
        uint32_t done0, done1, want;
    };
    // Disabled answers 2 even with both chains done, and an empty mask answers 0. Otherwise the
    // answer is 1 when each chain in the mask is done: mask 3 with done bits 1 and 0 gives 0,
    // while mask 1 ignores chain 1 and gives 1.
    const row rows[] = {
        {0, 3, 1, 1, 2},
        {1, 0, 1, 1, 0},
        {1, 1, 1, 0, 1},
        {1, 3, 1, 0, 0},
        {1, 3, 1, 1, 1},
        {1, 2, 0, 1, 1},
        {1, 2, 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.enable << " " << (int)r.mask << " " << r.done0 << r.done1);
        phy_paprd_state()->enable = r.enable;
        in_.in.txChMask = r.mask;
        in_.freq1(2437);
        // Bit 4 is set in every row, so a poll that tested the whole word for non-zero instead of
        // bit 0 would take an unfinished chain for a finished one.
        poke(0x2A0000u, r.done0 | 0x10u);
        poke(0x2B0000u, r.done1 | 0x10u);
        frame f(12);
        EXPECT_EQ(send(in_.p(), f), r.want);
        // The poll also records the chain mask and the channel in the state, and does so in the
        // disabled and empty-mask rows too.
        EXPECT_EQ(phy_paprd_state()->validChainMask, r.mask);
        EXPECT_EQ(phy_paprd_state()->channel, 2437u);
    }
}

TEST(PaprdBand, OfChannel)
{
    struct row {
        uint32_t f, band;
    };
    // The rows sit on the inclusive limits, 2412 to 2484 for band 0 and 4915 to 7130 for band 1,
    // and one step outside them. Everything else, including 0, is band 2.
    for (const row r : {row{2412, 0},
                        row{2484, 0},
                        row{4915, 1},
                        row{7130, 1},
                        row{2485, 2},
                        row{2411, 2},
                        row{4914, 2},
                        row{7131, 2},
                        row{0, 2}}) {
        const uint32_t m = log_records::mark();
        EXPECT_EQ(phy_core_PaprdGetBandFromChan(r.f), r.band) << r.f;
        // Band 2 is the invalid answer and logs once; a valid channel logs nothing.
        EXPECT_EQ(log_records::of(m, "Invalid channel %d").size(), r.band == 2 ? 1u : 0u) << r.f;
    }
}

/* The coefficient that makes x = (coef x 13) >> 8 equal want at dT 1. */
uint32_t coef_for(uint32_t want) { return (want * 256u + 12u) / 13u; }

TEST_F(PaprdCmd, TemperatureFactorIsTenToTheXOver1024)
{
    /* The neutral cases. */
    EXPECT_EQ(phy_core_PaprdTempScaleFactor(12345, 0), 256u);
    EXPECT_EQ(phy_core_PaprdTempScaleFactor(0, 5), 256u);
    // The helper rounds up so that the shift lands on the wanted x: (1024 * 256 + 12) / 13 =
    // 20165, and 20165 * 13 >> 8 = 1024. At this x the factor is the neutral 256, not the 2560
    // that ten to the power 1 would give, so the power law is checked for x up to 1023.
    EXPECT_EQ(phy_core_PaprdTempScaleFactor(coef_for(1024), 1), 256u);
    /* One bit of x: the Q14 power of ten, rounded, then Q8. */
    for (uint32_t k = 0; k < 10; k++) {
        // The expected value goes through the same two steps, rounding to Q14 and then dropping
        // six bits, because rounding once gives another result. For k = 9 the power is the square
        // root of ten: 51811 in Q14, then 809 after the shift, where direct rounding would give
        // 810.
        const double q14 = std::round(16384.0 * std::pow(10.0, std::ldexp(1.0, (int)k) / 1024.0));
        EXPECT_EQ(phy_core_PaprdTempScaleFactor(coef_for(1u << k), 1), (uint32_t)q14 >> 6) << k;
    }
    /* Any x, both signs, through command 16. */
    for (const uint32_t x : {3u, 100u, 555u, 1023u}) {
        // The temperature difference travels as one byte, so -1 is sent as 0xFF and has to be read
        // as signed for the factor to fall below 256.
        for (const int8_t dT : {int8_t(1), int8_t(-1)}) {
            frame f(16);
            f.word(PAPRD_FRM_WORD, coef_for(x)).at(PAPRD_FRM_DT, (uint8_t)dT);
            uint8_t resp[PAPRD_RESP_BYTES] = {};
            // The four bytes are filled first so that a response written only in part leaves 0xEE
            // behind. The largest factor here is about 2554, hence the check that the upper half
            // is zero.
            memset(resp, 0xEE, 4);
            EXPECT_EQ(send(in_.p(), f, resp), 1u);
            const double want = 256.0 * std::pow(10.0, (dT > 0 ? 1 : -1) * (double)x / 1024.0);
            // An x with several bits set, such as 555 = 512 + 32 + 8 + 2 + 1, is held to a
            // tolerance and not to an exact value. For 555 and a positive difference the target is
            // about 892 and the margin about 5.6.
            EXPECT_NEAR((double)phyRd32(resp), want, 2.0 + want * 0.004) << x << " " << (int)dT;
            EXPECT_EQ(phyRd32(resp) >> 16, 0u);
        }
    }
}

TEST_F(PaprdCmd, StaticSettingsTakeTheFrameAndTheDefaults)
{
    struct row {
        uint32_t freq;
        uint8_t type;
        uint32_t wantChan;
        uint8_t wantType;
    };
    // A frequency of 0 falls back to channel 5500. Type 0 and type 1 in the frame both end as type
    // 1.
    for (const row r : {row{0, 0, 5500, 1}, row{2462, 0, 2462, 1}, row{2412, 1, 2412, 1}}) {
        SCOPED_TRACE(r.freq);
        // Forgetting the state first keeps values of the previous row from satisfying the checks.
        phy_paprd_forget();
        in_.freq1(r.freq);
        in_.in.txChMask = 3;
        frame f(5);
        // The gain byte has its top two bits set on purpose. Six bits are kept, so 0xE7 is stored
        // as 0x27.
        f.target(1, 6, 5).at(PAPRD_FRM_TYPE, r.type).at(PAPRD_FRM_FORCED_SQ, 9).at(PAPRD_FRM_TX_GAIN, 0xE7);
        hw_model::write_log_clear();
        ASSERT_EQ(static_settings(f), 1u);
        const PaprdStruct *s = phy_paprd_state();
        EXPECT_EQ(s->channel, r.wantChan);
        EXPECT_EQ(s->paprdType, r.wantType);
        EXPECT_EQ(s->txChain, 1u);
        EXPECT_EQ(s->tableIndex, 6u);
        EXPECT_EQ(s->glutIndex, 5u);
        EXPECT_EQ(s->forced_sq_idx, 9u);
        EXPECT_EQ(s->tx_gain_idx, 0x27u);
        EXPECT_EQ(s->tableUpdated, 1u);
        EXPECT_EQ(s->validChainMask, 3u);
        // None of the settings below has a field in the frame as it is filled here; they are the
        // defaults that command 5 leaves behind.
        const PaprdCalSetting *cs = phy_paprd_settings();
        EXPECT_EQ(cs->dpdAdapDacPktCnt, 3u);
        EXPECT_EQ(cs->comprThrMem, 48u);
        EXPECT_EQ(cs->comprThrMemless, 64u);
        // The limit is compared as ten times its value, so -15 becomes the -150 that the
        // completion test probes on both sides.
        EXPECT_EQ(cs->nmseLimit, -15);
        EXPECT_EQ(cs->dpdTgtPwrMax, 127u);
        EXPECT_EQ(cs->trainPwr, 0x7FFFFFFFu);
        EXPECT_EQ(cs->DpdGlutEndIdx, 4u);
        EXPECT_EQ(cs->DpdExtGlutEndIdx, 7u);
        EXPECT_EQ(cs->tpcGLUTIdxDpdRange, 41u);
        /* Neither chain's front end was forced: post_config leaves both. */
        EXPECT_FALSE(written(0x2D4244u));
        EXPECT_FALSE(written(0x2D424Cu));
    }
}

TEST_F(PaprdCmd, FramesNamingAChainTableOrGlutPastTheArraysAreRefused)
{
    struct row {
        uint8_t chain, table, glut;
        uint32_t want;
    };
    // The accepted row uses the highest valid values, chain 1 and index 7 for table and GLUT. Each
    // of the next rows steps one value past its array or far beyond it.
    for (const row r :
         {row{1, 7, 7, 1}, row{2, 0, 0, 0}, row{255, 0, 0, 0}, row{0, 8, 0, 0}, row{0, 0, 8, 0}, row{0, 255, 255, 0}}) {
        SCOPED_TRACE(testing::Message() << (int)r.chain << " " << (int)r.table << " " << (int)r.glut);
        phy_paprd_forget();
        frame f(5);
        f.target(r.chain, r.table, r.glut);
        EXPECT_EQ(static_settings(f), r.want);
        if (r.want == 0) {
            // An accepted frame sets tableUpdated to 1, so the 0 shows that the refusal came
            // before anything was stored. This matters most for the chain 0 rows, where txChain
            // would read 0 either way.
            EXPECT_EQ(phy_paprd_state()->tableUpdated, 0u);
            EXPECT_EQ(phy_paprd_state()->txChain, 0u);
        }
    }
}

TEST_F(PaprdCmd, TrainingSetUpForcesTheLoopbackAttenuationOfTheGainIndex)
{
    struct row {
        uint8_t gain;
        uint32_t attn;
    };
    // The rows agree with (gain - 10) / 2, rounded down and held within 0 to 15: 31 gives 10, 32
    // gives 11, 63 would give 26 and is held at 15, and 8 would go negative and gives 0.
    for (const row r : {row{30, 10},
                        row{40, 15},
                        row{63, 15},
                        row{31, 10},
                        row{32, 11},
                        row{20, 5},
                        row{9, 0},
                        row{8, 0},
                        row{0, 0}}) {
        SCOPED_TRACE((int)r.gain);
        frame f(5);
        f.target(0, 0, 0).at(PAPRD_FRM_TX_GAIN, r.gain);
        // Bit 0 is set beforehand so that the clearing done by command 5 can be seen.
        poke(0x2E21CCu, 0x1u);
        ASSERT_EQ(static_settings(f), 1u);
        EXPECT_EQ(peek(0x2E21CCu), 0u); /* the set-up's undo */
        // Device call 272 runs the training set-up on the state that command 5 stored, so it has
        // to come after that command.
        ASSERT_EQ(phyDevCall(272, in_.p(), nullptr, nullptr), 1u);
        // The attenuation sits in bits 19 to 22, and bit 23 is set along with it, also when the
        // attenuation is 0.
        EXPECT_EQ((peek(0x2E21CCu) >> 19) & 0xFu, r.attn);
        EXPECT_EQ((peek(0x2E21CCu) >> 23) & 1u, 1u);
        EXPECT_EQ(peek(0x2EA0A4u) & 0x1F0u, 0u); /* chain 1 untouched */
        /* Completion undoes the forcing. */
        frame c(8);
        send(in_.p(), c);
        // The mask covers bits 19 to 23 and bit 0, so neither the attenuation nor its accompanying
        // bit may outlive command 8.
        EXPECT_EQ(peek(0x2E21CCu) & 0xF80001u, 0u);
    }
    /* Chain 1 is forced in its own word. */
    frame f(5);
    f.target(1, 0, 0).at(PAPRD_FRM_TX_GAIN, 40);
    ASSERT_EQ(static_settings(f), 1u);
    ASSERT_EQ(phyDevCall(272, in_.p(), nullptr, nullptr), 1u);
    // In this word the attenuation is in bits 4 to 7 with bit 8 beside it. Gain 40 gives 15, so
    // the field reads 0x1F0.
    EXPECT_EQ(peek(0x2EA0A4u) & 0x1F0u, 0x100u | (15u << 4));
    EXPECT_EQ(peek(0x2E21CCu) & 0xF80000u, 0u);
}

TEST_F(PaprdCmd, TrainingCompletionJudgesNmseAndSetsDoneAndFailBits)
{
    struct row {
        uint8_t type, passedSq, bw;
        int32_t nmse;
        uint32_t dynRecal;
        uint32_t result, done, fail;
        const char *log;
    };
    const char *pass = "DPD NMSE check pass : nmsex10 = %d nmselimitx10 = %d";
    const char *fail = "DPD NMSE check fail : nmsex10 = %d nmselimitx10 = %d";
    const char *sq = " SQ > SQ limit, DPD cal failed at chain %d and table index %d";
    // With the SQ check passed, an NMSE equal to the limit of -150 still passes, while -149 fails
    // and sets neither bit. With it failed, the NMSE no longer matters: the fail bit is set unless
    // a recalibration is pending, and at bandwidth codes 3 and 8 both bits are set regardless of
    // that.
    const row rows[] = {
        {1, 1, 0, -150, 0, 1, 1, 0, pass},
        {1, 1, 0, -151, 0, 1, 1, 0, pass},
        {1, 1, 0, -149, 0, 0, 0, 0, fail},
        {1, 0, 0, -300, 0, 0, 0, 1, sq},
        {1, 0, 0, -300, 1, 0, 0, 0, sq},
        {1, 0, 3, -300, 1, 0, 1, 1, sq},
        {1, 0, 8, -300, 0, 0, 1, 1, sq},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.type << " " << (int)r.passedSq << " " << r.nmse);
        phy_paprd_forget();
        frame f5(5);
        f5.target(1, 5, 2).at(PAPRD_FRM_TYPE, r.type);
        ASSERT_EQ(static_settings(f5), 1u);
        PaprdStruct *s = phy_paprd_state();
        // Despite its name, this field is what decides the SQ check here: 0 leads to the SQ
        // message even with an NMSE of -300.
        s->training_done_for_curr_table_idx = r.passedSq;
        s->DynDacRecalStatus = r.dynRecal;
        s->sq_idx_sw = 7;
        s->SQ = 33;
        s->warmpacket_cnt = 2;
        nmsex10 = r.nmse;
        in_.in.bwCode = r.bw;
        const uint32_t m = log_records::mark();
        frame f(14);
        uint8_t resp[PAPRD_RESP_BYTES] = {};
        EXPECT_EQ(send(in_.p(), f, resp), r.result);
        EXPECT_EQ(log_records::of(m, r.log).size(), 1u);
        // The masks are kept per chain with one bit per table index, so table 5 is bit 5, or 0x20,
        // in the word of chain 1. The word of chain 0 has to stay empty.
        EXPECT_EQ(s->doneMask[1], r.done << 5);
        EXPECT_EQ(s->failMask[1], r.fail << 5);
        EXPECT_EQ(s->doneMask[0] | s->failMask[0], 0u);
        const uint8_t want[5] = {0, 7, 1, (uint8_t)r.result, (uint8_t)r.result};
        EXPECT_EQ(memcmp(resp, want, 5), 0);
        if (r.result)
            EXPECT_EQ(s->tableResult[1][5].nmsex10, r.nmse);
        // A failed SQ check at the wider codes restarts the warm packet count, which was set to 2
        // above.
        if (r.bw >= 3 && !r.passedSq)
            EXPECT_EQ(s->warmpacket_cnt, 0u);
    }
}

}  // namespace

namespace {

/* The training set-up's DAC/ADC rates and the receiver's DC length by the
 * settings' configuration of the bandwidth and the PHY's rate field. */
TEST_F(PaprdCmd, TrainingSetUpRunsTheAdcAtTheConfiguredRateWithItsDcLength)
{
    struct row {
        uint16_t ratio; /* 2 bits per bandwidth index; 0: configuration 1 */
        uint8_t bwCode;
        uint32_t rate;
        uint32_t adcVal, txDown, sqFir, rxDown, dcLen;
    };
    // A ratio of 0 as a whole selects configuration 1, whereas a zero field in a non-zero ratio
    // selects configuration 0. Otherwise the ADC value is the rate plus 2; configuration 0 at rate
    // 1 gives 2 instead of 3 and turns on both the halving bit and the FIR bit.
    for (const row r : {row{0, 0, 0, 2, 0, 0, 0, 9},
                        row{0, 0, 1, 3, 0, 0, 0, 7},
                        row{0x3FFu & ~3u, 0, 1, 2, 1, 1, 0, 9}, /* bandwidth 0: configuration 0 */
                        row{0x3FFu & ~3u, 1, 3, 5, 0, 0, 0, 11},
                        row{2u << 2, 1, 2, 4, 0, 0, 0, 10}}) {
        SCOPED_TRACE(r.ratio * 100 + r.rate);
        frame f(5);
        f.target(0, 0, 0).at(PAPRD_FRM_TYPE, 1);
        ASSERT_EQ(static_settings(f), 1u);
        // Written after command 5, which fills in the settings, so that the set-up sees the value
        // of this row.
        phy_paprd_settings()->edpdAdcToDacRatio[1] = r.ratio;
        in_.in.bwCode = r.bwCode;
        poke(0x48000u, r.rate << 8);
        // Both registers start with ones in the fields under test, so a bit expected to be 0 must
        // really have been cleared and the DC length must really have been replaced.
        poke(0x291864u, 0xFFFFFFFFu);
        poke(0x291870u, 0x0000000Fu);
        ASSERT_EQ(phyDevCall(272, in_.p(), nullptr, nullptr), 1u);
        EXPECT_EQ((peek(0x291918u) >> 24) & 1u, 1u);
        EXPECT_EQ((peek(0x291918u) >> 25) & 0xFu, r.adcVal);
        EXPECT_EQ((peek(0x291870u) >> 7) & 1u, r.txDown);
        EXPECT_EQ((peek(0x291870u) >> 9) & 1u, r.sqFir);
        EXPECT_EQ(peek(0x291864u) >> 31, r.rxDown);
        EXPECT_EQ(peek(0x291870u) & 0xFu, r.dcLen);
        // This skips the configuration 0 row, where the ADC value is 2 and the rate is 1.
        if (r.adcVal == 2 + r.rate)
            EXPECT_EQ((peek(0x291864u) >> 12) & 0xFFFFu, r.rate == 1 ? 0x20u : 0u);
        EXPECT_EQ((peek(0x291A90u) >> 16) & 0xFFu, 0xB1u);
    }
}

}  // namespace
