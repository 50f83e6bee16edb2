/*
 * MAC interrupts in the WHAL: the register map of the per-MAC (PMCMN), UMAC
 * common, DMAC common and DMAC instance families; the interrupt records of
 * each family with their collectors, accessors and trace; the enables and
 * disables the WAL asks for; and the DSR's per-MAC state and hooks.
 *
 * The WAL DSR (wal/wal_intr.cpp) and the collectors write the records on
 * the MAC's interrupt thread; the panic and error handlers
 * (whal_error_handler.h) read and clear them on the same thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "whal/whal_dev.h"

/* The per-MAC (PMCMN) interrupt family in the MAC's register window (byte
 * offsets from the window): status of summary bit b at 0x9000 + 4b, its
 * enable 0x100 above, the summary status and summary enable.  The WAL DSR's
 * UMAC selector pairs, its receive-PCU watchdog word and the mask word of
 * summary bit 15 sit in the same range. */
#define WHAL_PMCMN_STATUS(id) (0x9000u + 4u * (id))
#define WHAL_PMCMN_ENABLE(id) (0x9100u + 4u * (id))
#define WHAL_PMCMN_SUMMARY 0x9200u
#define WHAL_PMCMN_SUMMARY_ENABLE 0x9204u

/* Register of MAC mac's window at offset off (the DSR's view). */
#define WHAL_MAC_INTR_REG(mac, off) (WHAL_PMAC0_REGS + (uint32_t)(mac)*0x40000u + (off))
#define WHAL_MAC_INTR_TOP_STATUS WHAL_PMCMN_SUMMARY
#define WHAL_MAC_INTR_TOP_ENABLE WHAL_PMCMN_SUMMARY_ENABLE
#define WHAL_MAC_INTR_UMAC_STATUS(sel) (0x9080u + 8u * (sel))
#define WHAL_MAC_INTR_UMAC_ENABLE(sel) (0x9084u + 8u * (sel))
#define WHAL_MAC_INTR_RXPCU_WDOG 0x9090u
#define WHAL_MAC_INTR_B15_MASK 0x9094u
#define WHAL_MAC_INTR_BLK_STATUS(b) WHAL_PMCMN_STATUS(b)
#define WHAL_MAC_INTR_BLK_ENABLE(b) WHAL_PMCMN_ENABLE(b)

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
/* The UMAC interrupts of selector sel (whal_intr_hooks.cpp: no UMAC block
 * handler is served yet). */
void whal_umac_intr_handler(uint32_t sel, uint32_t bits);
/* The sub-block handler of top-level bit top_bit (8 or 14) of MAC mac;
 * returns the WAL interrupt bits it raises (none yet). */
uint32_t whal_intr_sub_block_handler(uint32_t mac, uint32_t top_bit);
/* The recovery hook run for block 10 bit 0 while the recovery flag is set
 * (no HWSCH recovery runs yet). */
void whal_intr_recovery_hook(uint32_t mac, uint32_t arg);

/* ---- station BSS-slot interrupts ---------------------------------------------------- */

struct whal_dev;
/* The station BSS slot's interrupt bits at a station's stop: the image
 * keeps no per-slot interrupt state or pending counters, so there is
 * nothing to clear. */
void whal_sta_slot_intr_reset(whal_dev *whal, uint32_t slot, uint32_t bits);

/* ==== MAC interrupt records, collectors, accessors and enables ==================== */

/* Source ids of the UMAC common family (also the bit in the record's
 * summary words). */
enum whal_umac_int_id : uint32_t {
    WHAL_INT_ID_APB = 0,
    WHAL_INT_ID_CXC_CE = 1,
    WHAL_INT_ID_MEM = 2,
    WHAL_INT_ID_WBM0 = 3,
    WHAL_INT_ID_WBM1 = 4,
    WHAL_INT_ID_WBM2 = 5,
    WHAL_INT_ID_REO0 = 6,
    WHAL_INT_ID_REO1 = 7,
    WHAL_INT_ID_REO2 = 8,
    WHAL_INT_ID_REO3 = 9,
    WHAL_INT_ID_REO4 = 10,
    WHAL_INT_ID_TCL0 = 11,
    WHAL_INT_ID_TCL1 = 12,
    WHAL_INT_ID_TQM0 = 13,
    WHAL_INT_ID_TQM1 = 14,
    WHAL_INT_ID_TQM2 = 15,
    WHAL_INT_ID_GXI = 16,
};
#define WHAL_UMAC_INT_IDS 17u
#define WHAL_DMCMN_INT_IDS 16u
#define WHAL_MAC_INT_IDS 28u

