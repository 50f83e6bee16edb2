/*
 * The TID queue accounting the scheduler asks: how much a TID has to send.
 *
 * Read from "WLAN_SCHED0" (and any thread that holds the TID); the counts
 * it reads are kept by the TID enqueue and the completion path.
 */
#pragma once

#include <cstdint>

struct wal_tid;

/* The TID's queue depth for the scheduler: the frames of its software
 * frame queue; with cmds_only set, the schedule commands pending for it.
 * It does not count what the TQM holds for the TID.  0 for no TID. */
uint32_t tx_send_tid_queue_depth(const wal_tid *tid, uint32_t cmds_only);

/* A TID's sequence-number bitmaps: numbers in use, the pending and the
 * released masks. */
struct tx_send_sn_bitmap {
    uint16_t in_use;
    uint16_t pad;
    uint64_t pending;
    uint64_t released;
};
/* Releases count sequence numbers: lowers the in-use count, moves the
 * lowest count set bits of the pending mask (all with count 64) to the
 * released mask and returns the moved bits. */
uint64_t tx_send_sn_bitmap_release(tx_send_sn_bitmap *bm, uint32_t count);
