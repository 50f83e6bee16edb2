/*
 * Temperature sensor controllers: init group 1, on the start-up thread.
 *
 * tsens_loader_init does not set up the sensor controllers; it returns
 * at once and the image reads no temperatures.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

void tsens_loader_init(void) {}
