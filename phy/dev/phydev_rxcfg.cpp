/*
 * Receive-path configuration: spectral scan, receive deafening, the
 * DC-notch compensation coefficients, heavy clipping, the CFO correction
 * fractions and the VSRC frequency factor, WSI per-chain programming and
 * the CFR/CIR capture INI.
 *
 * Registers are relative to the input's PHY base.  The packed heavy-clip
 * enable table is built by the first heavy-clip configuration and kept for
 * the life of the image; the deafening keeps the values it saved until the
 * undeafening restores them.
 */
#include <cmath>
#include <cstring>

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(a, (rd(a) & ~(mask << shift)) | ((v & mask) << shift));
}
inline uint32_t get(uint32_t a, uint32_t mask, uint32_t shift) { return (rd(a) >> shift) & mask; }
inline uint32_t pri20(const phyInput *in) { return phyRd16(in->pri20_freq); }

/* ---- spectral scan ------------------------------------------------------------- */

constexpr uint32_t SS_CTRL = 0x12A0u; /* bits 30-31 cleared by every write */
constexpr uint32_t SS_CTRL_KEEP = 0x3FFFFFFFu;

void ss_ctrl_field(uint32_t base, uint32_t mask, uint32_t shift, uint32_t v)
{
    wr(base + SS_CTRL, ((rd(base + SS_CTRL) & ~(mask << shift)) | ((v & mask) << shift)) & SS_CTRL_KEEP);
}

/* One field of the spectral record: its byte in the write record (the
 * read record holds it three bytes lower), bytes, register, mask, shift. */
struct ss_field {
    uint8_t at, bytes;
    uint32_t reg, mask, shift;
};
constexpr ss_field kSsFields[] = {
    {3, 1, SS_CTRL, 0xFu, 4},     /* fftSize */
    {4, 1, 0x1290u, 0x3u, 20},    /* priority */
    {5, 1, 0x1290u, 0x1u, 29},    /* restartEna */
    {6, 1, SS_CTRL, 0xFFu, 8},    /* noiseFloorRef */
    {7, 1, 0x1290u, 0x7Fu, 22},   /* initDelay */
    {8, 1, 0x200C18u, 0xFFu, 8},  /* nbToneThr */
    {9, 1, 0x200C18u, 0x3Fu, 16}, /* strBinThr */
    {10, 1, SS_CTRL, 0x1u, 28},   /* wbRptMode */
    {11, 1, SS_CTRL, 0x1u, 29},   /* rssiRptMode */
    {12, 1, 0x200C18u, 0xFFu, 0}, /* rssiThr */
    {13, 1, 0x200BD0u, 0x1u, 1},  /* pwrFormat */
    {14, 1, 0x1290u, 0x3u, 30},   /* rptMode */
    {15, 1, 0x200BD0u, 0x3u, 4},  /* binScale */
    {16, 1, 0x200BD0u, 0x1u, 19}, /* dBmAdj */
    {18, 2, 0x1290u, 0xFFFu, 8},  /* count */
    {20, 2, SS_CTRL, 0xFFFu, 16}, /* period */
};

void spectral_rw(uint32_t base, const uint8_t *req, uint8_t *out)
{
    if (req[1] != 0) {
        if (out == nullptr)
            return;
        for (const ss_field &f : kSsFields) {
            const uint32_t v = get(base + f.reg, f.mask, f.shift);
            out[f.at - 3] = (uint8_t)v;
            if (f.bytes == 2)
                out[f.at - 2] = (uint8_t)(v >> 8);
        }
        out[14] = (uint8_t)get(base + SS_CTRL, 0x7u, 1);
        out[20] = (uint8_t)get(base + SS_CTRL, 0x1u, 0);
        phyWr32(out + 21, rd(base + 0x12A4u));
        phyWr32(out + 33, rd(base + 0x103Cu));
        return;
    }
    PHYDEV_LOG("Normal Spectral SSCAN WriteSpectralConfig fftSize %d period %d count %d wbRptMode %d rssiRptMode %d "
               "noiseFloorRef %d",
               req[3],
               phyRd16(req + 20),
               phyRd16(req + 18),
               req[10],
               req[11],
               (int8_t)req[6]);
    PHYDEV_LOG("SSCAN priority %d restartEna %d rptMode %d initDelay %d dBmAdj %d pwrFormat %d binScale %d",
               req[4],
               req[5],
               req[14],
               req[7],
               req[16],
               req[13],
               req[15]);
    PHYDEV_LOG("SSCAN strBinThr %d nbToneThr %d rssiThr %d", req[9], req[8], (int8_t)req[12]);
    for (const ss_field &f : kSsFields) {
        const uint32_t v = f.bytes == 2 ? phyRd16(req + f.at) : req[f.at];
        if (f.reg == SS_CTRL)
            ss_ctrl_field(base, f.mask, f.shift, v);
        else
            field(base + f.reg, f.mask, f.shift, v);
    }
    ss_ctrl_field(base, 0x7u, 1, 0);
    if (req[0] != 0)
        wr(base + 0x12A4u, rd(base + 0x12A4u) | 1u);
    else
        wr(base + 0x12A4u, 0x3FFFFFFFu);
}

