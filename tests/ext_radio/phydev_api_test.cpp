// The attached chip's PHY device API: the process guard over every chip
// API code, the inline arms, the dispatcher's binding of request ids to
// chip API codes, the parameters and the shared lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "phy/hca_HwComponentBb.h"
#include "phy/phycal.h"
#include "tests/support/ext_phy_rig.h"

namespace ext_phy_api {

using ext_phy_rig::ctx;
using ext_phy_rig::k_phy;
using ext_phy_rig::phy_log;

constexpr const char *k_trace = "phyDevChipApi_lumox: API code %d";
constexpr const char *k_trace_out = "phyDevChipApi_lumox: API code %d out of range, noise floor entry";

struct PhyDevApi : ext_phy_rig::fixture {};

TEST_F(PhyDevApi, ProcessTwoOnlyTracesEveryCodeAndOtherProcessesServeThem)
{
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "bit 17 set" : "bit 17 clear");
        phyCalDbgFlags = traced ? PHY_LX_API_LOG : 0u;
        proc(2);
        for (uint32_t code = 0; code <= PHY_LX_CODES; code++) {
            SCOPED_TRACE(code);
            ctx c;
            uint8_t args[256], out[968];
            memset(args, 0x5A, sizeof args);
            memset(out, 0xA5, sizeof out);
            hw_ext::log_clear();
            const uint32_t seq = log_records::mark();
            EXPECT_EQ(phyDevChipApi_lumox(c.p(), args, out, code), 1u);
            EXPECT_TRUE(hw_ext::log().empty());
            for (uint8_t b : out)
                ASSERT_EQ(b, 0xA5);
            const auto fmts = log_records::formats(seq);
            if (!traced) {
                EXPECT_TRUE(fmts.empty());
                continue;
            }
            ASSERT_EQ(fmts.size(), 1u);
            const bool in_range = code >= 1 && code <= 170;
            EXPECT_EQ(fmts[0], in_range ? k_trace : k_trace_out);
            EXPECT_EQ(log_records::of(seq, fmts[0].c_str())[0][0], code);
        }
    }
    /* Served: codes 0 and 171 run the noise-floor calibration, which
     * refuses a missing request (0); the chip version's pass-through hands
     * back its refusal of a missing output; every other code answers done,
     * whatever its records. */
    phyCalDbgFlags = 0;
    proc(3);
    for (uint32_t code = 0; code <= PHY_LX_CODES; code++) {
        SCOPED_TRACE(code);
        ctx c;
        const uint32_t seq = log_records::mark();
        const uint32_t want = code == 0 || code == 171 || code == 1 ? 0u : 1u;
        EXPECT_EQ(phyDevChipApi_lumox(c.p(), nullptr, nullptr, code), want);
        if (code == 0 || code == 171)
            EXPECT_EQ(log_records::of(seq, "phyNFCAL: Running Noise Floor CAL").size(), 0u);
        /* Zeroed records carry null buffer pointers: nothing is written
         * through them. */
        uint8_t args[256] = {}, out[968] = {};
        (void)phyDevChipApi_lumox(c.p(), args, out, code);
    }
}

TEST_F(PhyDevApi, PassThroughCodesHandBackTheirOperationsResult)
{
    /* The chip version fills its record and reports 1; through the switch
     * the same; a code that is no pass-through answers 1 whatever its
     * operation returns. */
    ctx c;
    uint8_t out[16] = {};
    EXPECT_EQ(phyDevChipApi_lumox(c.p(), nullptr, out, 1), 1u);
    EXPECT_EQ(lxRd32(out), hw_ext::PHY_CHIP_VERSION_DEFAULT >> 28);
    ctx none(0);
    EXPECT_EQ(phyDevChipApi_lumox(none.p(), nullptr, out, 1), 0u);
    uint32_t passing = 0;
    for (uint32_t code = 0; code < PHY_LX_CODES; code++)
        passing += phyDevChipApiPassesResult_lumox(code);
    EXPECT_EQ(passing, 20u);
    for (uint32_t code :
         {1u, 3u, 5u, 7u, 18u, 25u, 63u, 64u, 124u, 127u, 128u, 129u, 130u, 131u, 132u, 133u, 142u, 166u, 169u, 170u})
        EXPECT_TRUE(phyDevChipApiPassesResult_lumox(code)) << code;
}

