/*
 * The scheduler's counted SAWF switch and the estimates the scheduling
 * round and the dispatch use: the bytes of one MPDU at a user's rate, the
 * share of two times in 1/512 units and the band of a centre frequency.
 *
 * The switch is changed from the SAWF configuration's thread (atomic
 * add and exchange); the estimates run on "WLAN_SCHED0" and keep no state.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;
struct sched_user_rec;

/* The pdev's SAWF state: the user count, the enable flag with its change
 * counter and the transmit-mode flags it is mirrored into (bit 7, unless
 * bit 8 locks them). */
#define SCHED_TXMODE_F_LATENCY_AWARE (1u << 7)
#define SCHED_TXMODE_F_LOCKED (1u << 8)
struct sched_sawf_state {
    volatile uint32_t users;
    volatile uint32_t enable;
    uint32_t value; /* the last value set */
    uint32_t sched_scheme_cnt;
    volatile uint32_t tx_mode_flags;
};
/* The state of pdev's MAC (MAC 0 for an unknown one). */
sched_sawf_state *sched_algo_sawf_state(const wal_pdev *pdev);

void sched_algo_sawf_set(wal_pdev *pdev, uint32_t enable);
void sched_algo_sawf_user_add(wal_pdev *pdev);
void sched_algo_sawf_user_del(wal_pdev *pdev);

/* Estimated bytes of one MPDU of user (its bandwidth index and rate) on
 * tid for a PPDU of ppdu_us: n MSDUs of 1618 bytes, n from 1 to 7.  A
 * rate index up to 11 gives 1618; a bandwidth index above 4 an error trace
 * and 0; a PPDU of 100 us or less one MSDU.  The multi-link limits and
 * the MCS bonus are not applied. */
#define SCHED_MSDU_EST_BYTES 1618u
uint32_t sched_algo_mpdu_bytes_estimate(wal_pdev *pdev, const sched_user_rec *user, const wal_tid *tid,
                                        uint32_t rate_table_flag, uint32_t ppdu_us);
/* The share of part in whole in 1/512 units, on multiples of 32; a whole
 * of 0 gives 0.  Kinds 2 (and 3 with at most six links) are capped by the
 * table of the two thresholds. */
uint32_t sched_algo_sawf_txop_fraction(uint32_t kind, uint64_t part, uint64_t whole, uint32_t links);
/* The latency-class cap of a command's TXOP.  Each pdev keeps its
 * low-latency mark (non-zero: the pdev serves a low-latency peer), two
 * SAWF flag bytes whose bit 1 selects proximity record 0 or 1 (each the
 * last event time and the service interval, in ms), the SAWF state byte
 * (bits 0-2 the state, bit 4 proximity mode) and its counters. */
struct sched_sawf_prox {
    uint32_t last_ms;
    uint32_t interval_ms;
};
struct sched_sawf_latency {
    int16_t low_latency;
    uint8_t sawf_flags[2];
    uint8_t state;
    sched_sawf_prox prox[2];
    uint32_t class_cnt[4]; /* commands capped by class 0-3 */
    uint32_t prox_hits[2]; /* proximity hits by record index */
};
#define SCHED_SAWF_STATE_MASK 0x7u
#define SCHED_SAWF_STATE_PROX (1u << 4)
#define SCHED_SAWF_FLAG_PROX (1u << 1)
sched_sawf_latency *sched_algo_sawf_latency(const wal_pdev *pdev);
/* Settings: a fixed class (only delay class 4 acts, with 500 us and one
 * PPDU) and the proximity switch off, both off by default; the TXOP of
 * each class, us (1200, 2000, 4000, 1000). */
struct sched_sawf_txop_cfg {
    uint32_t fixed_class;
    uint32_t prox_off;
    uint32_t class_txop_us[4] = {1200, 2000, 4000, 1000};
};
extern sched_sawf_txop_cfg g_sched_sawf_txop_cfg;
/* Caps cmd's TXOP by the latency class: param_flags bits 9-11 carry the
 * command's delay class; a class c applies when the delay class is above
 * it (class 0 also makes the command one PPDU without flags1 bit 0, the
 * others cap txtime_us by the TXOP).  With SAWF off a low-latency pdev
 * caps every command to one PPDU of at most 2000 us. */
struct sched_cmd;
void sched_algo_sawf_txop_limit(wal_pdev *pdev, uint32_t param_flags, sched_cmd *cmd);

/* Band 0 or 1: below 3000 MHz; 3: 4900-5920; 4: 5925-7125. */
bool sched_algo_band_ok(uint32_t freq_mhz, uint32_t band);
