/*
 * EMLSR beacon protection of a multi-link station vdev: a station that
 * listens on one link at a time must be on its anchor link when that
 * link's beacon arrives.
 *
 * The cycle runs on the thread that owns the station's multi-link timers
 * (the one that enabled the protection, wal_ml_peer_emlsr_bcn_protection_
 * enable): the start step arms the start timer up to 5 ms before the
 * anchor's next TBTT (97 ms when protection is off or the TBTT is nearer);
 * its expiry aborts transmission and reception, puts the station on its
 * anchor link, resumes and arms the defer timer for the association-id
 * timeout (10 ms); that expiry re-enables the links' association ids and
 * starts the next cycle.  The state words change under the station's
 * multi-link lock (the record's mutex).
 *
 * The receive suspend of the abort is taken only on the pdev's owning
 * thread: a protection enabled elsewhere counts its aborts as failed and
 * resets the MAC each cycle.
 *
 * End states counted per cycle (end_cnt): WAL_VDEV_EMLSR_END_*.
 */
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_vdev_emlsr_ctx;
struct wal_ml_peer_mlo;
struct wal_pdev;
struct cmnos_timer;

#define WAL_VDEV_EMLSR_GUARD_US 5000u     /* armed this long before the TBTT */
#define WAL_VDEV_EMLSR_DEFAULT_US 97000u  /* no TBTT far enough: this period */
#define WAL_VDEV_EMLSR_AID_TIMEOUT_MS 10u /* the association-id timeout */
/* The transmit abort's and receive suspend's requester. */
#define WAL_VDEV_EMLSR_MODULE 28u

#define WAL_VDEV_EMLSR_END_AID 0u      /* the ids re-enabled on the anchor */
#define WAL_VDEV_EMLSR_END_BMISS 1u    /* no valid anchor: deferred again */
#define WAL_VDEV_EMLSR_END_FAILED 2u   /* an abort that failed and reset the MAC */
#define WAL_VDEV_EMLSR_END_DISABLED 3u /* the protection went off meanwhile */

void wal_vdev_emlsr_bcn_prot_start_timer(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx);
void wal_vdev_emlsr_bcn_prot_abort(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx);
void wal_vdev_emlsr_bcn_prot_enable_aid(wal_vdev *vdev, wal_ml_peer_mlo *ml_ctx);
/* A start: its time and the start count. */
void wal_vdev_emlsr_bcn_prot_stamp(wal_vdev_emlsr_ctx *ctx);
/* A completed abort: the normal or the failed count. */
void wal_vdev_emlsr_bcn_prot_count(wal_vdev_emlsr_ctx *ctx, uint32_t failed);
/* An end of a cycle in state end (WAL_VDEV_EMLSR_END_*; others are not
 * counted). */
void wal_vdev_emlsr_bcn_prot_end(wal_vdev_emlsr_ctx *ctx, uint32_t end);

/* The timer handlers the multi-link peer binds (argument: the
 * ml_peer_id); an id that names no station with a live anchor link peer
 * does nothing. */
void wal_vdev_emlsr_bcn_prot_start_expiry(cmnos_timer *timer, uint32_t ml_peer_id);
void wal_vdev_emlsr_bcn_prot_defer_expiry(cmnos_timer *timer, uint32_t ml_peer_id);

/* The MAC reset of a failed abort: the reset block's multi-link operation
 * for the pdev's MAC with that MAC's entry of table (two entries, by MAC
 * id).  0, or 1 when nothing was reset. */
struct whal_reset_mlo_entry;
uint32_t wal_pdev_emlsr_reset_op(wal_pdev *pdev, uint32_t value, const whal_reset_mlo_entry *table);
