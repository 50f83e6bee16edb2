/*
 * Multi-link peers: the record a link peer's queue-cache entry points at
 * when the entry's multi-link flag is set.
 *
 * The record carries what the TID and flow code of a link reads: the
 * multi-link peer's id, its valid links, its primary link and the per-TID
 * link bitmaps.  It holds no per-link records, roles or deleted-link
 * bookkeeping, and nothing here creates, looks up or frees a record.
 */
#pragma once

#include <cstdint>

struct wal_ml_peer {
    uint16_t ml_peer_id;                 /* 11 bits used by the queue descriptors */
    uint8_t valid_links;                 /* bit per link index 0-3 */
    uint8_t primary_link_idx;            /* link index of the primary link */
    uint8_t num_local_links;             /* links on this image */
    uint8_t pad[3];
    uint32_t tlt_link_bitmap[32];        /* per TID: links that may carry it */
};

/* 1 when the link index is the multi-link peer's primary link. */
uint32_t wal_ml_peer_is_primary_link(const wal_ml_peer *ml, uint32_t link_idx);
