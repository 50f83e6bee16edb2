/*
 * Shared-memory client on "/dev/smem".
 *
 * Start-up calls smem_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void smem_init(void) {}
