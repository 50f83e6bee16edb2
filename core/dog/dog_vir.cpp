/*
 * Virtual watchdog client on "/dev/dog" and its thread "dog_vir_task".
 *
 * Start-up calls dog_vir_task_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void dog_vir_task_init(void) {}
