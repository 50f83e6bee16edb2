/*
 * The receive packet-number step of a frame the duplicate check passes on
 * at once (not released from a reorder window).  Runs on the receive
 * thread of the frame, with the peer's receive state.
 */
#pragma once

#include <cstdint>

struct data_rx_peer_state;
struct data_rx_desc;

/* Stores the frame's sequence number as the TID's window start; for a
 * protected frame whose cipher is not 1, 2 or 3 takes its PN, lets the
 * replay check decide (not for ciphers 7 and 11) and stores the accepted
 * PN for the TID.  1 accept, 0 drop.  A TID outside 0-10 is dropped. */
uint32_t wal_rx_pn_step(data_rx_peer_state *st, uint32_t tid, data_rx_desc *desc);
