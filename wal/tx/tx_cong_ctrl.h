/*
 * Congestion control of the transmit data engine: for frames that travel
 * in firmware descriptors (queue kinds 4 and 5) a per-pdev context keeps a
 * chain of bins with upper and lower limits, one per queue class, and
 * admits, or drops at random, each frame against its bin.
 *
 * The pdev's transmit set-up attaches the two contexts and configures them
 * from a budget table; tx_cong_ctrl runs on "WLAN_TX_DE" for each frame;
 * wal_tx_de_cong_ctrl_deactivate runs on the thread that completes
 * frames.  The vdev's class-active flag changes with atomic operations;
 * the per-pdev class counts are plain counts of the engine's pdev state.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_vdev;
struct wal_tx_de_pdev;
struct wal_tid;

#define WAL_CC_BINS 20u
#define WAL_CC_BIN_NONE 0xFFu
#define TX_CC_BIN_NO_BIN 15u /* a frame descriptor's bin: in no bin */

/* One bin (36 bytes). */
struct wal_cc_bin {
    int16_t cur; /* frames admitted and not yet completed */
    int16_t upper;
    int16_t lower;
    uint8_t kind;
    uint8_t next;   /* next bin of the chain, WAL_CC_BIN_NONE at the end */
    uint8_t credit; /* frames admitted before the next evaluation */
    int8_t parent;  /* the bin a release also lowers, 0 for none */
    uint8_t pad[2];
    uint32_t admitted;
    uint32_t dropped;
    uint32_t evals;
    uint32_t stats[3];
};
static_assert(sizeof(wal_cc_bin) == 36, "a bin is 36 bytes");

/* Context states. */
#define TX_CC_IDLE 0u
#define TX_CC_MULTI 1u     /* two or more access categories active */
#define TX_CC_IDLE_WAIT 2u /* fewer than two active, idle timer running */

struct tx_cong_ctrl_ctx {
    wal_cc_bin bins[WAL_CC_BINS];
    uint8_t num_bins;
    uint8_t head_bin;
    uint8_t cur_bin;  /* bin of frames that skip the class choice */
    uint8_t drop_bin; /* the class-0 bin: the random-drop bin */
    uint8_t class_bin[4];
    uint8_t catch_all_bin;
    uint8_t state; /* TX_CC_* */
    uint16_t base_budget;
    uint16_t ac_budget[4];
    uint16_t thresh[4];
    uint16_t thresh2[4];
    int32_t limit; /* the context's extra limit */
    uint32_t seed; /* 31-bit generator state */
    uint32_t drop_thresh;
    uint32_t modulus;
    uint8_t ac_bytes[4]; /* 0xFF from creation */
    uint32_t pdev_id;
    cmnos_timer timer;
};

/* ---- the bin allocator --------------------------------------------------------------- */

/* Adds a bin {lower, upper, kind, next}: its index, or WAL_CC_BIN_NONE
 * when all bins are taken. */
uint32_t wal_cc_bin_add(tx_cong_ctrl_ctx *ctx, int32_t lower, int32_t upper, uint32_t kind, uint32_t next);
/* Sets the context's extra limit, which caps every bin's count. */
void wal_cc_bin_limit_set(tx_cong_ctrl_ctx *ctx, int32_t limit);
/* Re-evaluates a bin whose credit ran out: takes room for one more frame
 * within the bin's upper limit and the context's limit and returns the new
 * credit, 0 when nothing is left. */
uint32_t wal_cc_bin_credit_eval(tx_cong_ctrl_ctx *ctx, uint32_t bin);
/* A completed frame leaves its bin. */
void wal_cc_bin_release(tx_cong_ctrl_ctx *ctx, uint32_t bin);
/* Makes parent (1 to WAL_CC_BINS - 1; 0 none) the bin that a release of
 * bin also lowers. */
void wal_cc_bin_parent_set(tx_cong_ctrl_ctx *ctx, uint32_t bin, uint32_t parent);

/* ---- the contexts ---------------------------------------------------------------------- */

/* Creates the owner's two contexts (arena 3); a second call keeps them. */
void wal_tx_de_cong_ctrl_attach(wal_tx_de_pdev *owner);
/* Configures both contexts from budgets[0..7]: base budgets from the
 * owner (kinds 4 and 5), per-class budgets at indexes 4-7 (classes 1, 0,
 * 2, 3 as the chain lists them). */
void wal_tx_de_cong_ctrl_cfg(const uint16_t *budgets, wal_tx_de_pdev *owner);
void wal_tx_de_cong_ctrl_activate(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev);
void wal_tx_de_cong_ctrl_deactivate(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev);
/* The idle timer's handler: state 2 becomes 0. */
void wal_tx_de_cong_ctrl_timeout(cmnos_timer *timer, uint32_t arg);

/* The transmit path's class-limit test: 0 within limit. */
uint32_t tx_cong_ctrl_class_limit_check(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev, uint32_t bin, uint32_t flags);

/* The congestion step of one frame of kind 4 or 5: 0 admitted (the bin in
 * *bin_out), 1 dropped.  flags are the input flags (bit 1 no_drop). */
uint32_t tx_cong_ctrl(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev, uint32_t flags, uint32_t *bin_out);

/* ---- what the discard path of the TID enqueue shares ------------------------------------- */

