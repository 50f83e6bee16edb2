/*
 * The TWT adaptor's entry into the access point's power save (see
 * wal_ps_ap.h): each service-period event goes straight on to
 * wal_ps_ap_twt_sp_event.  It sits in a file of its own so that a test can
 * link its own entry ahead of the WAL's library.
 */
#include "wal/wal_ps_ap.h"

void ap_ps_peer_sm_post(wal_peer *peer, uint32_t event, uint32_t len, const void *data)
{
    wal_ps_ap_twt_sp_event(peer, event, len, data);
}
