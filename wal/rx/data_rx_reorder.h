/*
 * The receive duplicate and packet-number replay check of data frames the
 * firmware consumes itself (rather than the host).
 *
 * The receive control installs data_rx_dup_check as each pdev's receive
 * frame hook; it runs on the receive thread of each frame.  A frame of a
 * transmitter without receive state is reported to "WLAN RT0" (message
 * 45, at most once a second per transmitter) and dropped.  The others are
 * put in sequence-number order per peer and TID inside a reorder window
 * of at most 64 frames, held in one of two reorder contexts; duplicates
 * and stale frames are dropped and counted, and each frame released from
 * a window passes the replay check of its key before it is delivered
 * (wal_rx_local_notify).  Frames held for a missing predecessor are
 * released by a per-access-category timeout (thread timers of the
 * arming thread).  Dropped frames go to wal_rx_stats_from_de.
 *
 * Locking rule: none.  The pools, the timer lists and the peers' receive
 * states are used only by the thread that owns the receive path; the
 * timers run on the thread that armed them.  Everything read from a frame
 * (sequence number, PN, key id, header) is bounded by what the receive
 * path gives: no frame value indexes memory without a range check.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wal_vdev;
struct wal_peer;

#define DATA_RX_TIDS 11u   /* TIDs 0-10 have a window */
#define DATA_RX_ID_SLOTS 17u /* TIDs 0-16 have an identity slot */
#define DATA_RX_PN_LEN 16u /* bytes of a stored PN */
#define DATA_RX_SEQ_MOD 4096u
#define DATA_RX_WIN_START_NONE 0xFFFFu /* no frame of the TID released yet */
#define DATA_RX_WIN_MAX 64u            /* bits of a context's bitmap */
#define DATA_RX_KEY_ID_NONE 255u
#define DATA_RX_CTX_POOL 2u
#define DATA_RX_REC_POOL 4u /* per pdev */
#define DATA_RX_MAX_PDEVS 2u
#define DATA_RX_TIMER_LISTS 5u
#define DATA_RX_LIST4_TIMEOUT_MS 512u
#define DATA_RX_STATS_IDX 5u
#define DATA_RX_FLUSH_REASONS 6u
#define DATA_RX_UNKNOWN_REPORT_MS 1000u
#define DATA_RX_HDR_REPORT_LEN 24u
/* Message 45 on "WLAN RT0": the first 24 header bytes of a frame from an
 * unknown transmitter. */
#define DATA_RX_UNKNOWN_TA_MSG_ID 45u
#define DATA_RX_UNKNOWN_TA_THREAD 1u

/* Results of data_rx_reorder_store. */
#define DATA_RX_STORE_HELD 1u
#define DATA_RX_STORE_DUP 2u
#define DATA_RX_STORE_NO_CTX 3u
#define DATA_RX_STORE_AT_ONCE 4u

/* Flush reasons. */
#define DATA_RX_FLUSH_TIMEOUT 0u
#define DATA_RX_FLUSH_AHEAD 2u
#define DATA_RX_FLUSH_POOL 5u
#define DATA_RX_FLUSH_PEER_GONE 6u /* the peer's deletion; not counted */

/* Delivery classes of wal_rx_local_notify. */
#define DATA_RX_CLASS_UCAST 0u
#define DATA_RX_CLASS_RELEASED 1u
#define DATA_RX_CLASS_MCAST 2u
#define DATA_RX_CLASS_DIRECT 8u
#define DATA_RX_CLASS_DA_VALID 0x200u

/* Bits of the MPDU information word of the frame descriptor. */
#define DATA_RX_MPDU_NO_WINDOW (1u << 2) /* only the PN step */
#define DATA_RX_MPDU_ERR_BITS ((1u << 7) | (1u << 8) | (1u << 9))
#define DATA_RX_MPDU_DIRECT_MASK 0xB8000018u
#define DATA_RX_MPDU_DROP_BITS (DATA_RX_MPDU_ERR_BITS | (1u << 27) | (1u << 28) | (1u << 29) | (1u << 31))
#define DATA_RX_MPDU_PROTECTED (1u << 18)
#define DATA_RX_MPDU_DA_VALID (1u << 24)
#define DATA_RX_MPDU_DA_MCBC (1u << 25)
/* Bit 31 of the MPDU status word: a frame for direct delivery. */
#define DATA_RX_MPDU_STATUS_DIRECT (1u << 31)

/* First word of a peer's receive state: the PN-valid bit of a TID, and
 * the bit set at the first key switch. */
#define DATA_RX_PN_VALID_SHIFT 21u
/* The last cipher index of the PN comparison table. */
#define DATA_RX_CIPHER_MAX 11u
#define DATA_RX_STATE_KEY_SWITCHED (1u << 31)
/* Bit 5 of the peer's flag byte: no replay check at the release. */
#define DATA_RX_PEER_NO_REPLAY_CHK (1u << 5)
/* Bit 1 of the vdev's security byte: a replay right after a key switch is
 * taken as the new key's start. */
