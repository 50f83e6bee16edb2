/*
 * The Bluetooth coexistence engine's shared records: the coex device
 * (pCoexDev) with one MAC-state record per MAC, the BT block with its link,
 * LE and profile tables, the interval state, the weight and policy blocks,
 * the GPM send context with the version and capability block, and the
 * error accumulators every coex operation reports through.
 *
 * wal_coex_attach (the WAL soc attach, wal_coex_main.cpp) allocates every
 * block once from the WAL arena; they live until the image ends and are
 * reached through the getters below (null before the attach).  All of it
 * is read and written on the coex owner thread only (wal_coex_owner_thread):
 * other threads post deferred calls there, so no record takes a lock.
 *
 * What the Bluetooth side sends is never trusted: a remote id, profile
 * type, LE operation or capability block index is checked against the
 * table it indexes before it is used, and a refused message leaves an
 * Error bit in accumulator 2 and every table as it was.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_soc;
struct wal_pdev;
struct wal_channel;

/* Every coex log record's module and level. */
#define WAL_COEX_LOG_MODULE 11u
#define WAL_COEX_LOG_INFO 2u

/* ---- sizes ------------------------------------------------------------------------------- */

#define WAL_COEX_NUM_MACS 2u
#define WAL_COEX_MAC_NONE 0xFFu
#define WAL_COEX_BT_LINKS 16u      /* local link capacity */
#define WAL_COEX_BT_REMOTE_IDS 72u /* remote-id capacity: the remote-to-local map */
#define WAL_COEX_BT_MAX_ACTIVE 16u
#define WAL_COEX_SCHED_SLOTS 9u
#define WAL_COEX_BT_ACT_ENTRIES 16u
#define WAL_COEX_PROF_TYPES 19u /* profile types 0 (none) to 18 */
#define WAL_COEX_PROF_LISTS 12u
#define WAL_COEX_PROF_NONE 0xFFu
#define WAL_COEX_ID_NONE 0xFFu
#define WAL_COEX_GPM_BYTES 16u
#define WAL_COEX_ERR_ACCS 3u

/* Profile types the engine names. */
#define WAL_COEX_PROF_A2DP 2u
#define WAL_COEX_PROF_VOICE 7u
#define WAL_COEX_PROF_LE 16u
#define WAL_COEX_PROF_LE_AUDIO 18u

/* ---- error accumulators ------------------------------------------------------------------ */

#define WAL_COEX_ACC_MNGR 0u
#define WAL_COEX_ACC_WLAN 1u
#define WAL_COEX_ACC_BT 2u

/* Accumulator 0. */
#define WAL_COEX_ERR_INTVL_REQ 0x40u
#define WAL_COEX_ERR_STIMULUS 0x80u
/* Accumulator 2 (BT messages). */
#define WAL_COEX_ERR_PROF_TYPE_RANGE 0x2u /* a profile type above 18 */
#define WAL_COEX_ERR_PROF_REMOTE 0x4u
#define WAL_COEX_ERR_LINK_STATUS 0x10u
#define WAL_COEX_ERR_RSSI_THRESH 0x20u
#define WAL_COEX_ERR_LE_LINK 0x100u
#define WAL_COEX_ERR_ACT12 0x200u
#define WAL_COEX_ERR_ACTIVE_DUP 0x800u
#define WAL_COEX_ERR_ACTIVE_FULL 0x1000u
#define WAL_COEX_ERR_LE_HOLD 0x2000u
#define WAL_COEX_ERR_OP47 0x4000u
#define WAL_COEX_ERR_OP48 0x8000u
#define WAL_COEX_ERR_OP49 0x10000u
#define WAL_COEX_ERR_LE_LEVEL 0x20000u
#define WAL_COEX_ERR_LE_CLASS 0x400000u /* opcode 58 with a remote id past the map */
#define WAL_COEX_ERR_CAPS 0x800000u
#define WAL_COEX_ERR_ASD 0x1000000u
#define WAL_COEX_ERR_PROF_TYPE 0x40000000u
#define WAL_COEX_ERR_LINK_MISSING 0x80000000u

