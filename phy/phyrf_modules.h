/*
 * The module initialisations the PHY/RF start-up runs, in its order, and
 * the reset module's per-mode limits.  Each lives in its module's file;
 * where a module keeps no state yet, its initialisation does nothing.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

void phyrf_ani_Init(void);
void phyrf_mc_PaprdInit(void);
void phyrf_wifiradar_Init(void);
/* Hands the multi-chain PAPRD parameter block to the baseband (0x900). */
void phyrf_mc_PaprdSendBbParams(phyrf_phy_ctx *phy);
void phyrf_reset_Init(void);
void phyrf_debug_Init(void);
void phyrf_calctrl_Init(void);
void phyrf_spectral_Init(void);
/* Recomputes the per-band limits of the current PHY RF mode. */
void phyrf_reset_UpdateModeLimits(phyrf_phy_ctx *phy);