TEST_F(PhyDevApi, InlineArmsWriteAndReportWhatTheirCodeSays)
{
    struct row {
        uint32_t code;
        uint32_t ofs, before; /* a register preset (ofs 0: none) */
        uint32_t wrote;       /* its value after (ignored without a register) */
        uint32_t out_word;    /* out's first word after, from 0xFFFFFFFF */
    };
    const row rows[] = {
        {12, 0, 0, 0, 8},
        {29, 0xC0008, 0xF0, 0xF1, 0xFFFFFFFF},
        {49, 0x291BE0, 0, 0x2000, 0xFFFFFFFF},
        {60, 0x50038, 0, 0xDEADC0DE, 0xFFFFFFFF},
        {88, 0x500B8, 0x1234, 0x1234, 0x1234},
        {99, 0x50030, 0xAB, 0xA1, 0xFFFFFFFF},
        {151, 0x12A0, 0xFFFFFFFF, 0x3FFFFFFE, 0xFFFFFFFF},
        {159, 0x1298, 0x77, 0, 0xFFFFFFFF},
        {123, 0, 0, 0, 0xFFFF0203},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        ctx c;
        if (r.ofs != 0)
            hw_ext::phy_poke(r.ofs, r.before);
        uint8_t out[8];
        memset(out, 0xFF, sizeof out);
        EXPECT_EQ(phyDevChipApi_lumox(c.p(), nullptr, out, r.code), 1u);
        EXPECT_EQ(lxRd32(out), r.out_word);
        if (r.ofs != 0)
            EXPECT_EQ(hw_ext::phy_peek(r.ofs), r.wrote);
    }
}

TEST_F(PhyDevApi, EveryBoundRequestReachesTheCodeOfItsOperation)
{
    struct row {
        uint32_t id, code;
    };
    /* The intended operation of each request the integrated layer serves. */
    const row rows[] = {{362, 0},
                        {371, 137},
                        {145, 64},
                        {144, 63},
                        {240, 114},
                        {238, 113},
                        {237, 112},
                        {236, 111},
                        {234, 110},
                        {233, 109},
                        {231, 167},
                        {260, 125},
                        {356, 123}};
    phyCalDbgFlags = PHY_LX_API_LOG;
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        ctx c;
        c.freq(5180);
        uint8_t args[256] = {}, out[968] = {};
        const uint32_t seq = log_records::mark();
        (void)phyDevApiCall(c.p(), args, out, r.id);
        const auto traced = log_records::of(seq, r.code == 0 ? k_trace_out : k_trace);
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_EQ(traced[0][0], r.code);
        EXPECT_EQ(phyDevChipApiEntryCode_lumox(phyDevLumoxTable()->op[r.id]), (int32_t)r.code);
    }
    /* The RFA INI load issues the requests of its steps: no request
     * reaches its own code, so it never re-enters itself. */
    for (uint32_t slot = 0; slot < PHYDEV_SLOTS; slot++)
        EXPECT_NE(phyDevChipApiEntryCode_lumox(phyDevLumoxTable()->op[slot]), 139) << slot;
    /* Set channel programs the synthesiser's channel word. */
    ctx c;
    c.freq(5180);
    hw_ext::log_clear();
    (void)phyDevApiCall(c.p(), nullptr, nullptr, 371);
    ASSERT_FALSE(ext_phy_rig::writes_to(0x2D4180).empty());
    EXPECT_EQ((ext_phy_rig::writes_to(0x2D4180).back() >> 9) & 0x1FF, 36u);
    /* Parameter requests reach the parameter handlers. */
    uint8_t w[4];
    lxWr32(w, 0x12345678);
    EXPECT_EQ(phyReqSetParam(7, w), 1u);
    memset(w, 0, sizeof w);
    EXPECT_EQ(phyReqGetParam(c.p(), 7, w), 1u);
    EXPECT_EQ(lxRd32(w), 0x12345678u);
    /* The device descriptor's request hands out the parameter block. */
    void *blk = nullptr;
    void *blk_in = nullptr;
    (void)phyDevGetInput(c.p(), &blk_in, 0);
    blk = blk_in;
    EXPECT_EQ(blk, (void *)phyLxParams());
}

