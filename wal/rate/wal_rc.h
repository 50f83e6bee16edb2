/*
 * The unicast rate query and the per-PPDU rate schedule.
 *
 * Before a PPDU of one peer's TID is built, the scheduler asks
 * wal_rc_pdev_query_rate_info_unicast for its rates: which bandwidths may
 * be used and, for each, the rix, the rc_flags and the transmit power, the
 * protection rate, the tries and the retry series with lower rates.  The
 * query picks the rate source in a fixed order (the non-data rate of
 * management TIDs, the vdev's own rates, the host's fixed rates, rate
 * control's rate set), applies the caps and fills the retry series.
 *
 * Runs on the scheduler's thread ("WLAN_SCHED0") for the pdev the TID
 * belongs to; it reads the rate-control node, the vdev's rate record and
 * the pdev's chainmasks without locks (their owners change them on the
 * same thread or between PPDUs) and allocates nothing.  Null inputs
 * record an error trace and leave the schedule as it was; host values
 * (the 64-bit fixed-rate word and its bandwidth mask) are range-checked.
 */
#pragma once

#include <cstdint>

#include "wal/wal_rate.h"

struct wal_pdev;
struct wal_peer;
struct wal_tid;
struct wal_vdev;
struct rc_node;

#define WAL_RC_SERIES 4u
#define WAL_RC_SERIES_ENTRIES 5u

/* The rate schedule of one PPDU.  Series 0 holds the chosen rates,
 * series 1 to 3 successively lower rates for the retries. */
struct rate_sched {
    uint32_t series_rc_flags[WAL_RC_SERIES][WAL_RC_SERIES_ENTRIES];
    uint16_t series_rix[WAL_RC_SERIES][WAL_RC_SERIES_ENTRIES];
    uint8_t series_power[WAL_RC_SERIES][WAL_RC_SERIES_ENTRIES];
    uint16_t series_mask[WAL_RC_SERIES];
    uint8_t series_last[WAL_RC_SERIES];
    /* per bandwidth 0 to 4 */
    uint32_t rc_flags[BW_CNT];
    uint16_t rix[BW_CNT];
    uint8_t power[BW_CNT];
    uint16_t bw_mask; /* bit b: bandwidth b has a rate */
    uint32_t widest_bw;
    uint32_t preamble; /* of the widest bandwidth's rate */
    const wal_rate_tbl *rate_table;
    uint32_t type_words[4];
    uint16_t rts_rix;
    uint16_t override_rix; /* 0xFFFF none */
    uint8_t tries[WAL_RC_SERIES];
    uint8_t num_series;
    uint8_t cck_short;
    uint8_t min_spacing_us;
    uint8_t cleared_byte;
    uint8_t set_byte;
    uint8_t policy_flags; /* WAL_RC_SCHED_F_* */
};

/* flags with its bandwidth field set to bw. */
inline uint32_t rate_sched_with_bw(uint32_t flags, uint32_t bw)
{
    return (flags & ~(WAL_RC_FLAG_BW_MASK << WAL_RC_FLAG_BW_SHIFT)) | bw << WAL_RC_FLAG_BW_SHIFT;
}

/* Enters rix, flags and power for bandwidth bw and marks bw in the mask,
 * moving the widest bandwidth up to it. */
inline void rate_sched_mark_bw(rate_sched *rs, uint32_t bw, uint32_t rix, uint32_t flags, uint8_t power)
{
    rs->rix[bw] = (uint16_t)rix;
    rs->rc_flags[bw] = rate_sched_with_bw(flags, bw);
    rs->power[bw] = power;
    if ((rs->bw_mask & ((1u << BW_CNT) - 1)) == 0 || bw > rs->widest_bw)
        rs->widest_bw = bw;
    rs->bw_mask = (uint16_t)(rs->bw_mask | 1u << bw);
}

/* Entry k of the first retry series takes bandwidth bw's rate, flags and
 * power and becomes the series' last entry. */
inline void rate_sched_series_take(rate_sched *rs, uint32_t k, uint32_t bw)
{
    rs->series_rix[0][k] = rs->rix[bw];
    rs->series_rc_flags[0][k] = rs->rc_flags[bw];
    rs->series_power[0][k] = rs->power[bw];
    rs->series_mask[0] = (uint16_t)(rs->series_mask[0] | 1u << k);
    rs->series_last[0] = (uint8_t)k;
}

