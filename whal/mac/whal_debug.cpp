/*
 * WHAL debug controls (see whal_debug.h).  The tracer's configuration
 * download that reads the table lies with the tracer; the table here is
 * reset and added to.
 */
#include "whal/whal_debug.h"

#include "core/timer/timer_client.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"

namespace {

// Four debug aids share this code but little state: tracer start and stop, the trace table, the
// wait for a PPDU's pending bit, and the register cache. The tracer calls are gated by a state
// byte, so repeated starts or stops write nothing. The table must be reset before entries can be
// added, since free slots are recognised by a marker that zeroed memory lacks. The pending check
// picks a sub-ring, polls its register and leaves the outcome in the caller's record, steered by
// the debug switches. A cache access goes straight to the register and is then logged and kept.
#define WHAL_DEBUG_LOG_MODULE 12u
#define WHAL_DEBUG_LOG_INFO 2u

constexpr uint32_t WHAL_TRACER_BLOCK_STOP = 2;
constexpr uint32_t WHAL_TRACER_BLOCK_START = 3;

constexpr uint32_t PEND_READS = 1000;
// Reads 0 to 994 run back to back; an unsuccessful read from 995 on sleeps, so a full wait has
// five sleeps, half a second at the starting 100000 us.
constexpr uint32_t PEND_SLEEP_AFTER = 994; /* reads above it sleep when unsuccessful */
// A bit first seen at read 996 or later counts as long, which means at least one sleep was needed.
constexpr uint32_t PEND_LONG_AFTER = 995;  /* waits past it are long */
constexpr uint32_t PEND_QUEUE_BITS = 0x1FFFFFu;
constexpr uint32_t PEND_KIND_CLASS = 7, PEND_KIND_SUB = 6;
constexpr uint8_t PEND_TEST_FORCE_FAIL = 1u << 1;

uint8_t g_trace_state;
uint32_t g_panic_check;
uint8_t g_test_byte;
uint64_t g_pending_sleep_us = 100000;
whal_hw_trace_cfg_tbl g_trace_cfg;
uint32_t g_trace_keys[WHAL_HW_TRACE_CFG_ENTRIES];
whal_debug_cache g_debug_cache[2];

uint32_t first_mac(void) { return whal_get_soc_ctx()[0].mac_id; }

/* (word AND mask) shifted by a 7-bit two's-complement shift: right for a
 * positive one, left for a negative one; 32 places or more give 0. */
uint32_t masked_shift(uint32_t word, uint32_t mask, uint32_t shift)
{
    // The range is -64 to 63: 0x04 shifts right by 4, while 0x7C reads as -4 and shifts left by 4.
    // With word 0xABCD, mask 0xF0 and shift 4 give 0xC; mask 0xF and shift 0x7C give 0xD0.
    int32_t s = (int32_t)(shift & 0x7Fu);
    if (s >= 64)
        s -= 128;
    const uint32_t v = word & mask;
    if (s >= 0)
        return s < 32 ? v >> s : 0u;
    return -s < 32 ? v << -s : 0u;
}

// Shifting a 32-bit value by 32 or more is undefined in C++, hence the explicit 0.
uint32_t shl(uint32_t v, uint32_t shift) { return shift < 32 ? v << shift : 0u; }

}  // namespace

uint8_t whal_hw_trace_state(void) { return g_trace_state; }

void whal_hw_trace_start(void)
{
    if (g_trace_state != 0)
        return;
    g_trace_state = 1;
    hw_tracer_reg_write(first_mac(), WHAL_TRACER_BLOCK_START, 0);
}

void whal_hw_trace_stop(void)
{
    if (g_trace_state == 0)
        return;
    hw_tracer_reg_write(first_mac(), WHAL_TRACER_BLOCK_STOP, 0);
    hw_tracer_reg_write(first_mac(), WHAL_TRACER_BLOCK_STOP, 0);
    // Cleared after both writes, so the state reads as running until the stop has been issued.
    g_trace_state = 0;
}

const whal_hw_trace_cfg_tbl *whal_hw_trace_cfg_get(void) { return &g_trace_cfg; }

const uint32_t *whal_hw_trace_keys_get(void) { return g_trace_keys; }

