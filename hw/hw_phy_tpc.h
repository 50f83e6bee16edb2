/*
 * The TPC block of PHY 0's window in the hardware model.
 *
 *  - +0x2ea080 bit 17 (detector calibration start): once written 1 it
 *    reads 1 up to the read a test chooses and 0 from then on (or never
 *    clears); at the read that clears it, BE_CAL_RESULT_0 (+0x2ea090)
 *    takes the value the test set.
 *  - The GLUT, ALUT and PLUT areas and the other TPC registers are plain
 *    registers of the model.
 *
 * Callers: image threads through hwio and tests.
 */
#pragma once

#include <cstdint>

#include "chips/int/phy.h"

namespace hw_phy_tpc {

constexpr uint32_t CAL_CFG = PHY0_BASE + 0x2ea080u;
constexpr uint32_t CAL_RESULT = PHY0_BASE + 0x2ea090u;
constexpr uint32_t NEVER = 0xFFFFFFFFu;

/* Claims the register (idempotent); calibrations end at their first read
 * and leave a result of 0. */
bool install();
void uninstall();
/* The start bit clears at the reads-th read after it is set (NEVER: it
 * stays set). */
void cal_polls(uint32_t reads);
/* What BE_CAL_RESULT_0 holds after each calibration ends. */
void cal_result(uint32_t value);
/* Calibrations started and ended since install. */
uint32_t cals_started();
uint32_t cals_ended();

}  // namespace hw_phy_tpc
