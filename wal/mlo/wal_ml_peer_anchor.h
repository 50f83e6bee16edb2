/*
 * The anchor link of a multi-link station, and the station-wide EMLSR
 * switch.
 *
 * The MLO manager moves a station's anchor to another link of this image
 * with wal_ml_peer_anchor_migrate, on its own thread.  The run stops the
 * old link's pdev transmitting (when it runs and no abort or pause-off is
 * already under way), parks "WLAN_TX_DE" on the pdev's may-continue
 * semaphore through thread message 174, meets the pdev's scheduler thread
 * with the same message, moves the old link's queued frames to the new
 * anchor and then switches the roles under the soc's multi-link peer lock:
 * the anchor bit of the two link peers' address entries, link bit 21 and
 * the anchor link index.  Only then does "WLAN_TX_DE" continue; neither it
 * nor the scheduler sees a half-switched station.
 *
 * The anchor bit of an address entry is bit 22 of word 8, the word that
 * binds the entry to its peer (sw_peer_id, the multi-link id bit, the chip
 * and pdev bits): the station's anchor is a property of that binding, and
 * bit 22 of word 1 (WDS) and of word 11 (the recovery mark) are taken.
 *
 * The run marks itself in the pdev's peer-move flag (bit 5 of the
 * transmit side's migration flags) while it stops the transmission; the
 * two semaphores are the transmit context's WAL_TX_SEM_ANCHOR_DONE and
 * WAL_TX_SEM_ANCHOR_CONT.  Each wait of the run is bounded
 * (WAL_ML_ANCHOR_WAIT_US, an error trace when it runs out); the parked
 * "WLAN_TX_DE" waits until the run posts may-continue, which every run
 * that posted message 174 does.
 */
#pragma once

#include <cstdint>

struct wal_ml_peer;
struct wal_peer;
struct wal_pdev;

#define WAL_ML_ANCHOR_SYNC_MSG_ID 174u
/* The transmit abort's requester and the reset cause of a failed one. */
#define WAL_ML_ANCHOR_ABORT_MODULE 11u
#define WAL_ML_ANCHOR_RESET_CAUSE 24u
/* The migration trace: debug trace module 24, id 10. */
#define WAL_ML_ANCHOR_TRACE_MODULE 24u
#define WAL_ML_ANCHOR_TRACE_ID 10u
#define WAL_ML_ANCHOR_WAIT_US 2000000u

/* The anchor bit of an address entry (word 8). */
#define WAL_AST_W8_ANCHOR (1u << 22)

/* Moves the station's anchor to link new_idx (a valid link whose peer is
 * on this chip); the old anchor is the link the identity word names.  A
 * new link without a peer here is refused with an error trace and nothing
 * changes; an old anchor on a partner chip has nothing to drain here and
 * only the roles move. */
void wal_ml_peer_anchor_migrate(uint32_t new_idx, wal_ml_peer *ml);
/* Thread message 174 (p2: the pdev): on the pdev's scheduler thread it
 * posts step-done; on "WLAN_TX_DE" it processes the pdev's completion
 * statuses, posts step-done and waits for may-continue; elsewhere
 * nothing. */
void wal_ml_peer_anchor_sync_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Sets (value non-zero) or clears the anchor bit of the address entry of
 * the peer's link address and commits it; WAL_AST_EINVAL (error trace)
 * without an entry. */
uint32_t wal_ml_peer_set_ast_anchor(wal_peer *peer, wal_pdev *pdev, uint32_t value);

/* A migration's steps go to the debug trace (module 24, event 10, step in
 * the first data word); a migration to a link without a peer here and a
 * rendezvous that runs out of time leave an error-path trace. */

/* ---- EMLSR of the station ------------------------------------------------------------- */

/* The debug and unit-test switch (the peer a link of the station):
 * wal_ml_peer_emlsr_enable and wal_ml_peer_emlsr_bcn_protection_enable
 * with enable.  A peer that is no link of a station: error trace. */
void wal_ml_peer_emlsr_set(wal_peer *peer, uint32_t enable);
/* The EMLSR beacon protection of the station's anchor vdev (the vdev of
 * the anchor link's peer on this chip), on the calling thread: enable
 * binds the two timers of the station's context to the vdev layer's
 * handlers, turns the vdev's protection on and starts the cycle; disable,
 * when EMLSR is on and the start timer runs, sets the defer bit and runs
 * the defer step once, then turns the protection off and disarms both
 * timers.  Without an anchor vdev only the log is written. */
void wal_ml_peer_emlsr_bcn_protection_enable(wal_ml_peer *ml, uint32_t enable);
