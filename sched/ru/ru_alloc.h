/*
 * The OFDMA RU allocator.  For one scheduling decision of an OFDMA
 * result it decides, under each puncturing pattern the scheduler may
 * still choose, which resource unit of the PPDU each selected user gets
 * and how long the PPDUs last.
 *
 * The caller hands it a request (ru_input), a list of candidates
 * (ru_cand_list of ru_candidate, each with its peer RU record) and a
 * cleared ru_result.  ru_alloc runs the requested modes in a fixed order
 * (ru_alloc.cpp); per pattern it admits users and cuts the pattern into
 * segments (ru_alloc_sel.cpp), sizes the users of each segment
 * (ru_alloc_size.cpp), places them in the pattern's tone map and builds
 * the downlink signalling (ru_alloc_place.cpp), and at the end of a mode
 * computes the PPDU durations (ru_alloc_dur.cpp); the uplink basic
 * trigger mode may compare serving the first users alone with serving
 * them all (ru_alloc_mvn.cpp).  The RU vocabulary and the tone map are
 * in ru_alloc_tbl.cpp.
 *
 * Runs only on "WLAN_SCHED0": the context, the configuration and the
 * candidate records are not locked.  No call allocates memory; the
 * context comes from arena 3 at attach and is never freed.  Candidates,
 * their rates and capabilities come from the scheduler and association:
 * every table index derived from them is bounded before use.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

struct rc_node;

/* ---- sizes, bandwidths, limits ------------------------------------------------------------------ */

#define RU_SIZES 16u
#define RU_BWS 5u
#define RU_PATS 5u       /* pattern entries of a request */
#define RU_MODES 9u      /* allocator modes 0-8 */
#define RU_AREAS 4u      /* per-mode areas of a peer RU record */
#define RU_PASSES 4u     /* passes of the trigger-based modes */
#define RU_MAX_USERS 16u /* users admitted for one pattern */
#define RU_MAX_SEGS 16u
#define RU_GROUP_USERS 8u
#define RU_TONE_WORDS 3u
#define RU_GEN_HE 0u
#define RU_GEN_EHT 1u

/* Statuses of ru_alloc. */
#define RU_ALLOC_OK 0u
#define RU_ALLOC_FACTORY_FAIL 3u
#define RU_ALLOC_NO_PATTERN 4u
#define RU_ALLOC_NONE 8u /* the single-pass path served nobody */

/* Request flag bits. */
#define RU_F_METHOD1 (1u << 0)
#define RU_F_MODE0 (1u << 1)
#define RU_F_MODE1 (1u << 2)
#define RU_F_MODE2 (1u << 4)
#define RU_F_MODE4 (1u << 5)
#define RU_F_MODE3 (1u << 6)
#define RU_F_MODE3_CAP_ONLY (1u << 8)
#define RU_F_MODE4_PASSES (1u << 9)
#define RU_F_KEEP_MIN (1u << 10)
#define RU_F_METHOD3 (1u << 11)
#define RU_F_MODE3_METHOD0 (1u << 12)
#define RU_F_MODE4_PASSES_B (1u << 13)
#define RU_F_MODE5 (1u << 14)
#define RU_F_MODE6 (1u << 15)
#define RU_F_MODE7 (1u << 16)
#define RU_F_MODE8 (1u << 17)

/* ---- the request -------------------------------------------------------------------------------- */

struct ru_pat_entry {
    uint16_t chan_mask; /* bit n: 20 MHz channel n is not punctured */
    uint8_t bw;         /* 0 20 MHz .. 4 320 MHz */
    uint8_t cap_bit;    /* the peer capability bit a user needs for the pattern */
    uint8_t rsvd[2];
};
struct ru_pat_block {
    uint16_t pat_mask; /* bit n: pattern entry n allowed */
    ru_pat_entry pat[RU_PATS];
    uint8_t order[RU_PATS]; /* pattern indexes to try, tried from the last */
    uint8_t n_pat;
    uint8_t n_order;
};
struct ru_input {
    uint16_t ppdu_time; /* µs */
    uint32_t flags;     /* RU_F_* */
    uint32_t gen;       /* RU_GEN_* */
    void *sched_ctx;
    uint32_t tx_mode; /* 0 from the downlink OFDMA result build */
    ru_pat_block pats;
};

/* A per-pattern user flag word bit: the user's RU exceeds 242 tones. */
#define RU_RESP_F_ABOVE_242 (1u << 14)

/* ---- the peer RU record and the candidates ----------------------------------------------------- */