TEST_F(PhyDevApi, ParametersGetAndSetByIdThroughUnalignedRecords)
{
    alignas(4) uint8_t raw[16];
    uint8_t *rec = raw + 1;
    /* Words round-trip through an odd address. */
    for (uint32_t id : {1u, 3u, 7u, 8u}) {
        SCOPED_TRACE(id);
        lxWr32(rec, 0xA0B0C0D0u + id);
        EXPECT_EQ(phyReqSetParam(id, rec), 1u);
        memset(rec, 0, 4);
        EXPECT_EQ(phyReqGetParam(nullptr, id, rec), 1u);
        EXPECT_EQ(lxRd32(rec), 0xA0B0C0D0u + id);
    }
    /* The 8-byte record. */
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(rec, eight, 8);
    EXPECT_EQ(phySetParam_lumox(2, rec), 1u);
    memset(rec, 0, 8);
    EXPECT_EQ(phyGetParam_lumox(2, rec), 1u);
    EXPECT_EQ(memcmp(rec, eight, 8), 0);
    /* The flag replaces bit 0 of the caller's byte only. */
    uint8_t one = 1;
    EXPECT_EQ(phySetParam_lumox(5, &one), 1u);
    uint8_t b = 0xFE;
    EXPECT_EQ(phyGetParam_lumox(5, &b), 1u);
    EXPECT_EQ(b, 0xFF);
    uint8_t zero = 0x10;
    EXPECT_EQ(phySetParam_lumox(5, &zero), 1u);
    b = 0xFF;
    EXPECT_EQ(phyGetParam_lumox(5, &b), 1u);
    EXPECT_EQ(b, 0xFE);
    /* The version text's address. */
    EXPECT_EQ(phyGetParam_lumox(4, rec), 1u);
    EXPECT_EQ(lxRd32(rec), (uint32_t)(uintptr_t)phyLxVersionText);
    /* Unknown or refused ids: 0 with a log, nothing stored or written. */
    struct bad {
        bool get;
        uint32_t id;
    };
    for (const bad &x :
         {bad{true, 6}, bad{false, 4}, bad{false, 6}, bad{true, 0}, bad{false, 0}, bad{true, 9}, bad{false, 9}}) {
        SCOPED_TRACE(x.id);
        const phyLxParamBlock before = *phyLxParams();
        uint8_t v[8];
        memset(v, 0x33, sizeof v);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(x.get ? phyGetParam_lumox(x.id, v) : phySetParam_lumox(x.id, v), 0u);
        EXPECT_EQ(log_records::formats(seq).size(), 1u);
        EXPECT_EQ(memcmp(&before, phyLxParams(), sizeof before), 0);
        for (uint8_t y : v)
            EXPECT_EQ(y, 0x33);
    }
    /* Process 2 serves no parameter: the output stays. */
    proc(2);
    lxWr32(rec, 0xCAFE);
    EXPECT_EQ(phyReqGetParam(nullptr, 1, rec), 1u);
    EXPECT_EQ(lxRd32(rec), 0xCAFEu);
}

