/*
 * A PHY parameter change the peer's key parameters follow (see
 * wal_peer_key.h): the image does not derive the key's cipher fields again
 * for it.  It sits in a file of its own so that a test can link its own
 * entry ahead of the WAL's library.
 */
#include "wal/wal_peer_key.h"

void wal_peer_set_key_params(wal_peer *peer) { (void)peer; }
