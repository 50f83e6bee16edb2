/*
 * PHY debug capture: memory dump, ADC and event capture, DAC and SysSim playback.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyDbgCaptureOp(uint32_t, phyInput *, void *, void *) { return 1; }
