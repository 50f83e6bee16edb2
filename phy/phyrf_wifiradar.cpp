/*
 * The WiFi-radar context of the PHY/RF layer.  The start-up runs its
 * initialisation; the context holds nothing here, so it does nothing.
 */
#include "phy/phyrf_modules.h"

void phyrf_wifiradar_Init(void) {}