/* One mode area: modes 0/1/5, 2/6, 3/8, 4/7. */
struct ru_area {
    uint8_t state;   /* 1 not requested, 2 or 3 allocated */
    uint8_t cc_bits; /* downlink: content channel per pattern */
    uint16_t pat_mask;
    uint16_t ru_size[RU_PATS];
    uint8_t ru_index[RU_PATS];
    uint8_t pass[RU_PATS];
    uint8_t cc_pos[RU_PATS];
    uint16_t resp_rix[RU_PATS];
    uint32_t resp_flags[RU_PATS]; /* RU_RESP_F_* with the rate flags */
    int8_t target_rssi[RU_PATS];  /* uplink modes: the UL Target RSSI (dBm) */
    uint8_t pad_t[3];
};

/* Peer capability bits the allocator reads (ru_peer_rec.caps). */
#define RU_CAP_2G_20MHZ (1u << 0) /* 20 MHz-only peer allowed in 40 MHz on 2.4 GHz */
#define RU_CAP_HE_W4 (1u << 1)    /* HE capability word bit 4 */
#define RU_CAP_HE_W5 (1u << 2)    /* HE capability word bit 5: 242-tone RU for a 20 MHz-only peer */
#define RU_CAP_80_IN_160 (1u << 3)
#define RU_CAP_20_IN_160 (1u << 4)
#define RU_CAP_EHT_242 (1u << 5)
#define RU_CAP_EHT_NO_320 (1u << 6) /* 20 MHz-only peer excluded from 320 MHz */
#define RU_CAP_UL_2X996 (1u << 7)
#define RU_CAP_MCS1011_SMALL (1u << 8) /* MCS 10 and 11 on RUs below 242 tones */
#define RU_CAP_NO_SMALL_MRU (1u << 9)
#define RU_CAP_MODE3 (1u << 10)
#define RU_CAP_MODE4 (1u << 11)
#define RU_CAP_MODE8 (1u << 12)
#define RU_CAP_SOUNDING (1u << 13)
#define RU_CAP_FLAG2 (1u << 14) /* the peer flag that keeps M at 1 */

/* Peer RU record flag bits. */
#define RU_PEER_F_CAP (1u << 1)    /* MCS caps and fixed uplink rate apply */
#define RU_PEER_F_UL_RU (1u << 16) /* rate control's uplink per-RU rate */

/* Per-peer allocator state, kept by the caller beside its own peer
 * records and reached from a candidate. */
struct ru_peer_rec {
    uint8_t max_pat_idx;
    uint8_t bw_cap;      /* 0 20 MHz only .. 4 320 MHz */
    uint8_t rate_series; /* number of rate series: 0 is a broken record */
    uint8_t nss;         /* streams minus one of the peer */
    uint16_t aid;
    uint16_t allowed_pat_mask; /* patterns the peer may be served in */
    uint16_t rix[RU_PATS];     /* the peer's rate per pattern index */
    uint32_t rc_flags[RU_PATS];
    uint32_t flags;      /* RU_PEER_F_* */
    uint32_t caps;       /* RU_CAP_* */
    uint32_t cap_bitmap; /* capability bits named by the pattern entries */
    uint16_t pat_mask;   /* patterns the peer is served in */
    uint16_t pat_mask_mode[RU_MODES];
    uint8_t mac[6];
    uint8_t mode3_mcs_code; /* bits 8-11 of the peer capability word read by mode 3 */
    uint8_t ba_win_code;    /* 0 up to 256, 1 up to 512, 2 above */
    uint32_t ul_q_est;      /* uplink queue estimate in bytes */
    uint32_t load;          /* load figure */
    uint32_t ul_stat;       /* per-AC uplink statistic */
    const rc_node *rc;      /* the peer's rate-control node (uplink per-RU rates), or null */
    /* The fixed uplink rate of the peer's vdev: ul_fixed 1 when the vdev
     * fixes it, the MCS in the high nibble of ul_mcs, the streams in the
     * low three bits of ul_streams. */
    uint8_t ul_fixed;
    uint8_t ul_mcs;
    uint8_t ul_streams;
    uint8_t pad_ul;
    /* The peer's uplink power figures (hundredths of a dB) the uplink
     * statistics keep, and its notch-limit field for the power-imbalance
     * adjustment. */
    int16_t rssi_ref_100x;
    int16_t target_rssi_error_100x;
    uint8_t notch_lim;
    uint8_t pad_n[3];
    ru_area area[RU_AREAS];
};

struct ru_candidate {
    float qos_weight;
    uint32_t queue_depth; /* bytes */
    wal_tid *tid;
    ru_peer_rec *ru;
    uint8_t consec_no_mpdu_tried;
    uint8_t consec_skip_cnt;
    uint8_t pad[2];
    ru_candidate *next;
};
struct ru_cand_list {
    ru_candidate *first;
    ru_candidate **last_next;
    uint32_t count;
};
void ru_cand_list_init(ru_cand_list *l);
void ru_cand_list_append(ru_cand_list *l, ru_candidate *c);

