/*
 * Rate control: the attach that the WLAN module init calls once on
 * "WLAN RT0" after the WAL soc and pdevs exist, a peer's rate-control node
 * with its parameter block and 960-byte rate object, the node updates
 * posted to the thread that owns a peer's pdev (message 102), the
 * completion update that learns a PER per rate on "WLAN_SCHED0", and the
 * rate find that chooses each bandwidth's rate series.
 */
#pragma once

#include <cstdint>

#include "sched/ratectrl_ofdma.h"
#include "types/wlan_opmode.h"
#include "wal/wal_rate.h"

struct wlan_ctx;
struct wal_pdev;

/* Attaches rate control for the device; num_host_rc is the number of the
 * host's WMI init parameter elements that ask for host rate control.
 * 0, or 2 (no memory) when its descriptor or pools cannot be had; the
 * module init then stops and reports the status. */
uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc);

/* The result the next rc_attach calls return (0: attach normally).  The
 * pool manager stops the image rather than fail a creation, so tests force
 * the failure status here. */
void rc_attach_result_set(uint32_t status);

/* Attaches that succeeded, and the host count of the last call. */
uint32_t rc_attach_count(void);
uint32_t rc_attach_last_host_rc(void);

/* ---- the rate-control node of a peer ---------------------------------------------- */

struct wlan_vdev;
struct wlan_peer;
struct wal_vdev;

/* The parameter block rate control keeps per peer (148 bytes).  The WLAN
 * layer fills it at association and rewrites single fields when a peer's
 * width, streams, phymode, start rate or CCK rates change; rate control
 * reads it in rc_node_init. */
#define RC_PEER_PARAMS_BYTES 148u
#define RC_PEER_OVERRIDE_BYTES 40u
struct rc_peer_params {
    uint32_t ni_flags;                 /* 0: peer flags (bit 13 40, 26 80, 30 160 MHz) */
    uint32_t ni_ext_flags;             /* 4: bit 0 EHT, bit 1 320 MHz */
    uint8_t peer_nss;                  /* 8: spatial streams */
    uint8_t rc_flags;                  /* 9: handed to the WAL as peer parameter 119 */
    uint8_t valid_tx_chainmask;        /* 10 */
    uint8_t phymode;                   /* 11 */
    uint16_t ht_caps;                  /* 12: bit 5 short GI 20, bit 6 short GI 40 */
    uint8_t nss_160;                   /* 14: streams at 160 MHz */
    uint8_t ul_nss;                    /* 15: uplink streams */
    uint32_t vht_caps;                 /* 16: bit 5 short GI 80, bit 6 short GI 160 */
    uint32_t legacy_rate_set;          /* 20: low 4 bits the CCK rates */
    uint8_t ht_mcs_set[10];            /* 24: one bit per HT MCS index (80 bits) */
    uint8_t user_start_rate;           /* 34 */
    uint8_t user_start_rate_valid;     /* 35 */
    uint32_t vht_rx_mcs_map;           /* 36 */
    uint32_t vht_tx_mcs_map;           /* 40 */
    uint32_t chan_mhz;                 /* 44: the vdev's channel */
    uint32_t he_mac_cap[2];            /* 48 */
    uint32_t he_phy_cap[3];            /* 56 */
    uint32_t he_mcs_nss[2];            /* 68 */
    uint32_t he_cap_ext;               /* 76: the further HE word */
    uint32_t eht_mac_cap[2];           /* 80 */
    uint32_t eht_phy_cap[2];           /* 88 */
    uint32_t eht_mcs_nss[2];           /* 96 */
    uint32_t cap_160;                  /* 104: 160 MHz stream capability (2-bit mask) */
    uint8_t override_blk[RC_PEER_OVERRIDE_BYTES]; /* 108: the association's 40-byte block */
};
static_assert(sizeof(rc_peer_params) == RC_PEER_PARAMS_BYTES, "rate-control block is 148 bytes");

#define RC_GTX_GROUPS 5u

/* A rate slot of a node: its rate index (0xFFFF: none yet) and the two
 * limits it starts from. */
#define RC_NODE_RATE_SLOTS 5u
#define RC_RATE_NONE 0xFFFFu
#define RC_RATE_LIMIT_NONE 0xFFFFu
struct rc_rate_slot {
    uint16_t rate_idx;
    uint16_t limit[2];
    uint16_t pad;
    rc_rate_slot *next;
};

/* A rate set of a node: the rates the rate query hands to the scheduler
 * for one kind of traffic.  Selector 2 picks the second set, 3 the third
 * (the trigger-based uplink set), any other value the first.  Entries are
 * in ascending rate order, so the last valid one is the fastest. */
#define RC_RATE_SETS 3u
#define RC_RATE_SET_ENTRIES 5u
#define RC_RATE_SET_F_TB_LDPC (1u << 6) /* tb_flags: LDPC allowed in trigger-based PPDUs */
struct rc_rate_set {
    uint16_t prot_rix;     /* the protection rate, 0xFFFF none */
    uint16_t override_rix; /* used once by the vdev-rate path, 0xFFFF none */
    uint16_t cck_short;    /* the schedule's CCK short-preamble byte */
    uint8_t num_entries;   /* at most RC_RATE_SET_ENTRIES */
    uint8_t num_rates;
    uint32_t rc_flags[RC_RATE_SET_ENTRIES];
    uint16_t rix[RC_RATE_SET_ENTRIES];
    uint8_t tb_flags; /* RC_RATE_SET_F_* */
    uint8_t pad;
};
static_assert(sizeof(rc_rate_set) == 40, "a rate set is 40 bytes");

