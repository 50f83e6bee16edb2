/*
 * Two-state sampler: records state changes of the WLAN layers into a
 * snapshot ring the host can read.
 *
 * platform_init sets it up once on the platform thread.  This first form
 * creates nothing; the sampler's own work completes it.
 */
#include "platform/plat_sampler.h"

void plat_sampler_setup(void)
{
}
