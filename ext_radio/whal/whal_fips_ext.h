/*
 * The attached chip's difference in the FIPS engine's driver: enabling the
 * engine also releases the hold bit of EXT_FIPS_ENABLE_HOLD, as its last
 * step (whal_fips_enable's build step, set at attach); disabling leaves it.
 * Everything else is the integrated driver at the same offsets.
 */
#pragma once

void whal_fips_enable_hold_release(void);