struct wal_coex_err_acc {
    uint32_t error;
    uint32_t warn;
};
/* ORs bits into accumulator acc (ignored for an index past the table). */
void wal_coex_err_set(uint32_t acc, uint32_t bits);
void wal_coex_warn_set(uint32_t acc, uint32_t bits);
/* Returns the Error (warn 0) or Warn word of acc and clears it. */
uint32_t wal_coex_err_take(uint32_t acc, uint32_t warn);

/* ---- the coex device --------------------------------------------------------------------- */

struct wal_coex_mac_state {
    uint8_t mac_id; /* 0xFF: none */
    uint8_t band;   /* 0 2.4 GHz, 1 5 GHz, 2 6 GHz */
    uint32_t wlan_state;
    uint32_t activity; /* 2: active */
    uint8_t alt_chm_req, alt_chm_applied, alt_chm_pending;
    uint8_t band_mode; /* band-coex mode of the concurrency evaluation (1-4) */
    uint8_t change[2];
    uint8_t mode;     /* 255: the MAC has no band in the hardware mode */
    uint8_t settings; /* hardware-mode settings byte */
    uint8_t three_ant;
    uint8_t byte4;        /* coex parameter 9 (parameter 27 is the WAL's host-suspend byte) */
    uint8_t bt_on_mac0;   /* BT needs MAC 0 (the PTA band mode written) */
    uint8_t pta_band;     /* 4 while coex is needed and enabled, else 0 */
    uint8_t chain_bits;   /* bit 3 BT needs the alternate chain, bit 4 self-generated */
    uint32_t power_state; /* 2 awake, 1 or 3 asleep (the power event) */
    uint32_t coex_pwr_state;
    uint32_t req_flags; /* the coex manager's request flags, WAL_COEX_REQ_* */
};
/* Request flag bits. */
#define WAL_COEX_REQ_LE_AUDIO 0x4u /* LE audio is served in the free run */

/* One vdev as coex sees it.  The first five fields are what the WLAN
 * summary reads; the rest follow the vdev events. */
struct wal_coex_vdev_rec {
    uint8_t valid;
    uint8_t opmode; /* op: 0 access point, 1 station, 2, 4, 6, 7 further modes */
    uint8_t conn;   /* 0 none, 1 connecting, 2 connected */
    uint8_t band;   /* 0 2.4 GHz, 1 5 GHz, 2 6 GHz or other */
    uint16_t num_peers;
    uint8_t subop; /* op 0: 3 P2P group owner; op 1: 2 P2P client */
    uint8_t prev_conn;
    uint32_t link_time, scan_dur;
    uint16_t chan;       /* MHz */
    uint16_t vdev_state; /* WAL_COEX_VS_* */
    uint8_t coex_prot;
    uint8_t offchan;
    uint8_t start_complete, released;
    uint8_t bt_role[2];
    uint8_t chan_desc[28];
    uint16_t flags; /* WAL_COEX_VF_* */
    uint8_t mac_id; /* 0xFF: none */
    uint8_t index;
    uint8_t vdev_byte;
    uint8_t dhcp; /* bit 0 DHCP flag, bit 3 DHCP detected */
    uint8_t psp_eligible;
    uint8_t paused;
};
#define WAL_COEX_VDEV_RECS 16u
#define WAL_COEX_VS_DOWN 0u
#define WAL_COEX_VS_STARTING 1u
#define WAL_COEX_VS_UP 2u
#define WAL_COEX_VS_UP_PEERS 3u
#define WAL_COEX_VS_SCAN 4u
#define WAL_COEX_VS_OFFCHAN 10u
#define WAL_COEX_VS_STOPPING 12u
#define WAL_COEX_VS_MAC_MOVE 0x100u
#define WAL_COEX_VF_TRAFFIC 0x1u
#define WAL_COEX_VF_UP 0x2u
#define WAL_COEX_VF_SCAN 0x4u
#define WAL_COEX_VF_TRAFFIC2 0x8u
#define WAL_COEX_VF_DHCP_MARK 0x10u
#define WAL_COEX_VF_MAC_MOVE 0x100u
#define WAL_COEX_DHCP_FLAG 0x1u
#define WAL_COEX_DHCP_DETECTED 0x8u

