/*
 * The host interface's top-level operations.
 *
 * platform_deinit calls hif_stop(0) on the platform thread once the WLAN
 * threads are deleted; it must return, and its result is not used.  This
 * first form has no host-interface state to stop yet and returns at once;
 * the host interface's own work completes it.
 */
#include "hostif/hif/hif.h"

void hif_stop(uint32_t arg)
{
    (void)arg;
}
