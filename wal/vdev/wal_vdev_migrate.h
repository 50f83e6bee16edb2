/*
 * The WAL's side of a vdev migration between MACs: before the move
 * (wal_vdev_pre_migrate), per WAL vdev (wal_vdev_migrate) and after it
 * (wal_vdev_post_migrate).  These calls record what they are asked; they
 * do not move the vdevs' queues, peers or pdev links between the pdevs'
 * threads.  Caller: the WLAN layer's migration, on "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

void wal_vdev_pre_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);
void wal_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev);
void wal_vdev_post_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);

/* The calls so far, oldest first (the last WAL_VDEV_MIGRATE_CALLS kept). */
#define WAL_VDEV_MIGRATE_CALLS 32u
#define WAL_VDEV_MIGRATE_PRE 1u
#define WAL_VDEV_MIGRATE_VDEV 2u
#define WAL_VDEV_MIGRATE_POST 3u
struct wal_vdev_migrate_call {
    uint32_t kind;      /* WAL_VDEV_MIGRATE_* */
    uint32_t bitmap0;   /* pre and post: the bitmap's first word */
    wal_vdev *vdev;     /* per vdev */
    wal_pdev *old_pdev; /* pre and post */
    wal_pdev *new_pdev;
};
uint32_t wal_vdev_migrate_calls(wal_vdev_migrate_call *out, uint32_t max);
