/*
 * The duplicate check of received frames the firmware handles itself
 * (management frames and QoS Null frames): a peer that retransmits after a
 * lost acknowledgement sends the same frame again with the retry bit, and
 * the second copy is dropped.
 *
 * Callers (the offload manager's non-data receive on "WLAN RT0", the
 * receive path) own one record per peer and use and call the check on
 * their own thread; it takes no lock and touches only the record it is
 * given.  Frames come from the air: every byte read is inside the length
 * given, and a frame too short for what its kind needs is kept without
 * touching the record.
 */
#pragma once

#include <cstdint>

struct wal_peer;

/* The caller's record of the last frame seen (12 bytes). */
struct wlan_rx_dup_chk_rec {
    uint32_t kind;    /* frame kind, see wlan_rx_frame_kind */
    uint32_t time_ms; /* when it arrived (cmnos milliseconds, low word) */
    uint32_t seq;     /* its sequence number (12 bits) */
};
static_assert(sizeof(wlan_rx_dup_chk_rec) == 12, "the record is three words");

#define WLAN_RX_DUP_HDR_LEN 24u
/* A retry within this many milliseconds of the recorded frame is dropped. */
#define WLAN_RX_DUP_WINDOW_MS 99u
#define WLAN_RX_DUP_KEEP 0u
#define WLAN_RX_DUP_DROP 1u

/* 1 when the frame (len bytes, 802.11 header first) repeats the one in
 * rec and must be dropped, 0 to keep it.  A non-zero use index checks only
 * the listed kinds.  Kept frames of checked kinds update the record. */
uint32_t wlan_rx_dup_chk_fail(wal_peer *peer, const uint8_t *frame, uint32_t len, wlan_rx_dup_chk_rec *rec,
                              uint32_t use_index);
/* The offset of a management frame's body: 24, plus the security header
 * of the peer's transmit cipher when the frame is protected and a peer is
 * given, plus 4 with the order bit.  0 when the frame (len bytes) ends
 * before the body's first byte. */
uint32_t wlan_rx_frame_body(const wal_peer *peer, const uint8_t *frame, uint32_t len);
/* The frame kind: the first frame-control byte with its two low bits
 * cleared, plus 256 x the info: category + 256 x action for an action
 * frame (0xD0), the TID for a QoS Null (0xC8), 0 otherwise.  1 with *kind
 * set; 0 when the frame is too short for its kind's bytes. */
uint32_t wlan_rx_frame_kind(const wal_peer *peer, const uint8_t *frame, uint32_t len, uint32_t *kind);
/* 1 when kind matches one of the checked kinds. */
uint32_t wlan_rx_dup_chk_kind_listed(uint32_t kind);
