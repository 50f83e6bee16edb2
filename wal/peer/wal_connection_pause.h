/*
 * Connection pause and block of the transmit path.
 *
 * Many independent modules (power save, DFS, quiet periods, key
 * installation, the vdev manager, multi-link recovery, ...) stop and
 * restart the transmission of a peer's TIDs.  Each holds a TID by its own
 * module id, so a TID transmits only while no module holds it.  A hold is
 * a pause (the TID leaves the scheduler, frames already in the hardware
 * drain) or a block (the same, kept apart so that a module can tell a
 * blocked TID from a paused one; a block has precedence).  Holds exist at
 * peer level (TIDs of one peer), vdev level (all peers of a vdev) and pdev
 * level (all vdevs), and name TIDs by a 32-bit mask (0x1FFFF the data TIDs
 * 0 to 16, 0xFFFFFFFF all).  A module's bit in the 32-bit maps is 1 shifted
 * by its dense index (plat_module_bit_idx_get); a module whose index does
 * not fit the map is refused.
 *
 * Every request runs on the pdev's owner thread (its scheduler thread,
 * "WLAN_SCHED0" for the first pdev): a builder on that thread runs it in
 * place from a record on its stack, any other posts it there as thread
 * message 16 and returns 9 either way.  A request (peer requests of module
 * 32 excepted) stays on the pending list of its peer, vdev or pdev until
 * its TIDs have settled; then a request with a callback gets a response
 * record as thread message 17 on the requester's thread, where the
 * callback runs.  Each TID carries a state machine of six states (ACTIVE,
 * DRAINING, DRAINING_FILTERED, PAUSED, SEND_N, BLOCKED) that takes it out
 * of the scheduler at the first hold, waits for the hardware queue to
 * drain, grants send-N frames to a paused TID and gives it back when the
 * last hold is gone (wal_connection_pause_sm.cpp).
 *
 * All state here (maps, inheritance bitmaps, summary bits, state machines,
 * pending lists) changes only on the owner thread.  Posted records carry
 * the identity (sw_peer_id or vdev id) beside the object pointer; a record
 * whose object is gone is dropped.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "wal/wal_connection_pause_rec.h"

struct wal_soc;
struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct wal_tid;
struct sm_obj;
struct cmnos_thread_blk;

/* ---- module ids, TIDs, status -------------------------------------------------------- */

#define WAL_TX_PAUSE_MOD_STA_PS 2u
#define WAL_TX_PAUSE_MOD_VDEV_MGR 8u /* _wlan_vdev_pause */
#define WAL_TX_PAUSE_MOD_AP_PS 11u
#define WAL_TX_PAUSE_MOD_ML_BA 12u /* a block creates a missing TID of a multi-link link */
#define WAL_TX_PAUSE_MOD_NEW_PEER 13u
#define WAL_TX_PAUSE_MOD_KEY 20u
#define WAL_TX_PAUSE_MOD_VDEV 32u      /* the vdev and pdev levels applied to peers */
#define WAL_TX_PAUSE_MOD_PDEV_VDEV 33u /* the pdev level applied to a new vdev */
#define WAL_TX_PAUSE_MOD_42 42u        /* keeps its id at peer level, TIDs 0-16 and 29 */
#define WAL_TX_PAUSE_MOD_ASSOC 88u     /* a new peer until it is set active */
#define WAL_TX_PAUSE_MOD_TLT 100u      /* TID-to-link mapping */
#define WAL_TX_PAUSE_MOD_ML_TX 112u

#define WAL_TX_PAUSE_TIDS_ALL 0xFFFFFFFFu
#define WAL_TX_PAUSE_TIDS_ALL_BUT_30 0xBFFFFFFFu
#define WAL_TX_PAUSE_TIDS_DATA 0x1FFFFu
/* TIDs no request holds: 18, 19, 21, 22, and 29 except for module 42. */
#define WAL_TX_PAUSE_TIDS_NEVER 0x006C0000u
#define WAL_TX_PAUSE_TID_29 (1u << 29)
#define WAL_TX_PAUSE_MOD42_VDEV_TIDS 0x2001FFFFu