/* An index list of vdev records. */
struct wal_coex_vdev_list {
    uint8_t idx[WAL_COEX_VDEV_RECS];
    uint8_t count;
};
#define WAL_COEX_LIST_STA 0u
#define WAL_COEX_LIST_AP 1u
#define WAL_COEX_LIST_GO 2u
#define WAL_COEX_LIST_CLI 3u
#define WAL_COEX_LIST_OP2 4u
#define WAL_COEX_LIST_OP46 5u
#define WAL_COEX_LISTS 6u
#define WAL_COEX_CHAN_LIST 4u

/* The PTA records and context of the AP coex configuration. */
struct wal_coex_pta_rec {
    uint32_t pta_mode;
    uint32_t first_slot_time;
    uint32_t bt_priority_time;
    uint32_t pta_algo; /* 255, 0 or 4 */
    uint32_t pta_priority;
    uint32_t duty_cycle;
    uint32_t wlan_duration;
};
#define WAL_COEX_PTA_RECS 2u
struct wal_coex_pta_ctx {
    wal_coex_pta_rec rec[WAL_COEX_PTA_RECS];
    uint32_t en_coex;
    uint32_t dis_bttx_concurrency;
    uint32_t chan_aware;
    uint16_t chan_low, chan_high;
};

struct wal_coex_cfg_state {
    uint32_t state;
    uint32_t input;
};
#define WAL_COEX_CFG_ON_CHAINS 0x1u
#define WAL_COEX_CFG_INPUT3 0x2u
#define WAL_COEX_CFG_INPUT0 0x4u

/* The WLAN coex policy's callbacks (each optional, tested before use). */
struct wal_coex_ops {
    void (*concurrency_notify)(uint32_t on);
    void (*vdev_state_notify)(uint32_t a, uint32_t b);
    void (*set_pause_vdev)(uint32_t on);
    /* (allow sleep, 0, argument) -> 1 applied, other refused */
    int32_t (*sleep_vote)(uint32_t allow_sleep, uint32_t zero, uint32_t arg);
    void (*enable_cck_rates)(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t param);
    void (*set_swbmiss)(uint32_t vdev_id, uint32_t on);
    void (*set_bmiss_count)(uint32_t vdev_id, uint32_t a, uint32_t b);
    void (*sta_ps_set_param)(uint32_t vdev_id, uint32_t duration);
    void (*sta_ps_update)(uint32_t vdev_id, uint32_t on);
    void (*ps_prof)(uint32_t on);
    void (*coex_nop)(uint32_t vdev_id);
    /* The vdev's pause state as the vdev manager keeps it (1 paused). */
    uint32_t (*vdev_is_paused)(uint32_t vdev_id);
    /* The policy's OCS manager: start (0 taken), update, stop and its
     * events (0 accepted). */
    int32_t (*ocs_req_start)(uint32_t dur_us, uint32_t intvl_us);
    int32_t (*ocs_req_update)(uint32_t dur_us, uint32_t intvl_us);
    int32_t (*ocs_stop)(uint32_t reason, uint32_t arg);
    int32_t (*ocs_mgr_event)(uint32_t event, uint32_t arg);
    /* CTS-to-self of BT periods: the period start (1) and end (0) with the
     * weight reason, the schedule request (delay, end time, coex device)
     * and whether no CTS-to-self is pending (1 idle). */
    void (*cts2s_event)(uint32_t start, uint32_t reason);
    uint32_t (*cts2s_schedule)(uint32_t delay_us, uint32_t end_us, void *coex_dev);
    uint32_t (*cts2s_is_idle)(void);
    void (*ba_update_all)(uint32_t a, uint32_t b);
    /* PS-poll protection. */
    void (*psp_set_params)(uint32_t min_intvl_us, uint32_t idle_us, uint32_t on);
    uint32_t (*psp_get_state)(void);
    void (*psp_vdev_enable)(uint32_t vdev_id, uint32_t on);
    void (*psp_stop)(uint32_t len_us);
    void (*register_txrx_cbs)(uint32_t on);
    /* BT's activity word for the policy (on, word). */
    void (*bt_activity)(uint32_t on, uint32_t word);
    /* The BT-profile report to the host (flag: a profile is active). */
    void (*bt_info_report)(uint32_t flag);
    /* The coex state the policy's power save and BT clients follow. */
    void (*coex_state_notify)(uint32_t value);
    /* 1 while the policy is enabled. */
    uint32_t (*is_enabled)(void);
    /* The vdev's number of spatial streams (COEX_SET_NSS). */
    void (*set_nss)(uint32_t vdev_id, uint32_t nss);
};

