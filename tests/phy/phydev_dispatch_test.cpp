// The chip layer's dispatch by API id and calibration kind, the band
// decision of every operation, the debug command and print, and the
// device parameters.
#include <gtest/gtest.h>

#include <string>

#include "hw/hw_model.h"
#include "phy/phydev.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

using phydev_rig::input;

namespace {

class PhyDevDispatch : public phydev_rig::fixture {};

TEST_F(PhyDevDispatch, EmptySlotsCallNothingAndAnswerAbsent)
{
    input in;
    const uint32_t seq = log_records::mark();
    for (uint32_t id : {241u, 306u, 183u, 174u, 175u, 176u, 177u, 178u, 179u, 180u, 2u, 3u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(phyDevApiCall(in.p(), nullptr, nullptr, id), PHYDEV_ABSENT);
    }
    EXPECT_TRUE(log_records::formats(seq).empty());
    EXPECT_TRUE(hw_model::write_log().empty());
    /* The fixed-id entries of empty slots answer the same. */
    EXPECT_EQ(phyDevEmpty183(in.p()), PHYDEV_ABSENT);
    EXPECT_EQ(phyDevEmpty306(in.p()), PHYDEV_ABSENT);
    uint32_t empty = 0;
    for (uint32_t id = 1; id <= PHYDEV_API_MAX; id++)
        empty += phydev_ops_build()->op[id] == nullptr;
    EXPECT_EQ(empty, 201u);
}

TEST_F(PhyDevDispatch, BandLogIdsAnswerOneAndIdsZeroAndPastTheEndRunTheReset)
{
    input in;
    EXPECT_EQ(phyDevApiCall(in.p(), nullptr, nullptr, 21), 1u);
    EXPECT_EQ(phyDevBandOnly74(nullptr, nullptr), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
    spy();
    for (uint32_t id : {0u, 376u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        phydev_rig::calls().clear();
        const uint32_t seq = log_records::mark();
        /* Without a reset input the reset is skipped: it is the reset that ran. */
        EXPECT_EQ(phyDevApiCall(in.p(), nullptr, nullptr, id), 0u);
        ASSERT_FALSE(phydev_rig::calls().empty());
        EXPECT_EQ(phydev_rig::calls()[0].slot, 0u);
        EXPECT_EQ(log_records::of(seq, "Error: Skipping phyReset since reset_input is NULL!! ").size(), 1u);
    }
}

TEST_F(PhyDevDispatch, FixedIdEntriesShapeTheirArguments)
{
    spy();
    input x;
    uint8_t y[8] = {};
    phyDevNoiseFloorCal(x.p(), y);
    phyDevSetChannel(x.p(), y);
    ASSERT_GE(phydev_rig::calls().size(), 2u);
    const auto &nf = phydev_rig::calls()[0];
    EXPECT_EQ(nf.slot, 362u);
    EXPECT_EQ(nf.a0, phyDevGetGlobalInput());
    EXPECT_EQ(nf.a1, x.p());
    EXPECT_EQ(nf.a2, y);
    const auto &sc = phydev_rig::calls()[1];
    EXPECT_EQ(sc.slot, 371u);
    EXPECT_EQ(sc.a0, x.p());
    EXPECT_EQ(sc.a1, y);
    EXPECT_EQ(sc.a2, nullptr);
}

TEST_F(PhyDevDispatch, CalibrationKindsAbsentOrReportedByName)
{
    input in;
    for (uint32_t kind : {1u, 2u, 4u, 6u, 8u}) {
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyPdlCalRun(in.p(), nullptr, nullptr, kind), PHYDEV_ABSENT);
        EXPECT_TRUE(log_records::formats(seq).empty()) << kind;
    }
    uint8_t cal[16] = {0x10};
    uint32_t seq = log_records::mark();
    EXPECT_EQ(phyPdlCalRun(in.p(), cal, nullptr, 15), 1u);
    const auto recs = log_records::of(seq, "PDL_CAL_FUNC: func=phyRxDCOCal phyId=0x%x calCmdId=0x%x RC=0x%x\n");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{0, 0x10, 1}));
    seq = log_records::mark();
    phyPdlCalRun(in.p(), nullptr, nullptr, 14);
    EXPECT_EQ(log_records::of(seq, "PDL_CAL_FUNC: func=phyCombinedCal phyId=0x%x calCmdId=NULL RC=0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{0, 1}}));
}

TEST_F(PhyDevDispatch, OtherBandAnswersOneAndWritesNothing)
{
    band(1);
    phyCalDbgFlags = PHY_DBG_BAND;
    input in;
    uint8_t rst[24] = {};
    uint32_t seq = log_records::mark();
    for (uint32_t id = 0; id <= PHYDEV_API_MAX; id++) {
        if (phydev_ops_build()->op[id] == nullptr || id == 83)
            continue;
        SCOPED_TRACE(id);
        uint8_t a1[160] = {}, a2[160] = {};
        EXPECT_EQ(phyDevApiCall(in.p(), id == 0 ? rst : a1, a2, id), 1u);
    }
    /* The calibration kinds with an operation, the primary-channel mode
     * and the descriptor answer the same; the descriptor's out is left. */
    uint8_t cal[16] = {0x10};
    for (uint32_t kind = 0; kind < PHYDEV_CAL_KINDS; kind++) {
        if (phydev_ops_build()->op[PHYDEV_SLOT_CAL(kind)] == nullptr)
            continue;
        SCOPED_TRACE(kind);
        uint8_t a2[160] = {};
        EXPECT_EQ(phyPdlCalRun(in.p(), cal, a2, kind), 1u);
    }
    EXPECT_EQ(phyDevDynPriChn(in.p()), 1u);
    void *desc = &in;
    EXPECT_EQ(phyDevGetInput(in.p(), &desc, 0), (void *)&in);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_FALSE(log_records::of(seq, "this is Pellor 5/6G Band").empty());
    EXPECT_TRUE(log_records::of(seq, "this is Keld 2.4G Band").empty());
    /* The debug command finds no descriptor there and installs nothing. */
    const uint32_t zero[1] = {0};
    phyDbgCmdInput install{1, zero};
    EXPECT_EQ(phyDevApiCall(in.p(), &install, nullptr, 83), 1u);
    EXPECT_EQ(phyDbgPrintHook, 0u);
    band(2);
    seq = log_records::mark();
    phyDevApiCall(in.p(), nullptr, nullptr, 21);
    EXPECT_EQ(log_records::of(seq, "this is Keld 2.4G Band").size(), 1u);
}

TEST_F(PhyDevDispatch, ParametersAndHelpers)
{
    const uint8_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t id : {4u, 6u, 9u}) {
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyDevApiCall(nullptr, (void *)(uintptr_t)id, (void *)v, 365), 0u);
        EXPECT_EQ(log_records::of(seq, "ERROR: set parameter ID %d not yet implemented"),
                  (std::vector<std::vector<uint32_t>>{{id}}));
    }
    uint8_t out[8] = {};
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)4, out, 364), 1u);
    EXPECT_STREQ((const char *)(uintptr_t)phyRd32(out), "WLSX_VERSION_STR_KELD");
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)6, out, 364), 0u);
    /* Values are read byte by byte from any alignment. */
    uint8_t odd[9] = {0xEE, 0x00, 0x00, 0x00, 0xE5, 0, 0, 0, 0};
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)1, odd + 1, 365), 1u);
    EXPECT_EQ(phyGetPhyBase(0), 0xE5300000u);
    EXPECT_EQ(phyGetPhyBase(1), 0u);
    struct bw {
        uint32_t code, cls;
    };
    for (bw b : {bw{0, 0}, bw{2, 2}, bw{4, 3}, bw{7, 3}, bw{8, 4}, bw{9, 4}, bw{10, 0}, bw{0xFF, 0}})
        EXPECT_EQ(phyBwCodeToIdx(b.code), b.cls) << b.code;
}

