/*
 * The PHY/RF layer's ranging and CFR entries that the WHAL calls: the
 * per-PHY ranging settings, the profile switch, the ranging baseband
 * command, the transceiver's delay query and the CFR enable.
 *
 * The ranging command is a frame to the baseband object.  The delay query
 * and the CFR enable sit in a file of their own (phyrf_rtt_calls.cpp), so
 * that a test can link its own ahead of the PHY/RF layer: the
 * transceiver's delays are not modelled, so the query does not answer.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* Non-zero: the WHAL's ranging and CFR set-ups run their PHY profiles.
 * 1 at start. */
extern uint32_t phyrf_profile_switch;

/* Bytes 0-2 of a PHY's ranging settings: session active, and the two
 * configuration bytes of whal_rtt_phy_cfg_set. */
uint8_t *phyrf_rtt_settings(uint32_t phy_id);

/* The ranging baseband command (record of 8 bytes, kind). */
void hcaBbCmdSel_rtt_305(phyrf_phy_ctx *phy, const uint8_t *record, uint32_t kind);
/* The transceiver's transmit/receive delay query: args of 14 bytes,
 * direction 0 transmit, 1 receive; non-zero when it answered *delay (the
 * image's does not answer: 0). */
uint32_t hcaTrxCmd_11624(phyrf_phy_ctx *phy, const uint8_t *args, uint32_t direction, int32_t *delay);

/* The CFR enable of the PHY layer: with the profile switch on, runs
 * profile 12 with flags bits 0-2 and bytes 1-3 of the enable record. */
void phyrf_reset_cfr_enable(phyrf_phy_ctx *phy, const uint8_t *record);