struct wal_coex_dev {
    uint32_t ant_isolation;
    wal_soc *soc;
    wal_coex_vdev_rec vdev[WAL_COEX_VDEV_RECS];
    uint8_t num_vdev_recs;
    uint8_t ant_flags[2];
    cmnos_timer intvl_timer;
    uint8_t intvl_timer_armed;
    cmnos_timer wsi_timer;
    uint8_t wsi_enabled;
    uint32_t intvl_end_cnt;
    uint32_t active_reasons;
    uint32_t wlan_flags;
    uint8_t num_chains, num_chains2;
    uint8_t reason_bits;
    uint8_t pause_reason;
    uint8_t coex_enabled;
    uint8_t cfg46;             /* the host's configuration 46 */
    uint32_t psp_avg_us;       /* the AP's average PS-Poll response time */
    uint8_t coex_policy_state; /* 255: no policy */
    uint8_t last_policy;
    uint8_t dyn_ocs_step;
    uint8_t run_mode;
    uint32_t cfg_mode;
    uint32_t forced_link;
    wal_coex_ops ops;
    wal_coex_mac_state mac[WAL_COEX_NUM_MACS];
    uint32_t coex_needed[WAL_COEX_NUM_MACS];
    wal_coex_cfg_state cfg_state;
    uint32_t aggr_lim[WAL_COEX_NUM_MACS]; /* microseconds; 4000: no coex limit */
    uint32_t le_timer_us;
    cmnos_timer cfg_mgr_timer[WAL_COEX_NUM_MACS];
    uint32_t cfg_mgr_pending[WAL_COEX_NUM_MACS];
    uint32_t cfg_mgr_words[12];
    uint32_t cfg_mgr_mask;
    uint8_t cfg_mgr_bytes[20];
    uint8_t soft_abort;
    uint32_t recovery_state; /* 0 idle, 1 recovering */
    uint32_t recovery_period_ms;
    cmnos_timer recovery_timer;
    uint8_t wlan_summary_digest;
    uint8_t attached;
    /* WLAN vdev events */
    wal_coex_vdev_list list[WAL_COEX_LISTS];
    uint16_t chan_list[WAL_COEX_CHAN_LIST];
    uint8_t chan_count;
    uint8_t op_count_2g[3]; /* 2.4 GHz vdevs not off channel by op 0, 1, 2 */
    uint8_t conn_sta, conn_sta_on, op2_on, plain_sta;
    uint16_t sta_chan, p2p_chan;
    uint8_t mcc;
    uint32_t coex_active_vdevs;
    uint32_t scan_changed, scan_active, strict_scan;
    uint16_t scan_count;
    uint8_t scan_type, strict_dur_scan;
    uint32_t scan_end_us;
    uint32_t pending_conn_bm;
    uint32_t coex_vdev_bm;
    uint8_t traffic_vdev;
    uint8_t wlan_hw_mode;
    uint8_t psp_change;
    uint8_t dhcp_vdev; /* 255: none */
    cmnos_timer dhcp_timer;
    cmnos_timer traffic_timer;
    uint32_t dhcp_period_us, traffic_period_us;
    /* system update */
    uint8_t chain_set[4];
    uint8_t chain_override;
    uint8_t bt_busy;
    uint8_t wght_group; /* the group the weight selection stored */
    uint8_t bdf_flags, bdf_cfg;
    uint32_t three_ant_mode;
    uint8_t cck_present, cck_applied, cck_param;
    uint8_t bt_crit;
    uint32_t sta_duration;
    uint8_t rc_masks[3]; /* the rate-control chain masks last passed */
    uint8_t rc_entries;
    /* weights, PTA and algorithm */
    wal_coex_pta_ctx pta;
    uint32_t coex_flags; /* WAL_COEX_CF_* and further bits of the weights */
    uint8_t coex_mode_byte;
    uint8_t algo_cache;
    uint32_t algo_log_us;
    uint8_t algo_logged;
    uint8_t level_flag; /* 1: the type-8 rule protects whatever BT's RSSI level */
    int8_t rssi;
    uint32_t sched_w6[2]; /* configuration 6: the RSSI rule's two words */
    uint8_t sched_b25;    /* configuration 25 */
    /* WLAN-side operations */
    uint8_t vdev_pause_feature;
    uint8_t txbf_always, txbf2;
    uint8_t param8;
    uint32_t param10, param11, param12, param13, param16;
    uint8_t param24, param25;
    uint8_t le_audio_mode;
    uint8_t flag26, mode23, mode177;
    uint32_t spare; /* the word wal_coex_param answers for an unknown field */
    /* scheduler and policy modes */
    uint8_t ocs_pending;
    uint8_t ocs_trans; /* an OCS leave is in progress */
    uint32_t ocs_exit_us;
    uint32_t ocs_exit_valid;
    uint8_t ftm_mode;    /* factory test */
    uint8_t ftm_running; /* a factory-test transmission or reception runs */
    uint8_t cts2_seq;    /* a CTS-to-self sequence runs */
    uint32_t cts2_remaining_us;
    uint32_t cts2_send_us;
    cmnos_timer cts2_seq_timer;
    uint32_t cts2_hold_bm;
    uint32_t psp_word; /* bit 0 PSP active */
    uint32_t psp_value;
    uint8_t psp_peer; /* 0xFF: none */
    uint8_t psp_level;
    cmnos_timer crit_toggle_timer;
    cmnos_timer syncocs_timer;
    uint32_t wsi_period_us;
    uint8_t wlan_act_bit; /* the WLAN-activity bit of CXC 0x518 as last written */
    uint8_t bmiss_applied;
    uint8_t flag_byte;     /* bit 2: the toggle restart adds 10 ms */
    uint8_t slot_guard_en[2]; /* slot-guard enables 1 and 2 (coex parameters 4 and 5) */
    uint8_t ocs_slot_active;  /* an OCS slot of the policy runs (coex parameter 17) */
    /* The OCS-hold timer that keeps group 6 after an off-channel period
     * (one-shot, ocs_hold_ms), its running and done flags, and the OCS
     * override that keeps the weights through an off-channel period and
     * lets the algorithm take OCS. */
    cmnos_timer ocs_hold_timer;
    uint8_t ocs_hold_running, ocs_hold_done;
    uint32_t ocs_hold_ms;
    uint8_t ocs_override;
    /* the three AP-state bitmaps (a bit per vdev index) */
    uint32_t ap_state_bm[3];
};

