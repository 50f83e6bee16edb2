/*
 * Spur mitigation: the receive notches (spur, DC and aggregate, on the data
 * and detection paths of both chains) from the PHY/RF layer's spur record,
 * the spur tone index, and the board's 20 MHz special case at 2447 and
 * 2452 MHz.
 */
#include <cstdint>

#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phydev_spur.h"

namespace {

constexpr uint32_t PHY_DBG_SPUR = 1u << 18;
constexpr uint32_t CHAIN_WIN = 0x200000u, CHAIN_STEP = 0x1000u;
constexpr uint32_t NOTCH_CNTL = 0x2001F8u;
constexpr uint32_t DEMF = 0x100000u;
constexpr uint32_t AMP_CFG_OFFSET = 678u;
constexpr uint32_t DEF_DC = 1024u, DEF_AGG = 1075u, DEF_SPUR = 1024u;
constexpr int64_t SUBCARRIER_HZ = 78125;

struct notch_path {
    uint32_t dc, agg, spur, ctrl_l, ctrl_u;
};
constexpr notch_path kData{0xC040u, 0xC048u, 0xC030u, 0xC010u, 0xC014u};
constexpr notch_path kDet{0xC078u, 0xC080u, 0xC068u, 0xC058u, 0xC05Cu};

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t lo, uint32_t width, uint32_t v)
{
    const uint32_t m = ((1u << width) - 1u) << lo;
    wr(a, (rd(a) & ~m) | ((v << lo) & m));
}
void notch_mode(uint32_t base, uint32_t hi, uint32_t lo)
{
    field(base + NOTCH_CNTL, 10, 4, hi);
    field(base + NOTCH_CNTL, 2, 4, lo);
}

}  // namespace

uint32_t phySpurToneIndex(int32_t spurOffset_Mhz_x10)
{
    /* In 64 bits: board offsets reach 159.5 MHz, past 32-bit hertz. */
    const int64_t x = (int64_t)spurOffset_Mhz_x10 * 100000;
    if (x >= 0)
        return (uint32_t)((2 * x + SUBCARRIER_HZ) / (2 * SUBCARRIER_HZ));
    return (uint32_t)(0x10000 - (SUBCARRIER_HZ - 2 * x) / (2 * SUBCARRIER_HZ));
}

void phySpurNotchProgram(const uint32_t *coeff, uint32_t chainBase, uint32_t detPath, uint32_t phyBase)
{
    const notch_path &p = detPath ? kDet : kData;
    if (coeff != nullptr) {
        wr(chainBase + p.dc, coeff[0]);
        wr(chainBase + p.agg, coeff[1]);
        wr(chainBase + p.spur, coeff[2]);
        wr(chainBase + p.ctrl_l, coeff[3]);
        field(chainBase + p.ctrl_u, 0, 2, 1);
        if (detPath)
            notch_mode(phyBase, 3, 3);
        else
            notch_mode(phyBase, 4, 4);
        return;
    }
    wr(chainBase + p.dc, DEF_DC);
    wr(chainBase + p.agg, DEF_AGG);
    wr(chainBase + p.spur, DEF_SPUR);
    wr(chainBase + p.ctrl_l, 0);
    field(chainBase + p.ctrl_u, 0, 2, 0);
}

void phySpurToneProgram(uint32_t enable, int32_t spurOffset_Mhz_x10, uint32_t bwCode, uint32_t demfBase)
{
    const uint32_t tone = enable ? phySpurToneIndex(spurOffset_Mhz_x10) : 0x8000u;
    PHYDEV_LOG_IF(PHY_DBG_SPUR,
                  "spur_tone_index 0x%x, d'%d spurOffset_Mhz_x10 %d sbwCode %d demfBase 0x%x",
                  tone,
                  tone,
                  spurOffset_Mhz_x10,
                  bwCode,
                  demfBase);
    const uint32_t word = (tone & 0xFFFFu) | 0x80000000u;
    wr(demfBase + 0xB50u, word);
    PHYDEV_LOG_IF(PHY_DBG_SPUR, "write %d of %d fullAddr 0x%x reg32 0x%x", 1, 1, demfBase + 0xB50u, word);
    field(demfBase + 0xB38u, 0, 1, enable ? 1u : 0u);
    wr(demfBase + 0xB48u, (rd(demfBase + 0xB48u) & ~((1u << 8) | 1u)) | (enable ? 1u << 8 : 0u));
    wr(demfBase + 0xB78u, 0);
    field(demfBase + 0xB40u, 0, 1, 0);
}

