// The WAL tests' entry of a removed peer's uplink-list clean-up: a double
// of wal/rx/wal_rx_ul_remove_entry.cpp (tests/wal/wal_rx_ul_remove_entry_double.cpp,
// linked ahead of the WAL's library) that keeps how many peers it was
// handed and the last one, and then, as the image's, hands the peer on to
// the clean-up.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_peer;

struct wal_rx_ul_remove_asked {
    uint32_t calls;
    wal_peer *last;
};
const wal_rx_ul_remove_asked *wal_rx_ul_remove_asked_get(void);
