/*
 * The RF front end of the integrated radio through the chip layer's API:
 * the RFA INI stages with their process-corner trims from OTP, set channel
 * with the synthesizer lock, eFuse access and the RFA utilities.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "phy/phyhds_rfa.h"
#include "phy/phyrf_bdf.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_print_ring.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/rfa_rig.h"
#include "tests/support/trx_temp.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t API_PREP = 238, API_ONCE = 237, API_COMMON = 236, API_MODAL = 234, API_POST = 233;
constexpr uint32_t API_SET_CHANNEL = 371, API_EFUSE_WRITE = 144, API_EFUSE_READ = 145;
constexpr uint32_t RFA_INDEX = 0x2C0000u;

class RfaTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        rootpd_chipinfo_reset();
        rfa_rig::revision(0x100);
        trx_temp::reading(25);
        board_.attach(in_.p());
    }
    void TearDown() override
    {
        rootpd_chipinfo_reset();
        phydev_rig::fixture::TearDown();
    }
    uint32_t call(uint32_t id, void *a1 = nullptr, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static uint32_t field(uint32_t off, uint32_t lo, uint32_t w) { return (peek(off) >> lo) & ((1u << w) - 1u); }
    /* The tag of the INI row value at register index idx: {set, row, column}. */
    static std::vector<uint32_t> row_tag(uint32_t idx)
    {
        const uint32_t v = peek(RFA_INDEX + 4u * idx);
        return {(v >> 20) & 0xFu, (v >> 16) & 0xFu, (v >> 12) & 0xFu};
    }
    /* The transceiver's temperature (the radio identity and sensors put
     * back after each test). */
    trx_temp::scope temp_{25};
    phydev_rig::input in_;
    rfa_rig::board board_;
};

/* ---- chip revision ------------------------------------------------------------------ */

TEST_F(RfaTest, ChipIdIsReadOnceAndLoggedRawThenFromTheCache)
{
    rfa_rig::revision(0x55AA0101);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(phyGetSocHwVersion_ravelx(), 0x101u);
    EXPECT_EQ(phyGetSocHwVersion_ravelx(), 0x101u);
    const auto recs = log_records::of(m, "CHIP_INFO: TCSR_SOC_HW_VERSION = 0x%x keld_chipID = 0x%x");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{0x55AA0101u, 0x101u}));
    EXPECT_EQ(recs[1], (std::vector<uint32_t>{0xFFFFFFFFu, 0x101u}));
    uint32_t asks = 0;
    for (const auto &c : rootpd_chipinfo_state_get().calls)
        asks += c.method == 272;
    EXPECT_EQ(asks, 1u);
}

TEST_F(RfaTest, RevisionOneOneAppliesTheEcoFixesAndOneZeroDoesNot)
{
    struct row {
        uint32_t rev;
        bool fixes;
    };
    for (const row r : {row{0x101, true}, row{0x100, false}}) {
        SCOPED_TRACE(r.rev);
        phyRfa_forget();
        rfa_rig::revision(r.rev);
        hw_model::poke(B + 0x2EA0D0u, 0xFFFFFFFFu);
        hw_model::poke(B + 0x8B01B4u, 0);
        const uint32_t m = log_records::mark();
        call(API_ONCE);
        EXPECT_EQ(call(API_POST), 1u);
        EXPECT_EQ(log_records::of(m, " Apply 1.1 TPC ECO fix done").size(), r.fixes ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, " 1.1 MSIP DAC CAL Done").size(), r.fixes ? 1u : 0u);
        EXPECT_EQ(peek(0x2EA0D0u), r.fixes ? 0x01000DFFu : 0xFFFFFFFFu);
        /* The DAC calibration clears every enable it set. */
        EXPECT_EQ(peek(0x8B0180u + 0x0Cu) & 0x1838u, 0u);
        EXPECT_EQ((peek(0x8B01B4u) >> 13) & 1u, r.fixes ? 1u : 0u);
    }
}

TEST_F(RfaTest, OtpVersionDecidesWhetherTheOtpTrimsRun)
{
    struct row {
        uint32_t rev, ver;
        bool runs;
    };
    const row rows[] = {{0x100, 0xA0, true},
                        {0x100, 0x80, true},
                        {0x100, 0x60, true},
                        {0x100, 0x40, false},
                        {0x101, 0x01, true},
                        {0x101, 0x00, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.ver);
        phyRfa_forget();
        rfa_rig::revision(r.rev);
        hw_rfa::otp_set(0x66C, 0x1200u | r.ver);
        hw_rfa::otp_set(0x67C, 0x000000ABu);
        hw_model::poke(B + 0x2D44D4u, 0);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_POST), 1u);
        EXPECT_EQ(log_records::of(m, "OTP version reg66c :0x%x")[0][0], 0x1200u | r.ver);
        EXPECT_EQ(log_records::of(m, "OTP SW fetch reg67c :0x%x").size(), r.runs ? 1u : 0u);
        EXPECT_EQ(field(0x2D44D4u, 12, 8), r.runs ? 0xABu : 0u);
    }
}