/* Bits of the coex flags word. */
#define WAL_COEX_CF_LE_AUDIO 0x8000u /* BT's audio priorities raised for LE audio */

/* Bits of the WLAN flag word. */
#define WAL_COEX_WF_TYPE2 0x4u
#define WAL_COEX_WF_CTS2S_BA 0x800u
#define WAL_COEX_WF_PSP_EXIT 0x10000u

#define WAL_COEX_POLICY_NONE 0xFFu
#define WAL_COEX_POLICY_PSP 2u
#define WAL_COEX_POLICY_CTS2 3u
#define WAL_COEX_POLICY_OCS 4u
#define WAL_COEX_POLICY_OCS_DELAYED 5u
#define WAL_COEX_POLICY_CRIT_OCS 7u
#define WAL_COEX_POLICY_PSP_SYNC 8u
#define WAL_COEX_POLICY_DYN_OCS 10u

/* ---- BT block ---------------------------------------------------------------------------- */

/* A BT link: bytes 0 to 11 have the layout of a received link update from
 * its type byte on. */
struct wal_coex_bt_link {
    uint8_t type;
    uint8_t opcode;
    uint8_t profile;   /* 0: none */
    uint8_t remote_id; /* 0xFF: free */
    uint8_t state;     /* low nibble link state (2 active), bit 4 link-up */
    uint8_t ver_class;
    uint8_t role;
    uint8_t link_flag;
    uint16_t interval;
    uint8_t link_type;
    uint8_t direction;
    uint8_t listed;
    uint8_t kind;
};
static_assert(sizeof(wal_coex_bt_link) == 14, "a BT link record is 14 bytes");

