// The WAL tests' entry into the flushes of one TID: a double of
// wal/tqm/wal_tx_flush_req_entry.cpp (tests/wal/wal_tx_flush_req_double.cpp,
// linked ahead of the WAL's library) that keeps how many requests it was
// handed and the last one's TID and reason and then, as the image's, hands
// each request on to the flushes.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_tid;

struct wal_tx_flush_req_asked {
    uint32_t count;
    wal_tid *tid; /* the last one's */
    uint32_t reason;
};
const wal_tx_flush_req_asked *wal_tx_flush_req_asked_get(void);
