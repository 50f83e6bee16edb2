// The receive-local ring and the dropped frames' return, as the WAL tests
// and the receive fuzz targets see them: a double of
// wal/rx/wal_rx_local_calls.cpp (tests/wal/wal_rx_local_double.cpp,
// linked ahead of the WAL's library) that keeps the last notifications
// with the first bytes of their block and counts the dropped frames by the
// owner their status names, and, as the image's, takes every notification.
// The WAL tests start each test with the record cleared
// (tests/wal/wal_rx_local_double_reset.cpp); a fuzz target clears it per
// input.
#pragma once

#include <cstdint>

#define WAL_RX_LOCAL_KEEP 16u
struct wal_rx_local_note {
    uint32_t type;
    uint32_t value;
    uint32_t flags;
    uint8_t block[32];
};
struct wal_rx_local_rec {
    uint32_t notes;          /* notifications since the clear */
    uint32_t stats_drops;    /* frames handed to wal_rx_stats_from_de */
    uint32_t de_returned[4]; /* of them, per owner (bits 14-15 of the halfword at WAL_RX_DE_FLAGS_AT) */
    wal_rx_local_note last[WAL_RX_LOCAL_KEEP]; /* the last ones, at notes % WAL_RX_LOCAL_KEEP */
};
const wal_rx_local_rec *wal_rx_local_get(void);
void wal_rx_local_clear(void);
