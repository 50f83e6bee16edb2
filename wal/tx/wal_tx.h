/*
 * The WAL transmit path as the WLAN threads call it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "chips/int/regs.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"

/* The transmit interrupt handler; returns a thread-loop result code. */
uint32_t isr_hdlr(void *arg);
/* "WLAN TAC0" signals 3-19 (argument: the position's tx_seq_sig_arg,
 * wal_tx_seq.h): turns the queued schedule commands of a queue position
 * into transmit sequences; 0 when the ring is empty or the work is
 * deferred, 2 when work is left. */
uint32_t wal_tx_tac_txq_sig_hdlr(void *arg);
/* The TQM layer's transmit-abort step: processes TQM status ring 1
 * completely; *out (a uint32_t, when given) takes the entries processed.
 * Returns 0. */
int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out);

/* The service-class address-search indication of a peer event (kind 4;
 * sawf_htt.cpp): the record is the peer-event record posted to
 * "WLAN_HIF" (bytes 0-1 peer id, 2-3 the first AST index, 4 vdev id, 5
 * bit 0 the record carries AST indexes, 6-11 the MAC address, 12-15 the
 * second AST index). */
void sawf_htt_send_ast_ind(const uint8_t *record);
/* How many address-search indications were asked for. */
uint32_t sawf_htt_ast_ind_count(void);

/* ---- start-up ------------------------------------------------------------------ */

/* The local-frame context (wal_local_frames.h): the WMI completion
 * callback of host management frames and the local-frame counters.
 * Created once, before any WLAN thread runs; a later call keeps it. */
struct wal_local_frames;
void wal_local_frames_init(void);
/* Null before wal_local_frames_init. */
wal_local_frames *wal_local_frames_get(void);

/* The management buffer pools: wlan_buf_init and wlan_buf_ctx_get are in
 * wlan_buf_internal.h. */

/* ---- service classes --------------------------------------------------------------- */

#define WAL_SAWF_SVC_CLASS_RECS 255u

/* One service class of the soc-wide table, indexed by class id (40 bytes). */
struct wal_sawf_svc_class {
    uint8_t configured;
    uint8_t pad0[3];
    uint32_t min_thruput_kbps;
    uint32_t max_thruput_kbps;
    uint32_t burst_size_bytes;
    uint32_t msdu_loss_rate_ppm;
    uint16_t svc_interval_ms;
    uint16_t delay_bound_ms;
    uint16_t time_to_live_ms;
    uint16_t priority;
    uint16_t tid;
    uint16_t svc_class_id;
    uint16_t codel;               /* bits 0-1 enabled, bits 2-15 latency target ms */
    uint16_t codel_interval_ms;
    uint8_t disabled_sched_modes; /* low 4 bits */
    uint8_t pad1[3];
};
static_assert(sizeof(wal_sawf_svc_class) == 40, "service-class record is 40 bytes");

typedef bool (*wal_sawf_svc_class_id_valid_fn)(uint32_t id);
/* (delay bound ms, sw_peer_id) -> non-zero when the class makes the peer
 * low-latency. */
typedef uint32_t (*wal_sawf_ll_hook_fn)(uint32_t delay_bound_ms, uint32_t sw_peer_id);

/* The transmit path's service-class context: the table and the check that
 * the configuration layer installs for ids the host may name. */
struct wal_sawf_ctx {
    wal_sawf_svc_class *svc_class;      /* WAL_SAWF_SVC_CLASS_RECS records */
    kora_mutex_t lock;
    wal_sawf_svc_class_id_valid_fn id_valid;  /* null until installed */
    wal_sawf_ll_hook_fn ll_hook;              /* null: only TIDs 6 and 7 are low-latency */
};
/* Creates the table once per image (sawf_init): records 1 to 253 carry
 * their id, record 254 keeps 0. */
void wal_htt_stats_init(void);
/* The context (its table null before wal_htt_stats_init). */
wal_sawf_ctx *wal_sawf_ctx_get(void);

/* ---- soc and pdev attach ------------------------------------------------------ */

struct wal_soc;
struct wal_pdev;

/* The service-class table (sawf_init): a second call keeps the first. */
void wal_tx_svc_class_table_init(void);
/* Transmit-path soc init with a 16-bit configuration field. */
void wal_tx_soc_init(wal_soc *soc, uint16_t cfg);
/* The seven per-soc inits of the interrupt set-up (transmit part). */
void wal_tx_soc_intr_init(wal_soc *soc);
/* The transmit path's soc context. */
void *wal_tx_soc_ctx_create(wal_soc *soc);
/* Soc inits that need the peer count. */
void wal_tx_soc_peer_init(wal_soc *soc, uint32_t max_peers, uint8_t cfg_byte);
/* The per-MAC transmit context of a pdev. */
void *wal_tx_pdev_attach(wal_pdev *pdev, uint32_t cfg_word);

/* Stops the pdev's transmission for a requester module: waits (bounded by
 * the hardware abort's time-out) for a completion since the last resume,
 * for a transmit step in progress and for the completion side's
 * acknowledgement, then aborts every hardware queue.  1 when the hardware
 * abort completed; 0 when it or one of the waits timed out ("TX_ABORT
 * FAILED 0x%x", abort-failed bit set).  A pdev without transmit context
 * has nothing to stop: 1. */
uint32_t wal_tx_abort(wal_pdev *pdev, uint32_t module);
/* wal_tx_abort_resume without the no-wait flag; 1. */
uint32_t wal_tx_resume(wal_pdev *pdev, uint32_t module);
/* Lets the pdev transmit again (no_wait non-zero: without waiting for the
 * completion interrupt; requester module): re-initialises every hardware
 * queue of the queue table and turns the transmit interrupts and enables
 * back on; each wait is bounded by the hardware abort's time-out.  1. */
uint32_t wal_tx_abort_resume(wal_pdev *pdev, uint32_t no_wait, uint32_t module);
/* The bodies of the two (wal_tx_control.cpp), which wal_tx_abort and
 * wal_tx_abort_resume (wal_tx_abort_call.cpp) run. */
uint32_t wal_tx_abort_run(wal_pdev *pdev, uint32_t module);
uint32_t wal_tx_abort_resume_run(wal_pdev *pdev, uint32_t no_wait, uint32_t module);
/* The transmit path's own stall check, handed the data-stall monitor's
 * quiet ticks: counts them per MAC; the transmit path keeps no stall
 * verdict of its own here. */
void wal_tx_stall_check(wal_pdev *pdev);
uint32_t wal_tx_stall_check_count(uint32_t mac_id);

/* ---- pdev attach: the per-MAC transmit context ------------------------------------ */

/* Limits of the transmit context, written by the pdev attach. */
struct wal_tx_ctx_limits {
    uint16_t max_a;          /* 32 */
    uint16_t max_b;          /* 8 */
    uint32_t vdev_tids;      /* num_tids less max_peers */
    uint32_t peer_tids;      /* the rest of num_tids */
    uint16_t four;           /* 4 */
    uint16_t zero[3];
    uint16_t cfg_h[4];       /* four configuration halfwords */
    uint16_t marker[2];      /* 0xFFFF each */
};

/* One slot of the PDG notification table. */
#define WAL_TX_PDG_SLOTS 8u
#define WAL_TX_PDG_SLOT_FREE 0xFFu
struct wal_tx_pdg_slot {
    uint16_t value;          /* WAL_TX_PDG_SLOT_FREE: free */
    uint16_t refcnt;         /* peers holding the slot */
    uint8_t flags;           /* bit 0: in use */
    uint8_t pad;
    uint16_t last;
};
#define WAL_TX_PDG_IN_USE 0x1u

/* The hardware queue table: transmit-queue position p (0-3 the access
 * categories BK, BE, VI, VO; 8-11 their uplink-response queues) holds the
 * hardware queue set up for it, WAL_TX_HWQ_NONE while none; the inverse
 * map and the mask of the hardware queues taken sit beside it. */
