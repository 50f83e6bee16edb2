/*
 * Uplink triggers are chosen and completed.
 *
 * Choosing: per station and access category (AC) the smart basic trigger
 * measures how quickly the station's uplink queue refills after it was
 * seen empty (filling interval and bytes, averaged over ten samples) and
 * marks ACs that refill slowly with small amounts; the deterministic basic
 * trigger switches an AC with a service interval or a minimum uplink
 * throughput to periodic basic triggers and off again after a budget of
 * null responses.  Both hand the AC's uplink TID to the scheduler through
 * the pdev's uplink trigger list, which sends a 12-byte request for each
 * listed TID into the scheduler's trigger ring; a full ring leaves the
 * entries listed until the next enqueue or signal 14 of "WLAN BE".
 *
 * Completing: the transmit path posts each Trigger frame's descriptor on
 * the pdev's trigger ring (signal 8 of "WLAN BE"); the descriptors wait on
 * the pdev's pending list in transmit order and complete in that order
 * once their transmit status and responses were seen, or when they are
 * older than 50 ms.  A completed trigger updates the responding-user and
 * RSSI histograms and the stations' basic-trigger outcomes; a completed
 * basic trigger goes to the scheduler's uplink rate and power ring, every
 * other descriptor back to its pool.  A completion timer on the calling
 * WLAN thread ends triggers whose responses never come.
 *
 * Stations decide null responses, QoS Null answers, MPDU counts and queue
 * sizes: every count saturates or wraps in its field, every index is
 * bounded by the per-AC and per-user arrays, and a descriptor is released
 * exactly once (taken off the pending list before it goes).
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wal_peer;
struct wal_tid;
struct qcache_peer;
struct ul_tid_state;
struct ring_if;
struct wal_rx_ppdu_status;
struct wal_rx_ppdu_user;
struct wal_tx_selfgen_desc;

/* "WLAN BE" signals: trigger descriptors posted, uplink trigger list flush. */
#define WAL_RX_UL_TRIG_RING_SIG 8u
#define WAL_RX_UL_TID_LIST_SIG 14u

/* Completion flags of a pending trigger. */
#define UL_TRIG_F_STATUS_DONE (1u << 0)
#define UL_TRIG_F_RX_DONE (1u << 1)
#define UL_TRIG_F_STATUS_COPIED (1u << 2) /* the answers' powers are in the user entries */
#define UL_TRIG_F_IPC_DONE (1u << 3)
#define UL_TRIG_F_NO_RESP (1u << 11)
#define UL_TRIG_F_NO_STATUS (1u << 12)
#define UL_TRIG_F_TIMED_OUT (1u << 13)
#define UL_TRIG_F_NO_POST (1u << 19)
#define UL_TRIG_F_FDRSSI_RX (1u << 20) /* the baseband's uplink report arrived */
#define UL_TRIG_F_ABORTED (1u << 21)
/* A trigger older than this (us) completes whatever it waits for. */
#define UL_TRIG_MAX_AGE_US 50000u
#define UL_TRIG_RING_ENTRIES 64u
#define UL_TRIG_RATE_PWR_ENTRIES 16u

/* The uplink rate and power report the scheduler drains from the pdev's
 * ring (signal 7 of "WLAN_SCHED0"): a completed basic trigger with what
 * each of its users answered.  The element holds the whole report, so
 * nothing is allocated per trigger; the descriptor goes back to its pool
 * through wal_rx_ul_trig_release once the report was read. */
