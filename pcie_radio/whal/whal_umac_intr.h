/*
 * The UMAC interrupt summary of the PCIe-radio image's MAC: the 17 sources'
 * status, enable and acknowledge, their status and fatal bits gathered in
 * the UMAC interrupt context, the event-trace records of each interrupt,
 * the interrupt history with its break-on-interrupt aid, and the injection
 * of simulated fatal interrupts.  Runs on WLAN RT0.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

constexpr uint32_t WHAL_UMAC_SOURCES = 17u;

struct whal_umac_intr_ctx {
    uint32_t enable_mask;
    uint32_t status_sources;
    uint32_t fatal_sources;
    uint32_t status_bits[WHAL_UMAC_SOURCES];
    uint32_t fatal_bits[WHAL_UMAC_SOURCES];
    uint32_t count[WHAL_UMAC_SOURCES];
};
static_assert(sizeof(whal_umac_intr_ctx) <= 240, "UMAC interrupt context within its 240 bytes");

constexpr uint32_t WHAL_INTR_HISTORY = 10u;
struct whal_intr_hist_entry {
    uint64_t stamp;
    uint32_t id_bit;
    uint32_t mask;
    uint8_t kind;
    uint8_t pad[7];
};
static_assert(sizeof(whal_intr_hist_entry) == 24, "history entry of 24 bytes");
struct whal_intr_history {
    uint8_t next; /* low nibble: next entry 0-9; high nibble kept */
    uint8_t pad[7];
    whal_intr_hist_entry e[WHAL_INTR_HISTORY];
};

constexpr uint32_t WHAL_INTR_DBG_BREAK = 1u << 11, WHAL_INTR_DBG_HISTORY = 1u << 12;
constexpr uint32_t WHAL_INTR_DBG_INJECT = 1u << 13, WHAL_INTR_DBG_MATCHED = 1u << 14;
struct whal_intr_debug_cfg {
    uint32_t flags; /* starts 0x1014 */
    uint32_t break_id_bit;
    uint32_t break_mask;
    uint32_t break_kind;
    whal_intr_history history[2];
};
extern whal_intr_debug_cfg whal_intr_debug;

/* Event-trace settings (all on at start). */
struct whal_intr_trace_cfg {
    uint8_t evt_trace_status_on, evt_trace_fatal_on, evt_trace_umac_on, evt_trace_mac_on;
    uint32_t evt_trace_umac_src_filter, evt_trace_bit_filter, evt_trace_mac_blk_filter;
};
extern whal_intr_trace_cfg whal_intr_trace;
constexpr uint32_t WHAL_EVT_UMAC = 0x2000Fu, WHAL_EVT_MAC = 0x1000Fu;

/* Allocates the UMAC context (all sources enabled) and MAC 0's block
 * interrupt state from the soc arena. */
void whal_intr_attach(void);
whal_umac_intr_ctx *whal_umac_intr_ctx_get(void);
uint8_t *whal_mac_blk_intr_state(void);

/* The summary register ANDed with the context's enable mask (0 before the
 * attach). */
uint32_t whal_umac_intr_summary(void);

uint32_t whalProcessUmacMiscIntrHdlr(uint32_t source_id);
uint32_t whalProcessUmacTclHdlr(void);
uint32_t whalProcessUmacTqmHdlr(void);

uint32_t *whal_umac_intr_fatal_slot(uint32_t source_id);
uint32_t *whal_umac_intr_get_fatal(uint32_t source_id, uint32_t *out);
void whal_umac_intr_clear_fatal(uint32_t source_id, uint32_t bits);
uint32_t whal_umac_intr_is_fatal(uint32_t source_id, uint32_t bits);
uint32_t whal_tqm_clear_recoverable(uint32_t source_id, uint32_t bits);
void whal_umac_intr_inject(uint32_t bit, uint32_t mask);

void whal_intr_evt_trace(uint32_t scope, uint32_t id, uint32_t bits, uint32_t count, uint32_t kind, uint32_t mac_id);
void whal_intr_evt_trace_status(uint32_t id, uint32_t bits, uint32_t count);
void whal_intr_evt_trace_fatal(uint32_t id, uint32_t bits);
void whal_mac_intr_debug(whal_dev *dev, uint32_t kind, uint32_t id, uint32_t mask, uint32_t index);

/* Forgets the context and sets the debug and trace settings back to their
 * start values (tests). */
void whal_umac_intr_forget(void);
