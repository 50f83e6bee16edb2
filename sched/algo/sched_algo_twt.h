/*
 * The scheduler's side of target wake time: the peers the TWT adaptor
 * registers, the next two service periods (SPs) of each in its
 * peer_twt_state, the pdev's list of TWT peers ordered by the start of
 * their current SP, and the one-millisecond TWT timer that follows the
 * pdev's TWT slots and runs the TWT transmit queues (13 and 14 the slot
 * queues, used alternately, 15 the restricted-TWT queue) inside them.
 * The master sort of those queues and the per-TID TWT rules
 * (sched_algo_twt_cl.cpp) decide what each run may send.
 *
 * Everything runs on "WLAN_SCHED0"; no lock is taken.  A frame from a TWT
 * peer reaches sched_algo_twt_sp_info_update through message 103, which
 * runs the timer function synchronously, so runs never overlap.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "sched/sched_algo_tbr.h"

struct wal_peer;
struct wal_pdev;
struct wal_tid;
struct qcache_peer;
struct sched_pdev_ctxt;
struct sched_txq_ctxt;
struct sch_result;
struct twt_ap_sp_desc;

/* ---- records ------------------------------------------------------------------------------ */

/* One SP of a peer.  tid_word: bits 0-7 DL TID mask, 8-15 UL TID mask,
 * bit 16 restricted TWT; a record that is not restricted has both masks
 * 0xFF. */
struct twt_sp_info {
    uint64_t start_time;
    uint64_t end_time;
    uint32_t is_trigger_sp;
    uint8_t sp_counter;
    uint8_t pad[3];
    uint32_t is_later; /* 1: the later of the two SPs, 0: the current one */
    uint32_t tid_word;
};
#define TWT_SP_DL_MASK(w) ((w)&0xFFu)
#define TWT_SP_UL_MASK(w) (((w) >> 8) & 0xFFu)
#define TWT_SP_RTWT (1u << 16)
#define TWT_SP_ALL_TIDS 0xFFFFu

/* sp_mode values. */
#define TWT_SP_MODE_NONE 0u
#define TWT_SP_MODE_EOSP 1u /* the end of the SP may be signalled */
#define TWT_SP_MODE_HELD 2u
#define TWT_SP_MODE_MARK 3u /* the last descriptor had its mode mark */

/* list_flags bits. */
#define TWT_PS_IN_LIST (1u << 0)
#define TWT_PS_PARITY (1u << 1)
/* status bits. */
#define TWT_PS_REFRESHED (1u << 0)
#define TWT_PS_STATUS1 (1u << 1)

struct peer_twt_state {
    twt_sp_info sp[2];
    uint32_t sp_mode;
    wal_peer *next;          /* TWT peer list */
    wal_peer **prev;         /* the link that points at this peer */
    wal_tid *dl_placeholder; /* TID 0 */
    wal_tid *ul_placeholder; /* TID 28 */
    uint8_t refresh_cnt;
    uint8_t ref_cnt; /* low 6 bits */
    uint8_t status;
    uint8_t list_flags;
    /* Service of the peer's results (sched_algo_twt_service_hist): the
     * last service time and a pending mark (ms), and the histograms of
     * the intervals between services and since the mark. */
    uint32_t last_service_ms;
    uint32_t mark_ms;
    uint8_t mark_pending;
    /* TWT commands of the peer in flight (6 bits) and its held-slot mark. */
    uint8_t pending;
    uint8_t held_slot;
    uint8_t pad;
    uint16_t svc_hist[2][6];
    /* Per TID number: TWT_TW_* (announced record and per-kind counts). */
    uint32_t tid_word[32];
};
/* tid_word: bits 0-5 the announced record's count, bit 6 its SP pending,
 * bit 7 done; bits 9-11, 12-14 and 15-17 the TID's commands of queue
 * kinds 13, 14 and 15. */
#define TWT_TW_ANN_CNT_MASK 0x3Fu
#define TWT_TW_ANN_PENDING (1u << 6)
#define TWT_TW_ANN_DONE (1u << 7)
#define TWT_TW_KIND_SHIFT(kind) (9u + 3u * ((kind)-13u))
#define TWT_TW_KIND_MASK 0x7u
#define TWT_SEQ_ANNOUNCED_END 17u

/* A TWT slot window. */
struct twt_slot_info {
    uint8_t slot_idx;
    uint8_t pad[3];
    uint32_t slot_word;
    uint64_t start;
    uint64_t end;
};

/* The pdev's TWT scheduling state (kept in its sched_pdev_ctxt). */
#define TWT_F_QUEUE_SEL (1u << 0) /* 0: queue 13 current, 1: queue 14 */
#define TWT_F_PARITY (1u << 1)    /* super-cycle parity */
struct sched_twt_pdev {
    wal_peer *head;
    wal_peer **tail;
    wal_peer *tbr_head; /* ranging peers by SP start (sched_algo_tbr.cpp) */
    wal_peer **tbr_tail;
    cmnos_timer timer;
    uint8_t flags; /* TWT_F_* */
    uint8_t slot_valid;
    uint8_t last_switched;
    uint8_t timer_init;
    twt_slot_info cur_slot;
    twt_slot_info next_slot;
    uint16_t peer_count;
    uint16_t tbr_peer_count;
    uint32_t runs;
    uint32_t switches;
};

