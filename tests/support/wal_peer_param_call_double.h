// The tests' entry of a peer parameter's hand-on: a double of
// wal/peer/wal_peer_param_call.cpp (tests/support/wal_peer_param_call_double.cpp,
// linked ahead of the WAL's library into the integrated layers' tests) that
// keeps how many parameters it was handed and the last one's peer, id, value
// and extra value, and for each id how often it came and its last value;
// like the image's, it does nothing more.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_peer;

#define WAL_PEER_PARAM_ASKED_IDS 128u
struct wal_peer_param_asked {
    uint32_t count;
    wal_peer *peer;
    uint32_t id;
    uint32_t value;
    uint32_t extra;
    uint32_t count_of[WAL_PEER_PARAM_ASKED_IDS]; /* by id */
    uint32_t value_of[WAL_PEER_PARAM_ASKED_IDS]; /* by id: the last value */
};
const wal_peer_param_asked *wal_peer_param_asked_get(void);
