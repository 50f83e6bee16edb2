/*
 * Airtime fairness (ATF) and bandwidth fairness (BWF) of the QoS
 * scheduler: the per-peer and per-group state, the airtime accounting of
 * both directions, the eligibility decision that holds back a TID whose
 * peer (or group, or AC of the group) used its share of the window, the
 * group per-AC share redistribution, the group-priority coefficient
 * search, the operator burst budgets, the uplink RU share and the share
 * metrics the master sort ranks by.
 *
 * The configuration commands (sched_atf_cmd.cpp) write this state on the
 * command thread; the receive path adds its airtime on "WLAN BE"; the
 * scheduler reads and books it on "WLAN_SCHED0".  Counters are plain
 * 32-bit or 64-bit additions: the scheduler tolerates a value one update
 * stale within a pass.  The ATF-peer flag is set with an atomic or.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;
struct sched_pdev_ctxt;
struct sched_txq_ctxt;
struct sched_qos_pdev;
struct sched_qos_peer;
struct sched_qos_tid;

#define SCHED_ATF_GROUPS 16u
#define SCHED_ATF_GROUP_ID_MAX 15u
/* Every receive charge is at least this long (µs). */
#define SCHED_ATF_MIN_CHARGE_US 50u
/* Host-facing percentages are in tenths. */
#define SCHED_ATF_UNITS_FULL 1000u

/* Group type/flags byte. */
#define SCHED_ATF_GT_MASK 0x0Fu
#define SCHED_ATF_GT_POOL 1u   /* percentage taken out of the pdev's common pool */
#define SCHED_ATF_GT_CAPPED 2u /* capped group */
#define SCHED_ATF_GF_CONFIGURED (1u << 4)
#define SCHED_ATF_GF_AC_SHARES (1u << 5)

/* Peer ATF flag byte. */
#define SCHED_ATF_PF_EXPLICIT (1u << 0)
#define SCHED_ATF_PF_PEER (1u << 7)

/* Pdev ATF mode byte. */
#define SCHED_ATF_PM_GROUP (1u << 0)
#define SCHED_ATF_PM_VERSIONED (1u << 1)
#define SCHED_ATF_PM_PRESET (1u << 2)

struct sched_atf_group {
    uint8_t id;
    uint8_t flags; /* SCHED_ATF_GT_*, SCHED_ATF_GF_* */
    uint8_t ac_cfg[4];
    uint8_t ac_active[4];
    uint16_t ac_tids[4];
    uint16_t v1, v2; /* versioned group command's values */
    uint32_t v3;
    float pct;   /* percent; negative excludes the group's TIDs */
    float usage; /* 1.0 after a reset */
    float ac_pct[4];
    float ac_usage[4];
    float ac_share;       /* the group's share per active AC */
    float free_pct;       /* what the redistribution has left to hand out */
    float peer_pool;      /* derived per-peer percentage, explicit peers taken out */
    float peer_pool_work; /* the pool's working copy after the finalisation */
    uint32_t tx_us, rx_us;
    uint32_t ac_us[4]; /* transmit + receive airtime of each AC */
    uint16_t explicit_peers;
    uint16_t resets;
};

/* The ATF and BWF view of a peer (held in its QoS peer record). */
struct sched_atf_peer {
    uint8_t flags; /* SCHED_ATF_PF_* (ATF-peer bit set atomically) */
    uint8_t grp;
    uint16_t win_id;
    float pct;   /* 0 to 100 */
    float usage; /* 1.0 after a reset */
    uint32_t tx_us, rx_us;
    uint32_t pending_us; /* airtime of commands in flight */
    uint32_t last_used;  /* (tx + rx) / 50 at the last window reset */
    uint32_t tid_rx_us[8];
    uint16_t bwf_tput; /* configured throughput / 1000 */
    uint16_t bwf_v2, bwf_v3;
    uint16_t pad;
    uint32_t bwf_bytes; /* bytes served in the window */
};

/* Invalid elements of the configuration commands, each counted. */
struct sched_atf_err {
    uint32_t invalid_grp_id;
    uint32_t invalid_grp;
    uint32_t invalid_units;
    uint32_t invalid_peer;
    uint32_t invalid_cmd;
    uint32_t invalid_pdev;
    uint32_t zero_units;
    uint32_t neg_grp_pct;
    uint32_t explicit_cnt;
    uint32_t implicit_cnt;
    uint32_t bad_tlv;
};

/* The group-priority coefficient search record of a TID. */
struct sched_atf_se {
    uint64_t start_us;
    volatile uint32_t msdus;
    uint32_t cur_metric;
    uint32_t best_metric;
    int32_t coeff;
    int32_t good;
    int32_t bad;
    uint8_t active;
    uint8_t pad[3];
};

