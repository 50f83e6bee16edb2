/*
 * Copy-engine driver start-up.  Init group 2 calls ce_drvinit() once; it
 * prepares the driver's dump buffer and common registers.  This first form
 * does nothing yet: the copy-engine layer completes this same definition.
 */
#include "core/startup/init_fns.h"

void ce_drvinit(void) {}
