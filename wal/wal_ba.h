/*
 * Block-ack peer events of a pdev: wal_ba_peer_event_hdlr is the pdev
 * event handler (events 0x80000006) the peer synchronisation registers
 * for mode 2.  It runs on the thread the pdev event delivery picks.  No
 * block-ack sessions are kept here: the handler counts the events it gets
 * and changes nothing.
 */
#pragma once

#include <cstdint>

#define WAL_BA_PEER_EVENTS 0x80000006u

void wal_ba_peer_event_hdlr(void *pdev, void *evt, void *arg);
struct wal_ba_peer_event_rec {
    uint32_t count;
    void *pdev;
    void *arg;
};
const wal_ba_peer_event_rec *wal_ba_peer_event_rec_get(void);
