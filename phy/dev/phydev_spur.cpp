/*
 * Spur mitigation: the table step and the notch programming.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phySpurOp(uint32_t, phyInput *, void *, void *) { return 1; }