#define WAL_TX_HWQ_POSITIONS 17u
#define WAL_TX_HWQS 21u
#define WAL_TX_HWQ_NONE 0xFFu
struct wal_tx_hwq_table {
    uint8_t hwq[WAL_TX_HWQ_POSITIONS];
    uint8_t pos_of[WAL_TX_HWQS];
    uint16_t pad;
    uint32_t mask;
};

/* The transmit buffer pools of a pdev, indexed by buffer id: a pool of
 * 64-byte local frame descriptors and a pool of 20-byte companion elements
 * (ids 0 and 1 share one, as do 3 and 8).  Ids without a pool hold null.
 * counts[] is the pool table's eight counts; align[] holds 64 for each
 * descriptor pool created aligned to its element size. */
#define WAL_TX_BUFFER_IDS 16u
#define WAL_TX_LFRAME_DESC_BYTES 64u
#define WAL_TX_LFRAME_COMP_BYTES 20u
struct pool_mgr_pool;
struct wal_tx_pool_tbl {
    pool_mgr_pool *desc[WAL_TX_BUFFER_IDS];
    pool_mgr_pool *comp[WAL_TX_BUFFER_IDS];
    uint32_t counts[8];
    uint16_t align[WAL_TX_BUFFER_IDS];
};

/* A hardware transmit queue of the pdev (one record per MAC queue 0-20,
 * in the transmit context).  tx_send_hwqs_init lays every record out
 * unused; wal_hwsch_txq_setup gives a queue its position and defaults.
 * The transmit completion (wal_tx_compl.h) keeps the TIDs queued on it,
 * its flags, stamps, PPDU count and per-code counts; the pause fields
 * (queue flags bits 0 and 15, the tidq list) change under the queue's
 * mutex, the flags word also by atomic read-modify-write. */
#define TX_SEND_CODES 18u /* completion codes counted per code */
#define TX_HWQ_TXQID_BEACON 5
#define TX_HWQ_TXQID_PAPRD 7
/* queue flags */
#define TX_HWQ_F_PAUSE_PENDING 0x0001u
#define TX_HWQ_F_STAMP_REQ 0x0100u
#define TX_HWQ_F_STAMP_SHIFT 12
#define TX_HWQ_F_STAMP_MASK 0x7000u
#define TX_HWQ_F_PAUSED 0x8000u
struct wal_tx_pdev_ctx;
struct tx_send_tidq;
struct seq_ctrl;
struct ring_if;
/* A pool slot's record on a queue (16 bytes): the schedule id it serves,
 * the command-ring head recorded at its kick, its owner and its
 * multi-link start state (1 and 3 trigger, 2, 4 and 5 wait for the
 * partner link). */
struct wal_txq_slot {
    int16_t sched_id;
    uint8_t ring_head;
    uint8_t link;
    uint32_t owner;
    uint32_t mlo_state;
    uint32_t in_use;
};
static_assert(sizeof(wal_txq_slot) == 16, "a slot record is 16 bytes");
#define WAL_TX_SEQ_POOL_ELEMS 4u /* sequences per queue, one per sub-ring */
#define WAL_TX_RELEASED_IDS 16u  /* released PPDU ids a queue remembers */
#define WAL_TX_RELEASED_NONE 0xFFFFFFFFu
#define WAL_TX_SEQ_AC_COUNTERS 8u
/* queue flags of the sequences (qflags) */
#define TX_HWQ_F_REFUSE_CMDS TX_HWQ_F_PAUSE_PENDING
#define TX_HWQ_F_DEFER_MARK TX_HWQ_F_STAMP_REQ
#define TX_HWQ_F_DEFER_CNT_SHIFT 9
#define TX_HWQ_F_DEFER_CNT_MASK 0x0E00u
struct tx_send_hwq {
    wal_tx_pdev_ctx *owner;   /* the transmit context holding it (owner->pdev: the pdev) */
    int8_t txqid;             /* its queue-table position, -1 while unused */
    uint8_t hwq_num;          /* the MAC queue (its index in the context) */
    volatile uint16_t qflags; /* TX_HWQ_F_* */
    uint16_t txop;            /* TXOP limit in µs, 0xFFFF none */
    uint16_t dflt;            /* the position's 16-bit default */
    uint32_t kind_flags;      /* the queue kind it was set up with */
    uint32_t pause_word;
    uint8_t flush_byte; /* resume with command 9 */
    uint8_t aifs;       /* the AIFS last programmed */
    uint8_t pad[2];
    uint64_t ts_us; /* time of the last stamp */
    tx_send_tidq *tidq_head;
    tx_send_tidq **tidq_tail;
    uint32_t ppdu_count;   /* PPDUs queued: posted */
    uint32_t ppdu_pending; /* PPDUs queued: pending completion */
    kora_mutex_t mutex;
    kora_mutex_t seq_lock;
    uint32_t code_cnt[TX_SEND_CODES]; /* completions per code */
    uint32_t sched_complete;          /* schedule commands reported */
    uint32_t last_sched_cmd;
    uint32_t last_sched_flags;
    /* ---- transmit sequences (wal_tx_seq.h); the queue type is txqid ---- */
    volatile uint32_t ac_pending[WAL_TX_SEQ_AC_COUNTERS]; /* PPDUs pending per AC counter */
    uint8_t outstanding_seqs;                             /* sequences built and not completed */
    uint8_t per_slot_rings;                               /* each pool slot has its own command ring */
    uint8_t early_post;                                   /* sequences may be prepared behind a running one */
    uint8_t pool_used;                                    /* bit s: pool element s taken */
    seq_ctrl *pool;                                       /* WAL_TX_SEQ_POOL_ELEMS elements, or none */
    seq_ctrl *seq_head;                                   /* the queue's sequence list */
    seq_ctrl **seq_tail;
    seq_ctrl *cur_seq; /* the sequence last posted */
    seq_ctrl *parked;  /* a completed sequence kept for reuse */
    /* PPDU ids (schedule id bits 0-23) of PPDUs the hardware still held
     * when the release of every pending sequence took them back: their
     * statuses come later and name no PPDU (wal_tx_seq_release_all). */
    uint32_t released_ids[WAL_TX_RELEASED_IDS];
    uint8_t released_next; /* the slot the next id takes */
    uint8_t pad_released[3];
    wal_txq_slot slots[WAL_TX_SEQ_POOL_ELEMS];
    ring_if *cmd_ring;                                         /* the schedule-command ring of its position */
    volatile uint32_t num_queued_ppdus[WAL_TX_SEQ_POOL_ELEMS]; /* PPDUs in the hardware queue per sub-ring */
    uint32_t last_post_ms[WAL_TX_SEQ_POOL_ELEMS];
    volatile uint32_t slot_inuse_mask;
    uint16_t hw_opts; /* queue options of the queue push */
    uint8_t aggr;     /* its PPDUs count as aggregate traffic */
    uint8_t pad_seq;
    uint64_t last_service_us;
    uint64_t defer_us;
    /* ---- the PPDU post (wal_tx_send_ppdu.h) ---- */
    uint32_t last_schedule_id;
    uint32_t cw_last_ms; /* the last contention-window adaptation */
    uint32_t cw_load;    /* load count, kept outside the post */
    uint16_t cw_min, cw_max;
    uint16_t cw_share[4]; /* cw_min on, off, cw_max on, off (ms of the window) */
};
/* The names the transmit sequences use for the two records. */
typedef tx_send_hwq wal_txq;

/* One (start, end) debug time window. */
struct wal_tx_dbg_window {
    uint64_t start;
    uint64_t end;
};

