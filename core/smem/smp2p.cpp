/*
 * SMP2P client: point-to-point state bits shared with other processors over "/dev/smp2p".
 *
 * Start-up calls smp2p_init() from its init group.  This first form does nothing
 * yet: the service behind it is built with its own module, which completes
 * this same definition.
 */
#include "core/startup/init_fns.h"

void smp2p_init(void) {}