/* Per-MAC source ids. */
#define WHAL_MAC_INT_CRYPTO 0u
#define WHAL_MAC_INT_TXDMA 1u
#define WHAL_MAC_INT_RXDMA 2u
#define WHAL_MAC_INT_TXPCU0 3u
#define WHAL_MAC_INT_RXPCU0 5u
#define WHAL_MAC_INT_RXPCU1 6u
#define WHAL_MAC_INT_PDG 7u
#define WHAL_MAC_INT_HWSCH 10u
#define WHAL_MAC_INT_MXI 11u
#define WHAL_MAC_INT_AMPI 12u
#define WHAL_MAC_INT_APB0 14u
#define WHAL_MAC_INT_APB1 15u
#define WHAL_MAC_INT_TXOLE 16u
#define WHAL_MAC_INT_RXOLE 17u
#define WHAL_MAC_INT_SFM 18u
#define WHAL_MAC_INT_RXDMA1 19u
#define WHAL_MAC_INT_RXDMA_SRC_RNG 20u
#define WHAL_MAC_INT_RXDMA_DST_RNG 21u
#define WHAL_MAC_INT_RXDMA1_SRC_RNG 22u
#define WHAL_MAC_INT_RXDMA1_DST_RNG 23u
#define WHAL_MAC_INT_MCMN 26u
#define WHAL_MAC_INT_HWMLO 27u

/* Absolute bases of the common families and the DMAC instances. */
#define WHAL_UMAC_INTR_BASE UMAC_INTR_BASE
#define WHAL_UMAC_INTR_SUMMARY 0x34u
#define WHAL_UMAC_INTR_SUMMARY_ENABLE 0x7Cu
#define WHAL_UMAC_INTR_ENABLE_DIST 0x48u
#define WHAL_DMCMN_INTR_BASE DMAC_DMCMN_INTR_BASE
#define WHAL_DMCMN_INTR_SUMMARY 0x80u
#define WHAL_DMCMN_INTR_ENABLE_DIST 0x40u
#define WHAL_DMAC_WLAN0_BASE DMAC_WLAN_BASE(0)
#define WHAL_DMAC_WLAN1_BASE DMAC_WLAN_BASE(1)
#define WHAL_DMAC_INTR_SUMMARY 0x6Cu
#define WHAL_DMAC_INTR_SUMMARY_ENABLE 0x70u
#define WHAL_DMAC_INTR_ENABLE_DIST 0x24u

/* Pending-type bits the collectors OR into the caller's word. */
#define WHAL_INTR_PEND_ERROR 31u
#define WHAL_INTR_PEND_PANIC 9u
#define WHAL_INTR_PEND_RXDMA 29u

struct whal_umac_int_state {
    uint32_t enable;
    uint32_t enable2;
    uint32_t err_summary;
    uint32_t panic_summary;
    uint32_t err[WHAL_UMAC_INT_IDS];
    uint32_t panic[WHAL_UMAC_INT_IDS];
    uint32_t count[WHAL_UMAC_INT_IDS];
};

struct whal_dmcmn_int_state {
    uint32_t enable;
    uint32_t reserved;
    uint32_t err_summary;
    uint32_t panic_summary;
    uint32_t err[WHAL_DMCMN_INT_IDS];
    uint32_t panic[WHAL_DMCMN_INT_IDS];
    uint32_t total_summary;
    uint32_t total[WHAL_DMCMN_INT_IDS];
    uint32_t count[WHAL_DMCMN_INT_IDS];
};

struct whal_mac_int_state {
    uint32_t pmcmn_enable;
    uint32_t dmac_enable;
    uint32_t requested;
    uint32_t err_summary;
    uint32_t panic_summary;
    uint32_t err[WHAL_MAC_INT_IDS];
    uint32_t panic[WHAL_MAC_INT_IDS];
    uint32_t total_summary;
    uint32_t total[WHAL_MAC_INT_IDS];
    uint32_t count[WHAL_MAC_INT_IDS];
};

/* The records (null before whal_intr_attach; the per-MAC one also for a
 * MAC this image does not drive). */
whal_umac_int_state *whal_umac_int_state_get(void);
whal_dmcmn_int_state *whal_dmcmn_int_state_get(void);
whal_mac_int_state *whal_mac_int_state_get(uint32_t mac_id);

/* Allocates the UMAC, DMAC-common and per-MAC records from arena 3 (once)
 * and zeroes the per-MAC records. */
void whal_intr_attach(void);
/* UMAC enables at their start values; summary enable 0x0003FFFD. */
void whal_umac_intr_init(void);
/* ORs 0x00180000 into +0x68 and 0x7 into +0x80 of both DMAC instances. */
void whal_dmac_intr_init(void);

/* Collectors.  The general UMAC collector collects ids 0, 2-10 and 16 and
 * asserts when handed a TCL, TQM or copy-engine id; each returns 2 when
 * panic bits were recorded, else 0. */
uint32_t whal_umac_intr_collect(uint32_t umac_int_id);
uint32_t whal_umac_tcl_intr_collect(void);
uint32_t whal_umac_tqm_intr_collect(void);
/* Collects the DMAC sources of the handle's DMAC instance whose DMAC
 * summary bit is set in dmac_summary, ORing pending-type bits into
 * *pending. */
