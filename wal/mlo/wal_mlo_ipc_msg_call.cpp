/*
 * The entry of a message the multi-link layer took (see ar_wal_mlo_ipc.h):
 * the layers of the types it stands for are not in this image, and it
 * keeps nothing.  It sits in a file of its own so that a test can link its
 * own entry ahead of the WAL's library.
 */
#include "wal/ar_wal_mlo_ipc.h"

void wal_mlo_ipc_msg_seen(wal_pdev *pdev, const uint8_t *msg, uint32_t len) { (void)pdev, (void)msg, (void)len; }
