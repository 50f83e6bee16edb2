/*
 * The M3 boot region and the per-core M3 dump step.
 *
 * platform_init sets up the boot region once on the platform thread; the
 * platform thread's signal 5 runs a dump step.  There is no M3 memory
 * address to hand over and no dump record, so both return at once (as
 * they do when the M3 address is 0 or the core is busy).
 */
#include "platform/platform_iu.h"

void platform_iu_secboot(void)
{
}

void platform_m3_dump_step(uint32_t core)
{
    (void)core;
}
