/*
 * Block-ack agreements of every peer, per TID: the originator state
 * machine that negotiates a transmit session with ADDBA Request and
 * Response and ends it with DELBA, the recipient state machine that answers
 * a peer's ADDBA Request and programs the receive reorder window, the parser
 * of every received Block Ack action frame (category 3), the completion of
 * every Block Ack action frame the firmware sends, and the host's block-ack
 * requests.
 *
 * How it is driven:
 * - The originator machine (wal_ba_tx_sm_event) runs on the pdev's
 *   scheduler thread ("WLAN_SCHED0"); callers on other threads post its
 *   events as thread message 68, whose handler (wal_ml_ba_tx_sm_trigger,
 *   mlo_blockack.cpp) runs it there.  Its timers (per-peer retry, per-
 *   negotiation response and delayed unblock) are armed on that thread.
 * - The receive window set-up (wal_ml_rx_setup_block_ack) runs on
 *   "WLAN RT0" as thread message 196; received ADDBA Requests reach it
 *   through wal_ba_rx_evt_post, and also raise START of the recipient state
 *   machine, which answers with the ADDBA Response.
 * - Received management frames reach wal_ba_event_peer_rx as peer event
 *   0x40 (the frame's bytes in the event payload) and the connection of a
 *   peer as event 0x800; the frames are untrusted: every field is checked
 *   before use and a short body is dropped and counted.
 * - The frames themselves are built and queued by the action-frame sender
 *   the WLAN layer registers (wal_ba_sender_register); it returns non-zero
 *   when the frame was queued and later calls wal_ba_action_tx_complete.
 *   The host's Block Ack Request goes to the BAR sender it registers
 *   (wal_ba_bar_sender_register) with the TID's oldest sequence number.
 *
 * The per-peer state lives in a record of this module's pool, found by
 * the peer's sw_peer_id; per-vdev settings are kept by vdev id.  Nothing
 * here stops the image on bad input.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_peer;
struct wal_vdev;
struct wal_soc;
struct qcache_peer;

/* ---- identifiers ------------------------------------------------------------------------ */

#define WAL_BA_MAX_TIDS 16u
#define WAL_BA_MODULE_ID 12u          /* the hold owner of the connection pause */
#define WAL_BA_TX_SM_MSG_ID 68u       /* "WLAN_SCHED0": an originator event */
#define WAL_BA_LINK_MON_MSG_ID 138u   /* "WLAN_SCHED0": the BA link monitor probe */
#define WAL_BA_ACTIVE_TID_MSG_ID 139u /* "WLAN_SCHED0": the active-TID refresh */
#define WAL_BA_ML_PAUSE_MSG_ID 165u   /* "WLAN_SCHED0": a relayed block completion */
#define WAL_BA_RX_SETUP_MSG_ID 196u   /* "WLAN RT0": a receive window set-up */
#define WAL_BA_HTT_MSG_ID 70u         /* "WLAN_HIF": a block-ack indication */
#define WAL_BA_PEER_EVT_MGMT 0x40u    /* peer event: a management frame received */
#define WAL_BA_PEER_EVT_CONN 0x800u   /* peer event: the peer's connection changed */

/* Block Ack action codes and their smallest bodies (from the category). */
#define WAL_BA_ACTION_ADDBA_REQ 0u
#define WAL_BA_ACTION_ADDBA_RSP 1u
#define WAL_BA_ACTION_DELBA 2u
#define WAL_BA_ADDBA_MIN_BODY 9u
#define WAL_BA_DELBA_MIN_BODY 6u
#define WAL_BA_STATUS_DECLINED 37u /* status and reason "request declined" */

/* Originator states (4 bits per TID). */
#define WAL_BA_TX_IDLE 0u
#define WAL_BA_TX_PAUSING 1u
#define WAL_BA_TX_REQ_QUEUED 2u
#define WAL_BA_TX_HELD_OFF 3u
#define WAL_BA_TX_ESTABLISHED 4u
#define WAL_BA_TX_TEARING_DOWN 5u
#define WAL_BA_TX_DEFERRED 6u
/* Originator events. */
#define WAL_BA_TX_EV_START 0u
#define WAL_BA_TX_EV_REQ_NOT_SENT 1u
#define WAL_BA_TX_EV_SUCCESS 2u
#define WAL_BA_TX_EV_FAILURE 3u
#define WAL_BA_TX_EV_TEARDOWN 4u
#define WAL_BA_TX_EV_PAUSED 5u
#define WAL_BA_TX_EV_SENT 6u

