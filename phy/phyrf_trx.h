/*
 * The RF transceiver component's commands that the control layer sends:
 * each is chosen by a kind and answers a value.
 */
#pragma once

#include <cstdint>

#define PHYRF_TRX_KIND_6G_CAPS 2u         /* bit 0: 5935 MHz, bit 1: 7115 MHz */
#define PHYRF_TRX_CMD_CAPS 0x150bu        /* the transceiver's capability command */
#define PHYRF_TRX_KIND_FLAGS 0u           /* the transceiver's flag word */

uint32_t hcaTrxCmdSel_11764(uint32_t kind);
/* Sets the answer of kind 2 (the 6 GHz capability bits). */
void phyrf_trx_6g_caps_set(uint32_t caps);
uint32_t hcaTrxCmdSel_117xx(uint32_t kind);
uint32_t hcaTrxCmdSel_196xx(uint32_t kind);

struct phyrf_phy_ctx;
/* The transceiver's status query of a PHY: non-zero when the transceiver
 * reports the extended MAC configuration in use. */
uint32_t phyrf_trx_status_query(phyrf_phy_ctx *phy);

/* Transceiver parameter 18 for a beacon rate: io is preset to 1 by the
 * caller; the result is multiplied by the vdev's power byte. */
uint32_t phyrf_GetTrxParam18(phyrf_phy_ctx *phy, uint8_t *io, uint32_t no_rate, uint32_t rate);
/* The latest call's arguments and the number of calls (tests, dumps). */
struct phyrf_trx_param18_calls {
    uint32_t count;
    phyrf_phy_ctx *phy;
    uint8_t io;
    uint32_t no_rate;
    uint32_t rate;
};
const phyrf_trx_param18_calls *phyrf_trx_param18_calls_get(void);
void phyrf_trx_param18_calls_reset(void);
