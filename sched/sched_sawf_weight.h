/*
 * Service-aware (SAWF) weighting of a TID's MSDU queues: the urgency of
 * each queue by its service class (delay bound, service interval, minimum
 * throughput) and its credit, the split of a scheduled TID's amount among
 * its queues into 4-bit share weights, the byte credit, and the check
 * whether a service class forbids a multi-user transmit mode.
 *
 * Runs on "WLAN_SCHED0"; the ingress-byte counter and the completion
 * accumulator of a queue's statistics are also written by the transmit
 * path and are reset with atomic exchanges.
 */
#pragma once

#include <cstdint>

struct wal_tid;

#define SCHED_SAWF_MSDUQS 5u
#define SCHED_SAWF_TERMS 4u
#define SCHED_SAWF_NONE16 0xFFFFu

/* A queue's flag word: it takes no part in SAWF weighting. */
#define SCHED_SAWF_Q_NO_WEIGHT (1u << 4)
/* Disabled-mode byte of a service class. */
#define SCHED_SAWF_NO_DL_MUMIMO (1u << 0)
#define SCHED_SAWF_NO_DL_OFDMA (1u << 2)

struct sched_sawf_class {
    uint32_t min_tput; /* kbit/s, 0 none */
    uint32_t max_tput; /* kbit/s, 0 or all ones none */
    uint32_t burst;
    uint16_t si_ms;    /* 0 or 0xFFFF none */
    uint16_t delay_ms; /* 0 or 0xFFFF none */
    uint8_t disabled_modes;
    uint8_t pad[3];
};

struct sched_sawf_stats {
    uint16_t avg_delay;
    uint8_t avg_interval;
    uint8_t pad;
    uint32_t served; /* bytes of the window */
    uint32_t compl_acc;
    uint32_t credit; /* bytes */
    volatile uint32_t ingress;
    uint32_t win_int_start_ms;
    uint32_t burst_copy;
};

struct sched_sawf_msduq {
    uint32_t flags;    /* SCHED_SAWF_Q_* */
    uint32_t hol_word; /* head-of-line time in TU, bits 12-31 */
    uint32_t last_srv_ms;
    const sched_sawf_class *cls;
    sched_sawf_stats *stats; /* null: none */
    float fcredit;
    float weight;
};

/* A TID's MSDU queues (null: no queue at that index) and, for the split,
 * the schedule's record: mode byte bit 0 enables the split, units x the
 * unit size is the amount, one byte per queue (bit 0 enabled, bits 1-4
 * its share weight). */
struct sched_sawf_tid {
    sched_sawf_msduq *q[SCHED_SAWF_MSDUQS];
    uint8_t mode_byte;
    uint8_t q_byte[SCHED_SAWF_MSDUQS];
    uint16_t units;
    uint16_t unit_size;
};

struct sched_sawf_cnt {
    uint16_t no_delay_bound, no_si, delay_below, si_below, no_weight, rate_above_max, no_rate, min_checked;
    uint16_t weight_le5, weight_le10, weight_above10;
};
sched_sawf_cnt *sched_algo_sawf_cnt_get(void);

struct sched_sawf_wcfg {
    uint16_t delay_ratio_thresh; /* 400 per mille */
    uint16_t si_ratio_thresh;    /* 800 */
    uint8_t precise;             /* 0 */
    uint8_t log;                 /* 0 */
};
extern sched_sawf_wcfg g_sched_sawf_wcfg;
void sched_algo_sawf_wcfg_reset(void);

float sched_algo_sawf_delay_urgency(sched_sawf_msduq *q, uint32_t now_tu);
float sched_algo_sawf_interval_urgency(sched_sawf_msduq *q, uint32_t now_ms);
/* 0 with every queue's weight set, -1 when no queue has a positive credit
 * metric.  maxima keeps the largest value of each term (interval, delay,
 * minimum throughput, credit) across calls; bit 9 of *flags is cleared.
 * Each weight is the queue's value of the first term any queue has. */
int32_t sched_algo_sawf_msduq_weights(sched_sawf_tid *t, uint32_t now_ms, uint32_t now_tu, uint64_t now_us,
                                      uint64_t win_start_us, float maxima[SCHED_SAWF_TERMS], uint32_t *flags);
/* 0 after writing a share weight 1 to 15 for each present queue (0 for a
 * queue outside the weighting), -1 when the TID has nothing to split. */
int32_t sched_algo_sawf_msduq_split(sched_sawf_tid *t, uint32_t out[SCHED_SAWF_MSDUQS]);
void sched_algo_sawf_credit_consume(uint32_t bytes, sched_sawf_msduq *q);
/* 1 when the TID's service classes forbid transmit mode (sawf_on: the
 * pdev's SAWF flag; sawf_tid: an uplink TID or one with the SAWF flag;
 * ul_flags: the TID's uplink queue flags). */
uint32_t sched_algo_sawf_mode_disabled(uint32_t sawf_on, uint32_t sawf_tid, const sched_sawf_tid *t, uint32_t mode,
                                       uint32_t ul_flags);

/* The TID's MSDU queues as the weighting sees them: each software MSDU
 * queue (types 0 to 4) that carries a configured service class, with that
 * class's limits copied into cls; its statistics record is the transmit
 * path's, and none is kept, so each queue has none.  Returns the number
 * of queues bound to a class (0: the TID is no service-class TID). */
uint32_t sched_sawf_tid_view(wal_tid *tid, sched_sawf_tid *t, sched_sawf_msduq q[SCHED_SAWF_MSDUQS],
                             sched_sawf_class cls[SCHED_SAWF_MSDUQS]);
