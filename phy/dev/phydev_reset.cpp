/*
 * The chip layer's recipes: the PHY reset, the channel switch and the INI
 * programming, each a sequence of API steps so that every step runs only
 * on the 2.4 GHz band; the register INI steps they run, the static
 * baseband CSR configuration, the warm reset and the register retention.
 */
#include <cstring>

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

phyInput g_saved_input;
uint32_t g_saved_reset_ctrl;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~mask) | ((v << shift) & mask));
}
inline uint32_t popcount(uint32_t v) { return (uint32_t)__builtin_popcount(v); }

uint32_t step(phyInput *in, uint32_t id) { return phyDevApiCall(in, nullptr, nullptr, id); }

/* ---- the build's INI tables ----------------------------------------------------- */

/* Address-list rows: offsets and one value per mode column (2.4 GHz 20
 * MHz, 2.4 GHz 40 MHz, then bandwidth classes 0-4 of the other bands). */
constexpr uint32_t kBbOffs[] = {0x100010u, 0x100014u, 0x100020u, 0x100024u};
constexpr uint32_t kBbVals[] = {
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
};
/* Entry rows of {offset, mask, value columns}. */
constexpr uint32_t kAgcEnts[] = {
    0x1C0010u,
    0x0000FF00u,
    0x1200u,
    0x3400u,
    0x5600u,
    0x7800u,
    0x9A00u,
    0xBC00u,
    0xDE00u,
    0x1C0014u,
    0x000000F0u,
    0x10u,
    0x20u,
    0x30u,
    0x40u,
    0x50u,
    0x60u,
    0x70u,
};
constexpr uint32_t kSysOffs[] = {0x290010u, 0x290014u};
constexpr uint32_t kSysVals[] = {
    0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206};
constexpr uint32_t kDynLoOffs[] = {0x240964u};
constexpr uint32_t kDynLoVals[] = {0x5A0};
constexpr uint32_t kDynHiOffs[] = {0x240964u};
constexpr uint32_t kDynHiVals[] = {0xA50};
constexpr uint32_t kFixedOffs[] = {0x290030u};
constexpr uint32_t kFixedVals[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};

#define ADDR(p) ((uint32_t)(uintptr_t)(p))
const phyIniRow kTblBb[] = {{ADDR(kBbOffs), ADDR(kBbVals), 4, 7, {}, 0, 0, 0}, {}};
const phyIniRow kTblAgc[] = {{ADDR(kAgcEnts), 0, 2, 9, {}, 0, 1, 0}, {}};
const phyIniRow kTblSys[] = {{ADDR(kSysOffs), ADDR(kSysVals), 2, 7, {}, 0, 0, 0}, {}};
const phyIniRow kTblDynLo[] = {{ADDR(kDynLoOffs), ADDR(kDynLoVals), 1, 1, {}, 0, 0, 0}, {}};
const phyIniRow kTblDynHi[] = {{ADDR(kDynHiOffs), ADDR(kDynHiVals), 1, 1, {}, 0, 0, 0}, {}};
const phyIniRow kTblFixed[] = {{ADDR(kFixedOffs), ADDR(kFixedVals), 1, 7, {}, 0, 0, 0}, {}};
#undef ADDR

/* The directory by position and PHY: PHY 0 has its tables, the others none. */
enum { DIR_254, DIR_249, DIR_252, DIR_DYN_LO, DIR_DYN_HI, DIR_246, DIR_POSITIONS };
const phyIniRow *const kIniDir[DIR_POSITIONS][3] = {
    {kTblSys, nullptr, nullptr},
    {kTblAgc, nullptr, nullptr},
    {kTblBb, nullptr, nullptr},
    {kTblDynLo, nullptr, nullptr},
    {kTblDynHi, nullptr, nullptr},
    {kTblFixed, nullptr, nullptr},
};
const phyIniRow *dir_table(uint32_t pos, uint32_t phyId) { return kIniDir[pos][phyId % 3]; }

