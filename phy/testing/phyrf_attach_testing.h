/*
 * Test seams of the board-data attach: the RF layer's records it writes,
 * the settings tests choose in place of the board, and the reset that
 * puts all of it back as an image start leaves it.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_attach_ctx.h"

/* The RF layer's records the attach writes besides its context. */
#define PHYRF_BDF_TABLES 10u
#define PHYRF_BDF_TABLES_EXTRA 4u
#define PHYRF_RF_TABLE_BYTES 32u
#define PHYRF_RF_GLOBAL_RECS 6u
struct phyrf_rf_globals {
    const void *tables[PHYRF_BDF_TABLES]; /* the board tables */
    uint32_t tables_extra[PHYRF_BDF_TABLES_EXTRA];
    uint32_t table_count;
    uint32_t table_version;
    uint8_t rf_table[PHYRF_RF_TABLE_BYTES];
    uint32_t cal_state_resets;
    uint32_t global_recs[PHYRF_RF_GLOBAL_RECS];
    uint8_t caldata_requested;
    uint32_t caldata_applied;
    uint8_t rec_116c4[2]; /* byte 1: the answer of command 0x116C4 */
    uint32_t phy_reset_result;
    uint32_t phy_reset_k16;
    uint8_t trx_1173b_low;
};
const phyrf_rf_globals *phyrf_rf_globals_get(void);
/* Whether a table pointer is one of the built-in default tables (the
 * regulatory database's, while they are installed). */
bool phyrf_bdf_table_is_default(const void *table);

/* The board's supported bands (all three until set). */
void phyrf_bdf_supported_bands_set(uint32_t bands);
/* The RF layer's PHY count (this image's PHYs until set). */
void phyrf_phy_count_set(uint32_t n);
/* Fills the channel table: entries 0 to n - 1 get freqs; group A is
 * entries firstA to n - 1 (the total count n - firstA). */
void phyrf_chan_tbl_set(const uint32_t *freqs, uint32_t n, uint8_t firstA);

void phyrf_attach_reset(void);
