/*
 * Board-data driven pdev parameters of the PHY/RF layer: the control
 * layer hands a parameter record, the PHY/RF layer applies it to the MAC.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define PHYRF_PDEV_PARAM_CHAIN_NUM 1u     /* receive and transmit chain numbers */

struct phyrf_pdev_param {
    wal_pdev *pdev;
    uint32_t param_id;                    /* PHYRF_PDEV_PARAM_* */
    uint32_t rx;
    uint32_t tx;
};

/* Applies the parameter; 0, or -1 without a record. */
int32_t phyrf_bdf_ApplyPdevParam(const phyrf_pdev_param *param);
/* The last record applied and the number of calls (tests, dumps). */
const phyrf_pdev_param *phyrf_bdf_last_pdev_param(uint32_t *count);
void phyrf_bdf_reset(void);

/* ---- per-rate target powers ---------------------------------------------------------- */

struct phyrf_phy_ctx;

/* Board-data rate indexes the target-power table covers, per chain. */
#define PHYRF_BDF_TPC_RATES 640u
#define PHYRF_BDF_TPC_CHAINS 2u

/* Target powers (half dB) of board-data rate index rix for chains 0 to
 * n - 1 (n at most 2) into pair.  rate_tbl names the rate table the index
 * belongs to and is not read here.  Returns 0, or -1 for an index outside
 * the table, a PHY this image does not have or a null pair (pair left as
 * it is). */
int32_t phyrf_bdf_GetTpcInfo(phyrf_phy_ctx *phy, const void *rate_tbl, uint32_t rix, int16_t *pair, uint32_t n);
/* Sets the target power of one rate index and chain (the board-data
 * download); out-of-range arguments are ignored. */
void phyrf_bdf_SetTpcTarget(phyrf_phy_ctx *phy, uint32_t rix, uint32_t chain, int16_t power);

