/*
 * Crash injection: reads the "tms_eic" configuration.
 *
 * Start-up calls eic_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void eic_init(void) {}