/* ---- the result ------------------------------------------------------------------------------------ */

/* The downlink signalling of one pattern: one RU allocation subfield per
 * 20 MHz channel, user fields per content channel (two per 80 MHz for
 * EHT), centre 26-tone indications (bit 0 lower, bit 1 upper 80 MHz). */
struct ru_sig {
    uint16_t subfield[16];
    uint8_t n_sub;
    uint8_t users_cc[8];
    uint8_t centre26;
    uint8_t sig_mcs;
    uint8_t eht;
};
struct ru_result {
    uint16_t pat_mask;
    uint16_t data_ppdu_dur[RU_PATS];
    uint16_t ul_ba_ppdu_duration_us[RU_PASSES][RU_PATS]; /* modes 2 and 6 */
    uint16_t dur_m38[RU_PASSES][RU_PATS];
    uint16_t dur_m7[RU_PASSES][RU_PATS];
    uint16_t dur_m14[RU_PASSES][RU_PATS]; /* modes 1 and 4 by pass */
    uint16_t trig_rc[RU_PASSES][RU_PATS]; /* modes 0, 1, 4, 5, 6 */
    uint16_t trig_rc_m28[RU_PASSES][RU_PATS];
    uint16_t trig_rc_m3[RU_PASSES][RU_PATS];
    uint16_t trig_rc_m7[RU_PASSES][RU_PATS];
    uint16_t mba_rc[RU_PASSES][RU_PATS]; /* modes 1 and 4 */
    uint8_t passes_m2[RU_PATS];
    uint8_t passes_m3[RU_PATS];
    uint8_t min_ppdus; /* request flag bit 10 */
    ru_sig sig[RU_PATS];
};

/* ---- the configuration ------------------------------------------------------------------------------ */

#define RU_CFG_FEATURES_DEFAULT 0x02efa704u
#define RU_AID_TARGETS 8u
struct ru_alloc_cfg {
    uint32_t features;
    uint8_t users_per_bw[RU_BWS];   /* 4 */
    uint8_t sig_mcs_idx;            /* 255: automatic */
    uint8_t many_users;             /* 16 */
    uint8_t many_users_mcs;         /* 7 */
    uint8_t low_load_mcs;           /* 9, 255 disables */
    uint8_t m_limit;                /* bit 3: the peer flag keeps M at 1 */
    uint8_t mode2_max_users;        /* 16 */
    uint8_t resp_mcs;               /* 0 */
    uint32_t low_load_limit;        /* 600 */
    uint32_t addnl_bytes;           /* 3000 */
    uint8_t addnl_bytes_en;         /* 1 */
    uint8_t dyn_dur;                /* 0 */
    uint8_t mode3_rc_variant;       /* 0 */
    uint8_t pass_limit;             /* 0 */
    uint16_t dyn_dur_thresh;        /* 100 µs */
    uint16_t biasfor2users;         /* 100 */
    uint16_t extra_us[5];           /* per mode 1-4 (index 0 unused) */
    uint32_t mvn_load_limit;        /* 1000 */
    uint32_t mvn_ul_stat_limit;     /* 90000 */
    uint32_t weight_split;          /* 500 */
    uint8_t mac[6];                 /* static sizing: user moved first */
    uint8_t resp_mcs_tbl;           /* 1 */
    int8_t mode3_floor;             /* -1 */
    uint8_t mode3_ovr1, mode3_ovr2; /* 255 */
    int8_t mode3_streams;           /* -1 */
    uint8_t mode2_limit;            /* 2 */
    uint32_t mode2_limit_en;        /* 1 */
    uint32_t mode2_ovr_en;
    uint8_t mode2_ovr;
    uint8_t rc_max_mcs; /* 11: the top of the first downlink MCS window */
    uint8_t rate_override; /* 0; set: the downlink mode keeps its rates at the power step */
    /* Uplink target RSSI: a manual target (0 off) and per-AID manual
     * targets for AIDs 1..8 (0 none), both dBm. */
    int8_t manual_target_rssi;
    int8_t aid_target_rssi[RU_AID_TARGETS];
    int16_t ref_offset_100x;     /* G: 1000 */
    int16_t band_offset_2g_100x; /* 0 */
    int16_t band_offset_5g_100x; /* 0: 5 and 6 GHz */
    uint8_t nb_gap;              /* 1: neighbour gap in 26-tone units */
    uint8_t intf_offset_db;      /* 5 */
    uint8_t notch_mcs_limit;     /* 11 */
    uint8_t ul_tpc_log;          /* 0: the target-RSSI debug log */
    uint8_t manual_trig;         /* bit 1: the scheduler's manual trigger */
    int8_t manual_trig_target;   /* the pdev's manual target for it */
    uint8_t ul_est_cnt_thresh;   /* 16: uplink-estimate counter threshold */
    uint8_t ul_est_mult;         /* 4: uplink-estimate multiplier */
    uint8_t eht_sig_mcs_idx;     /* 255: automatic */
};
extern ru_alloc_cfg g_ru_alloc_cfg;
#define RU_FEAT(n) ((g_ru_alloc_cfg.features >> (n)) & 1u)

