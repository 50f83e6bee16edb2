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
