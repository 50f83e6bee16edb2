/*
 * Packet numbers of transmitted frames: frames that need one chosen by
 * the firmware pass pn_alloc on their way to the TID (called by the TID
 * enqueue, on the enqueuing thread).
 *
 * pn_alloc finds the number one of three ways and then queues the frame
 * with tx_q_enque_tid, the number kept in a PN slot whose index travels
 * in the frame (fr_prm.pn_index, and the MSDU descriptor's word 3 bits
 * 16-25 with msdu_flags bit 16):
 *  - software mode (the soc's software-PN switch): the peer's 128-bit
 *    counter, at once;
 *  - register mode (enqueue flags bit 21): the MAC's PN register, at once;
 *  - otherwise a request record, handled on "WLAN_TX_DE" (in place there,
 *    from other threads as message 109) and answered with message 110 on
 *    the requesting thread, which queues the frame.
 * The request handler gives the peer's software number; it issues no
 * crypto-engine request.  The transmit fill reads the slot's number; the
 * slot goes back to its pool when the MSDU descriptor is freed.
 *
 * Failures never assert: a slot or record pool that is empty keeps the
 * frame with its caller (2); a request whose peer is gone, whose answer
 * is the invalid PN, or that finds no slot or no TID fails: a local frame
 * completes with status 6, a host frame goes back through the data engine
 * with 0x2000.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct fr_prm;
struct wal_tid_frame;

/* Message ids ("WLAN_TX_DE" binds both; 110 runs on the thread the
 * enqueue id names). */
#define PN_ALLOC_REQ_MSG 109u
#define PN_ALLOC_CMPL_MSG 110u

#define PN_ALLOC_INVALID_PN 0xFAFA000000000000ull
#define PN_ALLOC_SLOTS 1024u /* the index fits descriptor word 3 bits 16-25 */
#define PN_ALLOC_REQS 64u
/* Enqueue flags bit of the register mode. */
#define PN_ALLOC_F_REG (1u << 21)
/* msdu_flags the register mode sets. */
#define PN_ALLOC_REG_MSDU_FLAGS 0x214000u

/* Results. */
#define PN_ALLOC_SENT 0u
#define PN_ALLOC_NO_RECORD 2u /* the caller keeps the frame */

/* A request: the 68-byte enqueue request, the enqueue flags, the peer and
 * the TID. */
struct pn_alloc_req {
    uint8_t fr[68];
    uint32_t flags;
    uint16_t sw_peer_id;
    uint16_t tid;
};
static_assert(sizeof(pn_alloc_req) == 76, "request record");

/* The result of tx_q_enque_tid in the synchronous modes; asynchronously
 * PN_ALLOC_SENT or PN_ALLOC_NO_RECORD, or on "WLAN_TX_DE" the result of
 * pn_alloc_req_process.  An empty slot pool or request pool gives
 * PN_ALLOC_NO_RECORD (the caller keeps the frame), or for a host frame on
 * "WLAN_TX_DE" WAL_TX_DE_NO_ROOM (the data engine keeps its ring entry). */
uint32_t pn_alloc(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags);
/* Message 109 (p2: the enqueue id). */
void pn_alloc_req_hdlr(void *arg, uint64_t p1, uint32_t enque_id, uint32_t p3);
/* 0 answered (message 110 sent), 2 not answered. */
uint32_t pn_alloc_req_process(wal_peer *peer, uint32_t enque_id);
/* Message 110 (p1: the PN, p2: the enqueue id, p3: the status). */
void pn_alloc_complete(void *arg, uint64_t pn, uint32_t enque_id, uint32_t status);

/* The number a descriptor's PN slot holds; false when it names none. */
bool pn_alloc_slot_pn(const wal_tid_frame *d, uint64_t *pn);
/* Returns a descriptor's PN slot to its pool (nothing without one). */
void pn_alloc_slot_release(const wal_tid_frame *d);

/* The soc's software-PN switch. */
void pn_alloc_sw_mode_set(uint32_t on);
/* The peer's 128-bit transmit counter as two halves (tests, dumps). */
void pn_alloc_peer_ctr_set(uint32_t sw_peer_id, uint64_t lo, uint64_t hi);
void pn_alloc_peer_ctr_get(uint32_t sw_peer_id, uint64_t *lo, uint64_t *hi);
/* Requests out, free PN slots. */
uint32_t pn_alloc_pending(void);
uint32_t pn_alloc_slots_free(void);
