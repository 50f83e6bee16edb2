/*
 * The transmit data engine's control duties on "WLAN_TX_DE": the watchdog
 * that sends a probe frame through the TCL and asks for a UMAC recovery
 * when it does not come back, the table of outstanding marker frames (the
 * probe and the delete-all-peers dummy frames) that message 177 re-issues,
 * a pdev's DSCP-to-TID table, the TCL's eight classification rules (vdev
 * attach), the statistics TLVs of the host's request type 8 (on
 * "WLAN_HIF"), and message 78 (wal_tx_de_sn.cpp).
 *
 * The watchdog: wal_tx_de_wdog_start (the TCL and TQM panic handlers,
 * a returning probe, message 177) queues a probe (buffer kind 15) and arms
 * a thread timer of "WLAN_TX_DE" for the interval; a start while armed is
 * kept and runs when the probe returns (wal_tx_de_wdog_probe_done, from
 * ring 13).  At expiry the timer's handler first reaps ring 13 itself, so a
 * probe that came back but was not reaped yet ends the watch; a probe still
 * out asks the UMAC recovery for step 4.
 *
 * The pending table is guarded by a recursive mutex: the dummy-frame
 * operations set slots from other threads, and message 177 holds the mutex
 * while the re-issue sets them again on the same thread.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct wal_peer;
struct wal_pdev;
struct wal_vdev;

/* Pending marker-frame slots and the buffer kind each carries. */
#define WAL_TX_DE_SLOT_PROBE 0u
#define WAL_TX_DE_SLOT_PEER_TCL 1u
#define WAL_TX_DE_SLOT_PEER_TQM 2u
#define WAL_TX_DE_SLOT_VDEV_TCL 3u
#define WAL_TX_DE_SLOT_VDEV_TQM 4u
#define WAL_TX_DE_SLOTS 5u
#define WAL_TX_DE_SLOT_FREE_KIND 16u

/* Watchdog state word. */
#define WAL_TX_DE_WDOG_RESTART (1u << 0) /* a start arrived while armed */
#define WAL_TX_DE_WDOG_ARMED (1u << 1)   /* a probe is out and the timer runs */
#define WAL_TX_DE_WDOG_INTERVAL_MS 1500u
/* The UMAC recovery step a lost probe asks for. */
#define WAL_TX_DE_WDOG_RECOVERY_STEP 4u
/* Thread message of the UMAC recovery's re-issue. */
#define WAL_TX_DE_PENDING_REQ_MSG 177u

struct wal_tx_de_pending_slot {
    uint8_t kind;
    void *obj; /* the peer or the vdev, null for the probe */
};

struct wal_tx_de_mgmt_rec {
    uint32_t wdog_state;
    uint32_t cur_arg;
    uint32_t next_arg;
    uint16_t interval_ms;
    uint32_t expiries; /* probes lost: the timer ran out with a probe out */
    uint32_t last_expiry_ms;
    uint32_t recovery_requests;
    /* the pending marker frames */
    wal_tx_de_pending_slot slot[WAL_TX_DE_SLOTS];
    uint32_t pending_bitmap;
    /* marker frames of wal_peer_queue_dummy_frame_into_tcl not written (no
     * pdev, TCL ring full) */
    uint32_t dummy_failed;
};

/* Stops the watchdog timer and clears the armed bit. */
void wal_tx_de_wdog_stop(void);
/* See the file's opening block (arg: the panic interrupt status, 0 from a
 * returning probe).  Runs on "WLAN_TX_DE". */
void wal_tx_de_wdog_start(uint32_t arg);
/* The probe came back (ring 13 kind 15). */
void wal_tx_de_wdog_probe_done(void);
/* The watchdog timer's handler. */
void wal_tx_de_wdog_timer_hdlr(void);
/* Records and clears a pending marker frame (slot 0-4; others are
 * ignored). */
void wal_tx_de_pending_req_set(uint32_t kind, void *obj, uint32_t slot);
void wal_tx_de_pending_req_clear(uint32_t slot);
/* Message 177: re-issues every pending marker frame; with none pending,
 * starts the watchdog with arg.  The slots stay set. */
void wal_tx_de_pending_req_handler(uint32_t arg);
/* Message 177 as the thread loop calls it: p2 is the argument. */
void wal_tx_de_pending_req_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Queues a TCL dummy frame of buffer kind for peer (null: the probe) into
 * the TCL's data ring, recording for kinds 6 and 15 its pending slot; the
 * WBM hands it back on ring 13 with the kind and the peer's id. */
