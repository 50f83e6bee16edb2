// The WAL tests' entry into a partner link's receive block-ack
// parameters: a double of wal/tx/wal_tx_rx_ba_call.cpp
// (tests/wal/wal_tx_rx_ba_double.cpp, linked ahead of the WAL's library)
// that keeps what it was asked and, as the image's, programs nothing.
// Every test starts with it cleared.
#pragma once

#include <cstdint>

struct wal_tx_rx_ba_asked {
    uint32_t calls;
    /* The latest call's peer (its sw_peer_id, WAL_SW_PEER_ID_NONE for
     * none), TID and parameters. */
    uint32_t sw_peer_id;
    uint32_t tidno;
    uint32_t seq_st;
    uint32_t win_sz;
    uint32_t state;
};
/* A copy of what was asked so far. */
wal_tx_rx_ba_asked wal_tx_rx_ba_asked_get(void);
