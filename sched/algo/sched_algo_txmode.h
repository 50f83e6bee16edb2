/*
 * The QoS pass after the master sort: the transmit-mode decision (which
 * modes each eligible TID qualifies for, the mode each list takes, the
 * candidate list of that mode, downlink or uplink), the candidate-list
 * selection of the pass and the QoS result builder that turns the
 * selected list into a sch_result with user and RU records.
 *
 * Order in a pass (sched_algo_run_qos_scheduler): reset the mode table;
 * the master sort's eligibility walk qualifies each TID
 * (sched_algo_tid_qualify_modes); each list chooses its mode and builds
 * its list (sched_algo_select_tx_mode); sched_algo_pick_dl_or_ul picks the
 * pass's mode; sched_algo_candidate_list_select moves the entries the
 * limits and compatibility rules allow into the selected list;
 * sched_algo_qos_build_result builds the result from it.  Every list is
 * empty again when the pass returns.
 *
 * Everything runs on "WLAN_SCHED0"; the tables are the thread's and take
 * no lock.  Candidate nodes and RU records come from fixed pools of the
 * pdev's pass record (sched_qos_pass), so a pass never uses the heap.
 */
#pragma once

#include <cstdint>

#include "sched/sched_algo_cmd.h"

struct wal_tid;
struct wal_peer;
struct sched_txq_ctxt;
struct sched_pdev_ctxt;
struct sched_qos_container;

#define SCHED_MODE_NONE 14u  /* no transmit mode */
#define SCHED_MODE_CANDS 16u /* candidates one mode keeps */
#define SCHED_CAND_NODES 96u /* candidate nodes of a pdev */
#define SCHED_RU_RECS 48u    /* RU records of a pdev */
#define SCHED_MODE_LISTS 3u  /* DL, UL, and a third list that is only cleared */
#define SCHED_LIST_DL 0u
#define SCHED_LIST_UL 1u
/* Candidate lists of a queue. */
#define SCHED_CL_DL 0u
#define SCHED_CL_UL 1u
#define SCHED_CL_SEL 2u      /* the selected list the result builder consumes */
#define SCHED_CL_COMB_SRC 3u /* the combined-BSRP source list */
#define SCHED_CL_COMB 5u     /* the combined-BSRP result list */
#define SCHED_CAND_LISTS 6u

/* ---- candidate nodes and lists ---------------------------------------------------------------- */

/* Node flags. */
#define SCHED_CN_EHT_CLASS (1u << 0) /* the peer's PHY class is above 2 */
#define SCHED_CN_MLO_SU (1u << 1)    /* the peer passes the multi-link SU check */
#define SCHED_CN_SU_TRIG (1u << 2)   /* needs a single-user uplink trigger */
#define SCHED_CN_SU_TRIG_ONLY (1u << 3)
#define SCHED_CN_PARTNER (1u << 4)    /* the peer has a partner link */
#define SCHED_CN_ML_SIGNED (1u << 5)  /* the sign bit of its primary link's record */
#define SCHED_CN_MU_CAPABLE (1u << 6) /* MU-capable peer */

struct sched_cand_node {
    uint8_t tid_num;
    uint8_t code;       /* the flag byte: the eligibility code */
    uint8_t link_idx;   /* 3 bits: 7 the pdev's own link */
    uint8_t mbssid_opt; /* the vdev's MBSSID control-frame option, 1 or 2 (0 none) */
    const void *qdesc;  /* the TID's queue descriptor */
    uint32_t bytes;     /* queued bytes */
    uint32_t txtime_us;
    uint32_t avg_txtime_us;
    wal_peer *peer;
    wal_tid *tidq;
    sched_cand_node *next;
    uint32_t mode_mask; /* the word read through the init's pointer */
    uint32_t frames;    /* the three words of the init */
    uint16_t qv[2];
    void *cont; /* the container the node came from (its metric vector) */
    sched_user_rec *user;
    float weight;
    uint32_t ul_qdepth; /* the peer's average uplink queue depth for the TID's AC */
    uint32_t flags;     /* SCHED_CN_* */
    uint8_t phy_class;  /* 3 bits */
    uint8_t bw_class;   /* the peer's widest bandwidth index (sched_cand_peer_bw) */
    uint8_t pad[2];
    uint32_t dur_us; /* the TID's PPDU duration estimate */
};
static_assert(sizeof(void *) != 4 || sizeof(sched_cand_node) == 72, "a candidate node is 72 bytes");

