/*
 * Block-ack peer events of a pdev (see wal_ba.h).
 */
#include "wal/wal_ba.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "wal/blockack.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"

// Registers the block-ack frame handler for a newly created peer; other events and the vdev's own
// address are passed over.
void wal_ba_peer_event_hdlr(void *pdev, void *evt, void *arg)
{
    (void)pdev, (void)arg;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    if (e == nullptr || e->event_id != WAL_PDEV_EVT_PEER_CREATE)
        return;
    uint32_t handle;
    memcpy(&handle, e->payload, 4);
    wal_peer *peer = (wal_peer *)(uintptr_t)handle;
    if (peer == nullptr)
        return;
    // The handle comes from an event payload, so the queue-cache entry for its sw_peer_id must
    // point back to the same peer before anything is registered.
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || q->peer != peer) {
        cmnos_error_trace_record();
        return;
    }
    if (q->type_flags & QPEER_T_SELF)
        return;
    (void)wal_peer_register_event(peer, nullptr, wal_ba_event_peer_rx, WAL_BA_PEER_RX_EVENTS);
}
