/*
 * The baseband component's commands that the platform issues.
 */
#pragma once

#include <cstdint>

/* Builds baseband command 0x52E (reset) and hands it to the baseband
 * object's command processing (platform_deinit). */
void hcaBbCmd_reset_52E(void);

/* The baseband's capability answer that the host is told about (6 bits). */
uint32_t hca_bb_query_caps(void);

/* Sends a reset-interface command of the given kind to the baseband. */
void hcaBbCmdSel_reset_539(uint32_t kind);
/* Non-zero when the baseband supports the reset interface asked for. */
uint32_t phyrf_reset_BbResetCmd505_k8(void *bb_ctx);

/* ---- debug commands of the pdev attach ------------------------------------------ */

struct phyrf_phy_ctx;

/* Baseband debug command 0xD0D with the value's low byte. */
void hcaBbCmd_debug_D0D(phyrf_phy_ctx *phy, uint32_t value);
/* Baseband debug command 0xD0B (the 0xD00 selector's kind 3). */
void phyrf_debug_BbDebugCmdD00_k3(phyrf_phy_ctx *phy);

/* Baseband PCSS-interface query 0x1115 of the kind given. */
uint32_t phyrf_BbPcssIfCmd1115_k1(phyrf_phy_ctx *phy, uint32_t kind);

/* Baseband reset-interface request of kind 10 (vdev up and down on a
 * 2.4 GHz channel); no result is used. */
void phyrf_reset_BbResetCmd505_k10(phyrf_phy_ctx *phy);
#define PHYRF_RESET_KIND_VREG_OFF 11u
/* Turns the PHY off through the baseband's register interface (reset
 * kind 11), counted in the reset state's phyOffThroughVregCnt; the
 * baseband's answer is the off status. */
uint32_t phyrf_reset_BbResetCmd505_k11(phyrf_phy_ctx *phy);
/* Kind-10 requests issued so far (tests, dumps). */
uint32_t phyrf_reset_k10_count(void);

/* ---- reset-interface command 0x503 ----------------------------------------------- */

/* Baseband reset-interface command selected by kind (the receive stop
 * sends kind 15 to take the PHY off): kinds 1 to 24 name ids 0x570 down to
 * 0x508, any other kind 0x503.  The frame carries the PHY context word. */
uint32_t hcaBbResetSel503Id(uint32_t kind);
void hcaBbCmdSel_reset_503(phyrf_phy_ctx *phy, uint32_t kind);
/* The kind-11 command (PHY reset off); returns the baseband's answer, 0
 * when it could not complete.  While the baseband answers the
 * unknown-command value, the answer is the one the stand-in holds (0 at
 * start). */
uint32_t phyrf_reset_BbResetCmd503_k11(phyrf_phy_ctx *phy);

/* ---- spatial-reuse commands of the receive configuration -------------------------- */

/* Baseband command 0x51F: the BSS colour the PHY uses for spatial reuse,
 * with on and the OBSS threshold. */
void hcaBbCmd_reset_51F(phyrf_phy_ctx *phy, uint32_t on, uint32_t obss_thresh, uint32_t bss_color);
/* Reset-interface command 0x501 of kind 5: the PHY's spatial-reuse flag
 * (words: context, on, 5). */
void phyrf_reset_BbResetCmd501_k5(phyrf_phy_ctx *phy, uint32_t on);

/* ---- commands of the MAC's address and transmit-control setters -------------------- */

/* Baseband command 0x907: the association id of the MAC's BSS. */
uint32_t hcaBbCmd_phy_907(phyrf_phy_ctx *phy, uint32_t assoc_id);
/* Reset-interface command of the 0x507 group selected by kind, with a
 * value (the transmit-control bits of window 0xF030 send their value and
 * kind 1).  No baseband command processing receives the group yet
 * (phyrf_bb_cmd507.cpp). */
void hcaBbCmdSel_reset_507(phyrf_phy_ctx *phy, uint32_t value, uint32_t kind);
/* Baseband command 0x90A with its three words (0, 0, 64 from the WHAL). */
void hcaBbCmd_phy_90A(phyrf_phy_ctx *phy, uint32_t a, uint32_t b, uint32_t c);

/* ---- per-peer PHY parameters ------------------------------------------------------------- */

/* Baseband command 0x908: the baseband's current per-peer PHY values, four
 * words.  No baseband object answers it yet: the words are those the last
 * phyrf_SetPeerParam left (all 0 at start). */
#define PHYRF_PEER_PARAM_WORDS 4u
void hcaBbCmd_phy_908(phyrf_phy_ctx *phy, uint32_t out[PHYRF_PEER_PARAM_WORDS]);
/* Sets per-peer PHY parameter param of peer sw_peer_id to value, over the
 * current values cur (from command 0x908).  No baseband object takes it
 * yet: the parameter's value becomes word param % 4 of the values command
 * 0x908 answers next (phyrf_bb_peer_param.cpp). */
void phyrf_SetPeerParam(phyrf_phy_ctx *phy, const uint32_t cur[PHYRF_PEER_PARAM_WORDS], uint32_t sw_peer_id,
                        uint32_t param, uint32_t value);

/* ---- coexistence baseband parameter ---------------------------------------------------- */

/* The coexistence baseband parameter is the component stub
 * hcaBbCmdSel_reset_501 (kind 8, 0x523). */

/* The PHY microcode counter id (0 to 127) of phy: the value last set with
 * phyrf_ucode_counter_set (0 for an id out of range).  The microcode keeps
 * no counters of its own here. */
#define PHYRF_UCODE_COUNTERS 128u
uint32_t phyrf_reset_BbResetCmd55F_k0(phyrf_phy_ctx *phy, uint32_t id);
void phyrf_ucode_counter_set(uint32_t id, uint32_t value);

/* A reading of the baseband of phy by selector (BB 0x555 {handle,
 * selector}, as s16): 0 the strongest CW interferer on the channel in dBm
 * (the DCS test), 1 the noise floor in dBm (channel statistics).  -110
 * without a frame when the PHY is not up (or no context); the baseband
 * answers -110 for a selector it has no reading for. */
#define PHYRF_BB_READING_NONE (-110)
#define PHYRF_BB_SEL_NOISE_FLOOR 1u
int32_t phyrf_reset_BbResetCmd555_k1(phyrf_phy_ctx *phy, uint32_t selector);

/* ---- MIMO gain tables ------------------------------------------------------------------ */

/* The baseband's two MIMO gain tables, which the board data's MIMO gain
 * command fills (hca_HwComponentTrx_bdf.h, SetMimoGainTables). */
#define PHYRF_BB_MIMO_GAIN_TABLES 2u
#define PHYRF_BB_MIMO_GAIN_BYTES 128u
/* Table i (0 or 1); null for another i. */
uint8_t *phyrf_bb_mimo_gain_table(uint32_t i);
/* Clears both tables. */
void phyrf_bb_mimo_gain_clear(void);
