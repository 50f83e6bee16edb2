/*
 * The control side of a pdev's receive path: the receive control context
 * (wal_rx_ctx), receive suspend and resume on behalf of requester modules,
 * the WAL receive filter flags and the multicast filter, the receive rings
 * that must exist before receive runs, and the "WLAN RT0" handlers of the
 * host's ring set-up, flow-search and classification requests.
 *
 * The pdev attach creates the context (wal_rx_attach) on "WLAN BE" during
 * the host's WMI init; MAC 1 shares MAC 0's.  Everything that changes the
 * MAC's receive state runs on the pdev's owning thread ("WLAN RT0" for
 * MAC 0); ring set-ups that need a "WLAN BE" timer post thread message 65
 * there and meet it at the context's two-party barrier, and a suspend
 * waits for "WLAN BE" to complete the rings' suspend (thread message 66,
 * wal_rx_refill.h).
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "whal/whal_sring.h"

struct wal_pdev;
struct wal_peer;
struct wal_vdev;
struct wal_soc;
struct wal_htt_stats_req;

/* Run-state halves: one pending bit per source ring (first half) and per
 * destination ring (second half); both 0 starts receive, which then reads
 * WAL_RX_RUNNING_SRC / WAL_RX_RUNNING_DST. */
#define WAL_RX_PENDING_SRC 0x000Bu
#define WAL_RX_PENDING_SRC_RING2 0x0004u /* also pending in firmware modes 0 and 3 */
#define WAL_RX_PENDING_DST 0x0001u
#define WAL_RX_RUNNING_SRC 0x0100u
#define WAL_RX_RUNNING_DST 0x0080u

/* Receive status flags (atomic OR/AND only). */
#define WAL_RX_STATUS_SUSPENDED 0x01u
#define WAL_RX_STATUS_TEST 0x08u
#define WAL_RX_STATUS_SUSPENDING 0x10u

/* Recovery-check timer flags. */
#define WAL_RX_RCHK_ARMED 0x1u
#define WAL_RX_RCHK_INIT 0x2u
#define WAL_RX_RCHK_INTERVAL_US 10000u

/* Results of wal_rx_suspend. */
#define WAL_RX_SUSPEND_WRONG_THREAD 0u
#define WAL_RX_SUSPEND_OK 1u
#define WAL_RX_SUSPEND_NOT_RUNNING 2u
#define WAL_RX_SUSPEND_STOP_FAIL 3u
#define WAL_RX_SUSPEND_PHY_OFF_FAIL 7u
#define WAL_RX_SUSPEND_PMAC_BUSY 9u

/* The requester modules this path uses itself, and the one that may
 * suspend again without an error trace. */
#define WAL_RX_MODULE_CHAN_CHANGE 2u
#define WAL_RX_MODULE_RESET 5u
#define WAL_RX_MODULE_RING_SEL 12u

/* Receive filter flags: bit n of the 13 mapped bits stands for
 * wal_rx_filter_mac_bits(1 << n) in the MAC's filter word. */
#define WAL_RX_FILTER_FLAG_BITS 13u
#define WAL_RX_FILTER_VDEV 0x0010u

/* Ring records. */
#define WAL_RX_SRC_RINGS 8u
#define WAL_RX_DST_RINGS 7u
#define WAL_RX_SRC_MON 7u
#define WAL_RX_RING_F_SETUP 0x1u
#define WAL_RX_RING_F_ACTIVE 0x2u
/* Firmware buffer ring (source ring 0). */
#define WAL_RX_BUF_COUNT_DEFAULT 64u
#define WAL_RX_BUF_BYTES 2048u
#define WAL_RX_BUF_RING_ENTRIES 64u
#define WAL_RX_BUF_SCRATCH_BYTES 2032u
/* Descriptor buffers of source ring 3. */
#define WAL_RX_DESC_BUF_BYTES 128u
/* Host ring entries the ring-1 request accepts; the WMI init asks for
 * this many (the host's init resources carry no count for the ring). */
#define WAL_RX_HOST_RING_MAX 64u
#define WAL_RX_HOST_RING1_INIT_ENTRIES WAL_RX_HOST_RING_MAX
#define WAL_RX_HOST_RING1_BUF_BYTES 4032u
#define WAL_RX_HOST_RING1_ENTRY_WORDS 8u
/* Bytes of a destination ring entry. */
#define WAL_RX_DST_ENTRY_BYTES 32u
/* The SRNG register group of MAC 0's status-buffer ring ("FW2RXDMA_STATBUF",
 * source ring 0, the receive DMA its consumer) and the register the
 * firmware publishes its head in. */
