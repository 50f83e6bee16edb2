/*
 * IPC router client on "/dev/ipc_router" with its reader threads.
 *
 * Start-up calls ipc_router_client_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void ipc_router_client_init(void) {}
