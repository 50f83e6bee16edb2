// The chip layer's TPC set-up through calibration kind 3: the common
// set-up with open or closed loop, the DAC back-off defaults, the detector
// front-end gains and overrides, the block a chain's detector uses, the
// hardware detector calibration that finishes or never does, the
// re-applied detector values, the ALUT clear and the open-loop
// temperature compensation.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "hw/hw_phy_tpc.h"
#include "phy/phydev_tpc.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;

/* A TPC input record with its pointed-to arrays. */
struct tpc_record {
    uint8_t b[TPC_IN_BYTES] = {};
    uint8_t result[10] = {};
    uint8_t ovr[4][3] = {};
    explicit tpc_record(uint8_t mode, uint8_t setup = 1)
    {
        b[TPC_IN_DO_SETUP] = setup;
        b[TPC_IN_CLPC_MODE] = mode;
        b[TPC_IN_TGT_THR] = 0x1C;
    }
    tpc_record &with_result()
    {
        phyWr32(b + TPC_IN_PDET_RESULT, (uint32_t)(uintptr_t)result);
        return *this;
    }
    tpc_record &with_ovr(uint32_t k, uint8_t a0, uint8_t a1, uint8_t a2)
    {
        ovr[k][0] = a0, ovr[k][1] = a1, ovr[k][2] = a2;
        phyWr32(b + TPC_IN_GAIN_OVR + 4 * k, (uint32_t)(uintptr_t)ovr[k]);
        return *this;
    }
};

class PhyTpc : public phydev_rig::fixture {
protected:
    phydev_rig::input in_;
    std::vector<uint8_t> bdf_ = std::vector<uint8_t>(0x300, 0);
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        ASSERT_TRUE(hw_phy_tpc::install());
        in_.in.txChMask = 3;
        in_.freq1(5180);
    }
    void TearDown() override
    {
        hw_phy_tpc::uninstall();
        phydev_rig::fixture::TearDown();
    }
    void no_interchain()
    {
        bdf_[TPC_BDF_INTERCHAIN_AT] = 2;
        phyWr32(in_.in.bdfImage, (uint32_t)(uintptr_t)bdf_.data());
    }
    uint32_t run(tpc_record &t)
    {
        hw_model::write_log_clear();
        return phyPdlCalRun(in_.p(), t.b, nullptr, 3);
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static std::set<uint32_t> written()
    {
        std::set<uint32_t> s;
        for (const hw_model::hw_write &w : hw_model::write_log())
            s.insert(w.addr - B);
        return s;
    }
    static bool wrote_any(uint32_t lo, uint32_t hi)
    {
        for (const uint32_t a : written())
            if (a >= lo && a < hi)
                return true;
        return false;
    }
};

TEST_F(PhyTpc, OpenLoopRunsTheCommonSetUpAndNoDetector)
{
    tpc_record t(TPC_CLPC_OLPC);
    EXPECT_EQ(run(t), 1u);
    EXPECT_EQ(peek(0x290220) & 1u, 1u) << "olpc_mode";
    EXPECT_EQ((peek(0x290250) >> 19) & 3u, 2u) << "bit 20 set, 19 clear";
    EXPECT_EQ((peek(0x290220) >> 22) & 0xFFu, 0x1Cu);
    EXPECT_EQ(peek(0x290224) & 0xFFu, 0x1Cu);
    EXPECT_FALSE(wrote_any(0x2ea084, 0x2ea200)) << "no detector register";
    EXPECT_FALSE(wrote_any(0x2e21c0, 0x2e21d0));
    EXPECT_EQ(hw_phy_tpc::cals_started(), 0u);
}

TEST_F(PhyTpc, AnUnknownModeRunsTheCommonSetUpAndFails)
{
    for (const uint8_t mode : {uint8_t{0}, uint8_t{6}}) {
        const uint32_t seq = log_records::mark();
        tpc_record t(mode);
        EXPECT_EQ(run(t), 0u) << (int)mode;
        EXPECT_EQ(log_records::of(seq, "Incorrect Test Selection ...").size(), 1u);
        EXPECT_EQ(peek(0x290258), 20u | 8u << 6) << "the set-up ran";
        EXPECT_EQ((peek(0x290250) >> 19) & 3u, 1u) << "closed loop";
    }
}

TEST_F(PhyTpc, WithoutSetUpOnlyTheDetectorConfigChanges)
{
    tpc_record t(TPC_CLPC_PDET, 0);
    EXPECT_EQ(run(t), 1u);
    EXPECT_EQ(written(), std::set<uint32_t>{0x2ea080});
    EXPECT_EQ((peek(0x2ea080) >> 24) & 1u, 1u);
}