/* The pdev's ATF state (held in its QoS record). */
struct sched_atf_pdev {
    uint8_t mode;     /* SCHED_ATF_PM_* */
    uint8_t grp_mode; /* configured group mode value */
    uint8_t pri_grp;  /* the group above the priority limit */
    uint8_t dyn_req;  /* a dynamic window is asked for */
    uint8_t mode2;    /* the pdev's second ATF mode flag */
    uint8_t preset;   /* operator burst preset active */
    uint8_t idle_cnt[4];
    uint8_t idle_mark[4];
    uint8_t empty_cnt[4];
    uint16_t min_units; /* the running minimum of a command */
    uint16_t win_scale; /* 1000 / the smallest units */
    float common_pct;   /* 100 at group-mode start */
    uint64_t total_us;
    uint32_t rx_tot[2];
    uint32_t vi_budget_us, vo_budget_us;
    uint8_t burst_bits; /* SCHED_ATF_BURST_*: what the budgets left allow this pass */
    uint8_t pad_b[3];
    uint32_t hold_cnt, inelig_cnt, neg_grp_cnt;
    /* SSID-group priority: the registered TIDs of queue 1 counted as in
     * private and in public groups, when the public count last became
     * 0 (ms), and the last answer of the private-only check. */
    uint32_t priv_tids, pub_tids;
    uint32_t pub_empty_ms;
    uint8_t priv_only;
    uint8_t pad_p[3];
    sched_atf_group grp[SCHED_ATF_GROUPS];
    sched_atf_err err;
};

/* Settings (defaults in the image). */
struct sched_atf_cfg {
    uint8_t grp_pri_en;       /* 0 */
    uint8_t grp_pri_bypass;   /* 0 */
    uint8_t grp_log;          /* 0 */
    uint8_t dyn_win_en;       /* 0 */
    uint8_t dyn_win_growth;   /* 3 */
    uint8_t grp_mode_value;   /* 1 */
    uint16_t recent_us;       /* 500 */
    uint16_t min_consumed_us; /* 800 */
    uint16_t pending_ceiling; /* 50 */
    uint16_t small_flow;      /* 1000 */
    uint8_t idle_pattern[4];  /* 100, 50, 25, 0 */
    uint16_t coeff_improve;   /* 130 */
    uint8_t ac_redistrib;     /* 50 */
    uint8_t pri_limit;        /* 0 */
    float grp_pri_ac_pct;     /* 25 */
    uint8_t atf_cfg;          /* 1: pdevs start configured for ATF */
    uint8_t burst_cnt;        /* 0: the operator preset's VI bursts */
    uint16_t win_cap;         /* 2000: most schedules of a dynamic ATF window */
    uint16_t burst_vi_ms;     /* 0: the operator preset's VI budget per window */
    uint16_t burst_vo_ms;     /* 0: its VO budget per window */
    uint8_t ssid_pri_en;      /* 0: SSID-group priority counts */
    uint8_t pad_s[3];
    float ssid_pri_thresh; /* 0: a group share above it makes a TID private */
    uint32_t pub_empty_ms; /* 0: how long a public count of 0 still counts as public */
};
extern sched_atf_cfg g_sched_atf_cfg;
void sched_atf_cfg_reset(void);

/* The ATF state of a pdev's scheduler context, of a peer (by sw_peer_id)
 * and of a TID's peer; null when there is none. */
sched_atf_pdev *sched_atf_pdev_of(sched_pdev_ctxt *ctx);
sched_atf_peer *sched_atf_peer_of(sched_pdev_ctxt *ctx, uint32_t sw_peer_id);
sched_atf_peer *sched_atf_peer_of_tid(sched_pdev_ctxt *ctx, const wal_tid *tid);
/* The peer's group entry (group ids above 15 read as 0). */
sched_atf_group *sched_atf_group_of(sched_atf_pdev *a, const sched_atf_peer *pe);

/* Group mode on: 1 after the common pool became 100, 0 without a
 * scheduler context. */
uint32_t sched_algo_atf_group_mode_enable(wal_pdev *pdev);
/* Resets the 16 group entries of an ATF-configured pdev (attach). */
void sched_atf_group_table_reset(wal_pdev *pdev);
/* The same for a context the pdev does not point to yet. */
void sched_atf_group_table_reset_ctx(sched_pdev_ctxt *ctx);

/* Receive airtime of a peer's PPDU (kind picks the receive total). */
void sched_atf_airtime_charge(wal_pdev *pdev, wal_tid *tid, uint32_t ac, uint32_t airtime_us, uint32_t kind);
/* Usage booked at dispatch or completion, or given back (refund). */
void sched_atf_usage_book_peer(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float usage, uint32_t refund);