#define WAL_TX_SEMS 8u
#define WAL_TX_SEM_RESUME 0u /* the one that starts at 1 */
#define WAL_TX_SEM_ABORT 1u
#define WAL_TX_SEM_DRAIN 2u
#define WAL_TX_SEM_IDLE 3u /* the idle-wait semaphore */
#define WAL_TX_SEM_REQ 4u  /* wal_tx_ctrl_msg_send's request */
/* The anchor-link migration's rendezvous: step-done and may-continue. */
#define WAL_TX_SEM_ANCHOR_DONE 5u
#define WAL_TX_SEM_ANCHOR_CONT 6u
#define WAL_TX_MU_EDCA_TIMERS 4u
#define WAL_TX_RING_PAUSE_TIMERS 3u
#define WAL_TX_OWN_POOLS 3u
#define WAL_TX_POOL_QBUF 0u  /* TID queue buffers (64 bytes) */
#define WAL_TX_POOL_SWQ 1u   /* software queue records (32 bytes) */
#define WAL_TX_POOL_MSDUQ 2u /* MSDU-queue descriptors (88 bytes) */
#define WAL_TX_DBG_EVENTS 6u
#define WAL_TX_DBG_WINDOWS 5u

struct wal_tx_omi_ctx;
struct pool_mgr_set;

/* The WMM parameters of one access category as the host sets them (28
 * bytes; txop_limit in units of 32 microseconds; type 0 the legacy set,
 * 1 the MU-EDCA set). */
struct wal_wmm_params {
    uint32_t cw_min;
    uint32_t cw_max;
    uint32_t aifs;
    uint32_t txop_limit;
    uint32_t acm;
    uint32_t no_ack;
    uint32_t type;
};
static_assert(sizeof(wal_wmm_params) == 28, "a WMM record is 28 bytes");

/* The pdev's WMM parameter block: the legacy records of the four access
 * categories (their acm and no-ack words also as bytes), the MU-EDCA
 * count-down state per category, and the categories whose switch back to
 * the legacy set waits for the MAC to become active. */
#define WAL_TX_ACS 4u
struct wal_wmm_param_block {
    kora_mutex_t lock;
    uint8_t host_bytes[WAL_TX_ACS][2];
    wal_wmm_params legacy[WAL_TX_ACS];
    uint8_t timer_running[WAL_TX_ACS];
    uint8_t mu_edca_count[WAL_TX_ACS];
    uint8_t update_wmm_param_ac_bmap;
    uint8_t mu_edca_timer[WAL_TX_ACS];
    uint8_t pad[3];
};
/* Second flags word of the transmit context. */
#define WAL_TX_F2_RESUMED (1u << 1)
#define WAL_TX_F2_ABORT_ISSUED (1u << 2)

/* The per-MAC transmit context (tx_send_attach). */
struct tx_send_compl_ctx;
/* A hardware queue's time limits (µs) of the transmit controls: the PPDU
 * duration limit and its companion with their defaults, the burst limit,
 * and what was last programmed into the MAC. */
struct wal_tx_hwq_lim {
    uint16_t ppdu_dur;
    uint16_t ppdu_dur_dflt;
    uint16_t comp;
    uint16_t comp_dflt;
    uint16_t burst;
    uint16_t applied_dur;
    uint16_t applied_burst;
    uint16_t applied_comp;
};
#define WAL_TX_PPDU_DUR_DFLT_US 5484u /* the longest HE PPDU */

struct wal_tx_pdev_ctx {
    wal_tx_ctx_limits lim;
    wal_tx_pdg_slot pdg[WAL_TX_PDG_SLOTS];
    wal_tx_hwq_table hwq;
    wal_tx_pool_tbl pools;
    uint32_t compl_seen;     /* 1 from the attach */
    uint32_t hwq_setup_fail; /* positions whose queue could not be set up */
    tx_send_compl_ctx *compl_ctx; /* the completion half (wal_tx_compl.h) */
    /* ---- attach (wal_tx_control.cpp) ---- */
    wal_pdev *pdev;
    void *per_mac; /* the per-MAC record */
    tx_send_hwq hwqs[WAL_TX_HWQS];
    uint8_t *hwq_desc_mem; /* the hardware queue descriptors */
    uint32_t hwq_desc_bytes;
    pool_mgr_set *own_pool[WAL_TX_OWN_POOLS];
    kora_sem_t sem[WAL_TX_SEMS]; /* WAL_TX_SEM_* */
    cmnos_timer mu_edca_timer[WAL_TX_MU_EDCA_TIMERS];
    cmnos_timer ul_trig_timer;
    cmnos_timer ring_pause_timer[WAL_TX_RING_PAUSE_TIMERS];
    cmnos_timer dev_reset_timer;
    uint32_t reset_mode; /* the deferred device reset's mode */
    uint32_t reset_retries;
    uint32_t ps_queue_mask; /* queues with power-save handling */
    uint8_t state;          /* the context's state byte */
    uint8_t ctrl_cfg;       /* the transmit-control configuration byte */
    uint8_t ctrl_enable;    /* the transmit-control enable byte */
    uint8_t suspended;      /* transmission suspended (management TIDs 18, 19, 21, 22 refused) */
    uint8_t rate_6g_opt;    /* 6 GHz: a given rate without preamble takes the PHY mode's */
    uint8_t pad_opt[3];
    /* Shared with the completion (wal_tx_compl.h) and changed atomically. */
    volatile uint32_t pause_state; /* bit 3: a ring pause was started */
    volatile uint32_t outstanding; /* schedule commands handed to the hardware and not completed */
    uint16_t freq;                 /* MHz, for the first transmit-control limit */
    uint16_t pad_freq;
    uint32_t tx_limit[2]; /* the transmit-control time limits (µs) */
    kora_mutex_t tx_lock;
    kora_mutex_t tx_lock2;
    /* Debug time windows (tx_send_dbg_time_window). */
    uint64_t dbg_last_ts;
    uint64_t dbg_evt[WAL_TX_DBG_EVENTS];
    wal_tx_dbg_window dbg_win[WAL_TX_DBG_WINDOWS];
    wal_tx_omi_ctx *omi;
    pool_mgr_set *ctrl_pool116;
    pool_mgr_set *ctrl_pool36;
    kora_mutex_t ctrl_lock;
    /* The scheduler's ring context of each queue position, over the
     * schedule-command rings (its pdev attach, sched_algo_cmd.h). */
    struct sched_ring_ctxt *sched_ring_ctxt;
    /* ---- transmit sequences (wal_tx_seq.h); the flags word of the
     * sequences is the completion context's (TX_CTX_F_*) ---- */
    struct tx_seq_pdev *seq;
    /* ---- transmit control (wal_tx_control.cpp) ---- */
    volatile uint32_t flags2; /* WAL_TX_F2_*, atomic */
    volatile uint32_t abort_count;
    uint8_t abort_failed;  /* bit 1: the last hardware abort timed out */
    uint8_t tx_mode_state; /* 1: short abort time-out, 3: abort reason 33 */
    uint8_t abort_hold;    /* the abort holds the rings (no completion reruns them) */
    uint8_t ready;         /* the second state byte: bit 0 ready */
    uint32_t abort_start_ms, abort_end_ms, resume_ms;
    uint32_t resume_drains;  /* resumes that had the completion ring drained first */
    kora_mutex_t abort_lock; /* the abort-issued transition */
    wal_wmm_param_block wmm;
    struct wal_vdev *ul_resp_vdev; /* the uplink-response vdev, or null */
    uint8_t ul_mu_enable;
    uint8_t ul_trig_q; /* the uplink trigger queue, 0xFF none */
    uint8_t pad_ctrl[2];
    /* ---- transmit-control limits (wal_tx_control.cpp) ---- */
    wal_tx_hwq_lim qlim[WAL_TX_HWQS];
    uint16_t ac_override[4]; /* per access category, channel flag bit 28 */
};
typedef wal_tx_pdev_ctx tx_send_ctx;

