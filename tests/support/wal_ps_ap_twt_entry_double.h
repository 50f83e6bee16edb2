// The scheduler tests' entry of the TWT adaptor into the access point's
// power save: a double of wal/vdev/wal_ps_ap_twt_entry.cpp
// (tests/sched/wal_ps_ap_twt_entry_double.cpp, linked ahead of the WAL's
// library) that keeps how many service-period starts and ends came and the
// last one's peer, event and data word, and hands each on to the power
// save as the image's does.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_peer;

struct wal_ps_ap_twt_seen {
    uint32_t starts;
    uint32_t ends;
    const wal_peer *last_peer;
    uint32_t last_event;
    uint32_t last_word;
};
wal_ps_ap_twt_seen wal_ps_ap_twt_seen_get(void);
void wal_ps_ap_twt_seen_clear(void);
