/*
 * Local frame descriptors: the record that carries a firmware-generated or
 * host management frame through the transmit path, the per-buffer-id
 * pools they come from, the accounting that ties a descriptor to its peer
 * and TID, and the completion lists drained through per-buffer-id
 * handlers.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "wal/wal_tx.h"

struct kbf;
struct wal_peer;
struct wal_tid;
struct wal_pdev;

/* The local frame descriptor (64 bytes; partner chips read those of buffer
 * ids 4, 5 and 12, so the layout is fixed by byte offset). */
struct lframe_desc {
    uint32_t flags; /* 0x00 WAL_LFRAME_F_* */
    uint16_t id;    /* 0x04 bits 0-4 buffer id, 9-13 TID, 14 null frame */
    uint16_t pad06;
    uint32_t kind;    /* 0x08 frame-kind flags */
    uint32_t word0c;  /* 0x0C bits 24-25 acknowledgement policy */
    uint32_t rate_lo; /* 0x10 rate word, all ones: no fixed rate */
    uint32_t rate_hi;
    uint32_t value24;     /* 0x18 bits 0-23 reported with the completion */
    wal_pdev *owner_pdev; /* 0x1C the pdev whose pool holds the descriptor */
    uint16_t fc;          /* 0x20 frame control */
    uint16_t cookie;      /* 0x22 */
    uint32_t seq;         /* 0x24 bits 6-17 sequence, 18-24 management index */
    uint16_t sw_peer_id;  /* 0x28 */
    uint16_t pad2a;
    wal_local_cmpl_fn cb; /* 0x2C */
    void *cb_arg;         /* 0x30; for buffer ids 4 and 5 the low 4 bits of
                            * byte 0x30 are the HCM bin */
    kbf *buf;             /* 0x34 */
    uint8_t caller_byte;  /* 0x38 */
    uint8_t pad39[7];
};
static_assert(sizeof(void *) != 4 || sizeof(lframe_desc) == 64, "a local frame descriptor is 64 bytes");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, rate_lo) == 0x10, "layout");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, fc) == 0x20, "layout");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, sw_peer_id) == 0x28, "layout");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, cb) == 0x2C, "layout");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, buf) == 0x34, "layout");
static_assert(sizeof(void *) != 4 || offsetof(lframe_desc, caller_byte) == 0x38, "layout");

/* flags */
#define WAL_LFRAME_F_VALID (1u << 0)
#define WAL_LFRAME_F_HOST_MGMT (1u << 1)
#define WAL_LFRAME_F_FREE_BUF (1u << 2)
#define WAL_LFRAME_F_WMI_CMPL (1u << 4)
#define WAL_LOCAL_FRAME_DESC_FLAG_VIA_TQM (1u << 7)
#define WAL_LFRAME_F_SPECIAL (1u << 12)

/* id field */
#define WAL_LFRAME_ID_BUF(d) ((uint32_t)((d)->id & 0x1Fu))
#define WAL_LFRAME_ID_TID(d) ((uint32_t)(((d)->id >> 9) & 0x1Fu))
#define WAL_LFRAME_ID_NULL_FRAME (1u << 14)

/* Buffer ids. */
#define WAL_BUFFERID_LOCAL_MGMT 0u
#define WAL_BUFFERID_LOCAL_MGMT_TID18 1u
#define WAL_BUFFERID_LOCAL_DATA 2u
#define WAL_BUFFERID_HOST_MGMT 3u
#define WAL_BUFFERID_TX_HOST_DATA_EXP 4u
#define WAL_BUFFERID_TX_TCL_DATA_EXP 5u
#define WAL_BUFFERID_HOST_MGMT_WMI 8u
#define WAL_BUFFERID_TX_MLO_MGMT_EXP 12u

/* Management descriptor index of the seq word: none. */
#define WAL_LFRAME_MGMT_IDX_NONE 0x7Fu
#define WAL_LFRAME_MGMT_IDX_SHIFT 18
#define WAL_TX_HCM_INVALID_BIN_IDX 0xFu