/* A peer's rate-control node; rate control grows it beyond the block. */
struct rc_node {
    rc_peer_params peer_params;
    uint32_t updates; /* rc_node_init calls on this node */
    uint16_t sw_peer_id;
    uint16_t in_use;
    rc_rate_slot *rates;               /* first of the linked rate slots */
    rc_rate_slot slots[RC_NODE_RATE_SLOTS];
    /* ---- rate control's own state ---- */
    struct rc_rate_obj *rs; /* the 960-byte rate object, or null */
    wal_pdev *pdev;         /* the pdev whose thread owns the node */
    uint8_t peer_type;      /* the WLAN peer's type */
    uint8_t low_latency;
    uint8_t cur_nss;
    uint8_t mode_bmap;         /* bit m: transmit mode m has rates */
    uint32_t cap_phyrate_kbps; /* 0: no cap */
    uint16_t mcs15_cnt;        /* bits 0-14 the count, bit 15 stopped */
    uint16_t pending_update;
    int16_t mask_fixed_rix[4]; /* per mode: 0 none, -1 the mask entry was reset */
    uint16_t cur_rate_code;    /* the peer's current data rate */
    uint16_t inits;            /* rc_node_init runs */
    struct {
        int16_t rix;
        uint16_t frames;
        uint16_t fails;
    } accum[5];
    uint8_t accum_bw;
    uint8_t rts_pos;
    uint16_t rts_cnt;
    uint64_t rts_hist;
    /* ---- the vdev's rates as the peer keeps them ---- */
    int16_t rts_rix;        /* the vdev's default RTS rix, -1 none */
    uint16_t nondata_rc;    /* the non-data rate code, 0xFFFF none */
    uint8_t rate_class;     /* rc_peer_rate_class of the last validation */
    uint8_t flag_word_hi;   /* bit 6: the legacy filter found nothing (flag bit 14) */
    uint8_t ps_flags;       /* bit 7: the peer is paused */
    uint8_t dyn_nss_mask;   /* the NSS clamp of the debug command */
    wal_vdev *wal_vdev_ptr; /* the vdev of the last initialisation */
    /* ---- green TX per rate group ---- */
    uint8_t max_tpc[RC_GTX_GROUPS];        /* the vdev's limit for the peer's class */
    uint8_t cur_min_tpc[RC_GTX_GROUPS];    /* lowest TPC the group may use */
    uint8_t pseudo_per[RC_GTX_GROUPS];     /* PER measured while GTX is active */
    uint8_t gtx_pkts[RC_GTX_GROUPS];       /* completions at the current TPC */
    uint16_t last_tpc_used[RC_GTX_GROUPS]; /* 0: GTX not active */
    uint16_t gtx_rate[RC_GTX_GROUPS];      /* the rate GTX is stepping */
    /* ---- the rate sets the rate query reads; the host's fixed rate ---- */
    rc_rate_set rate_set[RC_RATE_SETS];
    uint16_t forced_rate_code; /* the peer's own forced rate_code, 255 none */
    uint8_t bfee_nss;          /* bits 0-2: the peer's beamformee stream field */
    uint8_t bw_byte;           /* bits 3-5: the peer's current data bandwidth */
    uint8_t er_data_ok;        /* non-zero: extended-range SU allowed for data */
    uint8_t aggr_limit;        /* bits 0-5: the peer's own aggregation limit, 0 none */
    uint8_t er_opt_out;        /* non-zero: no extended-range non-data rate for the peer */
    uint8_t rate_flags;        /* RC_NODE_RF_*: set from the peer's rate-mask entry */
    /* ---- uplink ---- */
    uint16_t ul_ru_rix[16]; /* per RU size index the uplink rate held, 0xFFFF none */
    /* ---- sorted rate lists: per mask index and NSS row, the mask bits of
     * the peer's rates in increasing kbit/s (index 0: one list) ---- */
    uint8_t rate_list[16][2][16];
    uint8_t rate_list_n[16][2];
    uint16_t nondata_rc_mgmt; /* the management variant of the non-data rate, 0xFFFF none */
    /* ---- the multi-user rates of modes 2 and 3 (ratectrl_ofdma.cpp) ---- */
    rc_ofdma_state mu_state;
};

/* Nodes the pool holds: one per peer the peer table can keep. */
#define RC_NODE_POOL_SIZE 512u
/* The limit a rate slot starts from when the pdev gives none. */
#define RC_RATE_LIMIT_DEFAULT 0x40u

/* Sets up the peer's node: a cleared node from the pool carrying
 * sw_peer_id, its rate slots linked, each without a rate and with both
 * limits pdev_limit (RC_RATE_LIMIT_DEFAULT when that is RC_RATE_LIMIT_NONE).
 * The node becomes peer->rc_node and the node of sw_peer_id.  Once rate
 * control is attached it also takes a cleared rate object from the 960-byte
 * pool set (none, with an error trace, when the set is empty).  Null (and
 * the peer keeps none) when the node pool is empty: the peer then runs
 * without rate control's view, and every update refuses it. */
rc_node *rc_node_alloc(wlan_peer *peer, uint16_t sw_peer_id, uint16_t pdev_limit);
/* Gives the peer's node and its rate object back and clears
 * peer->rc_node; nothing for a peer without one. */
void rc_node_free(wlan_peer *peer);
/* Nodes taken from the pool now. */
uint32_t rc_node_in_use(void);

/* Applies (enable) or lifts a coexistence restriction of module_id (0 BT,
 * 1 LTE coexistence, 2 HE association) on the legacy rates of HT-and-later
 * peers of pdev: the allowed set is every legacy rate at least as fast as
 * min_rix (a minimum above 11: the full set when exactly 12, else none).
 * Posts a node update of type 11 to the pdev's thread; 1 posted, 0 when
 * the pdev has no vdev.  Calls are counted with their last MAC. */
