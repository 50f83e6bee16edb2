/*
 * Small peer operations of the device core.
 */
#pragma once

#include <cstdint>

struct wal_soc;

/* The soc's debug transmit peer record. */
struct wal_peer_dbg_special {
    wal_soc *soc;
    uint32_t in_use;
};

/* Allocates the soc's debug transmit peer; 0 on success. */
uint32_t wal_peer_dbg_special_alloc(wal_soc *soc);
wal_peer_dbg_special *wal_peer_dbg_special_get(void);
