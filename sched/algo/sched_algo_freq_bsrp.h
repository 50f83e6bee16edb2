/*
 * Three small decisions the RU allocation and grouping ask for while they
 * build a trigger or ranging sequence: the bandwidth and 20 MHz subchannel
 * pattern of a combined frequency-domain BSRP, the bandwidth of a ranging
 * non-trigger-based sequence, and whether two peers on different BSSs of
 * one multiple-BSSID set may share a trigger.
 *
 * All run on "WLAN_SCHED0" over the sequence record being built; every
 * index into the pattern tables is bounded (a bandwidth index past 4 is
 * refused), and a refusal leaves the users untouched.
 */
#pragma once

#include <cstdint>

#define SCHED_BSRP_PAT_ENTRIES 5u
#define SCHED_BSRP_SEQ_USERS 8u
#define SCHED_BSRP_BWS 5u

/* The subchannel pattern record of a BSRP or ranging sequence. */
struct sched_bsrp_pattern {
    uint16_t mask;
    struct {
        uint16_t pattern;
        uint8_t idx_a, idx_b;
        uint8_t end; /* 255 */
    } ent[SCHED_BSRP_PAT_ENTRIES];
    uint32_t top; /* the highest index, 255 for none */
    uint8_t idx_list[SCHED_BSRP_PAT_ENTRIES];
    uint8_t count_a, count_b;
    uint16_t mask_b;
};

/* What these decisions read and write of the sequence being built. */
struct sched_bsrp_seq {
    uint8_t seq_type;
    uint8_t num_users;
    uint8_t pri_bw;        /* the primary bandwidth index */
    uint8_t vdev_bw_limit; /* the vdev's limits (the second for types 10-11, ranging 6-11) */
    uint8_t vdev_bw_limit2;
    uint8_t multi_bw; /* the pdev's multi-bandwidth form */
    uint8_t user_bw[SCHED_BSRP_SEQ_USERS];
    uint8_t user_rtt_bw[SCHED_BSRP_SEQ_USERS];
    uint16_t user_pattern[SCHED_BSRP_SEQ_USERS]; /* each user's part of the pattern */
    sched_bsrp_pattern pat;
    uint16_t pattern;
    uint8_t override_flag;
    uint8_t pri_punc;
    uint16_t sec_pat_mask;
    /* ranging */
    uint8_t pdev_bw;
    uint8_t peer_rtt_bw;
    uint8_t chosen_bw;
    uint8_t first_mpdu_flag; /* bit 6 of the first queued MPDU's flag byte (TIDs 17 and 19) */
    uint8_t tid_num;
    uint8_t pad[3];
    uint32_t flags; /* bit 14: the vdev limit was not applied */
};
#define SCHED_BSRP_SEQ_F_NO_VDEV_LIMIT (1u << 14)

struct sched_freq_bsrp_cfg {
    uint8_t dbg;         /* 0: the "freq_bsrp_dbg" logs */
    uint8_t ru_override; /* 0 */
    uint16_t ru_match;
    uint16_t ru_replace;
    uint8_t rtt_bw_log;      /* 0 */
    uint8_t rtt_single_sub;  /* 1: keep only the lowest subchannel */
    uint8_t mbssid_log;      /* 0 */
    uint8_t ul_state_bypass; /* 0 */
};
sched_freq_bsrp_cfg *sched_freq_bsrp_cfg_get(void);
void sched_freq_bsrp_reset(void);

/* The subchannel pattern of bandwidth index 0-4 (0 past it). */
uint16_t sched_algo_bw_pattern(uint32_t bw);
uint32_t sched_algo_freq_bsrp_bw_mask(const sched_bsrp_seq *s);
uint32_t sched_algo_bsrp_pattern_build(uint32_t mask, sched_bsrp_pattern *p);
void sched_algo_seq_user_pattern_apply(sched_bsrp_seq *s);
uint32_t sched_algo_combined_freq_bsrp(sched_bsrp_seq *s);
void sched_algo_rtt_ntbr_select_bw(sched_bsrp_seq *s);
/* Copies a pattern record into a sequence's: its masks, top index and at
 * most five entries (a count past five copies five). */
void sched_algo_ru_pattern_copy(sched_bsrp_pattern *dst, const sched_bsrp_pattern *src);

/* A peer as the MBSSID grouping reads it. */
struct sched_mbssid_peer {
    const void *vdev;
    uint32_t set_id;   /* its multiple-BSSID set */
    uint8_t tx_bss;    /* its vdev is the transmitting BSS */
    uint8_t rxcfm;     /* it receives MBSSID control frames */
    uint8_t ctrl_mode; /* written for a candidate: 1-3 */
    uint8_t pad;
    uint32_t ul_state; /* bits 21-23 */
};
uint32_t sched_algo_mbssid_ctrl_frm_check(const sched_mbssid_peer *a, sched_mbssid_peer *b);
/* params bit 0: MBSSID control frames for types 8-9, bit 1 for 10-11. */
uint32_t sched_algo_peer_group_compat(const sched_mbssid_peer *a, sched_mbssid_peer *b, uint32_t seq_type,
                                      uint32_t params);
/* Ranging contexts: mode bits 0-1, bandwidth class bits 3-5; spatial
 * streams bits 3-5 of the fourth byte. */
struct sched_rtt_peer {
    uint8_t emlsr;
    uint8_t mode;
    uint8_t byte3;
};
uint32_t sched_algo_rtt_peer_pair_compat(const sched_rtt_peer *a, const sched_rtt_peer *b);