/* Transmit airtime of a dispatched PPDU's user. */
void sched_atf_tx_airtime_add(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint32_t airtime_us);

/* SSID-group priority: a TID registered on queue 1 (txq_id) is counted
 * as private when its peer is an ATF peer whose group share is above the
 * threshold, else as public (with the enable byte; the TID's record
 * keeps which); its unregistration uncounts it, and the public count
 * reaching 0 stamps the time. */
void sched_atf_ssid_grp_count(sched_pdev_ctxt *ctx, sched_qos_tid *qt, uint32_t txq_id, bool add);
/* The private-only check: fewer than 20 TIDs counted and either a public
 * one among them or the public count emptied at most the configured time
 * ago; the answer is kept in the pdev. */
uint32_t sched_atf_grp_private_only(sched_pdev_ctxt *ctx, uint32_t now_ms);

/* The ATF hold and eligibility of a TID: 1 eligible, 0 not. */
uint32_t sched_atf_tid_hold(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t queued, uint64_t now_us);
uint32_t sched_atf_tid_eligible(sched_txq_ctxt *q, sched_qos_tid *qt, uint32_t queued, uint32_t atf_cfg,
                                uint64_t now_us);
/* End-of-pass idle bookkeeping of a queue (empty: no users). */
void sched_atf_idle_update(sched_txq_ctxt *q, uint32_t empty);
/* The ATF part of a peer's window reset. */
void sched_atf_peer_window_reset(sched_pdev_ctxt *ctx, sched_atf_peer *pe);

/* A TID of a peer's group became active (add) or idle on its AC. */
void sched_atf_grp_ac_active_update(sched_pdev_ctxt *ctx, uint32_t ac, const sched_atf_peer *pe, uint32_t add);
void sched_atf_grp_ac_share_even(sched_atf_group *g);
void sched_atf_grp_ac_share_redistribute(sched_atf_group *g, uint32_t ac, uint32_t add);

/* Coefficient search of a TID. */
void sched_atf_se_start(sched_atf_se *se, uint64_t now_us);
/* The period's metric (µs x 100 per MSDU) and the best so far; with the
 * group log on, logged with the TID's peer and number (qt may be null). */
void sched_atf_se_update(sched_atf_se *se, uint64_t now_us, const sched_qos_tid *qt = nullptr);
void sched_atf_se_evaluate(sched_atf_se *se, uint64_t now_us, const sched_qos_tid *qt = nullptr);

/* The operator burst budget of an AC (2 VI, 3 VO) falls by amount. */
void sched_atf_burst_budget_consume(sched_atf_pdev *a, uint32_t ac, uint32_t amount_us);
/* A new window gives the operator preset its VI and VO budgets again. */
void sched_atf_burst_budget_reload(sched_atf_pdev *a);
/* Burst-mode bits of a pass: all three while VO budget is left, the
 * first two while VI budget is left and the preset bursts VI, else none. */
#define SCHED_ATF_BURST_ALL 0x7u
#define SCHED_ATF_BURST_VI 0x3u
void sched_algo_burst_mode_update(sched_atf_pdev *a);
/* The operator burst preset of a pdev whose preset flag is set: on an
 * ATF-configured pdev it turns group mode, group priority and its per-TID
 * bypass on, drops the third idle pattern value, caps dynamic windows at
 * 2000 schedules, loads the budgets and returns 1; otherwise 0. */
uint32_t sched_atf_operator_preset(wal_pdev *pdev);

/* An uplink user's share of the PPDU: its RU size in 26-tone units over
 * the units of its bandwidth; kind 0 HE, 1 EHT (others give 0), kind_byte
 * must be 3 and the bandwidth index at most 4.  Returns 0 when a share was
 * stored. */
int32_t sched_algo_ul_user_ru_share(uint32_t desc_kind, uint32_t kind_byte, uint32_t bw_idx, uint32_t ru_idx,
                                    float *out);

/* An RU size index's 26-tone units (kind 0 HE, 1 EHT; 0 for others). */
uint32_t sched_atf_ru_units(uint32_t desc_kind, uint32_t ru_idx);

/* Share metrics (each ends in the metric scale of the sort). */
float sched_algo_metric_scale(float x, float y);
float sched_atf_ac_share_metric(sched_pdev_ctxt *ctx, const sched_atf_group *g, const sched_atf_peer *pe,
                                const wal_tid *tid);
float sched_atf_peer_share_metric(float usage, float factor, uint32_t pending_us);
float sched_atf_group_share_metric(float value, float factor);
float sched_atf_bwf_metric(uint64_t win_start_us, const sched_atf_peer *pe, float factor, uint64_t now_us);
