/*
 * MAC TSF reads.
 *
 * The high word is read before and after the low word and the pair is read
 * again when the high word moved, so a carry between the two reads is never
 * seen half-done.  This file reads the two per-BSS counters and the global
 * TSF of the MAC window, and the system timer; the beacon and TSF-sync
 * code reads through it.
 */
#include "whal/whal_tsf.h"
#include "platform/util/last_calls.h"

#include "hw/hwio.h"
#include "whal/whal_dev.h"

uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx)
{
    if (h == nullptr || idx > 1 || h->regs == 0)
        return 0;
    const uint32_t lo_addr = (uint32_t)h->regs + WHAL_TSF_LO_OFS(idx);
    const uint32_t hi_addr = (uint32_t)h->regs + WHAL_TSF_HI_OFS(idx);
    whal_lock(h->mac_id);
    uint32_t hi = hwio_read(hi_addr);
    uint32_t lo = hwio_read(lo_addr);
    for (uint32_t tries = 0; tries < 3; tries++) {
        const uint32_t hi2 = hwio_read(hi_addr);
        if (hi2 == hi)
            break;
        hi = hi2;
        lo = hwio_read(lo_addr);
    }
    whal_unlock(h->mac_id);
    return (uint64_t)hi << 32 | lo;
}

uint64_t whal_get_global_tsf64(const whal_dev *h)
{
    if (h == nullptr || h->regs == 0)
        return 0;
    const uint32_t lo_addr = (uint32_t)h->regs + WHAL_GLOBAL_TSF_LO_OFS;
    const uint32_t hi_addr = (uint32_t)h->regs + WHAL_GLOBAL_TSF_HI_OFS;
    whal_lock(h->mac_id);
    uint32_t hi = hwio_read(hi_addr);
    uint32_t lo = hwio_read(lo_addr);
    for (uint32_t tries = 0; tries < 3; tries++) {
        const uint32_t hi2 = hwio_read(hi_addr);
        if (hi2 == hi)
            break;
        hi = hi2;
        lo = hwio_read(lo_addr);
    }
    whal_unlock(h->mac_id);
    return (uint64_t)hi << 32 | lo;
}

uint32_t whal_get_global_tsf32(const whal_dev *h)
{
    if (h == nullptr || h->regs == 0)
        return 0;
    whal_lock(h->mac_id);
    const uint32_t lo = hwio_read((uint32_t)h->regs + WHAL_GLOBAL_TSF_LO_OFS);
    whal_unlock(h->mac_id);
    return lo;
}

uint32_t whal_get_ztimer32(void)
{
    return hwio_read(WHAL_ZTIMER_LO_ADDR);
}

/* Keeps each request (MAC id, operation, value) in a ring that the TSF
 * allocator's callers read back; the TSF-mode register is not written. */
static whal_tsf_mode_call g_tsf_mode_ring[WHAL_TSF_MODE_LOG];
static uint32_t g_tsf_mode_count;

void whal_tsf_mode_set(whal_dev *h, uint32_t op, uint32_t value)
{
    whal_tsf_mode_call &c = g_tsf_mode_ring[g_tsf_mode_count % WHAL_TSF_MODE_LOG];
    c.mac_id = h != nullptr ? h->mac_id : 0xFFu;
    c.op = op;
    c.value = value;
    g_tsf_mode_count++;
}

uint32_t whal_tsf_mode_calls(whal_tsf_mode_call *out, uint32_t max)
{
    return last_calls_copy(g_tsf_mode_ring, g_tsf_mode_count, out, max);
}

void whal_tsf_mode_calls_clear(void)
{
    g_tsf_mode_count = 0;
}

/* Counts the pulses per MAC and slot; the control register is not
 * toggled. */
#define WHAL_TSF_PULSE_MACS 4u
static uint32_t g_tsf_pulses[WHAL_TSF_PULSE_MACS][2];

void whal_tsf_sync_pulse(whal_dev *h, uint32_t slot)
{
    if (h == nullptr || h->mac_id >= WHAL_TSF_PULSE_MACS || slot > 1)
        return;
    g_tsf_pulses[h->mac_id][slot]++;
}

uint32_t whal_tsf_sync_pulse_count(uint32_t mac_id, uint32_t slot)
{
    if (mac_id >= WHAL_TSF_PULSE_MACS || slot > 1)
        return 0;
    return g_tsf_pulses[mac_id][slot];
}

/* Records the request (MAC id, TSF index, value) in a ring; the MAC's TSF
 * load registers are not written. */
static whal_tsf_set_call g_tsf_set_log[WHAL_TSF_SET_LOG];
static uint32_t g_tsf_set_count;

void whal_tsf_set(whal_dev *h, uint32_t idx, uint64_t tsf)
{
    if (h == nullptr || idx > 1)
        return;
    g_tsf_set_log[g_tsf_set_count % WHAL_TSF_SET_LOG] = whal_tsf_set_call{h->mac_id, idx, tsf};
    g_tsf_set_count++;
}

uint32_t whal_tsf_set_calls(whal_tsf_set_call *out, uint32_t max)
{
    return last_calls_copy(g_tsf_set_log, g_tsf_set_count, out, max);
}

void whal_tsf_set_calls_clear(void)
{
    g_tsf_set_count = 0;
}