/* Creates the pdev's transmit context (arena 3, with its per-MAC record):
 * the hardware queue table, a hardware queue with its default EDCA
 * parameters for each of the 17 positions (when the MAC abstraction is
 * attached), their descriptor memory, the power-save queue set, the pools
 * of its own and the transmit buffer pools (wal_tx_pools_attach with
 * desc_count descriptors for buffer id 4), the semaphores, the timers
 * (none armed but the uplink-trigger check when the pdev asks for it) and
 * the transmit completion signals' argument.  Null, after "tx_send_attach
 * failed 0x%x, line:%d", when the context cannot be had. */
wal_tx_pdev_ctx *tx_send_attach(wal_pdev *pdev, uint32_t desc_count);
/* Creates the eight descriptor pools and six companion pools of the table
 * (desc_count elements for buffer id 4, clamped to 4096). */
void wal_tx_pools_attach(wal_tx_pool_tbl *t, uint32_t desc_count);

/* The soc's transmit queue block: MSDU-queue pools of 128-, 4- and
 * 20-byte elements, one table of a word per element and two tables filled
 * with 0xFF. */
struct wal_tx_soc_queues {
    pool_mgr_pool *msduq128;
    pool_mgr_pool *msduq4;
    pool_mgr_pool *msduq20;
    kora_mutex_t lock;
    uint32_t *elem_tbl;
    uint8_t *tbl_a; /* WAL_TX_SOC_TBL_A_BYTES */
    uint8_t *tbl_b; /* WAL_TX_SOC_TBL_B_BYTES */
    uint32_t count; /* elements of each pool */
    uint32_t res_word;
};
#define WAL_TX_SOC_TBL_A_BYTES 0x50000u
#define WAL_TX_SOC_TBL_B_BYTES 4096u
/* MSDU queues per multi-link peer of the host's resource configuration. */
#define WAL_TX_MSDUQ_PER_PEER 30u
#define WAL_TX_MSDUQ_MAX 0xFFFFu
/* Creates the soc's transmit queue block for num_peers multi-link peers
 * (WAL_TX_MSDUQ_PER_PEER queues each; 0 peers: empty pools): WAL_TX_OK,
 * or WAL_TX_E_BADARG when the queue count, computed in 64 bits, reaches
 * WAL_TX_MSDUQ_MAX (nothing is created and the soc attach fails, and with
 * it the host's WMI init).  It first forgets the inter-thread rings of an
 * earlier soc (wal_tx_control.h). */
uint32_t wal_tx_soc_queues_attach(wal_soc *soc, uint32_t num_peers, uint32_t res_word);
/* The block of the latest successful attach, or null. */
wal_tx_soc_queues *wal_tx_soc_queues_get(void);

/* ---- hardware queues and their EDCA parameters ------------------------------------ */

#define WAL_TX_OK 0u
#define WAL_TX_E_NORES 2u  /* the MAC has no free hardware queue of the kind */
#define WAL_TX_E_BADARG 3u /* position, access category or record outside the table */

/* Sets up the hardware queue of position pos: asks the MAC abstraction for
 * a queue of kind and programs the position's default EDCA parameters.
 * WAL_TX_OK; WAL_TX_E_NORES when the MAC has no free queue of the kind (the
 * position keeps no queue and nothing is programmed); WAL_TX_E_BADARG for a
 * position above 16, one already set up, or a pdev without transmit
 * context. */
uint32_t wal_hwsch_txq_setup(wal_pdev *pdev, uint32_t pos, uint32_t kind);
/* Lays the context's WAL_TX_HWQS hardware queue records out: record q
 * belongs to t, names MAC queue q, takes the position the queue table
 * gives q (-1 none), has no TIDs queued, no flags and its mutexes
 * initialised.  tx_send_attach calls it before the positions' set-up. */
void tx_send_hwqs_init(wal_tx_pdev_ctx *t);
/* The MAC abstraction's queue operations the set-up calls (a queue of a
 * kind, or WHAL_XMIT_NO_QUEUE; a queue's EDCA parameters).  A queue index
 * of 21 or more from alloc stops the image ("ring_indx < 21"). */
struct whal_dev;
struct whal_xmit_queue_params;
struct wal_tx_hwq_ops {
    uint32_t (*alloc)(const whal_dev *dev, uint32_t kind);
    uint32_t (*set_params)(const whal_dev *dev, uint32_t q, const whal_xmit_queue_params *p, uint32_t extra);
};
extern wal_tx_hwq_ops g_wal_tx_hwq_ops;
/* The hardware queue of position pos, or WAL_TX_HWQ_NONE. */
uint32_t wal_tx_hwq_of(const wal_pdev *pdev, uint32_t pos);
/* Programs the host's WMM record of access category ac (0-3) into the
 * hardware queue that serves it (position ac, or 8 + ac with ul_resp);
 * the MAC abstraction clamps the values.  WAL_TX_OK; WAL_TX_E_NORES when
 * the position has no hardware queue; WAL_TX_E_BADARG for an access
 * category above 3 or a null record.  An MU-EDCA record (type non-zero)
 * programmed as a legacy set, or for an access category above 3, also
 * leaves an error trace. */
uint32_t update_hw_wmm_params(wal_pdev *pdev, uint32_t ul_resp, uint32_t ac, const wal_wmm_params *rec);

/* Per-queue init (queues 0 to 5), statistics init, the pdev hook, the
 * pdev init and the pdev finish of the attach, in that order. */
void wal_tx_queue_init(wal_pdev *pdev, uint32_t queue);
void wal_tx_stats_init(wal_pdev *pdev);
void wal_tx_pdev_hook(wal_pdev *pdev);
void wal_tx_pdev_init(wal_pdev *pdev);
void wal_tx_pdev_finish(wal_pdev *pdev);
/* The per-queue init, the statistics init, the hook and the pdev init
 * have no work in this image (their entries sit in wal_tx_setup_calls.cpp);
 * the finish attaches the pdev's port to the air (wal_tx_air_ready). */

/* ---- vdev attach and detach: the transmit path's per-vdev state ------------------ */

struct wal_vdev;

/* The vdev's transmit state, in the order attach and detach run them:
 * attach returns the per-vdev handle the vdev keeps; the pause, block-ack,
 * congestion and TID inits follow; teardown, release and the queue
 * release undo them at detach. */
void *wal_tx_vdev_attach(wal_vdev *vdev);
void wal_tx_vdev_pause_init(wal_vdev *vdev);
void wal_tx_vdev_ba_init(wal_vdev *vdev);
void wal_tx_vdev_cc_init(wal_vdev *vdev);
void wal_tx_vdev_tid_init(wal_vdev *vdev);
void wal_tx_vdev_teardown(wal_vdev *vdev);
void wal_tx_vdev_release(wal_vdev *vdev);
void wal_tx_vdev_queue_release(wal_vdev *vdev);
/* The attach resets the vdev's MU-EDCA state, the pause init gives it its
 * connection-pause handle (vdev->pending_cmds), the block-ack init its
 * block-ack settings; the release gives both up.  The congestion-control
 * and TID inits, the teardown and the queue release have no work in this
 * image (their entries sit in wal_tx_setup_calls.cpp). */
/* The vdev the pdev's transmit context is working for, or null; detach
 * clears it when it names the vdev going away. */
wal_vdev **wal_tx_cur_vdev_ref(wal_pdev *pdev);

/* ---- peer event notifier --------------------------------------------------------- */

struct wal_peer;

/* Posts a peer event to each registration of the peer's vdev that wants
 * event_bit and is the peer's own or vdev-wide: message 4 on the
 * registrant's thread, carrying exactly wal_peer_event_size(event_bit)
 * bytes of record (64-bit event value first; its low word becomes the
 * bit), then the callback and sw_peer_id.  The record is the caller's len
 * bytes at evt (null: none), zero-filled up to the event's size; a caller
 * giving more than the event's size is refused (nothing is posted) and
 * counted.  Nothing for a peer being deleted, or when neither the peer's
 * entry nor the vdev-wide mask has the bit.  The watched event
 * (g_wal_peer_watched_event) reaches one registration at most and no more
 * until it is handled.  Registrations unregistered during the walk are
 * only marked, and freed when the walk ends. */
