/*
 * The combined TX IQ, RX IQ and TX LO calibration state machine: its
 * 184-byte input, the DFS channels it skips during a cold boot, the full
 * disable of a scan, the enable-only return to a home channel whose
 * correction is still valid, and the measurement by the cal DB's final
 * case (chip layer calibration kind 14).
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_COMB_INPUT_BYTES 184u
#define PHYRF_CAL_KIND_COMB 14u
#define PHYRF_COMB_TXIQ 1u
#define PHYRF_COMB_RXIQ 2u
#define PHYRF_COMB_CL 4u

/* Fills the input's fixed part for a receive chain mask, the band code
 * and the hardware-sequence bandwidth code. */
void phyrf_comb_BuildInput(uint8_t in[PHYRF_COMB_INPUT_BYTES], uint32_t rx_mask, uint32_t band_code, uint32_t hws_bw);

/* The transceiver's answers the DFS decision reads. */
struct phyrf_comb_trx {
    uint32_t sel1;      /* selector 1 */
    uint32_t sel7;      /* selector 7: non-zero low byte keeps DFS channels */
    uint32_t code_word; /* the code word of the input's first part */
};
extern phyrf_comb_trx g_phyrf_comb_trx;
/* 1 for a DFS channel of the combined calibration. */
uint32_t phyrf_comb_IsDfs(uint32_t phy_mode, uint32_t freq1);

/* Runs the combined calibration for PHY 0 (1 for another PHY). */
uint32_t phyrf_calsm_CombStandalone(phyrf_phy_ctx *phy, uint32_t calType);
/* The enable byte (1 at start; 0: only the bookkeeping runs), the home
 * byte and the result word of a table index. */
void phyrf_comb_enable_set(uint8_t on);
uint32_t phyrf_comb_result_word(uint32_t tbl_idx);
void phyrf_comb_reset(void);
