/*
 * Calibrations and transmit power programming: noise floor, RxDCO, TI-ADC, peak detector, PDC, combined calibration, TPC set-up, gain tables, TPC forcing and dumps, PAPRD.
 *
 * In this build the operations answer as done and program no register; the
 * 2.4 GHz band test and its log are the operation switch's.
 */
#include "phy/phydev_chip.h"

uint32_t phyCalOp(uint32_t, phyInput *, void *, void *) { return 1; }

uint32_t phyNoiseFloorCal(phyInput *, void *, void *) { return 1; }

uint32_t phyPaprdCmd_ravelx(phyInput *, void *, void *) { return 1; }

uint32_t phy_dev_MmPaprdHwReset(phyInput *) { return 1; }

uint32_t phyPaprdTrainProgram(phyInput *, void *) { return 1; }