struct wal_pdev;
struct rc_pdev;
uint32_t RATE_EnableCCKRatesInHTMode(wal_pdev *pdev, uint32_t module_id, uint32_t enable, uint32_t min_rix);
uint32_t rc_cck_in_ht_count(void);
uint32_t rc_cck_in_ht_last_mac(void);

/* ---- legacy-rate restrictions and rate classes ------------------------------------- */

#define RC_LEG_MODULE_BT 0u
#define RC_LEG_MODULE_LTE 1u
#define RC_LEG_MODULE_HE_ASSOC 2u
#define RC_LEG_MODULES 3u
#define RC_LEGACY_ALL 0x0FFFu
#define RC_NODE_UPDATE_LEGACY 11u
/* Module module_id restricts (allowed non-zero) or lifts its restriction
 * of the pdev's legacy rates; a module id above 2 leaves an error trace. */
void rc_pdev_update_legacy_rate_allowed(wal_pdev *pdev, uint32_t allowed, uint32_t legacy_mask, uint32_t module_id);
/* The legacy mask allowed for node on the pdev with the vdev's legacy
 * mask word; the slowest rix of the result in *lowest when given (-1 for
 * an empty result). */
uint32_t rc_pdev_legacy_filter(uint32_t vdev_mask, const rc_pdev *rcp, rc_node *node, int32_t *lowest);
/* Whether rate-table row rix may be used by a peer of rate class cls: the
 * row's class mask holds the class, and a legacy row for an HT-and-later
 * class is a CCK row or an OFDM row with the legacy-in-HT setting. */
uint32_t rc_rate_class_filter(const wal_rate_tbl *table, uint32_t rix, const rc_node *node, uint32_t cls);
/* The rate class 0..32 of the node's parameters (33 none). */
uint32_t rc_peer_rate_class(const rc_peer_params *pp);
/* The legacy rate mask of the node's rate set (mask index 0), from its
 * legacy set, the vdev's legacy mask and override words. */
uint32_t rc_legacy_mask_of(const rc_peer_params *pp, uint32_t vdev_mask, uint32_t vdev_override);
/* The NSS the peer's HE maps allow at 160 MHz (map160) or 80 MHz, reduced
 * to peer_nss / nss_160 on a mismatch. */
uint32_t rc_nss_mismatch_check(rc_node *node, uint32_t map160);

/* A rate-control message {id, peer, payload}.  Ids 0-9 come back to the
 * peer rate-update dispatcher of the WLAN layer, 11 goes to the
 * legacy-rate adaptor, 13-15 to the vdev rate handler. */
#define RC_MSG_MAX 16u
struct rc_msg {
    uint32_t id;
    wlan_peer *peer;
    union {
        rc_peer_params block;          /* ids 0, 1, 9 */
        uint8_t bytes[RC_PEER_PARAMS_BYTES];
        uint32_t words[RC_PEER_PARAMS_BYTES / 4];
        wlan_vdev *vdev;               /* ids 13-15 */
    } u;
    uint32_t spare;
};
#define RC_MSG_BYTES 160u
/* Rate-control message ids of the peer rate updates. */
#define WLAN_PEER_ASSOC_REQ 0u
#define WLAN_PEER_RC_BLOCK 1u
#define WLAN_PEER_CHANGE_BW 2u
#define WLAN_PEER_CHANGE_NSS 3u
#define WLAN_PEER_MIMO_PS 4u
#define WLAN_PEER_AUTORATE_RESET 5u
#define WLAN_PEER_CHANGE_PHYMODE 6u
#define WLAN_PEER_CHANGE_CHAN_WIDTH 7u
#define WLAN_PEER_MASK_CCK 8u
#define WLAN_PEER_RC_BLOCK2 9u
#define WLAN_VDEV_MIGRATE_RATE_RESET 13u

/* What rate control reads of a WLAN peer and vdev.  The WLAN layer fills
 * them (rc_wlan_ops), so rate control names none of its records. */
struct rc_peer_view {
    void *rc_node;      /* the peer's node, or null */
    uint32_t peer_type; /* WLAN_PEER_TYPE_* */
    wal_pdev *pdev;     /* the WAL peer's pdev; null without a WAL peer */
    const uint8_t *mac;
    wlan_vdev *vdev;
};
struct rc_vdev_view {
    uint32_t opmode; /* WLAN_IC_OPMODE_* */
    wal_vdev *wal_vdev_ptr;
    const uint8_t *mac;
};

/* The WLAN layer's calls rate control makes: its views of a peer and a
 * vdev, the peer's node slot, the vdev by id and its peers in order, a
 * peer's rate thread and PHY class, and the handlers of the updates that
 * come back to it (ids 0-9, the vdev's migration reset, the channel-width
 * list).  The WLAN layer defines the table (wlan/vdev/wlan_rc_ops.cpp). */
struct rc_wlan_ops {
    void (*peer_view)(wlan_peer *peer, rc_peer_view *out);
    void (*peer_node_set)(wlan_peer *peer, void *node);
    void (*vdev_view)(const wlan_vdev *vdev, rc_vdev_view *out);
    wlan_vdev *(*vdev_get)(uint32_t vdev_id);
    bool (*peer_next)(const wlan_vdev *vdev, uint32_t index, uint32_t *next, wlan_peer **peer);
    uint32_t (*peer_thread)(const wlan_peer *peer);
    uint32_t (*peer_phy_class)(uint32_t flags, uint32_t ext_flags);
    void (*peer_rate_update)(rc_msg *msg, uint32_t id);
    void (*vdev_rate_reset)(wlan_vdev *vdev);
    void (*chan_width_update_list)(const uint8_t *list, uint32_t len);
};
extern const rc_wlan_ops g_rc_wlan_ops;
static_assert(sizeof(void *) != 4 || sizeof(rc_msg) == RC_MSG_BYTES, "a node update is at most 160 bytes");
/* The thread message that carries node updates to the pdev's thread. */
#define RC_NODE_UPDATE_MSG 102u
/* The statistics refresh a node initialisation posts to the pdev's thread
 * while the pdev's statistics flag is set: {node, rate object, the
 * object's first word}. */
