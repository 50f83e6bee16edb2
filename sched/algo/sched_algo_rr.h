/*
 * The round-robin scheduler's entry points and the result builders it
 * shares with the QoS scheduler (sched_algo_rr.cpp).  All run on
 * "WLAN_SCHED0" inside a round.
 */
#pragma once

#include <cstdint>

struct wal_tid;
struct sch_result;
struct sched_txq_ctxt;
struct sched_tid_list;

/* Settings of the round-robin scheduler. */
struct sched_algo_rr_cfg {
    uint8_t single_ppdu; /* 0: bit 0 keeps the PPDU cap of DL OFDMA results */
    uint8_t max_pending; /* 2: a TID with this many pending commands joins no result */
    /* The transmit-time cap of an SU result (sched_algo_result_txtime_get). */
    uint8_t txtime_opt;         /* 0: every result takes txtime_default_us */
    uint16_t txtime_rate_mbps;  /* 100: slower first users take the default */
    uint32_t txtime_default_us; /* 0xFFFF: no cap */
    uint32_t txtime_pending_us; /* 4000: the TID has more frames queued */
    uint32_t txtime_idle_us;    /* 2000: the PPDU takes what is queued */
};
extern sched_algo_rr_cfg g_sched_rr_cfg;
void sched_algo_rr_cfg_reset(void);

/* The RR list of a TID: 1 for an uplink TID (25-28) whose peer passes the
 * uplink-trigger test (HE with the HE trigger bit, or EHT with the EHT
 * trigger bit), else 0. */
uint32_t sched_algo_rr_tid_list_select(const wal_tid *tid);
/* 1 when both lists of a kind are empty (kind 1: the QoS registered
 * lists, otherwise the RR lists). */
uint32_t sched_algo_rr_lists_empty(const sched_txq_ctxt *q, uint32_t kind);
/* Puts tid on its RR list of q (at the tail or the head): the list index.
 * The registration that calls it starts the queue's timer. */
uint32_t sched_algo_rr_tid_insert(wal_tid *tid, uint32_t at_tail, sched_txq_ctxt *q);
/* Completes res's user records (0 built, 3 failed: the caller releases). */
uint32_t sched_algo_rr_build_result(sched_txq_ctxt *q, sch_result *res);
/* The OFDMA part of a build: the RU allocator places every user of the
 * result's bandwidth (each gets its RU size and index), else the result
 * falls back to SU; users without an HE or EHT rate are not placed.  The
 * builds that asked the allocator are counted. */
uint32_t sched_algo_result_ofdma_build(sched_txq_ctxt *q, sch_result *res);
uint32_t ru_alloc_call_count(void);
/* The builds among them that took the kept downlink allocation (passes
 * reusing kept results, g_sched_qos_cfg.elig_cache): the allocator's
 * own result for the same inputs, without running it. */
uint32_t ru_alloc_kept_count(void);
/* The transmit-time cap of res (µs): with the option on, an SU result
 * whose first user's current rate reaches the rate threshold takes the
 * pending or the idle cap by whether its TID still has frames queued;
 * every other result takes the default cap. */
uint32_t sched_algo_result_txtime_get(const sch_result *res);
/* Makes res an SU result of its user 0 (fell_back 1). */
void sched_algo_result_fallback_su(sched_txq_ctxt *q, sch_result *res);
/* The PPDU cap of DL OFDMA results and the aggregation sizing. */
void sched_algo_rr_result_finish(sched_txq_ctxt *q, sch_result *res);
/* The user walks: further downlink users of mode for the primary of res
 * from list l, and the uplink trigger round's users (mode 11). */
void sched_algo_rr_dl_users_add(sched_txq_ctxt *q, sched_tid_list *l, sch_result *res, uint32_t mode);
void sched_algo_rr_ul_users_add(sched_txq_ctxt *q, sched_tid_list *l, sch_result *res, sched_tid_list *side_a,
                                sched_tid_list *side_b);