struct wal_coex_le_rec {
    uint8_t op;
    uint8_t hold;
    uint8_t level;
    uint8_t ivl_class;
    uint32_t le_state; /* 2: active */
    uint8_t role[2];
    uint8_t le_flag; /* ASHA */
    uint8_t cur_class, prev_class;
    uint8_t last_offset;
    uint16_t bt_interval;
    uint16_t ivl[3];
    uint16_t long_interval;
    uint8_t pad[18];
};
static_assert(sizeof(wal_coex_le_rec) == 44, "an LE record is 44 bytes");

struct wal_coex_le_ivl {
    uint8_t state;
    uint32_t last_req_us;
    uint8_t kind;
    uint8_t le_id;
    uint16_t req_tx, req_rx;
    uint8_t refusal;
    uint8_t remote_id;
    uint16_t grant_tx, grant_rx;
};
#define WAL_COEX_LE_GRANTED 0x01u
#define WAL_COEX_LE_LIMIT 0x02u
#define WAL_COEX_LE_PENDING 0x04u
#define WAL_COEX_LE_ANSWERED 0x08u
#define WAL_COEX_LE_RETRY 0x20u
#define WAL_COEX_LE_RESTART 0x40u
#define WAL_COEX_LE_REFUSED 0x80u

struct wal_coex_sched_entry {
    uint8_t valid;
    uint8_t link; /* 0xFF: none */
    uint16_t start;
    uint16_t length;
    uint16_t period;
    uint8_t owner;
};

struct wal_coex_bt_act {
    uint8_t id, flag, value;
};

struct wal_coex_voice {
    uint8_t active, link, long_ivl, value;
    uint32_t word;
};

