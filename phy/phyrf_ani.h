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