void commit(phyInput *in, const phyIniRow *t, uint32_t col)
{
    phyIniAgCommitTable(in, t, col, 1, 0, 0, PHY_INI_INDEX_BASE_RESET);
}

/* The two hardware tables of the static initialisation (678 entries of
 * two words, 139 of one), values of the build. */
constexpr uint32_t HW_TBL_A_ENTRIES = 678u;
constexpr uint32_t HW_TBL_B_ENTRIES = 139u;
uint32_t hw_tbl_a(uint32_t i, uint32_t w) { return (i * 0x01010101u) ^ (w ? 0x5A5A0000u : 0x0000A5A5u); }
uint32_t hw_tbl_b(uint32_t i) { return 0x00C30000u | (i * 7u); }

void load_hw_tables(uint32_t base)
{
    wr(base + 0x1C3280u, 0);
    for (uint32_t i = 0; i < HW_TBL_A_ENTRIES; i++) {
        wr(base + 0x1C3288u, hw_tbl_a(i, 0));
        wr(base + 0x1C3288u, hw_tbl_a(i, 1));
    }
    wr(base + 0x1C31F8u, 0);
    for (uint32_t i = 0; i < HW_TBL_B_ENTRIES; i++)
        wr(base + 0x1C3200u, hw_tbl_b(i));
}

struct fld {
    uint32_t reg;
    uint32_t mask;
    uint32_t shift;
    uint32_t value;
};
/* Fixed AGC and CCA fields, and the variants for two receive chains and
 * for any other count. */
constexpr fld kStaticFields[] = {
    {0x100100u, 0x000000FFu, 0, 0x2C},
    {0x100104u, 0x0000FF00u, 8, 0x40},
    {0x100200u, 0x3F000000u, 24, 0x15},
    {0x140010u, 0x000003FFu, 0, 0x1A0},
    {0x180020u, 0x00FF0000u, 16, 0x66},
    {0x1A0008u, 0x0000001Fu, 0, 0x0B},
};
constexpr fld kTwoChainFields[] = {{0x100300u, 0x000000FFu, 0, 0x48}, {0x100304u, 0x0000FF00u, 8, 0x1C}};
constexpr fld kOtherChainFields[] = {{0x100300u, 0x000000FFu, 0, 0x52}, {0x100304u, 0x0000FF00u, 8, 0x22}};

template <size_t N>
void write_fields(uint32_t base, const fld (&f)[N])
{
    for (const fld &x : f)
        field(base + x.reg, x.mask, x.shift, x.value);
}

void static_fields(uint32_t base, uint32_t rxChains)
{
    write_fields(base, kStaticFields);
    if (rxChains == 2)
        write_fields(base, kTwoChainFields);
    else
        write_fields(base, kOtherChainFields);
}

/* Per-chain-count receive front-end fields: a value per chain count. */
struct nrx_fld {
    uint32_t reg;
    uint32_t mask;
    uint32_t shift;
    uint32_t v[8];
};
constexpr nrx_fld kNrxFields[] = {
    {0x200058u, 0x000000FFu, 0, {0x10, 0x10, 0x0E, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B}},
    {0x200060u, 0x0000000Fu, 0, {0x4, 0x4, 0x5, 0x6, 0x7, 0x7, 0x7, 0x7}},
    {0x200068u, 0x0000000Fu, 0, {0x3, 0x3, 0x4, 0x5, 0x6, 0x6, 0x6, 0x6}},
    {0x200100u, 0xFF000000u, 24, {0x20, 0x20, 0x24, 0x28, 0x2C, 0x2C, 0x2C, 0x2C}},
    {0x2000E8u, 0x000001FFu, 0, {0x80, 0x80, 0xA0, 0xC0, 0xE0, 0xE0, 0xE0, 0xE0}},
    {0x200060u, 0x00780000u, 19, {0x1, 0x1, 0x2, 0x3, 0x4, 0x4, 0x4, 0x4}},
    {0x200268u, 0x0000FFFFu, 0, {0x100, 0x100, 0x180, 0x200, 0x280, 0x280, 0x280, 0x280}},
};