/* ---- descriptors shared with partner chips ------------------------------------------ */

/* The shared buffer ids' slots of a link's shared descriptor table. */
#define WAL_TX_LFRAME_SHARED_IDS 3u
/* One buffer id's pool as its owner publishes it: the bus address of its
 * first descriptor, the element size and the number of elements. */
struct wal_tx_lframe_shared_ent {
    uint32_t paddr_lo;
    uint32_t paddr_hi;
    uint32_t elem_size;
    uint32_t elem_count;
};
/* A link's shared table, in the multi-link shared region (slot 0 buffer
 * id 4, slot 1 buffer id 5, slot 2 buffer id 12). */
struct wal_tx_lframe_shared_tbl {
    wal_tx_lframe_shared_ent ent[WAL_TX_LFRAME_SHARED_IDS];
};
static_assert(sizeof(wal_tx_lframe_shared_tbl) == 48, "a shared table is 48 bytes");
/* The slot of a shared buffer id, or WAL_TX_LFRAME_SHARED_IDS. */
uint32_t wal_tx_lframe_shared_slot(uint32_t buffer_id);
/* Records the chip that owns hardware link hw_link_id and its shared
 * table (null forgets it); links past WAL_SOC_HW_LINKS are ignored. */
void wal_tx_lframe_shared_link_set(uint32_t hw_link_id, uint32_t src_chip, wal_tx_lframe_shared_tbl *tbl);
/* Publishes the pdev's pools of the shared buffer ids into tbl. */
void wal_tx_lframe_shared_publish(wal_pdev *pdev, wal_tx_lframe_shared_tbl *tbl);

/* The pdev's descriptor of (buffer id, index), or null.  In multi-link
 * shared mode (soc multi-link flag bit 8) the shared buffer ids 4, 5 and
 * 12 are read from the shared table of hardware link hw_link_id, this
 * chip's own link included; every other id, and every id outside shared
 * mode, from the pdev's own pool.  Null for an id without a pool, an index
 * at or past the pool's or the table's count, a table address no memory
 * region holds, a link without a table, a pdev without transmit context:
 * the index and the link come from the hardware and from partner chips,
 * and callers error-trace a null and consume what named it. */
lframe_desc *wal_tx_get_lframe_desc(wal_pdev *pdev, uint32_t index, uint32_t buffer_id, uint32_t hw_link_id);
/* The index of a descriptor in its buffer id's pool, or 0xFFFFFFFF. */
uint32_t wal_tx_lframe_desc_index(const wal_tx_pdev_ctx *ctx, const lframe_desc *desc);
/* A companion element (20 bytes) of the buffer id, or null. */
void *tx_send_lframe_pool_get(wal_tx_pool_tbl *t, uint32_t buffer_id);
/* A cleared descriptor of the buffer id, counted against the TID and the
 * peer (either may be null), or null when the pool is empty (or missing),
 * or for TID 31 while the MAC's debug-state word is set (counted as a
 * drop). */
lframe_desc *tx_send_lframe_desc_alloc(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, uint32_t buffer_id);
/* Undoes the counts of tx_send_lframe_desc_alloc, gives back the
 * descriptor's management-descriptor index and frees the descriptor; a
 * count going below zero is "Assertion 0 failed".  The last frame of a
 * peer being deleted ends the deletion's wait for its local frames
 * (tx_send_lframe_peer_delete_wait). */
void tx_send_lframe_desc_release(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, lframe_desc *desc);
/* The peer deletion's local-frame step ("WLAN_TX_DE"): true when the peer
 * has no local frame in flight (the step is done now); false when it has,
 * in which case the peer's vdev counts it among its peers being deleted
 * with frames in flight and the last frame's release completes the step:
 * it sets the queue-cache peer's delete step 3, and the vdev's last such
 * peer confirms the vdev's free event 6. */
bool tx_send_lframe_peer_delete_wait(wal_peer *peer);
/* Drops of TID-31 descriptors while the debug-state word was set. */
uint32_t tx_send_lframe_dbg_drops(void);
/* The MAC's debug-state word (non-zero: no TID-31 descriptor is given). */
extern uint32_t g_wal_tx_dbg_state;