TEST_F(PhyTpc, MissingOrInvalidBackOffTablesGiveTheDefaults)
{
    std::vector<uint8_t> invalid(33, 0x3F);
    invalid[0] = 0;
    std::vector<uint32_t> first;
    for (const uint8_t *table : {(const uint8_t *)nullptr, (const uint8_t *)invalid.data()}) {
        tpc_record t(TPC_CLPC_OLPC);
        phyWr32(t.b + TPC_IN_DACBO_TABLE, (uint32_t)(uintptr_t)table);
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        ASSERT_TRUE(hw_phy_tpc::install());
        run(t);
        EXPECT_EQ(peek(0x290258), 20u | 8u << 6);
        EXPECT_EQ(peek(0x290260), 0x30303030u) << "maxQAM 48";
        EXPECT_EQ(peek(0x290264), 0x303030u);
        EXPECT_EQ(peek(0x290268), 16u | 16u << 8 | 20u << 16 | 20u << 24);
        EXPECT_EQ(peek(0x29026c), 22u | 22u << 8 | 22u << 16);
        EXPECT_EQ(peek(0x290280), 38u | 28u << 6);
        EXPECT_EQ((peek(0x29022c) >> 12) & 1u, 1u) << "dacBoCtrl1 without valid controls";
        std::vector<uint32_t> log;
        for (const hw_model::hw_write &w : hw_model::write_log())
            log.push_back(w.value);
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(log, first) << "an invalid table programs as no table";
    }
    /* a valid table's values */
    std::vector<uint8_t> table(33, 0);
    table[0] = 1, table[1] = 5, table[2] = 7, table[3] = 0x7F;
    tpc_record t(TPC_CLPC_OLPC);
    phyWr32(t.b + TPC_IN_DACBO_TABLE, (uint32_t)(uintptr_t)table.data());
    run(t);
    EXPECT_EQ(peek(0x290258), 5u | 7u << 6);
    EXPECT_EQ(peek(0x290260), 0x3Fu) << "6-bit values";
}

struct ovr_case {
    uint8_t a[3];
    uint32_t want;
};