#define SCHED_CL_F_DUR (1u << 0)           /* built for a duration-based pass */
#define SCHED_CL_F_SMALL_PAYLOAD (1u << 1) /* small-payload list */
struct sched_cand_list {
    sched_cand_node *head;
    sched_cand_node **tail;
    uint32_t count;
    uint32_t tx_mode; /* SCHED_MODE_NONE when empty */
    uint8_t flags;    /* SCHED_CL_F_* */
    uint8_t cls_cnt[4];
    uint8_t partner_cnt[2];
    uint8_t link_id; /* the first peer's link id */
};

/* ---- the mode-candidate table ----------------------------------------------------------------- */

/* Bits of a candidate word. */
#define SCHED_CW_BURST (1u << 2)
#define SCHED_CW_BURST_SIZE_SHIFT 7u
#define SCHED_CW_BURST_SIZE_MASK 0xFFu
#define SCHED_CW_THRESH_SHIFT 15u
#define SCHED_CW_THRESH_MASK 0xFFFFu
#define SCHED_CW_MLO_SU (1u << 31)

struct sched_mode_cand {
    wal_tid *tidq[SCHED_MODE_CANDS];
    sched_qos_container *cont[SCHED_MODE_CANDS];
    uint32_t word[SCHED_MODE_CANDS]; /* SCHED_CW_* */
    uint16_t dur[SCHED_MODE_CANDS];
    uint8_t count;
    uint8_t eht_cnt; /* EHT-class candidates (modes 8 and 10) */
    uint16_t pad;
    int32_t dur_sum; /* sum of (duration - 50) */
    uint64_t qualified;
};

struct sched_mode_list_state {
    uint32_t mode_mask;  /* modes that hold candidates */
    uint8_t bsr_elig[2]; /* BSR-eligible users: HE, EHT */
    uint16_t mix_eval;   /* mixing check evaluated, a bit per mode */
    uint16_t mix_res;
};

/* The decision state of a queue kept across passes. */
struct sched_txq_pass {
    sched_cand_list cl[SCHED_CAND_LISTS];
    uint32_t skipped_modes; /* modes the UL OFDMA worth check dropped */
    uint32_t ul_skipped;    /* a bit per mode: its UL-OFDMA-skipped flag */
    uint8_t consec_ul;      /* consecutive UL preferences */
    uint8_t mumimo_pace;
    uint8_t pass_cnt;  /* short DL OFDMA TIDs of this pass (cleared per pass) */
    uint8_t dir;       /* 0 downlink, 1 uplink */
    uint8_t freq_bsrp; /* frequent-BSRP mode */
    uint8_t comb_bsrp; /* combined BSRP wanted */
    uint8_t standalone_bsrp;
    uint8_t bsrp_pass_cnt;
    uint32_t bsrp_passes;
    uint32_t dl_burst_cnt, ul_burst_cnt;
    uint32_t su_dec[4]; /* UL list took no mode, per AC */
    uint32_t mode_cnt[2][SCHED_MODE_NONE + 1];
    uint32_t fail_alloc; /* result user-record allocations that failed */
    uint32_t ofdma_fallback[4];
    uint32_t su_txtime_hist[12]; /* mode-0 first users by transmit time, 1000-µs buckets */
    uint8_t last_burst;          /* users of the last mode-0 result */
    uint8_t pad_b[3];
};

