// The WAL tests' receive attach calls whose work the image does not do: a
// double of wal/rx/wal_rx_attach_calls.cpp (tests/wal/wal_rx_attach_calls_double.cpp,
// linked ahead of the WAL's library) that keeps what the pdev, vdev and
// peer paths asked and, as the image's, does no work.  Every test starts
// with the record cleared.
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_peer;

struct wal_rx_attach_calls_rec {
    uint32_t rtt_init;
    wal_pdev *rtt_init_pdev; /* the last one's */
    uint32_t vdev_init;
    wal_vdev *vdev_init_vdev; /* the last one's */
    uint32_t monitor_stop;
    uint32_t multi_vdev;
    uint32_t peer_delete_start;
    wal_peer *peer_delete_start_peer; /* the last one's */
};
const wal_rx_attach_calls_rec *wal_rx_attach_calls_get(void);
