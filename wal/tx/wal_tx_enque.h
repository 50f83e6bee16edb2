/*
 * The TID enqueue: every frame the firmware transmits through a peer's TID
 * queue enters here.  The transmit data engine hands over the host frames
 * it accepted (tx_q_enque, on "WLAN_TX_DE") and the frames it refuses
 * (tx_q_discard).  Raw frames go straight to the TQM; frames that need a
 * packet number pass the packet-number allocation; the others get their
 * MSDU descriptor filled, are appended to the TID's frame queue and wake
 * the scheduler thread with a trigger.  Frames a peer in its present
 * state may not send are discarded: the host gets its buffer back with
 * status 0x2000, a local frame stays with its caller.  Frames for the
 * special TID 31 of a multi-link peer are enqueued on the chip that owns
 * the multi-link peer: on "WLAN_TX_DE" locally or as inter-chip message
 * 0x3C, from any other thread first as thread message 147 to
 * "WLAN_TX_DE".
 *
 * Threads: "WLAN_TX_DE" for host data and message 147; the threads that
 * send local frames.  The TID's mutex guards its frame queue, the peer's
 * lock guards the event delivery; the queue-cache flag the enqueue sets
 * changes atomically.  Every field of a request, of a message 147 and of
 * a partner's message 0x3C is checked before it is used: a descriptor,
 * pool, index or multi-link peer that is not there ends in a counted
 * discard (and a completion back for a partner), never in a stop.
 *
 * The MSDU descriptors of host frames come from pools of this module, one
 * per pdev and pool id: pools 4 and 5 shadow the data engine's firmware
 * descriptors (same index, taken while that descriptor is in use), pool
 * 16 serves the frames the data engine passes without one (the enqueue
 * takes its descriptor).  Local frames have no MSDU descriptor here: a
 * local frame that reaches the TID is refused and stays with its caller.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx_de.h"

struct wal_peer;
struct wal_tid;
struct wal_tid_frq;
struct wal_tid_frame;
struct wal_pdev;
struct wal_vdev;

/* ---- the request ---------------------------------------------------------------------- */

/* msdu_flags bits the enqueue reads and writes. */
#define WAL_MSDU_FLAG_PKT_TYPE_MASK 0x3u
#define WAL_MSDU_FLAG_PKT_TYPE_RAW 0u
#define WAL_MSDU_F_RAW (1u << 3)      /* goes to the TQM directly */
#define WAL_MSDU_F_SENDN (1u << 9)    /* a frame of a sendn TID */
#define WAL_MSDU_F_LOCAL (1u << 10)   /* a firmware frame */
#define WAL_MSDU_F_OWN_SEQ (1u << 13) /* keeps its own sequence fields */
#define WAL_MSDU_F_NEEDS_PN (1u << 14)
#define WAL_MSDU_F_PN_IDX (1u << 16)
#define WAL_MSDU_F_TQM_BYPASS (1u << 17)

/* Buffer-word (fr_prm.pdev_tid) fields beside FR_PRM_*. */
#define WAL_ENQ_BUF_TYPE(w) (((w) >> 12) & 0x3u)
#define WAL_ENQ_BUF_POOL(w) (((w) >> 15) & 0x1Fu)
#define WAL_ENQ_BUF_B21 (1u << 21)
#define WAL_ENQ_BUF_ID_MASK 0x3FFFu
/* Pool ids. */
#define WAL_ENQ_POOL_HOST_PATH 4u /* host buffers in firmware descriptors */
#define WAL_ENQ_POOL_HOST 5u
#define WAL_ENQ_POOL_RAW 16u /* host buffers the TQM queues as they are */

/* Flags of tx_q_enque_tid and tx_q_discard. */
#define WAL_ENQ_F_SENDN (1u << 2)
#define WAL_ENQ_F_LOGGED (1u << 4)
#define WAL_ENQ_F_NO_COUNT (1u << 5) /* tx_q_discard counts nothing */
#define WAL_ENQ_F_OFS_SENDN (1u << 9)
#define WAL_ENQ_F_OFS_LOCAL (1u << 10)
/* fr_prm.notify */
#define WAL_ENQ_NOTIFY_MARK (1u << 4)

/* Results. */
#define WAL_ENQ_OK 0u
#define WAL_ENQ_E_REFUSED 2u /* a refused local frame stays with its caller */
#define WAL_ENQ_E_NONE 3u    /* no frame, no TID, or the peer is being deleted */
#define WAL_ENQ_KEEP 8u      /* no room to give the buffer back: the caller keeps it */

/* ---- the MSDU descriptor -------------------------------------------------------------- */

