/*
 * A peer's move from its pdev to another while it stays associated
 * (wal_peer_migrate), and the bookkeeping the move carries with it: the
 * peer's place in a pdev (valid sw_peer_id bit, station slot, transmit
 * notify word) and its PDG notify register.  The move runs on the caller's
 * thread and drains the old pdev's transmit threads by message 37.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_tx_pdg_slot;

/* The drain message of the transmit threads (call form: p1 = sw_peer_id |
 * request number << 16 | sender thread << 24, p2 = old pdev, p3 = new
 * pdev), on "WLAN BE", "WLAN_TX_DE", "WLAN TAC0" and the row-5 thread. */
#define WAL_PEER_MIGRATE_MSG_ID 37u
/* Rows of the run-time thread table the move drains, in that order
 * around the old pdev's own row. */
#define WAL_PEER_MIGRATE_ROW_A 3u
#define WAL_PEER_MIGRATE_ROW_B 2u
#define WAL_PEER_MIGRATE_ROW_C 5u
/* The requester of the quiesce and of the reset on its failure. */
#define WAL_PEER_MIGRATE_MODULE 11u
#define WAL_PEER_MIGRATE_RESET_REASON 79u
#define WAL_PEER_MIGRATE_RESET_CAUSE 0x18u
#define WAL_PEER_MIGRATE_RESET_CAUSE_PHY 0x800018u
/* The transmit busy wait: polls of 1000 µs, at most 49. */
#define WAL_PEER_MIGRATE_BUSY_POLL_US 1000u
#define WAL_PEER_MIGRATE_BUSY_POLLS 49u
/* How long one thread's answer is waited for. */
#define WAL_PEER_MIGRATE_WAIT_US 200000u
/* The trace code word of the move's entries (entry number in word 0). */
#define WAL_PEER_MIGRATE_TRACE_CODE 0x4000Au

/* Moves peer to new_pdev (see the file comment): no peer, no pdev, no
 * vdev or the pdev it is on change nothing but an error trace. */
void wal_peer_migrate(wal_peer *peer, wal_pdev *new_pdev);

/* done != 1: marks the move on pdev (WAL_PDEV_MIG_TX_F_PEER) and, when
 * the peer has a queue-cache entry, on the peer (QPEER_F_MIGRATING);
 * done == 1: clears both.  Atomic. */
void wal_peer_migration_mark(wal_peer *peer, wal_pdev *pdev, uint32_t done);

/* The peer leaves pdev: its valid sw_peer_id bit there cleared, its
 * station slot given back, its notify register released. */
void wal_peer_pdev_detach(wal_pdev *pdev, wal_peer *peer);
/* The peer joins pdev: its valid sw_peer_id bit set, a station slot taken
 * (none free: WAL_PEER_STA_SLOT_NONE and an error trace), its notify word
 * stored. */
void wal_peer_pdev_attach(wal_pdev *pdev, wal_peer *peer);

/* The peer's transmit-notify word.  Multi-link form (soc multi-link mode
 * non-zero and a multi-link peer): bits 0-11 ml_peer_id, 12-14 the
 * hardware link id of its active link, 15-16 its link index, 17-24 the
 * soc's group byte (255 without soc), 25-27 in mode 3 the link's own
 * hardware link id, bit 31 set.  Mode 1: the pdev's value, all ones on
 * the partner of MAC 0.  Otherwise bits 0-15 sw_peer_id, 16-23 vdev id. */
#define WAL_PEER_NOTIFY_W_ML (1u << 31)
#define WAL_PEER_NOTIFY_W_ML_ID_MASK 0xFFFu
#define WAL_PEER_NOTIFY_W_HW_LINK_SHIFT 12
#define WAL_PEER_NOTIFY_W_LINK_IDX_SHIFT 15
#define WAL_PEER_NOTIFY_W_GROUP_SHIFT 17
#define WAL_PEER_NOTIFY_W_OWN_LINK_SHIFT 25
#define WAL_PEER_NOTIFY_W_VDEV_SHIFT 16
uint32_t wal_peer_pdg_notify_word(const wal_peer *peer);

/* Under the peer's notify lock: a peer holding a notify register of pdev
 * gives it back (error trace when its count is already 0); a BSS-side
 * peer without a notify value of its own marks its vdev's BSS notify
 * register for update. */
void wal_peer_disable_pdg_notify_acceleration(wal_peer *peer, wal_pdev *pdev);

/* Posts message 37 to thread: 1 posted, 0 not (no thread, FIFO full). */
uint32_t wal_thread_msg_send_37(uint32_t thread_id, uint32_t sender, uint32_t sw_peer_id, uint32_t request,
                                wal_pdev *pdev, wal_pdev *new_pdev);
/* Message 37's handler: the thread's answer to the move that asked. */
void wal_peer_migrate_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
