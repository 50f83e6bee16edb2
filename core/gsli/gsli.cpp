/*
 * GSLI interrupt-spec registry start-up (nothing to do in process 2).
 *
 * Start-up calls gsli_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void gsli_init(void) {}
