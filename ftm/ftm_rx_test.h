/*
 * The receive test handlers: command 17 (rxHandler) starts a test
 * reception of the receive engine and answers reply 21 {166, 41 status,
 * 112 receive mode}; command 18 (rxStatusHandler) stops it and answers
 * reply 19 {166, 93 report present, 97 FCS-correct MPDUs, 98 FCS-error
 * MPDUs, 109 level of the counted frames (-128 none), 55 receive chains,
 * 45 bandwidth index, 6 chains reported, 558 20 MHz sub-bands}, and with
 * a selected rate's record the first one left, finalised: 727 frames, 728
 * rate bit, 127 mean RSSI, 128 the chains' mean RSSI, 226 the chains' EVM
 * means and 227 the 64 pilots' EVM.  While a receive runs each frame the
 * receive path reports counts into the record of its rate, one that
 * failed its FCS into the rate's failed count (reply 21's second counts).
 */
#pragma once

#include <cstdint>

#define FTM_CMD_RX 17u
#define FTM_CMD_RX_STATUS 18u
#define FTM_RSP_RX 21u
#define FTM_RSP_RX_STATUS 19u
#define FTM_CMD_AUX_RX_STATUS 231u
#define FTM_RSP_AUX_RX_STATUS 232u
/* The auxiliary record's arrays in reply 232 and their values. */
#define FTM_AUX_ARRAYS 8u
#define FTM_AUX_VALUES 64u

void rxHandler(void *area);
struct ftm_phy_rec;
struct TCMD_CONT_RX;
/* Hands a request to the receive engine the receive test uses. */
int32_t ftm_rx_engine_run(ftm_phy_rec *ctx, TCMD_CONT_RX *req);
void rxStatusHandler(void *area);
/* Command 231: the auxiliary receive record (the receive path's captured
 * per-chain values of the current channel) in reply 232 {166, 93 report
 * present, ...}; an inactive PHY 0 gets no report, another PHY nothing. */
void auxRxStatusHandler(void *area);
/* The bandwidth index of a PHY mode (0 20, 1 40, 2 80, 3 160 MHz, 5 and
 * 6 the 320 and 160 MHz forms) and its number of 20 MHz sub-bands. */
uint32_t ftm_bw_index(uint32_t phy_mode, uint32_t flags);
uint32_t ftm_bw_subbands(uint32_t bw_index);