/* ---- management descriptors --------------------------------------------------------- */

/* The soc's management-descriptor pool: 127 entries, each recording both
 * addresses of a unicast management frame; a local frame descriptor keeps
 * the index of its entry (0x7F none). */
#define WAL_TX_MGMT_DESCS 127u
struct wal_tx_mgmt_desc {
    uint8_t ra[6];
    uint8_t ta[6];
    uint8_t used;
    uint8_t pad[3];
};
struct wal_tx_mgmt_desc_pool {
    kora_mutex_t lock;
    wal_tx_mgmt_desc ent[WAL_TX_MGMT_DESCS];
};
/* An entry for the frame's receiver and transmitter, or WAL_LFRAME_MGMT_IDX_NONE
 * when the pool is full (or the soc has none; it is created on first use). */
uint32_t wal_tx_mgmt_desc_alloc(const uint8_t *ra, const uint8_t *ta);
void wal_tx_mgmt_desc_free(uint32_t idx);
/* Entries in use (tests, dumps). */
uint32_t wal_tx_mgmt_desc_used(void);

/* ---- trace records (module 7) -------------------------------------------------------- */

/* Each writes one record of the transmit path with the calling thread and
 * the pdev's MAC id; the words are the callers' except where the record
 * takes the transmit context's state.  Record ids: */
#define WAL_TX_TRACE_ISR 2u
#define WAL_TX_TRACE_DSR 3u
#define WAL_TX_TRACE_HWQ 4u
#define WAL_TX_TRACE_USER_STATUS 6u
#define WAL_TX_TRACE_RING_EVENT 10u
#define WAL_TX_TRACE_TX_DE 12u
#define WAL_TX_TRACE_LISTS 14u
#define WAL_TX_TRACE_HWQ_STATE 28u
#define WAL_TX_TRACE_MODULE 7u
/* 24 bytes: w0-w2, the context's state byte with its outstanding count
 * (bits 0-23), its pause state word, the time in µs (low word). */
void tx_send_trace_isr(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint32_t w2);
/* 28 bytes: code (1 message 29, 2 end of run, 3 scheduler completion, 5
 * halted), the state byte, flags, the outstanding count, w0, w1, ms. */
void tx_send_trace_dsr(wal_pdev *pdev, uint32_t code, uint32_t flags, uint32_t w0, uint32_t w1);
/* 20 bytes: the queue's MAC queue number, the number of tidq entries on
 * its list and its queued PPDUs (both counters added; one word: bits 0-7,
 * 8-15, 16-31), then up to four tidq pointers; nothing for a queue with
 * neither. */
void tx_send_trace_hwq(wal_pdev *pdev, const tx_send_hwq *q);
/* 28 bytes: the user's rate word fields packed (bandwidth bits 0-3, NSS
 * 4-7, MCS 8-15, preamble 16-19, guard interval 20-23), the rate word, the
 * schedule word, the PPDU id, the MAC's transmit mode, the TID, 0. */
void tx_send_trace_user_status(wal_pdev *pdev, uint32_t rate, uint32_t sched, uint32_t ppdu_id, uint32_t tx_mode,
                               uint32_t tid);
/* 12 bytes: a word, three bytes and two flag bytes. */
void tx_send_trace_ring_event(wal_pdev *pdev, uint32_t w, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t f0, uint8_t f1);
/* 16 bytes: ms, w0-w2. */
void tx_send_trace_tx_de(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint32_t w2);
/* 28 bytes: w0, w1, h0 | h1 << 16, w2, the heads of two frame lists and
 * the low halves of their second words (one word). */
void tx_send_trace_lists(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint16_t h0, uint16_t h1, uint32_t w2,
                         const uint32_t *list0, const uint32_t *list1);
/* 16 bytes: w0, b | f << 8, w1, w2. */
void tx_send_trace_hwq_state(wal_pdev *pdev, uint32_t w0, uint8_t b, uint32_t w1, uint8_t f, uint32_t w2);