/* A pdev's pass record. */
struct sched_ru_rec {
    sched_ru_rec *next;
    uint8_t bw_idx;
    uint8_t ru_size;
    uint8_t ru_idx;
    uint8_t pad;
    uint32_t seg_mask[4];
};
struct sched_qos_pass {
    sched_mode_cand mode[SCHED_MODE_NONE];
    sched_mode_list_state lst[SCHED_MODE_LISTS];
    sched_txq_pass txq[17];
    /* per-AC histories */
    uint32_t hist_ax[4], hist_be[4];
    uint64_t hist64[4];
    uint32_t hist64_cnt[4][2];
    uint32_t ul_offer[4], lowq[4], highq[4];
    uint32_t ul_choice[4];
    uint32_t dl_hist_set_bits; /* set bits of the AC's 64-bit history the eligibility saw */
    uint32_t decisions;
    uint32_t guard_skips, disabled_skips, mix_fail;
    /* pools */
    sched_cand_node node[SCHED_CAND_NODES];
    sched_cand_node *node_free;
    uint32_t node_in_use;
    sched_ru_rec ru[SCHED_RU_RECS];
    sched_ru_rec *ru_free;
    uint32_t ru_in_use;
    /* descriptor counts of the transmit path (the guard reads them) */
    volatile uint32_t desc_total, desc_free;
};

/* The pdev's pass record (null without one), created with the QoS record. */
sched_qos_pass *sched_algo_qos_pass_create(void);
sched_qos_pass *sched_algo_qos_pass(sched_pdev_ctxt *ctx);
sched_txq_pass *sched_algo_txq_pass(sched_txq_ctxt *q);

/* Pools. */
sched_cand_node *sched_cand_node_alloc(sched_qos_pass *ps);
void sched_cand_node_free(sched_qos_pass *ps, sched_cand_node *n);
sched_ru_rec *sched_ru_rec_alloc(sched_qos_pass *ps);
void sched_ru_rec_free(sched_pdev_ctxt *ctx, sched_ru_rec *r);
/* The peer's widest bandwidth index by its rate-control flags: 0 20 MHz,
 * 1 40, 2 80, 3 160, 4 320 (EHT); 0 without a rate-control node. */
uint32_t sched_cand_peer_bw(const wal_peer *peer);
/* Clears a node and fills its TID queue, the word *word, the three words,
 * the pointer and the flag byte (the single-uplink-TID path); the node's
 * bandwidth class is its peer's widest bandwidth index. */
void sched_cand_node_init(sched_cand_node *n, wal_tid *tidq, const uint32_t *word, uint32_t w0, uint32_t w1,
                          uint32_t w2, void *ptr, uint8_t flag);

/* Lists. */
void sched_cand_list_reset(sched_cand_list *l);
void sched_cand_list_append(sched_cand_list *l, sched_cand_node *n);
/* Returns every node of l to the pool and resets it. */
void sched_cand_list_free(sched_qos_pass *ps, sched_cand_list *l);
/* Takes n (whose predecessor link is *link) out of l. */
void sched_cand_list_unlink(sched_cand_list *l, sched_cand_node **link);

/* ---- settings ---------------------------------------------------------------------------------- */

struct sched_txmode_cfg {
    /* OFDMA versus SU */
    uint8_t ovs_en;                   /* 0 */
    uint8_t ovs_log;                  /* 0 */
    uint8_t ovs_min_users;            /* 4 */
    uint8_t ovs_max_users;            /* 6 */
    uint32_t chan_lat_thresh_us;      /* 1500 */
    uint32_t avg_psdu_thresh_us;      /* 775 */
    uint32_t ovs_rate_limit;          /* 500 */
    uint8_t min_cnt[SCHED_MODE_NONE]; /* 0 each */
    uint8_t su_ul_ofdma_keep;         /* 0 */
    uint8_t bsrp_list_cap;            /* 4 */
    uint8_t bsrp_min_clear;           /* 4 */
    uint8_t ul_worth_en;              /* 1 */
    uint8_t dl_mumimo_period;         /* 1 */
    uint8_t dl_hist_min;              /* 1 */
    uint8_t max_consec_ul;            /* 3 */
    uint8_t ul_pref_pct;              /* 0 */
    uint8_t su_burst_max;             /* 8 */
    uint8_t su_burst_ac_chk;          /* 1 */
    uint8_t su_burst_qv_thr;          /* 80 */
    uint8_t su_burst_cnt_thr;         /* 15 */
    uint8_t dur_log;                  /* 0 */
    uint8_t no_ul_double;             /* 0 */
    uint8_t link_check;               /* 0 */
    uint8_t mix_opt11, mix_opt12;     /* 0, 0 */
    /* UL OFDMA worth checks */
    uint8_t ul_skip_log;     /* 0 */
    uint8_t ul_low_bound;    /* 0 */
    uint8_t ul_flag_bound;   /* 0 */
    uint8_t ul_min_users;    /* 6 */
    uint32_t ul_time_thr_us; /* 1000 */
    uint32_t ul_depth_thr;   /* 90000 */
    uint8_t ul_rate_chk;     /* 0: bit 2 turns the UL OFDMA rate check on */
    uint8_t psd_boost_mcs;   /* 7: the MCS of the PSD-boost reference rate */
    uint8_t pad[2];
    uint32_t ul_ofdma_age_ms; /* 5000: a UL SU average counts this long after a UL OFDMA trigger */
};
extern sched_txmode_cfg g_sched_txmode_cfg;