// Has to run before the first add: the table starts zeroed, and key_b 0 is not the free marker, so
// until then an add finds no slot and is dropped.
void whal_hw_trace_cfg_reset(void)
{
    for (whal_hw_trace_cfg_entry &e : g_trace_cfg.entry) {
        e = whal_hw_trace_cfg_entry{};
        e.key_b = WHAL_HW_TRACE_KEY_FREE;
    }
    for (uint32_t &k : g_trace_keys)
        k = WHAL_HW_TRACE_KEY_FREE;
    g_trace_keys[0] = WHAL_HW_TRACE_KEY0;
    // The count includes reserved entry 0, so a full table reads 16.
    g_trace_cfg.count = 1;
}

void whal_hw_trace_cfg_add(uint32_t key_a, uint32_t key_b, uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3)
{
    if ((m0 | m1 | m2 | m3) == 0 || key_b == WHAL_HW_TRACE_KEY_FREE)
        return;
    // 0 can stand for "none found" because entry 0 is never handed out. The loop goes on after
    // finding a free slot, since a duplicate may still follow.
    uint32_t free_idx = 0;
    for (uint32_t i = 1; i < WHAL_HW_TRACE_CFG_ENTRIES; i++) {
        const whal_hw_trace_cfg_entry &e = g_trace_cfg.entry[i];
        if (e.key_a == key_a && e.key_b == key_b)
            return;
        if (free_idx == 0 && e.key_b == WHAL_HW_TRACE_KEY_FREE)
            free_idx = i;
    }
    if (free_idx == 0)
        return;
    g_trace_cfg.count++;
    whal_hw_trace_cfg_entry &e = g_trace_cfg.entry[free_idx];
    e.key_a = key_a;
    e.key_b = key_b;
    e.index = free_idx;
    // The key array mirrors key_b and must change together with the entry. The first add after a
    // reset fills entry 1 and element 1 and brings the count to 2.
    g_trace_keys[free_idx] = key_b;
    const uint32_t m[4] = {m0, m1, m2, m3};
    for (uint32_t k = 0; k < 4; k++)
        e.mask[k] |= m[k];
}

/* ---- the transmit pending check --------------------------------------------------- */

void whal_debug_panic_check_set(uint32_t on) { g_panic_check = on; }
void whal_debug_test_byte_set(uint8_t v) { g_test_byte = v; }
uint8_t whal_debug_test_byte(void) { return g_test_byte; }
void whal_debug_pending_sleep_set(uint64_t us) { g_pending_sleep_us = us; }

namespace {

/* The sub-ring whose pending register the PPDU's queue waits in, or -1
 * when the status does not ask for the check. */
int pending_sub_ring(const uint32_t *status, uint32_t flag, uint32_t *mask)
{
    // Sub-ring 0 needs a non-zero value in word 1 bits 24-27; sub-ring 1 needs one in bits 28-31
    // and a non-zero flag. The mask is written even when the answer is -1.
    const uint32_t w1 = status[1];
    if ((status[13] & (1u << 31)) == 0) {
        *mask = status[12];
        return ((w1 >> 24) & 0xFu) != 0 ? 0 : -1;
    }
    *mask = status[13];
    return flag != 0 && ((w1 >> 28) & 0xFu) != 0 ? 1 : -1;
}

void pending_failed(whal_hwsch_stats *st, whal_tx_pending_rec *rec)
{
    /* The record's line is the one a crash-dump reader keys on. */
    const bool panic_check = g_panic_check == 0;
    // The asserted condition holds while the panic check is off, so the counting and marking below
    // belong to the unarmed case.
    A_ASSERT_AT(panic_check, 1535);
    if (st != nullptr)
        st->pending_failures++;
    rec->flags |= WHAL_TX_PEND_F_CHECKED | WHAL_TX_PEND_F_FAILED;
    // Any failure that gets here uses up the forced-failure bit, a genuine one included.
    g_test_byte &= (uint8_t)~PEND_TEST_FORCE_FAIL;
}

}  // namespace

