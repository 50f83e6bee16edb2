/*
 * The baseband's M3 micro-controller: status, clock start, boot and the configuration steps of the reset recipes.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyM3Status(phyInput *, uint8_t *status)
{
    /* The M3 is not started: its status byte reads 0. */
    if (status != nullptr)
        status[0] = 0;
    return 1;
}

uint32_t phyM3Op(uint32_t, phyInput *, void *, void *) { return 1; }

uint32_t phyM3Reg1140(phyInput *, void *) { return 1; }

uint32_t phyM3Reg1250(phyInput *, void *) { return 1; }