void phySetRxfePerNrx(uint32_t base, uint32_t numChains)
{
    const uint32_t n = numChains < 8 ? numChains : 7u;
    for (const nrx_fld &f : kNrxFields)
        field(base + f.reg, f.mask, f.shift, f.v[n]);
    uint32_t v = rd(base + 0x200078u);
    v = (v & ~0x3E000u) | (0x10u << 13);
    wr(base + 0x200078u, v & ~1u);
    field(base + 0x200070u, 0xF8000u, 15, 0x10u);
}

constexpr uint32_t kEdgeCoeffs[16] = {0x47FF3u,
                                      0x36404Eu,
                                      0xD481D2u,
                                      0x1FDC563u,
                                      0x370CADBu,
                                      0x482104Bu,
                                      0x47692A1u,
                                      0x3120FAEu,
                                      0xDA8806u,
                                      0xECEFEFDu,
                                      0xDBD387Fu,
                                      0xDCB3693u,
                                      0xE847872u,
                                      0xF4D3BBAu,
                                      0xFCA7E5Cu,
                                      0xFF9FFA6u};

/* INI step 251: the dynamic-primary table of a wide channel, then the
 * 2.4 GHz edge-channel filter the board data enables. */
void ini_edge_channel_filter(phyInput *in, const uint8_t *a1)
{
    const uint32_t base = phyInBase(in);
    const uint32_t pm = in->phy_mode;
    if (in->bwCode == 7 && (pm == 0 || pm == 4 || pm == 8 || pm == 16))
        commit(in, dir_table(in->dynPriChn > 3 ? DIR_DYN_HI : DIR_DYN_LO, in->phyId), 0);
    const uint8_t *bdf = (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage);
    if (bdf == nullptr || !(bdf[83] & 1u)) {
        wr(base + 0x1C33C0u, 0);
        return;
    }
    const uint32_t f1 = phyInFreq1(in);
    const bool edge = in->bwCode == 0 ? f1 == 2472 : f1 == 2462;
    /* A step without its argument record counts as a zero byte. */
    const uint8_t arg = a1 != nullptr ? a1[0] : 0u;
    if (edge && arg != 0) {
        wr(base + 0x240260u, 0x372Eu);
        for (uint32_t i = 0; i < 16; i++)
            wr(base + 0x240338u + 4u * i, kEdgeCoeffs[i]);
        wr(base + 0x1C3380u, rd(base + 0x1C3380u) | (1u << 16));
    } else {
        wr(base + 0x240260u, 0x7080u);
        wr(base + 0x1C3380u, rd(base + 0x1C3380u) & ~(1u << 16));
    }
}

/* INI step 245: the clock set-up of phy modes 1 and 2. */
void ini_clock_setup(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t pm = in->phy_mode;
    if (pm != 1 && pm != 2)
        return;
    uint32_t v = rd(base + 0x48000u);
    v = (v & ~0xE0u) | (1u << 5);
    v &= ~0x300u;
    v |= pm == 2 ? (1u << 4) : (1u << 3);
    wr(base + 0x48000u, v);
    field(base + 0x290090u, 0x7FFu, 0, 4u);
    field(base + 0x290090u, 0x7FF0000u, 16, 0x24u);
    field(base + 0x290118u, 0xFFFu, 0, pm == 2 ? 1440u : 720u);
    wr(base + 0x48000u, rd(base + 0x48000u) & ~(pm == 2 ? (1u << 3) : (1u << 4)));
    if (pm == 2)
        wr(base + 0x2001E8u, rd(base + 0x2001E8u) | 0xC0u);
    busy_wait_us(4);
}

/* INI step 247: the baseband's static initialisation (hardware tables,
 * fixed fields, timestamp increment, DC compensation coefficients). */