#define WAL_RX_STATBUF_GROUP LRING_RX_STATBUF_GROUP
#define WAL_RX_STATBUF_HEAD_REG LRING_RX_STATBUF_HEAD_REG
/* The destination rings' default interrupt batch threshold. */
#define WAL_RX_DST_BATCH_DEFAULT 64u

/* Thread messages. */
#define WAL_RX_RING_TIMER_MSG_ID 65u /* "WLAN BE": a ring's refill timer */
#define WAL_RX_REAP_MSG_ID 66u       /* "WLAN BE": the rings' suspend and resume */
#define WAL_RX_BE_THREAD_ID 2u
#define WAL_RX_RT_THREAD_ID 1u

/* Flow search engine counters and its statistics TLV. */
#define WAL_RX_FSE_STATS_TAG 98u
#define WAL_RX_FSE_STATS_LEN 180u
#define WAL_RX_FSE_STATS_BLOCK 164u
#define WAL_RX_FSE_POLLS 100u
#define WAL_RX_FSE_POLL_US 10u
#define WAL_RX_FSE_OP_SETUP_CODE 9u /* operation kind 1 */
#define WAL_RX_FSE_OP_ADD_CODE 25u  /* operation kind 2 */

struct data_rx_desc;
struct data_rx_status;
/* The receive frame hook: (pdev, vdev, peer, descriptor, TID, status). */
typedef void (*wal_rx_frame_hook_t)(wal_pdev *pdev, wal_vdev *vdev, struct wal_peer *peer, data_rx_desc *desc,
                                    uint32_t tid, data_rx_status *status);

/* One source ring record. */
struct wal_rx_src_ring {
    struct wal_rx_ctx *owner;
    void *pending_head;
    void *ring_mem;   /* size x 8 bytes */
    whal_sring sring; /* the ring over ring_mem: firmware producer */
    uint16_t ring_sz; /* entries, a power of two */
    uint16_t buf_sz;
    uint8_t entry_sz;
    uint8_t index;
    uint8_t state;     /* WAL_RX_RING_F_* */
    uint8_t deferred;  /* a refill the timer defers */
    uint32_t opt_word; /* the caller's option word */
    cmnos_timer refill_timer;
    uint8_t timer_flags; /* bit 0 armed, bit 1 initialised */
    uint16_t counters[2];
    uint32_t thresh[2]; /* interrupt thresholds of the last reprogram */
    uint32_t arm_count;
    uint32_t arm_ms;
};

/* One destination ring record. */
struct wal_rx_dst_ring {
    struct wal_rx_ctx *owner;
    uint16_t kind; /* ring index in bits 0-3 */
    uint16_t ring_sz;
    void *ring_mem; /* size x 32 bytes */
    whal_sring sring; /* the ring over ring_mem: firmware consumer */
    uint32_t *status_word;
    uint32_t batch_thresh;
    uint32_t timer_thresh;
    uint8_t state;
    cmnos_timer refill_timer;
    uint8_t timer_flags;
    uint32_t arm_count;
};