/* Builders: the request ran in place or was posted. */
#define WAL_TX_PAUSE_POSTED 9u
/* A module without a bit, no object, or no thread to run on. */
#define WAL_TX_PAUSE_E_INVAL 14u

/* The module's bit in the 32-bit maps; 0 for a module whose index is 32
 * or more (or that has none). */
uint32_t wal_tx_pause_module_bit(uint32_t module_id);

/* ---- request and response records ---------------------------------------------------- */

enum wal_tx_pause_req_id : uint32_t {
    WAL_PEER_TX_PAUSE_UNPAUSE_REQ = 0,
    WAL_PEER_TX_BLOCK_UNBLOCK_REQ = 1,
    WAL_VDEV_TX_PAUSE_REQ = 2,
    WAL_VDEV_TX_UNPAUSE_REQ = 3,
    WAL_PDEV_TX_PAUSE_REQ = 4,
    WAL_PDEV_TX_UNPAUSE_REQ = 5,
    WAL_PEER_SEND_N_REQ = 6,
    WAL_PEER_PS_PRE_REQ = 7,
    WAL_VDEV_TX_PAUSE_RESET_IND = 8,
    WAL_TX_PAUSE_TID_CREATE = 9,
    WAL_TX_PAUSE_VDEV_CREATE = 10,
    WAL_TX_PAUSE_HWQ_EMPTY = 11,
    WAL_TX_PAUSE_PEER_RESET = 12,
    WAL_CHECK_PENDING_CMDS_VDEV = 13,
    WAL_CHECK_PENDING_CMDS_PDEV = 14,
    WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ = 15,
    WAL_ML_PEER_TX_PAUSE_BLOCK_REQ = 16,
    WAL_RTWT_NOTIFY_REQ = 17,
    /* A new peer takes its vdev's holds on the owner thread (u.ind: the
     * peer and its sw_peer_id). */
    WAL_PEER_TX_VDEV_HOLDS_IND = 18,
};
#define WAL_TX_PAUSE_REQ_IDS 19u

struct wal_tx_pause_rsp;
/* A completion: runs on the requester's thread with the response. */
typedef void (*wal_tx_pause_cb_t)(const wal_tx_pause_rsp *rsp);

#define WAL_TX_PAUSE_EXT_MAX_PEERS 9u

/* The request record: the payload of thread message 16, or a record on the
 * stack when it runs in place (at most 56 bytes). */
struct wal_tx_pause_req {
    uint32_t req_id;
    uint32_t thread_id; /* the requester: the response goes there */
    wal_tx_pause_cb_t cb;
    uint32_t cb_arg;
    union {
        struct { /* 0 and 1 */
            uint16_t cookie;
            uint16_t pad0;
            uint16_t sw_peer_id;
            uint16_t pad1;
            uint32_t module_id;
            uint8_t requester_logical_link_id; /* 0xFF for a local request */
            uint8_t pad2[3];
            uint32_t filter;
            uint32_t tids_on;  /* tids_to_pause / tids_to_block */
            uint32_t tids_off; /* tids_to_unpause / tids_to_unblock */
        } peer;
        struct { /* 2 to 5 as they run; 2 and 4 as they are posted */
            uint16_t cookie;
            uint16_t vdev_id; /* 2 and 3: the vdev's id when the request was built */
            void *obj;        /* the vdev or pdev */
            uint32_t module_id;
            uint32_t filter; /* pause requests only */
            uint32_t block;
            uint32_t tid_mask;
        } dev;
        struct { /* 3 and 5 as they are posted (no filter) */
            uint16_t cookie;
            uint16_t vdev_id;
            void *obj;
            uint32_t module_id;
            uint32_t block;
            uint32_t tid_mask;
        } devu;
        struct { /* 6 */
            uint16_t cookie;
            uint16_t pad0;
            uint16_t sw_peer_id;
            uint16_t pad1;
            uint32_t tid_num;
            uint16_t num_frames;
            uint16_t pad2;
            uint32_t flags;
        } sendn;
        struct { /* 7 */
            uint16_t cookie;
            uint16_t pad0;
            uint16_t sw_peer_id;
            uint16_t pad1;
            uint32_t force_ps;
            uint16_t pm_ts;
            uint16_t pad2;
            uint32_t paused_tidmask;
            wal_tx_pause_cb_t cb;
            uint32_t cb_arg;
        } ps;
        struct {                 /* 8 to 14 */
            void *obj;           /* vdev, TID or pdev */
            uint16_t sw_peer_id; /* 9, 11, 12: the peer */
            uint16_t vdev_id;    /* 8, 10, 13: the vdev's id when posted */
        } ind;
        struct { /* 15 */
            uint32_t module_id;
            uint32_t filter;
            uint32_t tids_to_pause;
            uint32_t tids_to_unpause;
            wal_pdev *pdev;
            uint16_t num_peers;
            uint16_t sw_peer_ids[WAL_TX_PAUSE_EXT_MAX_PEERS];
        } ext;
        struct { /* 16 */
            uint16_t sw_peer_id;
            uint16_t pad;
            uint32_t req_type; /* 1 block/unblock, 0 pause/unpause */
            uint32_t enable;
            uint32_t module_id;
            uint32_t tid_bitmap;
            uint32_t filter;
        } ml;
        struct { /* 17 */
            uint16_t cookie;
            uint16_t pad0;
            uint16_t sw_peer_id;
            uint16_t pad1;
            uint32_t b_start;
            uint8_t tidmask;
            uint8_t pad2[3];
        } rtwt;
    } u;
};
#define WAL_TX_PAUSE_REQ_MAX_BYTES 56u
static_assert(sizeof(void *) != 4 || sizeof(wal_tx_pause_req) == WAL_TX_PAUSE_REQ_MAX_BYTES,
              "a request record is at most 56 bytes");