void spectral_enable(uint32_t base, const uint8_t *a1)
{
    ss_ctrl_field(base, 1u, 0, a1[2]);
    wr(base + 0x12A4u, rd(base + 0x12A4u) | 1u);
    wr(base + 0x1290u, rd(base + 0x1290u) | 1u);
    field(base + 0x48030u, 0xFu, 0, 8u);
}

/* ---- receive deafening ---------------------------------------------------------- */

struct deaf_state {
    bool active;
    uint32_t r200308, r10d0;
};
deaf_state g_deaf;

void rx_deaf(phyInput *in, uint32_t base, bool deafen)
{
    if (deafen) {
        if (!g_deaf.active) {
            g_deaf.r200308 = rd(base + 0x200308u);
            g_deaf.r10d0 = rd(base + 0x10D0u);
            g_deaf.active = true;
        }
        wr(base + 0x10D0u, 0x7F7F7F7Fu);
        field(base + 0x48030u, 0xFu, 0, 8u);
        field(base + 0x2A9518u, 1u, 8, 0);
        field(base + 0x2B9518u, 1u, 8, 0);
        field(base + 0x290090u, 0x7FFu, 16, 0x7FEu);
        field(base + 0x290090u, 0x7FFu, 0, 0x7FEu);
        field(base + 0x200308u, 0xFFu, 0, 156u);
        PHYDEV_LOG_IF(PHY_DBG_BAND, "rxDeaf done!");
        return;
    }
    if (g_deaf.active) {
        wr(base + 0x200308u, g_deaf.r200308);
        wr(base + 0x10D0u, g_deaf.r10d0);
        field(base + 0x48030u, 0xFu, 0, 8u);
        g_deaf.active = false;
    }
    field(base + 0x2A9518u, 1u, 8, 1);
    field(base + 0x2B9518u, 1u, 8, 1);
    const bool wide = (uint8_t)(in->phy_mode - 1u) > 1u;
    field(base + 0x290090u, 0x7FFu, 0, wide ? 1u : 4u);
    field(base + 0x290090u, 0x7FFu, 16, wide ? 0x32u : 0x24u);
    PHYDEV_LOG_IF(PHY_DBG_BAND, "rxDeaf cleared!");
}

/* ---- DC-notch compensation coefficients ------------------------------------------ */

constexpr uint32_t DCN_A = 2049u;
constexpr uint32_t DCN_B = 129u;

/* Table A: the first entries as measured, then falling as 1/k to 132 at
 * the last index. */
struct dcn_table_a {
    uint16_t v[DCN_A];
    constexpr dcn_table_a() : v{}
    {
        constexpr uint16_t head[9] = {4095, 4095, 2785, 1859, 1397, 1120, 937, 806, 708};
        for (uint32_t k = 0; k < 9; k++)
            v[k] = head[k];
        const double lo = 132.0, hi = 708.0;
        const double span = 1.0 / 8.0 - 1.0 / 2048.0;
        for (uint32_t k = 9; k < DCN_A; k++)
            v[k] = (uint16_t)(lo + (hi - lo) * (1.0 / k - 1.0 / 2048.0) / span + 0.5);
    }
};
/* Table B: 4095, 231, 166, then falling as 1/k from 150 to 137. */
struct dcn_table_b {
    uint16_t v[DCN_B];
    constexpr dcn_table_b() : v{}
    {
        v[0] = 4095, v[1] = 231, v[2] = 166;
        const double lo = 137.0, hi = 150.0;
        const double span = 1.0 / 3.0 - 1.0 / 128.0;
        for (uint32_t k = 3; k < DCN_B; k++)
            v[k] = (uint16_t)(lo + (hi - lo) * (1.0 / k - 1.0 / 128.0) / span + 0.5);
    }
};
constexpr dcn_table_a kDcnA{};
constexpr dcn_table_b kDcnB{};