/* The TWT part of a transmit-queue context (queues 13-15). */
#define TWT_Q_UL_RECEIVED (1u << 0) /* a first uplink frame in an announced SP */
struct sched_twt_txq {
    twt_slot_info slot;
    uint8_t flags;    /* TWT_Q_* */
    uint8_t dir;      /* 0 DL, 1 UL: the list being built */
    uint8_t mode_sel; /* set: the non-priority pass asks for flags 0xC00 */
    uint8_t seq_kind; /* 12: ranging */
    uint32_t nonprio;
};

/* ---- settings ----------------------------------------------------------------------------- */

struct sched_twt_cfg {
    uint8_t sched_enable;          /* 1 */
    uint8_t dbg_log;               /* 0, set by twt_dbg_set */
    uint8_t hist_bin;              /* 20 */
    uint8_t hist_enable;           /* 0 */
    uint32_t dbg_disable_wmm_trig; /* g_dbg_disable_triggers_from_wmm_txq, 0 */
    uint64_t timer_period_us;      /* 1000 */
    uint64_t switch_lead_us;       /* 3000 */
    /* container lists and eligibility */
    uint8_t ul_trig_enable;  /* 1 */
    uint8_t ul_nonprio_mask; /* 0x01: a bit per MAC */
    uint8_t alt_frame_count; /* 0 */
    uint8_t pad;
    uint32_t eosp_min_elapsed_us; /* 10000 */
    uint32_t eosp_min_left_us;    /* 5000 */
    uint32_t eosp_inactive_us;    /* 10000 */
    uint32_t eosp_short_inact_us; /* 1000 */
    uint32_t eosp_peer_limit;     /* 4 */
    uint32_t eosp_sp_counter_max; /* 2 */
    uint32_t eosp_refresh_max;    /* 1 */
};
extern sched_twt_cfg g_sched_twt_cfg;
void sched_twt_cfg_reset(void);
/* The TWT debug switch ("twt_dbg:" logs). */
void twt_dbg_set(uint8_t value);

/* ---- neighbours ---------------------------------------------------------------------------- */

/* What the TWT policy asks of the pdev and the TWT AP.  The defaults read
 * the pdev TSF (id 2), the TWT AP's slot plan and the peer's sessions;
 * tests replace them. */
struct sched_twt_ops {
    uint64_t (*pdev_tsf)(wal_pdev *pdev);
    /* The current and next slot: 1 when the pdev has a slot schedule. */
    uint32_t (*slots)(wal_pdev *pdev, twt_slot_info *cur, twt_slot_info *next);
    /* The peer's next two SPs: 1 and d[0], d[1] (unfilled ones all zero)
     * when it has a TWT AP record and a session, else 0. */
    uint32_t (*sp_descs)(wal_peer *peer, twt_ap_sp_desc *d);
};
sched_twt_ops *sched_twt_ops_get(void);
void sched_twt_ops_reset(void);

/* ---- the TWT peers (sched_algo_twt.cpp) ----------------------------------------------------- */

void twt_peer_register(wal_peer *peer);
void twt_peer_unregister(wal_peer *peer);
void twt_sched_peer_state_release(wal_peer *peer);
/* Message 103 kind 17: a frame of the peer was received. */
void sched_algo_twt_sp_info_update(uint32_t peer_id);
/* 1 when the peer's SPs were recomputed. */
uint32_t twt_update_start_end_time(wal_peer *peer);
void twt_sched_peer_list_insert(wal_peer *peer);
void twt_sched_peer_list_remove(wal_peer *peer);
/* The record of the peer's current SP (is_later 0). */
uint32_t twt_sched_cur_sp_idx(const peer_twt_state *st);
void twt_sched_sp_info_set(qcache_peer *qp, peer_twt_state *st, const twt_ap_sp_desc *d, uint32_t rec, uint32_t desc);
/* One run of the TWT timer. */
void twt_scheduler_timer(sched_pdev_ctxt *ctx);
void twt_sched_timer_cb(cmnos_timer *timer, uint32_t arg);
/* Runs the scheduler on a TWT queue with run flags (restricted: queue 15;
 * sw: a slot switch hands the next slot's window over; sp1: the run is
 * for SP record 1, whose flags carry TWT_RUN_SP1). */
#define TWT_RUN_SRC 0x8u
#define TWT_RUN_SLOT_SP 0x100u
#define TWT_RUN_SP1 0x400u
void twt_sched_run_txq(sched_pdev_ctxt *ctx, uint32_t flags, uint32_t restricted, uint32_t sw, uint32_t sp1);
/* The peer's state (none while it is not held); kept by sw_peer_id, and
 * a peer of an id at or above SCHED_TWT_PEER_IDS never gets one. */
