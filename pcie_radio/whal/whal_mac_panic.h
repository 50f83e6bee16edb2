/*
 * The MAC blocks' panic and error interrupts of the PCIe-radio image: the
 * per-MAC block interrupt state the WAL's collector fills, its slot
 * accessors, and the handlers the WAL's dispatchers call per block.  A
 * panic handler logs the block's mask and count, counts the causes,
 * handles in place what needs no reset and otherwise asks the panic
 * policy; its result is 0 (handled) or nonzero (reset wanted).  Runs on
 * WLAN RT0.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

/* Block ids. */
enum whal_mac_blk : uint32_t {
    WHAL_BLK_CRYPTO = 0,
    WHAL_BLK_TXDMA = 1,
    WHAL_BLK_RXDMA = 2,
    WHAL_BLK_TXPCU0 = 3,
    WHAL_BLK_RXPCU = 5,
    WHAL_BLK_RXPCU1 = 6,
    WHAL_BLK_PDG = 7,
    WHAL_BLK_HWSCH = 10,
    WHAL_BLK_MXI = 11,
    WHAL_BLK_AMPI = 12,
    WHAL_BLK_TXOLE = 16,
    WHAL_BLK_RXOLE = 17,
    WHAL_BLK_SFM = 18,
    WHAL_BLK_RXDMA1 = 19,
    WHAL_BLK_RXDMA_SRC_RNG = 20,
    WHAL_BLK_RXDMA_DST_RNG = 21,
    WHAL_BLK_RXDMA1_SRC_RNG = 22,
    WHAL_BLK_RXDMA1_DST_RNG = 23,
    WHAL_BLK_MCMN = 26,
};
constexpr uint32_t WHAL_BLK_WORDS = 25u, WHAL_BLK_COUNTS = 27u;

/* MAC 0's block interrupt state (428 bytes). */
struct whal_mac_intr_state {
    uint32_t txblock_summary;
    uint32_t txblock_flags;
    uint32_t error_blocks;
    uint32_t panic_blocks;
    uint32_t error_mask[WHAL_BLK_WORDS]; /* ids 0-23 word id, 26 word 24 */
    uint32_t panic_mask[WHAL_BLK_WORDS];
    uint32_t seen_blocks;
    uint32_t seen_mask[WHAL_BLK_WORDS];
    uint32_t count[WHAL_BLK_COUNTS];
};
static_assert(sizeof(whal_mac_intr_state) == 428, "block interrupt state of 428 bytes");
whal_mac_intr_state *whal_mac_intr_state_get(void);

/* The counters of MAC 0's statistics record (460 bytes) the block
 * handlers and the scheduler keep; the rest of the record is others'. */
struct whal_mac_stats {
    uint32_t txdma_panic_other, txdma_panic_stuck, txdma_panic_recovered;
    uint32_t txpcu_bit0, txpcu_bit1, txpcu_bit4;
    uint32_t pdg_panic_other, pdg_panic_bit2;
    uint32_t hwsch_panic, mxi_panic, sfm_panic, mcmn_panic;
    uint32_t rxpcu1_pmi_error, rxole_sm_error;
    uint32_t hwsch_unpause_waits, fes_stale_head, fes_tag42_tlvs;
    uint32_t txpcu_consecutive, pdg_flush, pdg_flush_trigger;
    uint8_t rest[380];
};
static_assert(sizeof(whal_mac_stats) == 460, "MAC statistics record of 460 bytes");
/* MAC 0's record (null before the attach). */
whal_mac_stats *whal_mac_stats_get(void);

/* The panic policy's settings and RXPCU1's break byte (bit 5: stop). */
struct whal_panic_settings {
    uint32_t reset_on_panic, reset_on_hang, escalate_on_panic;
    uint32_t txpcu_count_consecutive, txpcu_consecutive_limit;
    uint8_t rxpcu1_break;
};
extern whal_panic_settings whal_panic_cfg;
constexpr uint8_t WHAL_RXPCU1_BREAK = 1u << 5;

