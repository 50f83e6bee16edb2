// The WAL tests' entry of a deferred multi-link receive block-ack set-up:
// a double of wal/ba/wal_ml_ba_rx_defer_call.cpp
// (tests/wal/wal_ml_ba_rx_defer_call_double.cpp, linked ahead of the WAL's
// library) that, like the image's, sends nothing and keeps each set-up it
// is handed.  Every test starts with none kept.
#pragma once

#include <cstdint>
#include <vector>

struct wal_ml_peer;

struct wal_ml_ba_rx_deferred {
    const wal_ml_peer *ml;
    uint32_t tid, ssn, window, start;
    bool operator==(const wal_ml_ba_rx_deferred &o) const
    {
        return ml == o.ml && tid == o.tid && ssn == o.ssn && window == o.window && start == o.start;
    }
};
/* The set-ups handed over since the test started, oldest first. */
std::vector<wal_ml_ba_rx_deferred> wal_ml_ba_rx_deferrals(void);
