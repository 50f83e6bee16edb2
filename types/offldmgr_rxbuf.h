/*
 * A received non-data frame as the receive path hands it to the offload
 * manager (thread message OFLDMGR_RX_MSG on "WLAN RT0"): the WAL's air
 * receive fills it in a buffer of its own and the offload manager's
 * dispatch reads it; offldmgr_buf_release gives it back through its
 * release callback.
 */
#pragma once

#include <cstdint>

#define OFLDMGR_RX_MSG 1u
#define OFLDMGR_RX_CHAINS 4u

/* A received non-data frame as the receive path hands it over: the frame
 * (802.11 header first) and the words of its receive descriptor that the
 * dispatch reads.  frame and len are hardware-written: never trusted. */
struct offldmgr_rxbuf {
    const uint8_t *frame; /* null: the buffer holds no frame */
    uint32_t len;
    uint32_t desc_err;   /* bit 0, bit 1: receive errors */
    uint8_t desc_status; /* the descriptor's byte 0x4b; bit 5 status */
    uint8_t pad[3];
    uint32_t desc_flags; /* bits 0x118 ask for host forwarding */
    uint32_t buf_flags;  /* bits 14-15 the MAC */
    /* The receive status of each chain: the chain's RSSI in dBm as a
     * signed byte, 0x80 or 0x20 when the chain has no reading. */
    int8_t rssi_chain[4];
    uint32_t chan_mhz; /* the channel it was heard on */
    uint64_t tsf;      /* when it was heard (µs) */
    /* Called by offldmgr_buf_release when set (the buffer's owner). */
    void (*release)(offldmgr_rxbuf *buf);
    void *owner;
};
