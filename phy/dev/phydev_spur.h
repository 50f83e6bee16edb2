/*
 * Spur mitigation of the chip layer (API 337): the spur record's notch and
 * tone programming.
 *
 * Spur record (bytes): 196 bits 0-1 the notch chain mask, 200 bit 0 the
 * detection path, 204-207 the signed offset in tenths of MHz, 220-235 four
 * coefficient words (used when the third is non-zero).
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

#define PHY_SPUR_REC_BYTES 236u

uint32_t phySpurMitigation_ravelx(phyInput *in, const uint8_t *cfg);
/* The 16-bit tone index of an offset in tenths of MHz (rounded half up). */
uint32_t phySpurToneIndex(int32_t spurOffset_Mhz_x10);
/* One path of one chain: coeff (four words) or null for the defaults. */
void phySpurNotchProgram(const uint32_t *coeff, uint32_t chainBase, uint32_t detPath, uint32_t phyBase);
void phySpurToneProgram(uint32_t enable, int32_t spurOffset_Mhz_x10, uint32_t bwCode, uint32_t demfBase);