#define DATA_RX_SEC_KEY_SWITCH_WAR (1u << 1)
/* Vdev types the replay check of the window knows. */
#define DATA_RX_VDEV_TYPE_DIR 0u       /* direction flag 1 */
#define DATA_RX_VDEV_TYPE_NO_REPLAY 6u /* replays are accepted */

/* The frame descriptor the receive path hands to the check. */
struct data_rx_desc {
    uint32_t mpdu_word;   /* MPDU information word (DATA_RX_MPDU_*) */
    uint32_t mpdu_status; /* MPDU status word */
    uint32_t flag_word;   /* the frame's flag word (trace) */
    uint32_t desc_w[2];   /* two descriptor words (trace) */
    uint16_t seq;         /* sequence number (the low 12 bits count) */
    uint16_t proto;       /* protocol word: bits 12 and 15 in the stale log */
    uint8_t kind;         /* 1 group-addressed, 2 the other delivered kind */
    uint8_t key_id;
    uint8_t has_mpdu; /* 0: no MPDU information (the kind byte decides) */
    uint8_t pad;
    uint8_t pn[DATA_RX_PN_LEN]; /* the frame's PN, little-endian words */
};

/* The frame's receive status (32 bytes, copied into a held record). */
/* The check's verdict on the frame it was handed, in its status: passed
 * or held, a repeat of a frame already received (duplicate or stale
 * sequence number), dropped for another reason, or a replay (its packet
 * number failed the replay check). */
#define DATA_RX_VERDICT_PASS 0u
#define DATA_RX_VERDICT_REPEAT 1u
#define DATA_RX_VERDICT_DROP 2u
#define DATA_RX_VERDICT_REPLAY 3u
struct data_rx_status {
    const uint8_t *hdr; /* the frame's 802.11 header, or none */
    uint16_t hdr_len;   /* bytes readable at hdr */
    uint16_t verdict;   /* set by the check: DATA_RX_VERDICT_* */
    uint32_t words[1];
    uint16_t rsvd1;
    uint16_t thread_hw; /* bits 14-15: the kind of the owning thread */
    uint32_t tail[4];
};
static_assert(sizeof(void *) != 4 || sizeof(data_rx_status) == 32, "receive status is 32 bytes");
static_assert(offsetof(data_rx_status, thread_hw) == 14, "thread kind halfword at 14");

struct data_rx_tid_state {
    uint16_t win_sz;    /* reorder window in frames (0 or 1: none) */
    uint16_t win_start; /* last released sequence number; 0xFFFF before the first */
    uint8_t last_pn[DATA_RX_PN_LEN];
};

struct data_rx_reorder_ctx;

/* A peer's receive state (kind 13 of wal_peer_lookup_tid_info). */
struct data_rx_peer_state {
    uint32_t word0; /* PN-valid bits (21 + TID), key-switched bit 31 */
    uint16_t peer_id;
    uint8_t cipher;      /* cipher index 0-11 (WAL_KEY_TYPE_*) */
    uint8_t cur_key_id;  /* current key id */
    uint8_t pend_key_id; /* pending key id, 255 none */
    uint8_t peer_flags;  /* bit 5: no replay check at the release */
    uint8_t vdev_sec;    /* the vdev's first security byte */
    uint8_t vdev_id;     /* the vdev of the last frame (255 none) */
    uint32_t vdev_type;  /* the type word of the peer's vdev */
    uint8_t switch_pn[DATA_RX_PN_LEN];
    uint8_t pend_pn[DATA_RX_PN_LEN];
    uint16_t drop_reasons; /* bit per drop reason */
    uint16_t pad;
    uint32_t drops;
    wal_pdev *pdev; /* the pdev of the last frame: delivery of held frames */
    data_rx_reorder_ctx *ctx_list;
    data_rx_tid_state tid[DATA_RX_TIDS];
    /* Per TID 0-16 the identity the receive path gives the TID's frames
     * (wal_peer_rx_tid_ids_init): word 0 the peer's id, word 1 the TID
     * << 8. */
    uint32_t tid_id[DATA_RX_ID_SLOTS][2];
};

/* Initialises a peer's receive state: every window closed (start 0xFFFF),
 * no PN, no pending key. */
void data_rx_peer_state_init(data_rx_peer_state *st, uint16_t peer_id, uint8_t cipher, uint32_t vdev_type);
/* The peer's pairwise key took effect: its cipher (WAL_KEY_TYPE_*) and key
 * id become the state's, and a new key starts its own packet-number space
 * (no TID has a last PN, no key is pending). */
void data_rx_peer_key_set(data_rx_peer_state *st, uint32_t cipher, uint32_t key_id);

/* Peer receive states live in a pool of their own, keyed by the WAL
 * peer (the peer record keeps only the pointer).  The peer's creation
 * takes one (initialised with the peer's id and its vdev's type; none
 * when the pool is exhausted, and the peer's frames then count as frames
 * of an unknown transmitter); its deletion flushes the contexts the state
 * still holds and gives it back. */
