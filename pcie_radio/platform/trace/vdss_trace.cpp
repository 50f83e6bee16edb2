/*
 * Trace ports of the radio chip: the three initialisers of init group 1
 * (embedded trace buffer and router, trace macrocell, system trace
 * macrocell), on the start-up thread.
 *
 * They do not configure the trace memory controllers, funnels or ports
 *; each returns at once and no trace reaches a sink.
 */
#include "pcie_radio/platform/startup/pcie_steps.h"

void vdss_tmc_init(void) {}
void vdss_etm_init(void) {}
void vdss_stm_init(void) {}