/* The debug print over its ring: installed by command 0, enabled by the
 * control word's top bits, wrapping at the ring's end. */
class PhyDevPrint : public phydev_rig::fixture {
protected:
    static constexpr uint32_t kBus = 0x40000000u;
    alignas(64) static inline uint8_t arena_[PHY_DBG_PRINT_BYTES + 256];
    mem_region saved_row_{};
    cmnos_allocram_arena saved_arena_{};
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        saved_arena_ = *cmnos_allocram_arena_get(0);
        cmnos_allocram_arena_set(0, arena_, sizeof(arena_), 8, 0);
        platform_mem_region_row_set(
            MEM_REGION_SLOT8, mem_region{.vaddr = (uint32_t)(uintptr_t)arena_, .paddr = kBus, .size = sizeof(arena_)});
    }
    void TearDown() override
    {
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        cmnos_allocram_arena_set(
            0, (void *)(uintptr_t)saved_arena_.start, saved_arena_.size, saved_arena_.align, saved_arena_.fallback);
        phydev_rig::fixture::TearDown();
    }
    static uint32_t param(uint32_t id)
    {
        uint8_t out[8] = {};
        phyDevApiCall(nullptr, (void *)(uintptr_t)id, out, 364);
        return phyRd32(out);
    }
    static void ctrl(uint32_t v)
    {
        uint8_t b[4];
        phyWr32(b, v);
        phyDevApiCall(nullptr, (void *)7, b, 365);
    }
    static uint32_t offset() { return (param(7) >> 8) & 0xFFFFFu; }
    static uint32_t install()
    {
        const uint32_t args[1] = {0};
        phyDbgCmdInput c{1, args};
        return phyDevApiCall(nullptr, &c, nullptr, 83);
    }
};