struct wal_coex_bt_dev {
    uint8_t remote_cap, link_cap, max_active;
    uint8_t sched_count;
    wal_coex_sched_entry sched[WAL_COEX_SCHED_SLOTS];
    wal_coex_bt_link link[WAL_COEX_BT_LINKS];
    wal_coex_le_rec le[WAL_COEX_BT_LINKS];
    uint8_t prof_list[WAL_COEX_PROF_LISTS][WAL_COEX_BT_LINKS];
    wal_coex_le_ivl le_ivl[WAL_COEX_BT_LINKS];
    uint8_t le_ids[WAL_COEX_BT_LINKS];
    wal_coex_bt_act act[WAL_COEX_BT_ACT_ENTRIES];
    uint8_t act_count;
    uint8_t active[WAL_COEX_BT_MAX_ACTIVE];
    uint8_t active_count;
    uint8_t r2l[WAL_COEX_BT_REMOTE_IDS]; /* 0xFF: none */
    uint8_t tbl12[12];
    uint8_t tbl4[4];
    uint8_t min_free;   /* 0xFF: none */
    uint8_t total_prof; /* all profiles */
    uint8_t count[WAL_COEX_PROF_TYPES];
    uint8_t high[WAL_COEX_PROF_TYPES];
    uint8_t t18_test3, t18_test4;
    uint32_t btq_overflow;
    cmnos_timer recovery_timer, lsto_timer, le_restart_timer;
    uint32_t lsto_state;
    uint8_t psp_enable;
    uint32_t act_bitmap;
    uint32_t pause_req, pause_sent;
    void (*pause_cb)(void *arg, uint32_t word);
    void *pause_arg;
    wal_coex_voice voice;
    uint8_t hold_counter;
    uint32_t bt_idle_us, min_interval;
    uint8_t rssi_thresh;
    uint8_t level_decision, le_adv_flag, le_hold;
    uint8_t ivl_threshold;
    uint8_t last_reason;
    uint8_t last_link_state;
    uint8_t info_reported; /* the host last heard: 1 a profile is active */
    uint32_t le_mode; /* 1 LE-audio setup, 2 streaming */
    uint8_t first_link_up;
    uint8_t recovery;
    uint8_t flag20;
    uint32_t link_kind; /* 2 */
    uint32_t period_us;
    uint32_t def_words[2];
    uint8_t def_tbl[8];
    uint8_t bt_major, bt_minor;
    /* the system update's inputs from BT and its monitor words */
    uint8_t wlan_offset[2]; /* offsets 1 and 2 of the WLAN share, percent */
    uint8_t override[2];    /* register 0x100 bits 16-23 and 8-15 */
    uint32_t ps_prof_ind, ps_prof_ack;
    uint8_t ps_ind_pending;
    uint32_t ps_ind_us;
    uint32_t mon_start[2], mon_len[2];
    uint8_t mon_restart[2];
    uint32_t prof_stop_us;
    uint8_t mon_hold[2];
    uint32_t ps_updates; /* BT power-save profile indication updates */
    /* the priority budget's inputs and results */
    uint8_t link_sel[2]; /* link-type selector bytes */
    uint8_t match_count; /* links whose version class matches */
    uint8_t min_link;    /* local id of the shortest interval, 0xFF none */
    uint32_t budget_us;  /* time of the last budget computation */
    uint8_t soc_flags;   /* WAL_COEX_SOC_*; 0 unless set (coex parameter 175) */
    uint8_t soc_z;       /* the algorithm selection's byte Z; 0 unless set (coex parameter 176) */
};
#define WAL_COEX_SOC_NO_LE_AUDIO 0x20u /* LE audio is not reported active */
#define WAL_COEX_LE_MODE_STREAM 2u

/* ---- interval state, weight and policy blocks --------------------------------------------- */

struct wal_coex_intvl_state {
    uint32_t base_intvl_us, intvl2_us;
    uint32_t ocs_wlan_us;
    uint32_t wlan_share, period, cur_len;
    uint16_t bt_count, wlan_count;
    uint8_t btsm_state;
    uint8_t sleep, conn_sleep;
    uint8_t syncocs_result;
    uint8_t dyn_ocs_cnt;
    uint32_t t1_us, t2_us;
    uint8_t bt_prio;
    uint16_t u16_default;
    uint8_t byte_default;
    int8_t rssi_min; /* from BT opcode 18 */
    uint32_t bt_reset_ms;
    uint32_t forced_intvl_us;
    cmnos_timer coex_timer;
    /* the scheduler's pass */
    uint32_t next_wlan_us, next_bt_us, cts2_us;
    uint32_t ocs_intvl_us, ocs_dur_us;
    uint32_t new_ocs_dur_us, new_ocs_intvl_us;
    uint32_t forced_ocs_dur_us, forced_ocs_intvl_us;
    uint32_t flags;
    uint8_t prio_cfg_sent;
    uint8_t cts2_retry;
    uint8_t bt_kind, prev_bt_kind;
    uint32_t bt_start_us, bt_len_us;
    uint8_t bt_start_valid;
    uint8_t bt_bw_lim;
    uint8_t traf_status;
    uint32_t traf_tx, traf_rx, traf_elapsed;
    /* The busy counters as the traffic status last read them (they count
     * on; the sums take what they counted since). */
    uint32_t traf_tx_seen, traf_rx_seen;
    uint8_t traf_seen;
    uint32_t toggle1_us, toggle2_us;
    /* the OCS timer's stored stimulus and reason (wal_coex_ocs_timer_start) */
    uint32_t ocs_stim, ocs_reason;
};
/* Scheduler flag bits. */
#define WAL_COEX_IF_PSP 0x3u
#define WAL_COEX_IF_WAIT_BT 0x1u
#define WAL_COEX_IF_WAIT_WLAN 0x2u

