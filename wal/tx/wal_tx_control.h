/*
 * The TID's hardware queue descriptors and the response-time estimate of
 * a self-generated sequence.
 *
 * The builders write the fields the transmit path owns into descriptor
 * memory the caller holds (32-bit words, little-endian as the TQM reads
 * them); every other field of a TID queue descriptor is kept.  They run on
 * the caller's thread and take no lock.  The facts they need of the TID
 * and its peer come in a record, so that the TID allocation and the
 * multi-link set-up give the same answers.
 */
#pragma once

#include <cstdint>

#include "platform/util/ring_if.h"
#include "wal/wal_tx.h"

struct cmnos_timer;
struct pool_mgr_set;

/* ---- transmit attach ------------------------------------------------------------------- */

/* The signals of the pdev's completion thread ("WLAN TAC0") that take the
 * pdev as their argument: the completion signal and the interrupt rows. */
#define WAL_TX_COMPL_SIG 1u
#define WAL_TX_ISR_SIG_FIRST 3u
#define WAL_TX_ISR_SIG_LAST 19u
/* The producer's signal of the inter-thread rings (the scheduler thread). */
#define WAL_TX_RING_PROD_SIG 6u
/* Inter-thread rings of the transmit path; rings 1-17 are the
 * schedule-command rings of the 17 queue positions (16-byte entries, a
 * sched_cmd pointer in the first word; 64 entries), read on "WLAN TAC0"
 * signal 3 + position. */
#define WAL_TX_IT_RINGS 22u
#define WAL_TX_SCHED_CMD_RING_FIRST 1u
#define WAL_TX_SCHED_CMD_SIG_FIRST WAL_TX_ISR_SIG_FIRST
/* The pdev's configuration word 3 bit that asks for the uplink-trigger
 * check, and its period. */
#define WAL_TX_CFG_UL_TRIG_CHECK (1u << 31)
extern uint32_t g_wal_tx_ul_trig_interval_us; /* 1000000 */
/* The global transmit debug word: bits 8-13 the completion-ring threshold
 * of the resume (a resume that finds fewer free entries in the pdev's
 * completion ring first has the completion thread drain it; 0, the
 * default, never). */
#define WAL_TX_DBG_COMPL_THRESH_SHIFT 8u
#define WAL_TX_DBG_COMPL_THRESH_MASK 0x3Fu
extern uint32_t g_wal_tx_dbg_word;
/* The deferred device reset's reason and retry period. */
#define WAL_TX_RESET_REASON_RETRY 50u
extern uint32_t g_wal_tx_dev_reset_retry_us;
/* The guard the 7500 µs limit of a channel with flag bit 30 leaves. */
extern uint32_t g_wal_tx_ctrl_guard_us;

/* Computes the two transmit-control time limits of the pdev's channel
 * into its transmit context (0 while the feature is off). */
void wal_tx_ctrl_limits_update(wal_pdev *pdev);
/* Stores the transmit-control configuration byte. */
void wal_tx_ctrl_cfg_set(wal_pdev *pdev, uint8_t value);
/* Every hardware queue's limits at their defaults (the attach). */
void wal_tx_ctrl_qlim_init(wal_tx_pdev_ctx *t);
/* The first transmit-control limit of the context's channel, not stored
 * (a missing context stops the image). */
uint32_t wal_tx_ctrl_limit_get(const wal_tx_pdev_ctx *t);
/* Programs value as the PPDU duration limit of every hardware queue whose
 * programmed limit differs; a value of 0xFFFF or more takes the computed
 * limit. */
void wal_tx_ctrl_set_param(wal_pdev *pdev, uint32_t value);
/* Turns the transmit-control feature on or off, computes both limits and
 * applies the first. */
void wal_tx_ctrl_enable(wal_pdev *pdev, uint32_t enable);
/* The host's transmit-control test (pdev parameter 80): the time limits
 * of access category ac's queue from value, capped by the channel's
 * flags (bit 28: the category's override, stored from a value below
 * 0xFFFF; bit 30: 7500 µs less the guard; bit 31: 12500 or 19500 µs),
 * the burst limit the context's; with an OMI context the category's
 * uplink-response queue takes the same duration limit.  WAL_TX_OK, or
 * WAL_TX_E_BADARG for a category above 3 or a pdev without transmit
 * context (nothing changes). */
