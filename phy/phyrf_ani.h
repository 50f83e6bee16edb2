/*
 * Adaptive noise immunity (ANI) of a PHY.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Enables (on != 0) or disables ANI on the PHY. */
void phyrf_ani_Enable(phyrf_phy_ctx *phy, uint32_t on);
/* 1 while ANI is enabled (any PHY of this image). */
uint32_t phyrf_ani_enabled(void);
/* The host's ANI settings: the listen and poll periods and the setting
 * byte.  They are kept per PHY of this image; a PHY the image does not
 * have is ignored. */
void phyrf_ani_set_listen_period(phyrf_phy_ctx *phy, uint32_t period);
void phyrf_ani_set_poll_period(phyrf_phy_ctx *phy, uint32_t period);
void phyrf_ani_set_cfg(phyrf_phy_ctx *phy, uint8_t cfg);
struct phyrf_ani_settings {
    uint32_t listen_period;
    uint32_t poll_period;
    uint8_t cfg;
};
/* The settings of phy (null for a PHY this image does not have). */
const phyrf_ani_settings *phyrf_ani_settings_get(phyrf_phy_ctx *phy);
/* The PHY's OFDM noise-immunity level: the level last set, 0 from start
 * (0 for a PHY this image does not have).  Nothing adapts it here: the
 * set comes from the calibration and test paths. */
uint32_t phyrf_ani_GetOfdmLevel(phyrf_phy_ctx *phy);
void phyrf_ani_SetOfdmLevel(phyrf_phy_ctx *phy, uint32_t level);

/* The hardware side of a PHY's ANI state, which the baseband's ani
 * sub-component programs from: the EDCCA base words (four threshold bytes
 * each) and upper bytes saved from the hardware, the OFDM threshold floors,
 * the eight bytes restored when the ANI hardware goes off, the byte handed
 * with an OFDM level, the strong-detect work-around's counters and gain
 * limits, the ANI mode (3: static) and the level last programmed. */
#define PHYRF_ANI_MODE_STATIC 3u
struct phyrf_ani_hw {
    uint32_t edA, edB, edC;
    uint8_t edAU, edBU, edCU;
    uint8_t edccaOn;  /* the board enables the EDCCA offsets */
    uint8_t maxEdCca; /* the EDCCA ceiling */
    int8_t ofdmFloor[4];
    uint8_t offRestore[8];
    uint8_t ofdmExtra;
    /* Strong-detect work-around. */
    uint32_t sdThreshold, sdQuiet, sdQuietTotal, sdSaturation, sdHoldoff, sdHoldoffStart, sdHoldoffMax;
    uint32_t sdFailures, sdTimeMs;
    uint32_t gainLimit, gainCeil, gainFloor;
    uint8_t sdLastUp;
    uint8_t mode;
    uint32_t dlOfdm;
    /* The channel and time (ms) the level was last recorded for. */
    uint32_t recMhz;
    uint64_t recMs;
};
/* The record of PHY id (null for an id this image does not have). */
phyrf_ani_hw *phyrf_ani_hw_get(uint32_t phy_id);
/* Restores the records' start values: the strong-detect limits from a
 * largest gain of maxGain (limit maxGain - 1, within [maxGain - 10,
 * maxGain]), threshold 20, saturation 2, hold-off 2 up to 10. */
void phyrf_ani_hw_reset(uint32_t maxGain);
/* The ANI option word (ani commands 0x115 and 0x116). */
extern uint32_t phyrf_ani_option_word;
