/*
 * The transmit path's per-peer power-save operations and per-peer
 * statistics: the MAC's hardware power-save event words, the power-save
 * handling of a pdev's hardware queues, a peer's hardware power-save mode,
 * the pdev's quiet bit, the null-frame statistics that the station
 * power-save code keeps per peer, and the per-peer statistics TLV (tag
 * 188) for a host statistics request.
 *
 * All of it runs on the caller's thread.  The event words and the mode
 * field are written by the MAC abstraction under its register lock; the
 * per-peer records below are written only by the thread that owns the
 * peer (its power-save and completion paths), and read by the statistics
 * walk on "WLAN_HIF", which tolerates a count that moves under it.
 *
 * Each sw_peer_id has one record, kept beside the peer handle (which stays
 * at its fixed size).  A record belongs to the handle that last wrote it;
 * a new handle at the same id starts from a cleared record.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_htt_stats_req;

/* Event codes of the power-save event word (code << 16 | peer id). */
#define WAL_TX_HW_PS_EVT_PEER_SET 3u
#define WAL_TX_HW_PS_EVT_PEER_GONE 5u
#define WAL_TX_HW_PS_EVT_11 11u
#define WAL_TX_HW_PS_EVT_21 21u
#define WAL_TX_HW_PS_EVT_SLEEP_ON 0x23u
#define WAL_TX_HW_PS_EVT_SLEEP_OFF 0x83u
#define WAL_TX_HW_PS_EVT_WAKE_ON 0x45u
#define WAL_TX_HW_PS_EVT_WAKE_OFF 0x105u

/* The peer's power-save word. */
#define WAL_TX_PEER_PS_WOKEN (1u << 0) /* the hardware was told the peer woke */
#define WAL_TX_PEER_PS_SET (1u << 3)   /* the hardware holds the peer in power save */

/* The per-peer statistics TLV: tag 188, 12 bytes after its header. */
#define WAL_TX_PEER_STATS_TAG 188u
#define WAL_TX_PEER_STATS_TLV_BYTES 16u
/* The walk's end without a soc peer table. */
#define WAL_TX_PEER_STATS_DEFAULT_PEERS 255u

/* A null-frame count stops here. */
#define WAL_TX_PEER_NULL_COUNT_MAX 0xFFFEu
/* The consecutive null-failure count goes on at 256 after 4094. */
#define WAL_TX_PEER_NULL_FAIL_WRAP_AT 4094u
#define WAL_TX_PEER_NULL_FAIL_WRAP_TO 256u

/* Record flags: the two state bits the statistics walk looks at. */
#define WAL_TX_PEER_REC_COUNTED (1u << 0)    /* completions counted */
#define WAL_TX_PEER_REC_NULL_STATS (1u << 1) /* null-frame statistics kept */

struct wal_tx_peer_ps_rec {
    wal_peer *owner;  /* the handle the record belongs to */
    uint8_t flags;    /* WAL_TX_PEER_REC_* */
    uint8_t ps_word;  /* WAL_TX_PEER_PS_* */
    uint8_t ps_index; /* the peer's index in the MAC's power-save mode field */
    uint8_t pad;
    uint16_t null_fail_consec; /* consecutive null frames not acknowledged */
    uint16_t pad2;
    uint32_t null_counts;    /* low 16 bits successes, high 16 failures */
    uint32_t stats_start_ms; /* time of the first null-frame update */
    uint32_t wake_ms;        /* cumulative wake time (ms) */
    /* completions the WBM reported for the peer's host frames, and those
     * of them not transmitted */
    uint32_t counter[2];
};

/* The record of a peer (cleared when it belonged to another handle), or
 * null for no peer or an id without a record. */
wal_tx_peer_ps_rec *wal_tx_peer_ps_rec_get(wal_peer *peer);
/* Sets the peer's index in the MAC's power-save mode field (the station
 * power-save code's assignment). */
void wal_tx_peer_ps_index_set(wal_peer *peer, uint32_t index);

/* ---- hardware power-save events -------------------------------------------------------- */

/* Code 5 (the id is gone) and code 21, always. */
void wal_tx_hw_ps_event_5(wal_pdev *pdev, uint32_t sw_peer_id);
void wal_tx_hw_ps_event_21(wal_pdev *pdev, uint32_t sw_peer_id);
/* Codes 3 and 11, only with the pdev's power-save flag set. */
void wal_tx_hw_ps_event_3(wal_pdev *pdev, uint32_t sw_peer_id);
void wal_tx_hw_ps_event_11(wal_pdev *pdev, uint32_t sw_peer_id);
/* The pdev sleeps (0x23, off 0x83) or wakes (0x45, off 0x105), peer id 0. */
void wal_tx_hw_ps_event_sleep(wal_pdev *pdev, uint32_t on);
void wal_tx_hw_ps_event_wake(wal_pdev *pdev, uint32_t on);
/* With the pdev's power-save flag set: clear 0 marks the peer woken and
 * writes code 5 for it, clear 1 only clears the mark. */
void wal_tx_hw_ps_peer_wake(wal_peer *peer, uint32_t clear);
/* Marks (clear 0) or unmarks the peer as held in power save whatever the
 * flag; with the flag set, clear 0 also writes code 3 for it. */
void wal_tx_hw_ps_peer_set(wal_pdev *pdev, wal_peer *peer, uint32_t clear);
/* Stores on as the pdev's power-save flag and cfg as the MAC's power-save
 * configuration; on adds the queues of positions 0x1E01F to those with
 * power-save handling, off takes the queues of positions 0x1001F away. */
void wal_tx_ps_queues_set(wal_pdev *pdev, uint32_t on, uint32_t cfg);

/* ---- the peer's and the pdev's power-save controls ---------------------------------- */

/* The peer's 2-bit hardware power-save mode: enabling gives 3 while its
 * queue-cache entry's flag bit 0 is set, else 1 with a power-save index,
 * else 0; disabling gives 2 with an index, else 0.  A peer without
 * queue-cache entry changes nothing. */
void wal_peer_hw_ps_mode_set(wal_peer *peer, uint32_t enable);
/* Bit 0 of the pdev's quiet flags and the MAC's quiet bit. */
void wal_pdev_quiet_tx_set(wal_pdev *pdev, uint32_t on);
/* The pdev's quiet flags (bit 0: quiet), 0 for no pdev. */
uint32_t wal_pdev_quiet_flags_get(const wal_pdev *pdev);

/* ---- null-frame statistics ------------------------------------------------------------ */

/* A wake time of 0 counts one null frame as a success or a failure (each
 * count stops at 0xFFFE); another wake time adds to the cumulative wake
 * time and counts nothing.  The first update stamps the start time. */
void wal_peer_wow_null_per_stats_update(wal_peer *peer, uint32_t wake_ms, uint32_t success);
/* The consecutive null-failure count: 0 on success, else one more, and
 * after 4094 on at 256. */
void wal_peer_null_fail_count_update(wal_peer *peer, uint32_t success);

/* ---- per-peer statistics for the host ------------------------------------------------ */

/* Counts one completion the WBM reported for a host frame of the peer
 * (sent: it was transmitted). */
void wal_tx_peer_stats_count(uint32_t sw_peer_id, uint32_t sent);
/* One TLV 188 {peer id, not sent, sent} per peer in use with either state
 * bit, from the peer where the previous call stopped; a buffer without
 * room saves the place and closes the reply as to be continued, the end
 * of the table closes it as final when anything was written.  A reset
 * request clears the peers' counters instead. */
void wal_tx_peer_stats_tlv_put(wal_htt_stats_req *req);
