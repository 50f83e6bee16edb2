/*
 * The multicast link of a multi-link peer: the one link whose record
 * carries the multicast mark.
 */
#pragma once

#include <cstdint>

struct wal_peer;

#define WAL_ML_MCAST_OK 0u
#define WAL_ML_MCAST_REFUSED 3u
/* Moves the mark from the link on hardware link current to the link on
 * hardware link next of the peer's multi-link peer; WAL_ML_MCAST_REFUSED
 * (nothing moved) for no multi-link peer or a hardware link that is none
 * of its valid links. */
uint32_t wal_ml_peer_mcast_link_update(uint32_t current, uint32_t next, wal_peer *peer);
