/*
 * MAC interrupts of the PCIe-radio image: the ring-pending query that the
 * interrupt layer asks for the rings behind a shared SRNG MSI.
 */
#pragma once

#include <cstdint>

/* Ring 0 to 3: the pending count (low 16 bits) when the ring's flag word
 * is set, else 0; other rings 0. */
uint32_t whal_ring_pending_kind0(uint32_t ring);
/* Ring 4 or 5: the same with their register pairs; other rings 0. */
uint32_t whal_ring_pending_kind1(uint32_t ring);
/* Ring kind 0 (rings 0-3) or 1 (rings 4, 5): the ring's pending count;
 * any other kind 0. */
uint32_t whal_intr_src_map(uint32_t ring_kind, uint32_t ring);