uint32_t wal_tx_ctrl_unit_test(wal_pdev *pdev, uint32_t ac, uint32_t value);
/* The companion limit of each category under channel flag bit 28. */
extern uint16_t g_wal_tx_ctrl_comp_limit_us[4];
/* Has the pdev's completion thread ("WLAN TAC0") resume the scheduler's
 * suspended queue contexts (message 76 naming wal_tx_ctrl_msg_run) and
 * waits for it, bounded by the hardware abort's time-out; on that thread
 * itself the resume runs in place.  WAL_TX_OK, WAL_TX_E_NORES when the
 * message could not be posted or was not run in time, WAL_TX_E_BADARG
 * without transmit context. */
uint32_t wal_tx_ctrl_msg_send(wal_pdev *pdev);
void wal_tx_ctrl_msg_run(void *pdev);
/* The hardware-scheduler queue parameters 0, 1, 2 (queue positions 1, 0,
 * 2): value becomes the queue's PPDU duration limit, 0 restores it and its
 * companion to their defaults.  WAL_TX_E_BADARG for an index above 2 or a
 * position without queue. */
uint32_t wal_hwsch_txq_param_set(wal_pdev *pdev, uint32_t index, uint32_t value);
/* Sizes the hardware queue descriptor memory of the queues set up (64
 * bytes each, and 256 more with with_extra) and allocates it (arena 3). */
void wal_tx_queue_desc_mem_size(wal_tx_pdev_ctx *t, uint32_t with_extra);

/* Timer handlers of the transmit context: the MU-EDCA count-down
 * (argument access category | MAC id << 8) switches the category of the
 * uplink-response vdev back to its legacy parameters (at once while the
 * MAC is active, else it marks the category in update_wmm_param_ac_bmap)
 * and counts its expiries; the uplink-trigger check (argument the pdev)
 * counts its expiries; the deferred device reset (argument the context)
 * asks _wal_dev_reset for the stored mode with reason 50 and re-arms
 * itself while it is refused. */
void mu_edca_count_down_timer(cmnos_timer *timer, uint32_t arg);
void wal_tx_ul_trig_cfg_check(cmnos_timer *timer, uint32_t arg);
void wal_tx_dev_reset_retry(cmnos_timer *timer, uint32_t arg);
/* Expiries counted (tests, dumps): which 0-3 the MU-EDCA timers, 4 the
 * uplink-trigger check. */
uint32_t wal_tx_timer_count(uint32_t mac_id, uint32_t which);

/* Creates the transmit inter-thread rings from the six-row table (row 1
 * one ring per queue position); a ring made before is kept.  The
 * transmit attach calls it. */
void wal_tx_inter_thread_rings_init(void);
/* Forgets the rings, so that the next wal_tx_inter_thread_rings_init
 * makes them anew: the soc's transmit queue attach calls it, as a new soc
 * (and its arenas) starts without them. */
void wal_tx_inter_thread_rings_forget(void);
/* Ring id, or null for an id without a ring. */
ring_if *wal_tx_inter_thread_ring(uint32_t id);
/* The schedule-command ring of queue position pos (0-16), or null. */
ring_if *wal_tx_sched_cmd_ring(uint32_t pos);
/* Every ring's producer is the pdev's scheduler thread and its consumer
 * the pdev's completion thread ("WLAN TAC0"), whose signal gets the pdev
 * as argument: a schedule-command ring notifies signal 3 + its position
 * and its producer nothing; every other ring notifies the completion
 * signal and its producer's signal WAL_TX_RING_PROD_SIG.  The transmit
 * attach calls it once the rings are made. */
void wal_tx_ring_notify_setup(wal_pdev *pdev);

/* The operating-mode indication context: eight 30-byte frame slots of a
 * 240-byte block (arena 0), the six control codes, their bytes by group
 * and in one list, and the 8-byte order table. */
#define WAL_TX_OMI_SLOTS 8u
#define WAL_TX_OMI_SLOT_BYTES 30u
#define WAL_TX_OMI_FRAME_BLOCK 240u
#define WAL_TX_OMI_CODES 6u
#define WAL_TX_OMI_ENTRIES 8u
struct wal_tx_omi_ctx {
    uint8_t *frames;
    uint8_t *slot[WAL_TX_OMI_SLOTS];
    uint32_t block_units; /* the block in 8-byte units (30) */
    uint16_t ctrl[WAL_TX_OMI_CODES];
    const uint8_t *group_ref[3][3][2];
    const uint8_t *list_ref[WAL_TX_OMI_CODES][2];
    uint8_t order[8];
    /* ---- per-peer OMI state (wal_tx_omi_config) ---- */
    uint32_t ctrl_word[WAL_TX_OMI_ENTRIES];
    uint8_t enable[WAL_TX_OMI_ENTRIES];
    volatile uint32_t pending; /* the OMI pending mask, atomic */
    uint8_t frames_built;      /* wal_tx_omi_frames_init ran */
    uint8_t he_omi;            /* the peer's capability bit 19 */
    uint8_t tmpl_valid;        /* the block holds an action frame template */
    uint8_t pad;
    uint32_t tmpl_len;
    uint32_t cfg[3]; /* copied to the MAC abstraction */
};
/* 0, or 2 without a transmit context. */
uint32_t wal_tx_omi_ctx_attach(wal_pdev *pdev);
/* Two pool sets (116-byte: 16 at level 1, 112 at level 2; 36-byte: 400 and
 * 400), a mutex and the 7-byte table filled with 0xFF. */