struct sched_qos_run_cfg {
    uint16_t ppdu_cap;         /* 10 */
    uint8_t ul_qos_en;         /* 1 */
    uint8_t ul_pdev_mask;      /* 1 */
    uint8_t freq_bsrp_en;      /* 1 */
    uint8_t freq_bsrp_mode;    /* 14 */
    uint8_t min_ul_tids;       /* 4 */
    uint8_t min_ul_en;         /* 1 */
    uint8_t comb_cap_ax;       /* 4 */
    uint8_t comb_cap_be;       /* 4 */
    uint8_t small_payload_cap; /* 8 */
    uint8_t mode12_max;        /* 2 */
    uint8_t link_occ;          /* 0 */
    uint8_t dbg;               /* 0 */
    uint16_t dbg_txq_mask;     /* 0 */
    uint8_t defer_pending;     /* 10 */
    uint8_t comb_with_ul;      /* 1 */
    uint8_t hist_log;          /* 0 */
    uint8_t freq_bsrp_log;     /* 0 */
    uint8_t comb_bsrp_opt;     /* 0; bit 0: a combined poll below its cap builds with SCHED_BUILD_BSRP_CAP */
    uint8_t ul_bit2;           /* 0: the single-uplink-TID path */
    uint8_t ml_signed_cnt;     /* 1 */
    uint8_t phy_cap[8];        /* 8, 18, 36, 36, 36, 36, 36, 0 */
    /* the result */
    uint8_t ofdma_max_users;   /* 8 */
    uint8_t short_payload_cnt; /* 8 */
    uint16_t short_payload_us; /* 600 */
    uint16_t low_mcs_cnt;      /* 40 */
    uint8_t mu_fixed_budget;   /* 0 */
    uint8_t mlo_su_opt;        /* 0 */
    uint8_t mlo_mu_opt;        /* 0 */
    uint8_t su_ru_opt[2];      /* 0, 0 */
    uint8_t he_mu_mcs_cap;     /* 11: the highest HE MCS of a DL MU-MIMO HE user */
    uint16_t dur_default; /* 0xFFFF */
};
extern sched_qos_run_cfg g_sched_qos_run_cfg;
/* Both settings blocks back to their defaults. */
void sched_algo_txmode_cfg_reset(void);

/* ---- the transmit-mode decision (sched_algo_txmode.cpp) ------------------------------------------ */

void sched_algo_reset_mode_candidates(sched_pdev_ctxt *ctx);
/* Qualification of one TID for the modes of allowed (DL 0-5, UL 6-13):
 * the modes it joined. */
uint32_t sched_algo_tid_qualify_modes(sched_txq_ctxt *q, wal_tid *tid, sch_result *inp, sched_qos_container *c,
                                      uint32_t duration, uint32_t kind, uint32_t add_all, uint32_t check_count,
                                      uint32_t link_check, uint32_t allowed, uint32_t list);
