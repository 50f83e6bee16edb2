/*
 * Local request routines of the device core: a pooled request record that
 * carries a completion callback through the transmit path's frame senders
 * (the low-power BAR and radar frame senders), the set-up of a local-frame
 * descriptor from a template, and the soc-level pools of the transmit
 * path.
 *
 * A caller submits on its own thread; the sender queues the frame and its
 * completion later calls wal_local_req_done on the completing thread,
 * which runs the caller's callback and gives the record back.  The pools
 * take their own locks; the routines keep no other state.
 */
#pragma once

#include <cstdint>

struct pool_mgr_pool;
struct wal_soc;
struct wal_local_req;
struct wal_local_req_ctx;

/* The caller's completion: (cb_arg, frame, x, y, z, frame context). */
typedef void (*wal_local_req_cb)(void *cb_arg, void *frame, uint32_t x, uint32_t y, uint32_t z, void *frame_ctx);
/* The completion descriptor handed to a sender: it calls fn(rec, frame,
 * x, y, z) once when the frame completes. */
struct wal_local_req_cmpl {
    wal_local_req *rec;
    void (*fn)(wal_local_req *rec, void *frame, uint32_t x, uint32_t y, uint32_t z);
};
/* A sender: 0 when it takes the request (its completion follows), non-zero
 * when it refuses it (no completion follows). */
typedef uint32_t (*wal_local_req_sender)(wal_local_req_ctx *ctx, uint32_t flags, const wal_local_req_cmpl *cmpl,
                                         void *arg, wal_local_req *rec);

/* The request record (an element of the context's request pool). */
struct wal_local_req {
    uint32_t kind;
    void *cb_arg;
    wal_local_req_cb cb;
    wal_local_req_ctx *ctx;
    wal_local_req_cmpl cmpl; /* the descriptor the sender was given */
};

#define WAL_LOCAL_REQ_KINDS 4u
#define WAL_LOCAL_REQ_SEND_FLAGS 2048u
/* Statuses of the submit. */
#define WAL_LOCAL_REQ_OK 0u
#define WAL_LOCAL_REQ_ENOMEM 2u
#define WAL_LOCAL_REQ_EINVAL 3u
#define WAL_LOCAL_REQ_REFUSED 6u

struct wal_local_req_ctx {
    pool_mgr_pool *req_pool;
    wal_local_req_sender senders[WAL_LOCAL_REQ_KINDS]; /* by kind; null: no sender */
    void *frame_ctx;                                   /* handed to every completion */
};

/* Takes a record (WAL_LOCAL_REQ_ENOMEM when the pool is empty), fills it
 * and hands it to the sender of kind with flags 2048: WAL_LOCAL_REQ_OK
 * when the sender takes it; WAL_LOCAL_REQ_REFUSED when it refuses, the
 * record back in the pool; WAL_LOCAL_REQ_EINVAL for a kind without a
 * sender. */
uint32_t wal_local_req_submit(wal_local_req_ctx *ctx, uint32_t kind, void *cb_arg, wal_local_req_cb cb, void *arg);
/* The completion: runs the record's callback with the frame and gives the
 * record back to its pool. */
void wal_local_req_done(wal_local_req *rec, void *frame, uint32_t x, uint32_t y, uint32_t z);

/* ---- local-frame descriptors ------------------------------------------------------------- */

/* The template a local frame's descriptor is set up from. */
struct wal_lframe_tmpl {
    uint32_t w0;    /* returned by the set-up */
    uint16_t flags; /* bits 1-6 go to the descriptor's flag word */
    int8_t sbyte;
    uint8_t pad;
    uint32_t words[3];
};
/* The descriptor the set-up fills (32 bytes). */
struct wal_lframe_init_desc {
    uint32_t flags; /* low 6 bits from the template */
    uint32_t a;     /* second word */
    uint32_t b;
    int8_t sbyte;
    uint8_t pad[3];
    uint32_t words[3];
    uint32_t cleared;
};
static_assert(sizeof(wal_lframe_init_desc) == 32, "the descriptor is 32 bytes");

/* The local-frame base set-up: clears the descriptor (it sets nothing
 * from the template or the arguments). */
void wal_lframe_desc_base_init(wal_lframe_init_desc *desc, const wal_lframe_tmpl *tmpl, uint32_t a, uint32_t b);
/* The base set-up, then a, b and the template's fields; returns the
 * template's first word (0 without a descriptor or template). */
uint32_t wal_lframe_desc_init(wal_lframe_init_desc *desc, const wal_lframe_tmpl *tmpl, uint32_t a, uint32_t b);

/* ---- soc-level transmit pools ------------------------------------------------------------ */

#define WAL_SOC_TX_BLOCK_BYTES0 4128u
#define WAL_SOC_TX_POOL_A_COUNT 64u
#define WAL_SOC_TX_POOL_A_BYTES 76u
#define WAL_SOC_TX_POOL_B_COUNT 256u
#define WAL_SOC_TX_POOL_B_BYTES 8u
#define WAL_SOC_TX_POOL_FLAGS 0x11u

struct wal_soc_tx_pools {
    void *block;           /* 4128 bytes of arena 0 */
    pool_mgr_pool *pool_a; /* 64 x 76 bytes */
    pool_mgr_pool *pool_b; /* 256 x 8 bytes */
};
/* Builds them (soc attach, transmit init) and returns them. */
wal_soc_tx_pools *wal_soc_tx_pools_init(wal_soc *soc);
