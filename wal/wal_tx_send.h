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

/* The pdev's descriptor of (buffer id, index), or null: an id without a
 * pool, an index at or past its pool's size, a pdev without transmit
 * context.  Callers error-trace a null and consume what named it (the
 * index comes from the hardware and from partner chips).  Only this
 * chip's own pools are read: a descriptor of another link's shared table
 * is null as well. */
lframe_desc *wal_tx_get_lframe_desc(wal_pdev *pdev, uint32_t index, uint32_t buffer_id, uint32_t hw_link_id);
/* The index of a descriptor in its buffer id's pool, or 0xFFFFFFFF. */
uint32_t wal_tx_lframe_desc_index(const wal_tx_pdev_ctx *ctx, const lframe_desc *desc);
/* A companion element (20 bytes) of the buffer id, or null. */
void *tx_send_lframe_pool_get(wal_tx_pool_tbl *t, uint32_t buffer_id);
/* A cleared descriptor of the buffer id, counted against the TID and the
 * peer (either may be null), or null when the pool is empty (or missing). */
lframe_desc *tx_send_lframe_desc_alloc(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, uint32_t buffer_id);
/* Undoes the counts of tx_send_lframe_desc_alloc and frees the
 * descriptor; a count going below zero is "Assertion 0 failed".  The
 * deletion of a peer does not wait on these counts. */
void tx_send_lframe_desc_release(wal_peer *peer, wal_tid *tid, wal_tx_pdev_ctx *ctx, lframe_desc *desc);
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
