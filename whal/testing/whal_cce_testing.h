/*
 * Test seam of whal_cce: forgets the per-MAC cached rule counts, as an
 * image start leaves them.
 */
#pragma once

#include "whal/whal_cce.h"

void whal_cce_reset(void);
