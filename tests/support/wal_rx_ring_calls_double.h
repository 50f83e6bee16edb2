// The WAL tests' receive calls whose rings are not modelled: a double of
// the ring-2 start, the refill timer's handler and the receive recovery's
// steps (tests/wal/wal_rx_ring_calls_double.cpp, linked ahead of the WAL's
// library).  Like the image's, the start meets the ring set-up that asked
// for it and nothing else runs; the double keeps what each was asked.
// Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct wal_rx_ring_calls_rec {
    uint32_t ring2_starts;
    uint32_t refills;
    uint32_t recovery_calls;
    uint32_t recovery_last_step;
    uint32_t recovery_last_mac; /* 0xFFFFFFFF: no pdev */
};
const wal_rx_ring_calls_rec *wal_rx_ring_calls_get(void);