/* Congestion events of the log. */
#define TX_CC_EVT_ALLOC 1u
#define TX_CC_EVT_FREE 2u
#define TX_CC_EVT_DROP 3u
#define TX_CC_EVT_DISCARD 4u
/* The bin table of a buffer: the owner's context that the byte map names
 * for its pool (pool 5 table 1, every other pool table 0). */
tx_cong_ctrl_ctx *tx_cong_ctrl_bin_table(wal_tx_de_pdev *owner, uint32_t pool);
/* Logs "CONG_CTRL_%02x(01=ALLOC,...)" with cur = the bin's current count
 * (0 without a context or for a bin outside it). */
void tx_cong_ctrl_log(tx_cong_ctrl_ctx *ctx, uint32_t event, uint32_t sw_peer_id, uint32_t tid_num, uint32_t buf_id,
                      uint32_t desc_id, uint32_t bin_idx);
/* The log of a dropped buffer: event 3, no descriptor and bin 0. */
void tx_cong_ctrl_log_drop(tx_cong_ctrl_ctx *ctx, uint32_t sw_peer_id, uint32_t tid_num, uint32_t buf_id);
/* A buffer leaves its bin and every ancestor of it (one each, 16-bit
 * counts); the release is counted.  Bin 15 (no bin) and bins outside the
 * context release nothing. */
void tx_cong_ctrl_bin_release(tx_cong_ctrl_ctx *ctx, uint32_t bin_idx, uint32_t buf_id);
/* Releases counted so far (tests, dumps). */
uint32_t tx_cong_ctrl_bin_release_count(void);

/* ---- per-TID byte limits ------------------------------------------------------------------ */

/* The pdev's per-TID limit configuration. */
struct tx_cong_tid_cfg {
    uint32_t budget;      /* factor of the single-link formula and bound of its result */
    uint32_t ml_factor;   /* factor of the multi-link formula and bound of its result */
    uint32_t min_limit;   /* the soc's minimum, 32 at start */
    uint8_t mode;         /* congestion mode: limits apply from 2 */
    uint8_t ml_rate_aggr; /* the multi-link rate aggregation switch */
    uint8_t features;     /* bit 4: message 197 applies per-TID limits */
    uint8_t pad;
};
#define TX_CONG_FEAT_TID_LIMIT (1u << 4)
#define TX_CONG_NO_RATE_LIMIT 4803900u
#define TX_CONG_ML_NO_RATE_LIMIT 24576u
extern tx_cong_tid_cfg g_tx_cong_tid_cfg;

/* What a TID's limit is computed from, kept by its congestion control. */
struct tx_cong_tid {
    uint32_t rate_kbps;    /* top rate of the peer's legacy rate mask, 0 when empty */
    uint32_t link_kbps[4]; /* other active links of a multi-link peer serving the TID, 0 none */
    uint32_t ml_rate_kbps; /* the multi-link peer's current rate (multi-link TIDs) */
    uint32_t cached_limit; /* refreshed when the TID's rate changes */
    uint32_t count;        /* queued now */
    uint8_t doubling;      /* the TID's limit-doubling bit */
    uint8_t ml;            /* the TID's multi-link flag */
    uint8_t ml_peer;       /* the peer is a multi-link peer */
    uint8_t prio;          /* either priority bit of the TID */
};
/* The byte limit of a TID (single-link formula, or the multi-link one
 * for a multi-link TID). */
uint32_t tx_cong_ctrl_tid_limit(const tx_cong_tid_cfg *cfg, const tx_cong_tid *tq);
/* The byte limit of a multi-link TID at rate_kbps. */
uint32_t tx_cong_ctrl_ml_tid_limit(const tx_cong_tid_cfg *cfg, uint32_t rate_kbps);
/* 1 when the TID may take more, 0 at its limit; flags bits 1 and 3 lift
 * the limit.  A multi-link TID's fresh limit is cached. */
uint32_t tx_cong_ctrl_tid_below_limit(const tx_cong_tid_cfg *cfg, tx_cong_tid *tq, uint32_t flags);

/* Message 197 on "WLAN_SCHED0": p1 the TID, p2 the queue selector (0-4 one
 * TQM queue, 5 all five), p3 the limit. */
#define TX_CONG_SET_TID_LIMIT_MSG_ID 197u
void tx_cong_ctrl_set_tid_limit_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Applies limit to the selected TQM queues of TID tq (TIDs 0-16 with a TQM
 * queue, selectors 0-5, with the feature bit): the high halfword of each
 * queue's limit word, a queue update, and a drop of what exceeds it.
 * Returns the queues updated. */
uint32_t tx_cong_ctrl_set_tid_limit(wal_tid *tq, uint32_t selector, uint32_t limit);
/* How the limit reaches the TQM (tests replace them). */
struct tx_cong_tqm_ops {
    void (*queue_update)(wal_tid *tq, uint32_t qidx, const uint8_t params[20]);
    void (*drop_excess)(wal_tid *tq, uint32_t qidx, uint32_t count);
};
extern tx_cong_tqm_ops g_tx_cong_tqm_ops;

/* The thread whose timer list carries the idle timers; null: the calling
 * thread's.  Tests point it at a stand-in thread block. */
void tx_cong_ctrl_timer_blk_set(cmnos_thread_blk *blk);
