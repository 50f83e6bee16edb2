/*
 * Multi-link inter-chip messages: the doorbell towards the partner image.
 *
 * Least working form: the message channels, the doorbell register write
 * and the per-link statistics of the soc come with the multi-link message
 * layer, which completes this file.  What stands here is what the
 * platform's rings need: a ring shared with the other image calls
 * wal_mlo_doorbell_notify from its producer or consumer thread, and the
 * call is counted (signal 7 separately, as the per-link statistics will)
 * and remembered.  On the target the call writes the MAC's multi-link
 * doorbell register; here nobody listens on the other side yet.
 *
 * Callable from any thread; the counters are atomic.  Never fails.
 */
#include "wal/ar_wal_mlo_ipc.h"

namespace {

wal_mlo_doorbell_stats wal_mlo_db_stats;

}  // namespace

void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal)
{
    __atomic_store_n(&wal_mlo_db_stats.last_producer, producer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&wal_mlo_db_stats.last_consumer, consumer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&wal_mlo_db_stats.last_signal, signal, __ATOMIC_RELAXED);
    if (signal == 7)
        __atomic_fetch_add(&wal_mlo_db_stats.sig7_rings, 1u, __ATOMIC_RELAXED);
    /* Counted last, so a reader that sees the count sees the call. */
    __atomic_fetch_add(&wal_mlo_db_stats.rings, 1u, __ATOMIC_RELEASE);
}

void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out)
{
    if (out == nullptr)
        return;
    out->rings = __atomic_load_n(&wal_mlo_db_stats.rings, __ATOMIC_ACQUIRE);
    out->sig7_rings = __atomic_load_n(&wal_mlo_db_stats.sig7_rings, __ATOMIC_RELAXED);
    out->last_producer = __atomic_load_n(&wal_mlo_db_stats.last_producer, __ATOMIC_RELAXED);
    out->last_consumer = __atomic_load_n(&wal_mlo_db_stats.last_consumer, __ATOMIC_RELAXED);
    out->last_signal = __atomic_load_n(&wal_mlo_db_stats.last_signal, __ATOMIC_RELAXED);
}
