/*
 * Test seam of the multi-link TID-to-link mapping: what the handlers did.
 */
#pragma once

#include <cstdint>

struct wal_ml_peer_tlt_counts {
    uint32_t update_status;   /* messages 168 taken */
    uint32_t ownership_clear; /* messages 169 taken */
    uint32_t dropped;         /* thread messages whose TID, peer or vdev is gone or being deleted */
    uint32_t bad;             /* partner messages dropped for a field out of range */
    uint32_t double_init;     /* a TID activated a second time */
    uint32_t selections;      /* selections started */
    uint32_t applied;         /* tuples the scheduler applied (168 of a selection) */
    uint32_t blocked;         /* block bits set */
    uint32_t unblocked;       /* block bits cleared */
    uint32_t sent;            /* inter-chip messages sent */
    uint32_t send_failed;
    uint32_t no_partner_peer; /* links left out for want of a sw_peer_id */
    uint32_t status_rx, block_rx, conf_rx, trigger_rx;
    uint32_t peer_updates_posted; /* messages 170 */
    uint32_t vdev_updates_posted; /* messages 171 */
    uint32_t link_deletes;        /* type 36 applied */
    uint32_t delete_confirms;     /* message 10 posted by a link delete */
    uint32_t tuple_unposted;      /* tuples whose status message could not be posted */
};
const wal_ml_peer_tlt_counts *wal_ml_peer_tlt_counts_get(void);
/* Forgets the counts and restores the built-in configuration word. */
void wal_ml_peer_tlt_reset(void);
