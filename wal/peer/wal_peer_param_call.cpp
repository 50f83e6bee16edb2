/*
 * A peer parameter's hand-on (see wal_peer_mgmt.h): every parameter the
 * peer's records take is handed here as it arrives, with the extra value
 * some callers pass beside it.  The image does nothing more with it: the
 * ids without a store and the extra value have no work of their own.  It
 * sits in a file of its own so that a test can link its own entry ahead
 * of the WAL's library.
 */
#include "wal/wal_peer_mgmt.h"

void wal_peer_param_handed(wal_peer *peer, uint32_t id, uint32_t value, uint32_t extra)
{
    (void)peer, (void)id, (void)value, (void)extra;
}
