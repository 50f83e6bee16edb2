/*
 * The entries through which every vdev pause and unpause reaches the
 * connection pause (see wal_connection_pause.h): they hand the request on.
 * They sit in a file of their own so that a test can link its own entries
 * ahead of the WAL's library.
 */
#include "wal/wal_connection_pause.h"

uint32_t wal_vdev_tx_pause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    return wal_vdev_tx_pause_run(vdev, module_id, cb, cookie);
}

uint32_t wal_vdev_tx_unpause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie)
{
    return wal_vdev_tx_unpause_run(vdev, module_id, cb, cookie);
}