/* The room of the modes of a list this pass: the modes of the list's
 * range (0-5 downlink, 6-13 uplink) that have room for another
 * candidate, and those whose qualification the descriptor guard or the
 * queue's disabled modes skip.  A TID allowed none of the modes with room
 * qualifies for no mode (sched_algo_tid_qualify_modes), nor for the SU
 * fallback of the eligibility walk; sched_algo_mode_room_skips counts
 * what the qualification would count on its way past the modes. */
struct sched_mode_room {
    struct sched_qos_pass *ps;
    uint32_t room, range, guard, disabled;
    uint32_t counted; /* guard | disabled, with a pass record (else none) */
    /* The modes with room whatever their count (the BSRP modes of an
     * uplink pass that combines its BSRP) and each other mode's limit. */
    uint32_t always;
    uint8_t limit[SCHED_TX_MODES];
};
void sched_algo_mode_room_read(sched_txq_ctxt *q, const sch_result *inp, uint32_t list, sched_mode_room *r);
/* The room of r after a qualification that joined the modes of joined:
 * only those modes' counts moved, so those of them now at their limit
 * lose their room, as sched_algo_mode_room_read would give it while the
 * limits, the guard and the disabled modes r read stand (an eligibility
 * walk changes none of them). */
inline void sched_algo_mode_room_joined(sched_mode_room *r, uint32_t joined)
{
    if (r->ps == nullptr)
        return;
    for (uint32_t m = joined & r->range & ~r->always; m != 0; m &= m - 1u) {
        const uint32_t mode = (uint32_t)__builtin_ctz(m);
        if (r->ps->mode[mode].count >= r->limit[mode])
            r->room &= ~(1u << mode);
    }
}
/* The set bits of x, with no bit or one bit (a TID's usual allowed modes)
 * counted without the whole bit count. */
inline uint32_t sched_mode_bits(uint32_t x)
{
    return (x & (x - 1u)) == 0 ? (x != 0 ? 1u : 0u) : (uint32_t)__builtin_popcount(x);
}
inline void sched_algo_mode_room_skips(const sched_mode_room *r, uint32_t allowed)
{
    if ((allowed & r->counted) == 0)
        return;
    r->ps->guard_skips += sched_mode_bits(allowed & r->guard);
    r->ps->disabled_skips += sched_mode_bits(allowed & r->disabled);
}
/* Whether mode's candidates of this pass have room for one more TID of
 * list (below the mode's limit, or a combined-BSRP uplink pass). */
bool sched_algo_mode_has_room(sched_txq_ctxt *q, const sch_result *inp, uint32_t mode, uint32_t list);
/* Chooses the list's mode and builds its candidate list: the mode. */
uint32_t sched_algo_select_tx_mode(sched_txq_ctxt *q, sch_result *inp, uint32_t excluded, uint32_t reset,
                                   uint32_t build_flags, uint32_t list);
#define SCHED_BUILD_NO_EHT (1u << 0)
#define SCHED_BUILD_BSR_ONLY (1u << 3)
#define SCHED_BUILD_BSRP_CAP (1u << 4)
uint32_t sched_algo_build_candidate_list(sched_txq_ctxt *q, sch_result *inp, uint32_t list, uint32_t mode,
                                         uint32_t build_flags);
uint32_t sched_algo_mode_mix_check(sched_txq_ctxt *q, uint32_t mode, uint32_t count, uint32_t *out, uint32_t skip);
uint32_t sched_algo_pick_dl_or_ul(sched_txq_ctxt *q);
/* Step 3 of the QoS pass: with the pdev's uplink-cap flag, on the VI and VO
 * queues or with SAWF on, res takes the uplink user cap of the pdev's PHY
 * mode (the cap table's entry, at most res's users possible); a PHY mode
 * of 15 or below, or one whose entry lies beyond the table, leaves res as
 * it is.  1 when the cap was set. */
uint32_t sched_algo_qos_ul_user_cap(sched_txq_ctxt *q, sch_result *res);
uint32_t sched_algo_ul_ofdma_skip_check(uint32_t ac, sched_pdev_ctxt *ctx, sched_cand_list *ul);
/* The UL OFDMA rate check of a peer's TID (on with bit 2 of ul_rate_chk,
 * else 0): 1 when the PSD-boost rate (the boost MCS at the peer's UL
 * streams and widest bandwidth) is at least the peer's UL SU estimate: its
 * average UL SU rate while fresh, else its rate-control node's uplink rate
 * at three streams, else 1000 kbps. */
