/*
 * The QoS scheduler's bookkeeping: the registered-TID lists of each
 * transmit queue, the master sort that orders them by a vector of metrics
 * (a bounded min-heap relinked as a descending container list), the ATF
 * windows that reset the TIDs' TXOP usage, the counters the registration
 * keeps, and the airtime accounting at dispatch and completion.
 *
 * Everything runs on "WLAN_SCHED0".  The per-TID, per-peer and per-queue
 * state lives in one record per pdev (sched_qos_pdev), created with the
 * scheduler's pdev context at attach: TID records and containers come from its fixed
 * pools, so a sort never takes memory from the heap.  Only the scheme count
 * is changed from other threads (atomically).
 */
#pragma once

#include <cstdint>

#include "sched/sched_atf.h"
#include "sched/sched_latency.h"

struct wal_tid;
struct wal_pdev;
struct sch_result;
struct sched_cmd;
struct sched_pdev_ctxt;
struct sched_txq_ctxt;

#define SCHED_QOS_METRICS 7u
#define SCHED_QOS_METRIC_TYPES 11u
#define SCHED_QOS_NO_INDEX 12u
#define SCHED_QOS_HEAP_MAX 50u
#define SCHED_QOS_LISTS 2u /* 0 downlink, 1 uplink */
#define SCHED_QOS_UL_TYPES 7u
/* TID records and the peer view: room for a TID of each of 1024 stations
 * and of the vdevs' own peers (sw_peer_ids below 1088). */
#define SCHED_QOS_PEERS 1088u
#define SCHED_QOS_TID_RECS 1088u
#define SCHED_QOS_CONTAINERS 128u
#define SCHED_QOS_TID_HASH 256u

/* Scheme word bits (sched_qos_pdev.scheme). */
#define SCHED_SCHEME_ATF (1u << 0)
#define SCHED_SCHEME_BWF (1u << 1)
#define SCHED_SCHEME_LATENCY (1u << 2)

/* Word bits of a TID record. */
#define SCHED_QT_DISPATCHED (1u << 16) /* dispatched in this window */
#define SCHED_QT_SERVED (1u << 30)     /* served in this window */
#define SCHED_QT_RESET_ONESHOT (1u << 3)
#define SCHED_QT_NO_COMPL_CNT (1u << 4) /* the completion counter stands still */
#define SCHED_QT_SAWF (1u << 5)
#define SCHED_QT_LATENCY_CFG (1u << 6)
#define SCHED_QT_ATF_PEER (1u << 7)
#define SCHED_QT_GRP_PRIVATE (1u << 8) /* counted in the private SSID groups */
#define SCHED_QT_GRP_PUBLIC (1u << 9)  /* counted in the public SSID groups */

/* The QoS record of a registered TID queue. */
struct sched_qos_tid {
    wal_tid *tid;
    sched_qos_tid *hash_next;
    sched_qos_tid *peer_next; /* the other records of its peer */
    sched_qos_tid *next;      /* registered list of its queue */
    sched_qos_tid **prev; /* the link that points here */
    float rtxop;          /* remaining-TXOP usage, 1.0 after a reset */
    uint32_t word;        /* SCHED_QT_* */
    uint32_t in_sort;     /* a bit per txq_id: a container of the queue holds it */
    uint32_t bsr_ms;      /* uplink TIDs: when the station last reported its buffer status */
    uint32_t poll_ms;     /* uplink TIDs: when a BSRP last polled it */
    uint16_t sw_peer_id;
    uint8_t txq_id;
    uint8_t ul_type;   /* 0-6 */
    uint8_t ac;        /* 0-3 */
    uint8_t list;      /* 0 downlink, 1 uplink, 0xFF none */
    uint8_t compl_cnt; /* 3 bits */
    uint8_t win_cnt;   /* 5 bits: per-window dispatch counter */
    uint8_t bsr_flags;
    uint8_t pad[3];
    uint32_t served_us; /* low word of when a command of the TID last completed */
    uint32_t deter_ms;  /* uplink TIDs: when a basic trigger last went to it */
    /* The record's vector stamp: raised after every change of what its
     * metric vector follows from besides the queued-data count and the
     * pass's settings -- its TXOP usage (rtxop), its one-shot reset mark,
     * and its peer's window and reset mask -- so a kept vector whose
     * stamp reads the same was computed from the same.  It only ever
     * counts up, also when the record is taken again. */
    uint32_t vec_chg;
};

