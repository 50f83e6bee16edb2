/*
 * The entries through which every frame reaches the TID enqueue and the
 * discard (see tx_q_enque and tx_q_discard in wal_tx_enque.h): each hands
 * the request on to the work.  They sit in a file of their own so that a
 * test can link its own entries ahead of the WAL's library.
 */
#include "wal/wal_tx_enque.h"

uint32_t tx_q_enque(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num)
{
    return tx_q_enque_frame(peer, tq, fr, ctx, tid_num);
}

uint32_t tx_q_discard(wal_vdev *vdev, fr_prm *fr, uint32_t flags) { return tx_q_discard_frame(vdev, fr, flags); }
