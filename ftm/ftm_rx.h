/*
 * The factory test's receive handler: the frames of the firmware receive
 * ring that the WAL receive path sends as message 1 to the pdev's thread
 * (every frame that is not the WLAN layer's in firmware mode 1, ranging
 * frames with their ranging buffer outside it).
 *
 * The handler keeps what it gets for the factory test's reports (counts,
 * the last frame's first bytes, RSSI, peer and ranging buffer) and gives
 * the message back, which returns the frame's buffers to the posting.
 * Runs on the pdev's thread; the record is that thread's.
 */
#pragma once

#include <cstdint>

struct wal_rx_frame_msg;

#define FTM_RX_FRAME_BYTES 64u
#define FTM_RX_RTT_BYTES 128u

struct ftm_rx_rec {
    uint32_t frames;     /* messages taken */
    uint32_t ranging;    /* of them of the 80-byte form */
    uint32_t no_rtt_buf; /* of those without a ranging buffer */
    uint32_t bad;        /* messages of another length, or without a frame */
    uint32_t last_msg_len;
    uint32_t last_len; /* the last frame's length */
    uint8_t last_frame[FTM_RX_FRAME_BYTES];
    int32_t last_rssi;
    uint16_t last_sw_peer_id;
    uint8_t last_err_code;
    uint8_t last_count;
    uint8_t last_rtt[FTM_RX_RTT_BYTES];
};

/* Message 1's receive-path form: msg and its length (64 or 80). */
void ftm_rx_frame_msg(wal_rx_frame_msg *msg, uint32_t len);
ftm_rx_rec *ftm_rx_rec_get(void);
void ftm_rx_rec_reset(void);