/* ---- process classes ----------------------------------------------------------------- */

TEST_F(RfaTest, ProcessClassesProgramTheLdoReferences)
{
    struct row {
        const char *name;
        rfa_rig::process otp;
        uint32_t freq;
        int32_t temp;
        const char *text;
        rfa_rig::ldo want;
    };
    const char *ff = "!!! PROCESS MONITOR NMOS_SVT_PM_CODE rfaconfig: Chip identify FF NMOS_SVT_PM_CODE = %d \n";
    const char *fast =
        "PROCESS MONITOR NMOS_SVT_PM_CODE < 127 rfaconfig: Chip identify FAST TT NMOS_SVT_PM_CODE = %d \n";
    const char *higher = "IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify higher IDDQ TT \n";
    const char *old = "!!! IDDQ_CX_ON = %d for old chip w/o IDDQs' OTP\n";
    const char *slow = "!!! IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify Slow TT \n";
    const char *ss = "IDDQ_CX_CURRENT_MA = %d IDDQ_CX_CURRENT_MA < 100mA rfaconfig: Chip identify SS \n";
    const row rows[] = {
        {"FF", {120, 127, 9, 10, 11, 12}, 2412, 25, ff, {9, 5, 6, 7}},
        {"FF t48 5", {120, 127, 9, 10, 5, 12}, 2412, 25, ff, {9, 0, 0, 0}},
        {"FF t48 6", {120, 127, 9, 10, 6, 12}, 2412, 25, ff, {9, 5, 1, 7}},
        {"FF hot", {120, 127, 9, 10, 11, 12}, 2412, 61, ff, {4, 13, 13, 13}},
        /* Below zero is cold, not a large reading. */
        {"FF below zero", {120, 127, 9, 10, 11, 12}, 2412, -20, ff, {9, 5, 6, 7}},
        {"FAST TT", {120, 126, 9, 10, 11, 12}, 2412, 25, fast, {8, 8, 9, 10}},
        {"higher IDDQ TT", {119, 200, 9, 10, 11, 12}, 2412, 25, higher, {8, 8, 9, 10}},
        {"higher IDDQ TT hot", {119, 200, 9, 10, 11, 12}, 2412, 61, higher, {8, 6, 7, 8}},
        {"slow TT kept", {70, 0, 9, 10, 11, 12}, 2412, 25, slow, {9, 10, 11, 12}},
        {"slow TT", {50, 0, 14, 10, 5, 12}, 2412, 25, slow, {15, 7, 3, 9}},
        {"SS", {30, 0, 9, 10, 11, 12}, 2412, 25, ss, {8, 8, 9, 10}},
        {"SS below 31 mA", {20, 0, 9, 10, 11, 12}, 2412, 25, ss, {8, 6, 7, 8}},
        {"old chip", {0, 0, 9, 10, 11, 12}, 2412, 61, old, {9, 0, 11, 0}},
        {"FAST TT spur 2447", {160, 100, 9, 10, 11, 12}, 2447, 25, fast, {0, 4, 4, 4}},
        {"FAST TT spur 2442", {160, 100, 9, 10, 11, 12}, 2442, 25, fast, {6, 4, 5, 6}},
    };
    board_.amp(1);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_model::poke(B + 0x2D44DCu, 0);
        r.otp.program();
        in_.freq1(r.freq);
        trx_temp::reading(r.temp);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_POST), 1u);
        EXPECT_EQ(log_records::of(m, r.text).size(), 1u);
        const auto temp = log_records::of(m, "IDDQ rfaconfig.c phyrf_bdf_GetCurrentTempInDegC = %d");
        ASSERT_EQ(temp.size(), 1u);
        EXPECT_EQ((int32_t)temp[0][0], r.temp);
        EXPECT_EQ(log_records::of(m, "!!! rfaconfig.c getampcfg INTERNAL_LNA = %d \n").size(), 1u);
        const rfa_rig::ldo got = rfa_rig::ldo_of(B);
        EXPECT_TRUE(got == r.want) << got.v09 << " " << got.s << " " << got.m48 << " " << got.m96;
    }
}

