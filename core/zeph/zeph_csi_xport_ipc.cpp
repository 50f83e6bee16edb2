/*
 * Service-message transport over the IPC router.
 *
 * Start-up calls zeph_csi_xport_ipc_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void zeph_csi_xport_ipc_init(void) {}