TEST_F(PhyDevApi, AFreshEnvironmentIsSiliconAndStaysSo)
{
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyGetEnvironment_lumox(), 3u);
    EXPECT_EQ(log_records::formats(seq).size(), 1u);
    uint8_t w[4] = {};
    EXPECT_EQ(phyGetParam_lumox(3, w), 1u);
    EXPECT_EQ(lxRd32(w), 3u);
    lxWr32(w, 2);
    EXPECT_EQ(phySetParam_lumox(3, w), 1u);
    EXPECT_EQ(phyGetEnvironment_lumox(), 2u);
}

TEST_F(PhyDevApi, LookupsBoundTheirIndicesAndTheChainPairKeepsTheLowAddressByte)
{
    EXPECT_EQ(phyBwCodeToWidthIdx_lumox(10), 0u);
    EXPECT_EQ(phyBwCodeToWidthIdx_lumox(0xFFFFFFFF), 0u);
    for (uint32_t bw = 0; bw < 10; bw++)
        EXPECT_LE(phyBwCodeToWidthIdx_lumox(bw), 4u);
    /* Out byte 4 gets the low byte of the entry's address, as this build
     * does; the rest of out stays. */
    for (uint8_t phy : {0, 1}) {
        ctx c(k_phy, phy);
        uint8_t out[8];
        memset(out, 0xEE, sizeof out);
        EXPECT_EQ(phyGetChainPairEntry_lumox(c.p(), nullptr, out), 1u);
        EXPECT_EQ(out[4], (uint8_t)(uintptr_t)phyChainPair_lumox(phy));
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[5], 0xEE);
    }
    ctx unknown(k_phy, 7);
    uint8_t out[8];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(phyGetChainPairEntry_lumox(unknown.p(), nullptr, out), 1u);
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ(phyGetChainPairEntry_lumox(unknown.p(), nullptr, nullptr), 1u);
}

TEST_F(PhyDevApi, RegisterBaseSetUpHandsTheBaseToThePhyLayer)
{
    phyCalDbgFlags = PHY_LX_PARAM_LOG;
    phyDevLumoxInstall();
    platform_target_reg_base_init();
    uint8_t w[4] = {};
    EXPECT_EQ(phyGetParam_lumox(1, w), 1u);
    EXPECT_EQ(lxRd32(w), ext_rig::k_v);
    platform_reg_base_ready_hook = nullptr;
    /* The baseband component's own hand-over gives the same base, not the
     * integrated chip's fixed one. */
    lxWr32(w, 0);
    ASSERT_EQ(phySetParam_lumox(1, w), 1u);
    const uint32_t seq2 = log_records::mark();
    HcaHwComponentBbBase_init init;
    init.setHdlWlanBase();
    const auto rec2 = log_records::of(seq2, "SetHdlWlanBase: WLAN_VESK_BASE PA= 0x%x VA=0x%x");
    ASSERT_EQ(rec2.size(), 1u);
    EXPECT_EQ(rec2[0][0], (uint32_t)ext_rig::k_p);
    EXPECT_EQ(rec2[0][1], ext_rig::k_v);
    EXPECT_EQ(phyGetParam_lumox(1, w), 1u);
    EXPECT_EQ(lxRd32(w), ext_rig::k_v);
}

}  // namespace ext_phy_api