TEST_F(RfaTest, ExternalLnaWritesTheTrimsUnchanged)
{
    rfa_rig::process{120, 127, 3, 4, 5, 6}.program();
    board_.amp(0);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(API_POST), 1u);
    EXPECT_TRUE(rfa_rig::ldo_of(B) == (rfa_rig::ldo{3, 4, 5, 6}));
    EXPECT_EQ(log_records::of(m, "\n !!! rfaconfig.c getampcfg EXTERNAL_LNA = %d \n").size(), 1u);
    EXPECT_TRUE(log_records::of(m, "IDDQ rfaconfig.c phyrf_bdf_GetCurrentTempInDegC = %d").empty());
}

TEST_F(RfaTest, SssWorkAroundAppliesAtNineDegreesAndBelowZeroAndNotAtTen)
{
    hw_rfa::otp_set(0x66C, 0xA0);
    hw_rfa::otp_set(0x67C, 0x00ABCD00u);
    for (int32_t t : {-20, 9, 10}) {
        SCOPED_TRACE(t);
        trx_temp::reading(t);
        hw_model::poke(B + 0x2D44D4u, 0xF);
        hw_model::poke(B + 0x2D44D8u, 0);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_POST), 1u);
        const bool low = t <= 9;
        EXPECT_EQ(log_records::of(m, "Low temperature, apply SSS WAR").size(), low ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, "Room temperature, do not apply SSS WAR").size(), low ? 0u : 1u);
        EXPECT_EQ(field(0x2D44D4u, 4, 8), low ? 0xFFu : 0xABu);
        EXPECT_EQ(field(0x2D44D4u, 0, 4), low ? 0u : 0xFu);
        EXPECT_EQ(field(0x2D44D8u, 24, 8), low ? 0xF0u : 0xCDu);
    }
}

TEST_F(RfaTest, PostStageWithoutPhyContextReturnsZeroAndKeepsItsEarlierWrites)
{
    board_.amp(1);
    in_.in.phyId = 5;
    in_.freq1(2442);
    EXPECT_EQ(call(API_POST), 0u);
    EXPECT_EQ(field(0x2E1490u, 21, 5), 14u);
    EXPECT_EQ(field(0x2E1490u + 0x8000u, 21, 5), 14u);
    EXPECT_EQ(field(0x2D44DCu, 28, 4), 5u);
}

TEST_F(RfaTest, PostStageMessagesPrintAsTheStageAndTheMsipOnesAsTheirOwn)
{
    /* Internal LNA (process class and OTP trims) and external LNA (bias
     * offsets), both on revision 1.1 with the MSIP calibration. */
    for (const uint8_t amp : {1, 0}) {
        SCOPED_TRACE(amp);
        phyRfa_forget();
        rfa_rig::revision(0x101);
        board_.amp(amp);
        in_.in.rxChMask = 3;
        rfa_rig::process{120, 127, 9, 10, 11, 12}.program();
        hw_rfa::otp_set(0x66C, 0x01);
        (void)phyGetSocHwVersion_ravelx();
        phydev_rig::print_ring ring;
        EXPECT_EQ(call(API_POST), 1u);
        const std::string text = ring.text();
        /* The ring holds the texts back to back: each "/line: " follows the
         * function name its message carries. */
        const std::vector<std::string> known = {
            "phyGetSocHwVersion_ravelx", "phyLoadRfaIniPost_ravelx", "msipIniOverrides"};
        std::set<std::string> names;
        const std::regex line_mark("/[0-9]+: ");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line_mark); it != std::sregex_iterator(); ++it) {
            const std::string before = text.substr(0, (size_t)it->position());
            std::string name = "?";
            for (const std::string &k : known)
                if (before.size() >= k.size() && before.compare(before.size() - k.size(), k.size(), k) == 0)
                    name = k;
            names.insert(name);
        }
        EXPECT_EQ(names, std::set<std::string>(known.begin(), known.end())) << text;
        EXPECT_NE(text.find("msipIniOverrides/"), std::string::npos);
        const char *helper_msg = amp ? "!!! PROCESS MONITOR NMOS_SVT_PM_CODE" : "Chain 0 HwRssiByPassXlnaOffset2G";
        const size_t at = text.find(helper_msg);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.rfind("phyLoadRfaIniPost_ravelx/", at), std::string::npos);
        EXPECT_NE(text.find("phyLoadRfaIniPost_ravelx/"), std::string::npos);
        EXPECT_NE(text.find("OTP SW fetch reg67c"), std::string::npos) << "the trims' messages";
    }
}

/* ---- the INI stages ---------------------------------------------------------------------- */

