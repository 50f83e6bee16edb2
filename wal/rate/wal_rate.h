/*
 * The rate table as the WAL reads it: the rate codes, rate flags, the
 * constant table and its lookups (phy/wal_rate.h, where the MAC's
 * descriptor fillers read them too), and the WAL's A-MSDU limit per TID.
 */
#pragma once

#include <cstdint>

#include "phy/wal_rate.h"

/* The peer's maximum number of MSDUs per A-MSDU for a TID: its
 * aggregation limit (wal_rc_peer_get_aggr_limit), 1 to 63.  A TID the
 * pdev's aggregation bitmap does not mark gets 1 (one MSDU per MPDU). */
struct wal_tid;
uint32_t wal_rc_peer_max_ampdu_bytes(const wal_tid *tidq);
