// The WAL tests' entries into the TID enqueue and the discard: a double of
// wal/tx/wal_tx_enque_entry.cpp (tests/support/wal_tx_enque_entry_double.cpp,
// linked into every test executable of the integrated image's layers ahead
// of the WAL's library) that keeps every request as it came
// in (the last 64, oldest first) and then, as the image's, hands it on to
// the enqueue's work.  Every test starts with it cleared.
#pragma once

#include <cstdint>

#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"

struct tx_q_enque_asked {
    uint32_t op; /* 0 tx_q_enque, 1 tx_q_discard */
    fr_prm fr;
    uint32_t tid_num;
    wal_peer *peer;
    void *tq;
    void *ctx;
};
/* Requests kept (at most 64). */
uint32_t tx_q_enque_asked_count(void);
/* Requests since the test started or the last clear (not capped). */
uint32_t tx_q_enque_asked_total(void);
/* Request i of those kept, oldest first; null past the last. */
const tx_q_enque_asked *tx_q_enque_asked_at(uint32_t i);
void tx_q_enque_asked_clear(void);
