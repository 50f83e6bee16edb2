/*
 * The WAL's migration calls (wal_vdev_migrate.h): each records its
 * arguments in a small ring and changes nothing else.
 */
#include "wal/wal_vdev_migrate.h"
#include "wal/wal_vdev_migrate_testing.h"

static wal_vdev_migrate_call g_calls[WAL_VDEV_MIGRATE_CALLS];
static uint32_t g_count;

static void record(const wal_vdev_migrate_call &c)
{
    g_calls[g_count % WAL_VDEV_MIGRATE_CALLS] = c;
    g_count++;
}

void wal_vdev_pre_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    record({WAL_VDEV_MIGRATE_PRE, vdev_bitmap != nullptr ? vdev_bitmap[0] : 0u, nullptr, old_pdev, new_pdev});
}

void wal_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev)
{
    record({WAL_VDEV_MIGRATE_VDEV, 0u, vdev, nullptr, new_pdev});
}

void wal_vdev_post_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    record({WAL_VDEV_MIGRATE_POST, vdev_bitmap != nullptr ? vdev_bitmap[0] : 0u, nullptr, old_pdev, new_pdev});
}

uint32_t wal_vdev_migrate_calls(wal_vdev_migrate_call *out, uint32_t max)
{
    const uint32_t kept = g_count < WAL_VDEV_MIGRATE_CALLS ? g_count : WAL_VDEV_MIGRATE_CALLS;
    const uint32_t n = kept < max ? kept : max;
    for (uint32_t i = 0; i < n; i++)
        out[i] = g_calls[(g_count - kept + i) % WAL_VDEV_MIGRATE_CALLS];
    return n;
}

void wal_vdev_migrate_calls_reset(void) { g_count = 0; }