/* Recipient states (2 bits per TID) and events. */
#define WAL_BA_RX_IDLE 0u
#define WAL_BA_RX_RSP_QUEUED 1u
#define WAL_BA_RX_ESTABLISHED 2u
#define WAL_BA_RX_EV_START 0u
#define WAL_BA_RX_EV_SEND_COMPLETE 1u
#define WAL_BA_RX_EV_SEND_FAIL 2u
#define WAL_BA_RX_EV_TEARDOWN 3u

/* Record flags word. */
#define WAL_BA_F_MANUAL (1u << 0)
#define WAL_BA_F_REQ_STORED (1u << 1)
#define WAL_BA_F_STORED_TID_SHIFT 2 /* bits 2-9 */
#define WAL_BA_F_STORED_PROT (1u << 10)
#define WAL_BA_F_LEAVING (1u << 11) /* the peer's deletion took the machine's timers off */
#define WAL_BA_F_RSP_CODE_SHIFT 16 /* bits 16-31 */

#define WAL_BA_PROBE_NONE 32u

/* ---- events and messages ------------------------------------------------------------------ */

/* Originator event (6 bytes). */
struct wal_ba_tx_evt {
    uint16_t w0; /* event 2: buffer size; else byte 0 status or flags */
    uint16_t w1; /* event 2: A-MSDU in byte 2; event 4: reason code */
    uint8_t id;
    uint8_t zero;
};
static_assert(sizeof(wal_ba_tx_evt) == 6, "originator event is 6 bytes");

/* Thread message 68 (10 bytes). */
struct wal_ml_ba_sm_msg {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t spare;
    wal_ba_tx_evt evt;
};
static_assert(sizeof(wal_ml_ba_sm_msg) == 10 && offsetof(wal_ml_ba_sm_msg, evt) == 4, "message 68 is 10 bytes");

/* Recipient event (8 bytes). */
struct wal_ba_rx_evt {
    uint16_t w0; /* START: buffer size bits 0-14, BA policy bit 15; else flags */
    uint16_t w1; /* START: dialog token; TEARDOWN: reason code */
    uint16_t w2; /* START: starting sequence number */
    uint8_t id;
    uint8_t zero;
};
static_assert(sizeof(wal_ba_rx_evt) == 8, "recipient event is 8 bytes");

/* Thread message 196 (12 bytes). */
struct wal_ba_rx_msg {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t spare;
    wal_ba_rx_evt evt;
};
static_assert(sizeof(wal_ba_rx_msg) == 12 && offsetof(wal_ba_rx_msg, evt) == 4, "message 196 is 12 bytes");

/* ---- the per-peer record and the negotiation context ---------------------------------------- */

struct tx_sm_ctxt {
    uint8_t tid;
    uint8_t pad;
    uint16_t ssn;
    cmnos_timer rsp_timer;
    cmnos_timer unblock_timer;
    wal_peer *peer;
    uint16_t flags; /* bit 0 A-MSDU offered, 1-10 window low bits, 11 transmitted, 12-14 window / 1024 */
    uint16_t pad2;
    tx_sm_ctxt *next;
};
#define WAL_BA_CTX_F_AMSDU (1u << 0)
#define WAL_BA_CTX_F_SENT (1u << 11)
#define WAL_BA_SOC_CTXTS 32u

struct ba_peer_handle {
    uint64_t tx_st_bmap;
    uint32_t flags;
    uint32_t retry_cnt;
    uint32_t rx_st_bmap;
    tx_sm_ctxt *neg_head;
    tx_sm_ctxt **neg_tail;
    uint16_t stored_req[4]; /* buffer size | policy << 15, dialog token, ssn, event word */
    uint8_t rx_win_limit;
    uint8_t pad0;
    uint16_t addba_req_pend;
    cmnos_timer retry_timer;
    uint32_t probe_tid;
    uint16_t sw_peer_id;
    uint16_t pad1;
    uint32_t active_tids;
    uint64_t last_start_req;
    uint64_t dup_filter; /* 0-7 drops, 8-19 sequence number, 20-51 time (ms) */
    uint16_t addba_rsp_pend;
    /* Peer fields this module keeps beside the record. */
    uint8_t active_tid_no_ba_setup; /* 4 bits */
    uint8_t in_use;
    uint16_t kbf_count; /* Block Ack action frames outstanding */
    uint16_t pad2;
    wal_peer *peer;
    /* The Block Ack action frames queued and not completed, in the order
     * they were queued (linked through wal_ba_frame::next; under the
     * peer's lock). */
    struct wal_ba_frame *kbf_head;
    struct wal_ba_frame **kbf_tail;
};

