/*
 * Per-peer rate answers of the rate glue, and the uplink power value the
 * receive statistics compute from a station's raw power report.
 *
 * wal_ul_power_calc is a pure function of its arguments and the pdev's
 * noise-floor word (set by the PHY's noise-floor reading, 0 until then);
 * any thread, no lock.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* The uplink power value: value + offset + the bandwidth term (0, -3, -6,
 * -9, -12 dB for 20 to 320 MHz, 0 for a bandwidth index above 4) + the
 * pdev's noise-floor word, plus 27 and half the chain gain of the chains
 * of chainmask (0, 0, 6, 10, 12, 14, 16, 17, 18 for 0 to 8 chains, halved
 * toward zero) when with_chains is set, else minus 6; truncated to 8 bits. */
int8_t wal_ul_power_calc(wal_pdev *pdev, int32_t value, uint32_t bw, int32_t offset, uint32_t chainmask,
                         uint32_t with_chains);
/* The pdev's noise-floor word (per MAC id; 0 for a null pdev). */
int16_t wal_rc_pdev_noise_floor(const wal_pdev *pdev);
void wal_rc_pdev_noise_floor_set(const wal_pdev *pdev, int16_t nf);

/* ---- the peer's rate parameters ----------------------------------------------------------
 *
 * The host's fixed rate of a peer, the fixed-rate lookup and adjustment
 * that turn a rate the host or the vdev fixes into a valid (rate_code,
 * rc_flags) pair at one bandwidth, and the small per-peer rate answers of
 * the transmit path.  The rate sets live on the peer's rate-control node
 * (rc_node.rate_set); the setters run on "WLAN BE", the lookups on the
 * scheduler's thread.  Host rate codes are checked before they are
 * stored: a fixed rate without a row is refused, never asserted on.
 */
struct rc_node;
struct rc_rate_set;
struct wal_peer;
struct wal_vdev;
struct wal_rc_rate_req;

/* Status of wal_rc_peer_set_fixed_rate. */
#define WAL_RC_PEER_OK 0u
#define WAL_RC_PEER_EINVAL 3u

/* The rate set of the node the selector picks (2 the second, 3 the third,
 * else the first); null with an error trace for a null node. */
rc_rate_set *wal_rc_peer_get_ratemask(rc_node *node, uint32_t selector);
void wal_rc_peer_set_ratemask(rc_node *node, const rc_rate_set *set, uint32_t selector);
/* The peer's rate-control node (null without one). */
rc_node *wal_rc_peer_node(const wal_peer *peer);
/* Fixes the peer's rate: bit 8 of its queue-cache rate flags, and a first
 * rate set of one entry (rc_flags as given, rix of the code at the flags'
 * bandwidth).  Refused with WAL_RC_PEER_EINVAL, changing nothing, for a
 * preamble above 5, an NSS field above 1, an MCS without a row of that
 * preamble at that bandwidth, or a bandwidth above 4; WAL_RC_PEER_EINVAL
 * also for a peer without a node. */
uint32_t wal_rc_peer_set_fixed_rate(wal_peer *peer, uint32_t rate_code, uint32_t rc_flags);
/* Lifts the host's fixed rate: the flags and the first rate set cleared. */
void wal_rc_peer_clear_fixed_rate(wal_peer *peer);
void wal_rc_peer_set_disable_aggressive_tx(uint32_t sw_peer_id, uint32_t value);
void wal_rc_peer_set_rate_code(wal_peer *peer, uint32_t code);
uint16_t wal_rc_peer_get_set_rix(const rc_node *node, uint32_t *flags);
uint16_t wal_rc_peer_get_forced_rix(const rc_node *node, uint32_t *flags);
/* Queue-cache rate-flag bits (qcache_peer.rate_opt). */
#define QPEER_RATE_OPT_FIXED (1u << 0)         /* the host fixed the peer's rate */
#define QPEER_RATE_OPT_NO_AGGRESSIVE (1u << 8) /* aggressive transmit disabled */

void wal_rc_peer_fixed_rate_lookup(wal_peer *peer, uint32_t bw, uint32_t *rate_code, uint32_t *rc_flags,
                                   const wal_rc_rate_req *req, uint32_t source);
