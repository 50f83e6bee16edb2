/*
 * A peer's flow query to the TQM of its scheduler context (see
 * wal_tqm.h): the image issues no TQM command for it.  It sits in a file
 * of its own so that a test can link its own entry ahead of the WAL's
 * library.
 */
#include "wal/wal_tqm.h"

void wal_tqm_peer_flow_query(wal_pdev *pdev, uint32_t sched_ctx, uint32_t sw_peer_id)
{
    (void)pdev, (void)sched_ctx, (void)sw_peer_id;
}