/* The receive control context of a pdev. */
struct wal_rx_ctx {
    wal_pdev *pdev; /* the recovery argument */
    uint16_t run_state[2];
    uint32_t status_flags; /* WAL_RX_STATUS_* */
    uint32_t suspend_module_mask;
    /* Bit n is set while module n holds a suspend it made before receive
     * ran: only the PHY's settings were stopped for it, and they start
     * again once no such holder is left. */
    uint32_t idle_hold_mask;
    uint32_t rchk_flags; /* WAL_RX_RCHK_* */
    cmnos_timer rchk_timer;
    uint16_t rchk_enable;
    uint8_t rchk_due;
    uint32_t mac_rx_counters[2];
    uint32_t rx_filter_flags;
    uint16_t rx_ba_count;
    uint16_t rx_ba_max;
    uint16_t rx_param; /* 5 at attach */
    uint16_t rchk_thresh[2]; /* two recovery thresholds (unit-test command 18) */
    uint32_t last_stats_ms;
    /* Counters of the soc statistics block. */
    uint32_t stop_attempts;
    uint32_t stop_failures;
    uint32_t resumes;
    /* Tick stamps of the last stop (start, end) and start (start, end). */
    uint64_t stop_ts[2];
    uint64_t start_ts[2];
    /* Rings. */
    wal_rx_src_ring src[WAL_RX_SRC_RINGS];
    wal_rx_dst_ring dst[WAL_RX_DST_RINGS];
    /* The firmware buffer ring (source ring 0). */
    uint8_t buf_count;       /* buffers */
    uint8_t buf_entries;     /* ring entries per buffer */
    uint8_t buf_alloc_count; /* buffers the block holds */
    uint16_t buf_posted;     /* entries posted at the last set-up */
    uint32_t *buf_desc;  /* 8 bytes per buffer: {next, address} */
    uint8_t *buf_block;  /* (count + 1) x 2048 bytes */
    uint32_t *buf_free_head;
    uint8_t *buf_scratch; /* WAL_RX_BUF_SCRATCH_BYTES */
    /* Source ring 3's 128-byte buffers. */
    uint8_t *desc_block; /* aligned to 128 bytes */
    uint32_t desc_count;
    uint32_t desc_alloc_count;
    /* Host ring 1. */
    uint16_t host_ring_max[2];
    uint8_t *host_ring_tbl; /* 8 bytes per entry */
    /* Words the ring selection keeps: ring type 2's and ring type 4's. */
    uint32_t ring2_word;
    uint32_t ring4_words[5];
    uint32_t ring4_index;
    /* The "WLAN RT0" / "WLAN BE" meeting of ring set-ups and suspends. */
    cmnos_barrier barrier;
    /* The ring set-up handed to "WLAN BE" and not yet taken there: 1 while
     * it is in flight (atomic), with its record and kind. */
    uint32_t handover;
    void *handover_rec;
    uint32_t handover_kind;
    kora_mutex_t mutex;
    /* Flow search engine counters: set-up, enable, disable, operation, and
     * per operation kind (1-4) and time-outs. */
    uint32_t fse_cnt[4];
    uint32_t fse_kind_cnt[5];
    uint32_t fse_timeouts;
    uint8_t fse_block[WAL_RX_FSE_STATS_BLOCK];
    /* The receive status (wal_rx_status.h). */
    struct wal_rx_status_ctx *status;
    /* The MAC refill ring contexts of the pdevs that share this context,
     * by MAC id (wal_rx_refill.h). */
    struct wal_rx_refill_ctx *refill[2];
    /* The receive frame hook (the duplicate check) and its argument. */
    wal_rx_frame_hook_t frame_hook;
    void *frame_hook_arg;
};

/* ---- receive control -------------------------------------------------------------- */

/* The MAC filter bits that the flag bits 0-12 of flags stand for (higher
 * flag bits map to nothing). */
uint32_t wal_rx_filter_mac_bits(uint32_t flags);
/* Set or clear filter flags: the MAC filter is rewritten with their bits
 * set or cleared and the flags are kept in rx_filter_flags. */
void wal_rx_filter_set(wal_pdev *pdev, uint32_t flags);
void wal_rx_filter_clear(wal_pdev *pdev, uint32_t flags);
/* Flag 0x0010 with its receive-mode side effects (vdev up, vdev stop). */
void wal_rx_vdev_filter_on(wal_pdev *pdev);
void wal_rx_vdev_filter_off(wal_pdev *pdev);
/* Multicast filter: all ones, whatever the up-vdev count. */
void wal_rx_mcast_filter_open(wal_vdev *vdev);
/* PHY on after a PHY power-down: restarts the PCU without touching the
 * run state or the module mask.  Returns the post-start profile's result. */
int32_t wal_rx_phy_on(wal_pdev *pdev, uint32_t module);

/* Stores the two words of the MAC's receive configuration that the
 * management receive path reads (the WHAL's per-MAC receive state). */
void wal_rx_mac_cfg_set(wal_pdev *pdev, uint32_t value1, uint32_t value2);

/* True on a thread of the WLAN thread table (whose timer list the
 * receive control arms its timers on); false on a foreign thread. */
bool wal_rx_on_table_thread(void);
/* Installs the receive duplicate check (data_rx_dup_check) as every
 * pdev's frame hook, with arg, over freshly set-up reorder pools and
 * timer lists (timeouts DATA_RX_TIMEOUT_DEFAULT_MS). */