void wal_peer_queue_dummy_frame_into_tcl(wal_peer *peer, uint32_t kind);

/* The record (never null) and its reset (tests, start-up). */
wal_tx_de_mgmt_rec *wal_tx_de_mgmt_rec_get(void);

/* ---- the DSCP-to-TID table ---------------------------------------------------------------- */

#define WAL_DSCP_TO_TID_ENTRIES 64u
/* Sets every DSCP d with (d & 0x38) == dscp_class to tid (pdev start). */
void wal_tx_de_dscp_tid_map_set(wal_pdev *pdev, uint32_t dscp_class, uint32_t tid);
/* The host's map (pdev or vdev command): len bytes from the command's
 * third word hold 64 32-bit words, one TID per DSCP.  0, or 3 when the
 * length or a TID is out of range: the table is then kept as it was. */
uint32_t wal_tx_de_setup_dscp_mapping(wal_pdev *pdev, const uint8_t *words, uint32_t len);
/* The pdev's table (64 bytes), null for no pdev. */
const uint8_t *wal_tx_de_dscp_tid_map_get(const wal_pdev *pdev);

/* ---- statistics for the host --------------------------------------------------------------- */

struct wal_htt_stats_req;
/* The engine's two statistics blocks: soc-wide and per pdev (32-bit words). */
#define WAL_TX_DE_SOC_STATS_WORDS 24u
#define WAL_TX_DE_PDEV_STATS_WORDS 142u
/* The host's statistics request (type 8), on "WLAN_HIF": eight TLVs (tags
 * 23, 17, 19, 18, 20, 21, 22, 65) of the soc's and the pdev's counters; a
 * TLV that finds no room ends the reply with the more-to-come status.  A
 * reset pass clears both blocks and starts the latency minimums again. */
#define WAL_TX_DE_HTT_STATS_TYPE 8u
void wal_tx_de_htt_stats(wal_pdev *pdev, wal_htt_stats_req *req);

/* ---- message 78: the TQM hold and the sequence-number restore --------------------------- */

struct wal_tid;
#define WAL_TX_DE_PAUSE_RESUME_MSG 78u
/* TQM sub-operations: the hold of message 78 and the restore of a TID. */
#define WAL_TX_DE_TQM_SUB_SN_SYNC 3u
#define WAL_TX_DE_TQM_SUB_HOLD 4u
/* The requester's side: completions counted and a semaphore released
 * for each. */
struct wal_tx_de_sync {
    uint32_t done;
    kora_sem_t sem;
};
wal_tx_de_sync *wal_tx_de_sync_get(void);
/* Message 78 (arg the pdev, p1 the 64-bit argument): on "WLAN_SCHED0" a
 * non-zero argument holds the TQM's queues; on "WLAN_TX_DE" a zero one
 * restores every TID's sequence number. */
void wal_tx_de_pause_resume_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_tx_de_restore_sn_all_peers(uint64_t arg);
/* The next sequence number of a TID: from its block-ack window (start
 * plus the highest bit sent plus one, modulo 4096), else its queue's last
 * MPDU plus one. */
uint32_t wal_tx_de_next_sn(const wal_tid *tid);
void wal_tx_de_tid_restore_sn(wal_pdev *pdev, wal_tid *tid);
/* cookie: sw_peer_id << 16 | TID number. */
void wal_tx_de_tqm_ssn_sync_cb(wal_pdev *pdev, uint32_t status, uint32_t cookie);
void wal_tx_de_tqm_hold_done(wal_pdev *pdev);

/* ---- delete-all-peers --------------------------------------------------------------------- */

/* The transmit side of a vdev's delete-all-peers: queues the vdev's TQM
 * dummy frame and marks every peer of the vdev but its bss peer (pending
 * bit 2, queue-cache bit 17) and counts them. */
void wal_tx_de_delete_all_peer_handler(wal_vdev *vdev);

/* ---- the TCL's classification rules --------------------------------------------------------- */

struct wal_soc;
/* Programs the TCL's eight fixed rules (vdev attach); nothing in firmware
 * mode 1.  Returns 0. */
uint32_t wal_tx_tcl_lce_config(wal_soc *soc);
void _wal_tx_tcl_lce_config(wal_soc *soc);
