// The WAL tests' notice to a multi-link peer's partner links that a link's
// transmit headers were updated: a double of
// wal/mlo/wal_ml_hdr_notify_call.cpp (tests/wal/wal_ml_hdr_notify_call_double.cpp,
// linked ahead of the WAL's library) that keeps how many notices came and
// the last one's peer, and, as the image's, sends nothing.  Every test
// starts with it cleared.
#pragma once

#include <cstdint>

struct wal_ml_hdr_notified {
    uint32_t count;
    uint32_t sw_peer_id; /* the last notice's peer (WAL_SW_PEER_ID_NONE for none) */
};
wal_ml_hdr_notified wal_ml_hdr_notified_get(void);
