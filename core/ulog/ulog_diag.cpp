/*
 * ULog diag command-table registration (no effect while diag is closed).
 *
 * Start-up calls ulog_diag_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void ulog_diag_init(void) {}