/* The uplink TIDs, 25 to 28. */
inline bool wal_rc_ul_tid(uint32_t tid) { return tid >= 25 && tid <= 28; }
#define WAL_RC_SCHED_F_LPI (1u << 0)       /* the LPI chain limit was applied */
#define WAL_RC_SCHED_F_EHT_PUNCT (1u << 1) /* EHT rate on a puncturing vdev */

/* The scheduler's request.  The fixed-rate word is all ones when the host
 * fixed no per-TID rate. */
#define WAL_RC_REQ_F_CHANGED (1u << 1)
#define WAL_RC_REQ_F_VDEV_RATES (1u << 2)
#define WAL_RC_REQ_F_TRUSTED (1u << 3)
#define WAL_RC_REQ_F_CAPPED (1u << 4)
#define WAL_RC_REQ_F_SLOT (1u << 8)
#define WAL_RC_REQ_FRAME_KEEP_FIXED (1u << 7) /* frame_flags: keep fixed rates; use the forced code */
#define WAL_RC_FIXED_WORD_NONE 0xFFFFFFFFFFFFFFFFull
/* byte_flags of a TID queue that carries data whatever its number, and of
 * one whose rates take the NSS/MCS cap when the global cap switch is on. */
#define WAL_RC_TID_BF_DATA 0x40u
#define WAL_RC_TID_BF_CAP 0x08u
struct wal_rc_rate_req {
    uint32_t flags;
    uint8_t *retry; /* the retry value the query may lower, or null */
    uint8_t frame_flags;
    uint8_t max_nss; /* streams; 0 counts as no limit */
    uint16_t fixed_bw_mask;
    uint32_t selector;
    uint32_t category; /* 0 to 3: how far a capped rate lowers the retries */
    uint64_t fixed_word;
};

/* Out flags of the query. */
#define WAL_RC_OUT_F_CHANGED (1u << 1)
#define WAL_RC_OUT_F_CAPPED (1u << 2)
#define WAL_RC_OUT_F_HT (1u << 7)

/* Sources of the fixed-rate lookup. */
#define WAL_RC_SRC_DATA 0u
#define WAL_RC_SRC_UL_DATA 1u
#define WAL_RC_SRC_PEER 2u

/* The query.  *table receives the rate table in use. */
void wal_rc_pdev_query_rate_info_unicast(wal_pdev *pdev, rate_sched *rs, const wal_rate_tbl **table, wal_tid *tidq,
                                         wal_rc_rate_req *req, uint32_t *out_flags);
/* The last schedule the query wrote (debugging copy). */
const rate_sched *wal_rc_last_rate_sched(void);

/* Fills bandwidths from the lowest allowed up to the widest allowed with
 * the fixed-rate lookup of source at each; one series of one try. */
void wal_rc_peer_fixed_rate_per_bw(wal_peer *peer, rate_sched *rs, const wal_rc_rate_req *req,
                                   const wal_rate_tbl **table, uint32_t source);
/* The vdev's own rate (flagged-frame, management or band default code at
 * the vdev's non-data bandwidth). */
void wal_rc_vdev_rate_sched(wal_vdev *vdev, rate_sched *rs, const wal_rate_tbl **table, uint32_t frame_flags,
                            uint32_t *out_flags);
/* Moves rates with more streams than the cap, or an MCS above it, into
 * the capped row; 1 when a rate changed. */
uint32_t wal_rc_apply_nss_mcs_cap(wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table, uint32_t use_pdev_cap);
/* Adds retry series of lower rates (selectors 0 and 1 only, and only
 * where the peer's vdev enables them for data or other TIDs) until a
 * series would be empty or would differ in its entries. */
void wal_rc_fill_retry_series(wal_peer *peer, rate_sched *rs, uint32_t selector, bool data_tid = true);
/* A list of bandwidths in series order: entry i of series 0 is at bw[i]
 * when bit i of mask is set. */
struct wal_rc_bw_list {
    uint8_t bw[BW_CNT];
    uint8_t count;
    uint8_t mask;
};
/* Series 0 from the per-bandwidth rates in bandwidth order; list (when
 * given) receives the bandwidths and their count. */
void wal_rc_series_from_bw(rate_sched *rs, wal_rc_bw_list *list = nullptr);
/* The reverse: the per-bandwidth rates from series 0 (entry i at
 * list->bw[i], or at its rc_flags' bandwidth without a list); the
 * bandwidth mask and the widest bandwidth follow. */
void wal_rc_bw_from_series(rate_sched *rs, const wal_rc_bw_list *list);
/* Series 0 from the entries of list whose bit is set in its mask and whose
 * bandwidth has a rate, then the retry series. */