void ini_bb_static_init(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t ext = phyInBaseExt(in);
    const uint32_t nrx = popcount(in->rxChMask);
    load_hw_tables(base);
    static_fields(base, nrx);
    phyPhyrfCfgTsIncrement(base, in->phy_mode);
    InitDCNCompCoeffMem(in);
    if (ext != 0 && in->bwCode == 9 && in->mode20 != 2 && in->mode20 != 3)
        load_hw_tables(ext);
    if (ext != 0 && in->rxChMask >= 4) {
        static_fields(ext, nrx);
        phyPhyrfCfgTsIncrement(ext, in->phy_mode);
    }
}

}  // namespace

void phySetRx11bDetCorrThr(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    uint32_t n = popcount(in->rxChMask);
    /* No chain: no row of thresholds, the step is skipped. */
    if (n == 0)
        return;
    if (n > 4) {
        PHYDEV_LOG("phySetRx11bDetCorrThr: Warning: numRxChain = %d was unexpected!", n);
        n = 4;
    }
    static const uint8_t kThr[5][3] = {{0, 0, 0}, {110, 75, 65}, {100, 80, 55}, {45, 90, 20}, {45, 90, 20}};
    field(base + 0x2003E8u, 0x1FE00u, 9, kThr[n][0]);
    field(base + 0x2003E8u, 0x1FE0000u, 17, kThr[n][1]);
    field(base + 0x2003ECu, 0xFFu, 0, kThr[n][2]);
    field(base + 0x200370u, 0x7Fu, 0, in->bwCode == 0 ? 14u : 0u);
    field(base + 0x2003E0u, 0xFFu, 0, 0xB5u);
    field(base + 0x2003E0u, 0x7F00u, 8, 0x0Au);
    wr(base + 0x2001F8u, rd(base + 0x2001F8u) & ~(1u << 14));
    field(base + 0x200400u, 0xFFu, 0, 0x20u);
    field(base + 0x200404u, 0xF00u, 8, 0x3u);
    PHYDEV_LOG("Recipe Complete");
}

void phyLoadIniSscan_ravelx(phyInput *in)
{
    const uint32_t blk = phyInBase(in) + 0x200BB4u;
    const bool fft = in->optFlags[2] & 1u; /* byte 44 */
    wr(blk + 100u, fft ? 0x50C00u : 0x80C00u);
    field(blk + 40u, 0x01800000u, 23, fft ? (in->sscanOpt & 3u) : 0u);
    wr(blk, rd(blk) | (1u << 28));
    PHYDEV_LOG("Sscan INI programmed");
}

void phyIniStep(uint32_t code, phyInput *in, const uint8_t *a1)
{
    if (in == nullptr)
        return;
    switch (code) {
    case 116: /* API 254 */ commit(in, dir_table(DIR_254, in->phyId), 0); break;
    case 136: /* API 249 */ commit(in, dir_table(DIR_249, in->phyId), 0); break;
    case 114: /* API 252 */ commit(in, dir_table(DIR_252, in->phyId), phyIniModeIndex(in->bwCode, in->bandCode)); break;
    case 113: /* API 251 */ ini_edge_channel_filter(in, a1); break;
    case 135: /* API 248 */ phyLoadIniSscan_ravelx(in); break;
    case 110: /* API 245 */ ini_clock_setup(in); break;
    case 112: /* API 247 */ ini_bb_static_init(in); break;
    case 111: /* API 246 */
        if (in->phy_mode == 0)
            commit(in, dir_table(DIR_246, in->phyId), phyIniModeIndex(in->bwCode, in->bandCode));
        else
            step(in, 245);
        break;
    default: break;
    }
}