static_assert(sizeof(void *) != 4 ||
                  (offsetof(wal_tx_pause_req, u.peer.tids_off) == 40 &&
                   offsetof(wal_tx_pause_req, u.dev.tid_mask) == 36 &&
                   offsetof(wal_tx_pause_req, u.devu.tid_mask) == 32 && offsetof(wal_tx_pause_req, u.ml.filter) == 36 &&
                   offsetof(wal_tx_pause_req, u.ext.sw_peer_ids) == 38),
              "request record layout");
/* Message 16 payload bytes by kind. */
#define WAL_TX_PAUSE_MSG_PEER_BYTES 44u
#define WAL_TX_PAUSE_MSG_DEV_PAUSE_BYTES 40u
#define WAL_TX_PAUSE_MSG_DEV_UNPAUSE_BYTES 36u
#define WAL_TX_PAUSE_MSG_SENDN_BYTES 36u
#define WAL_TX_PAUSE_MSG_PS_BYTES 44u
#define WAL_TX_PAUSE_MSG_IND_BYTES 20u
#define WAL_TX_PAUSE_MSG_IND_PEER_BYTES 24u
#define WAL_TX_PAUSE_MSG_ML_BYTES 40u
#define WAL_TX_PAUSE_MSG_RTWT_BYTES 32u
#define WAL_TX_PAUSE_REQ_MSG_ID 16u
#define WAL_TX_PAUSE_RSP_MSG_ID 17u

/* Response ids (the request ids 0 to 5; 6 the ext request's). */
#define WAL_TX_PAUSE_RSP_PEER_PAUSE 0u
#define WAL_TX_PAUSE_RSP_PEER_BLOCK 1u
#define WAL_TX_PAUSE_RSP_VDEV_PAUSE 2u
#define WAL_TX_PAUSE_RSP_VDEV_UNPAUSE 3u
#define WAL_TX_PAUSE_RSP_PDEV_PAUSE 4u
#define WAL_TX_PAUSE_RSP_PDEV_UNPAUSE 5u
#define WAL_TX_PAUSE_RSP_PEER_EXT 6u

