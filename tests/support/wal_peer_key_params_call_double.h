// The tests' entry of a PHY parameter change the peer's key parameters
// follow: a double of wal/peer/wal_peer_key_params_call.cpp
// (tests/support/wal_peer_key_params_call_double.cpp, linked ahead of the
// WAL's library into the integrated layers' tests) that keeps how often it
// was asked and the last peer's id; like the image's, it derives nothing.
// Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_peer_key_params_asked {
    uint32_t count;
    uint32_t sw_peer_id;
};
const wal_peer_key_params_asked *wal_peer_key_params_asked_get(void);