void wal_rc_fill_series_from_list(rate_sched *rs, wal_peer *peer, uint32_t selector, uint32_t flags,
                                  const wal_rc_bw_list *list);
/* The bandwidths a transmit status lists (bit b: bandwidth b was used). */
struct wal_rc_tx_status_bw {
    uint8_t bw_mask;
};
/* Series 0 from the per-bandwidth rates of the bandwidths the status
 * lists. */
void wal_rc_series_from_tx_status(const wal_rc_tx_status_bw *st, rate_sched *rs);
/* The LPI chain limit: when the PHY/RF layer reports one for the channel
 * (on 6 GHz the limit the host set with its pdev parameter, taken as the
 * limited chainmask), the peer's vdev does not opt out and allowed is
 * set, marks the schedule and applies it (1 applied, else 0). */
uint32_t wal_rc_lpi_chain_limit(wal_pdev *pdev, wal_peer *peer, rate_sched *rs, uint32_t allowed);
/* Every bandwidth up to the widest (and every series entry) whose rate's
 * MCS is below the global LPI MCS threshold takes the PHY/RF layer's
 * limited chainmask. */
void wal_rc_lpi_chain_limit_apply(wal_pdev *pdev, rate_sched *rs);
/* The four per-type words of the schedule. */
void wal_rc_set_per_type_words(wal_pdev *pdev, wal_tid *tidq, rate_sched *rs, const struct wal_rc_rate_req *req);
/* Rates of a firmware-generated frame of frame_type (0 to 34) for each
 * bandwidth of bw_mask (bits 0-4). */
#define WAL_RC_SELFGEN_TYPES 35u
#define WAL_RC_SELFGEN_LPI_TYPES 0x40000A81u
void wal_rc_self_gen_rate_sched(wal_pdev *pdev, wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table,
                                uint32_t frame_type, uint32_t desc_word, uint32_t bw_mask);
/* The fastest rix of the peer's selected rate set for a TID, or of the
 * vdev's non-data, management and flagged rates where the peer has none. */
uint16_t wal_rc_peer_get_tx_rate(wal_peer *peer, uint32_t tid, uint32_t selector);
/* The fastest rix of the selected rate set, 0xFFFF when it is empty. */
uint16_t wal_rc_get_max_rix(const rc_node *node, uint32_t selector);
/* rt_code_to_index at 20 MHz. */
uint16_t wal_rate_code_to_index_20(uint32_t code);
/* Writes the rates of the host's 64-bit per-TID fixed-rate word for each
 * bandwidth of bw_mask (only bits 0-4 count); 0, or 3 for a word whose
 * widest bandwidth is above 4 or whose code has no row (nothing written). */
uint32_t wal_rc_apply_fixed_rate_word(wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table, uint32_t selector,
                                      uint64_t word, uint32_t bw_mask);

/* Switches of the rate glue (all 0 in the image's configuration). */
struct wal_rc_glob_cfg {
    uint8_t ldpc_off; /* LDPC is cleared in trigger-based rates */
    uint8_t short_gi_override;
    uint8_t global_fixed;   /* management-class queues take the non-data rate */
    uint8_t cap_switch;     /* the NSS/MCS cap for queues flagged bit 3 */
    uint8_t series_index;   /* entry of a peer's rate set the vdev path takes */
    uint8_t min_spacing_us; /* the global minimum MPDU start spacing */
    uint8_t er_switch[2];   /* the extended-range switches of the non-data rate */
    uint8_t er_mode[4];     /* per radio: the extended-range mode */
    uint8_t aggr_limit_flag;     /* peers' own aggregation limits lower the vdev's */
    uint8_t lpi_switch;          /* firmware-generated frames of the LPI types take the LPI limit */
    uint8_t lpi_mcs_thresh;      /* rates below this MCS take the LPI chain limit */
    uint8_t trig_switch;         /* selector 2: series 0 entries get rc_flags bit 13 */
    uint8_t trig_forbid;         /* ... unless this is set */
    uint8_t selfgen_keep_gi;     /* with the vdev's keep bit: firmware-generated frames keep their GI */
    uint16_t selfgen_default_rc; /* the default code of firmware-generated frames */
    uint8_t dup_6g;              /* 6 GHz OFDM non-data frames are duplicated up to the vdev's bandwidth */
    uint8_t nd_rate_hist;        /* the non-data rate histogram is kept */
    uint16_t cck_override_rc;    /* non-zero: the code that replaces a CCK non-data code */
};
extern wal_rc_glob_cfg g_wal_rc_cfg;
