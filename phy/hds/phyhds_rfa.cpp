/*
 * RFA INI loading, the RF front-end operations (set channel, receive chain switch, forced gain, eFuse) and process-corner trims.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyRfaOp(uint32_t, phyInput *, void *, void *) { return 1; }