TEST_F(RfaTest, PostStageFrequencyFieldFollowsTheCentreFrequency)
{
    struct row {
        uint32_t f, F;
    };
    for (const row r : {row{2412, 29},
                        row{2400, 29},
                        row{2413, 28},
                        row{2442, 14},
                        row{2443, 13},
                        row{2437, 16},
                        row{2482, 3},
                        row{2484, 3}}) {
        SCOPED_TRACE(r.f);
        in_.freq1(r.f);
        hw_model::poke(B + 0x2E1490u, 0xF81FFFFFu);
        call(API_POST);
        EXPECT_EQ(peek(0x2E1490u), 0xF8000000u | (1u << 26) | (r.F << 21));
        EXPECT_EQ(field(0x2E9490u, 21, 5), r.F);
    }
}

TEST_F(RfaTest, CommonStageCommitsItsColumnIndexedWithoutMirroringAndPutsTheBaseBack)
{
    struct row {
        uint32_t bw, col;
    };
    in_.ext(PHY0_BASE + 0x1000000u);
    in_.in.rxChMask = 0xF;
    for (const row r : {row{0, 0}, row{1, 1}, row{2, 0}, row{9, 0}}) {
        SCOPED_TRACE(r.bw);
        in_.in.bwCode = (uint8_t)r.bw;
        hw_model::write_log_clear();
        hw_model::poke(B + 0x2D4008u, 0xABCD1230u);
        call(API_COMMON);
        EXPECT_EQ(peek(0x2D4008u), 0x123Fu);
        /* Mode 1, no board bits: the second set's row 1 (registers 0x200 on). */
        EXPECT_EQ(row_tag(0x200), (std::vector<uint32_t>{2, 1, r.col}));
        EXPECT_FALSE(hw_write_log::wrote_in(PHY0_BASE + 0x1000000u, PHY0_BASE + 0x2000000u));
        EXPECT_EQ(phyInBaseExt(in_.p()), PHY0_BASE + 0x1000000u);
        EXPECT_EQ(phyInBase(in_.p()), PHY0_BASE);
    }
}

TEST_F(RfaTest, CommonRowFollowsAmplifierAndPowerSaveMode)
{
    struct row {
        uint8_t amp, psm;
        uint32_t set, rowIdx;
    };
    for (const row r : {row{0, 0, 2, 1}, row{2, 0, 1, 1}, row{2, 1, 1, 2}, row{2, 7, 1, 2}, row{1, 3, 2, 1}}) {
        SCOPED_TRACE(std::to_string(r.amp) + "/" + std::to_string(r.psm));
        board_.amp(r.amp).byte(3452, r.psm);
        const uint32_t m = log_records::mark();
        call(API_COMMON);
        EXPECT_EQ(row_tag(0x100 + 0x100 * r.rowIdx)[0], r.set);
        EXPECT_EQ(row_tag(0x100 + 0x100 * r.rowIdx)[1], r.rowIdx);
        EXPECT_EQ(log_records::of(m, "phyLoadRfaIniCommon_ravelx powerSaveMode2G is %d")[0][0], r.psm);
    }
}

TEST_F(RfaTest, ReceiveIniIsReplacedOncePerImageAndOnlyFromAValidRecord)
{
    std::vector<uint8_t> rec(PHY_RX_INI_HEADER + PHY_RX_INI_BYTES, 0x5A);
    rec[0] = 2, rec[1] = 0, rec[2] = 1, rec[3] = 0; /* an unknown version */
    phyWr32(in_.in.rxIni, (uint32_t)(uintptr_t)rec.data());
    call(API_COMMON);
    EXPECT_EQ(phyRxIniTable()[0], 0u);
    rec[0] = PHY_RX_INI_VERSION;
    call(API_COMMON);
    EXPECT_EQ(std::memcmp(phyRxIniTable(), rec.data() + PHY_RX_INI_HEADER, PHY_RX_INI_BYTES), 0);
    std::fill(rec.begin() + PHY_RX_INI_HEADER, rec.end(), 0x11);
    const uint32_t m = log_records::mark();
    call(API_COMMON);
    EXPECT_EQ(phyRxIniTable()[PHY_RX_INI_BYTES - 1], 0x5Au);
    EXPECT_EQ(log_records::of(m, "rxINI %p, ver %d bandSupported %d rxIniTblPtr[0] = %lu \n").size(), 1u);
    rec[2] = 0;
    EXPECT_FALSE(phyRxIniRecordValid(rec.data(), rec.size()));
    rec[2] = 1;
    EXPECT_FALSE(phyRxIniRecordValid(rec.data(), rec.size() - 1));
}

