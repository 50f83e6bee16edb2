/*
 * Process information client on "/dev/procinfo".
 *
 * Start-up calls procinfo_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void procinfo_init(void) {}