uint32_t phySpurMitigation_ravelx(phyInput *in, const uint8_t *cfg)
{
    if (in == nullptr || cfg == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const uint8_t *image = (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage);
    const bool special = image != nullptr && (image[AMP_CFG_OFFSET] & 2u);
    const uint32_t mask = cfg[196] & 3u, det = cfg[200] & 1u;
    const int32_t offset = (int32_t)phyRd32(cfg + 204);
    uint32_t coeff[4];
    for (uint32_t i = 0; i < 4; i++)
        coeff[i] = phyRd32(cfg + 220 + 4 * i);
    PHYDEV_LOG_IF(PHY_DBG_SPUR,
                  "spurNotchChainMask %d isDetPath %d enable_spmt_che/bw/ptc %d/%d/%d phyId %d",
                  mask,
                  det,
                  1,
                  0,
                  0,
                  in->phyId);
    if (mask == 0)
        PHYDEV_LOG("spurNotchChainMask is 0 for now.");
    const bool enable = coeff[2] != 0;
    if (!enable)
        PHYDEV_LOG_IF(PHY_DBG_SPUR, "Using default coeff and spur notch is OFF");
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t cb = base + CHAIN_WIN + c * CHAIN_STEP;
        phySpurNotchProgram(enable ? coeff : nullptr, cb, det, base);
        phySpurNotchProgram(nullptr, cb, det ^ 1u, base);
    }
    if (enable)
        PHYDEV_LOG_IF(PHY_DBG_SPUR, "spurCoeff : %u, %u, %u, %u", coeff[0], coeff[1], coeff[2], coeff[3]);
    phySpurToneProgram(enable ? 1u : 0u, offset, in->bwCode, base + DEMF);
    if (special && in->bwCode == 0) {
        notch_mode(base, 4, 4);
        wr(base + 0x1CB8u, 10);
        wr(base + 0x1200u, rd(base + 0x1200u) | 2u);
        wr(base + 0x1220u, 0);
        const uint32_t f = phyInFreq1(in);
        if (f == 2447 || f == 2452) {
            if (in->rxChMask == 1) {
                notch_mode(base, 4, 5);
                wr(base + 0x1CB8u, 10);
                PHYDEV_LOG("=================================ALPHA_SPUR1= 0x4======================================");
                PHYDEV_LOG("phyInput->rxChMask = 1 phyInput->band_center_freq1 = %d", f);
                field(base + 0x2003E0u, 23, 8, 0xF8u);
                field(base + 0x2003ECu, 0, 8, 0x28u);
                field(base + 0x2003E8u, 0, 9, 8u);
                const uint32_t cb = base + CHAIN_WIN;
                PHYDEV_LOG("WFAX_RXTD_CHN_DC_NOTCH_CORR_COEFF_L_B0 = 0x%lx", rd(cb + kData.dc));
                PHYDEV_LOG("WFAX_RXTD_CHN_NOTCH_AGG_CORR_COEFF_L_B0 = 0x%lx", rd(cb + kData.agg));
                PHYDEV_LOG("WFAX_RXTD_CHN_SPUR1_NOTCH_CORR_COEFF_L_B0 = 0x%lx", rd(cb + kData.spur));
                PHYDEV_LOG("WFAX_RXTD_CHN_SPUR_NOTCH_PRI_CTRL1_0_L_B0 = 0x%lx", rd(cb + kData.ctrl_l));
                PHYDEV_LOG("WFAX_RXTD_CHN_SPUR_NOTCH_PRI_CTRL1_0_U_B0 = 0x%lx", rd(cb + kData.ctrl_u));
                PHYDEV_LOG("=================================ALPHA_SPUR1= 0x4======================================");
            } else {
                notch_mode(base, 4, 4);
                field(base + 0x2003E0u, 23, 8, 0xF8u);
                field(base + 0x2003ECu, 0, 8, in->rxChMask == 3 ? 0x20u : 0x28u);
                field(base + 0x2003E8u, 0, 9, in->rxChMask == 3 ? 4u : 8u);
                wr(base + 0x1CB8u, 4);
                if (in->rxChMask == 3)
                    PHYDEV_LOG("phyInput->rxChMask = 3 phyInput->band_center_freq1 = %d", f);
            }
        } else {
            notch_mode(base, 4, 4);
            wr(base + 0x1CB8u, 4);
        }
    }
    PHYDEV_LOG("WFAX_RXTD_NOTCH_CNTL_1_L = 0x%lx", rd(base + NOTCH_CNTL));
    return 1;
}

uint32_t phySpurOp(uint32_t code, phyInput *in, void *a1, void *)
{
    if (code == 157)
        return phySpurMitigation_ravelx(in, (const uint8_t *)a1);
    return 1;
}
