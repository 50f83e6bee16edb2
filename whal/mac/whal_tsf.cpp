/*
 * MAC TSF reads, TSF offsets and the time base.
 *
 * The TSF reads run on every WLAN thread (transmit and receive status, the
 * scheduler, coexistence): each holds the MAC's register lock so that a
 * read never mixes words of two offsets, and reads a 64-bit pair as high
 * word, low word, high word again, repeating while the two high reads
 * differ, at most three rounds, so a carry between the two reads is never
 * seen half-done and a counter that keeps changing cannot hold the thread.
 * The offset load writes high word, low word and the select under the same
 * lock; the publication to the host's scratch registers and the time-base
 * deltas follow outside it.  This file also reads the system timer.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_tsf"

#include "whal/whal_tsf.h"
#include "platform/util/last_calls.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_scratch_reg.h"

#define WHAL_TSF_LOG_MODULE 12u
#define WHAL_TSF_LOG_INFO 2u
#define WHAL_TSF_READ_ROUNDS 3u

namespace {

/* A consistent 64-bit read of the pair at lo_off (high word at +4) of the
 * window; the caller holds the register lock. */
uint64_t read_pair64(uintptr_t regs, uint32_t lo_off)
{
    const uint32_t lo_addr = (uint32_t)regs + lo_off;
    const uint32_t hi_addr = lo_addr + 4u;
    uint32_t hi = hwio_read(hi_addr);
    uint32_t lo = hwio_read(lo_addr);
    for (uint32_t round = 0; round < WHAL_TSF_READ_ROUNDS; round++) {
        const uint32_t hi2 = hwio_read(hi_addr);
        if (hi2 == hi)
            break;
        hi = hi2;
        lo = hwio_read(lo_addr);
    }
    return (uint64_t)hi << 32 | lo;
}

uint64_t locked_pair64(const whal_dev *h, uint32_t lo_off)
{
    whal_lock(h->mac_id);
    const uint64_t v = read_pair64(h->regs, lo_off);
    whal_unlock(h->mac_id);
    return v;
}

}  // namespace

uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx)
{
    if (h == nullptr || h->regs == 0 || idx > 1)
        return 0;
    return locked_pair64(h, WHAL_TSF_LO_OFS(idx));
}

uint32_t whal_get_tsf2_32(whal_dev *h)
{
    if (h == nullptr || h->regs == 0)
        return 0;
    whal_lock(h->mac_id);
    const uint32_t lo = hwio_read((uint32_t)h->regs + WHAL_TSF_LO_OFS(1));
    whal_unlock(h->mac_id);
    return lo;
}

uint64_t whal_get_global_tsf64(const whal_dev *h)
{
    if (h == nullptr || h->regs == 0)
        return 0;
    return locked_pair64(h, WHAL_GLOBAL_TSF_LO_OFS);
}

uint32_t whal_get_tqm_timer(const whal_dev *h)
{
    return h != nullptr && h->regs != 0 ? hwio_read((uint32_t)h->regs + WHAL_TQM_TIMER_OFS) : 0u;
}

