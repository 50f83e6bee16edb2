/*
 * The PHY/RF layer's statistics the host's PHY statistics request reads:
 * the baseband's PHY counters, the calibration statistics of an item, the
 * reset and calibration counters (long and short form), the per-chain
 * statistics and the words of the reset record.
 *
 * No baseband or calibration object keeps these figures here: each answer
 * is the value last stored with the matching setter (0 at start), so the
 * WAL's statistics carry what the PHY/RF layer was given.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* The PHY's counter of id (0 to 63) as the baseband's error-register read
 * (baseband command 0x10F) answers it; 0 without a context or for a larger
 * id. */
#define PHYRF_PHY_COUNTERS 64u
uint32_t phyrf_phy_counter_get(phyrf_phy_ctx *phy, uint32_t id);
void phyrf_phy_counter_set(uint32_t id, uint32_t value);

/* n calibration values of item (0x210 or 0x240) into out: each raw value
 * v becomes (v - 1024) / 2, signed, or 1 when v is 0.  For the other
 * kinds out holds one value per chain: kind 64 reads 512 and kind 16 812
 * on chains 0 and 1, any other kind keeps the value out holds, and each is
 * converted the same way; 0, or -1 for a chain count other than 1 or 2.
 * -1 without an output or a PHY (nothing written). */
#define PHYRF_CAL_ITEM_A 0x210u
#define PHYRF_CAL_ITEM_B 0x240u
#define PHYRF_CAL_VALUES 8u
int32_t phyrf_cal_CopyCalStats(phyrf_phy_ctx *phy, uint32_t item, uint32_t n, int32_t *out);
/* The same n values as raw register words (0 for an unknown item); 0, or
 * -1 (nothing written) without a PHY or an output. */
int32_t phyrf_cal_GetNfRegPerChain(phyrf_phy_ctx *phy, uint32_t item, uint32_t n, uint32_t *out);
void phyrf_cal_raw_set(uint32_t item, uint32_t idx, uint32_t raw);

/* The reset and calibration counters: the long form's 42 words and the
 * short form's 7 words. */
#define PHYRF_CAL_CTR_LONG_WORDS 42u
#define PHYRF_CAL_CTR_SHORT_WORDS 7u
void phyrf_reset_cal_counters_long(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CAL_CTR_LONG_WORDS]);
void phyrf_reset_cal_counters_short(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CAL_CTR_SHORT_WORDS]);
/* The per-chain statistics writer's 108 words. */
#define PHYRF_CHAIN_STATS_WORDS 108u
void phyrf_chain_stats_write(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CHAIN_STATS_WORDS]);
/* Word idx of the reset record (0 to 3), and the nine reset values of the
 * PHY reset statistics (two record words, five calibration words, two
 * 16-bit values). */
#define PHYRF_RESET_REC_WORDS 4u
#define PHYRF_RESET_VALUES 9u
uint32_t phyrf_reset_rec_word(phyrf_phy_ctx *phy, uint32_t idx);
void phyrf_reset_values(phyrf_phy_ctx *phy, uint32_t out[PHYRF_RESET_VALUES]);

/* The stand-in's stores (tests, the factory test). */
struct phyrf_stats_store {
    uint32_t cal_long[PHYRF_CAL_CTR_LONG_WORDS];
    uint32_t cal_short[PHYRF_CAL_CTR_SHORT_WORDS];
    uint32_t chain[PHYRF_CHAIN_STATS_WORDS];
    uint32_t reset_rec[PHYRF_RESET_REC_WORDS];
    uint32_t reset_values[PHYRF_RESET_VALUES];
};
phyrf_stats_store *phyrf_stats_store_get(void);

/* The hardware noise floor of phy: while the PHY is up the baseband's
 * (BB 0x518 {handle, dbm}: in dBm for dbm 1, else the raw word, 1024 + 2 x
 * dBm); while it is not up -96 for dbm 1, else -110, with no frame; -110
 * without a context.  With bit 7 of g_halphy_debug_mask each answer is
 * logged. */
#define PHYRF_HW_NF_DBM (-96)
#define PHYRF_HW_NF_RAW_BIAS 1024
#define PHYRF_HW_NF_NOT_UP (-110)
#define PHYRF_HW_NF_DEBUG_BIT (1u << 7)
int32_t phyrf_reset_GetHwNf(phyrf_phy_ctx *phy, uint32_t dbm);
/* The latest thermal readings of the PHY, one byte per chain (chain 0 in
 * bits 0-7): the chains' temperature readings (phyrf_bdf_ReadTrxArray), a
 * chain without a reading giving 0; 0 without a context. */
uint32_t phyrf_therm_latest(phyrf_phy_ctx *phy);
/* The latest thermal readings of the PHY by chain, one byte per chain
 * (chain 0 in bits 0-7, a chain without a reading giving 0): the
 * transceiver answers one entry per chain of the PHY's transmit chain
 * mask, lowest chain first (both chains for a PHY other than 0), and each
 * entry goes to its chain; 0 without a context. */
uint32_t phyrf_therm_by_chain(phyrf_phy_ctx *phy);
/* The transceiver's RSSI-to-dBm conversion offset (transceiver selector
 * 0x1168F, kind 1): the word last stored (0 at start), 0 without a
 * context. */
uint32_t phyrf_trx_rssi_dbm_offset(phyrf_phy_ctx *phy);
void phyrf_trx_rssi_dbm_offset_set(uint32_t value);

/* A baseband debug command (command or selector id, kind, up to eight
 * words) as the PHY/RF layer is handed it: no baseband object takes it,
 * the last ones are recorded. */
#define PHYRF_BB_DBG_WORDS 8u
#define PHYRF_BB_DBG_LOG 8u
struct phyrf_bb_dbg_call {
    phyrf_phy_ctx *phy;
    uint32_t cmd;
    uint32_t kind;
    uint32_t n;
    uint32_t w[PHYRF_BB_DBG_WORDS];
};
void phyrf_bb_debug_issue(phyrf_phy_ctx *phy, uint32_t cmd, uint32_t kind, const uint32_t *w, uint32_t n);
/* The calls issued since the last clear, oldest first; the count copied. */
uint32_t phyrf_bb_debug_calls(phyrf_bb_dbg_call *out, uint32_t max);
void phyrf_bb_debug_calls_clear(void);
/* The bit width the baseband debug commands read (baseband reset-interface
 * selector 0x54E, kind 3): 0, as no baseband object answers. */
uint32_t phyrf_bb_bit_width(phyrf_phy_ctx *phy);

/* The regulatory layer's LPI flag of phy: the value last stored (0 at
 * start, no LPI). */
uint32_t phyrf_regulatory_GetLpiFlag(phyrf_phy_ctx *phy);
void phyrf_regulatory_lpi_set(uint32_t on);