#define RC_STATS_REFRESH_MSG 126u
struct rc_stats_refresh_msg {
    rc_node *node;
    struct rc_rate_obj *rs;
    uint32_t first_word;
};
/* Statistics refreshes posted. */
uint32_t rc_stats_refresh_count(void);
/* The PHY class of the peer in its queue-cache rate word (rate_opt) and
 * the soc peer attribute that carries it for a multi-link link. */
#define RC_QPEER_PHY_CLASS_SHIFT 21u
#define RC_QPEER_PHY_CLASS_MASK (7u << RC_QPEER_PHY_CLASS_SHIFT)
#define RC_PEER_ATTR_PHY_CLASS 7u
#define RC_PEER_CHWIDTH_MSG 156u

/* Copies a peer's parameter block out of its node. */
void rc_params_copy(rc_peer_params *dst, const rc_node *node);

/* Posts msg (copied) to the thread that owns the peer's pdev; 1 posted, 0
 * refused (an id above 15) or lost (the thread's queue is full, which the
 * message layer reports).  Once rate control is attached and the thread
 * exists, the update goes as thread message 102 with the payload bytes of
 * its type (rc_node_update_payload_bytes).  Before that the messages wait
 * in a queue of RC_POSTED_MAX that rc_posted_deliver hands to
 * rc_node_update_dispatch; a full queue drops the oldest. */
uint32_t rc_node_update_post(uint32_t thread_id, const rc_msg *msg);
#define RC_POSTED_MAX 16u
uint32_t rc_posted_count(void);
/* The i-th queued message (oldest first), or null. */
const rc_msg *rc_posted_at(uint32_t i);
uint32_t rc_posted_thread_at(uint32_t i);
/* Runs rc_node_update_dispatch on every queued message in order, then empties the
 * queue; the number handled. */
uint32_t rc_posted_deliver(void);

/* Rate control's message handler on the pdev's thread. */
void rc_node_update_dispatch(rc_msg *msg);
/* Messages the handler kept for rate control's own use (ids 10-15 but 13),
 * by id. */
uint32_t rc_msg_kept_count(uint32_t id);

/* The node update itself (called by rc_node_update): makes the block the
 * node's parameters, counts the update and keeps a copy of the last block
 * it was given; then, for a peer that is not memory-optimised and has a
 * rate object and a pdev, derives its rate masks and groups and runs the
 * rate find of every transmit mode the peer may use (node->mode_bmap). */
void rc_node_init(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block);
uint32_t rc_node_init_count(void);
const rc_peer_params *rc_node_init_last(void);

struct wal_pdev;

/* ---- rate state: per-peer rate object, per-mode state, configuration ------------------- */

struct wal_vdev;
struct wal_soc;
struct pool_mgr_pool;
struct pool_mgr_set;

#define RC_GROUPS 5u /* rate groups: one per bandwidth index 20 to 320 MHz */
#define RC_NSS_ROWS 2u
#define RC_ROW_MCS 16u
#define RC_SERIES_MAX 5u
#define RC_TX_MODES 4u
#define RC_PROFILES 3u
#define RC_RIX_NONE (-1)
#define RC_LEGACY_RATES 12u
#define RC_MASK_IDX_CNT 16u

/* Profile-0/1/2 tuning and the shared settings; read at each use. */
struct rc_cfg {
    uint32_t no_ack_thr[RC_PROFILES];
    uint32_t rc_probe_period_cur_nss_min[RC_PROFILES];
    uint32_t rc_probe_period_cur_nss_max[RC_PROFILES];
    uint32_t rc_probe_period_alt_nss_min[RC_PROFILES];
    uint32_t rc_probe_period_alt_nss_max[RC_PROFILES];
    uint32_t rc_rate_max_per_thr[RC_PROFILES];
    uint32_t rc_probe_succ_per_thr[RC_PROFILES];
    uint8_t probe_period_shift;
    uint8_t rc_reduce_num_mcs;
    uint8_t beta_exp_avg[RC_PROFILES];
    uint8_t g_enable_cap_phyrate_support;
    uint8_t accum_frames;
    uint8_t accum_fails;
    uint8_t en_small_pkt_per_support;
    uint8_t en_clear_on_rate_mismatxh;
    uint8_t rts_coll_stats;
    uint8_t mcs15_cnt_enable;
    uint8_t mcs15_cnt_limit;
    uint8_t legacy_only;
    uint8_t preset_sel;
    uint8_t no_ack_override; /* non-zero: no_ack_thr2 replaces the profile's threshold */
    uint32_t no_ack_thr2;
    uint16_t per_change_factor[2];
    uint8_t debug; /* non-zero: the rate-update logs are written */
    /* ---- rate sets, green TX, multi-user rates and debug knobs ---- */
    uint8_t legacy_in_ht; /* OFDM legacy rates allowed for HT-and-later classes */
    uint8_t gtx_pkt_thr;  /* clean completions before a TPC step down */
    uint8_t gtx_per_thr;  /* defaults of the vdev's green-TX parameters */
    uint8_t gtx_per_margin;
    uint8_t gtx_tpc_step;
    int8_t gtx_tpc_min;
    uint8_t gtx_tpc_min_cck;
    uint8_t gtx_bw_mask;
    uint32_t user_gtx_mask;
    uint32_t ofdma_min_stay;  /* non-zero: the OFDMA minimum-stay feature is on */
    uint8_t min_stay_mult[3]; /* failure above 30, 20 and 10 percent */
    uint8_t txbf_nss_limit;
    uint32_t min_stay_max_ms;
    uint8_t ofdma_dbg;
    uint8_t ul_dbg;
    uint8_t mcs_ra_hyst[2];
    int16_t dbg_rix[2]; /* the debug rate list, -1 none */
    uint8_t dbg_rate_en;
    uint8_t dbg_rate_bw;
    uint32_t knob[90]; /* one-word debug knobs written by test commands */
};
extern rc_cfg g_ratectrl_cfg;
/* Puts g_ratectrl_cfg back to its built-in defaults. */
void rc_cfg_defaults(void);

