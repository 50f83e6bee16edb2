/*
 * The attached chip's parking and restoring of the multi-link rings'
 * forwarding pairs in the hardware multi-link recipe (whal_hwmlo.h):
 * the twelve pairs of chips/ext/hwmlo.h, four of them one word above the
 * integrated chip's, and the restart kicks of the rings at the chip's
 * offsets (whal_umac_ring_kick_all, whal_umac_ext.h) after they are
 * restored.  ext_whal_hooks_install selects whal_hwmlo_ext_ring_ops;
 * the recipe calls them on its caller's thread (the WSI fast recovery
 * holds MAC 0's register lock) and they take no lock of their own.
 */
#pragma once

#include <cstdint>

#include "whal/whal_hwmlo.h"

struct whal_dev;

extern const whal_hwmlo_ring_ops whal_hwmlo_ext_ring_ops;

/* Every pair's low register gets (scratch + the parking offset) AND
 * 0xFFFFFF and its high register 16, in the table's order. */
void whal_hwmlo_ring_park(uint32_t scratch);
/* Rings 34 to 41 of the ring table whose record exists and is enabled:
 * the record's forwarding words of the pair's side go to the pair; any
 * other id does nothing. */
void whal_hwmlo_ring_restore(uint32_t ring_id);
/* The same for rings 3 to 6 of the second ring table. */
void whal_hwmlo_ring_restore_ipc(uint32_t ring_id);
/* Rings 34 to 41, then 3 to 6. */
void whal_hwmlo_rings_restore_all(void);

/* Steps 11 to 20 of the recipe, each poll 1 us apart and reading the
 * bridge status once: the WSI block's busy word idle (or, from the 32nd
 * poll on, the bridge ready with only bit 2 busy: step 12), step 14; the
 * third block idle, step 17; the bridge ready, step 20.  A wait that runs
 * out fails its step (13, 16, 19) and records 0.  Returns the value of
 * step 20. */
uint32_t whal_hwmlo_reset_wait_steps(whal_dev *dev);