constexpr uint32_t DCN_ADDR_POS = 0x100D68u;
constexpr uint32_t DCN_DATA = 0x100D90u;
constexpr uint32_t DCN_MEM_ADDRS = 8192u;

void dcn_word(uint32_t base, uint64_t w)
{
    wr(base + DCN_DATA, (uint32_t)w);
    wr(base + DCN_DATA, (uint32_t)(w >> 32));
}

/* ---- heavy clipping ----------------------------------------------------------------- */

constexpr uint32_t HC_BLOCK = 11840u;
constexpr uint32_t HC_PER_MCS = 11880u;
constexpr uint32_t HC_PKT_TYPE = 11882u;
constexpr uint32_t HC_NSS = 11884u;
constexpr uint32_t HC_CHAN_SEL = 11900u;
constexpr uint32_t HC_ENTRY[3] = {11904u, 11928u, 11952u};
constexpr uint32_t HC_MAX_MHZ = 4900u;
constexpr uint32_t HC_LUT_WORDS = 16u;

struct hc_state {
    bool built;
    uint32_t lut[HC_LUT_WORDS];
};
hc_state g_hc;

const uint8_t *band_rec(const phyInput *in) { return (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf); }

void build_hc_lut(uint32_t perMcs, uint32_t pktType, uint32_t nss)
{
    static const uint8_t kOrder[8] = {11, 15, 10, 14, 9, 13, 8, 12};
    for (uint32_t i = 0; i < HC_LUT_WORDS; i++) {
        uint32_t q = 8;
        for (uint32_t p = 0; p < 8; p++)
            if (kOrder[p] == i)
                q = p;
        uint32_t e = 0;
        for (uint32_t j = 0; j < 4; j++) {
            if (j == 0 || !((pktType >> j) & 1u)) {
                e |= ((perMcs >> q) & 1u) << j;
            } else if ((perMcs >> i) & 1u) {
                e |= (nss > 0 ? 1u : 0u) << j;
                e |= (nss > 1 ? 1u : 0u) << (4 + j);
            }
        }
        g_hc.lut[i] = e;
    }
    g_hc.built = true;
}

void config_heavy_clip(phyInput *in)
{
    PHYDEV_LOG("CFR: Enabled phyConfigHeavyClip_ravelx");
    const uint8_t *rec = band_rec(in);
    const bool from_board = rec != nullptr && phyInFreq1(in) <= HC_MAX_MHZ;
    const uint32_t perMcs = from_board ? phyRd16(rec + HC_PER_MCS) : 0u;
    const uint32_t pktType = from_board ? phyRd16(rec + HC_PKT_TYPE) : 0u;
    const uint32_t nss = from_board ? rec[HC_NSS] : 0u;
    PHYDEV_LOG("heavyClipPerMcs:%d, heavyClipEnablePktType:%d, heavyClipNssThreshold:%d", perMcs, pktType, nss);
    const uint32_t base = phyInBase(in);
    if (!g_hc.built)
        build_hc_lut(perMcs, pktType, nss);
    for (uint32_t i = 0; i < HC_LUT_WORDS; i++)
        wr(base + 0x1C31A0u + 4u * i, g_hc.lut[i]);
    uint32_t thr[4] = {0x22211000u, 0x222222u, 0x32211000u, 0x444433u};
    const uint32_t c = phyBwCodeToIdx(in->bwCode);
    if (from_board && c <= 1) {
        const uint32_t at[4] = {
            HC_BLOCK + 8u * c, HC_BLOCK + 8u * c + 4u, HC_BLOCK + 16u + 8u * c, HC_BLOCK + 16u + 8u * c + 4u};
        for (uint32_t w = 0; w < 4; w++)
            if (const uint32_t v = phyRd32(rec + at[w]))
                thr[w] = v;
    }
    const uint32_t win = phyGetPhyBase(in->phyId);
    for (uint32_t w = 0; w < 4; w++)
        wr(win + 0x2401B0u + 4u * w, thr[w]);
}