void wal_rx_dup_check_hook_set(void *arg);
/* Hands a received 802.11 data frame (len bytes, the chain RSSIs in
 * status) to the pdev's frame hook: its sequence number, TID (QoS data),
 * group bit and, for a protected frame, its CCMP/GCMP or TKIP packet
 * number and key id.  Frames of another type, shorter than their header
 * or without a hook are not handed on.  Returns 0 when the frame was not
 * handed on, WAL_RX_HOOK_REPEAT when the hook found it a repeat of a frame
 * already received, by its sequence number or its packet number (the
 * caller drops it), else 1. */
#define WAL_RX_HOOK_REPEAT 2u
uint32_t wal_rx_frame_hook_run(wal_pdev *pdev, wal_vdev *vdev, struct wal_peer *peer, const uint8_t *frame,
                               uint32_t len);
/* The context of a pdev (null before the attach). */
wal_rx_ctx *wal_rx_ctx_of(wal_pdev *pdev);
/* 1 when receive runs (run state 0x0100/0x0080). */
uint32_t wal_rx_is_running(const wal_rx_ctx *rx);

/* ---- ring set-up ---------------------------------------------------------------------- */

/* Allocates and initialises the pdev's context; null when it cannot be
 * allocated (the pdev has no receive). */
wal_rx_ctx *wal_rx_attach(wal_pdev *pdev);
void wal_rx_state_init(wal_rx_ctx *rx);
/* The firmware buffer ring with count buffers (0: the last count). */
void wal_rx_buf_ring_setup(wal_pdev *pdev, uint32_t count, uint32_t reuse);
/* Source ring 3 with count 128-byte buffers. */
void wal_rx_desc_ring_setup(wal_pdev *pdev, uint32_t count, uint32_t reuse);
/* Interrupt thresholds of a ring set-up: bit 0 of word0 valid, the
 * threshold fields in word0 >> 1 and thresh16. */
struct wal_rx_ring_cfg {
    uint32_t word0;
    uint16_t thresh16[2];
};
/* Source ring index (0-7) with buf_sz-byte buffers; the record, or null
 * for an index out of range.  A second set-up of a set-up ring only takes
 * new thresholds (cfg word0 bit 0). */
wal_rx_src_ring *wal_rx_src_ring_setup(wal_pdev *pdev, uint32_t index, uint32_t buf_sz, uint32_t entry_words,
                                       uint32_t opt_word, const wal_rx_ring_cfg *cfg, uint32_t max_entries);
/* The request form of the host and the WMI init: ring 1 also sets up
 * source ring 3 and destination ring 0 to match.  Returns 0, or 1 for a
 * ring index out of range. */
uint32_t wal_rx_src_ring_req(wal_pdev *pdev, uint32_t index, uint32_t buf_sz, uint32_t entry_words,
                             const wal_rx_ring_cfg *cfg, uint32_t max_entries);
/* Destination ring index (0-6); 0, or 1 for an index out of range. */
uint32_t wal_rx_dest_ring_setup(wal_pdev *pdev, uint32_t index, const wal_rx_ring_cfg *cfg, uint32_t entries);
/* Starts receive when no ring is pending. */
void wal_rx_start_if_ready(wal_pdev *pdev);

/* "WLAN RT0" handlers (data form) of the HTT layer's requests. */
void wal_rx_ring_sel_cfg_hdlr(void *arg, void *payload, uint16_t len);
void wal_rx_fse_msg_hdlr(void *arg, void *payload, uint16_t len);
void wal_rx_3tuple_msg_hdlr(void *arg, void *payload, uint16_t len);
void wal_rx_pdev_flags_msg_hdlr(void *arg, void *payload, uint16_t len);
void wal_rx_soc_flags_msg_hdlr(void *arg, void *payload, uint16_t len);
void wal_rx_msi_msg_hdlr(void *arg, void *payload, uint16_t len);
/* "WLAN BE" handler of thread message 65 (call form: p2 the record kind,
 * 0 source 1 destination 2 link object, p1 the record). */
void wal_rx_ring_timer_req_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Installs the handlers above (soc attach, once per image). */
void wal_rx_msg_handlers_init(void);

/* The flow search statistics TLV (tag 98, 180 bytes: the set-up, enable,
 * disable and operation counters and the 164-byte block) for the host's
 * statistics request, which it commits with status 0, or 2 when there is
 * no room; a reset request clears the counters instead.  0 written (or
 * cleared), 2 no room. */
