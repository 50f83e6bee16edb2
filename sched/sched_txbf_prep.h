/*
 * The beamforming preparation of a downlink schedule result's users: the
 * stored sounding record that can steer a user is found and referenced,
 * or a new sounding is arranged in the pdev's sounding plan (its MU slots
 * and positions), and the user's beamforming record gets one sub-record
 * per bandwidth of each row with the sounding words the baseband reads.
 *
 * Runs on "WLAN_SCHED0" while a result is built.  The user's record and
 * its sub-records come from the pdev's pools and go back when the user's
 * PPDU completes or the result falls back to SU (sched_txbf_user_done),
 * which also gives back the user's reference to a stored record.
 *
 * A record past its lifetime steers no one: the choice releases it (when
 * no queued PPDU uses it) and asks for a new sounding, and a user whose
 * peer still waits for the report of a sounding goes without one (67).
 *
 * A DL SU user of 20 MHz below the VHT class whose peer needs no
 * sounding (its no-sounding capability, on a vdev whose no-sounding
 * setting is negative) takes any stored report of the peer that still
 * lives instead (the no-sounding pick), or goes without a sounding.
 *
 * What it does not do: the per-bandwidth sounding counts of the vdev and
 * the exclusions of the scheduler options.
 */
#pragma once

#include <cstdint>

#include "sched/sched_txbf.h"

/* Hardware sequence types of the results prepared here. */
#define SCHED_TXBF_SEQ_DL_SU 0u
#define SCHED_TXBF_SEQ_DL_MU_MIMO_VHT 1u
#define SCHED_TXBF_SEQ_DL_MU_MIMO_HE 2u
#define SCHED_TXBF_SEQ_DL_OFDMA_HE 4u
#define SCHED_TXBF_SEQ_DL_OFDMA_EHT 5u

/* Answers of the per-user choice: below SCHED_TXBF_GO the user cannot go. */
#define SCHED_TXBF_GO 50u
#define SCHED_TXBF_CODE_BAD_BW 1u
#define SCHED_TXBF_CODE_6GHZ 8u
#define SCHED_TXBF_CODE_NO_BF_RATE 52u
#define SCHED_TXBF_CODE_MU_NO_SLOT 9u
#define SCHED_TXBF_CODE_NO_REC_MEM 5u
#define SCHED_TXBF_CODE_NO_SOUNDING 7u
#define SCHED_TXBF_CODE_MU_ALL_CHAINS 10u
#define SCHED_TXBF_CODE_SU_ALL_CHAINS 64u
#define SCHED_TXBF_CODE_FILLING 65u
#define SCHED_TXBF_CODE_PENDING 67u
#define SCHED_TXBF_CODE_NO_REC_MEM_SU 56u
#define SCHED_TXBF_CODE_NO_MARK13 58u
#define SCHED_TXBF_CODE_NO_MARK12 59u
#define SCHED_TXBF_CODE_AWAITED 60u
#define SCHED_TXBF_CODE_NOT_CAPABLE 61u
#define SCHED_TXBF_CODE_STORED 101u /* + the record's feedback type */
#define SCHED_TXBF_CODE_SOUNDING 105u

#define SCHED_TXBF_BWS 5u
#define SCHED_TXBF_ROWS_MAX 4u
#define SCHED_TXBF_PLAN_RECS 8u

/* One bandwidth's sub-record of a row. */
struct sched_txbf_sub {
    uint32_t ctrl;      /* sounding control word */
    uint32_t ru_word;   /* bits 0-1 the global value, bit 5, bits 18-29 RU end index */
    uint32_t user_word; /* bits 12-23 RU end index, bits 24-31 slot + 1 */
    uint32_t slot_word; /* bits 1-5 the slot (DL SU) */
    uint8_t position;
    uint8_t ru26; /* 26-tone RUs of the bandwidth */
    uint16_t pad;
    /* The CV layout the baseband steers from (a stored record's report). */
    uint64_t angle_addr; /* bus address of the angles, bit 37 set */
    uint64_t snr_addr;   /* bus address of the SNRs, bit 37 set */
    uint16_t angle_bit_off;
    uint16_t angle_len; /* in 64-bit words */
    uint16_t snr_len;   /* in 64-bit words; 0 for an SU report */
    uint16_t snr_bit_off;
    uint32_t fb_word;
    uint32_t fb_word2;
    uint32_t asnr;
    uint32_t zero;
};

