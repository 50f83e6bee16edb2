/*
 * The transceiver's crystal calibration sub-component: the two capacitor
 * trims of the crystal (CAPIN 0..895, CAPOUT 0..511), the calibration
 * measurement and its status, and the frequency-offset correction of long
 * frames, which turns an offset in half-ppm units into trim steps.
 *
 * Reached through the transceiver's crystal commands (0x10A00 ...); the
 * operations run on the caller's thread and take no lock.  The trims are
 * kept per PHY in hcaXtalCapIn / hcaXtalCapOut by their callers.
 */
#pragma once

#include <cstdint>

#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/phyrf_ctx.h"

/* Trims before the board data is read. */
#define HCA_XTAL_CAPIN_DEFAULT 639u
#define HCA_XTAL_CAPOUT_DEFAULT 255u
#define HCA_XTAL_CAPIN_MAX 895u
#define HCA_XTAL_CAPOUT_MAX 511u
/* The floor CAPIN falls to when a slowing correction has no CAPOUT left. */
#define HCA_XTAL_CAPIN_FLOOR 230u
/* The CAPIN at which a speeding correction starts moving CAPOUT. */
#define HCA_XTAL_CAPIN_KNEE 384u
/* The calibration mode whose gain index the configured one replaces. */
#define HCA_XTAL_MODE_CFG_GAIN 0x81u
/* The settle time after a trim write, microseconds. */
#define HCA_XTAL_SETTLE_US 200u

/* The trims of each PHY (the callers' arrays). */
extern uint16_t hcaXtalCapIn[PHYRF_MAX_PHYS];
extern uint16_t hcaXtalCapOut[PHYRF_MAX_PHYS];

/* Platform configuration of the correction: the step index (taken modulo
 * the step table's length), the largest correction per update of each
 * PHY (half-ppm units) and the gain index that replaces the caller's in
 * calibration mode 0x81 when non-zero. */
struct hcaXtalConfig {
    uint32_t stepIndex;
    uint16_t maxCorrection[PHYRF_MAX_PHYS];
    uint16_t calGainIdx;
};
hcaXtalConfig *hcaXtalConfigGet(void);
/* The time of the last trim update of a PHY, microseconds (0 before any). */
uint64_t hcaXtalLastUpdateUs(uint32_t phy_id);
/* Restores the trims, the configuration and the update times to their
 * start values. */
void hcaXtalReset(void);

class HcaHwComponentTrx_xtalCal : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_xtalCal final : public HcaHwComponentTrx_xtalCal, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    /* Writes the PHY's trims from the per-PHY arrays: 0 when the crystal
     * locked on them, 1 when it did not (or nothing was written). */
    uint32_t WriteTrims(phyrf_phy_ctx *h, const uint16_t *cap_in, const uint16_t *cap_out, uint8_t mode);
    uint32_t ReadTrims(phyrf_phy_ctx *h, uint16_t *cap_in, uint16_t *cap_out);
    uint32_t RunXtalCal(phyrf_phy_ctx *h, uint8_t mode, uint16_t gain_idx);
    int32_t AdjustXtalForLongPkt(phyrf_phy_ctx *h, int32_t offset_half_ppm);
    uint32_t XtalCalStatus(phyrf_phy_ctx *h);
};

/* Command entries of the sub-component that the factory test and the
 * offset workaround use (the trim read and write and the calibration run
 * are hcaTrxCmd_10A00 .. 10A02 of hca_HwComponent_api.h). */
/* The corrected part of offset (half-ppm units, signed) after the trims
 * moved towards it (command 0x10A03). */
int32_t xtalCal_AdjustXtalForLongPkt(phyrf_phy_ctx *h, int32_t offset_half_ppm);
/* The crystal calibration's status byte, 0 for a PHY other than 0
 * (command 0x10A04). */
uint32_t xtalCal_Status(phyrf_phy_ctx *h);
