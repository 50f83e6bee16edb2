/*
 * Receive-path configuration: spectral, receive deafening, DC-notch coefficients, heavy clip, CFO, WSI and CFR/CIR capture.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyRxCfgOp(uint32_t, phyInput *, void *, void *) { return 1; }

void InitDCNCompCoeffMem(uint32_t) {}

void initCfoCsr(phyInput *) {}

void phyWsiConfig(phyInput *) {}
