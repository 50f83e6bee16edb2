/*
 * Packet log: records that producer threads build and "WLAN_HIF" sends to
 * the host as HTT packet-log messages.
 *
 * Only the entry point the ring channels call exists: there are no record
 * senders, so nothing is sent.  The transmit completion asks whether a
 * pdev's packet log is on and hands it PPDU buffers, which are counted.
 */
#pragma once

#include <cstdint>

struct htt_chan_entry;

/* "WLAN_HIF": sends the packet-log record a ring-channel entry points at. */
void pktlog_htt_ring_entry_send(htt_chan_entry *entry, uint32_t channel);

/* Entries handed over so far and not sent (there is no sender). */
uint32_t pktlog_ring_entries_dropped(void);

/* The packet log's state as the producers read it: the pdevs it logs
 * (bit per MAC id), whether it is ready and whether it wants PPDU
 * buffers; and what was handed to it (tests, dumps).  All 0 at start: no
 * host request sets them here. */
struct pktlog_state {
    uint32_t pdev_mask;
    uint32_t ready;
    uint32_t ppdu_bufs;
    uint32_t ppdu_posts;
    const void *last_buf;
    uint32_t last_id;
    uint32_t last_pdev;
    uint32_t last_type;
};
pktlog_state *pktlog_state_get(void);
/* The pdev's packet log is on: its bit in the mask and the log ready. */
bool pktlog_pdev_enabled(uint32_t mac_id);
/* Hands a PPDU buffer to the packet log as record type (3, 10 or 14). */
void pktlog_ppdu_buffer_post(const void *buf, uint32_t id, uint32_t pdev_id, uint32_t type);
