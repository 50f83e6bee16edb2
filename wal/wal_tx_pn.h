/*
 * Packet numbers of transmitted frames: frames that need one chosen by
 * the firmware pass pn_alloc on their way to the TID (called by the TID
 * enqueue, on the enqueuing thread).
 *
 * No packet number is chosen: pn_alloc hands the frame on to the TID part
 * of the enqueue as it is.  It keeps no slot, sends no request and sets no
 * packet-number flag.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct fr_prm;

/* The result of tx_q_enque_tid for the frame. */
uint32_t pn_alloc(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags);