/* The response record: the payload of thread message 17. */
struct wal_tx_pause_rsp {
    uint32_t rsp_id;
    wal_tx_pause_cb_t cb;
    uint32_t cb_arg;
    union {
        struct { /* 0 and 1 */
            uint16_t cookie;
            uint8_t requester_logical_link_id;
            uint8_t status; /* WAL_TX_PAUSE_RSP_OK, or WAL_TX_PAUSE_E_INVAL: refused */
            uint32_t sw_peer_id;
            uint32_t module_id;
            uint32_t tids_on;
            uint32_t tids_off;
        } peer;
        struct { /* 2 and 3 */
            uint16_t cookie;
            uint8_t vdev_id; /* the request's: the vdev may be gone, the id is not read through it */
            uint8_t status;  /* as the peer response's */
            wal_vdev *vdev;
            uint32_t module_id;
            uint32_t block;
            uint32_t tid_mask;
        } vdev;
        struct { /* 4 and 5 */
            uint16_t cookie;
            uint8_t pad;
            uint8_t status; /* as the peer response's */
            wal_pdev *pdev;
            uint32_t module_id;
            uint32_t block;
        } pdev;
        struct { /* 6 */
            uint32_t module_id;
            uint32_t tids_to_pause;
            uint32_t tids_to_unpause;
            wal_pdev *pdev;
            uint16_t num_peers;
            uint16_t sw_peer_ids[WAL_TX_PAUSE_EXT_MAX_PEERS];
        } ext;
    } u;
};
static_assert(sizeof(void *) != 4 ||
                  (sizeof(wal_tx_pause_rsp) == 48 && offsetof(wal_tx_pause_rsp, u.peer.tids_off) == 28 &&
                   offsetof(wal_tx_pause_rsp, u.vdev.tid_mask) == 28 &&
                   offsetof(wal_tx_pause_rsp, u.pdev.block) == 24 && offsetof(wal_tx_pause_rsp, u.peer.status) == 15 &&
                   offsetof(wal_tx_pause_rsp, u.vdev.status) == 15 && offsetof(wal_tx_pause_rsp, u.pdev.status) == 15),
              "response record layout");
/* Message 17 bytes of a response id: 32, 32, 32, 32, 28, 28, 48; 12 else. */
uint32_t wal_tx_pause_rsp_bytes(uint32_t rsp_id);

/* The status of a peer, vdev or pdev response (ids 0 to 5): the request
 * ran and its TIDs settled, or it was refused and holds nothing.  A peer
 * request is refused when its peer is missing or being deleted, its module
 * has no bit, or the peer is freed or reset while the request waits (its
 * masks are 0); a vdev or pdev request when its vdev or pdev is no longer
 * attached, its module has no bit, or its vdev is reset or detached while
 * the request waits.  Every such request with a callback gets exactly one
 * response (a multi-link one, one for all its links). */
#define WAL_TX_PAUSE_RSP_OK 0u
inline bool wal_tx_pause_rsp_refused(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return false;
    switch (rsp->rsp_id) {
    case WAL_TX_PAUSE_RSP_PEER_PAUSE:
    case WAL_TX_PAUSE_RSP_PEER_BLOCK: return rsp->u.peer.status != WAL_TX_PAUSE_RSP_OK;
    case WAL_TX_PAUSE_RSP_VDEV_PAUSE:
    case WAL_TX_PAUSE_RSP_VDEV_UNPAUSE: return rsp->u.vdev.status != WAL_TX_PAUSE_RSP_OK;
    case WAL_TX_PAUSE_RSP_PDEV_PAUSE:
    case WAL_TX_PAUSE_RSP_PDEV_UNPAUSE: return rsp->u.pdev.status != WAL_TX_PAUSE_RSP_OK;
    default: return false;
    }
}

/* ---- peer level ------------------------------------------------------------------------ */

/* Pause (request 0) or block (request 1) the TIDs of tids of the peer for
 * module_id, from the current thread (or requester thread_id); filter
 * non-zero sends the filtered events.  From a thread other than the owner
 * the request goes through the pdev's held list.  9, or
 * WAL_TX_PAUSE_E_INVAL and nothing sent (no answer follows) for a module
 * without a bit, no peer, or a request neither the owner's queue nor the
 * held list takes (counted in the pdev's held_dropped). */
uint32_t wal_peer_tx_pause_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, uint32_t filter,
                                wal_tx_pause_cb_t cb, uint32_t cb_arg);
uint32_t wal_peer_tx_pause_tids_ext(wal_peer *peer, uint32_t thread_id, uint32_t module_id, uint32_t tids,
                                    uint32_t filter, wal_tx_pause_cb_t cb, uint32_t cb_arg);
uint32_t wal_peer_tx_block_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, uint32_t filter,
                                wal_tx_pause_cb_t cb, uint32_t cb_arg);
