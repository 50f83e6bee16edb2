// The WAL tests' entries of the deletion sequence's continuation and the
// peer's receive clean-up: a double of wal/peer/wal_peer_del_calls.cpp
// (tests/wal/wal_peer_del_calls_double.cpp, linked ahead of the WAL's
// library) that keeps how often each was asked and the last request's
// arguments; like the image's, it runs nothing.  Every test starts with
// it cleared.
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_peer;

struct wal_peer_del_asked {
    uint32_t next_calls;
    wal_vdev *next_vdev;
    uint32_t next_stage;
    uint32_t cleanup_calls;
    wal_peer *cleanup_peer;
    uint32_t cleanup_code;
};
const wal_peer_del_asked *wal_peer_del_asked_get(void);