void per_packet_heavy_clip(phyInput *in, const uint8_t *a1)
{
    if (in->bandCode != 1)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t win = phyGetPhyBase(in->phyId);
    const uint32_t f = pri20(in);
    uint32_t words[6] = {0x20000u, 0xB0004u, 0x300018u, 0x890056u, 0xF400C2u, 0x112u};
    if (a1[1] != 0) {
        const uint8_t *rec = band_rec(in);
        /* The selector has two bits per 2.4 GHz channel from 2412 MHz; a
         * frequency below it has no bits and keeps the defaults. */
        if (rec != nullptr && (f == 2484u || f >= 2412u)) {
            const uint32_t shift = f == 2484u ? 26u : 2u * ((f - 2407u) / 5u) - 2u;
            if (shift < 32u) {
                const uint32_t sel = (phyRd32(rec + HC_CHAN_SEL) >> shift) & 3u;
                const uint32_t at = HC_ENTRY[sel <= 1 ? 0 : sel - 1];
                for (uint32_t w = 0; w < 6; w++)
                    words[w] = phyRd32(rec + at + 4u * w);
            }
        }
        wr(base + 0x1C3380u, rd(base + 0x1C3380u) | (1u << 8));
        wr(win + 0x240928u, 179u);
        for (uint32_t w = 0; w < 6; w++)
            wr(base + 0x1C3080u + 4u * w, words[w]);
    } else {
        wr(base + 0x1C3380u, rd(base + 0x1C3380u) & ~(1u << 8));
    }
    const uint32_t c = phyBwCodeToIdx(in->bwCode);
    if (c <= 1) {
        field(win + 0x290224u, 3u, 20, c);
        field(base + 0x1C2FA8u, 3u, 8, c);
    }
    const uint8_t *img = (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage);
    field(base + 0x1C2FC8u, 0xFu, 0, img != nullptr ? img[30] : 0u);
    field(win + 0x290238u, 0xFFFFu, 12, 0x11u);
    const uint32_t *filt = f == 2484u ? PHY_HC_FILT_2484 : PHY_HC_FILT_OTHER;
    for (uint32_t w = 0; w < PHY_HC_FILT_WORDS; w++)
        wr(base + 0x1C2FB0u + 4u * w, filt[w]);
}

/* ---- CFO correction ---------------------------------------------------------------------- */

uint32_t float_bits(double d)
{
    const float f = (float)d;
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

void progVsrcPpmFcFactor(uint32_t base, uint32_t fc)
{
    if (fc == 0) {
        PHYDEV_LOG("vsrc_ppm_fc_factor: no centre frequency, factor not programmed");
        return;
    }
    const uint32_t factor = (uint32_t)(((uint64_t)1 << 32) / fc);
    PHYDEV_LOG("vsrc_ppm_fc_factor(%uMHz) = %u", fc, factor);
    wr(base + 0x200AECu, factor);
}

/* ---- WSI ----------------------------------------------------------------------------------- */

void progWsiPerChain(uint32_t base, uint32_t chain, uint32_t mode)
{
    const uint32_t blk = base + 0x2A9490u + chain * 0x10000u;
    wr(blk, 0x100A723u);
    wr(blk + 0x88u, 0);
    wr(blk + 0xA8u, 1);
    busy_wait_us(100);
    wr(blk + 0x88u, 2047u);
    wr(blk + 0xA8u, 1);
    busy_wait_us(100);
    PHYDEV_LOG("rfa_test_reg = 0x%x", rd(base + 0x2D4004u));
    wr(blk + 0x100u, (mode << 13) + 0x8001u);
    wr(blk + 0x108u, (mode << 13) + 0x8002u);
    wr(blk + 0x110u, (mode << 13) + 0x8025u);
    wr(blk + 0x118u, (mode << 13) + 0x8801u);
    wr(blk, 0x100A623u);
}

/* ---- CFR/CIR capture ------------------------------------------------------------------------ */

constexpr uint32_t CAP_CTRL = 0x1288u;
constexpr uint32_t CAP_KEEP = 0x7Fu;

void cap_bit(uint32_t base, uint32_t b, uint32_t v)
{
    wr(base + CAP_CTRL, ((rd(base + CAP_CTRL) & ~(1u << b)) | ((v & 1u) << b)) & CAP_KEEP);
}

void cap_ini_write(uint32_t base, const uint8_t *a, bool enable)
{
    if (enable)
        cap_bit(base, 1, 1);
    cap_bit(base, 0, a[5]);
    cap_bit(base, 2, a[6]);
    cap_bit(base, 3, a[7]);
}

void cfr_ini(phyInput *in, const uint8_t *a)
{
    const uint32_t base = phyInBase(in);
    /* Bytes 6 and 7: 1 enables, 2 restores the CFR and CIR INI. */
    for (uint32_t at : {6u, 7u}) {
        if (a[at] == 1) {
            cap_ini_write(base, a, true);
            PHYDEV_LOG("Enable CFR ini programming phyId=%d", in->phyId);
        } else if (a[at] == 2) {
            cap_ini_write(base, a, false);
            PHYDEV_LOG("Restoring Enable CFR ini programed phyId=%d", in->phyId);
        }
    }
    if (a[8] != 0) {
        cap_bit(base, 2, a[6]);
        cap_bit(base, 1, 1);
    }
    if (a[9] != 0)
        cap_bit(base, 3, a[7]);
}

void capture_config(uint32_t base, const uint8_t *a)
{
    if (a[4] & 1u) {
        cap_bit(base, 6, a[10]);
        cap_bit(base, 5, a[11]);
        cap_bit(base, 4, 1);
        cap_bit(base, 0, 1);
    } else {
        cap_bit(base, 4, 0);
    }
}

}  // namespace

