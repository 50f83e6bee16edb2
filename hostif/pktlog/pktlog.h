/*
 * Packet log: records that producer threads build and "WLAN_HIF" sends to
 * the host as HTT packet-log messages.
 *
 * Only the entry point the ring channels call exists: there are no record
 * senders, so nothing is sent.
 */
#pragma once

#include <cstdint>

struct htt_chan_entry;

/* "WLAN_HIF": sends the packet-log record a ring-channel entry points at. */
void pktlog_htt_ring_entry_send(htt_chan_entry *entry, uint32_t channel);

/* Entries handed over so far and not sent (there is no sender). */
uint32_t pktlog_ring_entries_dropped(void);
