/*
 * Adaptive noise immunity.  The pdev attach enables it on "WLAN BE" unless
 * the firmware runs the factory test (mode 1).  It keeps the switch
 * only; there are no noise-immunity levels and no polling.
 */
#include "phy/phyrf_ani.h"

static uint32_t phyrf_ani_on;

void phyrf_ani_Enable(phyrf_phy_ctx *phy, uint32_t on)
{
    (void)phy;
    phyrf_ani_on = on != 0 ? 1u : 0u;
}

uint32_t phyrf_ani_enabled(void)
{
    return phyrf_ani_on;
}