int32_t calcCfoCorrFrac(uint32_t bwCode, double fcPri20, double fc, uint32_t in160, uint32_t sec80)
{
    if (fcPri20 == 0.0) {
        PHYDEV_LOG("calcCfoCorrFrac: no primary 20 MHz frequency, fraction 0");
        return 0;
    }
    double shift = 0.0, frac;
    if (bwCode > 2) {
        const bool above = fcPri20 - fc > 0.0;
        const double wide = bwCode == 7 ? 45.0 : 40.0;
        if (in160)
            shift = above ? wide : -40.0;
        else if (sec80)
            shift = above ? -40.0 : wide;
        frac = ((fc + shift) / fcPri20 - 1.0) * 2048.0;
    } else {
        frac = (fcPri20 - fc) / fcPri20 * -2048.0;
    }
    /* The binary record carries the four values as single-precision bits;
     * the print formats the doubles. */
    WLAN_LOG(PHYDEV_LOG_MODULE,
             PHYDEV_LOG_LEVEL,
             "fc=%f fcPri20=%f shft_pri80in160=%f cfoCorrFracFloat=%f",
             float_bits(fc),
             float_bits(fcPri20),
             float_bits(shift),
             float_bits(frac));
    if (phyDbgPrintHook != 0)
        phyDbgPrint("%s/%d: fc=%f fcPri20=%f shft_pri80in160=%f cfoCorrFracFloat=%f",
                    __func__,
                    __LINE__,
                    fc,
                    fcPri20,
                    shift,
                    frac);
    return (int32_t)std::lround(frac);
}

uint32_t phyRxCfgOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    if (in == nullptr)
        return 1;
    const uint32_t base = phyInBase(in);
    const uint8_t *a = static_cast<const uint8_t *>(a1);
    switch (code) {
    case 26:
        for (uint32_t i = 0; i < 5; i++)
            busy_wait_us(1);
        return 1;
    case 109: phyWsiConfig(in); return 1;
    case 150: config_heavy_clip(in); return 1;
    default: break;
    }
    if (a == nullptr)
        return 1;
    switch (code) {
    case 140: spectral_rw(base, a, static_cast<uint8_t *>(a2)); return 1;
    case 138: spectral_enable(base, a); return 1;
    case 120: rx_deaf(in, base, a[0] != 0); return 1;
    case 133: per_packet_heavy_clip(in, a); return 1;
    case 152: cfr_ini(in, a); return 1;
    case 151: capture_config(base, a); return 1;
    default: return 1;
    }
}

