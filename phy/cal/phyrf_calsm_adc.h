/*
 * The ADC and DAC calibration state machines: each asks the cal DB what
 * the current channel needs (measure and save, restore, or disable), runs
 * the chip layer's calibration routine (phyPdlCalRun, kinds 7 and 9) and
 * copies each chain's result between its save buffer and the chain's cal
 * DB entry.  Both run only for PHY 0 on a 5/6 GHz phy mode.
 *
 * The PHY input record is copied on entry and put back on every exit
 * past the PHY check, so what a calibration writes into it lasts only for
 * that calibration.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* The current channel as the calibrations read it. */
struct phyrf_calsm_chan {
    uint16_t mhz;
    uint16_t freq1;
    uint8_t phy_mode;
    uint8_t cur_tbl_idx;
    uint8_t force; /* 1: calibrate whatever the cal DB says */
};
extern phyrf_calsm_chan g_phyrf_calsm_chan;
/* The calling context of the running calibration (PHY 0). */
extern uint8_t g_phyrf_cal_context;

#define PHYRF_CAL_CTX_FORCE_MEASURE 4u
#define PHYRF_CAL_SAVE 16u
#define PHYRF_CAL_RESTORE 2u
#define PHYRF_CAL_KIND_ADC 7u
#define PHYRF_CAL_KIND_DAC 9u
/* The ADC save buffer: array a (Radix_out, cdac_1l, cdac_1s, Ra_gain) of
 * chain c, register j at byte a * 16 + c * 8 + j * 2. */
#define PHYRF_ADC_SAVE_BYTES 66u
#define PHYRF_DAC_CHAIN_BYTES 64u
/* The chip layer's calibration hold entry, set (1) and released (0) after
 * a run that did not measure while the cal DB is in use. */
#define PHYRF_CALSM_HOLD_ENTRY 300u

/* The save buffers the chip layer's routines fill and read. */
uint8_t *phyrf_calsm_AdcSaveBuf(void);
uint8_t *phyrf_calsm_DacSaveBuf(void);

/* The calibration timing record of PHY 0: the microseconds of the last
 * measurement and save of RX DC offset (words 0, 1), ADC (2, 3), DAC
 * (4, 5) and the combined calibration (6, 7). */
#define PHYRF_CALSM_TIMING_WORDS 10u
enum : uint32_t {
    PHYRF_CALSM_T_RXDCO_MEAS = 0,
    PHYRF_CALSM_T_RXDCO_SAVE = 1,
    PHYRF_CALSM_T_ADC_MEAS = 2,
    PHYRF_CALSM_T_ADC_SAVE = 3,
    PHYRF_CALSM_T_DAC_MEAS = 4,
    PHYRF_CALSM_T_DAC_SAVE = 5,
    PHYRF_CALSM_T_COMB_MEAS = 6,
    PHYRF_CALSM_T_COMB_SAVE = 7,
};
const uint32_t *phyrf_calsm_Timing(void);
/* Stores the microseconds since t0 (the clock's low 32 bits) in word w. */
void phyrf_calsm_TimingSet(uint32_t w, uint32_t t0);
uint32_t phyrf_calsm_Now(void);

/* The PHY input record of a calibration on phy: the chip layer's shared
 * one, whose register bases are logged when they are not the handle's. */
struct phyInput;
phyInput *phyrf_calsm_PhyInput(phyrf_phy_ctx *phy);

uint32_t phyrf_calsm_AdcStandalone(phyrf_phy_ctx *phy, uint32_t calType);
uint32_t phyrf_calsm_DacStandalone(phyrf_phy_ctx *phy, uint32_t calType);
/* Clears the DAC band latch and the buffers (tests). */
void phyrf_calsm_adc_reset(void);