TEST_F(RfaTest, ModalStageCommitsEachChainsRowsAndTheIpaXlnaOverride)
{
    struct row {
        uint8_t amp;
        uint32_t rev, set, selector;
        bool idpd;
    };
    in_.in.phy_mode = 1; /* value column 3 */
    in_.in.bwCode = 1;   /* + 2 x 1 */
    for (const row r : {row{0, 0x100, 4, 1, false}, row{3, 0x101, 3, 2, false}, row{2, 0x100, 4, 1, true}}) {
        SCOPED_TRACE(r.amp);
        phyRfa_forget();
        rfa_rig::revision(r.rev);
        board_.amp(r.amp);
        hw_model::poke(B + 0x2E148Cu, 7);
        hw_model::poke(B + 0x2E948Cu, 7);
        const uint32_t m = log_records::mark();
        call(API_MODAL);
        for (uint32_t p = 0; p < 2; p++) {
            EXPECT_EQ(row_tag(0x1000 + 0x100 * p), (std::vector<uint32_t>{r.set, p, 5}));
            const uint32_t sel_row = p + 2 * r.selector;
            EXPECT_EQ(row_tag(0x1000 + 0x100 * sel_row), (std::vector<uint32_t>{r.set, sel_row, 0}));
        }
        EXPECT_EQ(log_records::of(m, "phyLoadRfaIniModal_ravelx Override iDPD rx gain table for iPAxLNA").size(),
                  r.idpd ? 1u : 0u);
        EXPECT_EQ(peek(0x2E148Cu), r.idpd ? 0u : 7u);
        EXPECT_EQ(peek(0x2E948Cu), r.idpd ? 0u : 7u);
        if (r.idpd)
            EXPECT_EQ(row_tag(0x2000), (std::vector<uint32_t>{5, 0, 1}));
    }
}

TEST_F(RfaTest, OneTimeStageProgramsAmplifierBitsAndPinWords)
{
    struct row {
        uint8_t amp;
        uint32_t w1;
        uint32_t top;
        uint32_t pins; /* bit i: pin word i written */
    };
    const row rows[] = {
        {0, 0, 0xE0000000u, 0x33}, {1, 0x4, 0xA0000000u, 0xFF}, {2, 0, 0x60000000u, 0x33}, {3, 0, 0, 0x00}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.amp);
        board_.amp(r.amp).word(7736, r.w1).word(7740, 0x1234);
        hw_model::poke(B + 0x2E0030u, 0xFFFFFFFFu);
        hw_model::write_log_clear();
        call(API_ONCE);
        EXPECT_EQ(peek(0x2E0030u), r.top | 0x1F000003u);
        uint32_t pins = 0;
        for (uint32_t i = 0; i < 8; i++)
            pins |= hw_write_log::writes_to(RFA_PIN_CFG_BASE + i * RFA_PIN_CFG_STEP) == std::vector<uint32_t>{0xD1}
                        ? 1u << i
                        : 0u;
        EXPECT_EQ(pins, r.pins);
        EXPECT_EQ(hw_write_log::writes_to(B + 0x2D4250u).size(), r.pins != 0 ? 1u : 0u);
    }
}

/* ---- set channel ----------------------------------------------------------------------- */

TEST_F(RfaTest, SetChannelProgramsTheChannelIndex)
{
    struct row {
        uint32_t f, idx;
        bool invalid;
    };
    for (const row r : {row{2412, 1, false},
                        row{2437, 6, false},
                        row{2472, 13, false},
                        row{2484, 14, false},
                        row{2485, 0, true},
                        row{2400, 0, true}}) {
        SCOPED_TRACE(r.f);
        in_.freq1(r.f);
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_SET_CHANNEL), 1u);
        EXPECT_EQ(field(0x2D4180u, 8, 8), r.idx);
        EXPECT_EQ(field(0x2D4180u, 28, 4), 3u);
        EXPECT_EQ(log_records::of(m, "INVALID FREQUENCY1 %u").size(), r.invalid ? 1u : 0u);
        EXPECT_EQ(log_records::of(m, "freq=%dMHz chanIdx=%d sBandCode=%d")[0], (std::vector<uint32_t>{r.f, r.idx, 0}));
        EXPECT_EQ(log_records::of(m, "set channel Recipe End lock=%d lock_det=%d loop=%d")[0],
                  (std::vector<uint32_t>{1, 1, 0}));
    }
}