#define UL_REPORT_TRIG_RESP 1u
#define UL_REPORT_USERS 4u
#define UL_REPORT_CHAINS 4u
#define UL_REPORT_F_BASIC_MASK 0x7802u /* with UL_TRIG_F_RX_DONE alone: answered */
#define UL_REPORT_F_TYPE_SHIFT 4u      /* bits 4-6: 0 OFDMA, else MU-MIMO */
#define UL_REPORT_F_SKIP (1u << 22)
#define UL_REPORT_U_TID_PRESENT (1u << 16)
#define UL_REPORT_U_RSSI_INVALID (1u << 1)
#define UL_REPORT_AIRTIME_COUNTED 3u
struct wal_rx_ul_report_user {
    uint32_t word0;     /* sw_peer_id bits 0-15, TID present bit 16, TID bits 17-21 */
    uint32_t rate_word; /* MCS bits 0-3, NSS 4-6, rate class 7-9 and 11-17, RU size code 18-24 */
    int8_t target_rssi; /* dBm */
    uint8_t airtime_kind;
    uint8_t flags; /* UL_REPORT_U_RSSI_INVALID */
    uint8_t pad;
    int8_t chain_rssi[UL_REPORT_CHAINS];
    uint16_t mpdu_failed; /* 9 bits */
    uint16_t tried_word;  /* MPDUs received bits 0-8, headroom 10-14, minimum power 15 */
    uint16_t aid;
    uint16_t pad2;
};
static_assert(sizeof(wal_rx_ul_report_user) == 24, "a report user is 24 bytes");
struct wal_rx_ul_report {
    uint32_t kind; /* UL_REPORT_TRIG_RESP; others are skipped */
    wal_tx_selfgen_desc *desc;
    uint32_t ppdu_word; /* bits 0-23 the PPDU identifier */
    uint32_t dur_us;    /* airtime of the exchange */
    uint8_t num_users;
    uint8_t sta_resp_cnt;
    uint8_t trig_kind;
    uint8_t log_byte;
    uint32_t flags;
    uint32_t rc_mode; /* 0 OFDMA, 1 MU-MIMO */
    uint16_t cnt_idx;
    uint16_t pad;
    wal_rx_ul_report_user users[UL_REPORT_USERS];
};
static_assert(sizeof(void *) != 4 || sizeof(wal_rx_ul_report) == 128, "a report is 128 bytes");
/* The uplink rate and power ring of the pdev (created at need), and the
 * release of a descriptor whose report was read. */
ring_if *wal_rx_ul_rate_pwr_ring(wal_pdev *pdev);
void wal_rx_ul_trig_release(wal_pdev *pdev, wal_tx_selfgen_desc *d);

/* Module tunables (defaults as stored). */
struct wal_rx_ul_trig_cfg {
    uint8_t smart_on;              /* 1 */
    uint8_t latency_on;            /* 1 */
    uint8_t qdepth_reset_null;     /* 1: a null response empties the queue depth */
    uint8_t stamp_always;          /* 0 */
    uint8_t uncount_at_once;       /* 0 */
    uint8_t qos_null_limit;        /* 5 */
    uint8_t null_budget;           /* 5 */
    uint8_t samples;               /* 10 */
    uint32_t depletion_timeout_us; /* 0: never */
    uint32_t fill_min_us;          /* 10000 */
    uint32_t fill_max_us;          /* 40000 */
    uint32_t fill_max_bytes;       /* 90000 */
    uint32_t small_resp_bytes;     /* 200 */
    uint32_t backoff_ms;           /* 2000 */
    uint32_t fail_reset_limit;     /* 8: failures above it reset the queue depth */
    uint32_t fail_count_limit;     /* 3: failures above it count the station */
    uint8_t debug;                 /* 0: the per-trigger logs */
};
wal_rx_ul_trig_cfg *wal_rx_ul_trig_cfg_get(void);

/* Histograms and counters, soc-wide. */
/* (The list adds and the smart and latency updates count in
 * wal_rx_ul_stats.) */
struct wal_rx_ul_trig_stats {
    uint32_t list_sent;      /* requests the scheduler's ring took */
    uint32_t list_ring_full; /* flush passes stopped by a full ring */
    uint32_t remove_calls;
    uint32_t list_check_errors; /* listed TIDs found after a peer's removal */
    uint32_t smart_samples;
    uint32_t smart_resets;
    uint32_t deter_on, deter_null, deter_off;
    uint32_t qdepth_resets;
    uint32_t null_basic[2]; /* null responses to basic triggers, by the EHT flag */
    uint32_t posted;        /* descriptors the transmit path posted */
    uint32_t post_refused;  /* a full ring or a descriptor past the side table */
    uint32_t completed;
    uint32_t last_flags; /* of the latest completed trigger */
    wal_tx_selfgen_desc *last_desc;
    uint32_t released;
    uint32_t rate_pwr_posted;
    uint32_t rate_pwr_full;
    /* The recording consumer: the descriptors it took, in order (the last
     * UL_TRIG_RATE_PWR_ENTRIES). */
    uint32_t rate_pwr_taken_n;
    wal_tx_selfgen_desc *rate_pwr_taken[UL_TRIG_RATE_PWR_ENTRIES];
    uint32_t timer_no_thread; /* a re-arm from a thread without a timer list */
    /* Responding users 1-4: [uplink-TID basic triggers, others][HE, EHT]. */
    uint32_t user_hist[2][2][4];
    /* Uplink RSSI: per user position and stream, per AID 1-7 and stream. */
    uint32_t rssi_pos[4][2][64];
    uint32_t rssi_aid[7][2][64];
};
wal_rx_ul_trig_stats *wal_rx_ul_trig_stats_get(void);

