/*
 * The entry of a removed peer's uplink-list clean-up (see wal_rx_ul_trig.h):
 * it hands every call on to the work in wal_rx_ul_trig.cpp.  It sits in a
 * file of its own so that a test can link its own entry ahead of the
 * WAL's library.
 */
#include "wal/wal_rx_ul_trig.h"

void wal_rx_ul_peer_list_remove(wal_peer *peer) { wal_rx_ul_peer_list_unlink(peer); }
