/*
 * Test seams of whal_intr: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "whal/whal_intr.h"

/* What the calls above were last asked (tests). */
struct whal_intr_calls {
    uint32_t trace_events;
    uint32_t last_trace[6];
    uint32_t umac_calls;
    uint32_t umac_last[2];
    uint32_t sub_calls;
    uint32_t sub_last_bit;
    uint32_t recovery_calls;
    uint32_t recovery_arg;
};

whal_intr_calls *whal_intr_calls_get(void);
