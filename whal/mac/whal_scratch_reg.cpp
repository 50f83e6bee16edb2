/*
 * The host scratch-register lookup the WAL registers (whal_scratch_reg.h).
 */
#include "whal/whal_scratch_reg.h"

// Holds one lookup pointer for the whole image; registering replaces it, and a query copies it
// once, so its null check and its call use the same pointer.
static whal_scratch_reg_index_fn whal_scratch_index_fn;

void whal_scratch_reg_index_register(whal_scratch_reg_index_fn fn) { whal_scratch_index_fn = fn; }

whal_scratch_reg_index_fn whal_scratch_reg_index_reader(void) { return whal_scratch_index_fn; }

uint32_t whal_scratch_reg_index(uint32_t id)
{
    const whal_scratch_reg_index_fn fn = whal_scratch_index_fn;
    return fn != nullptr ? fn(id) : WAL_SCRATCH_REG_NONE;
}