/* ---- debug windows and rate words ----------------------------------------------------- */

/* Takes the SoC's timestamp counter; when it moved on, stores it and
 * turns the context's six event times into its five debug windows, each
 * scaled by the configured window unit (µs). */
void tx_send_dbg_time_window(wal_tx_pdev_ctx *ctx);
/* The debug window unit of the configuration (16 bits; 0 leaves the
 * times unscaled). */
extern uint16_t g_wal_tx_dbg_window_unit;
/* The largest word of the MAC's 26 descriptor types whose user-count byte
 * equals value (0 when none). */
uint32_t tx_send_hwq_max_rate_word(uint32_t value);
/* Returns a descriptor to its pool; one of buffer id 4 or 5 whose HCM bin
 * is still live stops the image. */
void tx_send_lframe_desc_free(wal_tx_pdev_ctx *ctx, lframe_desc *desc);

/* ---- completion lists ---------------------------------------------------------- */

/* An entry of a pdev's completion list: word 2 bits 0-15 the descriptor
 * index, bits 16-19 its buffer id; word 0 bit 16 an attached MSDU buffer
 * whose index is word 3 bits 16-25. */
struct wal_tx_compl_entry {
    wal_tx_compl_entry *next;
    uint32_t w0;
    uint32_t w1;
    uint32_t w2;
    uint32_t w3;
};
#define WAL_TX_COMPL_LISTS 4u
struct wal_tx_compl_list {
    wal_tx_compl_entry *head;
    wal_tx_compl_entry *tail;
};
/* A buffer id's completion handler: (descriptor, pdev) -> 0 done, non-zero
 * to stop the drain at this entry. */
typedef uint32_t (*wal_tx_lframe_compl_fn)(lframe_desc *desc, wal_pdev *pdev);
/* Registers the handler of a buffer id (below 16); false otherwise. */
bool tx_send_lframe_compl_handler_set(uint32_t buffer_id, wal_tx_lframe_compl_fn fn);
/* Appends an entry to list (below WAL_TX_COMPL_LISTS) of the pdev. */
void tx_send_lframe_compl_add(wal_pdev *pdev, uint32_t list, wal_tx_compl_entry *e);
/* Runs the handlers of the pdev's list in order, freeing each completed
 * descriptor: 0 when the list is empty, non-zero when a handler stopped
 * it (the list then starts at that entry).  Entries without handler or
 * whose index names no descriptor leave an error trace and are dropped. */
uint32_t tx_send_lframe_compl_drain(wal_pdev *pdev, uint32_t list);
/* Descriptors the drains completed (tests, dumps). */
uint32_t tx_send_lframe_compl_count(void);

/* ---- ring pause watchdog ------------------------------------------------------------- */

/* Handler of the transmit context's three ring pause watchdog timers
 * (argument MAC id << 16 | ring 0-2): counts the expiry of the ring's
 * pause watchdog; it resets nothing. */
void wal_tx_ring_pause_war(cmnos_timer *timer, uint32_t arg);
uint32_t wal_tx_ring_pause_war_count(uint32_t mac_id, uint32_t ring);

/* ---- block-ack state of a TID ---------------------------------------------------------- */

struct wal_peer;
/* Hands a TID's block-ack state to its transmit path: not established
 * sets both window words to 1 and clears the session flags (TID flag bits
 * 2 and 13); established sets both to the window and sets flag bit 2;
 * amsdu sets or clears flag bit 3.  1 when the peer has no such TID, else
 * 0.  The start sequence is not kept (the TID's sequence state is the
 * TQM's), no window cap applies and no flush is requested. */
#define WAL_TID_F_BA_SESSION (1u << 2)
#define WAL_TID_F_AMSDU (1u << 3)
#define WAL_TID_F_BA_SESSION2 (1u << 13)
uint32_t wal_tx_send_ba_ctrl_frame(wal_peer *peer, uint32_t tidno, uint32_t ssn, uint32_t window, uint32_t established,
                                   uint32_t amsdu);
