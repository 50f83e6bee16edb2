/*
 * MHI bring-up of the radio chip: init group 0, step 14, on the start-up
 * thread.
 *
 * mhi_bringup_and_image_transfer does not enumerate the chip, register with
 * the MHI driver nor transfer the always-on core firmware: it returns 0
 * at once, in every protection domain, and start-up goes on without the
 * chip's MHI device.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

int mhi_bringup_and_image_transfer(void) { return 0; }
