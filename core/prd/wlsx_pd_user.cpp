/*
 * Protection-domain restart client on "/dev/prd" ("WLSX_PD").
 *
 * Start-up calls wlsx_pd_user_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void wlsx_pd_user_init(void) {}