/* Releases a hold: request 1 with tids_to_unblock (is_block 1) or request
 * 0 with tids_to_unpause. */
uint32_t wal_peer_tx_release_req(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                 uint32_t cb_arg, uint32_t is_block);
uint32_t wal_peer_tx_unpause_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                  uint32_t cb_arg);
uint32_t wal_peer_tx_unblock_tids(wal_peer *peer, uint32_t module_id, uint32_t tids, wal_tx_pause_cb_t cb,
                                  uint32_t cb_arg);
/* Grants num_frames frames to a paused TID (request 6, always posted
 * through the held list, no response); nothing when the peer has no such
 * TID, and a grant neither the owner's queue nor the held list takes is
 * counted in the pdev's held_dropped.
 * A grant for a blocked TID (or one draining towards a block) is kept,
 * one per peer, and served when the TID is paused again; a TID that goes
 * active drops it. */
void wal_peer_tx_send_n_req(wal_peer *peer, uint32_t tid_num, uint32_t num_frames, uint32_t flags);
/* The station power-save pre-request: posts request 7 (always posted)
 * with the next power-save sequence of the peer as its time stamp, and
 * sets the peer's hardware power-save mode to force_ps once the owner's
 * queue or the held list has taken it, before the owner can run it; its
 * handler pauses the TIDs of paused_tidmask for the station power-save
 * module and calls cb with cb_arg when they are paused.
 * WAL_TX_PAUSE_E_INVAL without a peer or pdev, and when neither the
 * owner's queue nor the held list takes the request (counted in the
 * pdev's held_dropped; the hardware mode and the sequence are then
 * unchanged, and cb, when there is a pause to make, has been answered as
 * refused). */
uint32_t wal_peer_ps_pre_req(wal_peer *peer, uint32_t force_ps, uint32_t paused_tidmask, wal_tx_pause_cb_t cb,
                             uint32_t cb_arg);
/* The subset of mask whose TIDs (the list from first) are PAUSED, and
 * BLOCKED (current or next state). */
uint32_t wal_peer_tids_paused_mask(wal_tid *first, uint32_t mask);
uint32_t wal_peer_tids_blocked_mask(wal_tid *first, uint32_t mask);

/* ---- vdev and pdev level --------------------------------------------------------------- */

/* Request 2 (filter 1, block 1) for the TIDs of mask of every peer; a
 * vdev of type 3 is never paused.  A request the owner's queue cannot take
 * waits in the pdev's held list and runs once the owner has drained its
 * queue (wal_tx_pause_held_serve); only when the held list is full too
 * does the pdev count a failure and the requester hear a refused answer
 * (as does an unpause then). */
void wal_vdev_tx_pause_req_send(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie,
                                uint32_t tid_mask);
/* wal_vdev_tx_pause_req_send for all TIDs; 0, or WAL_TX_PAUSE_E_INVAL for
 * no vdev or a module without a bit. */
uint32_t wal_vdev_tx_pause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie);
/* Request 3 (block 1, all TIDs); 0 or WAL_TX_PAUSE_E_INVAL as above.  The
 * cookie comes back in the answer as a pause's does. */
uint32_t wal_vdev_tx_unpause(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie = 0);
/* The work of the two calls above, whose entries (wal_vdev_tx_pause_entry.cpp)
 * hand every request here, also one the argument checks refuse. */
uint32_t wal_vdev_tx_pause_run(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie);
uint32_t wal_vdev_tx_unpause_run(wal_vdev *vdev, uint32_t module_id, wal_tx_pause_cb_t cb, uint16_t cookie = 0);
/* Requests 4 and 5 (filter 1, block 1, all TIDs, no callback). */
void wal_pdev_tx_pause_req_send(wal_pdev *pdev, uint32_t module_id);
void wal_pdev_tx_unpause_req_send(wal_pdev *pdev, uint32_t module_id);
/* Request 8 (vdev reset) and request 10 (vdev creation), always posted. */
void wal_tx_pause_vdev_reset_post(wal_vdev *vdev);
void wal_tx_pause_vdev_create_post(wal_vdev *vdev);
/* Request 9 for a new TID, always posted. */
void wal_tx_pause_tid_create_req(wal_tid *tid);
/* True when a block of the TID's peer on all its TIDs, or on every data
 * TID, is in force and covers this TID: a TID made now must take it. */
