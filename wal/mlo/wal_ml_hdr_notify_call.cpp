/*
 * The notice to a multi-link peer's partner links that this link's
 * transmit headers were updated (see wal_ml_peer_setup.h): no message
 * carries it in this image, so it does nothing.  It sits in a file of its
 * own so that a test can link its own entry ahead of the WAL's library.
 */
#include "wal/wal_ml_peer_setup.h"

void wal_ml_peer_hdr_update_partner_notify(wal_peer *peer) { (void)peer; }
