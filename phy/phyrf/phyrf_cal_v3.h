/*
 * Calibration control: the alternate calibration table index of the
 * reset state, the channel class the calibration database's lookup takes
 * as its bandwidth index, and the calibration-request flag.
 *
 * Runs on the WLAN thread that owns the reset; the channel class reads the
 * reset state under the PHY/RF calibration mutex and answers
 * PHYRF_CAL_CLASS_CHANGED when the channel changed meanwhile.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* The table index is phyrf_cal_DetermineAltTblIdx (phyrf_reset.h). */

#define PHYRF_CAL_CLASS_CHANGED 255u
/* The bandwidth index (0 to 5) of the current channel. */
uint32_t phyrf_cal_GetChanClass(phyrf_phy_ctx *chanCtx);
/* The 64-bit phy mode mask of class 1. */
extern uint64_t phyrf_cal_class1ModeMask;

/* Set by phyrf_cal_SetPending, the table index choice and the database's
 * queries; the DPD calibration runs only while it is set. */
extern uint8_t phyrf_cal_requestPending;

/* 1 when the board data enables calibration on the current channel's
 * band (2.4 GHz section byte 78, 5 and 6 GHz sections byte 118) and the
 * calibration-disable byte is 0. */
uint32_t phyrf_cal_IsCalAllowed(phyrf_phy_ctx *chanCtx);
#define PHYRF_BDF_CAL_ENABLE_2G 78u
#define PHYRF_BDF_CAL_ENABLE_5G6G 118u
/* Non-zero: no calibration runs (the PHY debug commands set it). */
extern uint8_t phyrf_cal_disableByte;