TEST_F(PhyDevPrint, CommandInstallsAndBadCommandsRefuse)
{
    phyCalDbgFlags = PHY_DBG_BAND;
    const uint32_t three[1] = {3};
    phyDbgCmdInput none{0, three}, other{1, three};
    struct refusal {
        void *cmd;
        const char *text;
    };
    for (refusal r : {refusal{nullptr, "Error: cmdInput is NULL"},
                      refusal{&none, "Error: num_args is 0"},
                      refusal{&other, "cmdId (%d) unhandled"}}) {
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyDevApiCall(nullptr, r.cmd, nullptr, 83), 0u) << r.text;
        EXPECT_EQ(log_records::of(seq, r.text).size(), 1u) << r.text;
        EXPECT_EQ(phyDbgPrintHook, 0u);
    }
    EXPECT_EQ(install(), 1u);
    EXPECT_NE(phyDbgPrintHook, 0u);
    EXPECT_EQ(platform_phys_to_virt(param(8)), (uint32_t)(uintptr_t)phydev_print_buffer());
    EXPECT_EQ(param(7), 0xFFu);
    /* A second install keeps the one ring. */
    uint8_t *ring = phydev_print_buffer();
    const uint32_t used = cmnos_allocram_arena_get(0)->used;
    ctrl(1u << 28);
    EXPECT_EQ(install(), 1u);
    EXPECT_EQ(phydev_print_buffer(), ring);
    EXPECT_EQ(cmnos_allocram_arena_get(0)->used, used);
    EXPECT_EQ(param(7) >> 28, 0u);
    EXPECT_EQ(param(7) & 0xFFu, 0xFFu);
    /* A bus address cleared through the set parameter gets the same ring
     * back at the next print, once; the arena gives no second ring. */
    uint8_t zero[4] = {};
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)8, zero, 365), 1u);
    phyDbgPrint("%s/%d: %s", "fn", 1, "x");
    EXPECT_EQ(cmnos_allocram_arena_get(0)->used, used);
    EXPECT_EQ(phydev_print_buffer(), ring);
    EXPECT_EQ(platform_phys_to_virt(param(8)), (uint32_t)(uintptr_t)ring);
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)8, zero, 365), 1u);
    ctrl(1u << 28);
    phyDbgPrint("%s/%d: %s", "fn", 2, "y");
    EXPECT_EQ(param(8), 0u) << "handed back once only";
    EXPECT_EQ(std::string((const char *)ring, 7), "fn/2: y");
}