/* The peer's block-ack capabilities from its association: aggregation
 * (the peer's aggregation flag) and the HE and EHT flags of its
 * queue-cache entry and of its data block's capability byte (bits 5 and
 * 7, which the scheduler's OFDMA eligibility reads). */
void wal_ba_peer_caps_set(wal_peer *peer, uint32_t aggr, uint32_t he, uint32_t eht);

/* The record of a peer (null: no block-ack for it). */
ba_peer_handle *wal_ba_peer_handle(const wal_peer *peer);

/* Per-vdev block-ack settings. */
struct wal_ba_vdev_cfg {
    uint16_t flags; /* bit 9 manual mode, 10 window 256, 11 window 64, 12 window 512, 13 window 1024 */
    uint8_t amsdu_ac[4];
    uint8_t resp_timeout_ms;
    uint8_t spare;
    uint8_t amsdu_supported;
    uint8_t max_attempts;
    uint16_t window;
    uint8_t probe_done;
    uint8_t attached;
    struct wal_pdev *pdev; /* the vdev's pdev while attached */
};
#define WAL_BA_VF_MANUAL (1u << 9)
#define WAL_BA_VF_WIN256 (1u << 10)
#define WAL_BA_VF_WIN64 (1u << 11)
#define WAL_BA_VF_WIN512 (1u << 12)
#define WAL_BA_VF_WIN1024 (1u << 13)
/* The settings of the vdev (null for none or an id out of range). */
wal_ba_vdev_cfg *wal_ba_vdev_cfg_get(const wal_vdev *vdev);

/* WAL-wide settings this module reads. */
struct wal_ba_global_cfg {
    uint8_t delayed_unblock; /* bit 0 enable, bits 1-7 delay (ms) */
    uint8_t amsdu_perm;
    uint8_t he_switch;
    uint8_t he_value;
    uint16_t override_win;
    uint16_t pad;
    uint32_t flags; /* bit 1 the 2.4 GHz rule (byte 0 bit 4), bit 5 A-MSDU by peer flags, bit 15 ML mode 2 */
    uint8_t log_on;
};
#define WAL_BA_GF_24G_AMSDU (1u << 4)
#define WAL_BA_GF_PEER_AMSDU (1u << 5)
#define WAL_BA_GF_ML_NO_AMSDU (1u << 15)
wal_ba_global_cfg *wal_ba_global_cfg_get(void);

/* ---- the action-frame sender ----------------------------------------------------------------- */

/* A Block Ack action frame in flight, as the sender hands it to
 * wal_ba_kbf_list_add and back to wal_ba_action_tx_complete. */
struct wal_ba_frame {
    wal_ba_frame *next;
    uint8_t action;
    uint8_t flags; /* bit 5: completed by a migration */
    uint16_t param_set;
};
#define WAL_BA_FRAME_F_MIGRATED (1u << 5)
#define WAL_BA_TX_STATUS_KEEP 7u     /* completion status: the frame stays outstanding */
#define WAL_BA_TX_STATUS_MIGRATED 6u /* completion status a migration gives */

typedef void (*wal_ba_cmpl_fn_t)(qcache_peer *q, wal_peer *peer, wal_ba_frame *frame, uint32_t status);
struct wal_ba_tx_cmpl {
    qcache_peer *qpeer;
    wal_ba_cmpl_fn_t handler;
    uint32_t zero[3];
};
/* sender(WLAN peer handle, 0, action, dialog token, parameter words,
 * completion): non-zero when the frame was queued.  Parameters: ADDBA
 * Request {parameter set, starting sequence control, extension word};
 * ADDBA Response {parameter set, status, extension word}; DELBA
 * {parameter set, reason}. */
