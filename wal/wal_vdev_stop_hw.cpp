/*
 * Queue depths of a stopping vdev.
 *
 * On the target the depths come from the vdev's hardware and software
 * transmit queues; here, until those queues exist, they come from a small
 * table by vdev id that the model fills, so that a stop can be shown
 * waiting for a drain.
 */
#include "wal/wal_vdev_stop_hw.h"
#include "wal/wal_vdev_stop_hw_testing.h"

#include "wal/wal_vdev.h"

static uint32_t g_hw_depth[WAL_VDEV_STOP_HW_VDEVS];
static uint32_t g_sw_depth[WAL_VDEV_STOP_HW_VDEVS];
static uint32_t g_calls;

uint32_t wal_vdev_stop_hw(wal_vdev *vdev, uint32_t *hw_depth, uint32_t *sw_depth)
{
    g_calls++;
    uint32_t hw = 0, sw = 0;
    const bool ok = vdev != nullptr;
    if (ok && vdev->vdev_id < WAL_VDEV_STOP_HW_VDEVS) {
        hw = g_hw_depth[vdev->vdev_id];
        sw = g_sw_depth[vdev->vdev_id];
    }
    if (hw_depth != nullptr)
        *hw_depth = hw;
    if (sw_depth != nullptr)
        *sw_depth = sw;
    return ok ? 0u : 3u;
}

void wal_vdev_stop_hw_depth_set(uint32_t vdev_id, uint32_t hw_depth, uint32_t sw_depth)
{
    if (vdev_id >= WAL_VDEV_STOP_HW_VDEVS)
        return;
    g_hw_depth[vdev_id] = hw_depth;
    g_sw_depth[vdev_id] = sw_depth;
}

uint32_t wal_vdev_stop_hw_calls(void)
{
    return g_calls;
}

void wal_vdev_stop_hw_reset(void)
{
    for (uint32_t i = 0; i < WAL_VDEV_STOP_HW_VDEVS; i++)
        g_hw_depth[i] = g_sw_depth[i] = 0;
    g_calls = 0;
}
