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

#include "platform/cmnos/cmnos_timer.h"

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

/* ---- temperature recalibration ---- */
#define PHYRF_TEMP_INVALID 255u
#define PHYRF_TEMP_RECAL_PERIOD_US 30000000u
#define PHYRF_BDF_HYSTERESIS_2G 79u
#define PHYRF_BDF_HYSTERESIS_5G6G 119u
/* The WAL's side of a temperature recalibration: the pdev of a PHY (null
 * when the PHY serves none), pausing and resuming its transmission and the
 * device reset request (type, flags, reason). */
struct phyrf_cal_temp_ops {
    void *(*pdev_of)(uint32_t phy_id);
    void (*pause_tx)(void *pdev);
    void (*resume_tx)(void *pdev);
    uint32_t (*reset)(void *pdev, uint32_t type, uint32_t flags, uint32_t reason);
};
/* Returns the operations registered before; null: no recalibration. */
const phyrf_cal_temp_ops *phyrf_cal_temp_ops_register(const phyrf_cal_temp_ops *ops);
#define PHYRF_CAL_RESET_TYPE 2u
#define PHYRF_CAL_RESET_FLAGS 8u
#define PHYRF_CAL_RESET_REASON 86u
/* The PHY's temperature (degrees Celsius), PHYRF_TEMP_INVALID without a
 * valid reading. */
uint32_t phyrf_GetCurTemperature(phyrf_phy_ctx *chanCtx);
/* The temperature of the last calibration (without a database the
 * cached one). */
extern uint8_t phyrf_cal_cachedTemperature;
/* 1 when the temperature moved by at least the board's hysteresis of the
 * band since the last calibration; 0 for an invalid reading. */
uint32_t phyrf_caldb_NeedTempRecal(phyrf_phy_ctx *chanCtx);
/* Keeps the current temperature as the calibration's (not an invalid
 * reading). */
void phyrf_caldb_StoreTemperature(phyrf_phy_ctx *chanCtx);
/* The periodic timer's expiry (argument: the PHY id). */
void phyrf_cal_TempRecalTimer(cmnos_timer *timer, uint32_t phyId);
/* The test at reset: the temperature-check byte and the recalibration
 * counter. */
void phyrf_cal_CheckTempRecal(phyrf_phy_ctx *chanCtx);
extern uint8_t phyrf_cal_tempCheck;
extern uint8_t phyrf_cal_recalPending;
