/*
 * The PCIe-radio image's hardware scheduler: commands posted to its 18
 * command rings under a schedule id, the rings triggered, the FES status
 * ring read TLV by TLV, the time-out and the hang check.  The rings'
 * memory comes from the WAL's ring set-up.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

#define WHAL_HWSCH_CMD_BYTES 52u
#define WHAL_HWSCH_ERR 12u

struct whal_hwsch_cmd_ring {
    uint8_t *base; /* entries of WHAL_HWSCH_CMD_BYTES */
    uint32_t head, hw_tail, size;
    uint16_t seq[4];
    uint32_t triggered_head;
};

struct whal_hwsch_fes_ring {
    uint32_t *base;
    uint32_t head, tail, size; /* words */
    volatile uint32_t *shadow_head;
    uint32_t tail_written, last_hw_head;
    uint32_t waiting_for_head;
};

/* The scheduler context of MAC 0: its records, the special queue mode,
 * the scheduler mode, the time-out, four option bytes and the
 * back-pressure check's state.  Until the attach gives it records of its
 * own, one held by this module serves. */
#define WHAL_HWSCH_CTX_BYTES 184u
#define WHAL_HWSCH_SCHED_REC_BYTES 152u
#define WHAL_HWSCH_FES_REC_BYTES 60u
#define WHAL_HWSCH_RING_REC_BYTES 44u
struct whal_hwsch_ctx {
    void *sched_status; /* the schedule status ring record */
    whal_hwsch_fes_ring *fes;
    whal_hwsch_cmd_ring *rings; /* one per queue */
    uint32_t queue_mode_enabled, queue_mode_mask;
    uint32_t hwsch_mode; /* 1, or 0 in firmware mode 1 */
    uint16_t timeout;
    uint8_t opt[4]; /* 3, 255 (the coexistence field's mirror), 0, 32 */
    uint8_t consec_fes_bkpressure_cnt, last_in_hys_cnt, last_exit_hys_cnt;
    uint16_t last_fes_tail;
    /* The FES entry the last peek returned and its header word. */
    uint32_t *peek_entry;
    uint32_t peek_header;
};
static_assert(sizeof(whal_hwsch_ctx) <= WHAL_HWSCH_CTX_BYTES, "context within its allocation");
static_assert(sizeof(whal_hwsch_fes_ring) <= WHAL_HWSCH_FES_REC_BYTES, "FES record within its allocation");
static_assert(sizeof(whal_hwsch_cmd_ring) <= WHAL_HWSCH_RING_REC_BYTES, "ring record within its allocation");
/* Allocates the context and its records from arena 3 with their initial
 * values and makes it the one in use; null (the old one stays) when the
 * arena is short. */
whal_hwsch_ctx *whal_hwsch_attach(void);
whal_hwsch_ctx *whal_hwsch_ctx_get(void);

/* A command as the transmit path builds it: its type (0-10), the hardware
 * command, the 40-bit bus address of its TLV buffer (0: none) and the
 * transmit path's descriptor of desc_bytes bytes (null: none) whose slot
 * at WHAL_HWSCH_ID_COPY_BASE + whal_hwsch_id_copy_offset(type) keeps a
 * copy of the schedule id. */
#define WHAL_HWSCH_CMD_TYPES 11u
#define WHAL_HWSCH_ID_COPY_BASE 128u
struct whal_hwsch_cmd {
    uint8_t type;
    uint8_t tlv_hi;
    uint8_t pad[2];
    uint32_t hw[WHAL_HWSCH_CMD_BYTES / 4]; /* word 0: the schedule id */
    uint32_t tlv_lo;
    uint8_t *desc;
    uint32_t desc_bytes;
};
/* The id copy's offset past WHAL_HWSCH_ID_COPY_BASE for a type (0 above
 * the last type). */
uint32_t whal_hwsch_id_copy_offset(uint32_t type);
/* The TLV buffer's bytes of a command type (0 above the last type). */
uint32_t whal_hwsch_tlv_bytes(uint32_t type);