uint16_t wal_rc_peer_fixed_rate_adjust(wal_peer *peer, uint32_t bw, uint32_t *rate_code, uint32_t *rc_flags,
                                       const wal_rc_rate_req *req);
void wal_rc_peer_set_bf_flag(wal_peer *peer, uint32_t *rc_flags, uint32_t rix);
void wal_rc_copy_gi_ltf(uint32_t src, uint32_t *rc_flags);
uint32_t wal_rc_peer_get_non_data_code(wal_peer *peer, wal_vdev *vdev, uint32_t notify);
/* Tries of a non-data frame by its frame-control byte. */
uint32_t wal_rc_non_data_tries(wal_pdev *pdev, uint32_t fc);
#define WAL_RC_NON_DATA_TRIES_DEFAULT 2u
uint16_t wal_rc_next_lower_rix(uint32_t rix, wal_peer *peer);
int32_t wal_float_round(float v);

/* The aggregation limit of a TID queue, 1 by default: for a TID in the
 * pdev's TID bitmap of a peer with an association state, the vdev's limit
 * for the queue's class (type_word bits 22-25, classes above 3 counting
 * as 0), lowered to the peer's own limit when the global flag is set and
 * that limit is not 0; capped at 3 when the vdev's cap is set, the result
 * is above 1, the peer's qpeer_flags bit 3 is clear and the vdev's
 * bandwidth is not 160 MHz. */
struct wal_tid;
uint32_t wal_rc_peer_get_aggr_limit(const wal_tid *tidq);

/* A peer's rate histogram.  Legacy rates count per direction (0 transmit,
 * 1 receive) and bank (the record's flag bit 0) by their rate index 0 to
 * 7, HT rates by MCS 0 to 6; VHT, HE and EHT rates in one array by NSS
 * field 0-1, bandwidth 0-4 and MCS 0-15.  A context with
 * WAL_RC_HIST_F_DISABLED and out-of-range values count nothing. */
#define WAL_RC_HIST_F_DISABLED (1u << 4)
#define WAL_RC_HIST_LEGACY_MCS 8u
#define WAL_RC_HIST_HT_MCS 7u
struct wal_rc_rate_hist {
    uint32_t flags;
    uint32_t legacy[2][2][WAL_RC_HIST_LEGACY_MCS];
    uint32_t ht[2][2][WAL_RC_HIST_HT_MCS];
    uint32_t rate[2][5][16];
};
/* The rate of one counted PPDU. */
struct wal_rc_rate_rec {
    uint16_t rate_code;
    uint8_t bw;    /* 0 to 4 */
    uint8_t flags; /* bit 0: the second bank of the legacy and HT counters */
};
void wal_rc_peer_rate_stat_inc(wal_rc_rate_hist *ctx, const wal_rc_rate_rec *rec, uint32_t direction);

/* A non-data frame as its rate set-up reads it: WAL_RC_ND_F_* flags, the
 * frame-control byte and the bandwidths it may go at (bits 0-4). */
#define WAL_RC_ND_F_LEGACY (1u << 1) /* cleared for a legacy code */
#define WAL_RC_ND_F_ER (1u << 5)     /* extended range */
struct wal_rc_nd_frame {
    uint32_t flags;
    uint8_t fc;
    uint8_t pad;
    uint16_t bw_mask;
};
struct rate_sched;
struct wal_rate_tbl;
/* Fills rs for a non-data frame of peer (or of the vdev itself with a
 * null peer): the base code with its extended-range forms, the bandwidth
 * range (the vdev's non-data bandwidth, 6 GHz duplicates, an
 * extended-range frame up to the peer's widest), the chainmask and its
 * override, the tries and one series; returns the rate table (also in
 * *table).  A bandwidth bound above 4 records an error trace and fills
 * nothing. */
const wal_rate_tbl *wal_rc_peer_non_data_rc_param_setup(wal_peer *peer, wal_vdev *vdev, rate_sched *rs,
                                                        const wal_rate_tbl **table, wal_rc_nd_frame *frame,
                                                        uint32_t notify);
/* The non-data rate histogram (800 counters), null until the switch
 * counted a first frame. */
#define WAL_RC_ND_HIST_WORDS 800u
const uint32_t *wal_rc_nd_rate_hist(void);