/* Raises qt's vector stamp (see sched_qos_tid.vec_chg). */
inline void sched_qos_tid_vec_changed(sched_qos_tid *qt) { qt->vec_chg++; }
/* Sets qt's TXOP usage, raising its vector stamp. */
inline void sched_qos_tid_rtxop_set(sched_qos_tid *qt, float v)
{
    qt->rtxop = v;
    sched_qos_tid_vec_changed(qt);
}

/* What a container keeps across passes (sched_qos_container.ck_valid). */
#define SCHED_QC_CK_ELIG (1u << 0) /* the eligibility verdict */
#define SCHED_QC_CK_VEC (1u << 1)  /* the metric vector */
#define SCHED_QC_CK_DEPTH (1u << 2) /* the queued-data count (frames) */
#define SCHED_QC_CK_WORDS 13u

/* A TID container of a master-sort list. */
struct sched_qos_container {
    sched_qos_tid *qt;
    sched_qos_container *next;
    float vec[SCHED_QOS_METRICS];
    uint32_t last_report;
    uint32_t mode_mask; /* transmit modes of the eligibility pass */
    uint8_t code;       /* the eligibility code of the pass */
    uint8_t flags;      /* 8 11ax-BSRP, 16 11be-BSRP */
    uint8_t list;
    uint8_t ck_valid; /* SCHED_QC_CK_*: which of the records below hold */
    /* The TID's queued-data count read by this pass's metrics, and the
     * pass (the list's pass number) that read it; with the TID's count
     * stamp (wal_tid_count_chg) read before it and its two flags words,
     * when the count was the in-line one of its frame queue
     * (SCHED_QC_CK_DEPTH). */
    uint32_t frames;
    uint32_t frames_pass;
    uint32_t depth_chg;
    uint32_t depth_f, depth_f2;
    /* The eligibility verdict kept across passes: the TID, the words its
     * checks read, as they stood after the checks that gave code, and
     * the TID's change stamp (wal_tid_chg) as read before them.  A pass
     * whose words all read the same gets the same verdict (and the
     * checks' side effects are then no-ops); any write to one of them (an
     * enqueue or completion, a pause, a flush, a credit, a peer's state)
     * makes the next pass check the TID again.  While the stamp reads
     * the same, no stamped word (ck_word 0 and 2-9) was written, and only
     * the others (its flags word, its station's queue flags and the two
     * settings words, these as the pdev's generation of the settings the
     * walk read, ck_set_gen) are compared. */
    wal_tid *ck_tid;
    uint32_t ck_chg;
    uint32_t ck_set_gen;
    uint32_t ck_word[SCHED_QC_CK_WORDS];
    /* The metric vector kept across passes: what it was computed from --
     * the queued-data count, the record's vector stamp, and the pdev's
     * generation of the refresh's settings (sched_qos_pdev.vec_key_gen). */
    uint32_t ck_frames;
    uint32_t ck_vec_chg;
    uint32_t ck_key_gen;
    uint8_t ck_code;    /* the kept verdict */
    uint8_t ck_offered; /* the downlink modes it offers (bits 0-7) */
    uint8_t ck_pad;
};

/* A master-sort list of a queue.  flags bit 0: full sort wanted, bit 1:
 * re-sort the containers. */
#define SCHED_QOS_LIST_FULL (1u << 0)
#define SCHED_QOS_LIST_RESORT (1u << 1)
struct sched_qos_list {
    sched_qos_tid *reg_head;
    sched_qos_tid **reg_tail;
    uint32_t reg_count;
    sched_qos_container *head;
    uint16_t count;
    uint16_t prev_count;
    uint16_t capacity;
    uint16_t heap_size;
    uint16_t flags;
    uint16_t sorts;
    uint64_t last_sort_ms;
    uint32_t passes; /* master-sort passes over the list */
};

