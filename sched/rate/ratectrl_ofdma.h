/*
 * Rate control's OFDMA and MU-MIMO per-user rates: one rate record per
 * RU size class of a peer (rc_ofdma_user), the minimum stay on a rate
 * after failures, the reference-rate change rule, the goodput choice over
 * candidate lists, and the uplink PSD boost that the scheduler's uplink
 * code asks for when it sizes trigger-based uplink transmissions.
 *
 * Who drives it: all on the scheduler thread ("WLAN_SCHED0"): the
 * completion update counts each per-user completion in the record of its
 * RU size class (rc_ofdma_count) and then runs the per-user choice
 * (rc_ofdma_rate_find), which applies the minimum stay (rc_ofdma_min_stay)
 * and changes reference rates (rc_ofdma_rate_change); the OFDMA result
 * builder gives each downlink user the reference of its RU's size class
 * (ratectrl_dl_ru_rate_get); the uplink code calls rc_ul_psd_boost.
 *
 * Invalid rix, unknown mode or class leave an error trace and the record
 * as it was; every bound check treats a rix above 411 as invalid.
 */
#pragma once

#include <cstdint>

struct wal_rate_tbl;

#define RC_OFDMA_STATE_MAGIC 1074u
#define RC_OFDMA_PER_SLOTS 32u /* 2 NSS x 16 MCS */
#define RC_OFDMA_CAND_MAX 4u
#define RC_OFDMA_MIN_STAY_FLOOR_MS 50u
#define RC_OFDMA_MIN_STAY_SLOWER_MS 200u
#define RC_OFDMA_FAIL_QUIET 7u
#define RC_OFDMA_RIX_NONE 0xFFFFu

/* One RU size class of a peer (84 bytes). */
struct rc_ofdma_user {
    uint8_t mask_idx;
    uint8_t ref_per;
    uint8_t n_lower;
    uint8_t n_higher;
    uint8_t per[RC_OFDMA_PER_SLOTS];
    uint16_t lower[RC_OFDMA_CAND_MAX];
    uint16_t higher[RC_OFDMA_CAND_MAX];
    uint16_t prev_ref_rix;
    uint16_t ref_rix;
    uint16_t trialBaseRate;
    uint8_t trial_cnt;
    uint8_t total; /* completions of the minimum-stay window, saturating at 255 */
    uint8_t failures;
    uint8_t break_even_per;
    int16_t complMismatchCnt;
    uint32_t cur_rate_start_ms;
    uint32_t min_stay_ms;
    uint32_t last_min_stay_update_ms;
    uint32_t last_compl_ms;
    uint8_t rc_mode;
    uint8_t flags; /* bit 0: the minimum stay has expired */
    uint8_t pad[2];
};
static_assert(sizeof(rc_ofdma_user) == 84, "a per-user rate record is 84 bytes");

/* The multi-user rate state of a peer (modes 2 and 3): the header, then one
 * record per RU size class, the classes being the rate-mask indexes of the
 * RU sizes (rc_ofdma_ru_mask_idx) from RC_OFDMA_CLASS_FIRST on. */
#define RC_OFDMA_CLASSES 4u
#define RC_OFDMA_CLASS_FIRST 7u
struct rc_ofdma_state {
    uint32_t header; /* RC_OFDMA_STATE_MAGIC once initialised */
    rc_ofdma_user user[RC_OFDMA_CLASSES];
};
static_assert(sizeof(rc_ofdma_state) == 4 + RC_OFDMA_CLASSES * 84, "header and one record per class");

/* A fresh state: the header and each record cleared with its mask index. */
void rc_ofdma_state_init(rc_ofdma_state *st);
/* The record of RU size ru_size (1..15); none for a size outside or a state
 * that was never initialised. */
rc_ofdma_user *rc_ofdma_user_of(rc_ofdma_state *st, uint32_t ru_size);
/* The rates of the record's mask index valid in mask that are faster (or,
 * with faster 0, slower) than ref_rix, NSS row by row up to nss_count (at
 * most 2), each row from its lowest MCS up (slower: from the highest
 * down); with only_first one a row.  At most max are written to out; the
 * count is returned. */
uint32_t rc_ofdma_candidates(const wal_rate_tbl *table, const rc_ofdma_user *u, uint64_t mask, uint32_t ref_rix,
                             uint32_t nss_count, uint16_t *out, uint32_t max, uint32_t only_first, uint32_t faster);
struct rc_ctx;
struct rc_txcomp_series;
/* The completion update of one series of a multi-user PPDU (modes 2 and 3)
 * for the user's RU size (ctx->ru_size): counts it in the record of its
 * class, moves the reference on a mode change or the first completion
 * (with both candidate lists rebuilt), and averages the PER of the rate
 * used.  A rix above 411 or an RU size without a class leaves an error
 * trace and every record as it was. */