/* The per-pdev state of this module. */
struct wal_rx_ul_trig_pdev {
    wal_pdev *pdev;
    ring_if *desc_ring;     /* descriptor pointers from the transmit path */
    ring_if *rate_pwr_ring; /* {1, descriptor} towards the scheduler */
    wal_tx_selfgen_desc *pend_head;
    wal_tx_selfgen_desc *pend_tail;
    uint32_t pend_count;
    ul_tid_state *list_head;
    ul_tid_state **list_tail;
    cmnos_timer compl_timer;
    cmnos_timer load_timer; /* the 1 s load tick */
    uint32_t unreliable_r0; /* stations with unreliable basic triggers of reason 0 */
    uint32_t unreliable_rn; /* of a non-zero reason */
    uint32_t failing_sta;   /* stations with more than 3 consecutive failures */
    uint8_t load_tick;
    uint8_t deter_on; /* the pdev enables deterministic triggers */
    int16_t load_period;
};
/* The pdev's state (null for a pdev past the soc's table); its rings are
 * made at the first call. */
wal_rx_ul_trig_pdev *wal_rx_ul_trig_pdev_get(wal_pdev *pdev);
/* Starts the pdev's state again (its receive context is created). */
void wal_rx_ul_trig_pdev_init(wal_pdev *pdev);

/* ---- choosing ------------------------------------------------------------------------ */

/* The buffer filling measurement after a station's update. */
void wal_rx_ul_smart_basic_trig_update(qcache_peer *q, uint32_t ul_resp_type, uint32_t qos_control_info_valid,
                                       uint32_t qos_mask, uint32_t bsr_mask, uint32_t ppdu_id, uint32_t rx_bytes_q);
/* The deterministic basic trigger's eligibility. */
void wal_rx_ul_latency_metric_update(qcache_peer *q, uint32_t ul_resp_type, uint32_t rx_bytes_q, uint64_t now_us,
                                     uint64_t ppdu_ts);
/* Null responses, QoS Null answers and the unreliable check after a
 * station answered a basic trigger (user of rec, its descriptor). */
void wal_rx_ul_basic_trig_resp_update(wal_pdev *pdev, qcache_peer *q, wal_tx_selfgen_desc *d,
                                      const wal_rx_ppdu_status *rec, uint32_t user);
/* The deterministic trigger's answer to a due null response (per AC). */
void wal_rx_ul_deter_unreliable_check(qcache_peer *q, uint64_t ppdu_ts);
uint32_t wal_rx_ul_deter_trig_due(const wal_tid *tid, const ul_tid_state *r, uint64_t now_us);
/* For the scheduler: whether the uplink TID's deterministic basic trigger
 * is on and due now (at the TSF of the station's pdev): NONE (off or not
 * due), DUE, or OUTSTANDING (due, but the last one sent is unanswered),
 * with the TID's service interval (ms, 0 none) in si_ms; and the note
 * that a basic trigger went to the TID, which makes a deterministic one
 * outstanding. */
#define WAL_RX_UL_DETER_NONE 0u
#define WAL_RX_UL_DETER_DUE 1u
#define WAL_RX_UL_DETER_OUTSTANDING 2u
uint32_t wal_rx_ul_deter_trig_wanted(const wal_tid *tid, uint32_t *si_ms);
void wal_rx_ul_deter_trig_sent(const wal_tid *tid);
void rx_reset_ul_qdepth(uint16_t sw_peer_id);
void wal_rx_ul_smart_trig_reset(ul_tid_state *r);
void wal_rx_ul_smart_trig_reset_all(uint16_t sw_peer_id);
void wal_rx_ul_smart_trig_reset_log(uint16_t sw_peer_id, uint32_t ppdu_id, uint32_t msg, uint32_t aid);
/* The latency metric word of service class 1-15 (null for another). */
uint32_t *wal_rx_ul_svc_class_metric(uint32_t cls);

