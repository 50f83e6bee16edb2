/*
 * The smaller calibration state machines: baseband filter bandwidth,
 * power detector, IM2 and PA droop.  Each runs one chip-layer calibration
 * routine (phyPdlCalRun) for PHY 0 without the cal DB: the filter member
 * reports the AND of its transmit and receive runs, the power detector
 * always succeeds and keeps a validity flag per band class, IM2 runs only
 * for 2.4 GHz phy modes, and PA droop runs unless the reset path's
 * calibration flags say it is done.
 *
 * Every member copies the PHY input record on entry and puts it back
 * before it returns, so what a calibration writes into it lasts only for
 * that calibration.  All run on the calibration driver's thread.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_calsm_adc.h"

struct phyrf_phy_ctx;

#define PHYRF_CAL_KIND_IM2 8u
#define PHYRF_CAL_KIND_TXBBF 10u
#define PHYRF_CAL_KIND_RXBBF 11u
#define PHYRF_CAL_KIND_PKDET 12u
#define PHYRF_CAL_KIND_PDC 13u
#define PHYRF_PADROOP_INPUT_BYTES 128u
/* Bit of the reset path's flags word that says the PA droop is done. */
#define PHYRF_PADROOP_DONE_FLAG (1u << 1)
/* Band classes of the power detector's validity: 5/6 GHz modes, others. */
#define PHYRF_PDET_CLASS_5G6G 0u
#define PHYRF_PDET_CLASS_2G 1u

uint32_t phyrf_calsm_BwFilterStandalone(phyrf_phy_ctx *phy);
uint32_t phyrf_calsm_PdetStandalone(phyrf_phy_ctx *phy);
uint32_t phyrf_calsm_Im2Standalone(phyrf_phy_ctx *phy);
uint32_t phyrf_calsm_PadroopStandalone(phyrf_phy_ctx *phy);

/* The PA droop routine's input for a transmit chain mask. */
void phyrf_calsm_PadroopInput(uint8_t in[PHYRF_PADROOP_INPUT_BYTES], uint32_t tx_mask);

/* The power detector's validity of a band class (1 until a run finds a
 * chain of the receive mask with its detector disabled). */
uint8_t phyrf_calsm_PdetValid(uint32_t band_class);
/* Whether chain's power detector is enabled in a band class (the board's
 * per-chain setting; enabled until set). */
void phyrf_calsm_PdetSetChainEnable(uint32_t band_class, uint32_t chain, uint8_t on);
/* Back to the start state: both classes valid, every chain enabled. */
void phyrf_calsm_misc_reset(void);