struct sched_qos_txq {
    sched_qos_list list[SCHED_QOS_LISTS];
    uint16_t type_cnt[SCHED_QOS_UL_TYPES];
    uint16_t ac_dl[4], ac_ul[4];
    uint32_t ac_empty_ms[4];
    uint32_t idle_ms;
    uint32_t served_us; /* low word of when a command of the queue last completed */
};

/* The QoS view of a peer (by sw_peer_id). */
#define SCHED_QP_COUNTED (1u << 7)
/* A peer's schedule counts since its sw_peer_id was last given to a
 * peer: the schedule commands posted with it as a user, and of its
 * completed PPDUs
 * the count, the MPDUs they carried and the MPDUs that failed. */
struct sched_qos_peer_cnt {
    uint32_t schedules;
    uint32_t ppdus;
    uint32_t mpdus_enq;
    uint32_t mpdus_failed;
};

struct sched_qos_peer {
    sched_qos_tid *tids; /* the peer's TID records, newest first */
    float txop_factor;
    uint16_t win_id;
    uint8_t flags; /* SCHED_QP_COUNTED */
    uint8_t tid_cnt;
    uint32_t reset_mask; /* TID numbers reset in the current window */
    uint16_t vivo_cnt;
    uint16_t data_tid_cnt;
    sched_atf_peer atf;
    sched_qos_peer_cnt cnt;
};

/* Starts pp afresh in window win_id: no TID reset in it yet.  Raises the
 * vector stamp of each of the peer's records, whose vectors follow from
 * the peer's window. */
inline void sched_qos_peer_window_restart(sched_qos_peer *pp, uint16_t win_id)
{
    pp->reset_mask = 0;
    pp->win_id = win_id;
    for (sched_qos_tid *o = pp->tids; o != nullptr; o = o->peer_next)
        sched_qos_tid_vec_changed(o);
}

/* The ATF window. */
struct sched_qos_window {
    uint16_t id;
    uint16_t pad;
    uint32_t len_ms;
    uint64_t start_us;
    uint32_t sched_cnt;
    uint32_t lat_sched_cnt;
    float usage_acc[3];
    float usage_avg[3];
};

/* When a completion last served a user of a vdev (by vdev id), kept while
 * the service-stamp setting is on. */
#define SCHED_QOS_VDEVS 16u
struct sched_qos_vdev_svc {
    uint32_t ms;
    uint8_t set;
    uint8_t pad[3];
};

/* Peer kinds the registration counts (sched_qos_pdev.kind_cnt). */
#define SCHED_QK_ALL 0u
#define SCHED_QK_EHT 1u
#define SCHED_QK_HE 3u
#define SCHED_QK_LEGACY 4u
#define SCHED_QK_KINDS 6u

/* The pdev's flag byte: the uplink user cap by the pdev's PHY mode
 * applies (clear at attach). */
#define SCHED_QOS_PF_UL_PHY_CAP (1u << 7)
struct sched_qos_pdev {
    /* schemes */
    uint32_t scheme;              /* SCHED_SCHEME_* */
    volatile uint32_t scheme_cnt; /* raised on every change (atomic) */
    uint32_t cached_scheme_cnt;   /* the count the preset was chosen at */
    uint8_t atf_cfg;              /* configured for ATF at start */
    uint8_t sawf_en;
    uint8_t preset_valid;
    uint8_t mixed; /* many HE and some legacy */
    uint8_t flag_byte; /* SCHED_QOS_PF_* */
    /* the metric preset */
    uint8_t order[SCHED_QOS_METRICS];
    uint8_t type_idx[SCHED_QOS_METRIC_TYPES];
    uint16_t bitmap;
    uint8_t n_metrics;
    uint8_t pad0;
    uint16_t preset_gen; /* raised by every preset selection */
    uint16_t pad1;
    /* The eligibility walk's use of the containers' kept verdicts: hits
     * (the verdict reused), misses (the TID checked again), and metric
     * vectors reused. */
    uint32_t elig_hits;
    uint32_t elig_misses;
    uint32_t vec_hits;
    /* What a kept vector follows from that stays the same for a whole
     * refresh (the preset number and bitmap, both TXOP factors' bits, the
     * ATF window and the alternative scale setting), as the last refresh
     * read it, and its generation, raised whenever a refresh reads it
     * different. */
    uint32_t vec_key[5];
    uint32_t vec_key_gen;
    /* The eligibility walk's two settings words as the last walk read
     * them, and their generation, raised whenever a walk reads them
     * different. */
    uint32_t elig_set_last[2];
    uint32_t elig_set_gen;
    /* the heaps */
    sched_qos_container *heap[SCHED_QOS_LISTS][SCHED_QOS_HEAP_MAX];
    sched_qos_window win;
    /* counters */
    uint32_t active_peers;
    uint32_t kind_cnt[SCHED_QK_KINDS];
    uint32_t non_latency_tids;
    uint32_t neg_group_cnt;
    uint32_t ul_idle_cnt;
    uint32_t win_dec_cnt;
    uint32_t dropped_full;
    uint32_t mumimo_rule_cnt;
    sched_qos_txq txq[17];
    sched_qos_peer peer[SCHED_QOS_PEERS];
    sched_qos_vdev_svc svc[SCHED_QOS_VDEVS];
    /* pools */
    sched_qos_tid tid_rec[SCHED_QOS_TID_RECS];
    sched_qos_tid *tid_free;
    sched_qos_tid *tid_hash[SCHED_QOS_TID_HASH];
    sched_qos_container cont[SCHED_QOS_CONTAINERS];
    sched_qos_container *cont_free;
    uint32_t cont_in_use;
    struct sched_qos_pass *pass; /* the transmit-mode decision (sched_algo_txmode.h) */
    sched_atf_pdev atf;
    sched_lat_pdev lat;
};