/* The uplink trigger list of the TID's record's pdev. */
void wal_rx_ul_tid_list_add(wal_tid *tid);
/* Offers every pdev's list to its scheduler ring. */
void wal_rx_ul_tid_list_flush(void);
uint32_t wal_rx_ul_tid_list_sig_handler(void *arg);
/* Takes a record off its list (a record started again, a removed peer). */
void wal_rx_ul_tid_list_unlink(ul_tid_state *r);
uint32_t wal_rx_ul_tid_list_len(wal_pdev *pdev);
/* A removed peer's uplink TIDs come off the list; a listed one found
 * afterwards is an error trace.  The entry (wal_rx_ul_remove_entry.cpp, a
 * file of its own) hands each call on to wal_rx_ul_peer_list_unlink, the
 * work. */
void wal_rx_ul_peer_list_remove(wal_peer *peer);
void wal_rx_ul_peer_list_unlink(wal_peer *peer);
void wal_rx_ul_tid_list_check(wal_peer *peer);

/* ---- completing ---------------------------------------------------------------------- */

/* The transmit path's post of a sent Trigger frame: its transmit time
 * (low word of the global TSF), command result, bandwidth index and the
 * flags it knows (do-not-post, aborted).  False (the caller keeps the
 * descriptor) when the ring is full, the descriptor is not the pdev's, or
 * it is posted or pending already. */
bool wal_rx_ul_trig_desc_post(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t tx_time, int32_t cmd_result, uint32_t bw,
                              uint32_t flags);
/* Signal 8: every posted descriptor onto the pending list, then the
 * completion pass. */
void wal_rx_ul_trig_ring_handler(wal_pdev *pdev);
uint32_t wal_rx_ul_trig_ring_sig(void *arg);
/* The receive side saw a pending descriptor's responses, or its status
 * relayed (nothing for one not pending). */
void wal_rx_ul_trig_mark(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t flags);
void wal_rx_ul_trig_status_process(wal_pdev *pdev, wal_tx_selfgen_desc *rx_done, wal_tx_selfgen_desc *relayed);
void wal_rx_ul_trig_flush_timer(cmnos_timer *timer, uint32_t arg);
void wal_rx_ul_trig_user_count_stats(wal_pdev *pdev, wal_tx_selfgen_desc *d);
void wal_rx_ul_activity_update(wal_pdev *pdev, wal_tx_selfgen_desc *d);
void wal_rx_ul_trig_rssi_post(wal_pdev *pdev, wal_tx_selfgen_desc *d);
/* A descriptor's completion flags until it is released (0 after). */
uint32_t wal_rx_ul_trig_flags(wal_pdev *pdev, wal_tx_selfgen_desc *d);
/* The bandwidth code a pending descriptor's trigger went at (0 for none). */
uint32_t wal_rx_ul_trig_bw(wal_pdev *pdev, wal_tx_selfgen_desc *d);
bool wal_rx_ul_trig_pending(wal_pdev *pdev, wal_tx_selfgen_desc *d);
/* The descriptor is this module's: posted on the ring or pending. */
bool wal_rx_ul_trig_held(wal_pdev *pdev, wal_tx_selfgen_desc *d);
/* The recording consumer of the uplink rate and power ring: takes every
 * element, releases its descriptor; returns the elements taken. */
uint32_t wal_rx_ul_rate_pwr_drain(wal_pdev *pdev);
/* The pdev's periodic load tick, and its 1 s timer started on the calling
 * WLAN thread (the pdev's receive set-up on "WLAN BE"; nothing from a
 * thread without timers, nothing when it runs already). */
#define UL_TRIG_LOAD_TICK_US 1000000u
void wal_rx_ul_load_update_tick(wal_pdev *pdev);
void wal_rx_ul_load_tick_start(wal_pdev *pdev);

/* Forgets the module's state (wal_rx_ul_reset calls it). */
void wal_rx_ul_trig_reset(void);
