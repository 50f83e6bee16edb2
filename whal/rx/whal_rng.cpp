/*
 * Reading of the hardware entropy counter; any thread may read it.  Only
 * the counter's register is read here: whitening is left to the callers'
 * generators.
 */
#include "whal/whal_rng.h"

#include "hw/hwio.h"

uint32_t whal_rng_counter_read(void)
{
    return hwio_read(WHAL_RNG_COUNTER_ADDR);
}
