/*
 * TID-to-link mapping of multi-link peers: the handlers on the scheduler
 * thread of the pdev that the TQM's statuses of a TID's ownership change
 * post to (message 168 after an update of the MPDU queue, message 169
 * once a removal that transfers the queue's ownership is done).
 */
#pragma once

#include <cstdint>

struct wal_tid;

#define WAL_ML_TLT_UPDATE_STATUS_MSG_ID 168u
#define WAL_ML_OWNERSHIP_CLEAR_MSG_ID 169u

/* Posts message id {tid, its sw_peer_id, the multi-link peer id} to the
 * scheduler thread of the TID's pdev; false without a TID, its peer or
 * that thread. */
bool wal_ml_peer_tlt_post(uint32_t msg_id, wal_tid *tid);
/* Message 168: the link tuple of the TID is in place. */
void wal_ml_peer_tlt_update_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 169: the TID's commands drained after an ownership removal. */
void ownership_clear_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

struct wal_peer;
#define WAL_ML_TLT_E_NO_PEER 3u
/* The host's priority order of the station's links (hardware link ids):
 * enable stores it and marks it valid, 0 clears the mark.  0, or
 * WAL_ML_TLT_E_NO_PEER for a peer that is no link of a multi-link peer. */
uint32_t wal_ml_peer_tlt_cfg(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t enable);
/* The host's transmit selection: bit i of selection picks hw_link_ids[i];
 * the link indexes of the picked links become the host transmit bitmap. */
uint32_t process_wmi_tlt_update(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t selection);
