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
