// The WAL tests' entry of a message the multi-link layer took: a double of
// wal/mlo/wal_mlo_ipc_msg_call.cpp (tests/wal/wal_mlo_ipc_msg_call_double.cpp,
// linked ahead of the WAL's library) that keeps, per message type, how
// many came, the thread of the last and its length and bytes.  Every test
// starts with it cleared.
#pragma once

#include <cstdint>
#include <vector>

struct wal_mlo_ipc_seen {
    uint32_t count;
    uint32_t thread;
    uint32_t len;
    std::vector<uint8_t> msg; /* the last message's bytes */
};
/* A copy of what came of type (all zero for a type above 66). */
wal_mlo_ipc_seen wal_mlo_ipc_seen_get(uint32_t type);
void wal_mlo_ipc_seen_clear(void);