uint32_t wal_rx_fse_stats_put(wal_pdev *pdev, wal_htt_stats_req *req);
void wal_rx_fse_stats_reset(wal_pdev *pdev);

/* ---- the registers the flow search and the classification write ------------------- */

/* Offsets in the MAC's register window (whal_dev regs). */
#define WAL_RX_FSE_BASE_LO_OFS 0x1E000u
#define WAL_RX_FSE_BASE_HI_OFS 0x1E004u
#define WAL_RX_FSE_SIZE_OFS 0x1E008u
#define WAL_RX_FSE_KEY_OFS 0x1E00Cu /* 10 hash key words */
#define WAL_RX_FSE_LIMIT_OFS 0x1E034u
#define WAL_RX_FSE_OP_TUPLE_OFS 0x1E040u  /* 10 tuple words */
#define WAL_RX_FSE_OP_CMD_OFS 0x1E068u    /* bits 0-6 code, bit 8 start */
#define WAL_RX_FSE_OP_STATUS_OFS 0x1E06Cu /* bit 0 done */
#define WAL_RX_FSE_OP_START 0x100u
#define WAL_RX_FSE_OP_DONE 0x1u
#define WAL_RX_MAC_CTRL_OFS 0x1E070u /* bit 0 FSE enable, bit 13 cache bypass */
#define WAL_RX_MAC_CTRL_FSE_EN 0x1u
#define WAL_RX_MAC_CTRL_BYPASS 0x2000u
#define WAL_RX_FLOW_CLASS_OFS 0x1E074u
#define WAL_RX_CLASS_CTRL_OFS 0x1E078u
#define WAL_RX_RX_CFG_OFS 0x1E07Cu

/* ---- the receive path's side (wal_rx.cpp) ------------------------------------------- */

/* Start of source ring 2 on "WLAN BE"; meets the ring set-up when meet. */
void wal_rx_ring2_start(wal_rx_src_ring *ring, uint32_t meet);
/* The receive recovery-check timer's handler (argument: the pdev). */
void wal_rx_recovery_sfm_check(cmnos_timer *timer, uint32_t arg);
/* Refill timer handler of a receive ring (argument: the pdev). */
void wal_rx_ring_cb_reset(cmnos_timer *timer, uint32_t arg);

/* ---- receive block-ack sessions ------------------------------------------------------ */

/* Receive reorder sessions a pdev holds at most (its rx_ba_max). */
#define WAL_RX_BA_SESSIONS_MAX 256u
/* The peer event of a receive block-ack session's set-up and end, and its
 * record: the event value, then {add, TID, starting sequence, window}. */
#define WAL_RX_BA_PEER_EVENT 0x200u
#define WAL_RX_BA_NOTIFY_FULL 2u
struct wal_rx_ba_notify_evt {
    uint64_t event;
    uint32_t add;
    uint32_t tid;
    uint16_t ssn;
    uint16_t win;
};
static_assert(sizeof(wal_rx_ba_notify_evt) == 20, "the size of peer event 0x200");
/* Counts a receive block-ack session of the peer's TID on the peer's
 * pdev (add 1: one more, refused with 2 when rx_ba_count is at rx_ba_max;
 * add 0: one fewer, never below 0), logs it and tells the peer's event
 * registrations (event 0x200).  0 done, 2 refused (no event). */
uint32_t wal_rx_ba_setup_notify(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t win, uint32_t add);
/* Sets up the receive reorder state of a peer's TID for a block-ack
 * session (starting sequence ssn, window win): 0 done (also for a TID
 * that already had one, which keeps its count), 1 no session left on the
 * peer's pdev or no peer.  The state kept is the session itself: which
 * TIDs of which peer hold one, and their starting sequence and window;
 * a new session is counted and announced by wal_rx_ba_setup_notify. */
uint32_t wal_rx_ba_reorder_setup(wal_peer *peer, uint32_t tid, uint32_t ssn, uint32_t win);
/* Takes it down again (setup flag 0, starting sequence 0, window 1) and
 * announces its end: 0 done, 1 the TID had none. */
uint32_t wal_rx_ba_reorder_teardown(wal_peer *peer, uint32_t tid);
/* The window of the TID's session (0 without one) and the sessions in
 * use on a pdev (its rx_ba_count; 0 without receive context). */
uint32_t wal_rx_ba_reorder_window(const wal_peer *peer, uint32_t tid);
uint32_t wal_rx_ba_sessions_used(const wal_pdev *pdev);