typedef uint32_t (*wal_ba_sender_t)(wal_peer *peer, uint32_t zero, uint32_t action, uint32_t token,
                                    const uint16_t *params, const wal_ba_tx_cmpl *cmpl);
void wal_ba_sender_register(wal_ba_sender_t sender);
uint32_t wal_ba_sender_registered(void);
/* The Block Ack Request sender the WLAN layer registers: bar(peer, TID,
 * starting sequence number) builds the 20-byte request (Compressed Bitmap,
 * the TID, the number shifted left by four) and returns non-zero when it
 * was queued. */
typedef uint32_t (*wal_ba_bar_sender_t)(wal_peer *peer, uint32_t tid, uint32_t ssn);
void wal_ba_bar_sender_register(wal_ba_bar_sender_t sender);
/* Hands one frame to the sender: its result, 0 without a sender, a vdev
 * or a queue-cache entry. */
uint32_t wal_ba_send(wal_peer *peer, uint32_t action, uint32_t token, const uint16_t *params);
/* The originator's window for the peer (q22: TID information query 22). */
uint32_t wal_get_configured_ba_size(wal_peer *peer, uint32_t q22);

/* ---- soc, vdev and peer life ------------------------------------------------------------------ */

void wal_ba_soc_attach(wal_soc *soc, uint32_t peers, uint32_t reserved);
void wal_ba_vdev_attach(wal_vdev *vdev);
void wal_ba_vdev_detach(wal_vdev *vdev);
ba_peer_handle *wal_ba_peer_attach(wal_peer *peer);
void wal_ba_peer_detach(wal_peer *peer);
/* The peer deletion's step on the scheduler thread: the originator
 * machine's timers live on that thread's list, so they come off there,
 * and the machine takes no further events for the peer. */
void wal_ba_peer_timers_stop(wal_peer *peer);
/* The soc's BA-allowed word (1 at attach). */
uint32_t wal_ba_allowed(void);

/* ---- originator -------------------------------------------------------------------------------- */

void wal_ba_start(wal_peer *peer, uint32_t tid);
void wal_ba_tx_sm_event(wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *evt);
/* Posts the event as message 68 to the peer's scheduler thread. */
void wal_ba_tx_sm_post(wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *evt);
void wal_ba_tx_teardown(wal_peer *peer, uint32_t tid);
uint32_t wal_ba_tx_idle(const wal_peer *peer, uint32_t tid);
uint32_t wal_ba_tx_state(const wal_peer *peer, uint32_t tid);
uint32_t wal_ba_retry_count(const wal_peer *peer, uint32_t tid);
void wal_ba_send_delba(wal_peer *peer, uint32_t tid, uint32_t initiator, uint32_t reason);
void wal_ba_event_retry_timeout(cmnos_timer *timer, uint32_t arg);
void wal_ba_peer_migrate(wal_peer *peer);
void wal_ba_link_monitor_start(wal_vdev *vdev);
void wal_ba_active_tid_update(wal_peer *list);
/* Thread message handlers: 138 (call: p1 the vdev), 139 (call: p1 the
 * peer list), 165 (data: the 48-byte block completion). */
void wal_ba_link_monitor_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_ba_active_tid_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_ba_ml_pause_msg(void *arg, void *payload, uint16_t length);

/* ---- frames ---------------------------------------------------------------------------------- */

struct wal_peer_event;
void wal_ba_event_peer_rx(wal_peer *peer, wal_peer_event *evt);
/* The parser itself: one received management frame of the peer. */
void wal_ba_rx_frame(wal_peer *peer, const uint8_t *frame, uint32_t len);
void wal_ba_action_tx_complete(qcache_peer *q, wal_peer *peer, wal_ba_frame *frame, uint32_t status);
/* Appends a queued frame to the peer's outstanding list (a frame already
 * on it stays where it is).  A completion takes the frame off the list; a
 * migration completes every frame of the list with status 6 and marks it
 * WAL_BA_FRAME_F_MIGRATED, and the sender's later completion of a marked
 * frame changes nothing. */
void wal_ba_kbf_list_add(wal_peer *peer, wal_ba_frame *frame);
/* The number of outstanding frames of the peer (0 without a record). */
uint32_t wal_ba_kbf_count(const wal_peer *peer);