void whal_debug_tx_pending_check(whal_dev *dev, whal_tx_pending_rec *rec, const uint32_t *status, uint32_t flag)
{
    if (dev == nullptr || rec == nullptr || status == nullptr)
        return;
    uint32_t mask = 0;
    const int sub = pending_sub_ring(status, flag, &mask);
    if (sub < 0)
        return;
    const uint32_t r = (status[1] >> 17) & 0x1Fu;
    const uint32_t kind = status[2];
    // For this kind the queue must also have its bit in the mask's low 21 bits; queue 3 needs 0x8,
    // and queues 21 to 31 never pass. Returning here leaves the record unmarked.
    if (((kind >> 27) & 0x1Fu) == PEND_KIND_CLASS && ((kind >> 18) & 0xFFu) == PEND_KIND_SUB &&
        ((mask & PEND_QUEUE_BITS) >> r & 1u) == 0)
        return;
    // These records are marked as checked without the pending register being read.
    if (rec->value < 0 || (rec->flags & WHAL_TX_PEND_F_SKIP) != 0) {
        rec->flags |= WHAL_TX_PEND_F_CHECKED;
        return;
    }
    // A MAC id out of range leaves no statistics to update, but the wait and the marking still
    // take place.
    whal_hwsch_stats *st = dev->mac_id < WHAL_MAX_MACS ? whal_hwsch_stats_get(dev->mac_id) : nullptr;
    const uint32_t reg = (uint32_t)dev->regs + WHAL_HWSCH_R_PENDING((uint32_t)sub);
    uint32_t n = 0;
    bool seen = false;
    for (; n < PEND_READS; n++) {
        if ((hwio_read(reg) >> r & 1u) != 0) {
            seen = true;
            break;
        }
        if (n > PEND_SLEEP_AFTER)
            timer_client_sleep(g_pending_sleep_us, T_USEC, true);
        // Tested after the read, so a bit already pending wins over an abort. This exit bypasses
        // the panic check and the failure and wait counters, and leaves the test byte as it was.
        if (dev->tx_abort != 0) {
            rec->flags |= WHAL_TX_PEND_F_CHECKED | WHAL_TX_PEND_F_FAILED;
            if (st != nullptr)
                st->pending_aborts++;
            return;
        }
    }
    // A bit seen on the very first read is not counted as a wait.
    if (n != 0 && st != nullptr) {
        st->pending_waits++;
        if (n > PEND_LONG_AFTER)
            st->pending_long_waits++;
    }
    // The force bit turns even a seen bit into a failure.
    if ((g_test_byte & PEND_TEST_FORCE_FAIL) == 0 && seen) {
        rec->flags |= WHAL_TX_PEND_F_CHECKED;
        return;
    }
    pending_failed(st, rec);
}

/* ---- the debug register cache --------------------------------------------------- */

const whal_debug_cache *whal_debug_cache_get(uint32_t access) { return access < 2 ? &g_debug_cache[access] : nullptr; }

void whal_debug_cache_access(uint32_t args_type, uint32_t access, uint32_t address, uint32_t mask, uint32_t shift,
                             uint32_t value)
{
    if (access > 1) {
        WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Invalid Access type \n");
        return;
    }
    whal_debug_cache *c = &g_debug_cache[access];
    if (address == 0 && mask == 0 && shift == 0 && value == 0) {
        *c = whal_debug_cache{};
        WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Clearing the cache \n");
        return;
    }
    if (address == 0) {
        WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Invalid address \n");
        return;
    }
    // The wrap happens on the next access rather than after the fifth, so the index can read 5;
    // the sixth access then overwrites entry 0.
    if (c->index >= WHAL_DEBUG_CACHE_ENTRIES) {
        c->index = 0;
        WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Reseting the cache idx \n");
    }
    uint32_t v = 0;
    switch (args_type) {
    case 3: v = hwio_read(address); break;
    case 4:
        // For this type the mask argument carries the data word; it is recorded as the value, with
        // the entry's mask left 0.
        hwio_write(address, mask);
        v = mask;
        break;
    case 5: v = masked_shift(hwio_read(address), mask, shift); break;
    case 6:
        // Value 3, shift 4 and mask 0xF0 turn 0x12345678 into 0x12345638. The shift is unsigned
        // here, unlike type 5, and 32 or more writes zeros into the field.
        v = shl(value, shift) & mask;
        hwio_write(address, (hwio_read(address) & ~mask) | v);
        break;
    default: WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Invalid num args type \n"); return;
    }
    // A type 6 entry holds the shifted and masked field as its value, not the whole word written.
    const bool field = args_type == 5 || args_type == 6;
    c->entry[c->index] =
        whal_debug_cache_entry{args_type, address, field ? mask : 0u, (uint8_t)(field ? shift : 0u), v};
    WLAN_LOG(WHAL_DEBUG_LOG_MODULE,
             WHAL_DEBUG_LOG_INFO,
             "DEBUG_CACHE::args_type=%d, addr=0x%x, bitmask=%d, bitshift=%d, value=0x%x \n",
             args_type,
             address,
             field ? mask : 0u,
             field ? shift : 0u,
             v);
    c->index++;
}
