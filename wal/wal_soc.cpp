/*
 * The WAL soc: state and operations shared by all WAL devices.
 *
 * platform_deinit calls wal_shutdown_hook on the platform thread as its
 * last step.  This first form has no soc multi-link flags yet, so the hook
 * returns 0 at once; the WAL device core's own work completes it.
 */
#include "wal/wal_soc.h"

uint32_t wal_shutdown_hook(void)
{
    return 0;
}
