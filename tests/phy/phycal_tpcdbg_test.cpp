/*
 * TPC forcing, detector read-back, dumps and the per-packet log select
 * through the chip layer's API (361, 293, 292, 110, 109, 51).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phy/phycal_tpcdbg.h"
#include "phy/phydev_tpc.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/reg_reads.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr const char *SAME = "phyTPCDumpRegisters: TPC_DUMP_COMMON: packet counter is the same. No packet send out.";
constexpr const char *GLUT_REC = "DumpTpcLuts: TPC_DUMP_GLUT: tpcTblIdx %3u |  tpcChainIdx %3u | tpcGainIdx %3u | "
                                 "pwrMeas %3d | minDacGain %3d | txGainIdx %3d | clpcError %3d | tpcClPktCnt %3d";

class TpcDbgTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phy_tpcdbg_forget();
        phy_tpc_forget(); /* no interchain detection from an earlier set-up */
        in_.in.txChMask = 3;
    }
    void TearDown() override
    {
        phy_tpcdbg_forget();
        phy_tpc_forget();
        phydev_rig::fixture::TearDown();
    }
    uint32_t call(uint32_t id, void *a1, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    static std::vector<uint32_t> writes(uint32_t off) { return hw_write_log::writes_to(B + off); }
    phydev_rig::input in_;
};

TEST_F(TpcDbgTest, ForcedTargetPowerFillsBothFieldsWithTheSignedValue)
{
    uint8_t req[58] = {};
    req[1] = 1;
    req[2] = (uint8_t)-2;
    EXPECT_EQ(call(361, req), 1u);
    const uint32_t r = peek(0x290250u);
    EXPECT_EQ((r >> 1) & 0xFFu, 0xFEu);
    EXPECT_EQ((r >> 9) & 0xFFu, 0xFEu);
    EXPECT_EQ(r & 1u, 1u);
    req[1] = 0;
    EXPECT_EQ(call(361, req), 1u);
    EXPECT_EQ(peek(0x290250u) & 1u, 0u) << "unforced: bit 0 cleared";
}

TEST_F(TpcDbgTest, GlutForceOnlyWithWordOneWhileTheLoopWritesAlwaysHappen)
{
    struct row {
        uint32_t word;
        bool forced;
    };
    for (const row r : {row{1, true}, row{2, false}, row{0x101, false}}) {
        SCOPED_TRACE(r.word);
        poke(0x290250u, 0x0A000000u);
        poke(0x2a7c2cu, 0), poke(0x2b7c2cu, 0);
        hw_model::write_log_clear();
        uint8_t req[58] = {};
        phyWr32(req + 22, 0x17u), phyWr32(req + 26, 0x3u);
        phyWr32(req + 54, r.word);
        req[3] = 1, req[4] = 0x81, req[5] = 0x82, req[12] = 1, req[13] = 0x3F, req[14] = 0x41;
        EXPECT_EQ(call(361, req), 1u);
        const uint32_t v = peek(0x290250u);
        EXPECT_EQ((v >> 24) & 0xFu, r.forced ? 0x7u : 0xAu);
        EXPECT_EQ((v >> 21) & 1u, r.forced ? 1u : 0u);
        EXPECT_EQ((v >> 23) & 1u, r.forced ? 1u : 0u);
        EXPECT_EQ(peek(0x2a7c2cu) & 0xFFu, r.forced ? 0x77u : 0u);
        EXPECT_EQ(peek(0x2b7c2cu) & 0xFFu, r.forced ? 0x33u : 0u);
        EXPECT_EQ(v & (3u << 17), 3u << 17) << "DAC gain and gain index forced";
        EXPECT_EQ(peek(0x2a7c28u) >> 18, (0x81u << 6) | 0x3Fu);
        EXPECT_EQ(peek(0x2b7c28u) >> 18, (0x82u << 6) | 0x01u) << "the gain index keeps 6 bits";
        size_t loops = 0;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.value == 0xc0000u && (w.addr - B - 0x2e00a0u) % 0x8000u == 0)
                loops++;
        EXPECT_EQ(loops, 2u);
    }
}

