/*
 * The PHY/RF layer's core: the PHY RF mode, the layer's mutexes and the
 * start-up that creates the hardware component objects.
 *
 * phyrf_init_Init runs once, from the PHY attach of the WHAL, before any
 * other phyrf_ function.  It creates the mutexes, runs the creation walk
 * and asks the baseband's init sub-component for the PHY RF mode, the
 * number of PHYs, PHY 0's register bases, the chip layer's input record
 * and the WLAN block's base.  It does not yet run the module
 * initialisations of the layer.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* The PHY RF mode (which MACs and chains work together), 0 to 7; every
 * reader treats a larger value as 0 (and stores 0). */
extern uint32_t phyRfMode;
#define PHYRF_MODES 8u
/* The mode, reset to 0 first when above 7. */
uint32_t phyrf_ModeIndex(void);

uint32_t phyrf_init_Init(void);
uint32_t phyrf_init_GetNumPhys(void);
uint32_t phyrf_init_GetPhyRfMode(void);

void phyrf_LockPhyCtxMutex(void);
void phyrf_UnlockPhyCtxMutex(void);
void phyrf_LockCalMutex(void);
void phyrf_UnlockCalMutex(void);

/* Whether PHY phy takes part in PHY RF mode mode (mode and phy up to 7):
 * this image has PHY 0 in every mode. */
uint32_t phyrf_ModeTableLookup(uint32_t mode, uint32_t phy);

/* ---- the baseband's init commands ------------------------------------------------------- */

uint32_t hcaBbCmd_init_700(phyrf_phy_ctx *phy);
uint32_t hcaBbCmd_init_703(void);
uint32_t hcaBbCmd_init_704(void);
uint32_t hcaBbCmd_init_705(void);
uint32_t hcaBbCmd_init_709(void);
