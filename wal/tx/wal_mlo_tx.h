/*
 * Multi-link transmit control: the transmit side of the links of a
 * multi-link peer kept in step by short inter-chip messages (header: type,
 * destination link mask 1 << hardware link, the sender's hardware link):
 * the coordinated TID flush (types 2 and 3), the station kickout, the
 * partner pauses and the clearing of a TID's link ownership (a TQM
 * remove-MPDU command on the partner TID).
 *
 * Every message is sent from the pdev of MAC 0 (another stops the image,
 * "Assertion 0 failed" of whal_main_mgmt); a message to a link of this
 * chip goes straight to the handler its transport would reach, one to a
 * partner's link over the transport of its type (kind 0; kind 1 for type
 * 43; the TQM path for 25, 26 and 28).  The multi-link dispatchers
 * (ar_wal_mlo_ipc.cpp) call the handlers with whole messages, which they
 * hand to wal_mlo_ipc_msg_seen and never trust: ids, TIDs and link
 * indexes are looked up without assertions and range-checked, and a bad
 * message ends with an error trace.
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
struct wal_peer;
struct wal_tid;

/* ---- the link-ownership clear ------------------------------------------------------------ */

/* Message 166 ("WLAN TAC0" of the TID's pdev): p1 the sw_peer_id, p2 the
 * TID number; the handler runs the clear with trigger type 3. */
#define WAL_MLO_LOR_MSG_ID 166u
/* Trigger types: up to 1 never clears; 3 a request of the RT thread or
 * the scheduler; 4 clears whatever is in progress. */
#define WAL_MLO_LOR_TRIG_REQ 3u
#define WAL_MLO_LOR_TRIG_FORCE 4u
/* Bits of the transmit feature word that turn the clear request on. */
#define WAL_MLO_LOR_FEATURE_BITS (7u << 15)

/* The same TID number (0-7) on the peer's partner peer when it may take
 * part: it has its transmit state, is not excluded, and carries the
 * link-ownership option when both TIDs are on the same hardware link;
 * else null. */
wal_tid *wal_mlo_link_ownership_partner_tid_get(wal_tid *tid);
/* Clears the TID's link ownership for trigger type trig: marks both TIDs
 * in progress, asks the hardware-queue flush of a TID with frames in the
 * hardware, and has the partner's MPDUs removed (at once, or after the
 * partner pdev's flush by message 108).  1 when started, else 0. */
uint32_t wal_mlo_link_ownership_clear(wal_tid *tid, uint32_t trig);
/* Asks for the clear from the RT thread or the scheduler: with one of
 * WAL_MLO_LOR_FEATURE_BITS set and a partner TID, and no clear in
 * progress (or one whose TQM command is to be sent again), posts message
 * 166 to the pdev's "WLAN TAC0" thread.  Its handler runs the clear with
 * trigger type 3, or sends the removal of a clear marked for a retry
 * again. */
void wal_mlo_link_ownership_clear_req(wal_tid *tid);
void wal_mlo_link_ownership_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Posts the TQM remove-MPDU command (WAL_TQM_REMOVE_LINK_OWN) on the
 * partner TID through the calling thread's command queue; a full queue
 * sets the retry mark of both TIDs. */
void wal_mlo_link_ownership_remove_mpdus(wal_tid *tid);
/* Sets or clears the retry mark of the TID and its partner (this TID alone
 * when it has no partner). */
void wal_mlo_link_ownership_retry_set(wal_tid *tid, uint32_t set);
/* The hardware-queue flush of a clear has ended on the TID: its flush mark
 * goes and wal_tx_tid_flush_done waits out any decision under way. */
void wal_mlo_link_ownership_hw_flush_end(wal_pdev *pdev, wal_tid *tid);
/* The flush of hardware queue q of pdev has ended: the clears that waited
 * for it go on. */
void wal_mlo_link_ownership_hwq_flushed(wal_pdev *pdev, uint32_t q);
/* The TID is freed: no clear waits for it any more. */
void wal_mlo_link_ownership_forget(const wal_tid *tid);
/* The TQM removed the MPDUs of a clear: the in-progress marks of the TID
 * and its partner go. */
void wal_mlo_link_ownership_done(wal_tid *tid);
/* A TQM command of a clear was discarded undispatched. */
void wal_mlo_link_ownership_discarded(wal_tid *tid);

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
/* The end of tid's flush for reason: sends the responses owed to the
 * links whose requests for that reason index waited for it, and forgets
 * those requests. */
