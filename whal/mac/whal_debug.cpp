/*
 * WHAL debug controls (see whal_debug.h).  The tracer's configuration
 * download that reads the table lies with the tracer; the table here is
 * only reset.
 */
#include "whal/whal_debug.h"

#include "hw/hwio.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

namespace {

#define WHAL_DEBUG_LOG_MODULE 12u
#define WHAL_DEBUG_LOG_INFO 2u

constexpr uint32_t WHAL_TRACER_BLOCK_STOP = 2;
constexpr uint32_t WHAL_TRACER_BLOCK_START = 3;

uint8_t g_trace_state;
whal_hw_trace_cfg_tbl g_trace_cfg;
uint32_t g_trace_keys[WHAL_HW_TRACE_CFG_ENTRIES];
whal_debug_cache g_debug_cache[2];

uint32_t first_mac(void) { return whal_get_soc_ctx()[0].mac_id; }

/* (word AND mask) shifted by a 7-bit two's-complement shift: right for a
 * positive one, left for a negative one; 32 places or more give 0. */
uint32_t masked_shift(uint32_t word, uint32_t mask, uint32_t shift)
{
    int32_t s = (int32_t)(shift & 0x7Fu);
    if (s >= 64)
        s -= 128;
    const uint32_t v = word & mask;
    if (s >= 0)
        return s < 32 ? v >> s : 0u;
    return -s < 32 ? v << -s : 0u;
}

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
    g_trace_state = 0;
}

const whal_hw_trace_cfg_tbl *whal_hw_trace_cfg_get(void) { return &g_trace_cfg; }

const uint32_t *whal_hw_trace_keys_get(void) { return g_trace_keys; }

void whal_hw_trace_cfg_reset(void)
{
    for (whal_hw_trace_cfg_entry &e : g_trace_cfg.entry) {
        e = whal_hw_trace_cfg_entry{};
        e.key_b = WHAL_HW_TRACE_KEY_FREE;
    }
    for (uint32_t &k : g_trace_keys)
        k = WHAL_HW_TRACE_KEY_FREE;
    g_trace_keys[0] = WHAL_HW_TRACE_KEY0;
    g_trace_cfg.count = 1;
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
    if (c->index >= WHAL_DEBUG_CACHE_ENTRIES) {
        c->index = 0;
        WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Reseting the cache idx \n");
    }
    uint32_t v = 0;
    switch (args_type) {
    case 3: v = hwio_read(address); break;
    case 4:
        hwio_write(address, mask);
        v = mask;
        break;
    case 5: v = masked_shift(hwio_read(address), mask, shift); break;
    case 6:
        v = shl(value, shift) & mask;
        hwio_write(address, (hwio_read(address) & ~mask) | v);
        break;
    default: WLAN_LOG(WHAL_DEBUG_LOG_MODULE, WHAL_DEBUG_LOG_INFO, "DEBUG_CACHE::Invalid num args type \n"); return;
    }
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