void wal_peer_notify_event(wal_peer *peer, const void *evt, uint32_t len, uint32_t event_bit);
/* The same with the caller's whole record object (an array or struct,
 * never a pointer): its size is the length given. */
template <class T>
inline void wal_peer_notify_event(wal_peer *peer, const T &evt, uint32_t event_bit)
{
    static_assert(!std::is_pointer<T>::value, "a pointer has no record size: give the length");
    static_assert(std::is_trivially_copyable<T>::value, "an event record is plain bytes");
    wal_peer_notify_event(peer, &evt, (uint32_t)sizeof(T), event_bit);
}
/* An event without a record of its own: its value, then zeros. */
inline void wal_peer_notify_event(wal_peer *peer, std::nullptr_t, uint32_t event_bit)
{
    wal_peer_notify_event(peer, nullptr, 0, event_bit);
}
/* Records refused because they were longer than their event's size. */
uint32_t wal_peer_notify_event_refused(void);

/* ---- management frames ------------------------------------------------------------ */

struct kbf;
struct wal_local_cb;
/* Sends a management frame the host (or the firmware on the host's path)
 * hands over: frame_len bytes of 802.11 frame at hdr (copied into buf's
 * payload when it lies elsewhere; null: already there) in buf, with a
 * byte of the caller's kept in the descriptor, on TID tid (above 16, not
 * 23) through peer, on the calling thread, which owns the TID.  cookie is
 * the host's descriptor id (the vdev id for TID 18); with wmi_report the
 * completion, and a refusal, are reported through the WMI completion
 * callback.  0 queued: cb->cb follows once on the management thread;
 * otherwise nothing follows and the buffer stays the caller's: 2 no
 * descriptor, 3 a frame or TID the path does not take (or no transmit
 * context), 4 a TID-18 frame of a vdev without an id, 7 no peer, a deleted
 * peer, no TID object or transmission suspended for the TID. */
uint32_t wal_mgmt_frame_send(wal_pdev *pdev, wal_peer *peer, uint32_t tid, uint32_t cookie, const uint8_t *hdr,
                             uint32_t frame_len, kbf *buf, uint8_t buf_byte, const wal_local_cb *cb, uint64_t rate,
                             uint32_t wmi_report, void *wmi_desc, uint32_t host_flags);

/* ---- TIDs and flows of a peer ----------------------------------------------------- */

struct wal_tid;
struct wal_tcl_flow;
struct pool_mgr_set;

/* 1 when the soc's transmit-control enable bit of the pdev's MAC is set
 * and the soc's override byte does not force it off. */
uint32_t wal_txctl_mask_bit_get(wal_pdev *pdev);
/* The soc's per-MAC transmit-control enable bit and override byte. */
void wal_txctl_mask_bit_set(uint32_t mac_id, uint32_t on);
void wal_txctl_override_set(uint8_t override);
/* The per-pdev queue check that selects the queue kinds 8-11 of TIDs 0-7. */
uint32_t wal_tx_pdev_txq_check(wal_pdev *pdev);
/* The transmit path's initialisation of a new TID's queue:
 * wal_tx_control.h. */
/* Tells the connection pause that a TID was created (its pause state). */
void wal_tx_pause_tid_create_post(wal_tid *tid);
/* True when a block of the TID's peer in force covers the new TID. */
bool wal_tx_pause_tid_born_blocked(const wal_tid *tid);
/* A TCL flow queue from the flow pool with the given priority, or none. */
wal_tcl_flow *wal_tx_alloc_flow(pool_mgr_set *flow_pool, uint32_t prio);
/* The pdev's flow list. */
void wal_tx_flow_list_add(wal_pdev *pdev, wal_tcl_flow *flow);
void wal_tx_flow_list_remove(wal_pdev *pdev, wal_tcl_flow *flow);
/* Flushes a flow's queued frames: 0 when done. */
int32_t wal_tx_flow_flush(wal_pdev *pdev, wal_tcl_flow *flow);
/* The queue check (0: no queue kinds 8-11), the flow list and a flow's
 * flush (0: nothing queued, done) have no work in this image; their
 * entries sit in wal_tx_setup_calls.cpp. */

/* ---- peer creation's transmit calls ------------------------------------------------- */

/* Holds (1) or releases (0) the peer's TIDs until it is set active: hold 1
 * sets module 88's bit in the peer's all-TIDs block map, so that every TID
 * created from then on starts blocked, and returns 0; hold 0 unblocks all
 * TIDs for module 88 without callback and returns 9. */
uint32_t wal_peer_assoc_tx_block(wal_peer *peer, uint32_t block);
/* A transmit-control request on the TIDs of tid_mask for the module that
 * request names: a pause (enable 1) or its release (0) through the
 * connection pause; 9, or the builder's refusal. */
typedef void (*wal_tx_pause_cb_t)(const struct wal_tx_pause_rsp *rsp);
uint32_t wal_peer_tx_ctrl_req_send(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_pause_cb_t cb, uint32_t cb_arg);
/* wal_peer_tx_ctrl_req_send with enable 1 and no callback. */
void wal_peer_tx_ctrl_req(wal_peer *peer, uint32_t request, uint32_t tid_mask);
/* The transmit path's per-peer set-up of a new peer. */
void wal_tx_peer_init(wal_peer *peer);
/* The WMM parameters of a station vdev's peer: 0, or a status when they
 * cannot be had; and their defaults. */
uint32_t wal_tx_peer_wmm_param_alloc(wal_peer *peer);
void wal_tx_peer_wmm_param_default(wal_peer *peer);
/* The peer migration message of the pdev for a peer's received migration
 * request byte; sends nothing. */
void wal_tx_peer_migration_msg(wal_pdev *pdev, wal_peer *peer, uint32_t value);
/* Requeue of a TID's frames for a reason (2048: the multi-link link set
 * changed); moves nothing. */
#define WAL_TX_REQUEUE_ML_LINK_UPDATE 2048u
void wal_tx_tid_requeue(wal_tid *tid, uint32_t reason);
/* The peer's transmit queues follow it from old_pdev to new_pdev (a vdev
 * migration); moves nothing. */
void wal_tx_peer_queues_migrate(wal_peer *peer, wal_pdev *old_pdev, wal_pdev *new_pdev);
/* The entries of the association block, the transmit-control request,
 * the WMM parameters, the migration message and the requeue sit in
 * wal_tx_peer_calls.cpp; the association block's work is
 * wal_peer_assoc_tx_block_set, the transmit-control request's
 * wal_peer_tx_ctrl_req_send.  The others have no work in this image: the
 * set-up, the defaults, the migration message, the requeue and the
 * queues' move do nothing, the WMM parameters are had (0). */
uint32_t wal_peer_assoc_tx_block_set(wal_peer *peer, uint32_t block);

/* ---- TID counts, flushes and dummy frames (called by wal_tid.cpp) ------------------ */

struct wal_tid_frame;
struct wal_vdev;

/* Tickles a hardware MSDU queue (its MSDU-queue information index) so that
 * the TQM re-evaluates it.  No TQM command is issued for it in this image
 * (its entry sits in wal_tx_setup_calls.cpp). */
void wal_tx_hw_msduq_tickle(uint32_t hw_msduq, uint32_t timestamp);
/* With in_hw 1 the schedule commands pending in the hardware for the TID
 * (its hardware count), with 0 every frame queued for it. */
uint32_t tx_send_get_num_frames(wal_tid *tid, uint32_t in_hw);
/* Frames pending on a TID: the firmware's own count when sw_only, else
 * every queued frame; 0 when the TID's second flags word says no count. */
