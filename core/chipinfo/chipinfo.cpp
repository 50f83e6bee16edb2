/*
 * Chip-information client: its start-up entry reads the process id.
 *
 * Start-up calls chipinfo_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void chipinfo_init(void) {}
