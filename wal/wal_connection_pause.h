/*
 * Connection pause of the transmit path: vdev level.
 *
 * A module stops all TIDs of a vdev with wal_vdev_tx_pause and releases
 * them with wal_vdev_tx_unpause; with a completion callback, the callback
 * runs later on the requester's thread once the TIDs have drained, with a
 * record {kind, vdev id, cookie, success}.  Without a callback the pause
 * takes effect at once and nothing is reported.
 *
 * It keeps the vdev's module bits and queues the completions in request
 * order; the TIDs are not drained (no per-TID state machine), so a completion is delivered when the transmit path is told the
 * TIDs are quiet: wal_vdev_tx_pause_drain_complete.
 */
#pragma once

#include <cstdint>

struct wal_vdev;

#define WAL_TX_PAUSE_RSP_VDEV_PAUSE 2u
#define WAL_TX_PAUSE_RSP_VDEV_UNPAUSE 3u

/* The module id the WLAN vdev manager pauses under. */
#define WAL_TX_PAUSE_MOD_VDEV_MGR 8u

struct wal_vdev_tx_pause_evt {
    uint32_t kind;                    /* WAL_TX_PAUSE_RSP_VDEV_* */
    uint32_t vdev_id;
    uint16_t cookie;                  /* as the pause request gave it; 0 for unpause */
    uint16_t pad;
    uint32_t success;                 /* 1: the TIDs reached the requested state */
};
typedef void (*wal_vdev_tx_pause_cb_t)(const wal_vdev_tx_pause_evt *evt);

/* Pauses all TIDs of the vdev for module_id.  0, or 14 for no vdev or a
 * module without a bit. */
uint32_t wal_vdev_tx_pause(wal_vdev *vdev, uint32_t module_id, wal_vdev_tx_pause_cb_t cb, uint16_t cookie);
/* Removes module_id's pause.  0, or 14 as above. */
uint32_t wal_vdev_tx_unpause(wal_vdev *vdev, uint32_t module_id, wal_vdev_tx_pause_cb_t cb);
/* Module bits holding the vdev (by WAL vdev id, 0 beyond the table). */
uint32_t wal_vdev_tx_pause_bitmap(uint32_t vdev_id);

/* The TIDs of the vdevs have drained: delivers the oldest queued
 * completion with the given success flag.  1 when one was delivered. */
uint32_t wal_vdev_tx_pause_drain_complete(uint32_t success);
/* Completions still queued. */
uint32_t wal_vdev_tx_pause_pending(void);

/* Requests seen so far (tests, dumps). */
struct wal_vdev_tx_pause_rec {
    uint32_t pauses;
    uint32_t unpauses;
    uint32_t last_module;
    uint16_t last_cookie;
    uint16_t pad;
    uint32_t last_had_cb;
    uint32_t dropped;                 /* completions that found the queue full */
};
const wal_vdev_tx_pause_rec *wal_vdev_tx_pause_rec_get(void);
/* Forgets every hold, completion and count (tests). */
void wal_vdev_tx_pause_reset(void);

/* ---- TIDs ------------------------------------------------------------------------------ */

struct wal_tid;
/* Resumes a TID that the scheduler's idle sweep took out.  No TID keeps a
 * pause state of its own: the call is counted and the TID left as it is. */
void wal_connection_pause_tid_resume(wal_tid *tid);
/* Resumes counted so far and the last TID (tests, dumps). */
struct wal_tid_resume_rec {
    uint32_t count;
    wal_tid *last;
};
const wal_tid_resume_rec *wal_tid_resume_rec_get(void);
