/*
 * The peer receive events of the status buffers.  See wal_rx_frames.h.
 */
#include "wal/wal_rx_frames.h"

#include "wal/wal_rx_status.h"

static peer_rx_event_rec g_peer_rx_event;

peer_rx_event_rec *peer_rx_event_rec_get(void) { return &g_peer_rx_event; }

void peer_rx_event(wal_pdev *pdev, wal_rx_stat_node *node)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr || node == nullptr)
        return;
    node->posted = 0;
    if (wal_rx_status_buf_seq_check(c, node->seq, node, 0) != 0) {
        g_peer_rx_event.refused++;
        return;
    }
    g_peer_rx_event.returned++;
    node->wnext = nullptr;
    wal_rx_status_buf_post(c, node);
}
