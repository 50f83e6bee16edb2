/*
 * Core mutexes: the global lock of the core services, created once.
 *
 * Start-up calls core_global_lock_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void core_global_lock_init(void) {}