/* A user's beamforming record. */
struct sched_txbf_user_rec {
    uint8_t rows;
    uint8_t nss;
    uint8_t cleared;
    uint8_t slot;
    uint32_t flags; /* bits 0-2 stream class, 3-5 NSS - 1, 6-7 grouping, 10-12 max bandwidth, 13 codebook,
                     * 14-15 PHY-class mark, 16-17 MU bit or feedback type */
    uint16_t subch_mask;
    uint16_t bw_mask; /* bandwidth indexes the user may use */
    sched_txbf_sub *sub[SCHED_TXBF_ROWS_MAX][SCHED_TXBF_BWS];
};

/* The pdev's sounding plan of one result. */
struct sched_txbf_plan {
    sched_txbf_rec rec[SCHED_TXBF_PLAN_RECS];
    uint8_t mu_slots_left;
    uint8_t mu_pos_left;
    uint8_t su_count;
    uint8_t mu_allow;
};

/* The result's flag words as the preparation reads and sets them. */
#define SCHED_TXBF_RES_F_DL_BURST (1u << 2) /* F: a DL SU burst */
#define SCHED_TXBF_RES_F_MU (1u << 5)       /* F: the descriptor's MU bit */
#define SCHED_TXBF_RES_G_SOUNDING (1u << 3) /* G: a user is sounded */
#define SCHED_TXBF_RES_G_STORED (1u << 4)   /* G: a user is steered from a stored CV */
#define SCHED_TXBF_RES_G_NDP_ONLY (1u << 11)
#define SCHED_TXBF_RES_H_ML_SU (1u << 21) /* H: every user passed the multi-link SU check */
/* The scheduler option that lets an SU sounding of an HE or EHT peer be
 * marked NDP-only (G bit 11). */
#define SCHED_TXBF_OPT_NDP_ONLY (1u << 28)
/* The vdev type whose users on a 6 GHz channel are not beamformed. */
#define SCHED_TXBF_VDEV_TYPE_NO_6G 6u
/* A result counting this many sounding attempts is not marked as needing
 * a sounding. */
#define SCHED_TXBF_ATTEMPTS_MAX 7u
/* The users' sounding flags. */
#define SCHED_TXBF_UF_SOUND 17u /* sounded in this result */
#define SCHED_TXBF_UF_NO_SOUNDING 2u /* goes without a sounding (a no-sounding peer) */
#define SCHED_TXBF_UF_STORED 8u /* steered from a stored CV */
#define SCHED_TXBF_UF_STORED_RAW 16u
#define SCHED_TXBF_UF_SWITCH 4096u  /* the beamforming switch at 1 */
#define SCHED_TXBF_UF_RESERVED 273u /* its record expires soon: reserved for a refresh */

/* What the preparation reads of a result and of one of its users. */
struct sched_txbf_result {
    uint32_t seq_type;
    uint32_t seq_next; /* the word after the sequence type */
    uint32_t attempts; /* streams of the users that needed a sounding */
    uint32_t stream_class;
    uint32_t mu_sounding_mode; /* the pdev's MU sounding mode, 0-3 */
    uint32_t tx_mode;          /* the transmit mode: 1 and 2 are DL MU-MIMO (VHT, HE) */
    uint32_t f, g, h;          /* SCHED_TXBF_RES_* */
    uint8_t cv_enc;            /* the CV-encoding byte */
    uint8_t pad[3];
    uint32_t sounding_needed; /* set by the preparation */
    uint32_t reserved;        /* users whose expiring record was reserved */
};
struct sched_txbf_user {
    wal_peer *peer;
    uint32_t rate_code; /* bits 5-7 NSS - 1 */
    uint8_t bw;
    uint8_t max_bw;
    uint8_t phy_class; /* 3 VHT, 4 HE, 5 EHT */
    uint8_t pad;
    uint16_t bw_mask;
    uint16_t sounding_flags;
    uint8_t no_bf_rate; /* its rate entry for its bandwidth lacks the beamforming mark */
    uint8_t vdev_type;  /* WAL_VDEV_TYPE_* of the peer's vdev */
    uint16_t vdev_mhz;  /* the vdev's channel */
    int8_t vdev_no_snd; /* the vdev's no-sounding setting: negative lets no-sounding peers go without one */
    uint8_t no_snd_cap; /* the peer's no-sounding capability */
    uint16_t cap_half;  /* the peer's capability half-word (bits 7-8: 1 allows an NDP-only sounding) */
    sched_txbf_user_rec *rec;
    sched_txbf_rec *ref; /* the stored record the user uses */
};

struct wal_peer_txbf;
/* Whether a peer may be sounded for SU feedback: with the SU sounding
 * switch above 1 any peer, else one with both sounding marks and no
 * sounding of it awaited. */
