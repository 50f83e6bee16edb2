/*
 * Forwarding pairs of the attached chip's multi-link recipe
 * (whal_hwmlo_ext.h).
 */
#include "ext_radio/whal/whal_hwmlo_ext.h"

#include "chips/ext/hwmlo.h"
#include "chips/ext/wsib.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

namespace {

// Steers the forwarding address pairs of the multi-link rings and waits for the link hardware to
// settle during a reset. Parking points the pairs at one scratch address; restoring writes back
// the addresses held in the ring records, so those records must be valid by then. The wait runs
// three bounded polls in sequence, recording steps and markers as it goes.
void ring_kick_all(void) { (void)whal_umac_ring_kick_all(); }

}  // namespace

const whal_hwmlo_ring_ops whal_hwmlo_ext_ring_ops = {whal_hwmlo_ring_park, whal_hwmlo_rings_restore_all, ring_kick_all};

namespace {

// With a 1 us delay per poll, each wait lasts at least about 1 ms before it fails.
constexpr uint32_t k_polls = 1000, k_relax_from = 32;
constexpr uint32_t k_bridge_ready = 0x3u;
// The relaxed test ignores bit 1: busy values 0x4 and 0x6 pass, 0x5 and 0xC do not.
constexpr uint32_t k_wsi_busy_bits = 0xFu, k_wsi_relax_mask = 0xDu, k_wsi_relax_busy = 0x4u;
constexpr uint32_t k_third_busy_bits = 0x7u;

uint32_t bridge_status(void) { return hwio_read(wlsx_reg(EXT_WSIB_STATUS)); }
// Both bits are required, so a status of 0x1 is not ready.
bool bridge_ready(uint32_t s) { return (s & k_bridge_ready) == k_bridge_ready; }

const ext_hwmlo_pair *pair_of(uint32_t ring_id)
{
    for (const ext_hwmlo_pair &p : EXT_HWMLO_PAIR)
        if (p.ring_id == ring_id)
            return &p;
    return nullptr;
}

// A ring that is absent, has no pair or lacks mlo_flag is skipped, and its pair keeps what it
// held, such as the parked address.
void restore(const whal_sring *ring, uint32_t ring_id)
{
    const ext_hwmlo_pair *p = pair_of(ring_id);
    if (ring == nullptr || p == nullptr || ring->mlo_flag == 0)
        return;
    // The pair's side picks the endpoint. An address of 0x1234567000 is written as low 0x34567000
    // and high 0x12.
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

// These ids live in the second ring table, hence the separate range and lookup.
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

// Returns the polls left in the last wait: 1000 means the bridge was ready at the first read, and
// 0 also stands for a missing device.
uint32_t whal_hwmlo_reset_wait_steps(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    const uint32_t win = static_cast<uint32_t>(dev->regs);
    whal_hwmlo_step_set(dev, 11);
    uint32_t value = 0;
    uint32_t left = k_polls;
    for (; left > 0; left--) {
        const uint32_t w = hwio_read(win + EXT_HWMLO_WSI_BUSY);
        const uint32_t s = bridge_status();
        if ((w & k_wsi_busy_bits) == 0)
            break;
        // The left side is the number of the current poll, counted from 1: left = 969 is poll 32,
        // the first that may accept the relaxed state.
        if (k_polls - left + 1 >= k_relax_from && bridge_ready(s) && (w & k_wsi_relax_mask) == k_wsi_relax_busy) {
            whal_hwmlo_step_set(dev, 12);
            whal_hwmlo_marker(dev, 12, left);
            break;
        }
        cmnos_delay_us(1);
    }
    // Leaving on the very last poll keeps left at 1, so 0 can only mean that the polls ran out.
    if (left == 0)
        whal_hwmlo_step_fail(WHAL_HWMLO_FAIL_24170, dev);
    value = left;
    whal_hwmlo_step_set(dev, 14);
    whal_hwmlo_marker(dev, 14, value);

    whal_hwmlo_step_set(dev, 15);
    for (left = k_polls; left > 0 && (hwio_read(win + EXT_HWMLO_THIRD_BUSY) & k_third_busy_bits) != 0; left--)
        cmnos_delay_us(1);
    if (left == 0)
        whal_hwmlo_step_fail(WHAL_HWMLO_FAIL_243A0, dev);
    whal_hwmlo_step_set(dev, 17);
    whal_hwmlo_marker(dev, 17, left);

    whal_hwmlo_step_set(dev, 18);
    // Full bridge readiness is awaited even if the relaxed exit has already seen it.
    for (left = k_polls; left > 0 && !bridge_ready(bridge_status()); left--)
        cmnos_delay_us(1);
    if (left == 0)
        whal_hwmlo_step_fail(WHAL_HWMLO_FAIL_WSIB, dev);
    whal_hwmlo_step_set(dev, 20);
    whal_hwmlo_marker(dev, 20, left);
    return left;
}