uint32_t wal_tid_pending_frames(wal_tid *tid, uint32_t sw_only);
/* Hands two lists of completed frames of a TID with their completion code
 * comp to the TID's owner thread as one tx_status record (entry: the
 * completion's ISR status entry, or none; caller_value: bits 0-15 of the
 * record's flag word; wal_tx_compl_mpdu.cpp).  Nothing is recorded when
 * both lists are empty and comp is neither 5 nor 8. */
struct isr_status;
void _dsr_hdlr(wal_pdev *pdev, wal_tid *tid, isr_status *entry, uint32_t caller_word, uint32_t caller_value,
               wal_tid_frame *list_a, wal_tid_frame *list_b, uint32_t frame_event, uint32_t comp, uint32_t cmd_word);
/* The work of _dsr_hdlr, whose entry (wal_tx_compl_dsr_entry.cpp) hands
 * every pair of lists here, also two empty ones. */
void tx_compl_lists_release(wal_pdev *pdev, wal_tid *tid, isr_status *entry, uint32_t caller_word,
                            uint32_t caller_value, wal_tid_frame *list_a, wal_tid_frame *list_b, uint32_t frame_event,
                            uint32_t comp, uint32_t cmd_word);
/* Returns the queue records of a TQM queue descriptor to their pools. */
void wal_tqm_queue_desc_release(void *tqm_desc);
/* Posts a TQM descriptor of bytes: a 32-byte entrance descriptor goes into
 * the TQM's entrance ring (wal_tqm_enqueue_desc's status), a 68-byte dummy
 * frame descriptor as its frame's entrance descriptor
 * (wal_tqm_enqueue_dummy_frame's); a descriptor of another size goes
 * nowhere (0).  The entry (wal_tqm_desc_post_entry.cpp) hands every
 * descriptor to wal_tqm_desc_enqueue, the work. */
uint32_t wal_tqm_desc_post(const void *desc, uint32_t bytes, wal_pdev *pdev);
uint32_t wal_tqm_desc_enqueue(const void *desc, uint32_t bytes, wal_pdev *pdev);
/* Registers a dummy frame with the transmit completion: type 3 through the
 * TCL ring, 4 through the TQM (the transmit engine's pending marker slots
 * 3 and 4 keep the buffer id and the vdev). */
void wal_tx_dummy_frame_register(wal_vdev *vdev, uint32_t buffer_id, uint32_t type);

/* ---- vdev up and stop: uplink response, WMM updates, wifi radar ----------------- */

/* enable non-zero: makes vdev the pdev's uplink-response vdev (its MU
 * bit set, its four legacy records re-applied); a second vdev is refused
 * with an error trace while another holds the role.  enable 0: the
 * uplink-response vdev (vdev, or null for the current one) gives the role
 * up, its MU-EDCA count-downs cleared.  The vdev and the UL-MU byte are
 * kept per pdev. */
void config_ul_resp(wal_pdev *pdev, wal_vdev *vdev, uint32_t enable);
/* The pdev's UL-MU byte (1 while an uplink-response vdev is configured). */
uint32_t wal_tx_ul_mu_get(wal_pdev *pdev);
/* The pdev's uplink-response vdev and the peer its transmit context names
 * for the role (that vdev's BSS peer); null when none. */
wal_vdev *wal_tx_ul_resp_vdev_get(wal_pdev *pdev);
wal_peer *wal_tx_ul_resp_peer_get(wal_pdev *pdev);
/* 1 when vdev is the pdev's uplink-response vdev, else 0. */
uint32_t tx_send_vdev_ul_resp_enabled(wal_pdev *pdev, wal_vdev *vdev);
/* Non-zero while the peer's transmit queue is scheduled.  Until the
 * scheduler tracks queues, every queue counts as scheduled. */
uint32_t wal_tx_txq_is_scheduled(wal_peer *peer, wal_pdev *pdev);
/* Operating-mode indication entry kind (0-7; above 7 changes nothing) of
 * the pdev's OMI context: stores control word a; the entry is enabled
 * when b is non-zero and the peer has OMI capability (entry 3 also the HE
 * OMI capability), which sets its bit in the pending mask, else the bit
 * is cleared.  Entry 1 also clears pending bits 2 and 7. */
void wal_tx_omi_config(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b);
/* MU-EDCA on (1) or off (0) for the pdev's uplink-response vdev: with the
 * MAC active the four categories are reprogrammed at once, else they are
 * marked in update_wmm_param_ac_bmap for the next activation. */
void wal_tx_wmm_param_enable(wal_pdev *pdev, uint32_t on);
/* Tells the wifi-radar module that the first access point came up (1) or
 * the last went down (0). */
void wal_vdev_wifiradar_notify(wal_pdev *pdev, uint32_t up);
/* The entries of the OMI configuration, the MU-EDCA switch and the
 * wifi-radar notice sit in wal_tx_vdev_up_calls.cpp: the first two hand
 * every call on to their work; the wifi-radar module is not in this
 * image, so the notice goes nowhere. */
void wal_tx_omi_set(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b);
void wal_tx_wmm_param_apply(wal_pdev *pdev, uint32_t on);
/* Releases the vdev's connection pause (vdev start and down): posts the
 * vdev's reset to the pdev's owner thread. */
void wal_connection_unpause_all(wal_vdev *vdev);
/* The vdev's non-data rate code, with notification of the rate control. */
void wal_vdev_set_non_data_rc_pdg_notify(wal_vdev *vdev, uint32_t rate);
/* Their entries sit in wal_tx_vdev_up_calls.cpp and hand every call on:
 * the release to wal_tx_pause_vdev_reset_post, the rate to its work. */
void wal_vdev_non_data_rc_store(wal_vdev *vdev, uint32_t rate);
/* The pdev's TCL bank byte (the transmit classifier's per-pdev settings). */
uint32_t wal_tx_pdev_tcl_bank_get(wal_pdev *pdev);
void wal_tx_pdev_tcl_bank_set(uint32_t mac_id, uint8_t bank);

/* ---- peer deletion's transmit calls ------------------------------------------------ */

/* The transmit data engine's part of a peer's deletion ("WLAN_TX_DE"):
 * queues the peer's TQM dummy frame, whose return ends the step; a peer
 * that sends none ends it at once (message 9).  Returns 0. */
uint32_t wal_tx_de_peer_delete_flush(wal_peer *peer);
/* The transmit side of the peer's delete is done: state bit 18 and its
 * trace (unless local frames are still out), and message 9 to the pdev's
 * peer thread. */
struct qcache_peer;
void wal_tx_de_peer_tx_finish(wal_peer *peer, qcache_peer *e);
/* The transmit path's release of a deleting peer ("WLAN_SCHED0" step):
 * every TID the peer still holds is marked for deletion and freed; the
 * last one freed reports the peer's TID step.  Returns the TIDs freed. */
uint32_t wal_tx_peer_tids_release(wal_peer *peer);
/* Releases every pending sequence of the pdev's queues (the sequences of
 * the 17 queue positions, wal_tx_seq.h): each is flushed, its command
 * reported to the scheduler with flags 0x2000. */
void wal_tx_seq_release_all(wal_pdev *pdev);
/* Records the peer's dummy frame of command cmd in the data engine's
 * pending table (wal_tx_de_mgmt_rec's slots; flag 1 through the TCL, 2
 * through the TQM): 0. */
uint32_t wal_tx_dummy_frame_pending_set(wal_peer *peer, uint32_t cmd, uint32_t flag);

/* ---- DSCP-to-TID mapping ---------------------------------------------------------- */

struct wal_pdev;
struct wal_vdev;
/* The host's DSCP-to-TID map for the pdev (of the vdev's command, or the
 * pdev's): len bytes of 64 32-bit TIDs.  0 (applied and counted), or 3
 * when the map is short or a TID is 8 or more (the table is kept). */