bool wal_tx_pause_peer_block_covers_tid(const wal_tid *tid);
/* The per-vdev steps of requests 2 to 5 and 10 (owner thread). */
void wal_vdev_peers_tx_pause(wal_vdev *vdev, uint32_t module_id, uint32_t filter, uint32_t is_block, uint32_t tid_mask);
void wal_vdev_peers_tx_unpause(wal_vdev *vdev, uint32_t module_id, uint32_t is_block, uint32_t tid_mask);

/* ---- owner thread ------------------------------------------------------------------------- */

/* Posts bytes of rec to the thread with id thread_id as message msg_id (16
 * a request, 17 a response): WAL_TX_PAUSE_POSTED, or WAL_TX_PAUSE_E_INVAL
 * when the thread has no block or no room. */
uint32_t wal_tx_pause_msg_post(uint32_t thread_id, uint32_t msg_id, const void *rec, uint32_t bytes);
/* Posts a request record of bytes to the pdev's owner thread behind the
 * records its held list holds, or holds it there when the owner's queue
 * has no room: WAL_TX_PAUSE_POSTED, or WAL_TX_PAUSE_E_INVAL when neither
 * takes it (counted in the pdev's held_dropped). */
uint32_t wal_tx_pause_held_post(const wal_pdev *pdev, wal_tx_pause_req *req, uint32_t bytes);
/* Posts indication id (6 to 14, 17, 18) naming obj to the pdev's owner
 * thread, also from the owner itself, through the held list as the vdev
 * and pdev requests go. */
void wal_tx_pause_ind_post(wal_pdev *pdev, uint32_t id, void *obj, uint16_t sw_peer_id, uint16_t vdev_id);
/* Handler of thread message 16 (data form), and the same for a record
 * built on the owner thread. */
void wal_tx_pause_req_dispatch(void *arg, void *payload, uint16_t length);
void wal_tx_pause_req_run(wal_tx_pause_req *req);
/* Answers a peer, vdev or pdev request (0 to 5) that is not applied: a
 * response with the refused status (a peer's with empty masks) to the
 * requester's thread when the record has a callback, a log line either
 * way.  The response names the vdev or pdev the request named; the object
 * may be gone, and a completion reads nothing through it when refused. */
void wal_tx_pause_refuse(const wal_tx_pause_req *req);
/* Handler of thread message 17 (data form): calls the callback. */
void wal_tx_pause_rsp_handler(void *arg, void *payload, uint16_t length);
/* The peer handler of requests 0, 1, 15 and 16. */
uint32_t wal_tx_pause_peer_req_handler(wal_tx_pause_req *req);
/* Pdev event handler (PEER_CREATE, delivered on the secondary thread):
 * applies the vdev's holds to the new peer. */
#define WAL_TX_PAUSE_PDEV_EVT_MASK 0x40000002u
void wal_conn_pause_pdev_event_hdlr(void *pdev, void *evt, void *arg);
/* The state dump of the transmit debug command. */
void wal_conn_pause_dump_state(wal_peer *peer);

/* The thread that owns the pdev's pause state, and whether the caller is
 * it. */
uint32_t wal_tx_pause_owner_thread(const wal_pdev *pdev);

/* ---- the held list ---------------------------------------------------------------------------- */

/* The records other than the multi-link request 16 (which answers its
 * own error): the peer requests 0 and 1, the vdev and pdev requests 2 to
 * 5, send-N (6), the power-save pre-request (7) and the indications, that
 * any thread posts to the owner go through the pdev's held list:
 * while the list is empty a record is posted, a record the owner's queue
 * cannot take is held, and while any record is held every later one is
 * held behind it, so that the owner takes them in the order they came.
 * The owner runs the held records in that order once its queue is empty
 * (the drained hook of its message drain): every message queued before
 * the first held record has then run.  A detach of a vdev takes its held
 * records out, answering its requests as refused.  Peer and TID records
 * name their peer by sw_peer_id and are checked against the live peer
 * when they run, as posted ones are. */