/* The scheduler's rings forgotten (start, tests). */
void whal_hwsch_reset(void);
/* The WAL's ring set-up: queue's ring over entries of memory. */
void whal_hwsch_ring_setup(uint32_t queue, uint8_t *base, uint32_t entries);
void whal_hwsch_fes_setup(uint32_t *base, uint32_t words, volatile uint32_t *shadow_head);
whal_hwsch_cmd_ring *whal_hwsch_ring(uint32_t queue);
whal_hwsch_fes_ring *whal_hwsch_fes(void);
/* Tell the scheduler where queue's ring (or the FES ring and its head
 * word) lies: bus addresses and sizes into its ring registers; false,
 * nothing written, when the memory has no bus address. */
bool whal_hwsch_ring_program(whal_dev *dev, uint32_t queue);
bool whal_hwsch_fes_program(whal_dev *dev);

/* The six-bit check value of a schedule id's low 26 bits. */
uint32_t whal_hwsch_sched_id_check(uint32_t x);
/* Builds cmd's schedule id (with its check value in hw[0], and without it
 * in the descriptor's copy slot of the type, type 0 for kinds 2 and 3,
 * when the descriptor holds the slot whole); returns it without the check
 * value. */
uint32_t whal_hwsch_make_sched_id(whal_hwsch_cmd *cmd, whal_dev *dev, uint32_t queue, uint32_t kind, uint32_t value6,
                                  uint32_t add, bool use_add);
/* Nonzero: each post is logged (0 at start). */
extern uint32_t whal_hwsch_post_log;
/* Copies cmd into queue's ring and cleans the entry and the command's TLV
 * buffer from the data cache (a full ring, or a TLV buffer that does not
 * lie whole in memory with a bus address, stops the image). */
void whal_hwsch_post_cmd(whal_dev *dev, uint32_t queue, const whal_hwsch_cmd *cmd, uint32_t flags);
void whal_hwsch_trig_cmd_ring(whal_dev *dev, uint32_t queue);
void whal_hwsch_kick_cmd_ring(whal_dev *dev, uint32_t queue);
uint32_t whal_hwsch_get_cmd_ring_head(whal_dev *dev, uint32_t queue);

/* Empties queue's ring: flags bit 3 gives the queue a requeue pulse,
 * otherwise its pending bit must be set (else the image stops); waits for
 * the hardware to reach the triggered head (the image stops after
 * WHAL_HWSCH_UNPAUSE_READS reads), sets every index to the tail and
 * acknowledges the pending bit. */
#define WHAL_HWSCH_UNPAUSE_READS 15020u
void whal_hwsch_unpause_ring(whal_dev *dev, uint32_t queue, uint32_t flags);
/* Empties every ring of queue_mask at once after a requeue pulse, tracing
 * (event 2) those also in trace_mask, and acknowledges their pending
 * bits. */
void whal_hwsch_flush_rings(whal_dev *dev, uint32_t queue_mask, uint32_t trace_mask);
/* The scheduler's trace events: id (type << 16) | 0xC with the current
 * thread's id in bits 8-12 and the MAC id in bits 28-29, at level 3. */
#define WHAL_HWSCH_EVT_POST 1u
#define WHAL_HWSCH_EVT_RESET 2u
#define WHAL_HWSCH_EVT_FES_CFG 6u
#define WHAL_HWSCH_EVT_RING_CFG 7u
#define WHAL_HWSCH_EVT_TIMEOUT 8u
uint32_t whal_hwsch_evt_id(const whal_dev *dev, uint32_t type);
/* Pulses the enable bits of queue_mask off and on again; a type-8 queue
 * with a zero parameter and the no-pulse flag stays off. */
void whal_hwsch_requeue(whal_dev *dev, uint32_t queue_mask);
void whal_hwsch_requeue_one(whal_dev *dev, uint32_t queue);
/* The low 20 enable bits: every pulsed queue on. */
void whal_hwsch_enable_all_queues(whal_dev *dev);
/* 0 with *tlv the next TLV or null when none is ready, or WHAL_HWSCH_ERR
 * for a head beyond the ring or a TLV longer than the words available. */
uint32_t whal_hwsch_fes_status_peek(whal_dev *dev, uint32_t **tlv);
/* Moves the tail past the TLV of header: 0, or WHAL_HWSCH_ERR beyond the
 * ring's end. */