void phyPhyrfCfgTsIncrement(uint32_t phyBase, uint32_t phy_mode)
{
    static const uint32_t kAdcFreq[4] = {30, 60, 120, 240};
    const uint32_t sel = (rd(phyBase + 0x48000u) >> 5) & 7u;
    if (sel > 3) {
        /* No adc frequency for this clock selection: nothing is written. */
        PHYDEV_LOG("phyPhyrfCfgTsIncrement: adc clock selection %d has no frequency", sel);
        return;
    }
    const uint32_t adc = kAdcFreq[sel];
    uint32_t inc = 480u / adc;
    if (phy_mode == 2)
        inc >>= 2;
    else if (phy_mode == 1)
        inc >>= 1;
    PHYDEV_LOG("phy_mode = %d: adc_freq = %d, timestamp_inc = %d", phy_mode, adc, inc);
    field(phyBase + 0x290044u, 0x3F0000u, 16, inc);
}

void phyConfigBBStaticCsr_ravelx(phyInput *in)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t ext = phyInBaseExt(in);
    PHYDEV_LOG("(Start)");
    initCfoCsr(in);
    const bool flag = (in->optFlags[1] & 2u) || (in->optFlags[2] & 2u); /* bytes 43, 44 */
    uint8_t xb[4] = {(uint8_t)(((in->rxChMask & ~8u) == 7u && flag) ? 1u : 0u), (uint8_t)(flag ? 1u : 0u), 0, 0};
    phyDevApiCall(in, xb, nullptr, 375);
    phyDevApiCall(in, xb, nullptr, 372);
    (void)phyDevDynPriChn(in);
    const uint32_t numChains = popcount(in->rxChMask);
    PHYDEV_LOG("numChains = %lu", numChains);
    if (numChains != 0) {
        phySetRxfePerNrx(base, numChains);
        if (ext != 0)
            phySetRxfePerNrx(ext, numChains);
    }
    if (in->bandCode == 1)
        phySetRx11bDetCorrThr(in);
    wr(base + 0x291918u, 0x661043C0u);
    wr(base + 0x291864u, 0xFD5u);
    wr(base + 0x200350u, rd(base + 0x200350u) | (1u << 8));
    PHYDEV_LOG("(End)");
}

void logPhyInput(const phyInput *in)
{
    PHYDEV_LOG("[phyId=%d]", in->phyId);
    PHYDEV_LOG("[phyBase=0x%0.08x]", phyInBase(in));
    PHYDEV_LOG("[bwCode=%d]", in->bwCode);
    PHYDEV_LOG("[bandCode=%d]", in->bandCode);
    PHYDEV_LOG("[rxChMask=0x%x]", in->rxChMask);
    PHYDEV_LOG("[dynPriChn=%d]", in->dynPriChn);
    PHYDEV_LOG("[band_center_freq1=%dMHz]", phyInFreq1(in));
    PHYDEV_LOG("[band_center_freq2=%dMHz]", phyRd16(in->band_center_freq2));
    PHYDEV_LOG("[loadIniMask=0x%x]", in->loadIniMask);
}

uint32_t phyReset_ravelx(phyInput *in, const uint8_t *resetInput)
{
    if (resetInput == nullptr || in == nullptr) {
        PHYDEV_LOG("Error: Skipping phyReset since reset_input is NULL!! ");
        return 0;
    }
    logPhyInput(in);
    memcpy(&g_saved_input, in, sizeof(g_saved_input));
    g_saved_reset_ctrl = phyRd32(resetInput + 16);
    PHYDEV_LOG("[phyResetCtrl=0x%x]", g_saved_reset_ctrl);
    uint8_t status[4] = {};
    phyDevApiCall(in, nullptr, status, 227);
    const uint32_t initM3 = status[0] == 0 ? 1u : 0u;
    PHYDEV_LOG("[initM3=0x%x]", initM3);
    if (initM3)
        step(in, 225);
    PHYDEV_LOG("phyRegAccessPass");
    const uint32_t base = phyInBase(in);
    const uint32_t reg = base + 0x2900A4u;
    const uint32_t first = rd(reg);
    wr(reg, (first & ~0x00FF0000u) | (0x34u << 16));
    const uint32_t second = rd(reg);
    wr(reg, (second & ~0x00FF0000u) | (first & 0x00FF0000u));
    if (((second >> 16) & 0xFFu) != 0x34u) {
        PHYDEV_LOG("Error: phyRegAccess Failed");
        PHYDEV_LOG("Skipping phyReset for [phyBase = 0x%0.08X]", base);
        return 0;
    }
    static const uint16_t kSteps[] = {
        254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242, 240, 238, 237, 236, 234, 233, 371, 229};
    for (uint16_t id : kSteps)
        step(in, id);
    if (initM3)
        step(in, 94);
    const uint8_t m = in->modeBytes[3];
    if (m != 2 && m != 4)
        step(in, 93);
    step(in, 228);
    if (resetInput[21] == 1) {
        phyPcssRelease(base);
        phyPcssWakeAndHold(base);
    }
    PHYDEV_LOG("Recipe Complete");
    return 1;
}

