/*
 * Multi-link connection pause: a hold on a link peer of a multi-link peer
 * is applied on every link of it, and the requester's callback runs once,
 * after every link has completed.
 *
 * The initiator (the link peer's owner thread) keeps a tracking entry per
 * request with a callback: the links that still owe their completion.
 * Its own link runs the connection pause's peer request in place; every
 * other link gets an inter-chip request (type 0) and answers with an
 * inter-chip response (type 1) once its own peer request has completed.
 * A response names its entry by (ml_peer_id, ml_request_id); the
 * multi-link peer's mutex guards the entries of its list.  Partner
 * messages are outside input: short messages, unknown types, link indexes
 * above 3, unknown multi-link peers and responses that match no entry are
 * traced and dropped.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "wal/wal_connection_pause.h"

struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct wal_ml_peer;

/* Inter-chip message types and sizes. */
#define WAL_ML_PAUSE_IPC_REQ_TYPE 0u
#define WAL_ML_PAUSE_IPC_RSP_TYPE 1u
#define WAL_ML_PAUSE_IPC_REQ_BYTES 40u
#define WAL_ML_PAUSE_IPC_RSP_BYTES 44u
#define WAL_ML_PAUSE_IPC_RSP_MIN_BYTES 32u
/* The channel kind the pause messages travel on. */
#define WAL_ML_PAUSE_IPC_KIND 0u

/* Request types. */
#define WAL_ML_PAUSE_TYPE_PAUSE 0u
#define WAL_ML_PAUSE_TYPE_BLOCK 1u

/* ml_request_id: 0x1000 to 0xFFFF, then 0x1000 again. */
#define WAL_ML_PAUSE_REQ_ID_FIRST 0x1000u

/* Status of the request-16 handler. */
#define WAL_ML_PAUSE_OK 0u
#define WAL_ML_PAUSE_NO_PEER 1u
#define WAL_ML_PAUSE_NO_ENTRY 2u
#define WAL_ML_PAUSE_BAD_MODULE 3u /* the module has no bit in the 32-bit maps */

/* One request with a callback that waits for its links. */
struct wal_ml_pause_req {
    wal_ml_pause_req *next;
    uint16_t ml_request_id;
    uint16_t pad0;
    uint32_t req_type;
    uint32_t thread_id;
    uint16_t sw_peer_id;
    uint16_t pad1;
    uint32_t module_id;
    uint32_t tid_bitmap;
    uint32_t enable;
    uint32_t filter;
    uint8_t pending_links; /* bit n: link index n owes its completion */
    uint8_t pad2[3];
    wal_tx_pause_cb_t cb;
    uint32_t cb_arg;
};

/* Block (enable 1) or unblock the TIDs of tid_bitmap of a peer for a module
 * from the current thread (the _ext forms from thread_id).  A peer that is
 * not a multi-link link: the connection pause's peer request (9).  A link
 * that is not the primary link: nothing (0).  Otherwise request 16 (the
 * handler's result in place, or 9 when posted).  An unblock of module 12
 * with a callback also adds the TIDs to the multi-link peer's module-12
 * unblock mask. */
uint32_t wal_ml_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                              wal_tx_pause_cb_t cb, uint32_t cb_arg);
uint32_t wal_ml_peer_tx_block_ext(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                                  wal_tx_pause_cb_t cb, uint32_t cb_arg, uint32_t thread_id);
uint32_t wal_ml_peer_tx_unblock(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, wal_tx_pause_cb_t cb,
                                uint32_t cb_arg);
uint32_t wal_ml_peer_tx_unblock_ext(wal_peer *peer, uint32_t module_id, uint32_t tid_bitmap, wal_tx_pause_cb_t cb,
                                    uint32_t cb_arg, uint32_t thread_id);
/* Builds request 16 and runs it in place on the owner thread (the
 * handler's result) or posts it (9). */
uint32_t wal_ml_connection_pause_block_enable_disable(wal_peer *peer, uint32_t req_type, uint32_t enable,
                                                      uint32_t module_id, uint32_t tid_bitmap, uint32_t filter,
                                                      wal_tx_pause_cb_t cb, uint32_t cb_arg, uint32_t thread_id);

/* The handler of request 16 (owner thread): WAL_ML_PAUSE_*. */
uint32_t wal_ml_connection_pause_req_handler(const wal_tx_pause_req *req);
/* The inter-chip handlers of types 0 and 1 (the multi-link message
 * dispatch's thread). */
void wal_ml_connection_pause_ipc_req_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_ml_connection_pause_ipc_rsp_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* A link peer is freed: on the primary link its entries go (no
 * responses); on another link the requests waiting for it are answered on
 * its behalf. */
void wal_ml_connection_pause_block_free_requests(wal_peer *peer);
/* The multi-link recovery's block of a vdev's links whose partner chip
 * crashed (module 32, filter 1, all TIDs). */
void wal_ml_connection_pause_recovery_block(wal_vdev *vdev);
/* Per multi-link peer set-up: an empty list (kept for a partner copy). */
void wal_ml_connection_pause_ml_peer_init(wal_ml_peer *ml);
/* Soc attach: 2 x ml_peer_entries tracking entries; none for 0 entries
 * ("Attach failed - Invalid ml_peer_entries: %lu"). */
void wal_ml_connection_pause_attach(uint32_t ml_peer_entries);

/* The next ml_request_id (the counter lives with the soc). */
uint16_t wal_ml_pause_next_request_id(void);
/* The entry of (ml_peer_id, ml_request_id), or none (tests, dumps). */
const wal_ml_pause_req *wal_ml_pause_req_find(uint32_t ml_peer_id, uint32_t ml_request_id);
/* The history of entries: allocated (1), completed (2), freed (3). */
struct wal_ml_pause_hist_ent {
    uint16_t ml_request_id;
    uint16_t ml_peer_id;
    uint32_t event;
};
#define WAL_ML_PAUSE_HIST 16u
struct wal_ml_pause_hist {
    wal_ml_pause_hist_ent ent[WAL_ML_PAUSE_HIST];
    uint32_t idx;
    uint32_t blocks_m12; /* module-12 blocks (the block history) */
};
const wal_ml_pause_hist *wal_ml_pause_hist_get(void);