/* One NSS row of a rate group (28 bytes). */
struct rc_nss_row {
    uint32_t next_probe_ms;
    int16_t row_rix; /* best rix known good in the row, -1 none */
    uint16_t probe_period_ms;
    uint8_t xretry_cnt;
    uint8_t per[RC_ROW_MCS]; /* PER by position in the row (MCS order) */
    uint8_t per_floor;
    uint8_t pad[2];
};
static_assert(sizeof(rc_nss_row) == 28, "an NSS row is 28 bytes");

/* A rate group: one bandwidth of the peer with the mask index it uses. */
#define RC_PROBE_NONE 0u
#define RC_PROBE_CUR_NSS 1u
#define RC_PROBE_ALT_NSS 2u
struct rc_rate_group {
    uint16_t ref_rate;
    int16_t cur_rix; /* -1: the rate find must run */
    rc_nss_row row[RC_NSS_ROWS];
    uint8_t mask_idx; /* rate-mask index the group's rates come from */
    uint8_t probe;    /* RC_PROBE_*: the group's cur_rix is a probe */
    int16_t probe_rix;
};
static_assert(sizeof(rc_rate_group) == 64, "a rate group is 64 bytes");

/* The state of one transmit mode (368 bytes: 48-byte header, five groups). */
struct rc_mode_state {
    int8_t probe_hold;
    uint8_t rts_abort_cnt;
    uint8_t nss_probe_mask;
    uint8_t rts_per_pending;
    uint8_t legacy_per[RC_LEGACY_RATES];
    rc_rate_group *grp[RC_GROUPS];
    uint8_t group_mask; /* bit g: group g is in use */
    uint8_t series_n[RC_GROUPS];
    uint8_t pad[6];
    rc_rate_group groups[RC_GROUPS];
};
static_assert(sizeof(void *) != 4 || sizeof(rc_mode_state) == 368, "a mode state is 368 bytes");

/* The peer's rate object: the 960-byte element of rate control's pool set. */
#define RC_RATE_OBJ_BYTES 960u
#define RC_RS_F_ANY_RATE (1u << 6) /* accept rates outside the valid masks */
struct rc_rate_obj {
    uint64_t rate_mask[RC_MASK_IDX_CNT]; /* the peer's rates per mask index */
    int8_t pos[RC_MASK_IDX_CNT];         /* row of the index in the valid table, -1 unused */
    uint8_t n_pos;                       /* usable positions */
    uint8_t flags;                       /* RC_RS_F_* */
    uint8_t mode_bmap;                   /* bit m: mode m has rates */
    uint8_t pad0;
    rc_mode_state su;                         /* modes 0 and 1 */
    rc_mode_state ofdma;                      /* mode 2 */
    int16_t series[RC_GROUPS][RC_SERIES_MAX]; /* single-user series per group */
    uint16_t pad_ll;
    rc_mode_state *ll; /* the low-latency single-user state, or null */
    uint8_t pad1[RC_RATE_OBJ_BYTES - 128 - 20 - 2 * 368 - 50 - 2 - 4];
};
static_assert(sizeof(void *) != 4 || sizeof(rc_rate_obj) == RC_RATE_OBJ_BYTES, "rate object is 960 bytes");

/* A series of a completion (32 bytes). */
#define RC_SER_F_RTS (1u << 18)
#define RC_SER_F_RETRIED (1u << 20)
#define RC_SER_F_PROT_A (1u << 23)
#define RC_SER_F_PROT_B (1u << 25)
#define RC_SER_F_EXCLUDE (1u << 27)
#define RC_SER_B_NO_RTS_CNT (1u << 2)
#define RC_SER_B_RTS_ABORT (1u << 4)
#define RC_SER_B_GTX (1u << 5)
struct rc_txcomp_series {
    uint16_t rate_code;
    uint16_t pad0;
    uint32_t bw_word; /* bits 21-23 bandwidth index */
    uint32_t flags;   /* RC_SER_F_* */
    uint8_t flags_b;  /* RC_SER_B_* */
    uint8_t ack;      /* 0: nothing acknowledged */
    uint16_t pad1;
    uint32_t tpc;
    uint16_t nFrames;
    uint16_t retries;
    uint16_t nBad;
    uint8_t pad2[6];
};
static_assert(sizeof(rc_txcomp_series) == 32, "a completion series is 32 bytes");

/* The completion record the scheduler hands to slot 0. */
struct rc_txcomp_info {
    uint8_t n_series;
    uint8_t probe_clear;
    uint8_t ru_size; /* a multi-user PPDU's RU size of the user (1..15), 0 none */
    uint8_t uplink;  /* 1: a station's trigger-based answer */
    uint32_t tx_mode;
    rc_txcomp_series series[RC_SERIES_MAX];
    uint32_t time_ms;
    uint32_t *tpc_slot;
    uint32_t ppdu_attr[2];
    uint16_t rates[RC_GROUPS];
};