TEST_F(TpcDbgTest, ForcedGainWithoutAWindowOrChainsTouchesNothing)
{
    uint8_t req[58] = {};
    req[1] = 1;
    for (const bool no_base : {true, false}) {
        phydev_rig::input in;
        if (no_base)
            phyWr32(in.in.phyBase, 0);
        else
            in.in.txChMask = 0xC;
        hw_model::write_log_clear();
        const uint32_t m = log_records::mark();
        EXPECT_EQ(phyDevApiCall(in.p(), req, nullptr, 361), 1u);
        EXPECT_TRUE(hw_model::write_log().empty());
        EXPECT_EQ(log_records::of(m, "ForcedGLUTIdx[%d] = 0x%x\n").size(), 4u) << "the inputs are still logged";
    }
}

TEST_F(TpcDbgTest, OneChainReadBackKeepsTheSampleTheRuleChooses)
{
    struct row {
        uint32_t s0, s1, s2, want;
    };
    for (const row r : {row{40, 38, 50, 40}, row{50, 40, 30, 30}, row{50, 40, 39, 40}, row{10, 20, 30, 10}}) {
        SCOPED_TRACE(std::to_string(r.s0) + "," + std::to_string(r.s1) + "," + std::to_string(r.s2));
        const uint32_t dc = 0x2200u;
        reg_reads::script rb(B + 0x2ea1acu, {r.s0 | dc, r.s1 | dc, r.s2 | dc, r.s0, r.s1, r.s2});
        uint8_t req[4] = {0, 0, 1, 0};
        uint8_t pd[2] = {0xEE, 0xEE};
        uint8_t res[8] = {};
        phyWr32(res + 4, (uint32_t)(uintptr_t)pd);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(293, req, res), 1u);
        EXPECT_EQ(pd[0], r.want);
        EXPECT_EQ(pd[1], 0xEEu) << "a chain outside the mask is not stored";
        EXPECT_EQ(rb.reads(), 6u) << "three samples per chain";
        EXPECT_EQ(log_records::of(m, "PDL_TPC_DBG: pdadc[%d] %d dcVal[%d] %d "),
                  (std::vector<std::vector<uint32_t>>{{0, r.want, 0, 0x22}}));
    }
}

TEST_F(TpcDbgTest, TwoChainReadBackTakesTheMedianAndGivesUpAfterItsRounds)
{
    {
        /* Chain 0: the second round fills the zero slot. */
        reg_reads::script s0(B + 0x2ea008u, {0x10, 0, 0x30, 0x50, 0x20, 0x40});
        reg_reads::script s1(B + 0x2ea004u, {0x07, 0x08, 0x09});
        poke(0x2ea1acu, 0x1AB00u);
        uint8_t req[4] = {0, 0, 3, 0};
        uint8_t pd[2] = {};
        uint8_t res[8] = {};
        phyWr32(res + 4, (uint32_t)(uintptr_t)pd);
        EXPECT_EQ(call(293, req, res), 1u);
        /* Round 2 leaves slots 0x50, 0x20, 0x40: median 0x40. */
        EXPECT_EQ(pd[0], 0x40u);
        EXPECT_EQ(pd[1], 0x08u);
    }
    {
        reg_reads::script s0(B + 0x2ea008u, {0});
        reg_reads::script s1(B + 0x2ea004u, {0});
        uint8_t req[4] = {0, 0, 3, 0};
        uint8_t pd[2] = {0xEE, 0xEE};
        uint8_t res[8] = {};
        phyWr32(res + 4, (uint32_t)(uintptr_t)pd);
        EXPECT_EQ(call(293, req, res), 1u);
        EXPECT_EQ(pd[0], 0u);
        EXPECT_EQ(pd[1], 0u);
        EXPECT_EQ(s0.reads(), 3u * PDET_TWO_CHAIN_ROUNDS) << "the wait is bounded";
    }
}

