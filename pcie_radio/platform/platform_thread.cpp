/*
 * The platform step of the PCIe-radio image's start-up, on the start-up
 * thread.
 *
 * platform_thread_init does not start the platform thread "wlan_platform"
 * nor register the WLAN firmware service; it returns at once, and the
 * image serves no host after start-up.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

void platform_thread_init(void) {}
