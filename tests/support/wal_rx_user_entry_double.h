// The tests' entries into the receive path's per-user update and its
// uplink hook at the end of a PPDU: a double of wal/rx/wal_rx_user_entry.cpp
// (tests/support/wal_rx_user_entry_double.cpp, linked ahead of the WAL's
// library in the tests of the integrated family's layers, in either image)
// that keeps what each entry was asked and then, as the image's, hands
// every call on to its work.  Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_rx_user_asked {
    uint32_t user_updates;  /* users handed to the per-user update */
    uint32_t last_user;     /* the latest one's user index */
    uint16_t last_ppdu_id;  /* and its record's PPDU id */
    uint32_t ppdus_done;    /* calls of the uplink hook, with or without a record */
    uint32_t ppdus_relayed; /* of them, those with a relayed trigger descriptor */
};
/* A copy of what was asked so far. */
wal_rx_user_asked wal_rx_user_asked_get(void);
/* Forgets what was asked (a fixture's set-up, a row of a table). */
void wal_rx_user_asked_forget(void);
