/*
 * The PHY debug capture (see phyrf_debug.h).
 */
#include "pcie_radio/phyrf/phyrf_debug.h"

phyrf_debug_state phyrf_debug;

void phyrf_debug_BbDebugCmdD00_k6(const void *phy)
{
    phyrf_debug.captures++;
    phyrf_debug.last_phy = phy;
    if (phyrf_debug.on_capture != nullptr)
        phyrf_debug.on_capture();
}