/* The host's block-ack request. */
struct wal_ba_host_req_t {
    wal_peer *peer;
    uint32_t type;
    uint8_t tid;
    uint8_t value;
    uint8_t initiator;
    uint8_t status;
};
void wal_ba_host_req(const wal_ba_host_req_t *req);
/* The host's request travels as a scheduler request of type 6
 * (SCHED_REQ_BA, sched_algo_req.h) to the peer's scheduler thread, its
 * parameter words:
 *   p0  the WAL peer
 *   p1  the request's type (0-4)
 *   p2  tid | value << 8 | initiator << 16 | status << 24
 *   p3  the peer's sw_peer_id
 * The scheduler hands the words to wal_ba_host_req_sched, which runs the
 * request only when sw_peer_id still names that peer and the peer is not
 * being deleted; a type above 4 or a TID above 15 changes nothing. */
#define WAL_BA_HOST_REQ_PARAMS 4u
void wal_ba_host_req_sched(const uint32_t p[WAL_BA_HOST_REQ_PARAMS]);
/* Posts the request to the peer's scheduler thread (no callback): 1
 * posted, 0 not. */
uint32_t wal_ba_host_req_post(wal_peer *peer, uint32_t type, uint32_t tid, uint32_t value, uint32_t initiator,
                              uint32_t status);

/* ---- recipient -------------------------------------------------------------------------------- */

void wal_ba_rx_evt_post(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt);
void wal_ml_rx_setup_block_ack(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt);
/* Handler of message 196 on "WLAN RT0" (data). */
void wal_ba_rx_setup_msg(void *arg, void *payload, uint16_t length);
void wal_ba_rx_win_update(qcache_peer *q, uint32_t tid, uint32_t window);
/* The window code (2 bits per AC) a queue-cache peer holds. */
uint32_t wal_ba_rx_win_code(const qcache_peer *q);
/* Applies receive block-ack parameters set up for a partner link to the
 * peer's TID (0-15): its window code and its reorder queue take the window
 * (up to WAL_BA_RX_PARTNER_MAX_WINDOW) with state bit 0 as the queue's
 * block-ack mode.  Nothing for a peer without a queue-cache entry. */
#define WAL_BA_RX_PARTNER_MAX_WINDOW 1024u
void wal_peer_rx_ba_set_partner_params(wal_peer *peer, uint32_t tid, uint32_t seq_st, uint32_t win_sz, uint32_t state);
void wal_ba_rx_sm_event(wal_peer *peer, uint32_t tid, const wal_ba_rx_evt *evt);
uint32_t wal_ba_rx_state(const wal_peer *peer, uint32_t tid);
uint32_t wal_ba_send_addba_rsp(wal_peer *peer, uint32_t tid, uint32_t window, uint32_t token, uint32_t status);
void wal_ba_rx_teardown(wal_peer *peer, uint32_t tid);
void wal_ba_post_tid_msgs(wal_peer *peer, uint32_t limit);

/* Posts thread message 70 to "WLAN_HIF": type 5 a receive session up
 * (value: the response's parameter set >> 2), 6 a session deleted or a
 * window limit (value: limit << 4 | TID | 0x8000). */
#define WAL_BA_HTT_ADD 5u
#define WAL_BA_HTT_DEL 6u
void wal_ba_htt_post(wal_peer *peer, uint32_t type, uint16_t value);

/* The pdev's TIDs that aggregate only on the host's request (manual
 * mode), by MAC id. */
void wal_ba_manual_tids_set(uint32_t mac_id, uint32_t tid_mask);

/* Security header bytes of a protected Block Ack action frame. */
#define WAL_BA_SEC_HDR_BYTES 8u
#define WAL_BA_VDEVS 128u

/* ---- counters --------------------------------------------------------------------------------- */

struct wal_ba_stats {
    uint32_t short_body;    /* Block Ack action frames dropped as too short */
    uint32_t prot_mismatch; /* dropped for their Protected bit */
    uint32_t dup_drop;      /* retried repeats dropped */
    uint32_t no_handle;     /* events for peers without a record */
    uint32_t no_ctxt;       /* STARTs without a free negotiation context */
};
wal_ba_stats *wal_ba_stats_get(void);
