/*
 * Frames the receive path indicates while the test engine is active are
 * returned unprocessed: their buffer chain goes back to the buffer thread
 * as its buffer-return message (id 0, 16 bytes).
 */
#pragma once

#include <cstdint>

#define TCMD_RX_RETURN_MSG_ID 0u
#define TCMD_RX_RETURN_BYTES 16u
#define TCMD_RX_RELEASE_KIND 79u
#define TCMD_RX_ADDR_OFS 17u
/* The longest chain walked; a longer (or looping) chain is cut there. */
#define TCMD_RX_CHAIN_MAX 1024u

/* A receive buffer: word 0 links the next, word 5 is its address word. */
struct tcmd_rx_buf {
    tcmd_rx_buf *link;
    uint32_t w[4];
    uint32_t addr;
};
/* The owner of a chain: its release callback, identifier and callback
 * argument. */
struct tcmd_rx_owner {
    void (*release)(void *arg, uint32_t addr, uint32_t kind);
    uint32_t id;
    void *arg;
};

void tcmd_rx_frame_release(tcmd_rx_owner *owner, void *indication);
/* The buffer-return payload: {owner id, first buffer, address of the last
 * link word, count (u16), 0, 0}, little-endian. */
void tcmd_rx_return_payload(uint32_t owner_id, const tcmd_rx_buf *first, tcmd_rx_buf *const *last_link, uint16_t count,
                            uint8_t out[TCMD_RX_RETURN_BYTES]);
