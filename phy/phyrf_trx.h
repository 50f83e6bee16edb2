/*
 * The RF transceiver component's commands that the control layer sends:
 * each is chosen by a kind and answers a value.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent_api.h"

#define PHYRF_TRX_KIND_6G_CAPS 2u         /* bit 0: 5935 MHz, bit 1: 7115 MHz */
#define PHYRF_TRX_CMD_CAPS 0x150bu        /* the transceiver's capability command */
#define PHYRF_TRX_KIND_FLAGS 0u           /* the transceiver's flag word */
#define PHYRF_TRX_KIND_DFS_BW 22u         /* non-zero: the detector works on the wide channel */

uint32_t hcaTrxCmdSel_11764(uint32_t kind);
/* Sets the answer of kind 2 (the 6 GHz capability bits). */
void phyrf_trx_6g_caps_set(uint32_t caps);
/* The address of the transceiver's board record of kind: 0 the board
 * data image (command 0x11724), 1 to 4 records 0x1175D to 0x1175A, 5 the
 * 6 GHz section (0x11727); other kinds as 0.  0 when it names none. */
#define HCA_TRX_CMD_11724 0x11724u
uint32_t hcaTrxCmdSel_117xx(uint32_t kind);
uint32_t hcaTrxCmdSel_196xx(uint32_t kind);
/* The board image's byte that asks for the transceiver's board set-up. */
#define PHYRF_TRX_BOARD_SETUP_AT 384u
/* The transceiver's board set-up command: argument words {PHY handle,
 * the board image's set-up byte}. */
#define HCA_TRX_CMD_BOARD_SETUP 0x11725u
struct phyrf_phy_ctx;
/* The transceiver's board set-up of phy: command 0x11725 with the PHY's
 * handle and the board image's set-up byte.  The transceiver's answer,
 * or HCA_CMD_UNKNOWN without a PHY or a board image (nothing sent). */
uint32_t phyrf_trx_BoardSetup(phyrf_phy_ctx *phy);

struct phyrf_phy_ctx;
/* The transceiver's status query of a PHY: non-zero when the transceiver
 * reports the extended MAC configuration in use. */
uint32_t phyrf_trx_status_query(phyrf_phy_ctx *phy);

/* Transceiver parameter 18 for a beacon rate: io is preset to 1 by the
 * caller; the result is multiplied by the vdev's power byte.  Kind 18 of
 * the two-byte selector (0x1163C) with io's address and the rate (0 with
 * no rate); the transceiver fills io where it has a factor, else it comes
 * back unchanged.  0 for a null io (nothing sent). */
uint32_t phyrf_GetTrxParam18(phyrf_phy_ctx *phy, uint8_t *io, uint32_t no_rate, uint32_t rate);

/* ---- the response chain-mask command --------------------------------------------------- */

#define PHYRF_TRX_1160C_KIND_RESP 5u /* response chain masks */
#define PHYRF_TRX_1160C_SEL_RESP 0u  /* the response chain mask */
#define PHYRF_TRX_1160C_SEL_BW3 3u   /* the chain mask of bandwidth index 3 */

/* Transceiver command 0x1160C by selector: with kind 5, selector 0 writes
 * the response chain mask to *out and selector 3 the bandwidth-3 chain
 * mask.  Returns 0 when it answered; -1 (out untouched) for another kind or
 * selector, a PHY this image does not have or a null out. */
int32_t hcaTrxCmdSel_1160C(phyrf_phy_ctx *phy, uint32_t *out, uint32_t sel, uint32_t kind);
/* The two masks the transceiver reports (the board's chain set-up; tests).
 * A response mask of 0 means the transceiver names none; a bandwidth-3
 * mask of 0 answers the current channel's transmit mask. */
void phyrf_trx_resp_chainmask_set(uint32_t phy_id, uint32_t resp_mask, uint32_t bw3_mask);

/* ---- after a MAC reset ------------------------------------------------------------------ */

/* Transceiver command kind 10, sent after every MAC reset of a PHY.  No
 * transceiver object takes it: the calls are counted. */
void phyrf_trx_post_reset(phyrf_phy_ctx *phy);
/* Aborts a WiFi-radar calibration in progress on the PHY (a subsystem
 * restart).  No calibration engine runs one: the calls are counted. */
void phyrf_wifiradar_abort_cal(phyrf_phy_ctx *phy);
struct phyrf_trx_reset_calls {
    uint32_t post_reset;
    uint32_t radar_abort;
    phyrf_phy_ctx *last_phy;
};
const phyrf_trx_reset_calls *phyrf_trx_reset_calls_get(void);

/* ---- coexistence commands ---------------------------------------------------------------- */

/* The coexistence commands are the component stubs (hca_HwComponent_api.h:
 * hcaTrxCmd_10200 ... hcaTrxCmd_10212, hcaTrxCmdSel_10200). */

/* TRX record command 0x11633 of kind 6 for the PHY context of phy_id (the
 * capture code's acknowledgement of a capture interrupt): the
 * transceiver's answer, 0 for a PHY this image does not have.  The calls
 * are counted (dumps). */
uint32_t phyrf_GetTrxParam6OfPhy(uint32_t phy_id);
/* The chain configuration mode of phy (the default PHY when null) from the
 * first byte w of the RF capability record whose address the record
 * command's kind 6 answers: 3 when both low bits of w are set, else 1 for
 * bit 0, 2 for bit 1, else 0; 0 without a record. */
uint32_t phyrf_bdf_GetChainConfigMode(phyrf_phy_ctx *phy);
uint32_t phyrf_trx_param6_count(void);
