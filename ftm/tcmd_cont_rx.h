/*
 * The test receive engine: a continuous-receive request of a PHY tunes
 * the test channel and its chains and counts the air's frames in the
 * MAC's receive counters (FCS-correct and FCS-error MPDUs and the RSSI of
 * the counted frames) from the start of the receive; the stop leaves the
 * counts in the request.
 *
 * Actions: 0 start (only logs while a receive runs), 1 start, 2 stop,
 * 3 new receive addresses (a running receive restarts after the start
 * delay), 4 receive option words.  A receive asked for while a
 * transmission runs stops the transmission and starts after the start
 * delay.  Runs on the thread of the test commands; the deferred start
 * runs from a timer of that thread.
 */
#pragma once

#include <cstdint>

#include "ftm/tcmd.h"

#define TCMD_RX_ACT_ON 0u
#define TCMD_RX_ACT_START 1u
#define TCMD_RX_ACT_STOP 2u
#define TCMD_RX_ACT_ADDR 3u
#define TCMD_RX_ACT_OPTION 4u
/* The RSSI byte of a receive that counted no frame. */
#define TCMD_RX_RSSI_NONE 0x80u
#define TCMD_RX_F_OFDMA 0x100u
#define TCMD_RX_TONE_USERS 148u
#define TCMD_RX_CHAINS 2u
#define TCMD_RX_SUBBANDS 8u

struct TCMD_CONT_RX {
    uint32_t act;
    uint32_t freq;
    uint32_t freq2;
    uint32_t miscFlags;
    uint32_t wlanMode;
    uint32_t bw;
    uint32_t chainMask;
    uint8_t nss; /* streams minus one */
    uint8_t pktType;
    uint8_t pad[2];
    uint8_t bssid[6];
    uint8_t da[6];
    uint8_t addr3[6];
    uint8_t pad2[2];
    uint32_t option[2];
    /* What the stop leaves: the FCS-correct and FCS-error MPDUs, the RSSI
     * byte of the counted frames (0x80: none) and the frames counted with
     * an RSSI. */
    uint32_t count1;
    uint32_t count2;
    uint8_t rssi;
    uint8_t pad3[3];
    uint32_t word4;
    /* Per receive chain 0 and 1, the RSSI byte of each 20 MHz sub-band of
     * the channel (0x80: none): the MAC counts the frames of the primary
     * sub-band, which carries the chain's mean reading. */
    uint8_t rssi20[TCMD_RX_CHAINS][TCMD_RX_SUBBANDS];
    /* The good RTS and CTS frames the MAC received since the start. */
    uint32_t rtsCnt;
    uint32_t ctsCnt;
};

/* The receive address set and the tone plan's users the OFDMA receive
 * looks up (0: no user). */
struct tcmd_rx_state_rec {
    uint8_t addr[3][6];
    uint8_t toneAid[TCMD_RX_TONE_USERS];
    uint32_t option[2];
};
extern tcmd_rx_state_rec tcmd_rx_state[FTM_PHYS];
extern TCMD_CONT_RX tcmdContRx[FTM_PHYS];

/* The receive command; 0 done, 1 deferred, -1 refused or not started. */
int32_t tcmd_cont_rx_cmd(ftm_phy_rec *ctx, TCMD_CONT_RX *req);
/* The built-in receive BSSID an all-zero address is replaced by. */
const uint8_t *tcmd_rx_default_bssid(void);
void tcmd_rx_init(void);