bool sched_txbf_peer_snd_capable(const wal_peer_txbf *t);
/* The plan's state at a result's first user; the result's attempts clear. */
void sched_txbf_sounding_plan_reset(sched_txbf_plan *plan, sched_txbf_result *res);
/* The sounding descriptor word of a user. */
uint32_t sched_txbf_desc_word(const sched_txbf_result *res, const sched_txbf_user *u);
/* Takes the user's record with rows rows of sub-records for its
 * bandwidths; 0, or 2 with everything given back when a pool is empty. */
uint32_t sched_txbf_user_rec_alloc(sched_txbf_pdev *c, sched_txbf_user *u, uint32_t rows);
/* Arranges the user's sounding in the plan: 0 set up, 2 no MU position,
 * 3 no MU slot, more streams than rows or a missing sub-record. */
uint32_t sched_txbf_sounding_setup(wal_peer *peer, sched_txbf_user_rec *urec, sched_txbf_plan *plan, uint32_t nss_m1,
                                   uint32_t desc, uint32_t user_idx, const sched_txbf_result *res);
/* A stored record of the user's peer that can steer it, referenced into
 * u->ref; none when no record matches. */
sched_txbf_rec *sched_txbf_record_find(sched_txbf_user *u, uint32_t desc);
/* The no-sounding pick of the user: the first of its peer's records that
 * has not expired (any, with the expiry switch off) and whose report
 * carries the store mark, referenced into u->ref; none, counted, when
 * there is none. */
sched_txbf_rec *sched_txbf_no_sounding_pick(sched_txbf_pdev *c, sched_txbf_user *u);
/* The result's marks of a user that is sounded: its sounding flags and
 * G bit 3, and G bit 11 (NDP-only) only with SCHED_TXBF_OPT_NDP_ONLY for
 * an HE or EHT user of a single DL SU result (sequence type 0, the next
 * word 0) on an access point's vdev whose peer allows it (capability
 * half-word bits 7-8 at 1) and has no no-sounding capability. */
void sched_txbf_result_flags(sched_txbf_result *res, sched_txbf_user *u);
/* The choice of user i of a result. */
uint32_t sched_txbf_user_select(sched_txbf_pdev *c, sched_txbf_plan *plan, sched_txbf_result *res, sched_txbf_user *u,
                                uint32_t i, uint32_t tx_chains);
/* Prepares the n users of a downlink result: nothing for a DL OFDMA result
 * (sequence types 4 and 5); otherwise each user's choice, and 3 at the
 * first user that cannot go (its record and reference given back) unless
 * the result is a DL SU burst.  Then the result's sounding-needed word:
 * set for a DL MU-MIMO transmit mode (1, 2) with the sounding option on,
 * fewer than SCHED_TXBF_ATTEMPTS_MAX attempts, the MU grouping check
 * passed, H bit 21 clear, the first user below 160 MHz and CV encoding 0;
 * a sounded result of those modes reserves the users whose record
 * expires within the lead time (G bit 4 clears unless every user got
 * one).  Else 0. */
uint32_t sched_txbf_result_prepare(sched_txbf_pdev *c, sched_txbf_plan *plan, sched_txbf_result *res,
                                   sched_txbf_user *users, uint32_t n, uint32_t tx_chains);
/* The user's PPDU completed or its result fell back to SU: the peer's
 * pending mark of the record's kind clears, the reference goes back and so
 * does the beamforming record with its sub-records. */
void sched_txbf_user_done(sched_txbf_pdev *c, sched_txbf_user *u);
struct sched_pdev_ctxt;
struct sch_result;
/* The beamforming of a QoS pass's DL SU or DL MU-MIMO result
 * (sched_txbf_result.cpp): users a stored record steers get
 * SCHED_UF_TXBF, users that need a new sounding are sounded at once.
 * Returns the users marked; nothing for the other modes. */
uint32_t sched_txbf_qos_result(sched_pdev_ctxt *ctx, sch_result *res);

/* Lays out the CV of the user's stored record (u->ref) in row 0 of its
 * beamforming record, for each bandwidth index up to its maximum in its
 * mask: the span of subcarrier groups of the bandwidth within the report,
 * the bus addresses and bit offsets of its angles and SNRs inside the
 * record's CV data, and their lengths.  Nothing without a record. */
void sched_txbf_cv_layout(const sched_txbf_result *res, sched_txbf_user *u);
/* Whether the user's record expires within the configured lead time. */
bool sched_txbf_cv_expiring(const sched_txbf_user *u);
/* The MU grouping check of a result's users. */
bool sched_txbf_mu_group_ok(const sched_txbf_result *res, const sched_txbf_user *users, uint32_t n);

/* The RU end index and the 26-tone RU count of a bandwidth index (0-4). */
uint32_t sched_txbf_ru_end(uint32_t bw);
uint32_t sched_txbf_ru26(uint32_t bw);
