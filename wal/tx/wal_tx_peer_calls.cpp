/*
 * The entries of the peer creation's transmit calls (see wal_tx.h): the
 * association block and the transmit-control request hand each request on
 * to their work (wal_tx.cpp); the WMM parameters, the migration message
 * and the requeue of a TID's frames have no work in this image.  They sit in a
 * file of their own so that a test can link its own entries ahead of the
 * WAL's library.
 */
#include "wal/wal_tx.h"

uint32_t wal_peer_assoc_tx_block(wal_peer *peer, uint32_t block) { return wal_peer_assoc_tx_block_set(peer, block); }

void wal_peer_tx_ctrl_req(wal_peer *peer, uint32_t request, uint32_t tid_mask)
{
    (void)wal_peer_tx_ctrl_req_send(peer, request, tid_mask, 1, nullptr, 0);
}

/* The peer's WMM parameters are the vdev's: there is nothing to allocate. */
uint32_t wal_tx_peer_wmm_param_alloc(wal_peer *peer)
{
    (void)peer;
    return 0;
}

void wal_tx_peer_migration_msg(wal_pdev *pdev, wal_peer *peer, uint32_t value) { (void)pdev, (void)peer, (void)value; }

void wal_tx_tid_requeue(wal_tid *tid, uint32_t reason) { (void)tid, (void)reason; }