void wal_tx_ctrl_pools_attach(wal_pdev *pdev);
extern uint8_t g_wal_tx_ctrl_tbl[7];

/* The transmit pool configuration of the device layer: seven pools by
 * mask, each with two count bytes, a size-class limit byte, the size
 * chosen and its pool set once created. */
#define WAL_TX_CFG_POOLS 7u
#define WAL_TX_POOL_CFG_REDUCED (1u << 3)
struct wal_tx_pool_cfg_rec {
    uint8_t count[2];
    uint8_t limit;
    uint8_t pad;
    uint32_t size;
    pool_mgr_set *set;
};
struct wal_tx_pool_cfg {
    uint32_t mask;
    uint8_t flags;
    uint8_t pad[3];
    wal_tx_pool_cfg_rec pool[WAL_TX_CFG_POOLS];
};
/* Sizes and creates the configuration's pools not yet created. */
void wal_tx_desc_pools_size(wal_tx_pool_cfg *cfg);
/* Below 128: the pools take the flags 0x08038008, else 0x00038000. */
extern uint8_t g_wal_tx_pool_kind;

/* ---- TID queue descriptor ---------------------------------------------------------- */

#define WAL_TX_TIDQ_DESC_WORDS 17u

/* What the TID queue descriptor takes of its TID and peer. */
struct wal_tx_tidq_args {
    uint32_t tid_no;      /* 0-31 */
    uint32_t queue_id;    /* 9 bits */
    uint32_t queue_limit; /* used when limit_flag is set */
    uint8_t limit_flag;
    uint8_t own_buf;        /* the TID's own-buffer flag */
    uint8_t base_offset;    /* the peer's base-offset flag */
    uint8_t desc_opt;       /* bit 14 of the queue-cache peer's flags */
    uint16_t peer_id;       /* sw_peer_id, or the mapped ml_peer_id */
    uint8_t ml;             /* a multi-link peer: word 16 and word 1 bit 0 */
    uint8_t ml_links_n;     /* valid link records, at most 3 used */
    uint8_t ml_link_ids[3]; /* their hardware link ids (3 bits each) */
    uint8_t ml_level_ok;    /* the peer's level is within its kind's limit */
    uint64_t buf_paddr;     /* bus address of the queue buffer (40 bits used) */
};

/* Writes the transmit path's fields of a TID queue descriptor (w holds
 * WAL_TX_TIDQ_DESC_WORDS words).  WAL_TX_OK, or WAL_TX_E_NORES when the
 * TID has no queue buffer (buf_paddr 0): the descriptor is left as it was
 * and the TID allocation fails rather than hand the TQM address 0. */
uint32_t wal_tx_tid_queue_desc_write(uint32_t *w, const wal_tx_tidq_args *a);

/* ---- MSDU-queue descriptor ---------------------------------------------------------- */

#define WAL_TX_MSDUQ_DESC_WORDS 22u

struct wal_tx_msduq_args {
    uint32_t tid_no;
    uint32_t qnum; /* 20-bit queue number */
    uint8_t has_peer;
    uint8_t large_count;    /* the peer's large-count flag: M = 10238 */
    uint8_t ml;             /* a multi-link peer */
    uint8_t opt_bit3;       /* option bit 3 of the queue-cache peer */
    uint8_t extended;       /* bits 19-22 of the queue's msduq_info flags not all 0 */
    uint8_t ext_queue_byte; /* the global extended-queue byte */
    uint8_t partner_mask;   /* 4-bit partner link mask of a multi-link peer */
    uint8_t has_qcache;     /* the peer has a queue-cache entry */
    uint16_t peer_id;
};

/* Builds an 88-byte MSDU-queue descriptor in d from the facts of a;
 * returns the queue number. */
