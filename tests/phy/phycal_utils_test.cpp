// The calibrations' shared behaviour: the command convention through
// phyPdlCalRun, calibration mode, the recipe trigger and the table dump.
#include <gtest/gtest.h>

#include "hw/hw_phy_cal.h"
#include "phy/phycal.h"
#include "phy/phydev.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/phycal_rig.h"
#include "tests/support/phydev_print_ring.h"

using phycal_rig::B;
using phycal_rig::cal_input;
using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

class PhyCalUtils : public phycal_rig::fixture {};

struct kind_case {
    uint32_t kind;
    const char *func;
    uint32_t bwCode;
};
constexpr kind_case kKinds[] = {{0, "phyRxDCOCal", 0}, {5, "phyTIAdcCal", 4}, {14, "phyCombinedCal", 0}};

TEST_F(PhyCalUtils, CommandsReturnOneAndTriggerNothingWhileARunTriggersTheRecipe)
{
    for (const kind_case &k : kKinds) {
        const uint32_t ran = hw_phy_cal::recipes(hw_phy_cal::recipe::cal);
        for (uint8_t cmd : {2, 4, 8, 16}) {
            SCOPED_TRACE(std::string(k.func) + " cmd " + std::to_string(cmd));
            hw_model::write_log_clear();
            phydev_rig::input in;
            in.in.bwCode = (uint8_t)k.bwCode;
            cal_input ci(cmd);
            uint8_t save[16] = {};
            const uint32_t seq = log_records::mark();
            EXPECT_EQ(phyPdlCalRun(in.p(), ci.p(), save, k.kind), 1u);
            EXPECT_EQ(phycal_rig::writes_to(0x291900u).size(), 0u);
            EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), ran);
            EXPECT_EQ(phycal_rig::pdl_records(seq, k.func), (std::vector<std::vector<uint32_t>>{{0, cmd, 1}}));
        }
        SCOPED_TRACE(k.func);
        const uint32_t before = hw_phy_cal::recipes(hw_phy_cal::recipe::cal);
        phydev_rig::input in;
        in.in.bwCode = (uint8_t)k.bwCode;
        set_reg(0x48000u, 1u << 5);
        cal_input ci(6);
        uint8_t save[16] = {};
        const uint32_t seq = log_records::mark();
        phyPdlCalRun(in.p(), ci.p(), save, k.kind);
        EXPECT_GT(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), before);
        EXPECT_EQ(phycal_rig::pdl_records(seq, k.func).size(), 1u);
    }
}

/* Absent records (the database or the caller's record missing) reach
 * every entry: nothing is written and the entry answers 1.  (The TI-ADC
 * restore applies the correction it keeps itself, not the caller's.) */
TEST_F(PhyCalUtils, AbsentRecordsWriteNothing)
{
    phydev_rig::input in;
    in.in.bwCode = 4; /* a TI-ADC class: a run would program the block */
    uint8_t save[16] = {};
    for (const kind_case &k : kKinds) {
        SCOPED_TRACE(k.func);
        hw_model::write_log_clear();
        EXPECT_EQ(phyPdlCalRun(nullptr, nullptr, nullptr, k.kind), 1u);
        EXPECT_EQ(phyPdlCalRun(in.p(), nullptr, save, k.kind), 1u);
        for (uint8_t cmd : {1, 2, 16}) {
            cal_input ci(cmd);
            EXPECT_EQ(phyPdlCalRun(nullptr, ci.p(), save, k.kind), 1u);
            if (cmd == 16 || (cmd == 2 && k.kind != 5))
                EXPECT_EQ(phyPdlCalRun(in.p(), ci.p(), nullptr, k.kind), 1u);
        }
        EXPECT_TRUE(hw_model::write_log().empty());
        EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    }
    hw_model::write_log_clear();
    for (uint32_t api : {60u, 160u, 161u, 162u, 163u, 362u}) {
        SCOPED_TRACE(api);
        phyDevApiCall(in.p(), nullptr, nullptr, api);
        phyDevApiCall(nullptr, nullptr, nullptr, api);
    }
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PhyCalUtils, CommandSelectorRunsOnEverythingButTheFourCommands)
{
    for (uint32_t id = 0; id < 40; id++) {
        const phyCalCmd c = phyCalCmdOf(id);
        const phyCalCmd want = id == 2    ? PHYCAL_RESTORE
                               : id == 4  ? PHYCAL_ENABLE
                               : id == 8  ? PHYCAL_DISABLE
                               : id == 16 ? PHYCAL_SAVE
                                          : PHYCAL_DOCAL;
        EXPECT_EQ(c, want) << id;
    }
}