uint32_t whal_get_sleep_status(const whal_dev *h)
{
    return h != nullptr && h->regs != 0 ? hwio_read((uint32_t)h->regs + WHAL_SLEEP_STATUS_OFS) : 0u;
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

uint64_t whal_get_tsf_offset64(whal_dev *h, uint32_t tsf_id)
{
    if (h == nullptr || h->regs == 0)
        return 0;
    const uint32_t lo_addr = (uint32_t)h->regs + WHAL_TSF_OFS_IN_FORCE_OFS(tsf_id == 1 ? 1u : 0u);
    whal_lock(h->mac_id);
    const uint32_t hi = hwio_read(lo_addr + 4u);
    const uint32_t lo = hwio_read(lo_addr);
    whal_unlock(h->mac_id);
    return (uint64_t)hi << 32 | lo;
}

void whal_set_tsf_offset(whal_dev *h, uint32_t tsf_id, uint32_t offset_lo, uint32_t offset_hi)
{
    if (h == nullptr || h->regs == 0 || tsf_id > 1)
        return;
    const uint64_t offset = (uint64_t)offset_hi << 32 | offset_lo;
    const uint32_t load = (uint32_t)h->regs + WHAL_TSF_OFS_LOAD_OFS(tsf_id);
    whal_lock(h->mac_id);
    if (tsf_id == 1)
        h->tsf2_offset = offset;
    hwio_write(load + 4u, offset_hi);
    hwio_write(load, offset_lo);
    hwio_write((uint32_t)h->regs + WHAL_TSF_OFS_SELECT_OFS, tsf_id);
    whal_unlock(h->mac_id);
    whal_publish_tsf_offset(h->mac_id, offset, tsf_id);
    if (tsf_id == 1)
        whal_update_time_deltas(h);
}

void whal_publish_tsf_offset(uint32_t mac_id, uint64_t offset, uint32_t tsf_id)
{
    const uint32_t mac = mac_id & 0xFFu;
    if (mac > 1 || tsf_id > 1)
        return;
    const uint32_t id_lo = WAL_SCRATCH_ID_TSF_LO(mac, tsf_id);
    const uint32_t r_lo = whal_scratch_reg_index(id_lo);
    const uint32_t r_hi = whal_scratch_reg_index(id_lo + 1u);
    if (r_lo < WAL_SCRATCH_REG_NONE && r_hi < WAL_SCRATCH_REG_NONE) {
        hwio_write(WAL_SCRATCH_REG_ADDR(r_lo), (uint32_t)offset);
        hwio_write(WAL_SCRATCH_REG_ADDR(r_hi), (uint32_t)(offset >> 32));
        return;
    }
    if (mac == 0 && tsf_id == 0)
        WLAN_LOG(WHAL_TSF_LOG_MODULE,
                 WHAL_TSF_LOG_INFO,
                 "scratch registers have not been allocated by host for mac0 tsf1 offset");
    else if (mac == 0)
        WLAN_LOG(WHAL_TSF_LOG_MODULE,
                 WHAL_TSF_LOG_INFO,
                 "scratch registers have not been allocated by host for mac0 tsf2 offset");
    else if (tsf_id == 0)
        WLAN_LOG(WHAL_TSF_LOG_MODULE,
                 WHAL_TSF_LOG_INFO,
                 "scratch registers have not been allocated by host for mac1 tsf1 offset");
    else
        WLAN_LOG(WHAL_TSF_LOG_MODULE,
                 WHAL_TSF_LOG_INFO,
                 "scratch registers have not been allocated by host for mac1 tsf2 offset");
}

void whal_update_time_deltas(whal_dev *h)
{
    if (h == nullptr)
        return;
    const uint64_t tsf2 = whal_get_tsf64(h, 1);
    const uint32_t tsf2_32 = whal_get_tsf2_32(h);
    const uint64_t global = whal_get_global_tsf64(h);
    const uint64_t now = cmnos_time_us();
    h->tsf2_delta = now - tsf2;
    h->tsf2_32_delta = now - tsf2_32;
    h->global_tsf_delta = now - global;
}

uint64_t whal_estimate_tsf2(whal_dev *h) { return h != nullptr ? cmnos_time_us() - h->tsf2_delta : 0; }

void whal_tsf_self_test(whal_dev *h)
{
    if (h == nullptr)
        return;
    const uint64_t now = cmnos_time_us();
    WLAN_LOG(WHAL_TSF_LOG_MODULE,
             WHAL_TSF_LOG_INFO,
             "ztimer_unit_test tsf2_timer64 value from register is 0x%x and from ztimer is 0x%x",
             (uint32_t)whal_get_tsf64(h, 1),
             (uint32_t)(now - h->tsf2_delta));
    WLAN_LOG(WHAL_TSF_LOG_MODULE,
             WHAL_TSF_LOG_INFO,
             "ztimer_unit_test tsf2_timer32 value from register is 0x%x and from ztimer is 0x%x",
             whal_get_tsf2_32(h),
             (uint32_t)(now - h->tsf2_32_delta));
    WLAN_LOG(WHAL_TSF_LOG_MODULE,
             WHAL_TSF_LOG_INFO,
             "ztimer_unit_test global_count64 value from register is 0x%x and from ztimer is 0x%x",
             (uint32_t)whal_get_global_tsf64(h),
             (uint32_t)(now - h->global_tsf_delta));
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
