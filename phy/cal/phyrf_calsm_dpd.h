/*
 * The two DPD calibration state machines of the transceiver (memoryless
 * and memory DPD).  Neither trains: each decides whether DPD may and
 * should run on the current channel, prepares the calibration channel and
 * asks the PAPRD object to start its training timer (0x11259).  Every
 * refusal is logged and answered 1, like a run, so that the calibration
 * driver never counts it as a failed calibration.  They run on the
 * calibration driver's thread and take no lock.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* The firmware mode in which no DPD runs from these members. */
#define PHYRF_DPD_FW_MODE_NO_DPD 5u
/* The DPD start delay: factory test, mission mode (milliseconds). */
#define PHYRF_DPD_PERIOD_FTM_MS 25u
#define PHYRF_DPD_PERIOD_MS 300u

/* The DPD configuration: bit 4 of word 0 enables memory DPD for the PHY,
 * bit 0 of byte 3 selects the configured start delay at byte 38. */
struct phyrf_dpd_config {
    uint32_t word0;
    uint8_t byte3;
    uint16_t period_ms;
};
phyrf_dpd_config *phyrf_dpd_config_get(void);

/* True when the current channel's span (its edges by phy mode) stays
 * clear of the range the transceiver excludes from DPD. */
bool phyrf_calsm_DpdFreqAllowed(phyrf_phy_ctx *phy);
uint32_t phyrf_calsm_DpdMemoryLessStandalone(phyrf_phy_ctx *phy);
uint32_t phyrf_calsm_DpdMemoryStandalone(phyrf_phy_ctx *phy);
