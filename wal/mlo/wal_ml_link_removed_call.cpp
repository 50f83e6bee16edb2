/*
 * A partner's report that a link of a multi-link peer changed (see
 * wal_ml_peer_control.h): the image changes no TID-to-link mapping.  It
 * sits in a file of its own so that a test can link its own entry ahead
 * of the WAL's library.
 */
#include "wal/wal_ml_peer_control.h"

void wal_ml_peer_link_removed_hdlr(wal_ml_peer *ml, uint32_t record) { (void)ml, (void)record; }
