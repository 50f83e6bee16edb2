/*
 * OS abstraction of the diag services: table mutex and timer groups.
 *
 * Start-up calls osal_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void osal_init(void) {}
