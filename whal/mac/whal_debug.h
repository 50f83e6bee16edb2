/*
 * WHAL debug controls: the hardware tracer's start and stop as the WHAL
 * issues them, the trace configuration table, the transmit pending check
 * of a completed PPDU, and the debug
 * register cache (reads and writes of single registers that a debug
 * command asks for, each kept in one of two five-entry caches).
 *
 * Called by the WLAN threads that run debug commands and by the WAL's
 * unit-test trace control; the tracer state, the table and the caches are
 * unlocked globals.  The pending check runs on the transmit completion
 * thread that owns the PPDU.
 */
#pragma once

#include <cstdint>

/* Tracer state: 1 while the WHAL has started the hardware tracer. */
uint8_t whal_hw_trace_state(void);
/* Sends block 3 with value 0 for the first MAC and sets the state, unless
 * the tracer already runs. */
void whal_hw_trace_start(void);
/* With the tracer running: block 2 with value 0 twice, then the state 0. */
void whal_hw_trace_stop(void);

/* The trace configuration table: a count and 16 entries of 32 bytes
 * (entry 0 reserved); key_b 0x411 marks a free entry.  Beside it the key
 * array holds each entry's key_b (element 0: 0x88). */
#define WHAL_HW_TRACE_CFG_ENTRIES 16u
#define WHAL_HW_TRACE_KEY_FREE 0x411u
#define WHAL_HW_TRACE_KEY0 0x88u
struct whal_hw_trace_cfg_entry {
    uint32_t key_a;
    uint32_t key_b;
    uint32_t index;
    uint32_t reserved;
    uint32_t mask[4];
};
static_assert(sizeof(whal_hw_trace_cfg_entry) == 32, "trace configuration entry is 32 bytes");
struct whal_hw_trace_cfg_tbl {
    uint32_t count;
    whal_hw_trace_cfg_entry entry[WHAL_HW_TRACE_CFG_ENTRIES];
};
const whal_hw_trace_cfg_tbl *whal_hw_trace_cfg_get(void);
const uint32_t *whal_hw_trace_keys_get(void);
/* Every entry free, the key array free with element 0 = 0x88, count 1. */
void whal_hw_trace_cfg_reset(void);
/* Adds an entry for the key pair with the four masks ORed in: nothing for
 * all-zero masks, for a key pair already in the table (its masks stay),
 * for key_b equal to the free marker (the entry would read as free) or
 * with entries 1 to 15 all in use. */
void whal_hw_trace_cfg_add(uint32_t key_a, uint32_t key_b, uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3);

/* ---- the per-MAC debug record -------------------------------------------------- */

/* Per MAC, a 20-byte record of how many words a debug command sent and
 * the first four of them (whal/mac/whal_dbg_mac_rec_call.cpp).  Nothing
 * reads it back into the hardware; it is kept for the debugger. */
#define WHAL_DBG_MAC_REC_WORDS 4u
/* Replaces the record of mac_id with the first min(count, 4) words;
 * words past those kept are not read.  A MAC id the WHAL does not have
 * or a null list changes nothing. */
void whal_dbg_mac_rec_set(uint32_t mac_id, uint32_t count, const uint32_t *words);

/* ---- the transmit pending check ----------------------------------------------- */

struct whal_dev;

/* What the pending check reads and marks of a completed PPDU's record:
 * its flag word and a signed 16-bit value. */
#define WHAL_TX_PEND_F_CHECKED (1u << 3)
#define WHAL_TX_PEND_F_FAILED (1u << 14)
#define WHAL_TX_PEND_F_SKIP (1u << 19)
struct whal_tx_pending_rec {
    uint32_t flags;
    int16_t value;
};
/* For a PPDU whose status words (at least 14) ask for it, waits for the
 * hardware scheduler's pending bit of the PPDU's queue (word 1 bits 17 to
 * 21) in the pending register of the sub-ring word 13 bit 31 selects, up
 * to 1000 reads: seen, the record gets bit 3; not seen, or forced by the
 * test byte, bits 3 and 14 and the failure count (or, with the panic
 * check armed, the image stops); the handle's abort word ends the wait
 * with bits 3 and 14.  Waits, long waits, failures and aborts are counted
 * in the MAC's scheduler statistics.  Runs on the PPDU's transmit
 * completion thread. */
void whal_debug_tx_pending_check(whal_dev *dev, whal_tx_pending_rec *rec, const uint32_t *status, uint32_t flag);

/* The debug switches of the check: the panic check (non-zero: a failed
 * check stops the image), the test byte (bit 1 forces one failure) and
 * the sleep of the last reads of a long wait, in microseconds (100000 at
 * start). */
void whal_debug_panic_check_set(uint32_t on);
void whal_debug_test_byte_set(uint8_t v);
uint8_t whal_debug_test_byte(void);
void whal_debug_pending_sleep_set(uint64_t us);

/* ---- the debug register cache --------------------------------------------------- */

#define WHAL_DEBUG_CACHE_ENTRIES 5u
struct whal_debug_cache_entry {
    uint32_t args_type;
    uint32_t address;
    uint32_t mask;
    uint8_t shift;
    uint32_t value;
};
struct whal_debug_cache {
    whal_debug_cache_entry entry[WHAL_DEBUG_CACHE_ENTRIES];
    uint8_t index;
};
/* Cache 0 or 1 (null for another). */
const whal_debug_cache *whal_debug_cache_get(uint32_t access);
/* One access through cache access (0 or 1; another is logged and ignored):
 * all of address, mask, shift and value 0 clears the cache; a zero address
 * otherwise is refused with a log.  args_type 3 reads the word at address,
 * 4 writes mask to it, 5 reads (word AND mask) shifted right by shift (a
 * negative 7-bit shift shifts left), 6 writes (value shifted left by
 * shift) AND mask into the bits of mask; any other type is logged and
 * recorded nowhere.  Each access is kept at the cache's index (which wraps
 * to 0 once past the last entry) and logged. */
void whal_debug_cache_access(uint32_t args_type, uint32_t access, uint32_t address, uint32_t mask, uint32_t shift,
                             uint32_t value);
