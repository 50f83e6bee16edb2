/*
 * Queue depths of a stopping vdev: what the TIDs of the vdev's peers still
 * hold.  The hardware depth counts the frames handed to the hardware
 * queues and not yet completed (each TID's hw_count), the software depth
 * the frames the firmware queues itself (sw_count).  The vdev's peer list
 * is walked under its lock and each peer's TID list under the peer's.
 */
#include "wal/wal_vdev_stop_hw.h"
#include "wal/wal_vdev_stop_hw_testing.h"

#include "kora/kora.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

static uint32_t g_calls;

uint32_t wal_vdev_stop_hw(wal_vdev *vdev, uint32_t *hw_depth, uint32_t *sw_depth)
{
    g_calls++;
    uint32_t hw = 0, sw = 0;
    if (vdev != nullptr) {
        kora_mutex_lock(&vdev->peer_list_lock);
        for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
            kora_mutex_lock(&p->lock);
            for (const wal_tid *t = p->tid_head; t != nullptr; t = t->next) {
                hw += t->hw_count;
                sw += t->sw_count;
            }
            kora_mutex_unlock(&p->lock);
        }
        kora_mutex_unlock(&vdev->peer_list_lock);
    }
    if (hw_depth != nullptr)
        *hw_depth = hw;
    if (sw_depth != nullptr)
        *sw_depth = sw;
    return vdev != nullptr ? 0u : 3u;
}

uint32_t wal_vdev_stop_hw_calls(void) { return g_calls; }

void wal_vdev_stop_hw_reset(void) { g_calls = 0; }