struct wal_coex_wght_block {
    uint8_t cur_group, req_group;
    uint8_t group2; /* second group byte */
    uint8_t bcn_selfgen;
    uint8_t wlan_psp;
    uint8_t offchan;
    uint8_t hold;
    uint8_t forced_en; /* forced weights: receive weights 254 */
    uint8_t conn_floor, scan_floor;
    uint16_t pattern;
    uint8_t last_set[44];
    uint8_t last_group; /* 255: none programmed */
    uint32_t programs;  /* weight sets programmed into the MAC coex layer */
    uint8_t active;
    uint8_t intvl_req[2];
    uint8_t psp_wait;
    uint8_t reason;
    uint8_t bt_intvl;
    uint16_t req_hw;
    uint32_t req_word;
    uint32_t applies; /* weight-group applications */
};

struct wal_coex_policy_block {
    uint32_t forced_policy;
    uint32_t forced_wlan_us, forced_bt_us, forced_wght;
    uint8_t dbg_byte;
    uint8_t test_byte; /* the host's unit test sets it */
    uint8_t cfg51; /* the host's configuration 51 */
    cmnos_timer adv_rx_timer;
};

/* ---- GPM send context ---------------------------------------------------------------------- */

#define WAL_MCI_PRIO_IDS 66u

struct wal_mci_gpm_ctx {
    uint32_t pending_msg_bm;
    uint32_t pending_msg_ack_bm;
    uint32_t bt_update_flags;
    uint8_t bt_update_op;
    uint8_t status_query_type;
    uint8_t rxss_threshold;
    uint8_t halt_state;
    uint8_t rssi_report_period;
    int8_t bt_max_tx_power;
    uint8_t three_way[10];
    uint8_t bt_gain_id;
    uint8_t asd_grant, asd_reason;
    uint8_t conn_status[12];
    uint8_t last_summary[12];
    uint8_t prio_id_count;
    uint8_t channels[28];
    uint8_t prio[WAL_MCI_PRIO_IDS];
    uint8_t dbam_request;
    uint32_t unlogged_gpm;
    uint32_t pktlog_ctl;
};

struct wal_mci_version_caps {
    uint8_t bt_major, bt_minor;
    uint8_t cap_cfg;
    uint8_t own_blocks;
    uint8_t own_sent;
    uint8_t peer_blocks;
    uint8_t peer_rcvd;
    uint8_t peer_caps[9];
    uint8_t own_caps[9];
};

/* ---- BT debug block ------------------------------------------------------------------------- */

struct wal_coex_bt_dbg {
    uint32_t last_us;
    uint32_t w71[2], w73[2], w74[2], w72[2];
    uint8_t b72;
    uint8_t crash_reason;
    uint8_t assert_rec[12];
};

/* ---- getters (null before the attach) ------------------------------------------------------ */

wal_coex_dev *wal_coex_dev_get(void);
wal_coex_bt_dev *wal_coex_bt_dev_get(void);
wal_coex_intvl_state *wal_coex_intvl_get(void);
wal_coex_wght_block *wal_coex_wght_get(void);
wal_coex_policy_block *wal_coex_policy_get(void);
wal_mci_gpm_ctx *wal_mci_gpm_ctx_get(void);
wal_mci_version_caps *wal_mci_version_caps_get(void);
wal_coex_bt_dbg *wal_coex_bt_dbg_get(void);

/* The coex MAC (0xFF: none), as the MAC coex layer reports it. */
uint32_t wal_coex_mac(void);
/* The MAC's state record, or null for a MAC past the table. */
wal_coex_mac_state *wal_coex_mac_state_get(uint32_t mac);