uint32_t wal_tx_set_dscp_tid_map(wal_pdev *pdev, wal_vdev *vdev, const uint8_t *map, uint32_t len);
uint32_t wal_tx_dscp_tid_map_count(void);

/* ---- the MAC's hand-off port to the air ---------------------------------------------- */

/*
 * The local sends below hand each frame to the MAC's hand-off port (the
 * transmit queues and the receive rings do not carry these frames), and
 * the port's completions and received frames come back through the MAC's
 * transmit-completion status interrupt (33), served on the pdev's thread
 * ("WLAN RT0" for MAC 0).  The port's registers (per MAC at WAL_AIR_BASE + mac x WAL_AIR_MAC_STEP): the MAC's channel, the frame's
 * bus address, length, TID, rate words and cookie then a go write, a
 * completion FIFO and a receive FIFO over buffers the WAL posts.
 */
#define WAL_AIR_BASE AIR_BASE
#define WAL_AIR_MAC_STEP 0x100u
#define WAL_AIR_REG(mac, off) (WAL_AIR_BASE + (uint32_t)(mac)*WAL_AIR_MAC_STEP + (uint32_t)(off))
#define WAL_AIR_CHAN 0x00u
#define WAL_AIR_TX_ADDR_LO 0x04u
#define WAL_AIR_TX_ADDR_HI 0x08u
#define WAL_AIR_TX_LEN 0x0Cu
#define WAL_AIR_TX_TID 0x10u
#define WAL_AIR_TX_RATE_LO 0x14u
#define WAL_AIR_TX_RATE_HI 0x18u
#define WAL_AIR_TX_COOKIE 0x1Cu
#define WAL_AIR_TX_GO 0x20u
#define WAL_AIR_TX_RESULT 0x24u
#define WAL_AIR_TX_VDEV 0x28u
#define WAL_AIR_CMPL_COUNT 0x30u
#define WAL_AIR_CMPL_COOKIE 0x34u
#define WAL_AIR_CMPL_STATUS 0x38u
#define WAL_AIR_CMPL_PPDU 0x3Cu
#define WAL_AIR_CMPL_RSSI 0x40u
#define WAL_AIR_CMPL_POP 0x44u
#define WAL_AIR_RXBUF_ADDR_LO 0x50u
#define WAL_AIR_RXBUF_ADDR_HI 0x54u
#define WAL_AIR_RXBUF_LEN 0x58u
#define WAL_AIR_RXBUF_POST 0x5Cu
#define WAL_AIR_RX_COUNT 0x60u
#define WAL_AIR_RX_ADDR_LO 0x64u
#define WAL_AIR_RX_ADDR_HI 0x68u
#define WAL_AIR_RX_LEN 0x6Cu
#define WAL_AIR_RX_RSSI 0x70u
#define WAL_AIR_RX_MHZ 0x74u
#define WAL_AIR_RX_TSF_LO 0x78u
#define WAL_AIR_RX_TSF_HI 0x7Cu
#define WAL_AIR_RX_POP 0x80u
#define WAL_AIR_TX_HALT 0x84u
#define WAL_AIR_CMPL_TOD 0x48u
#define WAL_AIR_CMPL_TOA 0x4Cu
#define WAL_AIR_RX_TOA 0x88u
#define WAL_AIR_RX_ACK_TOD 0x8Cu
/* The channel-response capture of the completion: bus address and bytes
 * (0: the frame produced none). */
#define WAL_AIR_CMPL_CFR_LO 0x90u
#define WAL_AIR_CMPL_CFR_HI 0x94u
#define WAL_AIR_CMPL_CFR_LEN 0x98u
/* The capture's record (WAL_AIR_CFR_REC_WORDS words, 0 without a capture;
 * the header words 4-15 of the capture, chips/int/phy.h PHY_CFR_*). */
#define WAL_AIR_CMPL_CFR_REC 0xC0u
#define WAL_AIR_CFR_REC_WORDS 12u
/* The status of the answer the MAC sent itself to the received frame:
 * its transmit status word (0: no answer with a status), the first word
 * of its PPDU information, its ranging bit, its start and end (PHY
 * clock); the received frame's location information, a word at a time
 * (write the word's index to LOC_SEL, read LOC). */
#define WAL_AIR_RX_RESP_TXS 0x9Cu
#define WAL_AIR_RX_RESP_PPDU 0xA0u
#define WAL_AIR_RX_RESP_RANGING 0xA4u
#define WAL_AIR_RX_RESP_START 0xA8u
#define WAL_AIR_RX_RESP_END 0xACu
#define WAL_AIR_RX_LOC_SEL 0xB0u
#define WAL_AIR_RX_LOC 0xB4u
/* The transmit-completion status interrupt (cmnos id), on "WLAN RT0" bit 5. */
#define WAL_AIR_STATUS_INTR 33u
#define WAL_AIR_STATUS_SIG 5u
/* Largest frame received, largest frame handed over (a whole management
 * buffer's frame), frames in flight per MAC, receive buffers. */
#define WAL_AIR_FRAME_MAX 2400u
#define WAL_AIR_TX_FRAME_MAX 3600u
#define WAL_AIR_SLOTS 64u
#define WAL_AIR_RX_BUFS 16u
/* Transmit status of a frame nobody acknowledged. */
#define WAL_TX_STATUS_NO_ACK 1u

/* A frame's completion: (context, transmit status, PPDU id, ACK RSSI). */
typedef void (*wal_air_done_fn)(void *ctx, uint32_t status, uint32_t ppdu_id, int32_t ack_rssi);
/* Hands len bytes of frame to the MAC of pdev with its TID and rate, its
 * air time counted for the MAC's vdev vdev_id (WAL_AIR_NO_VDEV: none): 0
 * taken, and done(ctx, ...) follows exactly once on the pdev's thread; 2
 * no slot free; 3 refused (no pdev, a length of 0 or above
 * WAL_AIR_TX_FRAME_MAX, or the MAC did not take it).  No completion follows
 * a refusal.  Any thread. */
#define WAL_AIR_NO_VDEV 0xFFu
/* The peer a received frame is handed to the WLAN layer with (the
 * sender's peer on the receiving vdev, else its BSS or own peer; the
 * WLAN layer's object), and the activity and PS-Poll notes a received
 * frame makes. */
void *wal_tx_air_rx_peer(wal_pdev *pdev, const uint8_t *frame, uint32_t len);
void wal_tx_air_rx_note(wal_pdev *pdev, const uint8_t *frame, uint32_t len);
uint32_t wal_tx_air_send(wal_pdev *pdev, const uint8_t *frame, uint32_t len, uint32_t tid, uint64_t rate,
                         uint32_t vdev_id, wal_air_done_fn done, void *ctx);
/* The pdev attach's part: the port's staging memory and receive buffers,
 * the MAC's current channel, and the status interrupt. */
void wal_tx_air_attach(wal_pdev *pdev);
/* Tells the port the MAC's channel (the channel change). */
void wal_tx_air_chan_set(wal_pdev *pdev, uint32_t mhz);
/* One pass over the pdev's completions and received frames: each
 * completion runs its done, each received frame goes to the offload
 * manager as thread message 1.  Returns the entries served. */
uint32_t wal_tx_air_status_dsr(wal_pdev *pdev);
/* The status interrupt's signal handler (argument: the pdev, or null for
 * every attached MAC's pdev). */
uint32_t wal_tx_air_status_sig(void *arg);
/* The ranging time stamps (PHY clock) of the completion being served on
 * the pdev's thread (valid inside its done): the frame's departure and the
 * arrival of its acknowledgement (0 without one).  False outside a
 * completion or without a port. */
bool wal_tx_air_cmpl_stamps(const wal_pdev *pdev, uint32_t *tod, uint32_t *toa);
/* The channel-response capture the MAC made of the frame of the completion
 * being served (valid inside its done): its bus address and bytes.  False
 * outside a completion, without a port or when the frame produced none. */
