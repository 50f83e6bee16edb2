/*
 * Test seams of wal_vdev_migrate and wal_peer_migrate: the resets that put
 * their state back as an image start leaves it, for the tests, fuzz
 * targets and benchmarks that run them many times in one process.
 */
#pragma once

#include "wal/wal_peer_migrate.h"
#include "wal/wal_vdev_migrate.h"

void wal_vdev_migrate_state_reset(void);
void wal_peer_migrate_state_reset(void);