/* Settings (defaults in the image). */
struct sched_qos_cfg {
    uint16_t sort_age_ms;       /* 400 */
    uint8_t sort_need_conts;    /* 10 */
    uint8_t sort_need_tids;     /* 10 */
    uint8_t timed_resort;       /* 0 */
    uint8_t always_incremental; /* 0 */
    uint8_t skip_elig_in_sort;  /* 0 */
    uint8_t alt_scale;          /* 0 */
    uint16_t container_cap;     /* 50: containers kept per list (at most 50) */
    uint16_t window_ewma;       /* 60 */
    uint32_t window_len_ms;     /* 1000 */
    float txop_factor_ul;       /* 100 */
    float txop_factor_dl;       /* 100 */
    uint8_t ul_removal_feature; /* 1 */
    uint8_t ul_removal_en;      /* 1 */
    uint16_t ul_idle_ms;        /* 2000 */
    uint8_t ul_dbg;             /* 0 */
    uint8_t dbg;                /* 0 */
    uint16_t dbg_txq_mask;      /* 0 */
    uint32_t share_by_users;    /* 0 */
    uint8_t no_ru_ratio;        /* 0 */
    uint8_t pending_thresh;     /* 8 */
    /* completion */
    uint8_t drained_kind;   /* 0 */
    uint8_t atf_compl_skip; /* 0 */
    uint8_t mumimo_compl;   /* 1 */
    uint8_t mumimo_seq0;    /* 0 */
    uint8_t mumimo_any;     /* 0 */
    uint8_t mumimo_pct;     /* 100 */
    uint8_t compl_pct;      /* 100 */
    uint8_t repeat_cnt;     /* 1 */
    uint8_t repeat_pct;     /* 50 */
    uint8_t svc_stamp;      /* 0: completions leave the vdevs' service records */
    uint8_t elig_cache;     /* 1: passes between full sorts reuse the kept verdicts and vectors, and
                               a downlink RU allocation or an aggregation sizing whose inputs read
                               as kept is reused */
};
extern sched_qos_cfg g_sched_qos_cfg;
void sched_algo_qos_cfg_reset(void);

/* A pdev's QoS record from the soc arena (the scheduler's pdev context
 * creation makes it), and the record of a context (null without one). */
sched_qos_pdev *sched_algo_qos_pdev_create(void);
sched_qos_pdev *sched_algo_qos_pdev(sched_pdev_ctxt *ctx);
/* The QoS record of a registered TID, or null. */
sched_qos_tid *sched_algo_qos_tid_find(sched_pdev_ctxt *ctx, const wal_tid *tid);
/* The peer record of a TID (null for a sw_peer_id out of range). */
sched_qos_peer *sched_algo_qos_peer_of(sched_pdev_ctxt *ctx, const wal_tid *tid);

