/*
 * Multi-link block-ack: which link runs each block-ack operation of a
 * multi-link peer, and the inter-chip messages (types 4 to 8 and 57) that
 * carry them between links.
 *
 * The originator machine of blockack.h runs on the peer's primary link
 * only: a start or event on another link is forwarded to the primary as
 * ML_BA_TX_START_REQUEST or ML_BA_TX_SM_EVENT; a session the primary sets
 * up or ends reaches every other valid link as ML_BA_TX_SEND_SETUP, and a
 * receive window set-up as ML_BA_RX_SETUP.  A receive set-up of a TID
 * below 8 made before every link of the peer exists is not sent: it waits
 * in the station's partner block-ack slot of the TID until a partner link
 * reports its parameters (wal_ml_peer_control.h).  A peer that is not multi-link,
 * or a call on the primary, runs everything locally.
 *
 * Thread message 68 (the originator's event) runs wal_ml_ba_tx_sm_trigger
 * on "WLAN_SCHED0".  The inter-chip messages arrive in the multi-link
 * dispatcher's thread (kind 0 "WLAN_SCHED0", type 57 kind 1 "WLAN RT0");
 * every originator effect is posted as message 68, so only the transmit
 * set-up and the receive window set-up run where they arrive.  Message
 * bodies come from a partner chip and are checked before use: short
 * bodies, link indexes above 3, TIDs above 15 and unknown peers drop them.
 */
#pragma once

#include <cstdint>

#include "wal/blockack.h"

struct wal_ml_peer;
struct wal_pdev;

/* Message types. */
#define ML_BA_TX_START_REQUEST 4u
#define ML_BA_TX_SM_EVENT 5u
#define ML_BA_TX_SEND_SETUP 6u
#define ML_BA_RX_SETUP 7u
#define ML_BA_TEARDOWN 8u
#define ML_BA_RX_SETUP_RT 57u
/* Body sizes. */
#define ML_BA_SHORT_BYTES 8u
#define ML_BA_EVT_BYTES 28u
#define ML_BA_SETUP_BYTES 28u
#define ML_BA_RX_SETUP_BYTES 24u
/* A start request goes at most once in this time (ms). */
#define ML_BA_START_GAP_MS 50u
/* The partner's window is taken up to this size. */
#define ML_BA_MAX_WINDOW 1024u

/* Handles one message-68 payload of length bytes; a payload shorter than
 * the message, or one naming no live peer, is dropped. */
void wal_ml_ba_tx_sm_trigger(const void *payload, uint32_t length);

void wal_ml_ba_start(wal_peer *peer, uint32_t tid);
void wal_ml_ba_tx_send_setup_block_ack(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t window,
                                       uint32_t established, uint32_t amsdu);
void wal_ml_ba_tear_down(wal_peer *peer, uint32_t tid);
void wal_ml_peer_send_ipc_ba_rx_setup(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t window, uint32_t start,
                                      uint32_t in_rt);
/* The multi-link dispatcher's handler of types 4-8 and 57. */
void wal_ml_ba_ipc_recv_handler(wal_pdev *pdev, const uint8_t *body, uint32_t length);
/* The WAL monitor's per-TID check of the transmit path's block-ack error
 * count (4 bits, kept per sw_peer_id and TID by wal_ba_tid_err_count_add). */
void wal_ba_tid_err_check(wal_peer *peer, uint32_t tid);
void wal_ba_tid_err_count_add(const wal_peer *peer, uint32_t tid);
uint32_t wal_ba_tid_err_count(const wal_peer *peer, uint32_t tid);