/* Word 1. */
#define WAL_MSDU_DESC_LEN_MASK 0xFFFFu
#define WAL_MSDU_DESC_OVERRIDE_SHIFT 22 /* bits 22-28 */
/* Word 2. */
#define WAL_MSDU_DESC_BUF_ID_MASK 0x3FFFu
#define WAL_MSDU_DESC_BUF_WORD_SHIFT 16 /* bits 16-19: buffer-word bits 15-18 */
#define WAL_MSDU_DESC_TIME_VALID (1u << 20)
#define WAL_MSDU_DESC_TIME_SHIFT 21 /* bits 21-31: enqueue time in ms */
/* Word 3. */
#define WAL_MSDU_DESC_SEQ_MASK 0xFFFFu
#define WAL_MSDU_DESC_EXT_SHIFT 16          /* bits 16-25 */
/* Byte 15 bit 2: a sendn frame, or the head frame a PPDU build peeked at
 * (tx_send_tid_peek_head); a later sendn frame queues behind either. */
#define WAL_MSDU_DESC_SENDN_MARK (1u << 26)
#define WAL_MSDU_DESC_B27 (1u << 27)

#define WAL_ENQ_POOL_DESCS 64u
/* Elements per pdev for firmware frames on their TIDs. */
#define WAL_ENQ_LOCAL_DESCS 64u
/* The MSDU descriptor of pool id pool, index index of pdev pdev_id: for
 * pools 4 and 5 while the data engine's descriptor of that index is in
 * use, for pool 16 while it is taken; null otherwise. */
wal_tid_frame *wal_tx_msdu_desc_get(uint32_t pdev_id, uint32_t pool, uint32_t index);
/* Gives a descriptor back (pools 4 and 5: with the data engine's). */
void wal_tx_msdu_desc_free(wal_tid_frame *desc);

/* Completes a frame the transmit completion is done with: its buffer back
 * to the host through the release ring (status 0 transmitted, any other
 * released as dropped) and its descriptor to its pool.  0 done,
 * WAL_ENQ_KEEP when the release ring had no room (the frame is kept as
 * it was), WAL_ENQ_E_NONE for a frame that names no descriptor in use
 * (nothing is touched). */
uint32_t wal_tx_msdu_complete(wal_tid_frame *desc, uint32_t status);

/* The frames still queued (and held) on a TID that is being freed: their
 * descriptors go back to their pools, a firmware descriptor's frame out of
 * its congestion bin.  Their buffers are not completed to the host here.
 * The TID's frame queue is empty afterwards. */
void tx_q_enque_tid_release_frames(wal_tid *tq);

/* ---- interfaces ------------------------------------------------------------------------ */

/* A peer TID's flow queue as the data engine finds it. */
struct wal_tx_flow_q {
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t used;
};
/* The flow queue of (peer, tid); null without a peer. */
wal_tx_flow_q *tx_flow_q_lookup(wal_peer *peer, uint32_t tid, fr_prm *fr);

/* Enqueues fr on tq (TID tid_num of peer); ctx is the caller's (the data
 * engine passes the vdev).  0 queued; 3 no frame, or no TID (the frame
 * was discarded); otherwise the result of the path taken. */
uint32_t tx_q_enque(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num);
/* The enqueue's work: tx_q_enque's entry (wal_tx_enque_entry.cpp) hands
 * every request on to it. */
uint32_t tx_q_enque_frame(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num);
/* The TID part: admission, MSDU descriptor, frame queue, counters,
 * events and the trigger.  0 queued; 8 the buffer could not be given back
 * (the caller keeps the frame); after a discard (msdu_flags >> 9) & 2. */
uint32_t tx_q_enque_tid(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags);
/* Whether the scheduler may serve tq of peer now: the peer's vdev is up,
 * its pdev has its scheduler, and the TID has no pause, block or send-N
 * of the connection pause, no scheduler pause and no sleeping station. */
bool wal_tx_tid_open_to_sched(const wal_peer *peer, const wal_tid *tq);
/* Appends desc to frq (or to the held list while the TID holds). */
void _tx_enq_mpdu2frq(wal_peer *peer, wal_tid *tq, wal_tid_frq *frq, wal_tid_frame *desc, fr_prm *fr, uint32_t flags);
/* A raw frame to the TQM: the result of the TQM enqueue. */
uint32_t _tx_q_enque_tqm(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx);
/* Discards fr: 0 done (the host got its buffer back with 0x2000, or the
 * frame was dropped silently), 3 a local frame (it stays with its
 * caller), 8 no room to give the buffer back (the caller keeps it). */
uint32_t tx_q_discard(wal_vdev *vdev, fr_prm *fr, uint32_t flags);
/* The discard's work, which tx_q_discard's entry hands every request on
 * to. */
uint32_t tx_q_discard_frame(wal_vdev *vdev, fr_prm *fr, uint32_t flags);

/* ---- multi-link TID 31 --------------------------------------------------------------- */

#define WAL_ENQ_ML_TID 31u
#define WAL_ENQ_RELAY_MSG_ID 147u
/* Message 147: the request of another thread, moved to "WLAN_TX_DE". */
struct tx_q_enque_relay_msg {
    wal_peer *peer;
    wal_tid *tq;
    fr_prm fr;
    void *ctx;
    uint32_t tid_num;
};
static_assert(sizeof(void *) != 4 || sizeof(tx_q_enque_relay_msg) == 84, "message 147 is 84 bytes");