TEST_F(PhyDevPrint, TextsLandWithoutTerminatorAndWrapAtTheEnd)
{
    ASSERT_EQ(install(), 1u);
    uint8_t *ring = phydev_print_buffer();
    ASSERT_NE(ring, nullptr);
    /* Enable values other than 1 move nothing. */
    for (uint32_t en : {0u, 2u, 0xFu}) {
        ctrl(en << 28);
        phyDbgPrint("%s/%d: %s", "fn", 7, "abc");
        EXPECT_EQ(offset(), 0u) << en;
    }
    ctrl(1u << 28);
    memset(ring, 0x55, 16);
    phyDbgPrint("%s/%d: %s", "fn", 7, "abc");
    EXPECT_EQ(std::string((const char *)ring, 9), "fn/7: abc");
    EXPECT_EQ(ring[9], 0x55);
    EXPECT_EQ(offset(), 9u);
    /* A chip-layer message goes through the hook with its function and line. */
    input in;
    phyDevApiCall(in.p(), nullptr, nullptr, 0);
    const std::string text((const char *)ring + 9, offset() - 9);
    EXPECT_NE(text.find("phyReset_ravelx/"), std::string::npos) << text;
    EXPECT_NE(text.find(": Error: Skipping phyReset since reset_input is NULL!! "), std::string::npos) << text;
    /* Passing the end: the rest continues at 0. */
    ctrl((1u << 28) | ((PHY_DBG_PRINT_BYTES - 4) << 8));
    phyDbgPrint("ABCDEFGH");
    EXPECT_EQ(std::string((const char *)ring + PHY_DBG_PRINT_BYTES - 4, 4), "ABCD");
    EXPECT_EQ(std::string((const char *)ring, 4), "EFGH");
    EXPECT_EQ(offset(), 4u);
    /* Ending exactly at the end leaves the offset there; the next starts at 0. */
    ctrl((1u << 28) | ((PHY_DBG_PRINT_BYTES - 3) << 8));
    phyDbgPrint("xyz");
    EXPECT_EQ(offset(), PHY_DBG_PRINT_BYTES);
    phyDbgPrint("pq");
    EXPECT_EQ(std::string((const char *)ring, 2), "pq");
    EXPECT_EQ(offset(), 2u);
    /* An offset past the ring counts as 0; a text past the buffer is cut
     * to what the buffer holds. */
    ctrl((1u << 28) | (0xFFFFFu << 8));
    const std::string longer(700, 'L');
    phyDbgPrint("%s", longer.c_str());
    EXPECT_EQ(offset(), 511u);
    EXPECT_EQ(param(7) >> 28, 1u);
}

}  // namespace

