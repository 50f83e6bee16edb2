// The WAL tests' entry of a peer parameter's hand-on: a double of
// wal/peer/wal_peer_param_call.cpp (tests/wal/wal_peer_param_call_double.cpp,
// linked ahead of the WAL's library) that keeps how many parameters it was
// handed and the last one's id, value and extra value; like the image's,
// it does nothing more.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_peer;

struct wal_peer_param_asked {
    uint32_t count;
    wal_peer *peer;
    uint32_t id;
    uint32_t value;
    uint32_t extra;
};
const wal_peer_param_asked *wal_peer_param_asked_get(void);
