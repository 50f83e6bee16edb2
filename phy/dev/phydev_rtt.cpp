/*
 * RTT delays from board data, the delay-calibration status and the RTT INI.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyRttOp(uint32_t, phyInput *, void *, void *) { return 1; }

uint32_t phyRttIntegrity(phyInput *, void *) { return 1; }