TEST_F(PhyTpc, OverrideArraysTakeTheLastNonZeroByte)
{
    for (const ovr_case &c : {ovr_case{{0, 5, 0}, 5}, ovr_case{{7, 0, 9}, 9}, ovr_case{{0, 0, 0}, 3}}) {
        const uint32_t seq = log_records::mark();
        tpc_record t(TPC_CLPC_VDET);
        t.with_ovr(0, c.a[0], c.a[1], c.a[2]);
        run(t);
        const auto l = log_records::of(seq, "sq_lg=%d sq_hg=%d tia_lg=%d tia_hg=%d pga_lg=%d pga_hg=%d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], (std::vector<uint32_t>{c.want, 3, 1, 8, 0, 2}));
    }
}

TEST_F(PhyTpc, TheBoardFlagChoosesEachChainsDetectorBlock)
{
    struct row {
        bool interchain;
        uint32_t sel0, sel1;
    };
    for (const row r : {row{false, 0xa802, 0xa801}, row{true, 0xa801, 0xa802}}) {
        SCOPED_TRACE(r.interchain);
        if (!r.interchain)
            no_interchain();
        else
            phyWr32(in_.in.bdfImage, 0);
        in_.in.txChMask = 1;
        tpc_record t(TPC_CLPC_VDET);
        run(t);
        EXPECT_EQ(phy_tpc_interchain(), r.interchain ? 1u : 0u);
        EXPECT_EQ(peek(0x2a95a8) & 0xFFFFu, r.sel0);
        EXPECT_EQ(peek(0x2b95a8) & 0xFFFFu, r.sel1);
        EXPECT_EQ(wrote_any(0x2e21c0, 0x2e21c4), !r.interchain) << "chain 0 in block A";
        EXPECT_EQ((peek(0x2d4188) >> 4) & 1u, r.interchain ? 1u : 0u);
    }
}

TEST_F(PhyTpc, ADetectorCalibrationThatNeverFinishesMarksItsChainInvalid)
{
    hw_phy_tpc::cal_polls(hw_phy_tpc::NEVER);
    const uint32_t seq = log_records::mark();
    tpc_record t(TPC_CLPC_PDET);
    t.with_result();
    t.result[4] = t.result[5] = 1;
    EXPECT_EQ(run(t), 1u);
    const auto f = log_records::of(seq, "EnableHwPdetCal FAILED for GAIN_MODE=%d for chain %d!!!");
    ASSERT_EQ(f.size(), 4u) << "both gain modes of both chains still run";
    EXPECT_EQ(f[0], (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(f[3], (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(t.result[4], 0);
    EXPECT_EQ(t.result[5], 0);
    EXPECT_EQ(hw_phy_tpc::cals_started(), 4u);
    /* without a result record the failures mark nothing and read nothing */
    tpc_record bare(TPC_CLPC_PDET);
    const uint32_t s2 = log_records::mark();
    EXPECT_EQ(run(bare), 1u);
    EXPECT_EQ(log_records::of(s2, "EnableHwPdetCal FAILED for GAIN_MODE=%d for chain %d!!!").size(), 4u);
}

TEST_F(PhyTpc, AFinishedCalibrationReportsTheResultFields)
{
    hw_phy_tpc::cal_polls(3);
    hw_phy_tpc::cal_result(1u << 30 | 90u << 21 | 17u << 16 | 1u << 14 | 33u << 5 | 9u);
    const uint32_t seq = log_records::mark();
    tpc_record t(TPC_CLPC_ICOUPLER_IS);
    t.with_result();
    t.result[4] = t.result[5] = 1;
    run(t);
    EXPECT_EQ(log_records::of(seq, "EnableHwPdetCal FAILED for GAIN_MODE=%d for chain %d!!!").size(), 0u);
    const auto p = log_records::of(seq, "EnableHwPdetCal PASSED FOR GAIN_MODE=%d for chain %d temp %d !!!");
    ASSERT_EQ(p.size(), 4u);
    /* the third read clears the bit: the check after setting and one poll saw it running */
    EXPECT_EQ(p[1], (std::vector<uint32_t>{3, 0, 1}));
    const auto r = log_records::of(seq,
                                   "PDL_TPC_DBG BE_CAL_RESULT_0 chan %d chIdx %d: hi_valid %d dac1_hi %d dac2_hi %d "
                                   "lo_valid %d dac1_lo %d dac2_lo %d");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (std::vector<uint32_t>{5180, 0, 1, 90, 17, 1, 33, 9}));
    EXPECT_EQ(t.result[4], 1);
    EXPECT_EQ(peek(0x2ea098) & (3u << 16 | 3u << 30), 0u) << "gain-mode fields cleared";
}

TEST_F(PhyTpc, StoredDetectorValuesAreReAppliedWithTheirEnables)
{
    tpc_record t(TPC_CLPC_PDET, 0);
    t.with_result();
    const uint8_t r[10] = {0x11, 0x12, 0x21, 0x22, 1, 1, 0x05, 0x06, 0x0A, 0x0B};
    memcpy(t.result, r, sizeof r);
    phyWr32(t.b + TPC_IN_APPLY_PDET_CAL, 1);
    run(t);
    EXPECT_EQ(peek(0x2ea0a8), 0x11u | 0x21u << 8 | 0x05u << 16 | 0x0Au << 22 | 0x08208080u);
    EXPECT_EQ(peek(0x2ea0ac), 0x12u | 0x22u << 8 | 0x06u << 16 | 0x0Bu << 22 | 0x08208080u);
    /* no record: nothing to apply, nothing read */
    tpc_record none(TPC_CLPC_PDET, 0);
    phyWr32(none.b + TPC_IN_APPLY_PDET_CAL, 1);
    hw_model::poke(B + 0x2ea0a8, 0);
    run(none);
    EXPECT_EQ(peek(0x2ea0a8), 0u);
}

TEST_F(PhyTpc, ClearingTheAlutStaysWithinEachChainsTables)
{
    for (uint32_t a = 0x290300; a < 0x290500; a += 4)
        hw_model::poke(B + a, 0xA5A5A5A5u);
    in_.in.txChMask = 2;
    tpc_record t(TPC_CLPC_VDET);
    run(t);
    for (uint32_t a = 0x290340; a < 0x290440; a += 4) {
        const bool chain1 = ((a - 0x290340) & 0x40u) != 0;
        EXPECT_EQ(peek(a), chain1 ? 0u : 0xA5A5A5A5u) << std::hex << a;
    }
    for (uint32_t a = 0x290440; a < 0x290500; a += 4)
        EXPECT_EQ(peek(a), 0xA5A5A5A5u) << "past the ALUT " << std::hex << a;
}

TEST_F(PhyTpc, OpenLoopCompensationTakesTheSlopeOrItsDefault)
{
    const uint8_t slope[2] = {0, 3}, offset[2] = {0x12, 0x34};
    phyOLPCTempComp_ravelx(B, slope, offset, 0x25);
    EXPECT_EQ(peek(0x2a7c10) & 0xFFu, 104u);
    EXPECT_EQ(peek(0x2b7c10) & 0xFFu, 67u);
    EXPECT_EQ((peek(0x2b7c10) >> 16) & 0xFFu, 0x34u);
    EXPECT_EQ(peek(0x290238) & 0x1Fu, 5u);
}

TEST_F(PhyTpc, AZeroBaseWritesNothing)
{
    phyWr32(in_.in.phyBase, 0);
    for (const uint8_t mode : {TPC_CLPC_PDET, TPC_CLPC_VDET, TPC_CLPC_OLPC, TPC_CLPC_ICOUPLER_PO}) {
        tpc_record t(mode);
        t.with_result();
        EXPECT_EQ(run(t), 1u);
        EXPECT_TRUE(hw_model::write_log().empty()) << (int)mode;
    }
    hw_model::write_log_clear();
    const uint8_t slope[2] = {1, 2};
    phyOLPCTempComp_ravelx(0, slope, slope, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace

namespace {

struct stuck_case {
    bool interchain;
    int32_t err;
    uint32_t calls;
    uint32_t want_last;
};

TEST_F(PhyTpc, TheStuckLoopRecoveryNeedsLargeErrorsAndAnUnchangedReadBack)
{
    /* firmware mode 0: more than 30 unchanged calls */
    const stuck_case k_cases[] = {
        {true, 200, 32, 5},
        {true, 200, 31, 0},
        {true, 128, 40, 0},
        {true, -129, 32, 5},
        {false, 200, 40, 0},
    };
    for (const stuck_case &c : k_cases) {
        SCOPED_TRACE(c.err);
        phy_tpc_forget();
        if (!c.interchain)
            no_interchain();
        else
            phyWr32(in_.in.bdfImage, 0);
        tpc_record t(TPC_CLPC_OLPC);
        run(t);
        hw_model::poke(B + 0x2ea1ac, 0x123);
        hw_model::poke(B + 0x2a7c58, (uint32_t)(c.err & 0x3FF) << 19);
        uint8_t rec[23] = {};
        uint32_t rc = 0;
        for (uint32_t i = 0; i < c.calls; i++)
            rc = phyTpcTempUpdate_ravelx(in_.p(), rec);
        EXPECT_EQ(rc, c.want_last);
    }
}

TEST_F(PhyTpc, TheTemperatureUpdateWritesEachChainsTemperatureAndOffset)
{
    uint8_t z[2] = {0x11, 0x12}, x[2] = {0x21, 0}, y[2] = {30, 30};
    uint8_t rec[23] = {};
    phyWr32(rec + 8, (uint32_t)(uintptr_t)z);
    phyWr32(rec + 15, (uint32_t)(uintptr_t)x);
    phyWr32(rec + 19, (uint32_t)(uintptr_t)y);
    rec[13] = 20, rec[14] = (uint8_t)-5;
    phyTpcTempUpdate_ravelx(in_.p(), rec);
    EXPECT_EQ(peek(0x2a7c28) & 0x1FFu, 1u | (20u + 64) << 1);
    EXPECT_EQ(peek(0x2b7c28) & 0x1FFu, 1u | (59u << 1));
    EXPECT_EQ((peek(0x2a7c10) >> 16) & 0xFFu, 0x21u) << "Y + 64 above the temperature: X";
    /* the board's row by temperature range */
    std::vector<uint8_t> tpcb(0x1700, 0);
    for (uint32_t c = 0; c < 2; c++)
        for (uint32_t e = 0; e < 3; e++)
            tpcb[0x165c + 16 * c + e] = (uint8_t)(0x40 + 16 * c + e);
    phyWr32(in_.in.bandBdf, (uint32_t)(uintptr_t)tpcb.data());
    for (const auto &r : {std::pair<int8_t, uint32_t>{-5, 0}, {15, 1}, {64, 1}, {65, 2}}) {
        rec[13] = (uint8_t)r.first;
        phyTpcTempUpdate_ravelx(in_.p(), rec);
        EXPECT_EQ((peek(0x2a7c10) >> 16) & 0xFFu, 0x40u + r.second) << (int)r.first;
    }
}

}  // namespace