/* ---- the RU vocabulary and the tone map (ru_alloc_tbl.cpp) ------------------------------------ */

struct ru_tone_map {
    uint32_t bw;
    uint32_t gen;
    uint32_t n_words;
    uint32_t pad;
    uint64_t bits[RU_TONE_WORDS]; /* bit n: unit n in use or outside the bandwidth */
    uint8_t lo[RU_SIZES];
    uint8_t hi[RU_SIZES];
};

/* Tones and units of a size; full-band size of a bandwidth. */
uint32_t ru_alloc_size_tones(uint32_t size);
inline constexpr uint8_t ru_alloc_units_of_size[RU_SIZES] = {
    1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
inline uint32_t ru_alloc_size_units(uint32_t size) { return size < RU_SIZES ? ru_alloc_units_of_size[size] : 0u; }
uint32_t ru_alloc_full_size(uint32_t bw);
/* RUs of a size in a bandwidth for a generation (0 when absent). */
uint32_t ru_alloc_ru_count(uint32_t bw, uint32_t size, uint32_t gen);
/* The usable size list (selector: bit 0 small MRUs, bit 1 large MRUs). */
const uint8_t *ru_alloc_ru_size_list(uint32_t bw, uint32_t gen, uint32_t selector, uint32_t *len);
void ru_alloc_tone_map_init(ru_tone_map *m, uint32_t bw, uint32_t gen);
uint32_t ru_alloc_tone_map_is_free(const ru_tone_map *m, uint32_t size, uint32_t index);
void ru_alloc_tone_map_mark(ru_tone_map *m, uint32_t size, uint32_t index);
int32_t ru_alloc_tone_map_claim(ru_tone_map *m, uint32_t index, uint32_t size, uint32_t *out_size);
int32_t ru_alloc_tone_map_next_free(ru_tone_map *m, uint32_t size, int32_t start);
int32_t ru_alloc_unit_to_ru_index(uint32_t unit, uint32_t size, uint32_t gen);
uint32_t ru_alloc_units_to_ru_size(uint32_t category, uint32_t units);
int32_t ru_alloc_tones_to_ru_size(uint32_t tones, uint32_t gen);
int32_t ru_alloc_per_ru_power(int32_t power, uint32_t size, uint32_t bw);
/* The 20 MHz channels an RU touches (bit n channel n). */
uint32_t ru_alloc_ru_chan_mask(uint32_t size, uint32_t index);
/* First unit of an RU (0xFF for none). */
uint32_t ru_alloc_ru_first_unit(uint32_t size, uint32_t index);
/* The unit ranges of an RU (one, or two for an MRU of two parts): their
 * count, 0 for an RU the table lacks. */
uint32_t ru_alloc_ru_unit_ranges(uint32_t size, uint32_t index, int32_t first[2], int32_t last[2]);

/* An allowed-RU table of a user: bit n of a size's bitmap allows RU
 * index n of that size (indexes counted from the pattern's low edge).
 * The 26-tone RUs have 192 bits; sizes 1 to 9 and 11 to 15 one 64-bit
 * word each (size[0] is size 1, size[9] size 11); size 10 has none. */
struct ru_allowed_rus {
    uint64_t bw; /* the bandwidth index the table is for */
    uint64_t ru26[3];
    uint64_t size[14];
};
/* The tables: 20 MHz-only peers of HE at 40, 80 and 160 MHz and of EHT
 * at 40, 80, 160 and 320 MHz, and the HE 80 MHz patterns with one
 * 20 MHz channel punctured. */
enum ru_allowed_table_id : uint32_t {
    RU_ALLOWED_HE20_40,
    RU_ALLOWED_HE20_80,
    RU_ALLOWED_HE20_160,
    RU_ALLOWED_HE80_0111,
    RU_ALLOWED_HE80_1011,
    RU_ALLOWED_HE80_1101,
    RU_ALLOWED_HE80_1110,
    RU_ALLOWED_EHT20_40,
    RU_ALLOWED_EHT20_80,
    RU_ALLOWED_EHT20_160,
    RU_ALLOWED_EHT20_320,
    RU_ALLOWED_TABLES
};
/* The table of id; null for an id past the tables. */
const ru_allowed_rus *ru_alloc_allowed_table(uint32_t id);
/* 1 when the table allows RU (size, index); size 10 and sizes, indexes
 * past the bitmaps never are. */
uint32_t ru_alloc_allowed_has(const ru_allowed_rus *t, uint32_t size, uint32_t index);

/* The limits of one user the placement checks. */
struct ru_user_limits {
    uint16_t chan_mask; /* allowed 20 MHz channels */
    uint16_t seg_mask;  /* the user's segment; 0 none */
    uint8_t centre_ok;  /* may take a centre 26-tone RU */
    uint8_t min_size;
    uint8_t max_size;
    uint8_t min_seg_bw;
    const ru_allowed_rus *allowed; /* the user's allowed-RU table, or null */
};
uint32_t ru_alloc_ru_allowed(uint32_t bw, uint32_t size, uint32_t index, const ru_user_limits *lim, uint32_t use_group,
                             uint32_t gen);

/* ---- the allocation state ---------------------------------------------------------------------- */

struct ru_user {
    uint32_t bytes;
    float weight;
    uint16_t rix; /* the user's rate row */
    uint16_t pad0;
    uint32_t rc_flags;
    ru_user_limits lim;
    ru_candidate *cand;
    uint8_t size; /* chosen */
    uint8_t units;
    uint8_t fixed;
    uint8_t useful_size;
    float share;
    int16_t ru_index; /* placed, -1 none */
    uint8_t ru_size;  /* placed */
    uint8_t cc;
    uint8_t cc_pos;
    uint8_t n_segs;
    uint16_t airtime;
};
struct ru_segment {
    uint8_t bw;
    uint8_t full_size;
    uint16_t chan_mask;
    uint8_t users;
};
/* The power-imbalance work area of a pattern: entries of the first unit
 * range of each user's RU and of the second range of large MRUs, and the
 * order of all of them by first unit. */
#define RU_IMB_ENTRIES 148u
struct ru_imb_entry {
    uint16_t *rix;   /* the user's rate, lowered in place */
    int8_t per_tone; /* dBm */
    uint8_t adjustable;
    uint8_t first, last;
    uint8_t notch_lim;
    uint8_t pad[3];
};
struct ru_imb_area {
    ru_imb_entry first[RU_IMB_ENTRIES];
    ru_imb_entry second[RU_IMB_ENTRIES];
    uint16_t n_first, n_second;
    uint8_t order[RU_IMB_ENTRIES]; /* 0x80 | i: second-range entry i */
};

struct ru_alloc_state {
    uint8_t n_users;
    uint8_t n_placed;
    uint8_t bw;
    uint8_t pat_idx;
    uint16_t ppdu_time;
    uint16_t chan_mask;
    uint32_t flags;
    uint8_t n_segs;
    uint8_t max_users;
    uint8_t pass;
    uint8_t pad;
    ru_segment seg[RU_MAX_SEGS];
    ru_tone_map map;
    ru_user user[RU_MAX_USERS];
    ru_user *placed[RU_MAX_USERS];
};
struct ru_group {
    uint8_t bw;
    uint8_t max_size;
    uint8_t n;
    uint8_t kept;
    uint16_t chan_mask;
    uint16_t units;
    ru_user *in[RU_GROUP_USERS];
    ru_user *out[RU_GROUP_USERS];
};

/* ---- the context -------------------------------------------------------------------------------- */

struct ru_static_slot {
    uint32_t enabled;
    uint32_t bw;
    uint32_t n;
    uint8_t size[4];
    uint8_t index[4];
};
struct ru_alloc_ctx {
    wal_pdev *pdev;
    uint32_t gen;
    uint32_t mode;
    uint32_t method;
    uint32_t round_down;
    uint32_t category;
    uint32_t large_mru;
    uint32_t n_rx_chains;
    uint32_t pat_masks_done;
    uint32_t pri20;           /* primary 20 MHz channel of the operating bandwidth */
    uint32_t freq;            /* MHz of the primary channel */
    uint32_t ul_small_ru_off; /* pdev flag: no 26-tone RU in uplink modes */
    ru_static_slot static_slot[2][RU_MODES];
    uint32_t equal_split[RU_MODES];
    uint32_t dbg_id;
    uint32_t no_pattern[RU_MODES];
    uint32_t nothing[RU_MODES];
    uint32_t mode3_fail;
    uint32_t no_limits[RU_MODES];
    uint32_t no_segment[RU_MODES];
    uint32_t mvn_m_chosen;
    uint32_t mvn_n_chosen;
    uint8_t *work48;
    ru_imb_area imb;
    ru_alloc_state state;
    ru_group group;
};

/* ---- entry (ru_alloc.cpp) ------------------------------------------------------------------------- */

ru_alloc_ctx *ru_alloc_attach(wal_pdev *pdev);
uint32_t ru_alloc(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped, ru_result *res);
uint32_t ru_alloc_static_ru_enabled(const ru_alloc_ctx *ctx, uint32_t mode, uint32_t gen);
uint32_t ru_alloc_mode_is_ul(uint32_t mode);
int32_t ru_alloc_pattern_find(const ru_pat_block *b, uint32_t bw);
uint32_t ru_alloc_method(const ru_alloc_ctx *ctx, const ru_input *in, uint32_t mode);
uint32_t ru_alloc_large_mru_allowed(uint32_t method, uint32_t gen);
uint32_t ru_alloc_category(const ru_alloc_ctx *ctx, uint32_t mode);
uint32_t ru_alloc_passes_per_mode(uint32_t mode);
/* The area of a mode's placement records (0 for a mode outside the table). */
inline uint32_t ru_alloc_area_of_mode(uint32_t mode)
{
    constexpr uint8_t k_area[RU_MODES] = {0, 0, 1, 2, 3, 0, 1, 3, 2};
    return mode < RU_MODES ? k_area[mode] : 0u;
}
/* The single-pass path of the current mode (the M-versus-N comparison
 * runs it twice). */
uint32_t ru_alloc_run_patterns(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped,
                               ru_result *res);
void ru_alloc_pattern_reduce(ru_result *res, ru_cand_list *cands, ru_cand_list *dropped, uint32_t mask, uint32_t mode);
/* The pattern tried first: the last listed index whose bit is in the mask, or -1. */
int32_t ru_alloc_first_pattern(const ru_pat_block *b, uint32_t mask);

/* ---- static RU allocations and the unit-test command (ru_alloc_ut.cpp) ---------------------------- */

/* The unit-test command's module id in the WLAN layer's module table. */
#define RU_ALLOC_UT_MODULE 0x4Bu
#define RU_ALLOC_UT_LAST_CMD 45u
#define RU_STATIC_MAX_USERS 4u

/* The command (number of words, command id included; the words; the
 * pdev id): a pdev id that names no pdev, or a pdev without an RU
 * allocator context, is ignored. */
void ru_alloc_unit_test(uint32_t n_words, const uint32_t *words, uint32_t pdev_id);
/* The command on a context whose pdev's maximum bandwidth index is max_bw. */
void ru_alloc_ut_cmd(ru_alloc_ctx *ctx, uint32_t n_words, const uint32_t *words, uint32_t max_bw);
/* Validates k RU words {index, tones or HE size code} for the maximum
 * bandwidth max_bw and applies them to slot; k 0 disables the slot.  Any
 * refusal is logged and leaves the slot as it was. */
void ru_alloc_static_ru_config(ru_static_slot *slot, uint32_t k, const uint32_t *words, uint32_t max_bw, uint32_t mode,
                               uint32_t gen);
/* The slot of mode and generation; a generation other than HE or EHT
 * records an error trace and yields the HE slot (a mode past the table
 * the last mode's). */
ru_static_slot *ru_alloc_static_slot(ru_alloc_ctx *ctx, uint32_t mode, uint32_t gen);

/* ---- factory-test OFDMA transmissions (ru_alloc_ftm.cpp) --------------------------------------- */

#define RU_FTM_PHYS 3u
#define RU_FTM_CHANS 16u   /* 20 MHz channels of a plan */
#define RU_FTM_CLIENTS 16u /* emulated clients of a plan */
#define RU_FTM_MODE_EHT 201u

struct ru_ftm_client {
    uint8_t mcs;
    uint8_t nss; /* spatial streams, 1..8 */
    uint8_t ldpc;
    uint8_t pad;
};
/* The factory test's transmit configuration of one phy, as its transmit
 * command writes it (with feature bit 12 of the configuration). */
struct ru_ftm_tx_cfg {
    uint8_t mode; /* RU_FTM_MODE_EHT: EHT; any other value HE */
    uint8_t bw;   /* bandwidth index + 1 */
    uint8_t he_centre26_lo, he_centre26_hi;
    uint8_t he_sub[RU_FTM_CHANS]; /* the RU allocation subfield per 20 MHz channel */
    uint16_t eht_sub[RU_FTM_CHANS];
    uint8_t he_clients;
    uint8_t eht_clients;
    uint8_t pad[2];
    ru_ftm_client client[RU_FTM_CLIENTS];
};
/* The decoded plan of one phy. */
struct ru_ftm_plan_user {
    uint8_t ru_size;
    uint8_t ru_index;
    uint8_t cc;
    uint8_t cc_pos;
    uint8_t mcs, nss, ldpc, pad;
};
struct ru_ftm_plan {
    uint32_t n_ru;  /* decoded RUs with users */
    uint32_t error; /* nonzero: a subfield value the layout table lacks */
    ru_ftm_plan_user user[RU_FTM_CLIENTS];
    uint8_t users_cc[2];
    uint8_t sig_mcs;
    uint8_t pad;
};
/* The transmit configuration of phy (null past the phys). */
ru_ftm_tx_cfg *ru_alloc_ftm_tx_cfg(uint32_t phy);
/* The factory-test allocation: 0, or 3 with every candidate dropped. */
uint32_t ru_alloc_ftm(uint32_t pdev_id, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped, ru_result *res);
void ru_alloc_ftm_plan_init(const ru_ftm_tx_cfg *cfg, ru_ftm_plan *plan, uint32_t gen);
void ru_alloc_ftm_plan_he(ru_sig *sig, uint32_t bw, const ru_ftm_tx_cfg *cfg, const ru_ftm_plan *plan, ru_result *res,
                          uint32_t pat);
void ru_alloc_ftm_plan_eht(ru_sig *sig, uint32_t bw, const ru_ftm_tx_cfg *cfg, const ru_ftm_plan *plan, ru_result *res,
                           uint32_t pat);
/* Appends the whole of from to to and empties from. */
void ru_alloc_list_append(ru_cand_list *from, ru_cand_list *to);

/* ---- selection (ru_alloc_sel.cpp) ----------------------------------------------------------------- */

/* The limits of candidate peer r in pattern state st for mode: the
 * largest size, the allowed channels and the allowed-RU table; 0 when
 * no limit set exists (the candidate is not admitted). */
uint32_t ru_alloc_user_limits(const ru_alloc_ctx *ctx, const ru_peer_rec *r, const ru_alloc_state *st, uint32_t mode,
                              ru_user_limits *lim);
void ru_alloc_mcs_grouping(ru_alloc_ctx *ctx, ru_alloc_state *st, ru_cand_list *cands, uint32_t pat_idx,
                           const ru_input *in, uint32_t n_listed);
uint32_t ru_alloc_user_bytes(const ru_candidate *c, uint32_t mode);
uint32_t ru_alloc_segments_build(ru_alloc_state *st, uint16_t chan_mask, uint32_t bw);
/* The response rate of modes 2, 3, 4, 6, 8: the rix (WAL_RATE_NONE when
 * the pattern bandwidth has no row for it) and its flags. */
uint16_t ru_alloc_resp_rate(ru_area *area, uint16_t rix, uint32_t rc_flags, uint32_t bw, uint32_t mode, int32_t cap,
                            uint32_t pat, uint32_t tx_mode);
uint32_t ru_alloc_resp_mcs_class(uint32_t mcs, uint32_t bw);

/* ---- sizing (ru_alloc_size.cpp) ----------------------------------------------------------------- */

/* Stable sort of n users by a "comes first" test. */
void ru_alloc_users_sort(ru_user **a, uint32_t n, uint32_t (*first)(const ru_user *, const ru_user *));
void ru_alloc_group_build(const ru_alloc_state *st, uint32_t seg, ru_group *g);
void ru_alloc_shuffle_users(ru_group *g, uint32_t t);
void ru_alloc_size_by_queue(ru_alloc_ctx *ctx, ru_group *g, uint32_t ppdu_time);
void ru_alloc_size_weighted(ru_alloc_ctx *ctx, ru_group *g, uint32_t ppdu_time);
void ru_alloc_size_static(ru_alloc_ctx *ctx, ru_group *g);
void ru_alloc_size_equal(ru_alloc_ctx *ctx, ru_group *g);

/* ---- placement (ru_alloc_place.cpp) ---------------------------------------------------------------- */

void ru_alloc_pattern_run(ru_alloc_ctx *ctx, ru_alloc_state *st);
void ru_alloc_place_group(ru_alloc_ctx *ctx, ru_alloc_state *st, ru_group *g);
uint32_t ru_alloc_mru_upgrade_allowed(uint32_t method, uint32_t mode, uint32_t gen);
void ru_alloc_small_mru_upgrade(ru_tone_map *m, ru_user *u, uint32_t mode, uint32_t bw);
void ru_alloc_large_mru_upgrade(ru_alloc_state *st, uint32_t mode);
void ru_alloc_he_sig_plan(const ru_alloc_state *st, ru_sig *sig, uint32_t eht);
void ru_alloc_eht_sig_plan(const ru_alloc_state *st, ru_sig *sig, uint32_t mru);
uint32_t ru_alloc_pattern_feasible(const ru_alloc_ctx *ctx, const ru_result *res, const ru_cand_list *cands,
                                   const ru_input *in);

/* ---- durations (ru_alloc_dur.cpp) -------------------------------------------------------------- */

void ru_alloc_dyn_ppdu_duration(const ru_input *in, const ru_cand_list *cands, uint32_t mode, ru_result *res);
uint32_t ru_alloc_bytes_in_time(uint32_t size, uint32_t time_us, uint16_t rix, uint32_t rc_flags);
uint32_t ru_alloc_user_units_needed(uint32_t ppdu_time, const ru_user *u, uint32_t gen);
uint16_t ru_alloc_mcs_cap_by_peer_cap(const ru_peer_rec *p, uint32_t size, uint16_t rix, uint32_t gen);
/* The vdev's fixed uplink rate for a user at rix: the preamble of rix,
 * the vdev's MCS and streams, at the bandwidth of rix's row.  rix itself
 * when it is past the table, or the vdev gives no streams (an error
 * trace); WAL_RATE_NONE when that bandwidth has no row for the rate. */
uint16_t ru_alloc_ul_fixed_rate(const ru_peer_rec *p, uint16_t rix);
uint16_t ru_alloc_mcs_cap_many_users(uint32_t peer_flags, uint32_t n_cands, uint16_t rix);
uint16_t ru_alloc_mcs_cap_low_load(const ru_candidate *c, uint16_t rix);
/* rix with its MCS replaced by at most cap (same preamble, streams, bandwidth). */
uint16_t ru_alloc_rix_cap_mcs(uint16_t rix, uint32_t cap);
/* MCS of a rix (0 for none). */
uint32_t ru_alloc_rix_mcs(uint16_t rix);
/* The duration pieces: minimum bytes of a user, the minimum-bytes
 * duration at kbps, the final duration of a pass and pattern, and the
 * stored value (at least 32 µs, plus the mode's extra). */
uint32_t ru_alloc_min_bytes(uint32_t bytes);
uint32_t ru_alloc_min_bytes_duration(uint32_t min_bytes, uint32_t kbps);
uint32_t ru_alloc_final_duration(uint32_t mode, uint32_t shortest, uint32_t longest, uint32_t min_bytes_dur);
uint32_t ru_alloc_stored_duration(uint32_t mode, uint32_t final_us);
/* The trigger and block-ack rate code of a lowest MCS. */
uint16_t ru_alloc_lowest_mcs_rc(uint32_t mcs);

/* ---- M versus N (ru_alloc_mvn.cpp) ---------------------------------------------------------------- */

uint32_t ru_alloc_m_vs_n(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped,
                         ru_result *res);
uint32_t ru_alloc_m_vs_n_overhead(uint32_t users, uint16_t trig_rc, uint16_t mba_rc, uint32_t bw);
int32_t ru_alloc_pattern_pick(uint32_t mask, uint32_t n_list, const ru_input *in, uint32_t *bw);
/* 1 when M wins: N bytes x M TXOP is not above M bytes x N TXOP. */
uint32_t ru_alloc_m_vs_n_choose(uint64_t n_bytes, uint64_t n_txop, uint64_t m_bytes, uint64_t m_txop);
uint32_t ru_alloc_m_count(const ru_alloc_ctx *ctx, const ru_input *in, const ru_cand_list *cands);

/* ---- uplink power step ------------------------------------------------------------------------------ */

/* The power step of a mode (ru_alloc_tpc.cpp): every placed user's rate
 * is finalised for each pattern of the result, uplink users get their
 * target RSSI, and EHT users beside a much stronger RU lose MCS notches. */
void ru_alloc_ul_power_step(ru_alloc_ctx *ctx, const ru_input *in, ru_cand_list *cands, ru_result *res);
void ru_alloc_ul_tpc_adjust(ru_alloc_ctx *ctx, ru_cand_list *cands, uint32_t mode, const ru_pat_block *pats,
                            uint32_t pat_mask);
/* The computed target (hundredths of a dBm, clamped) of a user of RU size
 * at rix on the context's pdev; logs with the log switch on. */
int32_t ru_alloc_ul_target_rssi_100x(const ru_alloc_ctx *ctx, const ru_peer_rec *r, uint32_t size, uint16_t rix);
/* The margin-to-notches rule of the power-imbalance adjustment. */
uint32_t ru_alloc_imb_notches(int32_t margin_db, uint32_t mcs);