void InitDCNCompCoeffMem(phyInput *in)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t c = phyBwCodeToIdx(in->bwCode);
    const uint16_t *table;
    uint32_t D, N, s, F;
    if (c == 1) {
        table = kDcnA.v, D = 2, N = 256, s = 2, F = 4;
        PHYDEV_LOG("DCN_COMP_BWOSR : 40MOSR3");
    } else if (c == 0 && get(base + 0x48000u, 0x7u, 5) == 2u) {
        table = kDcnA.v, D = 3, N = 256, s = 3, F = 4;
        PHYDEV_LOG("DCN_COMP_BWOSR : 20MOSR6");
    } else if (c == 0) {
        table = kDcnB.v, D = 4, N = 128, s = 0, F = 3;
        PHYDEV_LOG("DCN_COMP_BWOSR : 20MOSR3");
    } else {
        /* 256 entries at a step of 16 lie past the coefficient table: the
         * wider classes have no DC-notch coefficients. */
        PHYDEV_LOG("DCN_COMP_BWOSR : bandwidth class %d has no coefficients, DC notch memory not programmed", c);
        return;
    }
    PHYDEV_LOG_IF(
        PHY_DBG_PARAM, "pri_20_location=%d, sbw=%d, decimation_factor = %d, phyBase=0x%x", in->dynPriChn, c, D, base);
    for (uint32_t sh : {10u, 2u, 6u})
        field(base + 0x2001F8u, 0xFu, sh, F);
    for (uint32_t sh : {1u, 5u, 9u})
        field(base + 0x200200u, 0xFu, sh, F);
    field(base + 0x100D70u, 3u, 0, 2u);
    wr(base + 0x48000u, rd(base + 0x48000u) | (1u << 10));
    wr(base + DCN_ADDR_POS, 0);
    PHYDEV_LOG("r_mem_addr_pos = 0x%x", 0u);
    uint64_t w = 0;
    for (uint32_t k = 0; k < N; k++) {
        const uint32_t lane = k % 4u;
        w = (w & ~(0xFFFFull << (16 * lane))) | ((uint64_t)table[k << s] << (16 * lane));
        if (lane == 3)
            dcn_word(base, w);
    }
    wr(base + DCN_ADDR_POS, DCN_MEM_ADDRS - 4u * N);
    PHYDEV_LOG("old r_mem_addr_neg = 0x%x", DCN_MEM_ADDRS - 2u * N);
    PHYDEV_LOG("new r_mem_addr_neg = 0x%x", DCN_MEM_ADDRS - 4u * N);
    w = 0;
    for (uint32_t k = N; k >= 1; k--) {
        const uint32_t lane = k % 4u;
        w = (w & ~(0xFFFFull << (16 * lane))) | ((uint64_t)table[k << s] << (16 * lane));
        if (lane == 1)
            dcn_word(base, w);
    }
    wr(base + 0x48000u, rd(base + 0x48000u) & ~(1u << 10));
}

uint16_t phyDcnCoeff(uint32_t table, uint32_t k)
{
    if (table == 0)
        return k < DCN_A ? kDcnA.v[k] : 0u;
    return k < DCN_B ? kDcnB.v[k] : 0u;
}

void initCfoCsr(phyInput *in)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    wr(base + 0x200360u, rd(base + 0x200360u) & ~(1u | (0xFFFu << 13)));
    int32_t pri = 0, sec = 0, in160 = 0;
    const double fp = pri20(in), fc = phyInFreq1(in);
    if (in->bwCode != 0) {
        wr(base + 0x200360u, rd(base + 0x200360u) | 1u);
        pri = calcCfoCorrFrac(in->bwCode, fp, fc, 0, 0);
        field(base + 0x200360u, 0xFFFu, 13, (uint32_t)pri);
        if (in->bwCode == 3 || in->bwCode == 4 || in->bwCode == 7) {
            sec = calcCfoCorrFrac(in->bwCode, fp, fc, 0, 1);
            in160 = calcCfoCorrFrac(in->bwCode, fp, fc, 1, 0);
        }
    }
    PHYDEV_LOG("cfoCorrFracPri80=%hhd cfoCorrFracSec80=%hhd cfoCorrFrac_80in160=%hhd", pri, sec, in160);
    progVsrcPpmFcFactor(base, phyInFreq1(in));
    wr(base + 0x100A10u, rd(base + 0x100A10u) & ~((0x3FFu << 16) | 0xFFFFu));
}

void phyWsiConfig(phyInput *in)
{
    if (in == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t ext = phyInBaseExt(in);
    for (uint32_t c = 0; c < 2; c++)
        progWsiPerChain(base, c, c);
    if (ext != 0)
        for (uint32_t c = 0; c < 2; c++)
            progWsiPerChain(ext, c, c + 2);
}

void phydev_rxcfg_forget(void)
{
    g_deaf = deaf_state{};
    g_hc = hc_state{};
}