void rc_ofdma_update(void *vdev, rc_ctx *ctx, const rc_txcomp_series *s);
/* The per-user choice of the rate find (modes 2 and 3) for the record of
 * ctx->ru_size at now (ms): the minimum stay (rc_ofdma_min_stay); the
 * faster candidates, and once the reference is older than its minimum
 * stay the slower ones too (the reference's PER then counting as 100),
 * by goodput (rc_ofdma_best) above the break-even floor; a better one
 * becomes the reference (rc_ofdma_rate_change, both lists rebuilt).  The
 * reference after the choice; RC_OFDMA_RIX_NONE for a record without
 * one or an RU size without a class. */
uint32_t rc_ofdma_rate_find(rc_ctx *ctx, uint32_t now);
struct rc_node;
/* The downlink rate of a user on an RU of size ru_size (RU size index
 * 0-15) for the peer of node: the reference rate of the node's record of
 * that size class, at the bandwidth of rix; rix itself when rix is above
 * 411, node is null, the record holds no reference or no HE or EHT one,
 * or that bandwidth has no row for it. */
uint16_t ratectrl_dl_ru_rate_get(uint32_t ru_size, const rc_node *node, uint16_t rix);
/* What ratectrl_dl_ru_rate_get reads of node besides its arguments and
 * the rate table: the state's header (w[0]) and the reference rate of
 * each size class (w[1]: classes 0 and 1, w[2]: classes 2 and 3, low
 * half first); zeros for a null node.  Equal words give equal rates. */
void ratectrl_dl_ru_rate_words(const rc_node *node, uint32_t w[3]);

/* The rate-mask index of an RU size 1..15 (0 outside). */
uint32_t rc_ofdma_ru_mask_idx(uint32_t ru_size);
/* Mode 2 or 3 and rate class: the per-user mask index; other modes or
 * classes leave an error trace (5). */
uint32_t rc_ofdma_mode_mask_idx(uint32_t mode, uint32_t rate_class);
/* The 16-bit mask of the low n bits, n from the 5-entry table (1, 2, 4,
 * 8, 16); 0 for an index above 4. */
uint32_t rc_low_bits_mask(uint32_t idx);

/* A cleared record of mask index mask_idx. */
void rc_ofdma_user_init(rc_ofdma_user *u, uint32_t mask_idx);
/* PER of rix in the record (its row and MCS in the record's index); 100
 * for a rix outside it. */
uint32_t rc_ofdma_per_of(const rc_ofdma_user *u, uint32_t rix);
/* Counts one completion (the minimum-stay feature on). */
void rc_ofdma_count(rc_ofdma_user *u, uint32_t failed);
/* The minimum-stay rule of the per-user choice at time now (ms), with the
 * peer's sw id for the logs. */
void rc_ofdma_min_stay(rc_ofdma_user *u, uint32_t now, uint32_t sw_id);
/* The reference rate becomes new_rix at now. */
void rc_ofdma_rate_change(const wal_rate_tbl *table, rc_ofdma_user *u, uint32_t new_rix, uint32_t now);
/* Walks the candidates from the last to the first; answers the best rix
 * (best_rix_in when none beats it) and updates *best_goodput. */
uint32_t rc_ofdma_best(const uint16_t *cand, uint32_t n, const rc_ofdma_user *u, uint32_t nss_limit,
                       float *best_goodput, float floor, uint32_t per_limit, uint32_t best_rix_in);

/* The uplink record of a user that the boost reads. */
struct rc_ul_user {
    uint16_t aid;
    uint16_t ref_rix;  /* the user's reference rix */
    uint8_t ul_flags;  /* bit 0: the peer allows the PSD boost */
    uint8_t psd_boost; /* the vdev's PSD boost is on */
    uint8_t pad[2];
    uint64_t ul_mask[16]; /* the peer's uplink valid masks by mask index */
};
/* The rate to try for a user on a smaller RU; trial_rix unchanged when
 * it or the reference is above 411, the class is above 3 or no rate is
 * valid. */
uint32_t rc_ul_psd_boost(uint32_t user_idx, const rc_ul_user *ul, uint32_t trial_rix);
struct rc_node;
/* The uplink rate of an RU of size ru_size (RU size index 0-15) for the
 * peer of node: the rate the node holds for that size, at the bandwidth
 * of ref_rix when the two differ.  ref_rix itself when ref_rix is above
 * 411, node is null, the node holds no rate for the size (above 411), the
 * held rate is not an HE or EHT rate, or the reference bandwidth has no
 * row for it.  Logs "UL_PSD_BOOST_DBG: ..." with the uplink debug switch. */
uint16_t ratectrl_ul_ru_rate_get(uint32_t ru_size, const rc_node *node, uint16_t ref_rix);
