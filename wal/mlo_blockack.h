/*
 * The multi-link side of block-ack set-up: what the scheduler thread's
 * message 68 runs.
 *
 * The block-ack originator state machine runs on "WLAN_SCHED0"; callers on
 * other threads post its events as thread message 68, whose handler calls
 * wal_ml_ba_tx_sm_trigger there.  No block-ack sessions are kept: the
 * trigger finds the peer of the event and logs it; it runs no state
 * machine and forwards nothing to a primary link.
 */
#pragma once

#include <cstdint>

/* The event of message 68 (payload bytes 0-1 sw_peer_id, 2 TID, 3 event). */
struct wal_ml_ba_sm_msg {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t event;
};
static_assert(sizeof(wal_ml_ba_sm_msg) == 4, "message 68 starts with four bytes");

/* Handles one message-68 payload of length bytes; a payload shorter than
 * the event, or one naming no live peer, is dropped. */
void wal_ml_ba_tx_sm_trigger(const void *payload, uint32_t length);

/* What the trigger was handed (tests, dumps). */
struct wal_ml_ba_trigger_rec {
    uint32_t count;   /* every call */
    uint32_t dropped; /* short payloads and unknown peers */
    wal_ml_ba_sm_msg last;
};
const wal_ml_ba_trigger_rec *wal_ml_ba_trigger_rec_get(void);
