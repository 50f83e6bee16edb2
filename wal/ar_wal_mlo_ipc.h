/*
 * Multi-link inter-chip messages: what the platform's rings call of it.
 */
#pragma once

#include <cstdint>

/* Rings the multi-link doorbell towards the other radio image for a ring
 * whose producer and consumer threads are given; signal 7 is also counted
 * in the per-link doorbell statistics.  Any thread. */
void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal);

/* What the doorbell has been asked so far (the partner's view until the
 * doorbell register path exists; tests read it). */
struct wal_mlo_doorbell_stats {
    uint32_t rings;          /* every call */
    uint32_t sig7_rings;     /* calls with signal 7 */
    uint32_t last_producer;
    uint32_t last_consumer;
    uint32_t last_signal;
};
void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out);

/* ---- soc multi-link set-up -------------------------------------------------------- */

struct wal_soc;
struct wal_pdev;

/* Producer side of the inter-chip channels: per message kind and ready
 * partner chip, a channel descriptor in the pdev's per-kind table.  Logs
 * "MLO : wal_mlo_producer_sw_ipc_init return. Src link %d not valid!!"
 * and builds nothing when the shared areas are in use and this chip's own
 * area is not ready. */
void wal_mlo_producer_sw_ipc_init(wal_soc *soc, wal_pdev *pdev, uint32_t own_chip);
/* Consumer side and hardware channels; sets the soc's set-up-done bit. */
void wal_mlo_consumer_ipc_init(wal_soc *soc, wal_pdev *pdev);
/* Slot bytes of the ring channel of a message kind 0..3. */
uint32_t wal_mlo_ipc_slot_bytes(uint32_t kind);

struct wal_pdev;
/* Enables inter-chip doorbell group 0-3 of the pdev. */
void wal_mlo_doorbell_enable(wal_pdev *pdev, uint32_t group);
/* Bit g set once group g was enabled. */
uint32_t wal_mlo_doorbell_enabled_mask(void);

/* ---- messages to a partner chip ------------------------------------------------------ */

/* The largest message (the slot of a kind-3 channel). */
#define WAL_MLO_IPC_MSG_MAX 48u
#define WAL_MLO_IPC_OUTBOX 16u
/* Sends one message of len bytes (1 to 48) to the chip of hardware link
 * link (0-5): 0, or 3 for a link or length out of range (nothing sent).
 * There are no channel rings: each message sent is kept in an outbox of
 * the last 16, the partner's view of what it was sent (tests read it). */
uint32_t wal_mlo_ipc_send(uint32_t link, const void *msg, uint32_t len);
struct wal_mlo_ipc_out {
    uint32_t link;
    uint32_t len;
    uint8_t msg[WAL_MLO_IPC_MSG_MAX];
};
/* Messages sent so far, the i-th of the last 16 (oldest first), and a
 * reset of the outbox (tests). */
uint32_t wal_mlo_ipc_sent_count(void);
const wal_mlo_ipc_out *wal_mlo_ipc_sent_at(uint32_t i);
void wal_mlo_ipc_sent_reset(void);

/* ---- messages on the channels ---------------------------------------------------------- */

/* The pdev's channel of a message kind (0-3) towards a partner chip, or
 * null when none was built. */
void *wal_mlo_ipc_chan_get(wal_pdev *pdev, uint32_t kind, uint32_t dest_chip);
/* Sends a message of len bytes (at most the channel's slot) on a channel:
 * copied into the channel's next slot in the shared memory, zero-filled
 * to the slot's size, then the doorbell.  0 sent; 2 the ring is full; 3
 * no channel, or an empty or too long message.  Any thread; the channel's
 * producer is one thread at a time. */
uint32_t wal_mlo_ipc_send(void *chan, const void *msg, uint32_t len);
/* The partner's side of a channel: takes the oldest slot not yet taken
 * into out (at most max bytes); the bytes copied, 0 when none. */
uint32_t wal_mlo_ipc_chan_take(void *chan, void *out, uint32_t max);
/* Dispatches a message a partner chip sent to this chip, by its type
 * (byte 0): 0 and 1 the multi-link connection pause's request and
 * response, 2 and 3 a coordinated TID flush's request and response, 10,
 * 13, 14, 15, 19, 25, 26, 28 and 43 the multi-link transmit control's
 * (wal_mlo_tx.h), 23 a TID created on a partner, 61 completes a local
 * frame.
 * Unknown types and empty messages are traced and dropped. */
void wal_mlo_ipc_recv(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
