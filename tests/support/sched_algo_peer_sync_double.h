// The WAL tests' peer synchronisation with a scheduler thread: a double of
// sched/algo/sched_algo_peer_sync.cpp (tests/wal/sched_algo_peer_sync_double.cpp,
// linked ahead of the scheduler's library) that keeps what it was asked
// and then, as the image's, runs the completion at once on the caller's
// thread.  Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct wal_peer;

struct sched_algo_peer_sync_rec {
    uint32_t count;
    /* the last call's */
    uint32_t thread;
    wal_peer *peer;
    uint32_t remove;
};
const sched_algo_peer_sync_rec *sched_algo_peer_sync_get(void);
