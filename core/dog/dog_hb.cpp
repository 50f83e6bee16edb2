/*
 * Watchdog heartbeat monitor (client "doghb", thread "dog_hb").
 *
 * Start-up calls dog_hb_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void dog_hb_init(void) {}
