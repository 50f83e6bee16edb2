/*
 * Test seams of whal_umac_cmn: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "whal/whal_umac_cmn.h"

/* Back to the values at load (tests). */
void whal_umac_reset_cfg_init(void);