TEST_F(PhyCalUtils, EnterThenExitPutsTheChainMaskBackAndExitSetsBitZeroOnlyInNfMode)
{
    for (bool nfMode : {false, true}) {
        SCOPED_TRACE(nfMode);
        phydev_rig::input in;
        set_reg(0x2900A4u, 0xA5C3F00Fu);
        set_reg(0x2900C8u, 0);
        set_reg(0x48000u, nfMode ? 1u << 10 : 0u);
        enter_cal_from_normal_tx_rx(in.p());
        EXPECT_EQ(reg(0x2900A4u) & 0x00FF0000u, 0u);
        EXPECT_NE(reg(0x2900C8u) & (1u << 14), 0u);
        exit_cal_to_normal_tx_rx(B);
        EXPECT_EQ(reg(0x2900A4u), 0xA5C3F00Fu);
        EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
        EXPECT_EQ(reg(0x2900C8u) & 1u, nfMode ? 1u : 0u);
    }
    /* A zero window does nothing. */
    hw_model::write_log_clear();
    phydev_rig::input none;
    phyWr32(none.in.phyBase, 0);
    enter_cal_from_normal_tx_rx(none.p());
    exit_cal_to_normal_tx_rx(0);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PhyCalUtils, TriggerTimesOutAfter4000PollsOrReturnsAtOnce)
{
    struct trig_case {
        uint32_t reads;
        uint32_t rc;
        uint64_t waited_us;
    };
    for (const trig_case &t : {trig_case{hw_phy_cal::NEVER, 0, 400000}, trig_case{1, 1, 0}, trig_case{3, 1, 200}}) {
        SCOPED_TRACE(t.reads);
        hw_phy_cal::install();
        hw_phy_cal::trigger_reads(t.reads);
        const uint32_t seq = log_records::mark();
        const uint64_t t0 = cmnos_time_us();
        EXPECT_EQ(trigger_cal(B + 0x290000u), t.rc);
        EXPECT_EQ(cmnos_time_us() - t0, t.waited_us);
        EXPECT_EQ(log_records::of(seq, "[trigger_cal Recipe failure=%x]").size(), t.rc == 0 ? 1u : 0u);
        if (t.rc == 0) {
            EXPECT_EQ(log_records::of(seq, "[trigger_cal Recipe failure=%x]")[0], std::vector<uint32_t>{1});
            EXPECT_EQ(hw_phy_cal::trigger_reads_seen(), 4000u);
        }
    }
}

TEST_F(PhyCalUtils, ATriggerThatNeverClearsPrintsTheRecipeFailure)
{
    phydev_rig::print_ring ring;
    for (uint32_t reads : {1u, hw_phy_cal::NEVER}) {
        SCOPED_TRACE(reads);
        hw_phy_cal::install();
        hw_phy_cal::trigger_reads(reads);
        const std::string before = ring.text();
        const uint32_t rc = trigger_cal(B + 0x290000u);
        EXPECT_EQ(rc, reads == 1u ? 1u : 0u);
        const std::string printed = ring.text().substr(before.size());
        EXPECT_EQ(printed, reads == 1u ? std::string() : std::string("Recipe failure"));
    }
}

/* Counts the reads of the calibration tables of both chains (+0x2A0000
 * to +0x2C0000) and of the gain-code RAM (+0x2E0000 to +0x2F0000) while
 * it lives; the values read are the plain registers'. */
class table_reads {
public:
    table_reads()
    {
        reads_ = 0;
        for (const hw_model::hw_block &b : kBlocks)
            EXPECT_TRUE(hw_model::add_block(b));
    }
    ~table_reads()
    {
        for (const hw_model::hw_block &b : kBlocks)
            hw_model::remove_block(b.base);
    }
    uint32_t count() const { return reads_; }

private:
    static bool read(uint32_t, uint32_t *, void *)
    {
        reads_++;
        return false;
    }
    static inline uint32_t reads_ = 0;
    static constexpr hw_model::hw_block kBlocks[] = {
        {"cal_table_reads", B + 0x2A0000u, 0x20000u, read, nullptr, nullptr, nullptr},
        {"cal_gc_reads", B + 0x2E0000u, 0x10000u, read, nullptr, nullptr, nullptr},
    };
};

