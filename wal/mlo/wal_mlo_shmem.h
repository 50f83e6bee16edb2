/*
 * The small tables the transmit path shares with the partner chips or
 * between its own threads, read and written only through these accessors:
 * this chip's rows in the multi-link shared-memory region (the platform's,
 * platform_mlo_shmem.h, written by its multi-link configuration once the
 * region is mapped; the partner chips read them), the multi-link peer
 * attribute table (one 64-byte entry per multi-link peer and link), the
 * service-class peer table, the typed record tables, the 16-bit value of a
 * soc record and the per-link power-management state of a multi-link peer.
 *
 * The accessors return status codes and never assert: 0 done, 10 no
 * table, 12 or 14 no out pointer (14 also a record index above 29), 17 a
 * type out of range.  Attribute entries are read by partner chips without
 * locks: a write is cleaned from the data cache (64 bytes), a read is
 * preceded by an invalidate.  The other tables change on their owner
 * threads only.
 */
#pragma once

#include <cstdint>

#include "platform/platform_mlo_shmem.h"

/* ---- the multi-link peer attribute table ------------------------------------------------ */

struct wal_ml_peer;
struct wal_peer;

#define WAL_PEER_ATTR_ENTRY_BYTES 64u
#define WAL_PEER_ATTR_TYPE_MIN 2u
#define WAL_PEER_ATTR_TYPE_MAX 9u
#define WAL_PEER_ATTR_PM_STATE 8u /* a link's power-management state */
#define WAL_PEER_ATTR_TLT 9u      /* the TLT discard timeout is set */
#define WAL_SOC_ACC_OK 0u
#define WAL_SOC_ACC_NO_TABLE 10u
#define WAL_SOC_ACC_NO_OUT 12u
#define WAL_SOC_ACC_BAD_REC 14u
#define WAL_SOC_ACC_BAD_TYPE 17u

/* Reads attribute type (2-9) of the multi-link peer's entry in the table of
 * link into *out.  Type 7 reads 15 while its value was never set. */
uint32_t wal_soc_peer_attr_query(const wal_ml_peer *ml, uint32_t link, uint32_t type, uint32_t *out);
/* Writes attribute type; one-bit types keep the value's low bit, type 7
 * keeps 4 bits and marks its value valid. */
uint32_t wal_soc_peer_attr_set(const wal_ml_peer *ml, uint32_t link, uint32_t type, uint32_t value);

/* ---- the service-class peer table -------------------------------------------------------- */

/* Per entry, 8 TIDs of 4 MSDU-queue words.  A missing table, an entry,
 * TID or queue out of range, or a null out pointer does nothing. */
#define WAL_SAWF_PEER_TIDS 8u
#define WAL_SAWF_PEER_QUEUES 4u
void wal_sawf_peer_info_get(uint32_t entry, uint32_t tid, uint32_t queue, uint32_t *out);
void wal_sawf_peer_info_set(uint32_t entry, uint32_t tid, uint32_t queue, uint32_t value);

/* ---- typed record tables ------------------------------------------------------------------- */

#define WAL_SOC_RECORDS 30u
#define WAL_SOC_RECORD_TYPES 8u
#define WAL_SOC_RECORD_BYTES 60u
/* Copies field type of record rec of table tbl to out (copy 1) or stores a
 * pointer to the field in *(void **)out (copy 0). */
uint32_t wal_soc_record_field_get(uint32_t tbl, uint32_t rec, uint32_t type, uint32_t copy, void *out);
uint32_t wal_soc_record_field_set(uint32_t tbl, uint32_t rec, uint32_t type, const void *value);
/* Size and offset of a field type (0 for a type above 7). */
uint32_t wal_soc_record_field_bytes(uint32_t type);

/* The 16-bit value of record index: 0 without one (no record, the record's
 * second byte without bit 1, or fewer than 3 links configured). */
#define WAL_SOC_RECORD_U16_MIN_LINKS 3u
uint32_t wal_soc_record_u16_get(uint32_t index);
void wal_soc_record_u16_set(uint32_t index, uint32_t value);

/* ---- the links of a multi-link peer ------------------------------------------------------ */

/* 1 when link (a link index) cannot carry frames for the peer now (not
 * active, or its peer on this chip is being deleted or detached), else the
 * link's power-management state: its pdev's for a link of this chip, the
 * attribute table's for a partner's (0 when that cannot be read). */
uint32_t wal_ml_peer_link_ps_state_get(wal_peer *peer, uint32_t link);