uint32_t whal_hwsch_fes_status_advance(uint32_t mac_id, const uint32_t *header);
void whal_hwsch_set_timeout(whal_dev *dev, uint32_t value, bool force);
/* 1 when the scheduler is stuck. */
uint32_t whal_hwsch_hang_check(uint32_t window_base);
uint32_t whal_hwsch_hang_count(void);

/* Sets the FES ring's tail register (held while bit 0 of the panic trace
 * setting is set) and records it; index 0xFFFF stops the image. */
void whal_hwsch_fes_status_set_tail_idx(whal_dev *dev, uint32_t index);
/* Bit 0: the FES tail is held. */
extern uint32_t whal_hwsch_panic_trace_cfg;
/* Bits 2-5: the back-pressure checks before a held tail is released (5 at
 * start). */
extern uint32_t whal_hwsch_intr_dbg_flags;
/* One periodic back-pressure check: inside an episode with nothing moved
 * since the last check the count goes up, and at the threshold a held FES
 * tail is released; anything else resets the count.  Returns the count. */
uint32_t whal_hwsch_detect_fes_back_pressure(whal_dev *dev);

/* Whether lifetime expiry counts in queue's TXOP selection: a request
 * matching the flag checks the hardware bit (a mismatch stops the image);
 * otherwise the bit, the flag and their counts change, with marker 11 and
 * trace event 7. */
void whal_hwsch_config_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue, uint32_t enable);
/* Stops the image when queue's flag and hardware bit disagree. */
void whal_hwsch_check_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue);
uint32_t whal_hwsch_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue);
struct whal_hwsch_lifetime_counts {
    uint32_t enabled, disabled;
};
const whal_hwsch_lifetime_counts *whal_hwsch_lifetime_counts_get(void);

/* The first word of ring entry index of queue; the image stops when its
 * queue field names another queue (or there is no such entry). */
uint32_t whal_hwsch_get_schedule_id(uint32_t mac_id, uint32_t queue, uint32_t index);
/* The head and tail registers into the non-null outputs; returns the
 * queue's pending bit (0 for a queue above 17, nothing read). */
uint32_t whal_hwsch_queue_status(whal_dev *dev, uint32_t queue, uint16_t *head, uint16_t *tail);
/* Queues whose bits set here take the per-queue option besides those of
 * types 1 and 8 (0 at start). */
extern uint32_t whal_hwsch_queue_opt_mask;
/* Sets bit 16 of each such queue's second word (and its saved copy) to
 * on; 1 when any queue was written. */
uint32_t whal_hwsch_set_queue_opt(whal_dev *dev, uint32_t on);
/* The queue configuration word (b << 16 | a's low 16 bits) and the
 * indirect command, each under the MAC's WHAL lock. */
void whal_hwsch_set_queue_cfg(whal_dev *dev, uint32_t a, uint32_t b);
void whal_hwsch_indirect_cmd(whal_dev *dev, const uint32_t args[2]);
/* value into every queue's first per-queue word. */
void whal_hwsch_set_all_queues(whal_dev *dev, uint32_t value);
void whal_hwsch_clear_options(whal_dev *dev);
void whal_hwsch_set_options(whal_dev *dev, uint32_t a, uint32_t b);
/* The time-out on (50000) or off (0xFFFF, which writes 0), kept in the
 * context. */
void whal_hwsch_enable_timeout(whal_dev *dev, uint32_t on);
uint32_t whal_hwsch_fes_status_tail(uint32_t mac_id);
bool whal_hwsch_is_lifetime_exp_in_txop_sel_configured(whal_dev *dev, uint32_t queue);
/* Bit 31 of the error re-injection register, logged. */
uint32_t whal_hwsch_err_reinject(uint32_t window_base);

/* The special queue mode over the queues of queue_mask (0-17). */
void whal_hwsch_set_queue_mode(whal_dev *dev, uint32_t enable, uint32_t queue_mask);
/* The old mask's queues back to normal, the new mask's to the mode. */
void whal_hwsch_update_queue_mode(whal_dev *dev, uint32_t queue_mask);