#define SCHED_TWT_PEER_IDS 4096u
peer_twt_state *twt_sched_state_of(const wal_peer *peer);
/* The pdev's state (null without a scheduler context). */
sched_twt_pdev *sched_twt_pdev_of(sched_pdev_ctxt *ctx);
/* The serving TWT slot queue of the pdev: 13 or 14. */
uint32_t twt_sched_slot_txq(const sched_pdev_ctxt *ctx);

/* The scheduler's TID activation as the TWT policy uses it: activate
 * registers the TID with its queue, frames or not; deactivate takes a TID
 * without frames or commands out, keeping the placeholders of a live
 * state. */
void sched_algo_tid_activate(wal_tid *tid);
void sched_algo_tid_deactivate(wal_tid *tid);

/* A TWT queue's command for the TID was posted (kind: its queue 13-15):
 * counts it for the TID's kind and the peer. */
void twt_sched_cmd_posted(wal_tid *tid, uint32_t kind);
/* A TWT queue's command for the TID completed: sequence type 17 marks
 * the TID's announced record done, the TID's count of the kind steps
 * (kinds 13 and 14 down, kind 15 up, within their 3 bits) and the peer's
 * count of TWT commands in flight goes down; none of them below 0. */
void twt_sched_cmd_completed(wal_tid *tid, uint32_t kind, uint32_t seq_type);

/* Service histograms: six bins of width w (g_sched_twt_cfg.hist_bin). */
#define TWT_HIST_BINS 6u
void sched_algo_twt_hist_add(uint32_t value, uint16_t *bins);
/* Counts the users of a result into their peers' service histograms
 * (while the histogram setting is on) and stamps their service time. */
void sched_algo_twt_service_hist(uint32_t time_ms, const sch_result *res);
/* Starts (disarm, then arm one-shot with the timer period) or stops the
 * pdev's TWT timer, which the TWT and the ranging lists share. */
void twt_sched_timer_start(sched_pdev_ctxt *ctx);
void twt_sched_timer_stop(sched_pdev_ctxt *ctx);

/* Per-peer record counts (tests). */
#define SCHED_TWT_STATES 512u
struct sched_twt_policy_rec {
    uint32_t registered; /* peers with the TWT registered flag */
    uint32_t registrations;
    uint32_t unregistrations;
    uint32_t sp_updates;
    uint32_t last_sp_peer;
    uint32_t pool_empty;
    uint32_t list_dups;
    uint32_t refreshes;
};
const sched_twt_policy_rec *sched_twt_policy_rec_get(void);
/* 1 when the peer is registered with the TWT policy. */
uint32_t sched_twt_peer_registered(const wal_peer *peer);
/* Frees every state and forgets every registration (tests). */
void sched_twt_policy_reset(void);

/* ---- the container lists and TID rules (sched_algo_twt_cl.cpp) ------------------------------ */

uint32_t twt_construct_cl_super_cycle(sched_txq_ctxt *q, sch_result *res, uint32_t dir);
void twt_sched_algo_qos(sched_txq_ctxt *q, sch_result *res);
void twt_sched_qos_run_nonprio(sched_txq_ctxt *q, sch_result *res);
void twt_sched_cl_purge_peer(wal_peer *peer);
uint32_t twt_sched_tid_in_sp(wal_tid *tid, const sch_result *res);
void twt_sched_eligibility_adjust(sched_txq_ctxt *q, wal_tid *tid, uint32_t *code, const sch_result *res);
uint32_t check_eosp_eligibility(wal_tid *tid, const sch_result *res);
void twt_sched_eosp_update(wal_tid *tid, const sch_result *res);
uint32_t twt_sched_sp_window_overlap(sched_txq_ctxt *q, wal_peer *peer, uint32_t flags);
/* The window a TWT queue's command may go out in, on the pdev TSF: the SP
 * of its first user's peer (the ranging SP for a ranging peer's
 * management TID, else the TWT SP record the run serves) within the
 * queue's slot window.  1 and [*start, *end] when there is one; 0 on other
 * queues, without a first user's SP or when the two do not meet. */
uint32_t twt_sched_cmd_window(const sched_txq_ctxt *q, const sch_result *res, uint64_t *start, uint64_t *end);
/* The TWT downlink check of a TID outside its SP: 1 when queue q may
 * serve it.  A peer registered for TWT is refused on the TWT queues, and
 * on the other queues while the TWT slot queues run the QoS policy whose
 * sorts take its TIDs (with another policy its frames keep flowing on
 * its own queue, paused and released by the TWT adaptor). */
uint32_t twt_sched_dl_allowed(const sched_txq_ctxt *q, const wal_tid *tid);
/* 1 on a TWT queue (13-15). */
inline bool twt_sched_txq(uint32_t id) { return id >= 13u && id <= 15u; }