void whal_dmac_intr_collect(whal_dev *whal, uint32_t *pending, uint32_t dmac_summary);
void whal_intr_collect_pending(uint32_t status, uint32_t bit, uint32_t *pending, uint32_t type_bit);
/* When summary has summary_bit: status word of the regs window ANDed with
 * its enable word; 0 otherwise. */
uint32_t whal_intr_status_mask(uint32_t summary, uint32_t summary_bit, const whal_dev *whal, uint32_t status_offset,
                               uint32_t enable_offset);

/* Accessors: an id outside the family stops the image. */
uint32_t *whal_mac_panic_get(const whal_dev *whal, uint32_t id, uint32_t *out);
uint32_t *whal_mac_err_get(const whal_dev *whal, uint32_t id, uint32_t *out);
uint32_t *whal_mac_panic_clear(const whal_dev *whal, uint32_t id, uint32_t bits);
uint32_t *whal_mac_err_clear(const whal_dev *whal, uint32_t id, uint32_t bits);
uint32_t *whal_dmcmn_err_get(uint32_t id, uint32_t *out);
uint32_t *whal_dmcmn_panic_get(uint32_t id, uint32_t *out);
uint32_t *whal_dmcmn_err_clear(uint32_t id, uint32_t bits);
uint32_t *whal_dmcmn_panic_clear(uint32_t id, uint32_t bits);
uint32_t *whal_umac_panic_get(uint32_t id, uint32_t *out);
uint32_t *whal_umac_panic_clear(uint32_t id, uint32_t bits);
uint32_t whal_umac_panic_bits(uint32_t id, uint32_t bits);
uint32_t whal_umac_panic_filter(uint32_t id, uint32_t bits);

/* The WAL DSR's record of a PMCMN source: the same steps as a collector's
 * record (summaries, pending words, accumulated error bits, error count),
 * without trace or acknowledge. */
void whal_mac_intr_record(uint32_t mac_id, uint32_t id, uint32_t panic, uint32_t error);
/* Drops the record pointers (detach); the arena keeps the memory. */
void whal_intr_forget(void);

/* Enables and disables interrupt request bits (the pending-type bits). */
void whal_intr_enable(whal_dev *whal, uint32_t request);
/* The error enables of request bit 31 that a build's chip sets its own
 * way: the bits of PMAC status word 1 (and its enable), and those of the
 * MAC window's error words 14 and 15 (0x9038 and 0x903C, each with its
 * enable 0x100 higher; no bits writes them back unchanged).  The
 * integrated chip's (0x2FFFD, none, none) unless selected otherwise; null
 * selects them again.  Selected once before the WLAN threads run. */
struct whal_intr_err_enables {
    uint32_t pmac_word1, mac_err14, mac_err15;
};
void whal_intr_err_enables_select(const whal_intr_err_enables *e);
void whal_intr_disable(whal_dev *whal, uint32_t request);
/* clear bit 0: zeroes the record and enables no request; else re-applies
 * the requested bits. */
void whal_intr_restore(whal_dev *whal, uint32_t clear);
void whal_dmac_intr_ack(uint32_t pmac_id);
void whal_umac_intr_clear(void);

/* The coexistence summary (0xE5B682C4 to 0xE5B682D0): with its bit 1 set,
 * saves the nine coexistence enables, silences the coexistence hardware,
 * runs the services of the pending groups (BMH, LMH, PMH, SMH, MCIM, in
 * that order), acknowledges the summary and restores the enables. */
void whal_coex_intr_dispatch(void);

/* Trace: type 0 per-MAC, 1 UMAC, 2 DMAC common. */
void whal_intr_trace_event(uint32_t type, uint32_t id, uint32_t bits, uint32_t count, uint32_t is_error,
                           uint32_t mac_id);
void whal_intr_trace_umac_error(uint32_t id, uint32_t bits, uint32_t count);
void whal_intr_trace_umac_panic(uint32_t id, uint32_t bits);
void whal_intr_trace_dmcmn_error(uint32_t id, uint32_t bits, uint32_t count);
void whal_intr_trace_dmcmn_panic(uint32_t id, uint32_t bits);

/* Trace settings (the WAL debug command writes them). */
struct whal_intr_trace_cfg {
    uint8_t err_enable;
    uint8_t panic_enable;
    uint8_t umac_enable;
    uint32_t umac_id_mask;
    uint32_t bits_mask;
    uint8_t mac_enable[WHAL_MAX_MACS];
    uint32_t mac_id_mask[WHAL_MAX_MACS];
};
extern whal_intr_trace_cfg g_whal_intr_trace_cfg;
/* The trace record handed to the trace ring. */
struct whal_int_trace_rec {
    uint64_t time_us;
    uint32_t id;
    uint32_t bits;
    uint32_t count;
    uint32_t is_error;
};
static_assert(sizeof(whal_int_trace_rec) == 24, "interrupt trace record is 24 bytes");
