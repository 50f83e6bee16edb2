/*
 * The uplink additions to a QoS schedule result: the number of trigger
 * PPDUs an uplink OFDMA or BSRP result sends per TXOP, and the combined
 * buffer-status-report poll that gives BSRP candidates resource units
 * beside the primary transmission.
 *
 * Called by the QoS result builder on "WLAN_SCHED0".  The requested
 * uplink time and the per-bandwidth TXOPs come from the result; a TXOP of
 * 0 counts one PPDU (never a division by zero).  A refused combined BSRP
 * drops its users and leaves the primary result as it was.
 */
#pragma once

#include <cstdint>

#include "sched/sched_algo_cmd.h"

struct sched_txq_ctxt;
struct wal_peer;

struct sched_ul_ppdu_cfg {
    uint8_t bsrp_min_users;     /* 4: fewer BSRP candidates are never combined */
    uint8_t multi_ul_on;        /* 1: several UL PPDUs per TXOP */
    uint8_t multi_ul_max_users; /* 8 */
    uint8_t mu_ppdu_on;         /* 1 */
    uint8_t hist_threshold;     /* 4: popcount of a single user's trigger history */
    uint8_t ppdu_cap;           /* 3 */
    uint8_t log;                /* 0: " ul_ppdu_count %d\n" */
    uint8_t bsrp_dbg;           /* 0: the "freq_bsrp_dbg" logs */
    uint32_t hold_ms;           /* 2000 */
};
sched_ul_ppdu_cfg *sched_ul_ppdu_cfg_get(void);
void sched_ul_ppdu_reset(void);

/* 1 when the result may trigger several PPDUs in its TXOP. */
uint32_t sched_algo_ul_multi_ppdu_ok(sched_txq_ctxt *q, const sch_result *inp, const sch_result *res);
/* The PPDU count of an uplink OFDMA or BSRP result (modes 8-11; others
 * answer 0 at once): its max_ppdus becomes the count, its duration fields
 * the TXOP and the requested time.  -1 when it cannot be built. */
int32_t sched_algo_ul_ppdu_count(sched_txq_ctxt *q, sch_result *inp, sch_result *res, uint32_t mode);
/* The count alone: min(requested / TXOP, the result's maximum, the cap),
 * at least 1. */
uint32_t sched_algo_ul_ppdu_count_of(uint32_t req_us, uint32_t txop_us, uint32_t max_ppdus, uint32_t cap);

/* ---- the combined BSRP ---------------------------------------------------------------------- */

#define SCHED_BSRP_USERS SCHED_BSRP_USERS_MAX
/* The combined-BSRP result: the BSRP users beside the primary. */
struct sched_bsrp_result {
    uint8_t num_users;
    uint8_t tx_mode;        /* 10 or 11 */
    uint8_t primary_su;     /* the primary is a downlink SU transmission */
    uint8_t primary_max_bw; /* the primary PPDU's widest bandwidth index */
    wal_peer *peer[SCHED_BSRP_USERS];
    uint16_t user_bw_mask[SCHED_BSRP_USERS]; /* bandwidths each user's RU allows */
    uint16_t usable_mask;                    /* the allocator's usable bandwidths */
    uint8_t primary_bw;                      /* the primary user's bandwidth index (SU) */
    uint8_t num_bws;
    uint16_t chosen_mask;
    uint8_t chosen_bw;
    uint8_t pad;
};
/* 0 when the candidates are combined with the primary, 3 when not (the
 * users are dropped then). */
uint32_t sched_algo_freq_bsrp_build(sched_bsrp_result *r, uint32_t candidates);
uint32_t sched_algo_freq_bsrp_ru_alloc(sched_bsrp_result *r);
