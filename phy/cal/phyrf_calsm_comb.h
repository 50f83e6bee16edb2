/*
 * The combined TX IQ, RX IQ and TX LO calibration state machine: its
 * 184-byte input, the DFS channels it skips during a cold boot, the full
 * disable of a scan, the enable-only return to a home channel whose
 * correction is still valid, and the measurement by the cal DB's final
 * case (chip layer calibration kind 14).  A measurement with the cal DB in
 * use saves each chain's RX IQ, TX IQ and TX LO corrections into the
 * chain's cal DB entries of the table index, I and Q words interleaved; a
 * restore splits them back and applies them before the enable sequence.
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

/* The arrays the combined routine saves into and restores from; the
 * routine's output record points at them. */
#define PHYRF_COMB_RXIQ_HALF 96u
#define PHYRF_COMB_DPD_HALF 32u
#define PHYRF_COMB_GAIN_MAP 64u
#define PHYRF_COMB_TXIQ_HALF 48u
#define PHYRF_COMB_TXLO_A 32u
#define PHYRF_COMB_TXLO_B 16u
struct phyrf_comb_arrays {
    uint32_t rxiq_i[PHYRF_COMB_RXIQ_HALF], rxiq_q[PHYRF_COMB_RXIQ_HALF];
    uint32_t dpd_i[PHYRF_COMB_DPD_HALF], dpd_q[PHYRF_COMB_DPD_HALF];
    uint32_t gain_map[PHYRF_COMB_GAIN_MAP];
    uint32_t txiq_i[PHYRF_COMB_TXIQ_HALF], txiq_q[PHYRF_COMB_TXIQ_HALF];
    uint32_t txlo_a[PHYRF_COMB_TXLO_A], txlo_b[PHYRF_COMB_TXLO_B];
};
/* The save record handed to the routine, in the order the routine reads
 * it: the TX DC words (TX LO part A), the packed receive map (gain map),
 * the carrier-leak words (TX LO part B), a spare word, and the two row
 * arrays (the I and Q arrays of the RX IQ or the TX IQ save).  A save
 * points only the slots of its correction at the arrays; the others stay
 * 0 so the routine writes nothing there. */
struct phyrf_comb_out {
    uint32_t dc, map, cl, spare, rows_lo, rows_hi;
};
static_assert(sizeof(phyrf_comb_out) == 24, "the routine reads the save record's words at bytes 0 to 23");
/* Where a restore hands the routine its sources: byte positions of the
 * combined input holding the arrays' addresses. */
#define PHYRF_COMB_IN_DC 112u
#define PHYRF_COMB_IN_CL 116u
#define PHYRF_COMB_IN_MAP 120u
#define PHYRF_COMB_IN_ROWS_LO 140u
#define PHYRF_COMB_IN_ROWS_HI 144u
/* The arrays of the running calibration (the routine fills them through
 * the save record and reads them through the input's restore sources). */
phyrf_comb_arrays *phyrf_comb_Arrays(void);

/* Cal DB entry forms: RX IQ words 2k / 2k + 1 from I / Q (k < 96), IQ-DPD
 * words 192 + 2k / 193 + 2k (k < 32, only with dpd), the gain map from
 * word 256; TX IQ words 2k / 2k + 1 (k < 48); TX LO the 32 words of A,
 * then the 16 of B. */
void phyrf_comb_PackRxIq(const phyrf_comb_arrays *a, uint32_t *entry, uint32_t dpd);
void phyrf_comb_UnpackRxIq(const uint32_t *entry, phyrf_comb_arrays *a, uint32_t dpd);
void phyrf_comb_PackTxIq(const phyrf_comb_arrays *a, uint32_t *entry);
void phyrf_comb_UnpackTxIq(const uint32_t *entry, phyrf_comb_arrays *a);
void phyrf_comb_PackTxLo(const phyrf_comb_arrays *a, uint32_t *entry);
void phyrf_comb_UnpackTxLo(const uint32_t *entry, phyrf_comb_arrays *a);

/* Runs the combined calibration for PHY 0 (1 for another PHY). */
uint32_t phyrf_calsm_CombStandalone(phyrf_phy_ctx *phy, uint32_t calType);
/* The enable byte (1 at start; 0: only the bookkeeping runs), the home
 * byte and the result word of a table index. */
void phyrf_comb_enable_set(uint8_t on);
uint32_t phyrf_comb_result_word(uint32_t tbl_idx);
void phyrf_comb_reset(void);
