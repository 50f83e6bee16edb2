// The WAL tests' entry of a partner's link-change report: a double of
// wal/mlo/wal_ml_link_removed_call.cpp (tests/wal/wal_ml_link_removed_call_double.cpp,
// linked ahead of the WAL's library) that keeps how many reports it was
// handed and the last one's multi-link peer and record; like the image's,
// it changes nothing.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_ml_peer;

struct wal_ml_link_removed_asked {
    uint32_t count;
    wal_ml_peer *ml;
    uint32_t record;
};
const wal_ml_link_removed_asked *wal_ml_link_removed_asked_get(void);