/* ---- registration, accounting, schemes (sched_algo_qos_tid.cpp) ---- */

/* The uplink type of a TID queue. */
uint32_t sched_algo_tid_ul_type(const wal_tid *tid);
void sched_algo_tid_register_qos(sched_pdev_ctxt *ctx, wal_tid *tid, uint32_t at_tail, sched_txq_ctxt *q);
void sched_algo_tid_unregister_qos(sched_pdev_ctxt *ctx, wal_tid *tid, sched_txq_ctxt *q);
/* Latency scheme switch: the value of its log call. */
uint32_t sched_algo_latency_scheme_update(wal_pdev *pdev, uint32_t enable);
/* Airtime fairness on (enable non-zero) or off: a change of the scheme's
 * ATF bit raises the scheme count.  Returns the count after the call, 0
 * for a pdev without a QoS context. */
uint32_t sched_algo_atf_scheme_update(wal_pdev *pdev, uint32_t enable);
int32_t sched_algo_qos_ppdu_txtime_account(sched_txq_ctxt *q, uint64_t now_us, sched_cmd *cmd, sch_result *res,
                                           uint32_t ppdu_dur_us);
void sched_algo_qos_completion(sched_pdev_ctxt *ctx, sched_txq_ctxt *q, sched_cmd *cmd, uint32_t status);
void sched_algo_tid_airtime_consume(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float duration, float share, float ratio);
/* Airtime booked to ATF accounting (the ATF part records each booking). */
void sched_atf_usage_book(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float usage);
struct sched_atf_book_rec {
    uint32_t count;
    float last;
};
sched_atf_book_rec *sched_atf_book_rec_get(void);
/* Whether ATF counts as active: configured at start and its scheme set. */
inline bool sched_algo_qos_atf_active(const sched_qos_pdev *p)
{
    return p != nullptr && p->atf_cfg && (p->scheme & SCHED_SCHEME_ATF);
}

/* ---- the master sort (sched_algo_qos_sort.cpp) ---- */

void sched_algo_qos_weight_config(sched_pdev_ctxt *ctx);
bool sched_algo_qos_metric_greater(const float *a, const float *b, uint32_t n);
void sched_algo_heap_sift_up(sched_qos_container **a, uint32_t size, uint32_t n);
void sched_algo_heap_sift_down(sched_qos_container **a, uint32_t size, uint32_t n);
int32_t sched_algo_qos_weights_calc(sched_txq_ctxt *q, sched_qos_tid *qt, uint64_t now_us, float *vec);
void sched_algo_check_window(sched_pdev_ctxt *ctx, uint64_t now_us);
uint32_t sched_algo_tid_reset_txop_on_window_switch(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint64_t now_us);
uint32_t sched_algo_ul_check_eligibility_master(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t now_ms, uint32_t list);
/* Why list needs a full sort (0: it does not): 5 (1 with the timed
 * re-sort) when it is older than the sort age, 4 when registered TIDs are
 * missing from it, 6 on a TWT queue asked to re-sort (twt_resort), 2 and 3
 * below the container and TID thresholds. */
uint32_t sched_algo_qos_sort_need(sched_txq_ctxt *q, uint32_t list, uint64_t now_ms, uint32_t twt_resort = 0);
/* Inserts one TID into the list's bounded heap: 1 inserted, 0 not. */
uint32_t sched_algo_qos_master_sort_insert(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t list, uint64_t now_us);
void sched_algo_qos_heap_to_list(sched_txq_ctxt *q, uint32_t list);
void sched_algo_qos_master_sort(sched_txq_ctxt *q, sch_result *res, uint32_t list);
void sched_algo_qos_check_eligibility(sched_txq_ctxt *q, sch_result *res, uint32_t list);
void sched_algo_container_reposition(sched_txq_ctxt *q, sched_qos_container *c);
/* Frees the containers of the peer's TIDs on both lists of q. */
struct wal_peer;
void sched_algo_qos_peer_containers_purge(sched_txq_ctxt *q, const wal_peer *peer);
/* Frees every container of qt on every queue whose membership bit it has. */
void sched_algo_tid_containers_remove(sched_pdev_ctxt *ctx, sched_qos_tid *qt);