#define SCHED_UL_RATE_CHK_EN (1u << 2)
#define SCHED_UL_SU_FRESH_MS 5000u
#define SCHED_UL_SU_DEFAULT_KBPS 1000u
uint32_t sched_algo_ul_ofdma_rate_ok(const wal_tid *tid);
/* BSRP ordering: a goes before b for mode (10 or 11). */
bool sched_algo_bsrp_cand_before(uint32_t mode, uint32_t a_flags, uint32_t a_qv, uint32_t b_flags, uint32_t b_qv);
/* Ordered insertion into mode's array (limit entries at most): 1 stored. */
uint32_t sched_algo_cand_sorted_insert(sched_mode_cand *m, uint32_t mode, wal_tid *t, sched_qos_container *c,
                                       uint32_t word, uint16_t dur, uint32_t limit);
/* The per-AC average channel-access latency of q's AC in microseconds. */
uint32_t sched_algo_chan_lat_us(sched_txq_ctxt *q);
/* The multi-link SU check of a peer. */
uint32_t sched_algo_mlo_su_check(const wal_peer *peer);
/* The debug dumps of the mode-candidate table and of a queue's lists. */
void sched_algo_dump_mode_candidates(sched_pdev_ctxt *ctx);
void sched_algo_dump_candidate_list(sched_txq_ctxt *q);
/* The PPDU duration estimate of a TID in microseconds (at most 8000). */
uint32_t sched_algo_tid_dur_est(wal_tid *tid);

/* ---- the pass (sched_algo_qos_run.cpp) ----------------------------------------------------------- */

void sched_algo_candidate_list_select(sched_txq_ctxt *q, uint32_t now, uint32_t mode);
uint32_t sched_algo_cand_compat_check(sched_txq_ctxt *q, uint32_t mode, const sched_cand_node *first,
                                      const sched_cand_node *n, uint32_t dst_count, uint32_t first_su_trig);
void sched_algo_mbssid_ctrl_frm_option_select(sched_txq_ctxt *q, sched_cand_list *dst, uint32_t cnt1, uint32_t cnt2);
void sched_algo_cand_link_filter(sched_txq_ctxt *q, sched_cand_list *l);
void sched_algo_dl_ofdma_history_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t seq_type);
void sched_algo_ul_history_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t seq_type);
uint32_t sched_algo_qos_single_ul_tid(sched_txq_ctxt *q, sch_result *inp);
void sched_algo_qos_extra_tids_fill(sched_txq_ctxt *q, sch_result *res);
/* The combined-BSRP steps: the BSRP evaluation (255: no BSRP) and the
 * frequency-domain combination of a built result with the BSRP
 * candidates of list l (modes 10 and 11): the result's bsrp record takes
 * the users it keeps and their subchannel pattern; the number kept, 0
 * when refused (the record then holds none). */
uint32_t sched_algo_bsrp_eval(sched_txq_ctxt *q, uint32_t cap);
/* Step 10 of the QoS pass on an access-category queue with frequent BSRP
 * and BSR-eligible uplink TIDs: a downlink mode other than 1 (and an
 * uplink mode while BSRPs combine with uplink) asks for a combined BSRP;
 * modes 1, 13 and none and the other uplink modes take the standalone
 * turn on AC 0, where a downlink mode rebuilds the uplink candidate list
 * for itself and any other mode becomes the BSRP mode (11be when only
 * 11be-eligible TIDs wait or the best of them ranks above the best
 * 11ax-eligible one, else 11ax) or none.  The pass's mode. */
uint32_t sched_algo_qos_bsrp_turn(sched_txq_ctxt *q, sch_result *res, uint32_t mode);
uint32_t sched_algo_freq_comb(sched_txq_ctxt *q, sch_result *res, sched_cand_list *l);
/* The BSR poll combined with a built result of an access-category queue
 * that asked for one: the poll's kind follows the BSR-eligible uplink
 * TIDs as the standalone turn's does (an 11ax poll needs the BSRP
 * evaluation); its candidates fill the combined-BSRP list, which the
 * frequency-domain combination takes. */