TEST_F(RfaTest, SynthesizerLockWaitIsBounded)
{
    struct row {
        uint32_t after, lock, loop;
    };
    for (const row r : {row{4, 1, 3}, row{hw_rfa::FOREVER, 0, 9999}}) {
        SCOPED_TRACE(r.after);
        hw_rfa::lock_after(r.after);
        const uint32_t m = log_records::mark();
        call(API_SET_CHANNEL);
        EXPECT_EQ(log_records::of(m, "set channel Recipe End lock=%d lock_det=%d loop=%d")[0],
                  (std::vector<uint32_t>{r.lock, r.lock, r.loop}));
        EXPECT_EQ(hw_rfa::lock_reads(), r.loop + 1);
        EXPECT_EQ(peek(0x290250u) & 0x60001u, 0x60001u);
        EXPECT_EQ(field(0x2A7C28u, 18, 14), 0xFu);
        EXPECT_EQ(field(0x2B7C28u, 18, 14), 0xFu);
        EXPECT_EQ(log_records::of(m, "set channel Recipe Complete").size(), 1u);
    }
}

/* ---- utilities ------------------------------------------------------------------------- */

TEST_F(RfaTest, SynthesizerValuesMatchAnIndependentComputation)
{
    struct row {
        uint32_t f, rev;
        uint8_t mode;
        uint32_t ok, integer, frac;
    };
    const row rows[] = {{2412, 0x100, 0, 1, 50, 2097152},
                        {5180, 0x100, 0, 1, 107, 7689557},
                        {5180, 0x101, 2, 1, 107, 7689557},
                        {2412, 0x101, 1, 0, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.f);
        phyRfa_forget();
        rfa_rig::revision(r.rev);
        uint8_t rec[8] = {};
        rec[3] = r.mode;
        rec[6] = (uint8_t)r.f, rec[7] = (uint8_t)(r.f >> 8);
        uint32_t frac = 0, integer = 0;
        ASSERT_EQ(phySynthFracCalc_ravelx(rec, &frac, &integer), r.ok);
        if (!r.ok)
            continue;
        const double x = r.f / 48.0;
        EXPECT_EQ(integer, (uint32_t)std::floor(x));
        EXPECT_EQ(frac, (uint32_t)std::floor((x - std::floor(x)) * (1 << 23)));
        EXPECT_EQ(integer, r.integer);
        EXPECT_EQ(frac, r.frac);
    }
}

TEST_F(RfaTest, ReadyWaitPollsOnlyOnce)
{
    hw_rfa::rfa_ready(false);
    call(API_MODAL);
    EXPECT_EQ(hw_rfa::ready_reads(), 9999u);
    call(API_MODAL);
    EXPECT_EQ(hw_rfa::ready_reads(), 9999u);
}

TEST_F(RfaTest, PrepareSetsTheColumnOffsetFromTheBandRecord)
{
    struct row {
        uint8_t amp;
        uint32_t w1;
        uint8_t b;
        uint32_t want;
    };
    for (const row r : {row{2, 0, 1, 1}, row{0, 0x80000000u, 3, 1}, row{0, 0, 1, 0}, row{2, 0, 2, 0}}) {
        board_.amp(r.amp).word(7736, r.w1).byte(4404, r.b);
        in_.in.rfaColOffset = 9;
        call(API_PREP);
        EXPECT_EQ(in_.in.rfaColOffset, r.want);
    }
}