bool wal_tx_air_cmpl_capture(const wal_pdev *pdev, uint64_t *addr, uint32_t *len);
/* The same capture's record: rec[0 .. WAL_AIR_CFR_REC_WORDS - 1]; false
 * as above. */
bool wal_tx_air_cmpl_capture_rec(const wal_pdev *pdev, uint32_t *rec);
/* Frames handed over and not yet completed on the pdev. */
uint32_t wal_tx_air_pending(const wal_pdev *pdev);
/* True when the pdev's MAC has a hand-off port to the air. */
bool wal_tx_air_ready(const wal_pdev *pdev);
/* Halts (on non-zero) or resumes all transmission of the pdev's MAC: while
 * halted the MAC keeps the frames handed to it, in order, and sends them
 * (and completes them) once resumed; the WAL's queues are not touched.  0,
 * or 3 without a pdev or a hand-off port.  Any thread. */
uint32_t wal_pdev_tx_halt(wal_pdev *pdev, uint32_t on);
/* True while the pdev's MAC is halted by wal_pdev_tx_halt. */
bool wal_pdev_tx_halted(const wal_pdev *pdev);

/* ---- local management frames --------------------------------------------------- */

struct kbf;

/* Completion of a local frame: (argument, the WAL peer or null, the
 * buffer, status, transmit status record or null). */
typedef void (*wal_local_cmpl_fn)(void *arg, wal_peer *peer, kbf *buf, uint32_t status, const void *tx_status);
struct wal_local_cb {
    void *arg;
    wal_local_cmpl_fn cb;
};
/* Request flag: the requester keeps the buffer at completion. */
#define WAL_LOCAL_REQ_KEEP_BUF (1u << 2)
/* Request flag: a ranging frame.  It goes to the MAC's hand-off port, not
 * through the scheduler's queues, so that its completion carries the
 * MAC's time stamps of the frame and of its acknowledgement
 * (wal_local_tx_rec). */
#define WAL_LOCAL_REQ_RANGING (1u << 12)
/* Statuses of the sends and completions. */
#define WAL_LOCAL_ST_OK 0u
#define WAL_LOCAL_ST_NO_DESC 2u
#define WAL_LOCAL_ST_REFUSED 3u
#define WAL_LOCAL_ST_PEER_GONE 7u
/* The rate word pair that asks for the WAL's default management rate. */
#define WAL_RATE_DEFAULT 0xFFFFFFFFFFFFFFFFull
/* A fixed rate word: bits 0-10 the rate code (bits 0-4 MCS, 5-7 spatial
 * streams less one, 8-10 preamble: 0 OFDM, 1 CCK, 2 HT, 3 VHT, 4 HE, 5
 * EHT), bits 11-18 the transmit chain mask, which the MAC takes when bit
 * 40 is set (the radio's chains without it), bits 19-21 the bandwidth
 * class (0 20 MHz to 4 320 MHz), which the MAC takes when bit 38 is set
 * (20 MHz without it). */
#define WAL_RATE_MCS_MASK 0x1Fu
#define WAL_RATE_NSS_SHIFT 5
#define WAL_RATE_NSS_MASK 0x7u
#define WAL_RATE_PREAMBLE_SHIFT 8
#define WAL_RATE_PREAMBLE_MASK 0x7u
#define WAL_RATE_BW_SHIFT 19
#define WAL_RATE_BW_MASK 0x7u
#define WAL_RATE_BW_VALID (1ull << 38)
#define WAL_RATE_CHAINS_SHIFT 11
#define WAL_RATE_CHAINS_MASK 0xFFu
#define WAL_RATE_CHAINS_VALID (1ull << 40)
/* The fixed rate word of (preamble, MCS, streams 1 to 8, bandwidth class);
 * fields out of range are cut to their bits, 0 streams count as one. */
static inline uint64_t wal_rate_word(uint32_t preamble, uint32_t mcs, uint32_t nss, uint32_t bw)
{
    const uint32_t ns = nss != 0 ? nss - 1u : 0u;
    return (uint64_t)(mcs & WAL_RATE_MCS_MASK) | (uint64_t)(ns & WAL_RATE_NSS_MASK) << WAL_RATE_NSS_SHIFT |
           (uint64_t)(preamble & WAL_RATE_PREAMBLE_MASK) << WAL_RATE_PREAMBLE_SHIFT |
           (uint64_t)(bw & WAL_RATE_BW_MASK) << WAL_RATE_BW_SHIFT | WAL_RATE_BW_VALID;
}
/* The fixed rate word with its transmit chains (a mask of chains 0-7; no
 * chain leaves the word to the radio's chains). */
static inline uint64_t wal_rate_word_chains(uint64_t word, uint32_t chains)
{
    chains &= WAL_RATE_CHAINS_MASK;
    if (chains == 0)
        return word;
    return (word & ~((uint64_t)WAL_RATE_CHAINS_MASK << WAL_RATE_CHAINS_SHIFT)) |
           (uint64_t)chains << WAL_RATE_CHAINS_SHIFT | WAL_RATE_CHAINS_VALID;
}
/* TIDs of local frames. */
#define WAL_NON_QOS_TID 16u
#define WAL_QOS_NULL_TID 23u
#define WAL_EXP_NON_QOS_TID 24u
#define WAL_MLO_MGMT_TID 31u

/* Sends a management frame the firmware built (the frame in buf, its
 * length the control block's) through peer on TID tid (above 16, not 23),
 * on the management thread "WLAN BE", which owns the management TIDs
 * (from another thread the request travels as message 30 and 0 is
 * returned once it is posted).  A beacon goes through the pdev's beacon
 * peer and a TID-18 probe response or action frame through its TID-18
 * peer (wal_beacon.h), the given peer unless the pdev stores its own.  0
 * sent, and cb->cb runs once on the thread that allocated the buffer (as
 * message 31 from elsewhere), after which the buffer is freed unless
 * WAL_LOCAL_REQ_KEEP_BUF.  Run in place, a refusal returns 3 (no buffer, a
 * TID the path does not take, no pdev or transmit context, transmission
 * suspended for TIDs 18, 19, 21 and 22), 7 (no peer, a peer marked deleted
 * or without the TID), 9 (a peer of another link or pdev, or a migrating
 * peer) or 2 (no descriptor, or the enqueue or the MAC refused it), and
 * nothing follows: the buffer stays the caller's.  A posted request that
 * the management thread refuses completes through cb with status 2 or 7.
 * seq_flags is kept for the transmit queues; flags2 bits 25-26 take the
 * peer's local sequence number. */
uint32_t wal_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                        const wal_local_cb *cb, uint64_t rate, uint32_t seq_flags, uint32_t flags2);
/* The same with the default rate, all ones for the sequence flags and no
 * second flags. */
uint32_t wal_local_mgmt_frame_send_default(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                           const wal_local_cb *cb);
/* The same for a data frame the firmware built (null and QoS-null frames):
 * TIDs 0 to 16, 23, 24 and 31, run on "WLAN_TX_DE", for a peer the host
 * authorised (or with WAL_LOCAL_REQ_F_AUTHZ_OK); a TID the peer lacks is
 * created, TID 0 taking the frame when that fails. */
uint32_t wal_local_data_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf, uint32_t req_flags,
                                             const wal_local_cb *cb, uint64_t rate, uint32_t flags2);

/* ---- per-peer services the multi-link code calls (wal_tx_peer.cpp) ----------------- */

/* The soc peer attributes 0-7 of a peer, by sw_peer_id, kept in its
 * queue-cache entry: 0 for an id without an entry or an attribute above 7;
 * a set on either is ignored. */
#define WAL_TX_PEER_ATTRS 8u
uint32_t wal_tx_soc_peer_attr_get(uint32_t sw_peer_id, uint32_t attr);
void wal_tx_soc_peer_attr_set(uint32_t sw_peer_id, uint32_t attr, uint32_t value);
