/*
 * Copy-engine driver of the PCIe-radio image: init group 2, on the
 * start-up thread.
 *
 * ce_drvinit does not start the copy engines or bind their MSIs; it
 * returns at once and the image moves no data over copy engines.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

void ce_drvinit(void) {}
