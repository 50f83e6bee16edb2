/*
 * Interrupt engine over MHI: init group 0, step 16, on the start-up thread.
 *
 * IE_InitMHI does not register the interrupt controller "IE": it returns
 * 1, the result of a failed set-up, and start-up goes on without that
 * controller.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

int IE_InitMHI(void) { return 1; }
