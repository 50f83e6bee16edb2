/*
 * Small peer and pdev operations used by the deletion, TID, multi-link
 * and receive code: the IPv4/UDP header of the debug transmit peer's
 * frames, a pdev's access-category queue and MSDU queue type tables, the
 * soc's indexed buffer pool, the receive timestamp ring of a peer's data
 * block, a TID's multi-link link index and the TQM trigger the scheduler
 * of another pdev sends back.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

/* Writes a 20-byte IPv4 header for a payload of payload_len bytes (total
 * length payload_len + 28, protocol 17, checksum 0, identification word
 * from wal_peer_ip_ident) and, unless bit 10 of the identification word
 * selects a bare header, an 8-byte UDP header (zero but bytes 4-5 0xBE,
 * 0xEF); returns 20 or 28.  buffer must hold 28 bytes. */
#define WAL_PEER_IPV4_HDR_BYTES 20u
#define WAL_PEER_UDP_HDR_BYTES 8u
#define WAL_PEER_IP_IDENT_BARE (1u << 10)
uint32_t wal_peer_build_ipv4_hdr(uint8_t *buffer, uint32_t payload_len);
/* The platform identification word the header takes (bytes 4-7). */
void wal_peer_ip_ident_set(uint32_t word);

/* The queue index of access-category entry (0 to 4) of the pdev's table;
 * 8 when the pdev has none or the entry is above 4. */
#define WAL_PDEV_AC_ENTRIES 5u
#define WAL_PDEV_AC_QUEUE_NONE 8u
uint32_t wal_pdev_ac_queue_get(const wal_pdev *pdev, uint32_t entry);
/* Sets entry (0 to 4) of the pdev's table; others are ignored. */
void wal_pdev_ac_queue_set(const wal_pdev *pdev, uint32_t entry, uint8_t queue);

/* The MSDU queue type of index (0 to 7); 5 for none (an empty index, an
 * index above 7 or no pdev). */
#define WAL_PDEV_MSDUQ_INDEXES 8u
#define WAL_PDEV_MSDUQ_TYPE_NONE 5u
uint32_t wal_pdev_msduq_type_get(const wal_pdev *pdev, uint32_t index);
void wal_pdev_msduq_type_set(const wal_pdev *pdev, uint32_t index, uint8_t type);

/* The soc's indexed pool: count buffers of size bytes from base; index 0
 * is never a buffer. */
void wal_pool_indexed_set(uint8_t *base, uint32_t count, uint32_t size);
/* The buffer of index (1 to count - 1); an index at or above the count
 * records an error trace and gives none. */
uint8_t *wal_pool_buf_by_index(uint32_t index);

/* Sets or clears bit 3 of the type word of peer sw_peer_id's entry; an id
 * without a live entry changes nothing. */
#define WAL_PEER_TYPE_FLAG3 (1u << 3)
void wal_peer_type_flag3_set(uint32_t sw_peer_id);
void wal_peer_type_flag3_clear(uint32_t sw_peer_id);

/* Marks the peer for the receive path's baseband-reset report: bit 5 of
 * its entry's option word (WAL_RX_QPEER_OPT_BB_RESET; frames of error code
 * 3 are then reported with reason 34), and its extension record's on-chip
 * address index goes back to none, unless that index still names a valid
 * entry of the on-chip table (which keeps it, so the peer's deletion still
 * frees that entry).  A peer without a live entry changes nothing. */
struct wal_peer;
void wal_peer_pending_bit5_set(wal_peer *peer);

/* The receive timestamp ring of a peer's data block (8 entries of {u8
 * value, 7 pad bytes, u64 time in microseconds} from
 * WAL_PEER_DATA_RX_TS_OFF; the index of the last entry written at
 * WAL_PEER_DATA_RX_TS_IDX_OFF): the index advances by one modulo 8,
 * atomically, and that entry takes value and the current time.  Nothing
 * without a data block or when bit 4 of the caller context's flag byte is
 * set. */
#define WAL_PEER_DATA_RX_TS_IDX_OFF 340u
#define WAL_PEER_RX_TS_CTX_SKIP (1u << 4)
void wal_peer_rx_ts_ring_record(uint8_t ctx_flags, uint8_t *data, uint8_t value);

/* The link index (bits 13-15 of the TID's info halfword) of a TID whose
 * owner is a multi-link link; 7 for any other TID or none. */
#define WAL_PEER_ML_LINK_IDX_NONE 7u
uint32_t wal_peer_ml_link_idx(const wal_tid *tid);

/* Message 114: a TQM trigger that the scheduler of another pdev handed
 * back (p1 sw_peer_id, p2 the TID number, p3 the MSDU queue index).  For a
 * live peer that is not being deleted it logs "TRIGGER PDEV MISMATCH,
 * thread:%x, tid:%x" (the calling thread, the TID number or 0xFF without
 * such a TID), waits while the peer migrates (bit 4 of qpeer_flags) for
 * at most WAL_PEER_TRIGGER_WAITS sleeps of WAL_PEER_TRIGGER_WAIT_US, and
 * hands the TID to the TQM, which announces its first active MSDU queue
 * to the scheduler of the peer's pdev. */
#define WAL_PEER_TRIGGER_MSG_ID 114u
#define WAL_PEER_TRIGGER_WAITS 10u
#define WAL_PEER_TRIGGER_WAIT_US 100u
#define WAL_PEER_TRIGGER_NO_TID 0xFFu
void wal_peer_trigger_msg_hdlr(void *arg, uint64_t sw_peer_id, uint32_t tidno, uint32_t msduq_idx);
/* The sleeps the last call took (tests, dumps). */
uint32_t wal_peer_trigger_last_waits(void);
