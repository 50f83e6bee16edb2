/*
 * The transmit chain mask of a packet in the 6 GHz LPI and VLP power
 * modes: a one-stream rate without TxBF on a multi-chain mask takes the
 * transceiver's LPI chain mask, or the polarisation-diversity mask when
 * one is configured.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_LPI_RC_TXBF (1u << 11)
#define PHYRF_LPI_DEBUG_BIT (1u << 18)

struct phyrf_lpi_config {
    uint8_t polDiv;      /* polarisation diversity configured */
    uint8_t polDivNTx;   /* its transmit chains */
    uint16_t polDivMask; /* its chain mask */
    uint8_t featureOn;   /* the board's non-LPI one-stream optimisation */
    uint8_t debugOverride;
    uint32_t debug;
    uint16_t trxLpiMask; /* the transceiver's answer; 0: the lowest chain */
};
phyrf_lpi_config *phyrf_lpi_config_get(void);
void phyrf_lpi_reset(void);

/* The chain mask for rate code and rate flags (mask bits 0-7, TxBF bit
 * 11, bandwidth bits 21-23); lpi names the LPI path. */
uint32_t phyrf_bdf_LpiChainLimitOpt(uint32_t lpi, phyrf_phy_ctx *phy, uint32_t rateCode, uint32_t rcFlags);
