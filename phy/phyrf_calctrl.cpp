/*
 * The calibration control's per-PHY set-up, run by the PHY/RF start-up.
 * The control keeps no per-PHY state here, so it does nothing.
 */
#include "phy/phyrf_modules.h"

void phyrf_calctrl_Init(void) {}
