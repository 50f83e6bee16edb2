/*
 * The WHAL's per-MAC interrupt state and the WHAL hooks the WAL's MAC
 * interrupt DSR calls.
 *
 * The WAL DSR (wal/wal_intr.cpp) is the only writer of a MAC's record, on
 * the MAC's interrupt thread; the panic and error handlers it calls read it
 * on the same thread.  Register addresses of the MAC interrupt block are
 * the WHAL register map's (WHAL_MAC_INTR_*).
 */
#pragma once

#include <cstdint>

/* MAC interrupt register block of MAC m: base + m * step. */
#define WHAL_MAC_INTR_BASE 0xE5A10000u
#define WHAL_MAC_INTR_STEP 0x800u
#define WHAL_MAC_INTR_REG(mac, off) (WHAL_MAC_INTR_BASE + (uint32_t)(mac) * WHAL_MAC_INTR_STEP + (off))
#define WHAL_MAC_INTR_TOP_STATUS 0x000u
#define WHAL_MAC_INTR_TOP_ENABLE 0x004u
#define WHAL_MAC_INTR_UMAC_STATUS(sel) (0x008u + 8u * (sel))
#define WHAL_MAC_INTR_UMAC_ENABLE(sel) (0x00Cu + 8u * (sel))
#define WHAL_MAC_INTR_RXPCU_WDOG 0x018u
#define WHAL_MAC_INTR_B15_MASK 0x01Cu
#define WHAL_MAC_INTR_BLK_STATUS(b) (0x100u + 8u * (b))
#define WHAL_MAC_INTR_BLK_ENABLE(b) (0x104u + 8u * (b))

#define WHAL_INTR_MACS 2u
#define WHAL_INTR_BLOCKS 32u

struct whal_intr_state {
    uint32_t top_mask;                      /* enabled top-level bits */
    uint32_t umac_mask;                     /* enabled UMAC bits */
    uint32_t umac_sel;                      /* 0 or 1: which UMAC pair this MAC reads */
    uint32_t new_panic_blocks;
    uint32_t new_error_blocks;
    uint32_t acc_panic_blocks;
    uint32_t new_panic[WHAL_INTR_BLOCKS];
    uint32_t new_error[WHAL_INTR_BLOCKS];
    uint32_t acc_panic[WHAL_INTR_BLOCKS];
    uint32_t panic_count[WHAL_INTR_BLOCKS];
    uint8_t recovery_flag;                  /* block 10 bit 0 runs the recovery hook */
};

/* The record of MAC mac, or null for a MAC outside the table.  Starts with
 * every top-level and UMAC bit enabled. */
whal_intr_state *whal_intr_state_get(uint32_t mac);
/* Back to the start state (tests, MAC reset). */
void whal_intr_state_reset(uint32_t mac);

/* Global error-report byte: block 12's error bits count only while it is
 * above 0. */
extern volatile uint8_t g_whal_err_report;

/* Records an interrupt trace event (kind 0: PMAC). */
void whal_dbg_trace_event(uint32_t kind, uint32_t block, uint32_t bits, uint32_t count, uint32_t panic,
                          uint32_t mac);
/* The UMAC interrupts of selector sel. */
void whal_umac_intr_handler(uint32_t sel, uint32_t bits);
/* The sub-block handler of top-level bit top_bit (8 or 14) of MAC mac;
 * returns the WAL interrupt bits it raises. */
uint32_t whal_intr_sub_block_handler(uint32_t mac, uint32_t top_bit);
/* The recovery hook run for block 10 bit 0 while the recovery flag is set. */
void whal_intr_recovery_hook(uint32_t mac, uint32_t arg);

/* What the calls above were last asked (tests). */
struct whal_intr_calls {
    uint32_t trace_events;
    uint32_t last_trace[6];
    uint32_t umac_calls;
    uint32_t umac_last[2];
    uint32_t sub_calls;
    uint32_t sub_last_bit;
    uint32_t recovery_calls;
    uint32_t recovery_arg;
};
whal_intr_calls *whal_intr_calls_get(void);

/* ---- station BSS-slot interrupts ---------------------------------------------------- */

struct whal_dev;
/* Clears the interrupt state and pending counters of the station BSS
 * slot's interrupt bits (a station's stop).  Counts the calls and
 * keeps the last slot and bits. */
void whal_sta_slot_intr_reset(whal_dev *whal, uint32_t slot, uint32_t bits);
struct whal_sta_slot_intr_rec {
    uint32_t calls;
    uint32_t slot;
    uint32_t bits;
};
const whal_sta_slot_intr_rec *whal_sta_slot_intr_rec_get(void);
