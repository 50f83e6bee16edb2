/*
 * The multicast link of a multi-link BSS peer: the one link whose record
 * carries the multicast mark (link word bit 26), and the forwarding bits
 * of the peer's multicast address entry that say whether group-addressed
 * frames of this link are handed to another link.
 *
 * The move runs on the MLO manager's thread; the transmit path reads the
 * mark without a lock.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_ml_peer;

#define WAL_ML_MCAST_OK 0u
#define WAL_ML_MCAST_REFUSED 3u
/* Moves the mark to the link on hardware link next (no link keeps it when
 * none sits there) and sets the multicast entry's forwarding bits (word 2
 * bits 9, 11 and 12) when next differs from current, clears them when it
 * does not; the entry is then committed, flushed and its reorder cache
 * updated.  WAL_ML_MCAST_REFUSED, nothing changed, for no peer, a vdev that
 * is neither a station nor flagged for it (flag bits 20 or 25), no
 * multi-link record or no multicast entry. */
uint32_t wal_ml_peer_mcast_link_update(uint32_t current, uint32_t next, wal_peer *peer);

/* Bits 4-7 of the record's chip bitmap from bits 0-3 and the primary
 * chip's row of the platform's multi-link configuration: with no partner
 * in the row they repeat the chips; otherwise bit 4 stands for the
 * primary chip's row (any chip at all) and bit 5 + j for each chip of the
 * bitmap that the row's partner entry j names. */
void wal_ml_peer_partner_chip_mask(wal_ml_peer *ml);

/* Word 2 bits of the multicast entry the move writes. */
#define WAL_ML_MCAST_W2_CLEAR ((1u << 0) | (1u << 9) | (0x7u << 11))
#define WAL_ML_MCAST_W2_FWD ((1u << 9) | (1u << 11) | (1u << 12))
#define WAL_ML_MCAST_W2_CLEAR_AFTER ((1u << 0) | (0xFu << 13))