/* The slot of a block id, or null (an error-path record) for an id
 * without one: panic ids 0-3, 5-23 and 26; error ids 0-3 and 5-17. */
uint32_t *whal_mac_panic_slot(whal_mac_intr_state *state, uint32_t id);
uint32_t *whal_mac_error_slot(whal_mac_intr_state *state, uint32_t id);
uint32_t *whal_mac_get_panic_mask(whal_dev *dev, uint32_t id, uint32_t *out);
uint32_t *whal_mac_get_error_mask(whal_dev *dev, uint32_t id, uint32_t *out);
/* Records the clear in the interrupt history, then clears mask. */
void whal_mac_intr_clear(whal_dev *dev, uint32_t id, uint32_t mask, uint32_t is_error);
void whal_mac_error_clear(whal_dev *dev, uint32_t id, uint32_t mask);
/* While injection is allowed: the single block bit and its mask. */
void whal_mac_intr_inject(uint32_t bit, uint32_t mask, uint32_t is_error, uint32_t mac_id);

void whal_panic_trace_marker(uint32_t value);
void whal_soft_assert(uint32_t condition);
void whal_txpcu_debug_dump(whal_dev *dev);
/* Debug marker 11 with the MAC and code, then the MAC's capture. */
uint32_t whal_debug_trigger_capture(whal_dev *dev, uint32_t code);
/* Captures asked for and the last code (the capture's own record). */
struct whal_capture_req {
    uint32_t count, last_code;
};
const whal_capture_req *whal_capture_req_get(void);
void whal_rxpcu_fsm_status_log(whal_dev *dev);

/* MAC 0's reset context: a nonzero saved timer slot 1 holds back the PDG
 * and TXPCU bit-4 reset requests. */
struct whal_reset_ctx {
    uint32_t saved_timer[2];
};
whal_reset_ctx *whal_reset_ctx_get(void);
/* Makes ctx (cleared) MAC 0's reset context; null goes back to the
 * image's own record. */
void whal_reset_ctx_install(whal_reset_ctx *ctx);

uint32_t whalProcessTxdmaPanicInt(whal_dev *dev);
uint32_t whalProcessRxdmaPanicInt(whal_dev *dev, uint32_t form);
uint32_t whalProcessTxpcuPanicInt(whal_dev *dev);
uint32_t whalProcessRxpcu0PanicInt(whal_dev *dev);
uint32_t whalProcessRxpcu1PanicInt(whal_dev *dev);
uint32_t whalProcessPdgPanicInt(whal_dev *dev);
uint32_t whalProcessHwschPanicInt(whal_dev *dev);
uint32_t whalProcessMxiPanicInt(whal_dev *dev);
uint32_t whalProcessAmpiPanicInt(whal_dev *dev);
uint32_t whalProcessRxolePanicInt(whal_dev *dev);
uint32_t whalProcessSfmPanicInt(whal_dev *dev);
uint32_t whalProcessMcmnPanicInt(whal_dev *dev);
uint32_t whalProcessRxpcuWdogInt(whal_dev *dev, uint32_t form);
uint32_t whalProcessRxdmaWdogInt(whal_dev *dev);
uint32_t whalProcessAuxBlockInt(whal_dev *dev, uint32_t form);

/* The block handlers' entry points the WAL's dispatchers call: block id,
 * kind (0 panic, 1 error) and the handler with its form. */
struct whal_block_hdlr_entry {
    uint32_t id;
    uint32_t is_error;
    uint32_t (*hdlr)(whal_dev *dev);
};
extern const whal_block_hdlr_entry whal_block_hdlr_entries[];
extern const uint32_t whal_block_hdlr_entry_count;
/* The entry of block id's panic (is_error 0) or error handler; null for a
 * block whose handling is the WAL's or that has none. */
const whal_block_hdlr_entry *whal_block_hdlr_find(uint32_t id, uint32_t is_error);

/* Settings back to their start values, the counters and captures
 * forgotten (tests). */
void whal_mac_panic_forget(void);
