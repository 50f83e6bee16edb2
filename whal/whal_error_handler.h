/*
 * MAC error and panic handling: the summaries the interrupt collectors keep
 * of the error and panic bits they saw, read by the code that must behave
 * differently while a panic is pending.
 */
#pragma once

#include <cstdint>

/* The DMAC-common interrupt state: bit per source id (2 DMXI, 4 DMCMN, ...). */
struct whal_dmcmn_int_state {
    uint32_t enable;
    uint32_t reserved;
    uint32_t err_summary;
    uint32_t panic_summary;
};

/* The one DMAC-common state record. */
whal_dmcmn_int_state *whal_dmcmn_int_state_get(void);