namespace ext_phy_api {

TEST_F(PhyDevApi, GuardedEntriesRunTheirOperationOutsideProcessTwoOnly)
{
    struct row {
        const char *name;
        phyDevOp entry;
        const char *trace; /* the operation's record, null: none */
        uint32_t traces;
        bool writes = false; /* the operation programs the chip's PHY */
    };
    const row rows[] = {
        {"MM PAPRD", phyGuardMmPaprd_lumox, "phyMmPaprd_lumox: not programmed", 1},
        {"PAPRD training", phyGuardPaprdTrainInit_lumox, "phy_paprd_device_Vell_programming_lumox: not programmed", 1},
        {"synthesiser off", phyGuardSynthOff_lumox, "phySynthChannelOff_lumox: channel %d, not programmed", 1},
        {"width registers", phyGuardWidthReg_lumox, "phyWidthRegUpdate: not programmed", 1},
        {"11az configuration", phyGuardRtt11azCfg_lumox, "phyRtt11azConfig_lumox: not programmed", 1},
        {"PAPRD hardware reset", phyGuardPaprdHwReset_lumox, nullptr, 0, true},
        {"no operation", phyGuardNop_lumox, nullptr, 0},
    };
    for (int p : {2, 3}) {
        proc(p);
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << r.name << " in process " << p);
            ctx c;
            uint8_t args[8] = {6}, out[8] = {};
            hw_ext::log_clear();
            const uint32_t seq = log_records::mark();
            EXPECT_EQ(r.entry(c.p(), args, out), 1u);
            EXPECT_EQ(hw_ext::log().empty(), p == 2 || !r.writes);
            if (p == 2)
                EXPECT_TRUE(log_records::formats(seq).empty());
            else if (r.trace != nullptr)
                EXPECT_EQ(log_records::of(seq, r.trace).size(), r.traces);
        }
    }
    /* The requests of the integrated layer's 2.4-GHz-only operations of
     * the same role reach their guarded entries: the width-dependent
     * register setting, the 11az ranging configuration, the PAPRD ones. */
    struct bound {
        uint32_t id;
        phyDevOp entry;
        const char *trace;
    };
    const bound binds[] = {
        {1, phyGuardWidthReg_lumox, "phyWidthRegUpdate: not programmed"},
        {341, phyGuardRtt11azCfg_lumox, "phyRtt11azConfig_lumox: not programmed"},
        {11, phyGuardMmPaprd_lumox, "phyMmPaprd_lumox: not programmed"},
        {272, phyGuardPaprdTrainInit_lumox, "phy_paprd_device_Vell_programming_lumox: not programmed"},
        {10, phyGuardPaprdHwReset_lumox, nullptr},
        {303, phyGuardNop_lumox, nullptr},
    };
    for (int p : {3, 2}) {
        proc(p);
        for (const bound &b : binds) {
            SCOPED_TRACE(testing::Message() << "request " << b.id << " in process " << p);
            EXPECT_EQ(phyDevLumoxTable()->op[b.id], b.entry);
            ctx c;
            uint8_t args[40] = {}, out[8] = {};
            const uint32_t seq = log_records::mark();
            EXPECT_EQ(phyDevApiCall(c.p(), args, out, b.id), 1u);
            if (b.trace != nullptr)
                EXPECT_EQ(log_records::of(seq, b.trace).size(), p == 2 ? 0u : 1u);
        }
    }
    /* The synthesiser-off entry passes the record's first byte. */
    proc(3);
    ctx c;
    uint8_t args[1] = {9};
    const uint32_t seq = log_records::mark();
    (void)phyGuardSynthOff_lumox(c.p(), args, nullptr);
    const auto rec = log_records::of(seq, "phySynthChannelOff_lumox: channel %d, not programmed");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0][0], 9u);
}