void sched_algo_comb_bsrp_append(sched_txq_ctxt *q, sch_result *res);
/* The kind of the BSR poll combined with res, from the counts of
 * 11ax- and 11be-BSR-eligible uplink TIDs: a primary of an 11be sequence
 * (modes 3, 5, 7, 9 and 11, or mode 0 to an EHT station), which may be
 * punctured, combines only an 11be poll (11, or none without 11be
 * TIDs); any other primary takes the standalone turn's choice (11 when
 * only 11be TIDs wait or the best of them ranks above the best 11ax one,
 * 10 for 11ax, none without either). */
uint32_t sched_algo_comb_bsrp_mode_select(sched_txq_ctxt *q, const sch_result *res, uint32_t ax, uint32_t be);
/* The candidate-build flags of a combined poll of cap users:
 * SCHED_BUILD_BSRP_CAP when the cap is below four and option bit 0 is
 * set, else SCHED_BUILD_BSR_ONLY. */
uint32_t sched_algo_comb_bsrp_build_flags(uint32_t cap);

/* ---- the result (sched_algo_qos_result.cpp) ------------------------------------------------------ */

/* Flag words of a QoS result. */
#define SCH_RES_F_SINGLE_PPDU (1u << 0)
#define SCH_RES_F_DL_BURST (1u << 2)
#define SCH_RES_F_BWCLS_SHIFT 9u
#define SCH_RES_F_BWCLS_MASK (7u << SCH_RES_F_BWCLS_SHIFT)
#define SCH_RES_F_SPECIAL (1u << 11)
#define SCH_RES_G_STATS3 (1u << 3)
#define SCH_RES_G_STATS4 (1u << 4)
#define SCH_RES_G_SURU10 (1u << 10)
#define SCH_RES_G_RU11 (1u << 11)
#define SCH_RES_G_SURU19 (1u << 19)
#define SCH_RES_G_PEER21 (1u << 21)
#define SCH_RES_G_MUGRP (1u << 24)
#define SCH_RES_H_ALL_MLO (1u << 21)
#define SCH_RES_H_MLO (1u << 22)
/* User flags. */
#define SCHED_UF_FLAGGED (1u << 0)
#define SCHED_UF_SINGLE_PPDU (1u << 2) /* the user goes in a PPDU of its own */
#define SCHED_UF_BIT12 (1u << 12)
#define SCHED_US_MU_CAPABLE (1u << 21)

#define SCHED_QOS_RES_MU_FAIL 14
int32_t sched_algo_qos_build_result(sched_txq_ctxt *q, uint32_t mode, sch_result *inp, sch_result *res);
int32_t sched_algo_qos_result_users_alloc(sched_pdev_ctxt *ctx, sched_cand_list *l, sch_result *res);
uint32_t sched_algo_qos_result_mu_check(sched_txq_ctxt *q, sch_result *res);
void sched_algo_qos_result_fallback_su(sched_txq_ctxt *q, sch_result *res);
uint32_t sched_algo_qos_result_su_finalize(uint32_t mode, sch_result *inp, sch_result *res);
int32_t sched_algo_qos_result_mlo_check(sch_result *res, sched_cand_list *l);
void sched_algo_su_burst_prune(sched_txq_ctxt *q, sch_result *res);
void sched_algo_result_user_remove(sched_pdev_ctxt *ctx, sch_result *res, uint32_t index);
void ofdma_user_cap(sched_pdev_ctxt *ctx, sched_cand_list *l, sch_result *res);
uint32_t sched_algo_qos_ofdma_build(sched_txq_ctxt *q, sch_result *res, uint32_t extra_req);
uint32_t sched_algo_su_in_ru_build(sched_txq_ctxt *q, sch_result *res, wal_tid *tid);
void sched_algo_release_result_list(sched_txq_ctxt *q);
/* The result list: the user list of res for its mode. */
sched_user_list *sched_algo_result_users(sch_result *res);
