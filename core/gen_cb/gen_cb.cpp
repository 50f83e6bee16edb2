/*
 * Generic callback thread "gen_cb_ctxt": runs deferred callbacks.
 *
 * Start-up calls gen_cb_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void gen_cb_init(void) {}
