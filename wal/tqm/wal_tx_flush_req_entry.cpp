/*
 * The entry through which every flush request of one TID reaches the
 * flushes (see wal_tx_flush.h): it hands the request on.  It sits in a
 * file of its own so that a test can link its own entry ahead of the
 * WAL's library.
 */
#include "wal/wal_tx_flush.h"

uint32_t wal_peer_tid_flush_req(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg)
{
    return wal_peer_tid_flush_request(pdev, tid, reason, arg);
}