uint32_t wal_tx_msduq_desc_write(uint32_t *d, const wal_tx_msduq_args *a);

/* Builds the MSDU-queue descriptor of queue qnum of a TID (tid_no) of peer
 * (null: none) in d (22 words): the facts come from the peer, its
 * queue-cache entry (none is allowed), its multi-link peer and the queue's
 * MSDU-queue information, whose flag word gets bit 28.  With a pdev a
 * trace record (module 0x19, id 7) follows.  Returns qnum. */
uint32_t wal_tx_msduq_desc_build(wal_pdev *pdev, uint32_t *d, uint32_t tid_no, wal_peer *peer, uint32_t qnum);

/* ---- the TID's queue --------------------------------------------------------------------- */

/* Prepares a new TID's queue state (the TID allocation calls it): fills
 * its hardware queue descriptor (wal_tx_tid_queue_desc_fill) or resets
 * its software queue record, sets its windows and flags, takes its queue
 * buffer from the transmit context's pool and seeds the buffer's first
 * words, and the peer state block's defaults.  WAL_TX_OK; WAL_TX_E_NORES
 * when the TID needs a queue buffer and the pool has none (or the buffer
 * has no bus address): the TID allocation then fails.  A TID of a pdev
 * without transmit context gets no buffer and its descriptor stays as it
 * was.  WAL_TX_E_BADARG for a TID without queue state. */
/* The restore of a drained TID's sequence number after a flush: clears
 * the TID's restore request (WAL_TID_F_SEQ_RESTORE); the TQM's sequence
 * state is not rewritten here. */
void wal_tx_tid_seqno_restore(wal_pdev *pdev, wal_tid *tid);
/* The transmit data engine lets a drained TID go (WAL_TID_SWF_DE_HELD). */
void wal_tx_de_tid_release(wal_tid *tid, wal_pdev *pdev);
uint32_t wal_tx_tid_queue_init(wal_tid *tid);
/* Gives the TID's queue buffer and software queue record back to the
 * transmit context's pools (the TID's free, and an allocation that
 * fails). */
void wal_tx_tid_queue_release(wal_tid *tid);
/* Writes the transmit path's fields of the TID's hardware queue
 * descriptor (only for a TID with one); statuses as above. */
uint32_t wal_tx_tid_queue_desc_fill(wal_pdev *pdev, wal_tid *tid);

/* Run-time globals of the device layer read here, with their start values. */
extern uint8_t g_wal_tx_tid_opt;         /* bit 5: TID 18 windows of 3 */
extern uint32_t g_wal_tx_agg_override;   /* non-zero: windows of 64, limit 2000 */
extern uint64_t g_wal_tx_tid_field_mask; /* 0x1F << 44 */
extern uint64_t g_wal_tx_ml_link_mask;   /* 0xFFFFFFFE_FFFFFFFE */
extern uint16_t g_wal_tx_ml_level_limit[4];
extern uint8_t g_wal_tx_ml_kind_byte[4];
extern uint8_t g_wal_tx_ext_queue_byte;
/* The multi-link layer's conversion of an ml_peer_id (null: none). */
typedef void (*wal_ml_peer_id_hook_fn)(uint32_t *ml_peer_id, uint32_t flag);
extern wal_ml_peer_id_hook_fn g_wal_ml_peer_id_hook;

/* ---- response-time estimate ------------------------------------------------------------ */

/* One response entry of a sequence's schedule result. */
struct wal_tx_resp_entry {
    uint8_t resp;      /* the entry expects a response */
    uint16_t win_size; /* its TID queue's window size */
};
/* One user of a sequence. */
struct wal_tx_resp_user {
    uint8_t valid;
    uint16_t flags;        /* bit 0: response expected */
    uint16_t resp_time_us; /* the peer's response time; 0: 500 */
};
#define WAL_TX_RESP_MAX 8u
struct wal_tx_resp_seq {
    uint8_t resp_kind;       /* K */
    uint32_t opt_word;       /* W */
    uint32_t n_users;        /* n */
    uint8_t user_count_byte; /* low 4 bits: users walked per user */
    uint16_t pos_mode;       /* the per-position mode halfword of the sequence's position */
    uint32_t n_entries;
    wal_tx_resp_entry entries[WAL_TX_RESP_MAX];
    wal_tx_resp_user users[WAL_TX_RESP_MAX];
};
/* The global response bandwidth code (0-3) and the band mask of the PHY
 * modes that take 16 µs rather than 10. */
