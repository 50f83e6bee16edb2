/*
 * The multicast link of a multi-link peer: the one link whose record
 * carries the multicast mark.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_ml_peer;

#define WAL_ML_MCAST_OK 0u
#define WAL_ML_MCAST_REFUSED 3u
/* Moves the mark from the link on hardware link current to the link on
 * hardware link next of the peer's multi-link peer; WAL_ML_MCAST_REFUSED
 * (nothing moved) for no multi-link peer or a hardware link that is none
 * of its valid links. */
uint32_t wal_ml_peer_mcast_link_update(uint32_t current, uint32_t next, wal_peer *peer);

/* Bits 4-7 of the record's chip bitmap from bits 0-3 and the primary
 * chip's row of the platform's multi-link configuration: with no partner
 * in the row they repeat the chips; otherwise bit 4 stands for the
 * primary chip's row (any chip at all) and bit 5 + j for each chip of the
 * bitmap that the row's partner entry j names. */
void wal_ml_peer_partner_chip_mask(wal_ml_peer *ml);
