/*
 * The test command engine's channel builders: a request's frequency, WLAN
 * mode, bandwidth and packet type become the engine's channel record.
 *
 * The plain builder maps the WLAN mode alone; the packet-type builder
 * (transmit requests whose misc flags have bit 6) maps packet type, band
 * and WLAN mode, with the narrow, 165 MHz and 160 MHz rules.  PHY mode 33
 * marks a channel the engine refuses.
 */
#pragma once

#include <cstdint>

#define TCMD_PHY_MODE_UNKNOWN 33u
#define TCMD_CHAN_POWER_WORD 0x3f7fu
#define TCMD_CHAN_F_NARROW_50 0x0001u
#define TCMD_CHAN_F_NARROW_51 0x0002u
#define TCMD_CHAN_F_HOME 0x0008u
#define TCMD_CHAN_F_AGILE 0x0040u
#define TCMD_CHAN_F_ARG 0x0200u
#define TCMD_CHAN_F_165 0x1000u

/* The engine's channel record. */
struct tcmd_channel {
    uint16_t mhz;
    uint16_t band_center_freq1;
    uint16_t band_center_freq2;
    uint16_t power; /* low byte: the regulatory limit, 127 none */
    uint32_t phy_mode;
    uint16_t flags;
    uint16_t punct_allowed; /* subchannels a static puncture leaves (0: none) */
    uint32_t word[2];
    uint32_t ext_flags;
};
static_assert(sizeof(tcmd_channel) == 28, "the engine's channel record is 28 bytes");

/* What the board and the pdev allow, set when the engine attaches. */
struct tcmd_board_caps {
    uint8_t band_2g;        /* the board's configured band is 2.4 GHz */
    uint8_t six_ghz;        /* the pdev supports 6 GHz */
    uint8_t bw160_disabled; /* the board data disables 160 MHz */
    uint8_t bb_80p80_ok;    /* the baseband's 80+80 query answers 0 */
    uint8_t tx_chainmask;   /* the board's transmit chains */
};
extern tcmd_board_caps tcmdBoardCaps;

void tcmd_get_channel(uint32_t freq, uint32_t wlanMode, uint32_t bw, tcmd_channel *chan, uint32_t freq2, uint32_t flag);
void tcmd_get_channel_newNode(uint32_t freq, uint32_t wlanMode, uint32_t bw, tcmd_channel *chan, uint32_t freq2,
                              uint32_t miscFlags, uint32_t pktType, uint32_t flag);
/* 2484, or 2412..2483 on the 5 MHz grid. */
bool tcmd_is_2g(uint32_t freq);
