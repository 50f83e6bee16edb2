/*
 * Forwarding pairs of the attached chip's multi-link recipe
 * (whal_hwmlo_ext.h).
 */
#include "ext_radio/whal/whal_hwmlo_ext.h"

#include "chips/ext/hwmlo.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "whal/whal_sring.h"

const whal_hwmlo_ring_ops whal_hwmlo_ext_ring_ops = {whal_hwmlo_ring_park, whal_hwmlo_rings_restore_all};

namespace {

const ext_hwmlo_pair *pair_of(uint32_t ring_id)
{
    for (const ext_hwmlo_pair &p : EXT_HWMLO_PAIR)
        if (p.ring_id == ring_id)
            return &p;
    return nullptr;
}

void restore(const whal_sring *ring, uint32_t ring_id)
{
    const ext_hwmlo_pair *p = pair_of(ring_id);
    if (ring == nullptr || p == nullptr || ring->mlo_flag == 0)
        return;
    const uint64_t a = ring->ep[p->side].hw.fwd_addr;
    hwio_write(wlsx_reg(p->lo), static_cast<uint32_t>(a));
    hwio_write(wlsx_reg(p->lo + EXT_HWMLO_PAIR_HI), static_cast<uint32_t>(a >> 32));
}

}  // namespace

void whal_hwmlo_ring_park(uint32_t scratch)
{
    const uint32_t v = (scratch + EXT_HWMLO_PARK_OFS) & EXT_HWMLO_PARK_MASK;
    for (const ext_hwmlo_pair &p : EXT_HWMLO_PAIR) {
        hwio_write(wlsx_reg(p.lo), v);
        hwio_write(wlsx_reg(p.lo + EXT_HWMLO_PAIR_HI), EXT_HWMLO_PARK_HI);
    }
}

void whal_hwmlo_ring_restore(uint32_t ring_id)
{
    if (ring_id < EXT_HWMLO_RING_FIRST || ring_id > EXT_HWMLO_RING_LAST)
        return;
    restore(whal_ring_table_get(ring_id), ring_id);
}

void whal_hwmlo_ring_restore_ipc(uint32_t ring_id)
{
    if (ring_id < EXT_HWMLO_IPC_FIRST || ring_id > EXT_HWMLO_IPC_LAST)
        return;
    restore(whal_ring2_table_get(ring_id), ring_id);
}

void whal_hwmlo_rings_restore_all(void)
{
    for (uint32_t id = EXT_HWMLO_RING_FIRST; id <= EXT_HWMLO_RING_LAST; id++)
        whal_hwmlo_ring_restore(id);
    for (uint32_t id = EXT_HWMLO_IPC_FIRST; id <= EXT_HWMLO_IPC_LAST; id++)
        whal_hwmlo_ring_restore_ipc(id);
}