/* 0 queued or sent, 3 the peer is being deleted (or there is no way to
 * its owning chip), or the result of tx_q_enque.  The local-frame path
 * hands in its 68-byte MSDU descriptor as the frame and its enqueue flags
 * as ctx. */
uint32_t ar_wal_tx_q_enque_ipc_send(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num);
/* Sends fr to the chip that owns the multi-link peer of sw_peer_id as
 * message 0x3C: 0 sent, 3 no valid link of that chip. */
uint32_t tx_q_enque_ipc_relay(uint32_t sw_peer_id, fr_prm *fr, void *ctx);
/* Handler of message 147 on "WLAN_TX_DE" (a data message). */
void tx_q_enque_relay_hdlr(void *arg, void *payload, uint16_t length);

/* Message 0x3C (a kind-3 slot, 48 bytes, little-endian). */
#define WAL_ENQ_IPC_MSG_TYPE 0x3Cu
#define WAL_ENQ_IPC_COMPL_TYPE 61u
#define WAL_ENQ_IPC_MSG_BYTES 48u
struct wal_tx_enq_ipc_msg {
    uint8_t type;     /* 0x3C */
    uint8_t link_bit; /* 1 << the target hardware link */
    uint8_t src_link; /* the sender's hardware link */
    uint8_t link_idx; /* the target link's index in the multi-link peer */
    uint16_t ml_peer_id;
    uint16_t pad;
    uint32_t frame[3]; /* the sender's words of the frame, given back in its completion */
    uint32_t buf_word; /* TID, type, pool bits and bit 20 */
    uint32_t buf_id;
    uint32_t paddr_lo;
    uint32_t paddr_hi;
    uint32_t len; /* frame length */
    uint32_t msdu_flags;
    uint32_t spare;
};
static_assert(sizeof(wal_tx_enq_ipc_msg) == WAL_ENQ_IPC_MSG_BYTES, "message 0x3C fills its slot");
/* Packs and unpacks the message byte by byte. */
void wal_tx_enq_ipc_msg_pack(const wal_tx_enq_ipc_msg *m, uint8_t out[WAL_ENQ_IPC_MSG_BYTES]);
void wal_tx_enq_ipc_msg_unpack(const uint8_t in[WAL_ENQ_IPC_MSG_BYTES], wal_tx_enq_ipc_msg *m);
/* A partner's message 0x3C of len bytes: enqueued on the TID 31 of the
 * multi-link peer's link on this chip, or dropped (counted) and, when the
 * sender's link is known, completed back to the sender's chip with status
 * 2 as a local-frame completion (message 61: its descriptor index, chip
 * and buffer id make the cookie). */
void ar_wal_tx_q_enque_ipc_msg_handler(const void *ipc_msg, uint32_t len);

/* ---- counters and configuration -------------------------------------------------------- */

/* Access-category index 4: TIDs above 16. */
#define WAL_ENQ_ACS 5u
struct tx_q_enque_stats {
    uint32_t calls;
    uint32_t raw;
    uint32_t raw_not_pool16;
    uint32_t normal;
    uint32_t queued;
    uint32_t held;          /* frames put on a held list */
    uint32_t discard;       /* frames discarded and given back */
    uint32_t discard_quiet; /* dropped silently */
    uint32_t discard_local;
    uint32_t discard_local_refused;
    uint32_t discard_kept; /* no room to give the buffer back */
    uint32_t discard_ac[WAL_ENQ_ACS];
    uint32_t no_desc; /* requests whose descriptor, pool or index did not exist */
    uint32_t lat_min_ms, lat_max_ms, lat_hist[3];
    uint32_t relayed;     /* messages 147 posted */
    uint32_t ipc_sent;    /* messages 0x3C sent */
    uint32_t ipc_rx;      /* messages 0x3C taken */
    uint32_t ipc_dropped; /* messages 0x3C refused */
    uint32_t relay_refused; /* messages 147 whose request was refused on "WLAN_TX_DE" */
};
/* Per pdev (MAC id); null at or above WAL_TX_DE_MAX_PDEVS. */
tx_q_enque_stats *tx_q_enque_stats_get(uint32_t pdev_id);

/* Enqueue-time offsets of a pdev (ms, added to the time stamped into the
 * descriptor): the first configured of general, local-frame callers
 * (flag bit 10) and sendn callers (flag bit 9) applies. */
#define WAL_ENQ_OFS_GENERAL 0u
#define WAL_ENQ_OFS_LOCAL 1u
#define WAL_ENQ_OFS_SENDN 2u
struct tx_q_enque_cfg {
    uint32_t time_ofs[3];
    uint8_t ofs_valid[3];
    uint8_t pad;
    uint32_t discard_lat_thresh_ms; /* T of the discard-latency histogram, 100 */
};
tx_q_enque_cfg *tx_q_enque_cfg_get(uint32_t pdev_id);

/* The debug pointers of the last TID and request tx_q_enque_tid took. */
extern wal_tid *g_tx_q_enque_last_tid;
extern fr_prm *g_tx_q_enque_last_frame;
