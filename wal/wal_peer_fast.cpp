/*
 * Peer fast path (see wal_peer_fast.h).  tid_create_ipc_hldr runs for a
 * TQM-path message of type 23 that the multi-link message layer delivers
 * to the pdev of a destination link; it records the message
 * (wal_mlo_ipc_msg_record) and creates no TID.
 */
#include "wal/wal_peer_fast.h"

#include "wal/ar_wal_mlo_ipc.h"

void tid_create_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len) { wal_mlo_ipc_msg_record(pdev, msg, len); }