TEST_F(RfaTest, SmallRfaOperationsProgramAndReadTheirWords)
{
    uint8_t sw_on[2] = {1, 1}, sw_off[2] = {0, 0};
    call(29, sw_on);
    call(29, sw_off);
    EXPECT_EQ(peek(0x2B9518u), 2047u);
    EXPECT_EQ(peek(0x2A9518u), 2046u);

    hw_model::poke(B + 0x2D44ACu, 0xFFFFFFFFu);
    uint8_t gain[5] = {1, 0x55, 0x03, 0x23, 0x01};
    EXPECT_EQ(call(167, gain), 1u) << "the crystal locked on the trims";
    EXPECT_EQ(peek(0x2D44ACu), (0x355u << 22) | (0x123u << 13) | (0x7FFu << 2));
    hw_rfa::xtal_lock(false);
    EXPECT_EQ(call(167, gain), 0u) << "a crystal that does not lock";
    EXPECT_EQ(peek(0x2D44ACu), (0x355u << 22) | (0x123u << 13) | (0x7FFu << 2)) << "the trims are written all the same";
    hw_rfa::xtal_lock(true);
    EXPECT_EQ(field(0x2D4488u, 30, 2), 3u);
    uint8_t back[4] = {};
    call(166, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{0x55, 0x03, 0x23, 0x01}));
    gain[0] = 0;
    call(167, gain);
    EXPECT_EQ(field(0x2D4488u, 30, 2), 0u);

    uint8_t force[4] = {0, 1, 10, 2};
    call(97, force);
    EXPECT_EQ(field(0x200310u, 16, 9), 25u);
    EXPECT_EQ(field(0x20C008u, 0, 10), 20u);
    EXPECT_EQ(field(0x20D008u, 0, 10), 20u);
    EXPECT_EQ(peek(0x200124u), 0x0A0A0A0Au);
    EXPECT_EQ(field(0x200128u, 28, 4), 0xAu);
    EXPECT_EQ(field(0x200128u, 0, 8), 10u);
    EXPECT_EQ(field(0x2002E0u, 0, 1), 1u);
    EXPECT_EQ(field(0x200040u, 0, 1), 1u);
    force[1] = 0;
    call(97, force);
    EXPECT_EQ(field(0x2002F0u, 1, 1), 0u);
    EXPECT_EQ(field(0x200128u, 28, 2), 0u);
    EXPECT_EQ(field(0x2002E0u, 0, 1), 0u);

    uint8_t one[1] = {1};
    call(95, one);
    EXPECT_EQ(field(0x2E0088u, 15, 1), 1u);
    EXPECT_EQ(field(0x2E8088u, 15, 1), 1u);

    hw_model::poke(B + 0x2D4180u, 0xFFFFFFFFu);
    hw_model::poke(B + 0x2D4184u, 0xFFFFFFFFu);
    uint8_t synth[8] = {};
    call(305, synth);
    EXPECT_EQ(phyRd32(synth), 0xFFF0FFFFu);
    EXPECT_EQ(phyRd32(synth + 4), 0xFF8080FFu);
}

TEST_F(RfaTest, ReceiveFrontEndEnableAndDisablePerChain)
{
    struct row {
        uint8_t ctrl, mask, gain;
        uint32_t fe0, fe1, lna0, lna1, g0, g1;
    };
    const row rows[] = {{0x01, 1, 3, 0xC20BA, 0, 8, 0, 3u << 10, 0},
                        {0x81, 3, 3, 0xC20BA, 0xC20BA, 8, 8, 0x7800, 0x7800},
                        {0x00, 2, 3, 0xC20BA, 0, 8, 8, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.ctrl * 10 + r.mask);
        uint8_t req[8] = {r.ctrl, 0, 0, 0, 0, r.mask, 0, r.gain};
        call(164, req);
        EXPECT_EQ(peek(0x2E00A0u), r.fe0);
        EXPECT_EQ(peek(0x2E80A0u), r.fe1);
        EXPECT_EQ(field(0x2A9528u, 0, 8), r.lna0);
        EXPECT_EQ(field(0x2B9528u, 0, 8), r.lna1);
        EXPECT_EQ(field(0x2A9530u, 0, 18), r.g0);
        EXPECT_EQ(field(0x2B9530u, 0, 18), r.g1);
    }
    /* Enabling writes the steps in order: 0x2080, 0x20BA, 0x820BA, 0xC20BA. */
    hw_model::write_log_clear();
    uint8_t on[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    call(164, on);
    EXPECT_EQ(hw_write_log::writes_to(B + 0x2E00A0u), (std::vector<uint32_t>{0x2080, 0x20BA, 0x820BA, 0xC20BA}));
}

/* ---- eFuse ----------------------------------------------------------------------------- */

struct efuse_req {
    std::vector<uint8_t> b;
    efuse_req(uint32_t offset, uint32_t count, const std::vector<uint8_t> &data = {})
    {
        b.resize(PHY_EFUSE_WRITE_HDR);
        phyWr32(b.data(), offset);
        b[4] = (uint8_t)count, b[5] = (uint8_t)(count >> 8);
        b.insert(b.end(), data.begin(), data.end());
    }
};

TEST_F(RfaTest, EfuseReadChecksItsRangeAndCopiesTheBytes)
{
    hw_rfa::otp_set(0x720, 0x44332211u);
    struct row {
        uint32_t offset, count, ok;
    };
    const row rows[] = {{1824, 1, 1},
                        {1825, 1, 0},
                        {0x720, 0, 0},
                        {0x720, 257, 0},
                        {1569, 256, 1},
                        {1570, 256, 0},
                        {0xFFFFFFF0u, 32, 0},
                        {0x71F, 4, 0},
                        {0x71D, 4, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.offset);
        efuse_req q(r.offset, r.count);
        std::vector<uint8_t> rsp(PHY_EFUSE_READ_HDR + 260, 0xEE);
        EXPECT_EQ(call(API_EFUSE_READ, q.b.data(), rsp.data()), r.ok);
        EXPECT_EQ(rsp[0], r.ok ? 0u : 1u);
        EXPECT_EQ(rsp[1] | rsp[2] | rsp[3], 0u);
        if (r.ok)
            EXPECT_EQ(phyRd32(&rsp[4]), (uint32_t)(uintptr_t)&rsp[PHY_EFUSE_READ_HDR]);
    }
    hw_rfa::otp_set(0x71C, 0xCCBBAA00u);
    efuse_req q(0x71D, 4);
    std::vector<uint8_t> rsp(PHY_EFUSE_READ_HDR + 4);
    call(API_EFUSE_READ, q.b.data(), rsp.data());
    EXPECT_EQ(std::vector<uint8_t>(rsp.begin() + 8, rsp.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0x11}));
}