namespace {

void switch_recipe(phyInput *in, bool rfa)
{
    if (in == nullptr)
        return;
    logPhyInput(in);
    memcpy(&g_saved_input, in, sizeof(g_saved_input));
    static const uint16_t kHead[] = {241, 254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242};
    static const uint16_t kRfa[] = {238, 237, 236, 234, 233, 371};
    for (uint16_t id : kHead)
        step(in, id);
    if (rfa)
        for (uint16_t id : kRfa)
            step(in, id);
    step(in, 229);
    const uint8_t m = in->modeBytes[3];
    if (m != 2 && m != 4) {
        step(in, 94);
        step(in, 93);
    }
    step(in, 228);
    PHYDEV_LOG("Recipe Complete");
}

}  // namespace

void phyChannelSwitch_ravelx(phyInput *in) { switch_recipe(in, true); }

void phyProgINI_ravelx(phyInput *in) { switch_recipe(in, false); }

void phyWarmReset_ravelx(phyInput *in)
{
    PHYDEV_LOG("Executing Warm Reset");
    if (in != nullptr && in->phyId == 0) {
        wr(PHY_WARM_RESET_REG, rd(PHY_WARM_RESET_REG) | PHY_WARM_RESET_BIT);
        busy_wait_us(2);
        wr(PHY_WARM_RESET_REG, rd(PHY_WARM_RESET_REG) & ~PHY_WARM_RESET_BIT);
        busy_wait_us(4);
    }
    PHYDEV_LOG("RECIPE COMPLETE");
}

namespace {

struct retention_entry {
    uint32_t offset;
    uint32_t value;
};
struct retention_table {
    retention_entry *entries;
    uint32_t unused;
    uint32_t count;
};
/* No PHY of this build keeps registers across a power collapse. */
retention_table *const kRetention[3] = {nullptr, nullptr, nullptr};

}  // namespace

uint32_t phyRetention(uint32_t phyId, const uint8_t *request)
{
    retention_table *t = kRetention[(phyId & 0xFFu) % 3];
    if ((phyId & 0xFFu) >= 3 || t == nullptr)
        return 0;
    uint8_t wb[4] = {};
    phyGetParam_ravelx(1, wb);
    const uint32_t wlan = phyRd32(wb);
    const bool save = request != nullptr && request[0] != 0;
    if (save) {
        PHYDEV_LOG_IF(PHY_DBG_PARAM, "Enter retention save");
        for (uint32_t i = 0; i < t->count; i++)
            t->entries[i].value = rd(wlan + t->entries[i].offset);
    } else {
        PHYDEV_LOG_IF(PHY_DBG_PARAM, "Enter retention restore");
        for (uint32_t i = 0; i < t->count; i++)
            wr(wlan + t->entries[i].offset, t->entries[i].value);
    }
    return 1;
}

const phyInput *phydev_saved_input(void) { return &g_saved_input; }
uint32_t phydev_saved_reset_ctrl(void) { return g_saved_reset_ctrl; }
