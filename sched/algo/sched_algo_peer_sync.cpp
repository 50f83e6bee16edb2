/*
 * A peer's synchronisation with a scheduler thread (see sched_algo.h).
 * The scheduler keeps no per-peer state that needs it: done runs at once
 * on the caller's thread.  It sits in a file of its own so that a test can
 * link its own ahead of the scheduler's library.
 */
#include "sched/sched_algo.h"

void sched_algo_peer_sync(uint32_t thread, wal_peer *peer, sched_algo_sync_done_t done, void *ctx, uint32_t remove)
{
    (void)thread, (void)peer, (void)remove;
    if (done != nullptr)
        done(ctx);
}
