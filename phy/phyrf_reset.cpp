/*
 * The PHY reset module's initialisation and per-mode limits.  Neither
 * keeps state here: both do nothing.
 */
#include "phy/phyrf_modules.h"

void phyrf_reset_Init(void) {}

void phyrf_reset_UpdateModeLimits(phyrf_phy_ctx *phy) { (void)phy; }
