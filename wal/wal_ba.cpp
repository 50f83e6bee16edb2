/*
 * Block-ack peer events of a pdev (see wal_ba.h).
 */
#include "wal/wal_ba.h"

static wal_ba_peer_event_rec g_ba_peer_events;

void wal_ba_peer_event_hdlr(void *pdev, void *evt, void *arg)
{
    (void)evt;
    g_ba_peer_events.count++;
    g_ba_peer_events.pdev = pdev;
    g_ba_peer_events.arg = arg;
}

const wal_ba_peer_event_rec *wal_ba_peer_event_rec_get(void) { return &g_ba_peer_events; }
