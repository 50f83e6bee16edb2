/*
 * The PHY/RF layer's core: the PHY RF mode, the layer's mutexes and the
 * start-up that creates the hardware component objects.
 *
 * phyrf_init_Init runs once, from the PHY attach of the WHAL, before any
 * other phyrf_ function.  It creates the four mutexes, runs the creation
 * walk, asks the baseband for the PHY RF mode, the number of PHYs and PHY
 * 0's register bases, runs the module initialisations in their fixed
 * order and the calibration timing statistics, closes the baseband's
 * init and ends with the settings-sequence engine's attach, whose result
 * it returns.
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
/* The MAC-side handle the start-up stores in PHY 0's handle. */
void phyrf_init_SetMacHandle(void *soc);
/* The handle's PHY register base; 0 with an error trace for no handle. */
uint32_t phyrf_init_GetPhyBase(const phyrf_phy_ctx *phy);
/* Switches the PHY RF mode under the PHY/RF-mode mutex: notes the previous
 * mode and whether bit 0 of the hardware-mode record's flags byte was
 * entered or left, and hands PHY 0's handle to the baseband (0x508). */
void phyrf_init_SetPhyRfMode(uint32_t mode);
uint32_t phyrf_init_GetPrevPhyRfMode(void);
uint8_t phyrf_init_GetFeatureEntered(void);
uint8_t phyrf_init_GetFeatureLeft(void);
/* The 3072-byte CTL data area of the board-data code (cleared at start). */
#define PHYRF_CTL_AREA_BYTES 3072u
extern uint8_t *pPhyrfCtlArea;
uint32_t phyrf_init_GetNumPhys(void);
/* The soc hardware mode's value for the PHY/RF layer (0 from start-up):
 * kept for the layer's mode-dependent settings. */
void phyrf_set_hw_mode(uint32_t value);
uint32_t phyrf_get_hw_mode(void);
uint32_t phyrf_init_GetPhyRfMode(void);

void phyrf_LockPhyCtxMutex(void);
void phyrf_UnlockPhyCtxMutex(void);
void phyrf_LockCalMutex(void);
void phyrf_UnlockCalMutex(void);
/* 1 when the calling thread holds the PHY access mutex. */
uint32_t phyrf_CalMutexHeld(void);

/* Whether PHY phy takes part in PHY RF mode mode (mode and phy up to 7):
 * this image has PHY 0 in every mode. */
uint32_t phyrf_ModeTableLookup(uint32_t mode, uint32_t phy);

/* ---- the baseband's init commands ------------------------------------------------------- */

uint32_t hcaBbCmd_init_700(phyrf_phy_ctx *phy);
uint32_t hcaBbCmd_init_703(void);
uint32_t hcaBbCmd_init_704(void);
uint32_t hcaBbCmd_init_705(void);
uint32_t hcaBbCmd_init_709(void);