TEST_F(PhyDevApi, DynamicPrimaryChannelKindsAndTheRadioBandLog)
{
    ctx c;
    c.freq(5500);
    hw_ext::phy_poke(0x10B8, 0xFFFFFFFF);
    hw_ext::phy_poke(0x1154, 0xFFFFFFFF);
    phyDynPriChnByBand_lumox(c.p(), 2);
    EXPECT_EQ(hw_ext::phy_peek(0x10B8) & 0x00FFFFFFu, 0xFF01FFu);
    EXPECT_EQ(hw_ext::phy_peek(0x1154), 0xFFFF0000u | 5500u);
    const uint32_t seq = log_records::mark();
    phyDynPriChnByBand_lumox(c.p(), 3);
    EXPECT_EQ(log_records::of(seq, "phyPriChnWidthSetup_lumox: not programmed").size(), 1u);
    /* Process 2: a trace under bit 17 and nothing else. */
    proc(2);
    phyCalDbgFlags = PHY_LX_API_LOG;
    hw_ext::log_clear();
    const uint32_t seq2 = log_records::mark();
    phyDynPriChnByBand_lumox(c.p(), 2);
    EXPECT_TRUE(hw_ext::log().empty());
    EXPECT_EQ(log_records::formats(seq2).size(), 1u);
    /* The band log names the radio of the process, under bit 17 only. */
    const uint32_t seq3 = log_records::mark();
    phyLogRadioBand_lumox();
    proc(3);
    phyLogRadioBand_lumox();
    phyCalDbgFlags = 0;
    phyLogRadioBand_lumox();
    EXPECT_EQ(log_records::formats(seq3),
              (std::vector<std::string>{"this is the 2.4G band radio", "this is the 5/6G band radio"}));
    /* The two-word copy. */
    const uint32_t src[2] = {1, 2};
    uint32_t dst[2] = {};
    phyCopyTwoWords(src, dst);
    EXPECT_EQ(dst[1], 2u);
    phyCopyTwoWords(nullptr, dst);
    phyCopyTwoWords(src, nullptr);
}

}  // namespace ext_phy_api

namespace ext_phy_api {

// Codes 0 and 171, and the request bound to code 0, run the noise-floor
// calibration outside process 2: a one-shot measurement request (flags bit
// 3) programs the detector thresholds and the ADC-count field of the
// calibration control word, starts the measurement and reports done; in
// process 2 the same request touches nothing.
TEST_F(PhyDevApi, CodesZeroAndAboveTheTableRunTheNoiseFloorCalibration)
{
    constexpr uint32_t k_ctrl = 0x2001D0u, k_start = 0x200B70u;
    struct row {
        const char *how;
        uint32_t (*call)(phyDevContext *, uint8_t *, uint8_t *);
    };
    const row rows[] = {
        {"code 0", [](phyDevContext *c, uint8_t *a, uint8_t *o) { return phyDevChipApi_lumox(c, a, o, 0); }},
        {"code 171", [](phyDevContext *c, uint8_t *a, uint8_t *o) { return phyDevChipApi_lumox(c, a, o, 171); }},
        {"code 250", [](phyDevContext *c, uint8_t *a, uint8_t *o) { return phyDevChipApi_lumox(c, a, o, 250); }},
        {"request 362", [](phyDevContext *c, uint8_t *a, uint8_t *o) { return phyDevApiCall(c, a, o, 362); }},
    };
    phyCalDbgFlags = PHYCAL_DBG_NF;
    for (int p : {3, 2}) {
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << r.how << " in process " << p);
            proc(p);
            ctx c;
            hw_ext::phy_poke(k_ctrl, 0);
            hw_ext::phy_poke(k_start, 0);
            uint8_t args[44] = {}, out[8] = {};
            args[8] = 5;        /* ADC count field */
            args[12] = 1u << 3; /* one-shot measurement */
            hw_ext::log_clear();
            const uint32_t seq = log_records::mark();
            EXPECT_EQ(r.call(c.p(), args, out), 1u);
            const size_t ran = log_records::of(seq, "phyNFCAL: Running Noise Floor CAL").size();
            if (p == 2) {
                EXPECT_EQ(ran, 0u);
                EXPECT_TRUE(hw_ext::log().empty());
                continue;
            }
            EXPECT_EQ(ran, 1u);
            /* Thresholds 0x81 in both bytes, the detector run bit 8 and
             * the count in bits 0-3. */
            EXPECT_EQ(hw_ext::phy_peek(k_ctrl), 0x81810105u);
            EXPECT_EQ(hw_ext::phy_peek(k_start) & 1u, 1u);
        }
    }
    /* A missing request is refused before any access. */
    proc(3);
    ctx c;
    hw_ext::log_clear();
    EXPECT_EQ(phyDevChipApi_lumox(c.p(), nullptr, nullptr, 171), 0u);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_phy_api
