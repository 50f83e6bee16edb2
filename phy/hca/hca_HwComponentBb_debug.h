/*
 * The baseband's PHY debug sub-component: its switches and the crash-dump
 * function the platform's exit path calls for the PHYDBG entry.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* The host's capture configuration record as the sub-component stores it
 * (0xD10 piecewise, 0xD12 whole); byte 874 non-zero: the packed form. */
#define PHYDBG_CFG_BYTES 876u
#define PHYDBG_CFG_PACKED 874u
extern uint8_t g_phydbg_capture_config[PHYDBG_CFG_BYTES];
/* The DAC playback record's waveform bytes (at offset 136). */
#define PHYDBG_PB_WAVE_BYTES 4096u

/* Per PHY: non-zero once the host has asked for its PHY debug. */
extern uint8_t g_phydbg_phy_debug[PHYRF_MAX_PHYS];

/* PHY phy's debug settings as the layer last handed them (word 0 its event
 * mask) and in *enabled whether they are in force; null for a PHY this
 * image does not have. */
const uint32_t *phydbg_vdss_settings(uint32_t phy, bool *enabled);

/* The PHY split mode: non-zero halves the banks used; above 7 reads as 0. */
extern uint8_t g_phydbg_split_mode;

/* The chip-version answer whose banks are 8192 bytes (others 16384). */
#define PHYDBG_CHIP_VERSION_SMALL 2u
#define PHYDBG_CRASH_BANK_SMALL 8192u
#define PHYDBG_CRASH_BANK_LARGE 16384u

/* Dumps the PHYDBG banks of phy into dst (cap bytes): banks 0 and 1, and 2
 * and 3 in split mode 0, each bank at its slot of the bank size.  *outSize
 * gets the bank size times the banks; nothing is written when that does
 * not fit cap.  Returns the dump flags: bit 0 the dump ran, bit 1 + b bank
 * b dumped. */
uint32_t debugCrashDump(phyrf_phy_ctx *phy, uint8_t *dst, uint32_t cap, uint32_t *outSize);
