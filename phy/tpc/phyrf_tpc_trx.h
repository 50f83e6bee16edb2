/*
 * The transceiver's TPC answers that the per-packet power asks for: the
 * target power of a rate per chain (command 0x11675), the CTL power per
 * chain with the latest GLUT index (0x11689), the non-HT power offset
 * and the TPC information of one entry (0x11617).
 *
 * The targets are the board-data context's rate power tables, which the
 * channel's transmit-power set-up fills (phyrf_tpc_setup.h); the CTL
 * limits and non-HT offsets per chain are those the board's regulatory
 * set-up (and tests) choose.  The transceiver's board-data sub-component
 * serves the target power command (0x11675) and the TPC information
 * command (0x11617) from them.  Powers are signed quarter dB.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_TPC_CHAINS 4u
/* Rate indices the target table keeps: the WAL table's rows and the
 * special rows (RU, duplicate, extended and XR rates) after them. */
#define PHYRF_TPC_TRX_RATES 640u
/* A CTL limit that does not lower any power. */
#define PHYRF_TPC_NO_LIMIT 0x7FFF

#define PHYRF_TPC_TRX_CMD_TARGET 0x11675u
#define PHYRF_TPC_TRX_CMD_CTL 0x11689u
#define PHYRF_TPC_TRX_CMD_INFO 0x11617u

/* Target power of rtIdx for outputs 0 to n-1 (n at most PHYRF_TPC_CHAINS)
 * from the rate power tables (phyrf_tpc_RateTarget with rcFlags); 0 for a
 * rate or PHY it does not know. */
void phyrf_tpc_trx_target(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t rcFlags, uint32_t txMode, int16_t *out,
                          uint32_t n);
/* CTL power per chain (lowering only: a chain's power becomes at most its
 * limit); the latest GLUT index into *glut when given. */
void phyrf_tpc_trx_ctl(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t rcFlags, int16_t *io, uint32_t n, uint8_t *glut);
/* Non-HT power offset: each chain's power lowered by its offset (a
 * negative offset lowers nothing). */
void phyrf_tpc_trx_nonht(phyrf_phy_ctx *phy, uint32_t rtIdx, int16_t *io, uint32_t n);
/* TPC information of entry index of rtIdx (the entry's value on input):
 * the rate power table's target of chain index for a packet on one
 * chain. */
int16_t phyrf_tpc_trx_info(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t index, int16_t entry, uint32_t flag);
/* Number of each command sent (tests, dumps). */
uint32_t phyrf_tpc_trx_sent(uint32_t cmd);

/* The board's set-up of the answers. */
void phyrf_tpc_trx_set_ctl(uint32_t phy_id, const int16_t limit[PHYRF_TPC_CHAINS], uint8_t glut);
void phyrf_tpc_trx_set_nonht(uint32_t phy_id, const int16_t offset[PHYRF_TPC_CHAINS]);
/* Forgets every CTL limit, non-HT offset and count. */
void phyrf_tpc_trx_reset(void);
