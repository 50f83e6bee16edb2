/*
 * The TID enqueue as the transmit data engine calls it: tx_q_enque,
 * tx_q_enque_discard and the flow-queue lookup.
 *
 * They run on "WLAN_TX_DE".  tx_q_enque and tx_q_enque_discard record the
 * frame-parameter record they are handed and give the host buffer back
 * through the release ring (word 2 0x2000), freeing a firmware descriptor
 * the frame held, so that no buffer is lost; they queue nothing to a TID
 * and wake no scheduler.  tx_flow_q_lookup returns the flow record of the
 * peer's TID.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx_de.h"

struct wal_peer;
struct wal_tid;
struct wal_pdev;

/* A peer TID's flow queue as the enqueue finds it. */
struct wal_tx_flow_q {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t used;
};

/* The flow queue of (peer, tid); null without a peer. */
wal_tx_flow_q *tx_flow_q_lookup(wal_peer *peer, uint32_t tid, fr_prm *fr);
/* 0 done, 8 no room in the release ring (nothing recorded). */
uint32_t tx_q_enque(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num);
uint32_t tx_q_enque_discard(wal_pdev *pdev, fr_prm *fr, uint32_t flags);

/* What was handed to the enqueue, oldest first (the last 64). */
struct tx_q_enque_rec {
    uint32_t op; /* 0 tx_q_enque, 1 tx_q_enque_discard */
    fr_prm fr;
    uint32_t tid_num;
    wal_peer *peer;
    void *tq;
};
uint32_t tx_q_enque_rec_count(void);
const tx_q_enque_rec *tx_q_enque_rec_at(uint32_t i);
void tx_q_enque_rec_reset(void);

/* ---- the enqueue of local frames ----------------------------------------------------- */

/* Enqueues a local frame to its TID: peer and TID object, the 68-byte
 * MSDU descriptor of the local-frame path, the enqueue flags and the TID
 * number.  It records the descriptor and queues nothing to a TID (the
 * local-frame path hands the frame to the air); 0, or the result a test
 * scripts (2 and 3 are the failures the host path tells apart). */
uint32_t ar_wal_tx_q_enque_ipc_send(wal_peer *peer, wal_tid *tid, const void *msdu, uint32_t flags, uint32_t tid_num);
struct ar_wal_tx_q_enque_ipc_rec {
    uint32_t count;
    uint8_t msdu[68];
    uint32_t flags;
    uint32_t tid_num;
    wal_peer *peer;
    wal_tid *tid;
    uint32_t result; /* what the enqueue answers (0) */
};
ar_wal_tx_q_enque_ipc_rec *ar_wal_tx_q_enque_ipc_rec_get(void);