TEST_F(TpcDbgTest, LutDumpKindsPickTheirTables)
{
    poke(0x290640u, 0x1FFu | (7u << 9) | (5u << 17));
    poke(0x290644u, 0x3FFu);
    struct row {
        uint8_t kind;
        size_t glut, plut, alut;
    };
    const char *plut = "DumpTpcLuts: TPC_DUMP_PLUT tpcTblIdx %3u |  tpcChainIdx %3u | tpcPlutIdx %3u | pdadc[%3u-%3u] "
                       "HEX:%8x | pdadc[%3u-%3u] HEX:%8x |";
    const char *alut = "DumpTpcLuts: TPC_DUMP_ALUT tpcTblIdx %3u |  tpcChainIdx %3u | tpcAlutIdx %3u | Alut tgtPwr "
                       "Step [%3u-%3u] HEX:%8x | Alut tgtPwr Step [%3u-%3u]  HEX:%8x";
    for (const row r : {row{1, 64, 0, 0}, row{18, 64, 0, 0}, row{2, 0, 128, 0}, row{3, 0, 0, 128}, row{5, 0, 0, 0}}) {
        SCOPED_TRACE(r.kind);
        uint8_t req[4] = {r.kind};
        hw_model::write_log_clear();
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(110, req), 1u);
        const auto g = log_records::of(m, GLUT_REC);
        EXPECT_EQ(g.size(), r.glut);
        EXPECT_EQ(log_records::of(m, plut).size(), r.plut);
        EXPECT_EQ(log_records::of(m, alut).size(), r.alut);
        if (!g.empty())
            EXPECT_EQ(g[0], (std::vector<uint32_t>{0, 0, 0, (uint32_t)-1, 7, 5, (uint32_t)-1, 0}));
        EXPECT_TRUE(hw_model::write_log().empty()) << "a dump only reads";
    }
}

TEST_F(TpcDbgTest, SecondRegisterDumpWithoutTrafficLogsOnlyTheSameCounterText)
{
    poke(0x2a9608u, 5), poke(0x2b9608u, 9);
    uint32_t m = log_records::mark();
    EXPECT_EQ(call(109, nullptr), 1u);
    EXPECT_EQ(
        log_records::of(m, "phyTPCDumpRegisters: TPC_DUMP_COMMON: cmd_count_txgain_b0: %d cmd_count_txgain_b1: %d"),
        (std::vector<std::vector<uint32_t>>{{5, 9}}));
    EXPECT_EQ(log_records::of(m, SAME).size(), 0u);
    m = log_records::mark();
    EXPECT_EQ(call(109, nullptr), 1u);
    EXPECT_EQ(log_records::formats(m), (std::vector<std::string>{SAME}));
    /* Kind 4 of the table dump runs the same register dump. */
    poke(0x2b9608u, 10);
    m = log_records::mark();
    uint8_t req[4] = {4};
    EXPECT_EQ(call(110, req), 1u);
    EXPECT_GT(log_records::formats(m).size(), 10u);
}

TEST_F(TpcDbgTest, ZeroWindowTouchesNoRegisterAndTheDumpAnswersZero)
{
    phyWr32(in_.in.phyBase, 0);
    hw_model::write_log_clear();
    uint8_t req[58] = {1, 1, 2, 3, 4, 1};
    uint8_t pd[2] = {0xEE, 0xEE};
    uint8_t res[8] = {};
    phyWr32(res + 4, (uint32_t)(uintptr_t)pd);
    EXPECT_EQ(call(109, nullptr), 0u);
    EXPECT_EQ(call(110, req), 1u);
    EXPECT_EQ(call(51, req), 1u);
    EXPECT_EQ(call(292, req), 1u);
    EXPECT_EQ(call(293, req, res), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(pd[1], 0u) << "the read-back still reports zeroed values for the mask's chain";
    EXPECT_EQ(pd[0], 0xEEu);
}

TEST_F(TpcDbgTest, PerPacketLogSelectAndAttenuationOverride)
{
    poke(0x290320u, 0xFFFFFF00u);
    uint8_t sel[1] = {2};
    EXPECT_EQ(call(51, sel), 1u);
    EXPECT_EQ(peek(0x290320u), 0xFFFFFF02u);
    EXPECT_EQ(call(51, nullptr), 1u) << "an absent record";
    /* Pdet force then release: 0x2ea0a4 bit 18 and the attenuation. */
    poke(0x2ea098u, 0x40000003u);
    uint8_t req[8] = {0, 1, 0, 0, 0xB, 1};
    EXPECT_EQ(call(292, req), 1u);
    EXPECT_EQ(peek(0x2ea098u), 0x80000000u);
    EXPECT_EQ((peek(0x2ea0a4u) >> 14) & 0x1Fu, 0x10u | 0xBu);
    req[5] = 0;
    EXPECT_EQ(call(292, req), 1u);
    EXPECT_EQ((peek(0x2ea0a4u) >> 14) & 0x1Fu, 0u);
    EXPECT_EQ(peek(0x2ea098u) >> 31, 0u);
    /* A mode outside 1, 4 and 5 writes nothing. */
    req[1] = 2, req[5] = 1;
    hw_model::write_log_clear();
    EXPECT_EQ(call(292, req), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace
