/*
 * The transceiver command wrappers the WHAL's PHY attach sends, and the
 * radar detector's block command of the baseband.
 *
 * Each wrapper packs its arguments as words into an hcaCmdFrame (an
 * out-location is a pointer word, which the transceiver fills) and hands
 * it to the object of its slot of hcaComponentTable.  They run on the
 * thread that attaches the WHAL (the WLAN start).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "phy/hca_HwComponent.h"

/* ---- command ids ----------------------------------------------------------------------- */
#define HCA_TRX_CMD_11600 0x11600u /* the radio's MAC address into a 6-byte buffer */
#define HCA_TRX_CMD_11611 0x11611u
#define HCA_TRX_CMD_11612 0x11612u
#define HCA_TRX_CMD_1164A 0x1164Au /* board tables, eleven out-locations */
#define HCA_TRX_CMD_11667 0x11667u /* selector family */
#define HCA_TRX_CMD_1167A 0x1167Au /* selector family; selector 1 is 0x116C4 */
#define HCA_TRX_CMD_116C4 0x116C4u
#define HCA_TRX_CMD_116C5 0x116C5u
#define HCA_TRX_CMD_11690 0x11690u /* selector family */
#define HCA_TRX_CMD_116E7 0x116E7u /* four more board tables (selector 5) */
#define HCA_TRX_CMD_1173B 0x1173Bu
#define HCA_TRX_CMD_10E0B 0x10E0Bu
#define HCA_TRX_CMD_MULTI 0x11700u /* selector family */
#define HCA_TRX_CMD_K16 0x11710u   /* the transceiver's selector-16 command */
#define HCA_BB_CMD_DFS_ALLOC 0x1507u

/* Out-locations of command 0x1164A and of the selector-5 command. */
#define HCA_TRX_1164A_OUTS 11u
#define HCA_TRX_116E7_OUTS 4u

/* ---- the wrappers ------------------------------------------------------------------------ */
uint32_t hcaTrxCmd(uint32_t cmd);
uint32_t hcaTrxCmdSel_11667(uint32_t sel);
uint32_t hcaTrxCmdSel_1167A(uint32_t sel, uint8_t *out_byte);
uint32_t hcaTrxCmdSel_11690(uint32_t sel);
uint32_t hcaTrxCmdSel_Multi(uint32_t sel);
/* Selector 0: command 0x11600 with mac (6 bytes); 0 when the address is not
 * available (mac then holds whatever the transceiver left). */
uint32_t hcaTrxCmdSel_195xx(uint32_t sel, uint8_t mac[6]);
/* The board-data settings of the same selector that name a PHY: kind 25,
 * the cal DB persistence setting, is the board's band byte of the PHY's
 * band (command 0x1164E), kind 26, the calibration time-out in ms, its
 * band word (command 0x1164D); each 0 when the board has no section for
 * the band.  Other kinds answer 0xFFFFFFFF (not set). */
#define HCA_TRX_195XX_KIND_PERSISTENT 25u
#define HCA_TRX_195XX_KIND_CAL_TIMEOUT 26u
#define HCA_TRX_CMD_PHY_BAND_BYTE 0x1164Eu
#define HCA_TRX_CMD_PHY_BAND_WORD 0x1164Du
uint32_t hcaTrxCmdSel_195xx_phy(uint32_t kind, uint32_t phy_id);
/* outs[0] points at the tables-loaded byte, the others at 32-bit words. */
uint32_t hcaTrxCmd_1164A(void *outs[HCA_TRX_1164A_OUTS]);
uint32_t hcaTrxCmdSel_116E7(uint32_t sel, uint32_t *outs[HCA_TRX_116E7_OUTS]);
/* The transceiver's board-data field of selector kind for arg, from the
 * fields the board data set (phyrf_trx_bdf_field_set); 0 for a field it
 * did not set. */
uint32_t hcaTrxCmdSel_116xx(uint32_t kind, uint32_t arg);
/* Sets (or, with more fields than the table holds, refuses: 0) one field;
 * 1 when it is kept.  phyrf_trx_bdf_fields_clear forgets them all. */
#define PHYRF_TRX_BDF_FIELDS 16u
uint32_t phyrf_trx_bdf_field_set(uint32_t kind, uint32_t arg, uint32_t value);
void phyrf_trx_bdf_fields_clear(void);
/* The selector-16 command on the transceiver object trx with its word. */
uint32_t phyrf_dfs_BbCmd_k16(HcaHwComponent *trx, uint32_t value);
/* Baseband command 0x1507: a block of size bytes for the radar detector,
 * or null when the baseband has none left. */
void *hcaBbCmd_dfs_1507(uint32_t size);