/* The per-pdev rate-control record. */
#define RC_PDEV_MASK_PAIRS 11u
#define RC_PDEV_W_LIMIT_NSS_SHIFT 0u  /* rc_word bits 0-7: NSS limit of the override */
#define RC_PDEV_W_LIMIT_MCS_SHIFT 8u  /* bits 8-15: MCS limit (also the no-ack override) */
#define RC_PDEV_W_LIMIT_ON (3u << 16) /* bits 16 and 17: the rate-limit override */
#define RC_PDEV_W_NOACK_ON (1u << 17)
#define RC_PER_HIST_BINS 101u
struct rc_pdev {
    uint32_t rc_leg_rate_allowed;
    uint16_t rc_legacy_mask[3];
    uint8_t restrict_bits;
    uint8_t stats_flag;
    uint64_t pdev_rc_mask[RC_PDEV_MASK_PAIRS][2];
    uint32_t rc_word;
    uint32_t pktlog_flags; /* bit 6 the rate-find record, bit 7 the update record */
    uint8_t rx_chainmask;
    uint8_t tx_chainmask;
    uint8_t pad[2];
    uint32_t per_hist[RC_PER_HIST_BINS];
    /* statistics */
    uint32_t updates;     /* rc_txcomp_update calls that reached a node */
    uint32_t per_updates; /* series whose PER was averaged */
    uint32_t rate_finds;  /* rc_rate_find runs */
    uint32_t ll_events;
    uint32_t mask_resets;
    uint8_t rate_stats[16];
    uint8_t band_flags; /* bit 7: non-data frames on 2.4 GHz use CCK */
    uint8_t pad_band[3];
    uint32_t gi_ltf_cap; /* HE/EHT GI (bits 15-16) and LTF (bits 19-20) in rc_flags layout; 0 none */
};

/* The rate-control memory descriptor (12 bytes from arena 3). */
struct rc_mem_desc {
    pool_mgr_pool *vdev_pool; /* 400-byte rc_vdev records */
    pool_mgr_set *peer_set;   /* 960-byte rate objects */
    uint32_t spare;
};
static_assert(sizeof(void *) != 4 || sizeof(rc_mem_desc) == 12, "descriptor is 12 bytes");

/* The pdev's operation table (six words inside the wal_pdev). */
struct rc_txcomp_info;
struct rc_pdev_ops {
    void (*txcomp_update)(wal_pdev *pdev, void *peer, rc_txcomp_info *info);
    void *none;
    void (*reset_user_start_rate)(uint32_t vdev_id, int32_t start_rix);
    void (*peer_rate_set_refresh)(void *vdev, void *rates, void *peer);
    uint32_t (*get_series_flags)(const rc_node *node, const wal_rate_tbl *table, uint32_t rix);
    void (*txcomp_stats)(void *peer, const rc_txcomp_info *info);
};

/* The stack context of an update or a rate find. */
struct rc_ctx {
    const wal_rate_tbl *table;
    void *rc_vdev;
    rc_node *node;
    void *qpeer;
    rc_rate_obj *rs;
    rc_mode_state *ms;
    uint32_t tx_mode;
    uint32_t tries;
    uint32_t n_rows;
    uint32_t rc_profile;
    wal_pdev *pdev;
    rc_pdev *rcp;
    uint32_t ru_size; /* the user's RU size of a multi-user completion */
    uint32_t uplink;  /* a station's trigger-based answer */
};

/* A context for node on pdev in mode and profile (table, rate object,
 * mode state, the pdev's record, two NSS rows). */
void rc_ctx_init(rc_ctx *c, rc_node *node, wal_pdev *pdev, uint32_t mode, uint32_t profile);

/* ---- the completion update ------------------------------------------------------------ */

/* Slot 0: learns from one completed PPDU of peer (the wal_peer) on pdev;
 * runs the rate find of the mode when a cached rate was invalidated. */
void rc_txcomp_update(wal_pdev *pdev, void *peer, rc_txcomp_info *info);
/* The update of one series (modes 0 and 1; modes 2 and 3 go to the
 * per-user update). */
void _rcUpdate_HT(void *vdev, rc_ctx *ctx, const rc_txcomp_series *s, uint32_t *tpc_slot, uint32_t now);
uint8_t rc_per_ewma(uint32_t rix, uint32_t row, uint32_t old_per, uint32_t sample, const rc_txcomp_series *s,
                    const rc_mode_state *ms, uint32_t profile, uint32_t cached);
/* Spreads a PER change of (group, row, position) over the faster and
 * slower rates so that PER never falls as the rate rises. */
void rc_per_monotonic(rc_mode_state *ms, rc_rate_group *g, uint32_t row, uint32_t pos, uint32_t old_per,
                      uint32_t new_per, uint32_t n_rows);
void rc_legacy_per_monotonic(rc_mode_state *ms, uint32_t rix, uint32_t new_per);
/* The rate state of a transmit mode: 0 and 1 the single-user state (the
 * low-latency one when asked and the rate object has it), 2 the OFDMA
 * state; none otherwise. */
rc_mode_state *rc_mode_state_get(uint32_t mode, rc_rate_obj *rs, uint32_t low_latency);
uint32_t rc_any_rate_cached(const rc_ctx *ctx);
/* The OFDMA and MU-MIMO per-user update: counts the series and hands it to
 * rc_ofdma_update. */
void rc_ofdma_user_update(rc_ctx *ctx, const rc_txcomp_series *s);
/* One step of the node's 64-completion RTS history: the bit at the
 * position is set when the series used RTS (rts with a protection flag,
 * or the retried marker alone); the count follows the bit. */