TEST_F(RfaTest, EfuseWriteProgramsVerifiesAndRefuses)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    struct row {
        const char *name;
        uint32_t offset, count;
        bool stuck;
        uint32_t ok, status;
        const char *text;
    };
    const row rows[] = {
        {"in range", 0x100, 8, false, 1, 0, nullptr},
        {"six bytes", 0x100, 6, false, 0, 1, "Error: numbytes = %lu should be multiple of 4"},
        {"past the window", 1824, 8, false, 0, 1, nullptr},
        {"misaligned offset", 0x102, 8, false, 0, 1, nullptr},
        {"wrapping offset", 0xFFFFFFFCu, 8, false, 0, 1, nullptr},
        {"empty", 0x100, 0, false, 1, 0, nullptr},
        {"stuck fuse", 0x100, 8, true, 0, 2, "Error: %lu/%u bytes were not written to eFuse correctly"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_rfa::install();
        if (r.stuck)
            hw_rfa::stuck_bit(0x104, 9);
        efuse_req q(r.offset, r.count, data);
        uint8_t rsp[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_EFUSE_WRITE, q.b.data(), rsp), r.ok);
        EXPECT_EQ(rsp[0], r.status);
        EXPECT_EQ(rsp[1] | rsp[2] | rsp[3], 0u);
        if (r.text != nullptr)
            EXPECT_EQ(log_records::of(m, r.text).size(), 1u);
        if (r.ok && r.count == 8) {
            EXPECT_EQ(hw_rfa::otp(0x100), 0x04030201u);
            EXPECT_EQ(hw_rfa::otp(0x104), 0x08070605u);
        }
        if (r.stuck) {
            EXPECT_EQ(log_records::of(m, "efuseR[%lx] = 0x%x != 0x%x")[0], (std::vector<uint32_t>{0x105, 0x04, 0x06}));
            EXPECT_EQ(log_records::of(m, r.text)[0], (std::vector<uint32_t>{1, 8}));
        }
        if (r.status == 1)
            EXPECT_EQ(hw_rfa::programmed_words(), 0u);
        /* Programming is closed again after every write. */
        EXPECT_NE(hw_model::peek(EFUSE_PROG_REG), EFUSE_PROG_OPEN);
    }
}

TEST_F(RfaTest, APhyOfAnotherWindowReachesNoAbsoluteBlocks)
{
    /* The attached chip's PHY: its eFuse and pin words are not the
     * integrated chip's absolute ones. */
    hw_rfa::otp_set(0x100, 0x11223344u);
    hw_rfa::otp_set(0x66C, 0xA0);
    phyWr32(in_.in.phyBase, PHY0_BASE + 0x100000u);
    hw_model::write_log_clear();
    call(API_ONCE);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_TRUE(hw_write_log::writes_to(RFA_PIN_CFG_BASE + i * RFA_PIN_CFG_STEP).empty());
    efuse_req rq(0x100, 4);
    std::vector<uint8_t> rsp(PHY_EFUSE_READ_HDR + 4, 0xEE);
    EXPECT_EQ(call(API_EFUSE_READ, rq.b.data(), rsp.data()), 0u);
    EXPECT_EQ(rsp[0], 1u);
    efuse_req wq(0x100, 4, {1, 2, 3, 4});
    uint8_t wrsp[4] = {};
    EXPECT_EQ(call(API_EFUSE_WRITE, wq.b.data(), wrsp), 0u);
    EXPECT_EQ(hw_rfa::otp(0x100), 0x11223344u);
    const uint32_t m = log_records::mark();
    call(API_POST);
    EXPECT_EQ(log_records::of(m, "OTP version reg66c :0x%x")[0][0], 0u);
}

}  // namespace
