/*
 * The training packet's GLUT index and gain (command 10) and DAC gain
 * (command 11): the range settings and TPC index of the frame, the GLUT
 * entry the offset reads, refused chains and offsets, and the DAC gain's
 * choice and bound.
 */
#include <gtest/gtest.h>

#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

using paprd_frames::frame;
using paprd_frames::send;
constexpr uint32_t B = PHY0_BASE;

class PaprdGain : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        // Command 5 comes first because the tests change single settings on top of the ones it
        // fills in.
        frame f(5);
        ASSERT_EQ(send(in_.p(), f), 1u);
        /* GLUT entry e of chain c carries gain index 10 c + e + 1 in bits 17-22 (second set: + 30). */
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t e = 0; e < 8; e++) {
                // Every entry gets its own gain, so the gain found later tells which chain, entry
                // and set was read. Chain 1, entry 5 holds 16 in the first set and 46 in the
                // second; the largest, 48, still fits the six-bit field.
                hw_model::poke(B + 0x290640u + 0x80u * c + 8u * e, (10u * c + e + 1u) << 17);
                hw_model::poke(B + 0x290840u + 0x80u * c + 8u * e, (10u * c + e + 31u) << 17);
            }
    }
    phydev_rig::input in_;
};

TEST_F(PaprdGain, GlutOffsetFollowsTheRangeSettingsAndTheTpcIndex)
{
    struct row {
        uint8_t mode, range, endIdx, extIdx, chain, tpc, fcs;
        uint32_t result, offset;
    };
    // Mode 0 takes range / 10 minus the TPC index, with 0 as the floor. Mode 1 takes the end index
    // plus TPC - 3 for TPC indexes up to 3, and the extended end index plus TPC - 7 in the rows
    // with 4 and 5: 1 + 4 - 7 = -2. Only offsets 0 to 7 are accepted.
    const row rows[] = {
        {0, 41, 4, 7, 0, 0, 0, 1, 4}, /* 41 / 10 = 4, from TPC index 0 */
        {0, 41, 4, 7, 1, 2, 0, 1, 2},
        {0, 41, 4, 7, 0, 9, 0, 1, 0}, /* start past the end */
        {1, 41, 4, 7, 0, 3, 0, 1, 4}, /* 4 + 3 - 3 */
        {1, 41, 4, 7, 1, 5, 1, 1, 5}, /* 7 + 5 - 7, second GLUT set */
        {1, 41, 4, 7, 0, 0, 0, 1, 1},
        {1, 41, 4, 1, 0, 4, 0, 0, 0}, /* -2: refused */
        {1, 41, 8, 7, 0, 3, 0, 0, 0}, /* 8: refused */
        {0, 41, 4, 7, 2, 0, 0, 0, 0}, /* chain 2: refused */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.mode << " " << (int)r.chain << " " << (int)r.tpc);
        PaprdCalSetting *cs = phy_paprd_settings();
        cs->tpcGLUTDpdRangeMode = r.mode;
        cs->tpcGLUTIdxDpdRange = r.range;
        cs->DpdGlutEndIdx = r.endIdx;
        cs->DpdExtGlutEndIdx = r.extIdx;
        // Bit 1 of this register picks the second GLUT set; it does not change the offset formula.
        hw_model::poke(B + 0x2901A0u, r.fcs ? 2u : 0u);
        hw_model::poke(B + 0x2902C8u, 0);
        // 0xEE is no valid offset, so finding it afterwards proves that a refused request left the
        // state alone.
        phy_paprd_state()->glutIndex = 0xEE;
        frame f(10);
        f.at(PAPRD_FRM_CHAIN, r.chain).at(PAPRD_FRM_TPC_IDX, r.tpc);
        uint8_t resp[PAPRD_RESP_BYTES] = {};
        resp[6] = 0x55;
        EXPECT_EQ(send(in_.p(), f, resp), r.result);
        if (r.result == 0) {
            EXPECT_EQ(phy_paprd_state()->glutIndex, 0xEEu);
            EXPECT_EQ(hw_model::peek(B + 0x2902C8u), 0u);
            continue;
        }
        const uint32_t gain = 10u * r.chain + r.offset + 1u + (r.fcs ? 30u : 0u);
        EXPECT_EQ(phy_paprd_state()->glutIndex, r.offset);
        EXPECT_EQ(phy_paprd_state()->tx_gain_idx, gain);
        EXPECT_EQ(resp[5], gain);
        EXPECT_EQ(resp[6], 0u);
        // The offset is written to two fields of one register. Offset 4 gives 0x20000 | 0x200000 =
        // 0x220000.
        EXPECT_EQ(hw_model::peek(B + 0x2902C8u), (r.offset << 15) | (r.offset << 19));
    }
}

TEST_F(PaprdGain, TrainingDacGainIsTheTableGainBoundedAndAdapted)
{
    struct row {
        uint8_t type, adaptive;
        int8_t table, dyn, max;
        uint32_t recal;
        int8_t want;
    };
    // The table gain is cut to the maximum, 10 to 5. A dynamic gain replaces it when adaptation is
    // on, but one above the maximum falls back to the table gain: 30 against 20 gives 10, not 20.
    // A recalibration uses the dynamic gain without adaptation, and type 0 keeps its table gain.
    const row rows[] = {
        {1, 0, 10, 3, 20, 0, 10},
        {1, 1, 10, 3, 20, 0, 3},
        {1, 1, 10, 30, 20, 0, 10},
        {1, 0, 10, 3, 5, 0, 5},
        {1, 0, 10, -20, 20, 1, -20},
        {0, 1, -4, 3, 20, 0, -4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.type << " " << (int)r.adaptive << " " << (int)r.dyn);
        PaprdStruct *s = phy_paprd_state();
        PaprdCalSetting *cs = phy_paprd_settings();
        s->paprdType = r.type;
        s->txChain = 1;
        s->glutIndex = 3;
        s->tableIndex = 3;
        s->tx_gain_idx = 0x2A;
        cs->edpdAdapDacGainEnable = r.adaptive ? 0x08 : 0;
        cs->memlessAdapDacMask = r.adaptive ? 0x08 : 0;
        // Both gain tables get the same value, so a row does not depend on which of them its type
        // reads.
        cs->edpdDacGain[0][1][3] = r.table;
        cs->ldpdDacGain[0][1][3] = r.table;
        cs->dacGainMax[1][3] = r.max;
        s->DynDacRecalStatus = r.recal;
        phy_core_PaprdWarmPacketSupport(in_.p()); /* the same training again keeps the dynamic gain */
        // Set after the warm packet call, since that call may replace the dynamic gain when it
        // sees a different training.
        s->dpdDynDacgain = r.dyn;
        hw_model::poke(B + 0x290250u, 0xFFFFFFFFu);
        frame f(11);
        EXPECT_EQ(send(in_.p(), f), 1u);
        EXPECT_EQ(s->dpdDynDacgain, r.want);
        // The signed gain is stored as one byte, so -20 reads back as 0xEC.
        EXPECT_EQ((hw_model::peek(B + 0x2902D0u) >> 16) & 0xFFu, (uint32_t)(uint8_t)r.want);
        EXPECT_EQ((hw_model::peek(B + 0x2902D0u) >> 24) & 0x3Fu, 0x2Au);
        // The register started as all ones, so this shows that bits 17 and 18 were cleared and the
        // other bits were preserved.
        EXPECT_EQ(hw_model::peek(B + 0x290250u), 0xFFF9FFFFu);
    }
}

}  // namespace
