/*
 * Small peer and pdev operations used by the deletion, TID, multi-link
 * and receive code: the IPv4/UDP header of the debug transmit peer's
 * frames, a pdev's access-category queue and MSDU queue type tables, and
 * the soc's indexed buffer pool.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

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
