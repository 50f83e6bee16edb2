/*
 * The receive path's calls whose rings are not modelled (see
 * wal_rx_control.h and wal_rx.h): the start of source ring 2 on "WLAN BE",
 * which only meets the ring set-up that asked for it, the refill timer's
 * handler, which refills no ring, and the receive recovery's steps after a
 * MAC panic, which restart no ring.  They sit in a file of their own so
 * that a test can link its own ahead of the WAL's library.
 */
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"

void wal_rx_ring2_start(wal_rx_src_ring *ring, uint32_t meet)
{
    if (meet != 0 && ring != nullptr && ring->owner != nullptr)
        kora_barrier_wait(&ring->owner->barrier.barrier);
}

void wal_rx_ring_cb_reset(cmnos_timer *timer, uint32_t arg) { (void)timer, (void)arg; }

void wal_rx_recovery_dispatch(wal_pdev *pdev, uint32_t step) { (void)pdev, (void)step; }