extern uint32_t g_wal_tx_resp_bw_code;
extern uint64_t g_wal_tx_resp_band_mask;

/* The response time (µs) of a sequence in a PHY mode; per_user selects the
 * per-user estimate.  A response kind of 0 stops the image. */
uint16_t wal_tx_resp_duration_get(const wal_tx_resp_seq *s, uint32_t phy_mode, uint32_t per_user);

/* ---- transmit control: WMM, MU-EDCA and the uplink-response vdev ------------------- */

/* The global transmit configuration byte: bit 1, the completion thread
 * acknowledges an abort by thread message 28, and the abort hold follows
 * the requesting module. */
extern uint8_t g_wal_tx_cfg_byte;

struct wal_vdev;
struct wal_peer;

/* A vdev's MU-EDCA block: bit 0 of mu_flags the MU-EDCA enable, bits 1-4
 * the per-category update-pending bits (VO 1, VI 2, BE 3, BK 4);
 * edca_mode per category (0 legacy, 1 MU-EDCA); the legacy and MU-EDCA
 * records; bit 7 of caps the vdev's MU bit (the uplink-response vdev);
 * the scheduler mode word. */
#define WAL_MU_EDCA_ENABLE 0x01u
#define WAL_VDEV_MU_CAP 0x80u
#define WAL_TX_SCHED_MODE_DEFAULT 0x00010001u
#define WAL_TX_SCHED_MODE_UL_TRIG 0x00030004u
struct wal_vdev_mu_edca {
    uint8_t mu_flags;
    uint8_t edca_mode[WAL_TX_ACS];
    uint8_t active; /* MU-EDCA parameters in use */
    uint16_t caps;
    wal_wmm_params legacy[WAL_TX_ACS];
    wal_wmm_params mu[WAL_TX_ACS];
    uint32_t sched_mode;
};
/* The vdev's block (null for a vdev id of 128 or more); cleared by the
 * vdev's transmit attach. */
wal_vdev_mu_edca *wal_vdev_mu_edca_get(const wal_vdev *vdev);
void wal_vdev_mu_edca_reset(const wal_vdev *vdev);

/* Programs the category's legacy or (for the uplink-response vdev) MU-EDCA
 * parameters into the hardware queue (update_hw_wmm_params); the result of
 * that call, or WAL_TX_E_BADARG for a category above 3 or a missing
 * context. */
uint32_t update_wmm_param_core(wal_vdev *vdev, uint32_t ac);
/* Direct legacy programming (factory test); an MU-EDCA record is refused
 * with an error trace (WAL_TX_E_BADARG). */
uint32_t wal_tx_wmm_params_set(wal_pdev *pdev, uint32_t ac, const wal_wmm_params *rec);
/* The pdev's WMM parameter block, or null without transmit context. */
wal_wmm_param_block *wal_tx_wmm_block_get(wal_pdev *pdev);

/* ---- OMI, power save and debug back ends ------------------------------------------ */

/* Builds the OMI QoS Null frames of peer on the first call (later calls
 * refresh the addresses) and copies the configuration words to the MAC
 * abstraction. */
void wal_tx_omi_frames_init(wal_peer *peer);
/* Sets (set non-zero) or clears the OMI action frame template.  A template
 * whose action length + 24 is not below the 240-byte block is refused:
 * WAL_TX_E_BADARG with an error trace, the block and its valid flag kept.
 * WAL_TX_OK otherwise (also when nothing changes). */
uint32_t wal_tx_omi_action_template_set(wal_pdev *pdev, const uint8_t *body, uint32_t len, uint32_t set);
/* The OMI pending-mask bit of each entry 0-7. */
uint32_t wal_tx_omi_entry_bit(uint32_t entry);

/* Debug back ends: 0, or WAL_TX_E_BADARG for a missing pdev or MAC
 * abstraction or an argument out of range (TSF id above 1, txq_id above
 * 16, a position without hardware queue, cw_min or cw_max 0). */
uint32_t wal_tsf_absolute_get(wal_pdev *pdev, uint32_t tsf_id, uint64_t *out);
uint32_t wal_tsf_offset_get(wal_pdev *pdev, uint32_t tsf_id, uint64_t *out);
uint32_t wal_tsf_offset_set(wal_pdev *pdev, uint32_t tsf_id, uint32_t lo, uint32_t hi);
uint32_t wal_config_cw_param(wal_pdev *pdev, uint32_t txq_id, uint32_t cw_min, uint32_t cw_max);
uint32_t wal_control_nav(wal_pdev *pdev, uint32_t nav);
