/*
 * Multi-link transmit control: the transmit side of the links of a
 * multi-link peer kept in step by short inter-chip messages (header: type,
 * destination link mask 1 << hardware link, the sender's hardware link):
 * the coordinated TID flush (types 2 and 3) and the link-ownership clear
 * request.
 *
 * Every message is sent from the pdev of MAC 0 (another stops the image,
 * "Assertion 0 failed" of whal_main_mgmt); a message to a link of this
 * chip goes straight to this chip's multi-link dispatch, one to a partner
 * chip on the pdev's channel of kind 0.  The handlers run on the thread
 * that receives the multi-link messages and never trust what a partner
 * sent: ids, TIDs and link indexes are looked up without assertions and
 * range-checked, and a bad message ends with an error trace.
 *
 * The flush bookkeeping of a TID (per reason index r, the index of the
 * reason's highest bit, one bit per link index 0-3 in each of three maps:
 * responses pending from partners, requests received from links and
 * responses owed to links) lives in a record of this module's table, taken
 * with the TID's first coordinated flush and given back when its maps are
 * empty or the TID is freed.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

/* Asks for the clearing of the TID's link ownership (from the RT thread or
 * the scheduler).  The clear runs only with one of bits 15-17 of the
 * transmit feature word set; the image's defaults leave them clear, so the
 * request is counted and nothing else happens (no message 166). */
void wal_mlo_link_ownership_clear_req(wal_tid *tid);
/* Requests seen (tests, dumps). */
struct wal_mlo_tx_rec {
    uint32_t clear_req;
    wal_tid *last_tid;
};
wal_mlo_tx_rec *wal_mlo_tx_rec_get(void);
void wal_mlo_tx_rec_reset(void);

/* ---- the coordinated TID flush ---------------------------------------------------------- */

#define WAL_MLO_TID_FLUSH_REQ_TYPE 2u
#define WAL_MLO_TID_FLUSH_RSP_TYPE 3u
#define WAL_MLO_TID_FLUSH_MSG_BYTES 16u
#define WAL_MLO_TID_FLUSH_FORCE (1u << 2)
#define WAL_MLO_TID_FLUSH_PENDING 5u
/* Flush records the table holds. */
#define WAL_MLO_TID_FLUSH_RECS 32u

/* Requests a coordinated flush of tid for reason: asks each valid partner
 * link (type 2) unless the TID's current reasons make it unnecessary.
 * WAL_MLO_TID_FLUSH_PENDING while responses for the reason are pending
 * (or the flush is not needed), else 0.  flags bit 2 forces it. */
uint32_t wal_mlo_tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t flags);
/* Sends a type-3 response for reasons to the requester's link index (with
 * the request it answers, or from tid's own multi-link peer). */
void wal_mlo_tid_flush_rsp_send(wal_pdev *pdev, wal_tid *tid, uint32_t reasons, uint32_t requester_link,
                                const uint8_t *req_msg);
/* Handlers of types 2 and 3 (len: the bytes received). */
void wal_mlo_tid_flush_proc_request(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_tid_flush_proc_response(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* The class of a reason value or of a reasons bitmap. */
uint32_t wal_mlo_tid_flush_class(uint32_t x);
/* The maps of tid for reason index r (link bits 0-3): responses pending,
 * requests received, responses owed; 0 without a record. */
uint32_t wal_mlo_tid_flush_pending(const wal_tid *tid, uint32_t r);
uint32_t wal_mlo_tid_flush_requested(const wal_tid *tid, uint32_t r);
uint32_t wal_mlo_tid_flush_owed(const wal_tid *tid, uint32_t r);
/* Gives back the TID's flush record (the TID is freed). */
void wal_mlo_tid_flush_forget(const wal_tid *tid);
/* Whether this image runs with a partner chip that flushes for it. */
bool wal_mlo_tx_partner_flushes(void);
/* Forgets every flush record (tests, WLAN off). */
void wal_mlo_tid_flush_reset(void);
