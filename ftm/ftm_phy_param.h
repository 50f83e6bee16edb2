/*
 * Two small commands of the factory test: the PHY parameters through the
 * transceiver (45: 166 PHY, 173, 174, 175; 47: 166 PHY, 174, 175), which
 * hand the selector (1 for 45, 0 for 47), the first value byte and the
 * last one to the transceiver's parameter command, wait 200 us and answer
 * 46 or 48 {41: 0}; and the front end's low-voltage mode (243: 166 PHY,
 * 686 mode), which logs the mode and answers 244 {166: PHY, 41: 0}.  A
 * PHY that is not active is answered with command status 73.
 *
 * Runs on the thread of the test commands.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_PHY_PARAM 45u
#define FTM_CMD_PHY_PARAM2 47u
#define FTM_CMD_XFEM_LV 243u
#define FTM_RSP_XFEM_LV 244u
#define FTM_PHY_PARAM_WAIT_US 200u

void ftm_set_phy_param45_handler(void *area);
void ftm_set_phy_param47_handler(void *area);
void xFEMLowVoltageModeCtrl(void *area);
