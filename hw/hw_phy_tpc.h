/*
 * The TPC block of PHY 0's window in the hardware model.
 *
 *  - +0x2ea080 bit 17 (detector calibration start): once written 1 it
 *    reads 1 up to the read a test chooses and 0 from then on (or never
 *    clears); at the read that clears it, BE_CAL_RESULT_0 (+0x2ea090)
 *    takes the value the test set.
 *  - The power detector of each chain (chain c's registers 0x10000 x c
 *    above chain 0's): DET_PDADC (+0x2a7c5c) bits 0-7 read the chain's
 *    PDADC, each read the next value of the readings a test scripts (the
 *    last one again once they run out, 0 without any); DET_CLPC
 *    (+0x2a7c58) bits 19-28 hold the chain's GLUT offset word (a 10-bit
 *    two's-complement number in quarter dB) a test sets.  In an image the
 *    scripts come from HW_TPC_PDADC ("v,v,..." for both chains, or
 *    "v,...;v,..." for chain 0 then chain 1) and HW_TPC_GLUT ("w0,w1").
 *  - The GLUT, ALUT and PLUT areas and the other TPC registers are plain
 *    registers of the model.
 *
 * Callers: image threads through hwio and tests.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/phy.h"

namespace hw_phy_tpc {

constexpr uint32_t CAL_CFG = PHY0_BASE + 0x2ea080u;
constexpr uint32_t CAL_RESULT = PHY0_BASE + 0x2ea090u;
constexpr uint32_t NEVER = 0xFFFFFFFFu;
constexpr uint32_t DET_CLPC = PHY0_BASE + 0x2a7c58u;
constexpr uint32_t DET_PDADC = PHY0_BASE + 0x2a7c5cu;
constexpr uint32_t DET_CHAIN_STEP = 0x10000u;
constexpr uint32_t DET_CHAINS = 2u;
constexpr uint32_t DET_GLUT_SHIFT = 19u;

/* Claims the register (idempotent); calibrations end at their first read
 * and leave a result of 0. */
bool install();
void uninstall();
/* Claims the chains' power detectors only (the image's radio). */
bool detector_install();
/* The start bit clears at the reads-th read after it is set (NEVER: it
 * stays set). */
void cal_polls(uint32_t reads);
/* What BE_CAL_RESULT_0 holds after each calibration ends. */
void cal_result(uint32_t value);
/* Calibrations started and ended since install. */
uint32_t cals_started();
uint32_t cals_ended();

/* The PDADC readings chain c's detector gives, in read order (the last
 * repeats); an empty list reads 0. */
void pdadc_script(uint32_t chain, const std::vector<uint8_t> &readings);
/* PDADC reads of chain c since install. */
uint32_t pdadc_reads(uint32_t chain);
/* Chain c's GLUT offset word (its low 10 bits). */
void glut_word(uint32_t chain, uint16_t word);
/* Takes HW_TPC_PDADC and HW_TPC_GLUT (the image's start); false when one
 * is set but malformed (then neither is taken). */
bool from_env();

}  // namespace hw_phy_tpc
