/*
 * The PHY debug dispatcher's board, PAPRD, polarisation and notice
 * commands: each takes the whole argument list (n words, a[0] the
 * sub-command), checks the count and the PHY id before it reads a word,
 * and changes nothing on a refusal.
 */
#pragma once

#include <cstdint>

/* 22: the PHY device library's and the RF device library's versions. */
void phyrf_dbgcmd_Versions(uint32_t n, const uint32_t *a);
/* 23: the baseband's PCSS interface started for a PHY of the image. */
void phyrf_dbgcmd_PcssStart(uint32_t n, const uint32_t *a);
/* 59: the board data's versions and the OTP notice. */
void phyrf_dbgcmd_BoardCalDetails(uint32_t n, const uint32_t *a);
/* 63: the board id cannot be written to OTP. */
void phyrf_dbgcmd_BoardIdToOtp(uint32_t n, const uint32_t *a);
/* 70: the PHY's 2 GHz and 5 GHz frequency ranges. */
void phyrf_dbgcmd_StartEndFreq(uint32_t n, const uint32_t *a);
/* 71: the board data's four custom board flag words and one bit of them. */
void phyrf_dbgcmd_BdfFeatureFlags(uint32_t n, const uint32_t *a);
/* 77: polarisation diversity for the LPI chain limit. */
void phyrf_dbgcmd_PolDiversity(uint32_t n, const uint32_t *a);
/* 78: the PHY's DPD (PAPRD) on its current channel, on or off. */
void phyrf_dbgcmd_PaprdTrigger(uint32_t n, const uint32_t *a);
/* 87: the coex semaphore crash value, logged. */
void phyrf_dbgcmd_CoexSemCrash(uint32_t n, const uint32_t *a);
/* 91: the regulatory database: whether one is selected (a[2] 0), whether
 * it knows a country or domain-pair code (1), the programmed codes (2). */
void phyrf_dbgcmd_RegDbQuery(uint32_t n, const uint32_t *a);
/* 119: the target rate-to-power table of a[1..8] to the board data. */
void phyrf_dbgcmd_SetTgtR2pTable(uint32_t n, const uint32_t *a);
/* 111: the forced receive gain mode, logged. */
void phyrf_dbgcmd_ForcedRxGainMode(uint32_t n, const uint32_t *a);