void rc_rts_hist_update(rc_node *node, uint32_t rts_used, uint32_t prot_flags, uint32_t retried);
/* The end of a probe of rix in group g: success (retries below 2, frames,
 * a sample under the profile's success PER) moves the row to the probed
 * rate (a PER above 30 becomes 20 in *per) and lets lower groups waiting
 * in nss_probe_mask return; failure backs off (rc_probe_period_update). */
void rc_probe_result(rc_ctx *ctx, rc_rate_group *g, uint32_t rix, const rc_txcomp_series *s, uint8_t *per,
                     uint32_t now);
void rc_probe_period_update(rc_ctx *ctx, rc_rate_group *g, uint32_t rix, uint32_t now);
/* The MCS-15 counter of a node: bits 0-14 the no-ack completions at MCS
 * 15, bit 15 set once the counter reached its limit and stopped. */
#define RC_MCS15_STOPPED 0x8000u
#define RC_MCS15_BIT (1ull << 1)   /* EHT MCS 15 of the first stream in an EHT mask */
#define RC_NODE_RF_MCS15 (1u << 0) /* rate_flags: the peer's rate mask lets MCS 15 go */
/* Removes EHT MCS 15 from every EHT mask index of the node up to its
 * highest in use; a row that used it takes the next rate below. */
void rc_mcs15_disable(rc_ctx *ctx);
uint32_t rc_ofdma_user_updates(void);

/* Packet-log records of the update (type 7) and of the rate find (type 6),
 * written when the packet log's event classes ask for them. */
#define RC_PKTLOG_TYPE_FIND 6u
#define RC_PKTLOG_TYPE_UPDATE 7u
#define RC_PKTLOG_FIND_BYTES 276u
#define RC_PKTLOG_UPDATE_BYTES 64u
#define RC_PKTLOG_EVT_FIND (1u << 6)
#define RC_PKTLOG_EVT_UPDATE (1u << 7)
void rc_pktlog_update(const rc_ctx *ctx, const rc_txcomp_info *info);
void rc_pktlog_find(const rc_ctx *ctx, uint32_t now);

/* ---- the rate find ---------------------------------------------------------------------- */

uint32_t rc_rate_find(wal_pdev *pdev, void *vdev, uint32_t now, rc_ctx *ctx, void *scratch);
/* The series store of the context's mode state: the rate object's for the
 * single-user state, the low-latency state's own otherwise. */
int16_t (*rc_series_of(const rc_ctx *ctx))[RC_SERIES_MAX];
/* Rate geometry of a mask index: MCS per NSS row, the MCS of position 0
 * (-2 for EHT, whose MCS 14 and 15 come first) and the top MCS. */
struct rc_rate_geom_t {
    uint8_t n_mcs;
    int8_t offset;
    uint8_t top_mcs;
};
void rc_rate_geom(uint32_t mask_idx, rc_rate_geom_t *out);
/* MCS of rix in its row order (legacy: the rix; EHT MCS 14 and 15: -2 and
 * -1); its NSS index 0 or 1 (error trace and -1 otherwise). */
int32_t rc_get_mcs_idx(uint32_t rix);
int32_t rc_get_nss_idx(uint32_t rix);
/* Walks NSS row `row` of the index upward to the target position: the
 * highest valid, unskipped rix not above it, or with take_first the
 * lowest; -1 none. */
int32_t rc_rate_pos_search(const rc_ctx *ctx, uint64_t valid, uint32_t mask_idx, uint32_t row, int32_t target,
                           uint32_t take_first);
/* The next faster valid rate after rix in its (index, NSS) order; -1 when
 * rix is the last or the next one is skipped. */
int32_t rc_next_valid_rate(const rc_ctx *ctx, uint64_t valid, uint32_t rix);
/* The best rate of group g by goodput over its rows (each row's best
 * becomes its row_rix); -1 none. */
int32_t rc_get_best_rate(rc_ctx *ctx, rc_rate_group *g);
/* Lowest valid rix of the group's index at the row targets; -1 when the
 * index has no valid rate (error trace). */
int32_t rc_get_lowest_validtx_mcs_for_bw(rc_ctx *ctx, rc_rate_group *g, uint32_t mask_idx);
uint64_t rc_valid_mask_get(const rc_ctx *ctx, uint32_t mask_idx);
uint32_t rc_rate_skip(const rc_ctx *ctx, uint32_t rix);
/* Whether group g should move from `from` to `to`: `to` is not slower and
 * has the better goodput, or `from` is the group's lowest valid rate and
 * its PER is above 30. */
uint32_t rc_should_switch(const rc_mode_state *ms, const rc_rate_group *g, uint32_t from, uint32_t to,
                          const rc_ctx *ctx);
void rc_rate_drop(rc_ctx *ctx, rc_rate_group *g, uint32_t rix);
void rc_rate_preset(uint32_t preset);
uint32_t rc_no_ack_thr_get(uint32_t pdev_word, int32_t shift, uint32_t profile);
uint32_t rc_get_rix_per(const rc_mode_state *ms, uint32_t rix);
/* Group, NSS row and row position of rix in its mask index. */
void rc_rix_pos(uint32_t rix, uint32_t *mask_idx, uint32_t *row, uint32_t *pos);
/* Rows per NSS of a mask index (8, 12, 14, 16; 12 legacy). */
uint32_t rc_geom_mcs(uint32_t mask_idx);
/* The OR of the transmit flags the rate find gives rix for the node: its
 * bandwidth, the pdev's chain mask, LDPC when the peer takes it, STBC for
 * a single-stream rate on two or more chains when the peer takes it, and
 * the guard interval with LTF: HT and VHT rates the short GI the peer
 * offers at the rate's bandwidth, HE and EHT rates the pdev's GI/LTF word
 * (a GI the row has no rate for stays 0.8 us). */