void wal_mlo_tid_flush_owed_send(wal_pdev *pdev, wal_tid *tid, uint32_t reason);
/* The end of a link-ownership clear's flush: takes and releases the mutex
 * of the peer's multi-link peer, so that the caller goes on only when no
 * link-ownership decision is under way on another thread; changes
 * nothing. */
void wal_tx_tid_flush_done(wal_peer *peer);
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

/* ---- the station kickout across links ----------------------------------------------------- */

struct qcache_peer;
struct wal_peer;
struct wal_tx_pause_rsp;
struct wal_ml_peer;

#define WAL_MLO_STAKO_CHECK_TYPE 10u
#define WAL_MLO_PARTNER_PAUSE_TYPE 13u
#define WAL_MLO_PARTNER_UNPAUSE_TYPE 14u
#define WAL_MLO_PEER_STATE_TYPE 15u
#define WAL_MLO_TID_LIMITS_TYPE 19u
#define WAL_MLO_SHORT_TYPE 21u
#define WAL_MLO_SN_SYNC_TYPE 25u
#define WAL_MLO_STAKO_BLOCK_TYPE 26u
#define WAL_MLO_PEER_COUNTER_TYPE 28u
#define WAL_MLO_STAKO_MASTER_TYPE 43u
/* The pause module of the kickout's block and of a partner's pause. */
#define WAL_MLO_STAKO_MODULE 90u
#define WAL_MLO_PARTNER_PAUSE_MODULE 112u
/* BARs tried before the kickout gives up on the sequence-number sync. */
#define WAL_MLO_STAKO_BAR_RETRIES 2u
/* A kickout reason that skips the recovery check. */
#define WAL_MLO_STAKO_REASON_FORCED 3u

/* Type 10: the link that holds the TID decides on its kickout flush. */
void wal_mlo_stako_check_pending_cmds(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Sends type 26 for TID tidno of the peer's multi-link peer to every valid
 * link. */
void wal_mlo_stako_block_req_send(wal_pdev *pdev, wal_tid *tid);
/* Type 26: the master link blocks the TID for module 90. */
void wal_mlo_stako_block_enable(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_stako_block_done(const wal_tx_pause_rsp *rsp);
void wal_mlo_stako_bar_send(wal_peer *peer, uint32_t tidno);
void wal_mlo_stako_bar_completion(wal_peer *peer, uint32_t status);
void wal_mlo_stako_unblock_done(const wal_tx_pause_rsp *rsp);
/* Type 25: clears the TID's sequence-number sync flags. */
void wal_tqm_sync_seq_num_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Reports a kickout to the master link (type 43). */
void wal_mlo_stako_send_to_master(wal_pdev *pdev, qcache_peer *e, uint32_t reason);
/* Type 43 on the master: the WLAN layer's kickout handler, once. */
/* Sends an MLO IPC message of type with nwords payload words (at most 8)
 * from the entry's primary link to its link link_idx: 1 sent, 0 when the
 * entry has no multi-link peer, the link is not valid or the pdev is not
 * pdev 0 (only pdev 0 sends). */
uint32_t wal_mlo_link_msg_send(wal_pdev *pdev, const qcache_peer *e, uint32_t link_idx, uint8_t type, const uint32_t *w,
                               uint32_t nwords);
void wal_mlo_stako_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* The MLO_STAKO_LOG switch (on at start). */
void wal_mlo_stako_log_set(uint32_t on);

/* ---- partner pauses and small state copies ------------------------------------------------ */

void wal_mlo_partner_tid_pause_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_partner_tid_unpause_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_partner_unpause_done(const wal_tx_pause_rsp *rsp);
void wal_mlo_peer_state_byte_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_tid_limits_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Type 28: adds the value to the multi-link peer's counter, or resets it
 * with bit 22. */
void wal_mlo_peer_counter_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_peer_counter_send(wal_pdev *pdev, const wal_ml_peer *ml, uint32_t src_link, uint32_t dst_link,
                               uint32_t value, uint32_t reset);
/* A header-only message of type to hardware link link; type 21 carries the
 * 8 bytes of data.  0, or 3 for a link out of range. */
uint32_t wal_mlo_ipc_short_send(wal_pdev *pdev, uint32_t type, uint32_t link, const uint8_t *data);

/* The excessive-retry condition of a peer: any TID marked xretry. */
uint32_t wal_mlo_peer_xretry_active(wal_peer *peer);