TEST_F(PhyCalUtils, DumpRejectsBadTablesAndMasksWithoutReading)
{
    phydev_rig::input in;
    table_reads reads;
    uint8_t req[2] = {2, 2};
    uint32_t seq = log_records::mark();
    phyDumpCalLuts_ravelx(in.p(), req);
    EXPECT_EQ(log_records::of(seq, "CAL_DUMP_TXIQ: Invalid table Id for TXIQ").size(), 1u);
    EXPECT_TRUE(
        log_records::of(seq, "CAL_DUMP_TXIQ: Addr 0x%08X | calTblIdx %3u | chIdx %3u | coeff_l[%d] 0x%08X |").empty());
    EXPECT_TRUE(hw_model::write_log().empty());
    uint8_t bad[2] = {9, 0};
    seq = log_records::mark();
    phyDevApiCall(in.p(), bad, nullptr, 60);
    EXPECT_EQ(log_records::of(seq, "CAL_DUMP: Invalid DumpMask = %d "), (std::vector<std::vector<uint32_t>>{{9}}));
    EXPECT_EQ(reads.count(), 0u);
    /* Every kind refuses the table ids past its tables, reading nothing. */
    struct id_case {
        uint8_t mask, firstBad;
        const char *text;
    };
    for (const id_case &c : {id_case{1, 4, "CAL_DUMP_RXDCO: Invalid table Id for RXDCO"},
                             id_case{2, 2, "CAL_DUMP_TXIQ: Invalid table Id for TXIQ"},
                             id_case{3, 2, "CAL_DUMP_RXIQ: Invalid table Id for RXIQ"},
                             id_case{4, 4, "CAL_DUMP_TXDCOC: Invalid table Id for TXDCOC"},
                             id_case{5, 2, "CAL_DUMP_TXCL: Invalid table Id for TXCL"}}) {
        for (uint32_t id : {(uint32_t)c.firstBad, 255u}) {
            SCOPED_TRACE(std::string(c.text) + " " + std::to_string(id));
            uint8_t r[2] = {c.mask, (uint8_t)id};
            seq = log_records::mark();
            const uint32_t before = reads.count();
            phyDevApiCall(in.p(), r, nullptr, 60);
            EXPECT_EQ(log_records::of(seq, c.text).size(), 1u);
            EXPECT_EQ(reads.count(), before);
        }
        uint8_t last[2] = {c.mask, (uint8_t)(c.firstBad - 1u)};
        seq = log_records::mark();
        const uint32_t before = reads.count();
        phyDevApiCall(in.p(), last, nullptr, 60);
        EXPECT_TRUE(log_records::of(seq, c.text).empty()) << c.text;
        /* The last valid id is read through the same window. */
        EXPECT_GT(reads.count(), before) << c.text;
    }
}

TEST_F(PhyCalUtils, DumpWalksBothChainsRecordPerWord)
{
    phydev_rig::input in;
    set_reg(0x291908u, 0xFFFFF123u);
    for (uint32_t c = 0; c < 2; c++)
        for (uint32_t n = 0; n < 36; n++)
            set_reg(0x2A8470u + c * 0x10000u + 8u * n, 0x100u * c + n);
    uint8_t rx[2] = {6, 0};
    uint32_t seq = log_records::mark();
    phyDevApiCall(in.p(), rx, nullptr, 60);
    const auto corr = log_records::of(seq, "CAL_DUMP_RXCORR: Addr[%d] 0x%08X | chIdx %3u | rxcorr[%d] 0x%08X |");
    ASSERT_EQ(corr.size(), 72u);
    EXPECT_EQ(corr[37], (std::vector<uint32_t>{1, B + 0x2A8470u + 0x10000u + 8u, 1, 1, 0x101u}));
    uint8_t dpd[2] = {7, 0};
    seq = log_records::mark();
    phyDevApiCall(in.p(), dpd, nullptr, 60);
    const auto d = log_records::of(seq, "CAL_DUMP_DPD_RXCORR: Addr 0x%08X | chIdx %3u | dpd_rxcorr 0x%08X |");
    ASSERT_EQ(d.size(), 34u);
    EXPECT_EQ(d[16], (std::vector<uint32_t>{B + 0x2A7B70u + 60u, 0, 0x123u}));
    EXPECT_EQ(d[33], (std::vector<uint32_t>{B + 0x2A7B70u + 0x10000u + 60u, 1, 0x123u}));
}

TEST_F(PhyCalUtils, DumpOfGcTablesClearsTheOwnerBitAroundTheReadsAndKeepsBit14)
{
    phydev_rig::input in;
    for (uint8_t kind : {1, 4}) {
        SCOPED_TRACE(kind);
        set_reg(0x2E0088u, 0xFFFFFFFFu);
        set_reg(0x2E8088u, 0x00008000u);
        hw_model::write_log_clear();
        uint8_t req[2] = {kind, 1};
        phyDevApiCall(in.p(), req, nullptr, 60);
        EXPECT_EQ(phycal_rig::writes_to(0x2E0088u), (std::vector<uint32_t>{0x4000u, 0xC000u}));
        EXPECT_EQ(phycal_rig::writes_to(0x2E8088u), (std::vector<uint32_t>{0x0000u, 0x8000u}));
    }
}

}  // namespace
