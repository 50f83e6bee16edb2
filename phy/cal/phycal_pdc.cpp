/*
 * PA droop compensation commands (calibration kind 13): the board data's
 * enable, and the disable, enable, save and restore of the per-chain PDC
 * result registers.  The measurement run that fits new coefficients is
 * not part of this build: a run request leaves the correction off and
 * answers failure.
 */
#include "phy/phycal.h"
#include "phy/phydev_log.h"

#define PDC_LOG_IF(fmt, ...) PHYDEV_LOG_IF(PHYCAL_DBG_PDC, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t PDC_OFF = 0x290180u, PDC_ON = 0x2900fcu;
constexpr uint32_t RESULT_FIRST = 0x2a0108u, RESULT_WORDS = 38u, CHAIN_STEP = 0x10000u;
constexpr uint32_t BDF_PDC_ENABLE_AT = 128u;
constexpr uint32_t IN_CHAIN = 80u, IN_RESTORE_SRC = 76u, SAVE_DST_AT = 8u;

uint32_t pdc_disable(uint32_t base)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_disable");
    if (base != 0) {
        cal_set(base + PDC_OFF, 1u);
        cal_clr(base + PDC_ON, 1u);
    }
    return 1;
}

uint32_t pdc_enable(uint32_t base, const uint8_t *c)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_enable");
    if (base == 0)
        return 1;
    cal_clr(base + PDC_OFF, 1u | 1u << 8 | 1u << 16 | 1u << 17);
    cal_wr(base + 0x290198u, 40u * phyRd16(c + 86));
    cal_wr(base + 0x290188u, 40u * phyRd16(c + 88));
    cal_wr(base + 0x29018cu, 40u * phyRd16(c + 90));
    cal_wr(base + 0x290190u, 0xffffffffu);
    cal_set(base + PDC_ON, 1u);
    if ((c[104] & 1u) != 0) {
        cal_wr(base + 0x1c80u, (uint32_t)((c[104] >> 1) & 0x1Fu) << 8 | (uint32_t)c[105] << 16 | 1u);
        cal_wr(base + 0x1c84u, phyRd16(c + 106));
    }
    return 1;
}

/* The 38 result words of the chain in byte 80 (chains 0 and 1). */
uint32_t result_at(uint32_t base, const uint8_t *c, uint32_t w)
{
    return base + RESULT_FIRST + (c[IN_CHAIN] & 1u) * CHAIN_STEP + 4 * w;
}

uint32_t pdc_save(uint32_t base, const uint8_t *c, const uint8_t *third)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_save");
    uint8_t *dst = third != nullptr ? (uint8_t *)(uintptr_t)phyRd32(third + SAVE_DST_AT) : nullptr;
    if (dst == nullptr || base == 0)
        return 0;
    for (uint32_t w = 0; w < RESULT_WORDS; w++)
        phyWr32(dst + 4 * w, cal_rd(result_at(base, c, w)));
    return 1;
}

uint32_t pdc_restore(uint32_t base, const uint8_t *c)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_restore");
    const uint8_t *src = (const uint8_t *)(uintptr_t)phyRd32(c + IN_RESTORE_SRC);
    if (src == nullptr || base == 0)
        return 0;
    for (uint32_t w = 0; w < RESULT_WORDS; w++)
        cal_wr(result_at(base, c, w), phyRd32(src + 4 * w));
    return 1;
}

}  // namespace

uint32_t phyPDCCal_ravelx(phyInput *in, uint8_t *calInput, uint8_t *third)
{
    if (in == nullptr || calInput == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const uint8_t *bdf = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    if (bdf != nullptr && bdf[BDF_PDC_ENABLE_AT] == 0) {
        PDC_LOG_IF("PDCCaL:phyPDCCal_ravelx BDF disabled");
        return pdc_disable(base);
    }
    const uint32_t id = calInput[0];
    uint32_t rc = 0;
    switch (phyCalCmdOf(id)) {
    case PHYCAL_RESTORE:
        PDC_LOG_IF("Z9_PDC: CAL_RESTORE");
        rc = pdc_restore(base, calInput);
        break;
    case PHYCAL_ENABLE:
        PDC_LOG_IF("Z9_PDC: CAL_ENABLE");
        rc = pdc_enable(base, calInput);
        break;
    case PHYCAL_DISABLE:
        PDC_LOG_IF("Z9_PDC: CAL_DISABLE");
        rc = pdc_disable(base);
        break;
    case PHYCAL_SAVE:
        PDC_LOG_IF("Z9_PDC: CAL_SAVE");
        rc = pdc_save(base, calInput, third);
        break;
    default:
        PDC_LOG_IF("Z9_PDC: CAL_DOCAL");
        (void)pdc_disable(base);
        rc = 0;
        break;
    }
    PHYDEV_LOG("RDL_CAL_FUNC: func=phyPDCCal_ravelx calCmdId=0x%x RC=0x%x\n", id, rc);
    return rc;
}
