/*
 * Block-ack peer events of a pdev: wal_ba_peer_event_hdlr is the pdev
 * event handler (events 0x80000006) that the vdev's block-ack attach and
 * the peer synchronisation register.  It runs on the thread the pdev
 * event delivery picks.  On a peer's creation (event 2) it gives the peer
 * its block-ack record and, unless the peer's queue-cache entry is missing
 * (an error trace) or its state word has bit 15 set (the vdev's own
 * address), registers the Block Ack frame parser for the peer's events
 * 0x40 and 0x800.  Other events are counted only.
 */
#pragma once

#include <cstdint>

#define WAL_BA_PEER_EVENTS 0x80000006u
#define WAL_BA_PEER_RX_EVENTS 0x840u

void wal_ba_peer_event_hdlr(void *pdev, void *evt, void *arg);
