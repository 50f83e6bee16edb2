// The WAL tests' entry of a peer's flow query to the TQM: a double of
// wal/tqm/wal_tqm_flow_query_call.cpp (tests/wal/wal_tqm_flow_query_call_double.cpp,
// linked ahead of the WAL's library) that keeps how many queries it was
// asked and the last one's pdev, scheduler context and peer; like the
// image's, it issues no TQM command.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_pdev;

struct wal_tqm_flow_query_asked {
    uint32_t count;
    wal_pdev *pdev;
    uint32_t sched_ctx;
    uint32_t sw_peer_id;
};
const wal_tqm_flow_query_asked *wal_tqm_flow_query_asked_get(void);