#define DATA_RX_PEER_STATES 256u
data_rx_peer_state *data_rx_peer_state_alloc(wal_peer *peer, uint16_t peer_id, uint32_t vdev_type);
void data_rx_peer_state_free(wal_peer *peer);
/* States in use (tests, dumps). */
uint32_t data_rx_peer_states_used(void);
/* The reorder contexts' default timeouts of lists 0-3 (ms), which the
 * receive frame hook's installation takes. */
#define DATA_RX_TIMEOUT_DEFAULT_MS 100u

/* A reorder context (40 bytes). */
struct data_rx_buf_rec;
struct alignas(8) data_rx_reorder_ctx {
    uint16_t tid;
    uint16_t flags; /* bit 0: protected frames (from the frame), bits 12-15 kept */
    data_rx_peer_state *owner;
    uint32_t expiry_ms;
    data_rx_reorder_ctx *tnext;  /* timer list */
    data_rx_reorder_ctx **tprev; /* the link that points at this one */
    data_rx_reorder_ctx *pnext;  /* next context of the same peer */
    data_rx_buf_rec *head;       /* held frames in sequence order */
    alignas(8) uint64_t bitmap;  /* bit i: window start + 1 + i is held */
};
static_assert(sizeof(void *) != 4 || sizeof(data_rx_reorder_ctx) == 40, "context is 40 bytes");
static_assert(sizeof(void *) != 4 || offsetof(data_rx_reorder_ctx, bitmap) == 32, "bitmap at 32");

/* A held frame (56 bytes). */
struct data_rx_buf_rec {
    uint8_t pn[DATA_RX_PN_LEN];
    data_rx_buf_rec *next;
    data_rx_status status;
    uint8_t key_idx;
    uint8_t pool; /* the pdev pool it came from */
    uint8_t in_use;
    uint8_t pad;
};
static_assert(sizeof(void *) != 4 || sizeof(data_rx_buf_rec) == 56, "record is 56 bytes");

/* Receive counters of one pdev and statistics index. */
struct data_rx_stats {
    uint32_t no_peer;
    uint32_t stale;
    uint32_t dup;
    uint32_t in_order;
    uint32_t pn_fail;
    uint32_t dropped;
    uint32_t timeouts;
    uint32_t flushed[DATA_RX_FLUSH_REASONS];
};
/* Counters outside the per-index records. */
struct data_rx_glob_stats {
    uint32_t unknown_ta[2]; /* frames of unknown peers: [0] MPDU bit 2 clear, [1] set */
    uint32_t unknown_posts; /* message-45 reports posted */
    uint32_t tid_drops;     /* TID above 10 */
    uint32_t list_expiry[DATA_RX_TIMER_LISTS];
};

/* Sets up the pools and the five timer lists (receive start); lists 0-3
 * take the configured timeouts (ms).  Frees everything a previous
 * attach held. */
void data_rx_reorder_attach(const uint16_t timeouts_ms[4]);

/* The receive frame hook. */
void data_rx_dup_check(wal_pdev *pdev, wal_vdev *vdev, wal_peer *peer, data_rx_desc *desc, uint32_t tid,
                       data_rx_status *status);
uint32_t data_rx_reorder_store(data_rx_peer_state *st, data_rx_reorder_ctx *ctx, uint32_t tid, data_rx_desc *desc,
                               data_rx_status *status);
void data_rx_reorder_flush(data_rx_peer_state *st, data_rx_reorder_ctx *ctx, uint32_t tid, uint32_t reason);
void data_rx_reorder_flush_all(void);
/* The timer of list (0-4). */
void data_rx_pn_timer_hdlr(uint32_t list);
void data_rx_reorder_timeout(uint32_t list_arg, data_rx_reorder_ctx *ctx);
/* 0 accept, non-zero reject. */
uint32_t data_rx_replay_check(const uint8_t *new_pn, const uint8_t *stored_pn, uint32_t cipher, uint32_t key_id,
                              uint32_t direction, uint32_t window_flag, data_rx_peer_state *st, uint32_t tid);
void data_rx_reorder_timeout_set(uint32_t use_defaults, uint16_t value_ms);

/* The TID's context of the peer, or none. */
data_rx_reorder_ctx *data_rx_reorder_ctx_find(const data_rx_peer_state *st, uint32_t tid);
/* The timeout of list (ms). */
uint16_t data_rx_list_timeout(uint32_t list);

/* Counters (tests, dumps). */
const data_rx_stats *data_rx_stats_get(uint32_t pdev_idx, uint32_t idx);
const data_rx_glob_stats *data_rx_glob_stats_get(void);
/* Free contexts and free records of pdev_idx's pool. */
uint32_t data_rx_ctx_free_count(void);
uint32_t data_rx_rec_free_count(uint32_t pdev_idx);