#define WAL_TX_PAUSE_HELD_MAX 16u
struct wal_tx_pause_held_rec {
    uint32_t bytes; /* the message's payload length */
    wal_tx_pause_req req;
};
/* Runs the pdev's held records in order on the owner thread, also those
 * held while it runs. */
void wal_tx_pause_held_serve(wal_pdev *pdev);
/* The drained hook: serves the held records of every pdev the thread
 * owns. */
void wal_tx_pause_owner_drained(cmnos_thread_blk *thread);
/* Records held now (tests, dumps). */
uint32_t wal_tx_pause_held_count(const wal_pdev *pdev);

/* ---- TID state machine and completion (wal_connection_pause_sm.cpp) ------------------------ */

enum wal_tx_pause_state : uint8_t {
    TX_PAUSE_ACTIVE = 0,
    TX_PAUSE_DRAINING = 1,
    TX_PAUSE_DRAINING_FILTERED = 2,
    TX_PAUSE_PAUSED = 3,
    TX_PAUSE_SEND_N = 4,
    TX_PAUSE_BLOCKED = 5,
};
#define TX_PAUSE_STATES 6u
enum wal_tx_pause_event : uint16_t {
    TX_PAUSE_EV_PAUSE = 0,
    TX_PAUSE_EV_PAUSE_FILTERED = 1,
    TX_PAUSE_EV_UNPAUSE = 2,
    TX_PAUSE_EV_BLOCK = 3,
    TX_PAUSE_EV_BLOCK_FILTERED = 4,
    TX_PAUSE_EV_UNBLOCK = 5,
    TX_PAUSE_EV_HWQ_EMPTY = 6,
    TX_PAUSE_EV_SEND_N = 7,
};
/* Event data of TX_PAUSE_EV_SEND_N. */
struct wal_tx_pause_sendn_data {
    uint16_t num_frames;
    uint16_t pad;
    uint32_t flags;
};
/* Peer event raised when a send-N ends. */
#define WAL_PEER_EVT_SENDN_DONE 0x10u
#define WAL_TX_PAUSE_SM_MODULE 19u

/* The pdev's state machine (pdev attach); instance n_before. */
sm_obj *wal_tx_pause_sm_create(uint32_t n_before);
/* Sends an event to the TID's machine. */
void wal_tid_tx_pause_event(wal_tid *tid, uint16_t event, uint16_t length, void *data);
/* The TID's current and next state; whether it is PAUSED / BLOCKED
 * (current or next). */
uint8_t wal_tid_tx_pause_state(const wal_tid *tid);
bool wal_tid_tx_pause_is(const wal_tid *tid, uint8_t state);
/* Initialises the TID's pause state once (the maps it inherits from its
 * peer, multi-link peer and vdev, then the first hold's event). */
void wal_tid_tx_pause_init(wal_tid *tid);
/* The drain has ended: initialises the TID's pause state if needed and
 * sends TX_PAUSE_EV_HWQ_EMPTY (owner thread). */
void wal_tid_tx_pause_hwq_empty(wal_tid *tid);
/* A TID whose queue drained (the scheduler's completion path, any
 * thread): clears its report-queue-empty flag, posts request 11 and
 * notifies the peer's event 4 {4, 0, TID}, and event 8 {8, 0, TID} when
 * no frame of the TID is pending. */
#define WAL_PEER_EVT_TIDQ_EMPTY 0x4u
#define WAL_PEER_EVT_TID_DRAINED 0x8u
void _ar_wal_peer_tidq_empty(wal_peer *peer, wal_tid *tid);
/* The scheduler took the completion of the TID's last schedule command in
 * flight (any thread): a held TID with no PPDU left in the hardware is
 * reported drained (_ar_wal_peer_tidq_empty). */
void wal_tid_tx_pause_sched_drained(wal_tid *tid);
/* Recomputes the summary bits of the peer (which = the bits to update). */
void wal_peer_tx_pause_summary_update(wal_peer *peer, uint32_t which);
/* The completion checks after a TID or peer change: peer, vdev, pdev. */
void wal_tx_pause_check_all(wal_peer *peer);
void wal_tx_pause_check_peer(wal_peer *peer);
void wal_tx_pause_check_vdev(wal_vdev *vdev);
void wal_tx_pause_check_pdev(wal_pdev *pdev);
/* Records a copy of req on a pending list; "POOL ALLOC FAILURE" and no
 * record when no element is free. */
