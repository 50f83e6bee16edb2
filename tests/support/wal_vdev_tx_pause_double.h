// The tests' entries into the vdev pause and unpause: a double of
// wal/peer/wal_vdev_tx_pause_entry.cpp (tests/support/wal_vdev_tx_pause_double.cpp,
// linked ahead of the WAL's library in the tests of the integrated image's
// layers) that counts the requests past the argument checks, a monitor
// vdev's included, keeps the last one's module, cookie and whether it had a
// callback, and then, as the image's, hands each on to the connection
// pause.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_vdev_tx_pause_asked {
    uint32_t pauses;
    uint32_t unpauses;
    uint32_t last_module;
    uint16_t last_cookie; /* the last pause's */
    uint32_t last_had_cb;
};
const wal_vdev_tx_pause_asked *wal_vdev_tx_pause_asked_get(void);
/* Forgets what was asked (a fixture's set-up, a row of a table). */
void wal_vdev_tx_pause_asked_forget(void);