#define RC_HT_CAP_LDPC (1u << 0)
#define RC_HT_CAP_RX_STBC (3u << 8)
#define RC_VHT_CAP_RX_LDPC (1u << 4)
#define RC_VHT_CAP_RX_STBC (7u << 8)
#define RC_HE_PHY_LDPC (1u << 13)    /* LDPC coding in the payload */
#define RC_HE_PHY_RX_STBC (1u << 26) /* STBC receive up to 80 MHz */
uint32_t rc_get_series_flags(const rc_node *node, const wal_rate_tbl *table, uint32_t rix);
/* Stores the pdev's GI/LTF word (GI in bits 15-16, LTF in bits 19-20, the
 * rc_flags layout) that the series flags of HE and EHT rates take. */
void rc_pdev_gi_ltf_cap_set(wal_pdev *pdev, uint32_t word);
/* The sorted list of (mask index, NSS row) of the node: the mask bits of
 * the peer's rates in increasing kbit/s, their count in *n.  Index 0 has
 * one list whatever the row.  Null (error trace) for an index above 15 or
 * a row above 1. */
const uint8_t *rc_rate_list_get(const rc_node *node, uint32_t mask_idx, uint32_t nss, uint32_t *n);
/* Rebuilds every sorted list of the node from its rate masks. */
void rc_rate_lists_build(rc_node *node);
/* The lead rix of group (bandwidth) bw of the node's single-user series,
 * and its series; -1 / 0 without one. */
int32_t rc_node_cur_rix(const rc_node *node, uint32_t bw);
/* The lead rix of each bandwidth 0 to n - 1 as rc_node_cur_rix gives it,
 * into out[0..n-1], the served state looked up once. */
void rc_node_cur_rixes(const rc_node *node, int32_t *out, uint32_t n);
/* The uplink rate rate control holds for the node's widest RU size it
 * learned one for (its trigger-based answers), moved to bandwidth bw;
 * -1 without one. */
int32_t rc_node_ul_rix(const rc_node *node, uint32_t bw);
uint32_t rc_node_series(const rc_node *node, uint32_t bw, int16_t *out);

/* ---- attach, per-pdev state and operations --------------------------------------------- */

rc_pdev *rc_pdev_get(const wal_pdev *pdev);
rc_mem_desc *rc_mem_desc_get(void);
void rc_pdev_mask_init(wal_pdev *pdev);
void rc_reset_user_start_rate(uint32_t vdev_id, int32_t start_rix);
/* The accepted start index for phymode (-1 refused). */
int32_t rc_start_rate_limit_check(uint32_t phymode, int32_t start_rix);
void rc_peer_rate_set_refresh(void *vdev, void *rates, void *peer);
/* Slot 5: with the pdev's statistics flag, a mode 0 or 1 completion writes
 * the five groups' current rates and the PER of the last series' rate into
 * the peer's statistics entry; that PER above the entry's limit at the
 * entry's bandwidth while its short-window count exceeds its long-window
 * count clears the peer's rate-quality flag and the entry's counter. */
void rc_txcomp_stats(void *peer, const rc_txcomp_info *info);
/* A peer's rate-statistics entry of a pdev (120 bytes). */
#define RC_QPEER_RATE_QUALITY (1u << 19) /* queue-cache rate word: the rate quality holds */
struct rc_peer_stats_entry {
    uint16_t cur_rix[RC_GROUPS]; /* the groups' current rates, 0xFFFF none */
    uint8_t last_per;            /* PER of the last completion's final rate */
    uint8_t bw;                  /* the bandwidth index the windows count */
    uint16_t short_cnt;          /* short-window count */
    uint16_t long_cnt;           /* long-window count */
    uint8_t per_limit;
    uint8_t pad;
    uint32_t counter;
    uint8_t rest[120 - 24];
};
static_assert(sizeof(rc_peer_stats_entry) == 120, "a peer's rate-statistics entry is 120 bytes");
/* The entry of sw_peer_id on pdev, or null. */
rc_peer_stats_entry *rc_peer_stats_get(const wal_pdev *pdev, uint16_t sw_peer_id);
/* The low-latency single-user state of the peer's node (at most 33 in the
 * system): it takes the groups of the single-user state, runs its rate find
 * with the low-latency profile and from then on serves the peer's data and
 * learns from its completions; 0 made, 1 refused (error trace). */
uint32_t rc_ll_state_alloc(rc_node *node);
void rc_ll_state_free(rc_node *node);
uint32_t rc_ll_state_count(void);
/* The node of a sw_peer_id, or null. */
rc_node *rc_node_of_peer_id(uint16_t sw_peer_id);

/* ---- node life ------------------------------------------------------------------------ */

uint32_t rc_legacy_rate_set_from_ie(uint32_t flags, const uint8_t rates[12]);
uint32_t is_rc_peer_mem_optimized(const wlan_vdev *vdev, const rc_node *node);
uint32_t rc_mode_allowed(const wlan_vdev *vdev, const rc_node *node, uint32_t mode);
/* A cleared rate object: no group in use, no cached rate. */
void rc_rate_obj_init(rc_rate_obj *rs);
/* Derives the node's rate masks, sorted lists and groups from its
 * parameters: a peer below the HE modes keeps only the rows its rate class
 * may use (rc_rate_class_filter); an HE peer's stream counts follow its
 * HE MCS/NSS maps where they say less (rc_nss_mismatch_check). */
void rc_validate_rateset(rc_ctx *ctx);
/* The payload bytes of a node update of type. */
uint32_t rc_node_update_payload_bytes(uint32_t type);
