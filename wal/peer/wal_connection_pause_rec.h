/*
 * The connection pause's per-object state, as the TID, peer and
 * multi-link peer records carry it (wal_connection_pause.h says how it is
 * used).  Changed only on the thread that owns the pdev, except the TID's
 * ext_flags, which other threads read and change with atomic operations.
 */
#pragma once

#include <cstdint>

struct wal_tx_pause_handle;
struct wal_ml_pause_req;

/* wal_tid_pause.ext_flags. */
#define WAL_TID_PAUSE_EXT_INIT (1u << 0)        /* the pause state is initialised */
#define WAL_TID_PAUSE_EXT_QSTART (1u << 4)      /* a partner asked for the queue to start */
#define WAL_TID_PAUSE_EXT_ML_PENDING (1u << 31) /* created for a partner, not yet started */
/* wal_tid_pause.sched_flags. */
#define WAL_TID_PAUSE_SF_PAUSED (1u << 0) /* out of the ACTIVE state */
#define WAL_TID_PAUSE_SF_SENDN (1u << 1)  /* the scheduler runs a send-N of the TID */

/* One TID: the module maps that hold it and its instance of the pdev's
 * pause state machine (current state in byte 0, next state in byte 1). */
struct wal_tid_pause {
    uint64_t sm_hdr;
    volatile uint32_t ext_flags;
    uint32_t pause_module_id_map;
    uint32_t block_module_id_map;
    uint32_t pause_ts_ms;   /* data-stall watch: since when the TID is held with frames */
    uint32_t sendn_flags;   /* the flags of the send-N in progress */
    uint16_t sendn_left;    /* in SEND_N: frames the send-N still grants; out of it: the
                             * send-N frames the TID left in the hardware when it ended */
    uint8_t sched_flags;    /* WAL_TID_PAUSE_SF_* */
    uint8_t skip;           /* non-zero: enable and disable never touch the TID */
    uint8_t twt_pending[3]; /* schedule commands pending in the three TWT slots */
    uint8_t sched_mode;     /* the TID's scheduling mode field */
};
static_assert(sizeof(wal_tid_pause) == 36, "TID pause state is nine words");

/* wal_peer_pause.summary. */
#define WAL_PEER_PAUSE_ALL_HELD 0x1u    /* every TID paused or blocked */
#define WAL_PEER_PAUSE_ALL_BLOCKED 0x2u /* every TID blocked */

/* One peer: the module bits of requests that named all TIDs or all data
 * TIDs (so that TIDs created later inherit them), the pending requests,
 * and the queue-cache state the pause keeps for the peer. */
struct wal_peer_pause {
    uint32_t all_tids_pause_module_bitmap;
    uint32_t all_tids_block_module_bitmap;
    uint32_t data_tids_pause_module_bitmap;
    uint32_t data_tids_block_module_bitmap;
    uint32_t tl_unblocked_tids; /* TIDs module 100 leaves unblocked (all from creation) */
    uint32_t pause_exempt_tids; /* TIDs no peer request touches */
    wal_tx_pause_handle *pending_cmds;
    uint16_t pm_ts;      /* power-save sequence of the pre-requests */
    uint16_t last_pm_ts; /* newest power-save time stamp applied */
    uint8_t summary;     /* WAL_PEER_PAUSE_* */
    uint8_t sendn_pending;
    uint8_t sendn_active;
    uint8_t ps_state; /* the power-save state the time stamp update set */
    /* A send-N that came while its TID was blocked: served once the TID
     * is paused again, dropped when the TID goes active (a newer one
     * replaces it). */
    uint32_t deferred_sendn_flags;
    uint16_t deferred_sendn_frames;
    uint8_t deferred_sendn_tid;
    uint8_t deferred_sendn_set;
};

/* One multi-link peer (in its extension): the requests that wait for
 * their links, the maps that links created later inherit, and the TIDs
 * whose module-12 unblock still waits.  The multi-link peer's mutex guards
 * the list. */
struct wal_ml_pause_state {
    wal_ml_pause_req *first;
    wal_ml_pause_req **last; /* the last entry's link; null while the list was never set up */
    uint32_t all_tids_block_map;
    uint32_t all_tids_pause_map;
    uint32_t data_tids_block_map;
    uint32_t data_tids_pause_map;
    uint32_t m12_unblock_mask;
};