void wal_tx_pause_record(wal_tx_pause_handle *h, const wal_tx_pause_req *req);
/* Discards every pending element of a list without responses. */
void wal_tx_pause_discard(wal_tx_pause_handle *h);
/* Pending elements of a list (tests, dumps). */
uint32_t wal_tx_pause_pending_count(const wal_tx_pause_handle *h);
/* The data-stall watch of the pdev: 0. */
uint32_t wal_tx_pause_data_stall_check(wal_pdev *pdev);
/* A send-N leaves the TID (SEND_N exit). */
void wal_tid_tx_pause_sendn_done(wal_tid *tid);

/* ---- the pause context and the pdev record ---------------------------------------------------- */

struct wal_tx_pause_elem {
    wal_tx_pause_elem *next;
    wal_tx_pause_req req;
    uint32_t active;
};
struct wal_tx_pause_handle {
    wal_tx_pause_elem *first;
    wal_tx_pause_elem **last;
};
static_assert(sizeof(void *) != 4 || sizeof(wal_tx_pause_handle) == 8, "a list handle is 8 bytes");

#define WAL_TX_PAUSE_PDEV_HIST 5u
struct wal_tx_pause_hist_ent {
    wal_tx_pause_req req;
    uint64_t ts_us;
};
struct wal_pdev_pause {
    uint32_t pause_module_bitmap;
    uint32_t block_module_bitmap;
    wal_tx_pause_handle *pending_cmds;
    sm_obj *sm;
    uint32_t data_stall_cnt;
    uint32_t vdev_pause_fail; /* vdev pauses neither the owner's queue nor the held list took */
    wal_tx_pause_hist_ent hist[WAL_TX_PAUSE_PDEV_HIST];
    uint32_t hist_idx;
    /* The held list: a ring of held_count records from held_head. */
    kora_mutex_t held_lock;
    uint32_t held_head;
    uint32_t held_count;
    uint32_t held_total;   /* records ever held */
    uint32_t held_dropped; /* records neither the owner's queue nor the held list took */
    wal_tx_pause_held_rec held[WAL_TX_PAUSE_HELD_MAX];
};

struct pool_mgr_pool;
struct wal_tx_pause_ctxt {
    pool_mgr_pool *elems;   /* pool 0: pending elements */
    pool_mgr_pool *handles; /* pool 1: list handles */
    uint32_t count;         /* elements of each pool */
};
/* The soc's context, or null before the soc attach. */
wal_tx_pause_ctxt *wal_tx_pause_ctxt_get(void);

/* Soc attach: the pools for peer_entries + vdev_entries + num_pdevs
 * elements each, the message handlers and the multi-link context. */
void wal_tx_pause_soc_attach(wal_soc *soc, uint32_t peer_entries, uint32_t vdev_entries, uint32_t num_pdevs,
                             uint32_t ml_peer_entries);
/* Pdev attach: the pdev record, its state machine, its handle and its
 * PEER_CREATE handler. */
void wal_tx_pause_pdev_attach(wal_pdev *pdev, uint32_t n_before);
/* Vdev attach and detach: the vdev's handle (detach returns only the
 * handle). */
void wal_tx_pause_vdev_attach(wal_vdev *vdev);
void wal_tx_pause_vdev_detach(wal_vdev *vdev);
/* Peer creation (before its first TID) and final free. */
void wal_tx_pause_peer_init(wal_peer *peer);
void wal_tx_pause_peer_free(wal_peer *peer);
/* A list handle from pool 1, or null ("wal_tx_pause_alloc_handle POOL
 * ALLOC FAILURE"). */
wal_tx_pause_handle *wal_tx_pause_alloc_handle(void);
void wal_tx_pause_free_handle(wal_tx_pause_handle *h);

/* ---- TIDs ------------------------------------------------------------------------------ */

struct wal_tid;
/* Resumes a TID whose hardware queue became empty (the scheduler's idle
 * sweep calls it for the TIDs it takes out): on the pdev's owner thread
 * the TID's machine gets HWQ_EMPTY in place, from any other thread
 * request 11 is posted to the owner. */
void wal_connection_pause_tid_resume(wal_tid *tid);
