/*
 * Packet-number allocation on the way to the TID.  See wal_tx_pn.h.
 */
#include "wal/wal_tx_pn.h"

#include "wal/wal_tx_enque.h"

uint32_t pn_alloc(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags)
{
    return tx_q_enque_tid(peer, tq, fr, flags);
}