namespace {

/* Golden bytes of the records shared with the layer above. */
TEST_F(PhyDevDispatch, RecordLayoutsGoldenBytes)
{
    input in;
    in.in.bwCode = 2;
    in.in.rxChMask = 0x7;
    in.freq1(0x0985);
    phyWr32(in.in.phyBaseExt, 0x11223344);
    in.in.dynPriChn = 3;
    in.in.loadIniMask = 0x5A;
    in.in.modeBytes[3] = 4;
    phyWr32(in.in.bdfImage, 0xA1B2C3D4);
    phyWr32(in.in.rxIni, 0x01020304);
    const uint8_t *b = (const uint8_t *)in.p();
    const std::vector<uint8_t> head(b, b + 30);
    EXPECT_EQ(head, (std::vector<uint8_t>{0,    1,    2,    0,    0,    0, 0x85, 0x09, 0, 0, 1, 7, 0x00, 0x00, 0x30,
                                          0xE5, 0x44, 0x33, 0x22, 0x11, 0, 3,    0,    0, 0, 0, 0, 0,    0,    0x5A}));
    EXPECT_EQ(b[54], 4);
    EXPECT_EQ(std::vector<uint8_t>(b + 60, b + 64), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(std::vector<uint8_t>(b + 84, b + 88), (std::vector<uint8_t>{4, 3, 2, 1}));
    const uint32_t words[7] = {0x1000, 0x2000, 5, 0x0403020A, 1, 1, 0};
    phyIniRow row;
    memcpy(&row, words, sizeof(row));
    EXPECT_EQ(row.data, 0x1000u);
    EXPECT_EQ(row.values, 0x2000u);
    EXPECT_EQ(row.count, 5u);
    EXPECT_EQ(row.cols, 10u) << "the column count is the low byte of word 3";
    EXPECT_EQ(row.maskFlag, 1u);
}

TEST_F(PhyDevDispatch, ParameterBytesVersionAndRetention)
{
    const uint8_t p8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(phyDevApiCall(nullptr, (void *)2, (void *)p8, 365), 1u);
    uint8_t out[8] = {};
    phyDevApiCall(nullptr, (void *)2, out, 364);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(p8, p8 + 8));
    const uint8_t one[1] = {0xFF};
    phyDevApiCall(nullptr, (void *)5, (void *)one, 365);
    uint8_t bits[1] = {0xF0};
    phyDevApiCall(nullptr, (void *)5, bits, 364);
    EXPECT_EQ(bits[0], 0xF1) << "only bit 0 is the parameter's";
    phyCalDbgFlags = PHY_DBG_PARAM;
    uint32_t seq = log_records::mark();
    const uint8_t wb[4] = {0x00, 0x00, 0x00, 0xE5};
    phyDevApiCall(nullptr, (void *)1, (void *)wb, 365);
    EXPECT_EQ(log_records::of(seq, "wlan base: 0x%x"), (std::vector<std::vector<uint32_t>>{{0xE5000000u}}));
    EXPECT_EQ(phyGetPhyBase(0), 0xE5300000u);
    phyInput in{};
    phyWr32(in.phyBaseExt, 9);
    phyInitPhyInputBase(&in);
    EXPECT_EQ(phyInBase(&in), 0xE5300000u);
    EXPECT_EQ(phyInBaseExt(&in), 0u);
    uint8_t ver[2] = {};
    seq = log_records::mark();
    EXPECT_EQ(phyDevApiCall(&in, nullptr, ver, 356), 1u);
    EXPECT_EQ(ver[0], 2);
    EXPECT_EQ(ver[1], 8);
    EXPECT_EQ(log_records::of(seq, "HDL Version %d.%d.%d (Released On %s)").size(), 1u);
    /* No PHY of this build keeps retention registers. */
    const uint8_t save[1] = {1};
    EXPECT_EQ(phyDevApiCall(&in, (void *)save, nullptr, 259), 0u);
}

TEST_F(PhyDevDispatch, BitHelpersAndPrimaryPosition)
{
    struct msb {
        uint32_t v, pos;
    };
    for (msb m :
         {msb{0, 0}, msb{0xFF8000, 0}, msb{0x400000, 8}, msb{0x8000, 1}, msb{0xBF0000, 8}, msb{0x7F8000, 9 - 1}})
        EXPECT_EQ(phyMsbPosition(m.v), m.pos) << std::hex << m.v;
    struct pos {
        uint32_t bw, pri, center, other;
        uint8_t want;
    };
    for (pos p : {pos{3, 5180, 5210, 0, 0},
                  pos{3, 5240, 5210, 5300, 7},
                  pos{2, 5180, 5210, 0, 6},
                  pos{2, 5240, 5210, 0, 1},
                  pos{9, 6105, 6265, 0, 8},
                  pos{9, 6425, 6265, 0, 7},
                  pos{2, 5200, 5210, 0, 7},
                  pos{2, 5190, 5210, 0, 0}})
        EXPECT_EQ(phyPri20Position(p.bw, p.pri, p.center, p.other), p.want) << p.bw << "/" << p.pri;
}

}  // namespace
