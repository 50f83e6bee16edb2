/*
 * The WAL pdev: one per MAC, built by wal_dev_attach in the middle of the
 * soc attach on "WLAN BE" and kept for the life of the image.  Every layer
 * finds it with wal_soc_get_pdev(mac_id).
 *
 * It ties together the MAC's WHAL handle, its PHY context, the vdev table,
 * the pools vdevs and peer handles come from, the per-MAC transmit,
 * scheduler, statistics, reset and interrupt contexts and the start
 * channel.  The pdev becomes visible in the soc's pdev table as soon as its
 * WHAL handle, MAC id and soc pointer are set; nothing that reads the table
 * runs concurrently with the attach.  pdev_lock guards the event-handler
 * list afterwards.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "sched/ratectrl.h"
#include "types/wal_channel.h"

struct cmnos_thread_blk;
struct pool_mgr_pool;
struct whal_dev;
struct phyrf_phy_ctx;
struct wal_soc;
struct wal_soc_attach_cfg;
struct wal_soc_host_params;
struct wal_thermal_ctx;
struct wal_ast_handle;

/* Limits block: three limits and a count. */
struct wal_pdev_lim_ctx {
    uint32_t count;
    uint32_t limit[3];
    uint8_t rest[112];
};
static_assert(sizeof(wal_pdev_lim_ctx) == 128, "limits block is 128 bytes");

/* Step table handed to the WHAL: three halfwords and eight step words. */
#define WAL_PDEV_STEPS 8u
struct wal_pdev_step_table {
    uint16_t base[2];        /* 0x2800 each */
    uint16_t step;           /* 0x14 */
    uint8_t state;           /* bit 0: base values programmed */
    uint8_t pad;
    uint32_t word[WAL_PDEV_STEPS];
};

/* The record handed to the WHAL with the pdev's configuration. */
struct wal_pdev_whal_cfg_rec {
    struct wal_pdev *pdev;
    uint32_t zero;
    uint32_t two;
    uint32_t three;
};

/* Monitor block (wal_monitor.h's wal_monitor_ctxt): the pdev, the state of
 * its monitor cycle, and the TQM command-queue record of this MAC on each
 * chip of the group. */
#define WAL_MAX_CHIPS 4u
#define WAL_MONITOR_LINKS 6u
struct wal_monitor_link_stats {
    uint32_t active_clients;
    uint32_t free_pct;
    uint32_t tx_pct;
    uint32_t own_rx_pct;
    uint32_t avail_new;
    uint32_t avail_curr;
};
/* One of the class scheduler's idle records: when it was last busy (ms),
 * its count, its flags (bit 8 timing idle, bit 9 an optimisation
 * candidate). */
struct wal_monitor_sawf_sched {
    uint32_t time_ms;
    uint32_t count;
    uint16_t flags;
    uint16_t pad;
};
#define WAL_MONITOR_SAWF_SCHED 4u
/* The MAC's stuck-queue debug record: the first queue found too old (its
 * hardware queue and sub-ring), the age of its pending entries and the
 * time it was found, and how many checks found one. */
struct wal_monitor_stuck_q {
    uint32_t hwq;
    uint32_t sub_ring;
    uint32_t age_ms;
    uint32_t allowed_ms;
    uint32_t time_ms;
    uint32_t found;
};
struct wal_pdev_monitor {
    struct wal_pdev *pdev;
    uint32_t state;
    uint32_t enq_total;
    uint32_t deq_total;
    void *tqm_cmdq[WAL_MAX_CHIPS];
    uint32_t flags;
    cmnos_timer timer;
    uint16_t last_peer_idx;
    uint16_t tids_counted;
    uint32_t max_threshold;
    uint32_t cycle_count;
    uint32_t period_override_ms;
    uint32_t tqm_stats_round;
    wal_monitor_link_stats link_stats[WAL_MONITOR_LINKS];
    uint32_t last_link_stats_ms;
    uint16_t ac_host_ctrl[4];
    uint32_t last_pause_ms;
    uint32_t last_resume_ms;
    uint32_t last_cycle_ms;
    uint32_t short_runs;
    /* The pass's own bookkeeping: peers handled in this run and this cycle,
     * the peers the last statistics pass saw, and the slices each pass ran. */
    uint32_t run_peers;
    uint32_t cycle_peers;
    uint32_t pdev_peers;
    uint32_t policy_runs;
    /* The policy pass's pdev state: the low-latency peers and the pdev's
     * callbacks for a peer that becomes or stops being low-latency, the
     * congestion metric and the pdev-level value derived from it, the VI
     * queues' floor (0: none), and the TIDs the queue statistics step
     * found without dequeues. */
    uint16_t ll_peer_cnt;
    uint16_t pad0;
    void (*ll_start_cb)(struct qcache_peer *q);
    void (*ll_end_cb)(struct qcache_peer *q);
    uint32_t cong_metric;
    uint32_t pdev_level_value;
    uint32_t vi_floor;
    uint32_t idle_tids;
    /* The class scheduler's idle records the pass ages, and the
     * scheduler's optimisation bit it derives from them. */
    wal_monitor_sawf_sched sawf_sched[WAL_MONITOR_SAWF_SCHED];
    uint32_t sawf_sched_opt;
    wal_monitor_stuck_q stuck_q;
};

/* Per-MAC hardware configuration: the MAC's threads and interrupt lines. */
struct wal_pdev_hw_cfg {
    uint32_t mac_id;
    const char *compl_thread;   /* "WLAN TAC0" for MAC 0 */
    const char *sched_thread;   /* "WLAN_SCHED0" */
    const char *intr_thread;    /* "WLAN RT0": interrupts and thermal */
    uint32_t intr_line[2];
    /* MAC 0 only (zero on other MACs), in the record's order. */
    uint16_t thread_pair[2];    /* {6, 8}: "WLAN TAC0", "WLAN_SCHED0" */
    uint32_t word12;            /* 12 */
    uint16_t sig_a[6];          /* 5, 1, 3, 4, 5, 7 */
    uint16_t sig_b[17];         /* 9 to 25 */
    uint16_t sig_c;             /* 25 */
    uint16_t sig_d[4];          /* 27, 28, 29, 34 */
    uint16_t sig_e;             /* 35 */
    uint32_t soc_sig_thread;    /* 1: "WLAN RT0" takes the soc-level signal */
    uint32_t pair_a[2];         /* {1, 2} */
    uint32_t word3;             /* 3 */
    /* Every MAC. */
    uint32_t pair_b[2];         /* {11, 9} */
    uint32_t pair_c[2];         /* {13, 15} */
    uint32_t pcss_word;         /* baseband PCSS-interface query, kind 4 */
    uint32_t zero;
    void *rec;                  /* a record of the pdev */
};

/* Reset context: its statistics and the device-reset timer. */
struct wal_reset_ctx {
    void *stats;
    uint32_t timer_next;        /* 0xFFFFFFFF: not armed */
    void (*timer_fn)(void *arg);
    void *timer_arg;
    uint32_t one_shot;
    uint16_t flags;             /* 8 at attach */
};

/* Pdev statistics records. */
#define WAL_PDEV_STATS_BLOCKS 33u

/* flags bits the attach sets. */
#define WAL_PDEV_F_BIT3 (1u << 3)
#define WAL_PDEV_F_BIT5 (1u << 5)
#define WAL_PDEV_F_NOT_MAC0 (1u << 7)
#define WAL_PDEV_F_LATE_MASK 0x1FE00u
#define WAL_PDEV_F_OPT23 (1u << 23)
/* The pdev's power-save flag: the queues get power-save handling. */
#define WAL_PDEV_F_PS (1u << 24)

/* flags bits of the device reset: receive is neither suspended nor
 * resumed around a reset; modes 3 and 5 restart; a reason-91 request
 * waits for a pending reset of its mode. */
#define WAL_PDEV_F_QUIESCE_SKIP (1u << 0)
#define WAL_PDEV_F_RESTART (1u << 4)
#define WAL_PDEV_F_GLOBAL_WAIT (1u << 25)

/* The device reset's repetition detector: the last request's time (low
 * word of the millisecond clock), mode, reason and two return addresses,
 * and how many identical requests followed it within 30 ms. */
struct wal_reset_capture {
    uint32_t last_reset_ms;
    uint32_t mode;
    uint32_t reason;
    uint32_t c0;
    uint32_t c1;
    uint32_t consec_reset_cnt;
};
static_assert(sizeof(wal_reset_capture) == 24, "six words");

/* Device reset statistics (the per-mode counters count on pdev 0 only). */
#define WAL_DEV_RESET_MODES 32u
struct wal_dev_reset_stats {
    uint32_t mode_cnt[WAL_DEV_RESET_MODES];
    uint32_t rx_drain_fail; /* modes 6, 15, 18 whose suspend answered 7 */
    uint32_t reason90;      /* modes 6, 15, 18 with reason 90 */
    uint32_t completed;
    uint32_t last_complete_ms;
    uint32_t retry_ok;       /* reason 91 admitted after waiting */
    uint32_t global_refused; /* reason 91 refused on pdev 0 */
};

/* Pdev parameters kept in the pdev (wal_dev.cpp): the tuning block and
 * the pdev's own bytes and words, by parameter id. */
struct wal_pdev_tuning {
    uint8_t b0, b1;                    /* 0, 1 */
    uint16_t h2;                       /* 2 */
    uint8_t b3[4];                     /* 3 */
    uint8_t b4;                        /* 4 */
    uint8_t pdev_b[5];                 /* 6, 21, 26, 28, 50 */
    uint16_t txpower_limit_2g;         /* 7, 151 */
    uint16_t txpower_limit_5g;         /* 8, 152 */
    uint32_t w23, w80, w81;            /* 23, 80, 81 */
    uint16_t ppdu_dur_su, ppdu_dur_mu; /* 24, 89 */
    uint32_t w25;                      /* 25 */
    uint32_t w31;                      /* 31 */
    uint32_t w32[4];                   /* 32 */
    uint16_t feature36;                /* 36 */
    uint8_t feature36_on;
    uint8_t b37;             /* 37 */
    uint16_t h38, h39, h118; /* 38, 39, 118 */
    uint32_t ext_cfg45;      /* 45 */
    uint32_t w49, w69, w93, w114, w117, w134, w135;
    uint32_t w59; /* 59 */
    uint8_t b59_flag;
    uint16_t ppdu_dur[2];            /* 68 */
    uint32_t mac_word70;             /* 70 */
    uint32_t dfs_word76, dfs_word77; /* 76, 77 */
    uint8_t bit78;                   /* 78 */
    uint8_t nav_override_set;        /* 79 */
    uint8_t b92;                     /* 92 */
    uint8_t b112;                    /* 112 */
    uint8_t b113;                    /* 113 */
    uint16_t nav_offset;             /* 115 */
    uint8_t b116;                    /* 116 */
    uint16_t h119;                   /* 119 */
    uint32_t w136;                   /* 136 */
    uint8_t bit122;                  /* 122 */
    uint32_t w127;                   /* 127 */
    uint32_t w128;                   /* 128 (bits 9-24), 129 (bit 8) */
    uint8_t b131;                    /* 131 */
    uint32_t w132, w133;             /* 132, 133 */
    uint8_t b137;                    /* 137 */
    uint8_t b140;                    /* 140, 136 read back */
    uint8_t b142;                    /* bit 0: 142, bit 2: 146 */
    uint32_t mac_word148;            /* 148 */
    uint8_t b149;                    /* 149 */
    uint8_t b150;                    /* 150 */
    uint8_t b158;                    /* bit 2: 158 */
    uint32_t ul_mu;                  /* 52: the uplink-MU setting */
    uint32_t rssi_temp_offset;       /* 27: the RSSI temperature offset */
    wal_channel dbw_chan;            /* the dynamic-bandwidth channel */
};

/* state_flags bits. */
#define WAL_PDEV_SF_RESET_DIS (1u << 1)
#define WAL_PDEV_SF_BIT2 (1u << 2)
#define WAL_PDEV_SF_BIT3 (1u << 3)
#define WAL_PDEV_SF_DSTALL (1u << 5) /* data stall configured */
#define WAL_PDEV_SF_BIT7 (1u << 7)
#define WAL_PDEV_SF_BIT8 (1u << 8)

/* Inter-chip channel kinds served by threads, and hardware links. */
#define WAL_MLO_MSG_KINDS 4u
#define WAL_MLO_HW_LINKS 6u
#define WAL_MLO_ALL_KINDS 7u
#define WAL_MLO_MACS 3u

/* The pdev's multi-link message counters: messages dropped during the
 * multi-link recovery and messages refused because the ring was full,
 * per sending MAC and kind 0-6, and doorbells taken before reception was
 * enabled. */
struct wal_mlo_ipc_stats {
    uint32_t recovery_drops[WAL_MLO_MACS][WAL_MLO_ALL_KINDS];
    uint32_t ring_full_drops[WAL_MLO_MACS][WAL_MLO_ALL_KINDS];
    uint32_t early_doorbells;
    uint32_t doorbells;       /* doorbell interrupts served */
    uint32_t bcast_doorbells; /* broadcast doorbells from partners */
    uint32_t bad_doorbells;   /* pending bits above 4 */
    uint32_t tqm_sent;        /* TQM-path messages handed on */
    uint32_t tqm_unsent;      /* TQM-path messages with no command queue */
    uint32_t ftm_requests[WAL_MLO_HW_LINKS];
    uint32_t ftm_responses[WAL_MLO_HW_LINKS];
    uint32_t ftm_ping_outstanding;
    uint32_t bad_rings; /* sends and drains refused: the channel's ring record failed its check */
    uint64_t last_doorbell_us;
};
struct wal_mlo_ipc_desc;
/* A partner's broadcast doorbell that started the crash handling. */
struct wal_mlo_bcast_crash_rec {
    uint64_t time_us;
    uint32_t src_link;
    uint32_t bits;
    uint32_t count;
};

/* One radio (pdev) of the soc.  Its rings, filters and flow-search table
 * are changed only by its owner thread: other threads post it requests. */
/* The pdev's channel statistics for the host (wal_pdev_chan_stats_update):
 * 64-bit totals of the MAC's channel counters in the WHAL's order (busy,
 * cycles, transmit, receive, own-BSS receive), the readings they were last
 * brought up to, and the pdev's completed-reset count at that reading. */
#define WAL_CHAN_STATS_COUNTERS 5u
struct wal_chan_stats {
    uint64_t total[WAL_CHAN_STATS_COUNTERS];
    uint32_t prev[WAL_CHAN_STATS_COUNTERS];
    uint32_t resets;
};

struct wal_pdev {
    uint32_t mac_id;
    cmnos_thread_blk *owner;          /* the WLAN thread that owns the pdev */
    /* Flow-search operations posted to the owner and not yet applied:
     * "WLAN_HIF" increments, the owner decrements (both atomically). */
    uint32_t fse_inflight;

    pool_mgr_pool *vdev_pool;
    pool_mgr_pool *vdev_sub_pool_a;
    void *peer_handle_pool;
    void *vdev_list_head;
    void **vdev_list_tail;
    pool_mgr_pool *cmd_pool;
    void *evt_list;
    kora_mutex_t pdev_lock;
    void **vdev_table;                /* max_vdevs slots at the end of the record */
    uint8_t max_vdevs;
    uint8_t bss_bitmap_words;         /* (max_vdevs + 31) / 32 */
    uint8_t num_bss_ies;
    uint8_t num_bss_ies2;
    void *tx_ctx;
    void *handler_list;
    void *intr_ctx;
    wal_ast_handle *ast;
    uint32_t chainmask_default[2];
    uint32_t cfg_words[5];
    uint32_t flags;
    kora_mutex_t lock2;
    kora_mutex_t lock3;
    kora_mutex_t lock4;
    kora_mutex_t lock5;
    uint16_t state_flags;
    uint8_t num_ac_queues;
    uint8_t chip_id;
    void (*dev_cb)(wal_pdev *pdev, uint32_t event, void *arg);
    whal_dev *whal;
    wal_soc *soc;
    void *sched_ctx;
    struct wal_pdev_pause *pause; /* connection pause (wal_connection_pause.cpp) */
    void *rx_ctx;
    uint16_t *rx_param_word; /* wal_rx_pdev_param_alloc */
    wal_pdev_monitor *monitor;
    wal_thermal_ctx *thermal_ctx;
    phyrf_phy_ctx *phy;
    wal_pdev_step_table *step_table;
    wal_pdev_whal_cfg_rec *whal_cfg_rec;
    uint32_t mac_active;
    /* Suspend state the transmit monitor's timers skip on: the suspend
     * flag of the pdev suspend request, and the host's suspend state of
     * the pdev (1 suspended). */
    uint8_t suspend_req;
    uint8_t host_suspend_state;
    void **stats_blocks;
    wal_pdev_hw_cfg *hw_cfg;
    wal_pdev_lim_ctx *lim_ctx;
    wal_reset_ctx *reset_ctx;
    uint8_t tx_def_b;                 /* 1 */
    uint16_t tx_def_h;                /* 32 */
    uint32_t tx_def_w;                /* 500 */
    uint8_t bcast_addr[6];
    uint8_t mac_addr_copy[6];
    uint8_t mac_addr[6];
    uint8_t ext_cfg_byte;
    uint8_t opt_byte;
    uint32_t ext_cfg_word;            /* saved extended MAC configuration word */
    uint32_t opt_word;
    /* The MAC takes the TWT peer commands (pause, in-SP): a paused peer's
     * PPDUs wait in the MAC until its service period (wal_peer_twt_*). */
    uint8_t twt_mac_peer_cmd;
    /* Multi-link channels (ar_wal_mlo_ipc.cpp): producers by (kind,
     * destination link), consumers by (kind, source link). */
    wal_mlo_ipc_desc *ipc_prod[WAL_MLO_MSG_KINDS][WAL_MLO_HW_LINKS];
    wal_mlo_ipc_desc *ipc_cons[WAL_MLO_MSG_KINDS][WAL_MLO_HW_LINKS];
    wal_channel cur_chan;
    wal_channel home_chan;
    void *doorbell;
    void *cce_ctx;
    pool_mgr_pool *vdev_sub_pool_b;
    /* Rate control (filled by its attach): the operation table, the
     * low-latency state operations, the probe-period overrides (low 16
     * bits minimum, high 16 bits maximum, 0xFFFF the configuration's) and
     * the per-pdev record. */
    rc_pdev_ops rc_ops;
    uint32_t (*rc_ll_state_alloc)(rc_node *node);
    void (*rc_ll_state_free)(rc_node *node);
    uint32_t rc_probe_override[2];
    rc_pdev *rc;
    pool_mgr_pool *vdev_sub_pool_c;
    pool_mgr_pool *vdev_sub_pool_d;
    pool_mgr_pool *vdev_sub_pool_e;
    pool_mgr_pool *vdev_sub_pool_f;
    pool_mgr_pool *vdev_sub_pool_g;
    pool_mgr_pool *vdev_sub_pool_h;
    pool_mgr_pool *vdev_sub_pool_i;
    pool_mgr_pool *vdev_sub_pool_j;
    uint16_t rx_counters[6];
    /* TIDs of vdevs: the configuration's num_tids less max_peers. */
    uint32_t vdev_tids;
    /* MSDU-queue mapping set at the host's WMI init: MSDU-queue index to
     * flow-queue type (0xFF none) and back (8 none); the device's default
     * mapping (8 entries, null when the device has none). */
    const uint32_t *default_msduq_idx_to_flowq_type_mapping;
    uint32_t msduq_idx_to_flowq_type[8];
    uint32_t flowq_type_to_msduq_idx[8];
    uint32_t rx_chainmask;            /* receive chain mask */
    uint8_t vow_cfg;                  /* video-over-wireless setting */
    uint32_t vow_params[3];           /* video-over-wireless parameter words (unit-test command 25) */
    /* The congestion control's per-pdev MSDU limits: what the pdev needs
     * and what it may take. */
    struct {
        uint32_t max_msdu_required;
        uint32_t max_msdu_available;
    } cc_lim;
    uint32_t carrier_cfg;             /* carrier configuration word */
    uint8_t ten_ff[10];               /* 0xFF each from attach on */
    /* Event handlers (wal_pdev_evt.cpp): evt_list is the head of the
     * wal_event_handler list; pdev_lock (recursive) guards it with its
     * tail link, the union of the masks and the dispatch depth. */
    void **evt_list_tail;             /* null until the first registration */
    uint32_t evt_union_mask;
    uint8_t evt_dispatch_depth;       /* dispatches in progress */
    /* Thread of handlers whose mask has bit 30; null: the owner. */
    cmnos_thread_blk *secondary_thread;
    uint32_t power_state;             /* desired */
    uint32_t power_state_done;        /* last completed */
    uint32_t link_pm_state;           /* the link's power-management state (multi-link link selection) */
    uint8_t sendbar_in_progress;      /* a kickout's management BAR is being sent (wal_mlo_tx.cpp) */
    /* TSF, BSS and station-slot maps (wal_concurrency.cpp): vdev id of
     * each holder, 255 free; pdev_sta_id_map[3] is the vdev last put on
     * the address mask. */
    uint8_t pdev_tsf_id_map[2];
    uint8_t pdev_bss_id_map[4];
    uint8_t pdev_sta_id_map[4];
    uint8_t mask_mac[6];
    uint8_t base_mac[6];
    /* Receive-filter users: caller bits that want each filter bit. */
    uint16_t rx_filter_users_10;
    uint16_t rx_filter_users_20;
    uint16_t rx_filter_users_4000;
    uint16_t rx_filter_type_users;
    /* Non-zero: tsf_alloc of a vdev that holds a TSF id does nothing. */
    uint32_t tsf_alloc_mode;
    /* Receive flag word: bit 2 or 8 keeps receive-filter bit 15 on restore. */
    uint32_t rx_flag_word;
    /* Receive control (wal_rx_control.cpp): set while a vdev's receive
     * filter flag is on; the receive mode word (bits 17-18 copied into
     * bits 19-20 while it is). */
    uint8_t rx_filter_active;
    uint32_t rx_mode_word;
    /* Receive mode control (pdev parameters 90, 98 and 99, wal_dev.cpp):
     * the control byte (WAL_PDEV_RXM_*), the low byte of the last negative
     * parameter-90 value without its receive-setting bit, and the timer. */
    uint8_t rx_mode_ctrl;
    uint8_t rx_mode_aux;
    cmnos_timer rx_mode_timer;
    /* What vdev attach takes from its pdev (wal_vdev.cpp). */
    uint8_t bss_cap;                  /* bit 3: BSS limit applies (bss_flags bit 21) */
    uint8_t ac_cfg_a[4];              /* per access category: ac_byte_a of a vdev */
    uint8_t ac_cfg_b[4];              /* per access category: ac_byte_b of a vdev */
    uint32_t ac_cfg_word[4];          /* per access category: ac_word of a vdev */
    uint32_t bss_param37_limit;       /* bss_param37 of a vdev when bss_cap bit 3 */
    uint32_t subtype6_marker;         /* 1 once a sub-type 6 vdev attached */
    /* 1: a vdev attached while the soc's flow word is unconfigured installs
     * the default flow word (wal_vdev_flow_config). */
    uint8_t flow_cfg_byte;
    /* Non-zero: the pdev's started stations are proxy stations, set up
     * again by wal_vdev_sta_proxy_refresh. */
    uint8_t proxy_sta_flag;
    /* Non-transmitted BSS slots 4 to 7: vdev id per slot, 255 free. */
    uint8_t non_trans_bss_map[4];
    /* Runs in each vdev attach, once the vdev's transmit and scheduler
     * defaults are set, for the pdev's own per-vdev state (null: none). */
    void (*vdev_attach_hook)(wal_pdev *pdev, struct wal_vdev *vdev);
    /* Vdev start/up/down/stop bookkeeping (wal_vdev_up.cpp). */
    uint8_t vdev_up_cnt[7];           /* up vdevs per type 0-6 */
    uint8_t monitor_byte;             /* non-zero while a monitor vdev is up */
    uint32_t vdev_up_total;           /* up vdevs of every type */
    uint8_t first_he_sta_vdev_id;     /* first HE station vdev; 0xFF none */
    uint8_t intf_cap;                 /* bit 2: 6 GHz interference detection */
    uint8_t six_ghz_flag;             /* a lone vdev runs on 5925-7125 MHz */
    uint8_t ul_resp_pending;          /* the transmit path wants an uplink-response vdev */
    /* Interference (AWGN/OBSS) detection state of the pdev. */
    uint8_t awgn_state;
    uint8_t awgn_bw;                  /* bandwidth class of the configured channel */
    uint8_t awgn_timer_armed;
    uint8_t awgn_pad;
    uint8_t awgn_cfg[8];              /* detector settings copied at configuration */
    uint64_t awgn_cfg_word;
    uint32_t awgn_period_ms;
    /* Chain management's view of the vdevs coming up: runs before a vdev
     * takes its TSF at up (with its type) and before it gives it back at
     * down (with -1).  Null: none. */
    void (*vdev_chain_hook)(wal_pdev *pdev, int32_t vdev_type);
    /* Peer deletion throttle (wal_peer_mgmt.cpp): deletions resumed and
     * not yet confirmed, and the FIFO of deletions waiting for room,
     * linked through the handles' delete_next. */
    uint32_t pdev_peer_deletes_in_progress;
    struct wal_peer *peer_del_q_head;
    struct wal_peer *peer_del_q_tail;
    /* Device reset (wal_dev_reset.cpp): reset_lock guards reset_inprog
     * (bit m: a reset of mode m admitted and not completed), the
     * reset_dis bit of state_flags and reset_capture. */
    kora_mutex_t reset_lock;
    uint32_t reset_inprog;
    wal_reset_capture reset_capture;
    wal_dev_reset_stats reset_stats;
    uint32_t chan_change_flag; /* handed to the MAC reset */
    uint32_t hw_state;         /* bit 7 cleared after a hardware reset */
    uint8_t reset_escalated;   /* a mode-7 reset took the mode-2 bit */
    /* Receive ring reset (message 117 on "WLAN BE"): the handler gives
     * rx_rings_reset_done, the reset completion of mode 13 waits on it. */
    kora_sem_t rx_rings_reset_done;
    uint32_t rx_rings_reset_cnt;    /* ring resets handled */
    uint32_t rx_rings_reset_reason; /* reason of the last one */
    /* Pdev parameters (wal_dev.cpp). */
    wal_pdev_tuning tuning;
    /* Channel change (wal_channel_change.cpp). */
    wal_channel greenap_chan;   /* the channel as GreenAP narrowed it */
    uint32_t greenap_word;      /* bit 2: GreenAP on; bit 26: narrowed by GreenAP */
    uint32_t saved_rx_filter;   /* the receive filter over a change */
    uint8_t band_cap;           /* 1: the transceiver reports the band capable */
    uint8_t chan_switch_status; /* the MAC's channel-switch status, low byte */
    /* Statistics sources of the HTT statistics producers (created on
     * first use, wal_htt_stats_src.cpp). */
    struct wal_pdev_htt_src *htt_src;
    /* The buffer-free callback of the management buffers the pdev's local
     * frames complete (the WLAN layer's; null: the buffers' own free). */
    void (*buf_free_cb)(struct kbf *buf);
    /* Multi-link message counters (ar_wal_mlo_ipc.cpp). */
    wal_mlo_ipc_stats mlo_ipc_stats;
    wal_mlo_bcast_crash_rec mlo_bcast_crash;
    /* Multi-link option byte: bit 4 keeps the WDS ageing timer unarmed,
     * bit 6 suppresses address announcements to partner links.  The
     * multi-link link table: slot s (0-4) present when bit s of
     * ml_link_present is set, naming hardware link ml_link_id[s]. */
    uint8_t ml_opt_byte;
    uint8_t ml_link_present;
    uint8_t ml_link_id[5];
    /* Beacon suspension of a Max Channel Switch Time announcement: the
     * suspension and the TSF-slot-held word, set together by the beacon
     * template store, cleared by vdev up. */
    uint32_t bcn_suspend;
    uint32_t bcn_suspend_tsf;
    /* The channel statistics the host asks for (wal_pdev_hw.cpp). */
    wal_chan_stats chan_stats;
    /* The WDS ageing timer (wal_ast_wds.cpp), on "WLAN RT0". */
    cmnos_timer wds_age_timer;
    /* The AST event ring (wal_ast_wds.cpp): slots of 16 bytes. */
    uint8_t *ast_evt_ring;
    uint32_t ast_evt_slots;
    /* ---- moves between pdevs (wal_vdev_migrate.cpp, wal_peer_migrate.cpp) ---- */
    /* WAL_PDEV_MIG_* of the vdev migration this pdev is the old one of,
     * and the vdevs (bit = vdev id) of the migration this pdev is part of. */
    uint32_t mig_state;
    uint32_t mig_vdev_bitmap;
    /* 1: the pdev's MAC is quiesced around a migration (abort, suspend,
     * reset when either fails) and resumed after it. */
    uint32_t mig_reset_needed;
    /* The pdev's mode as a peer migration reads it: 1 the pdev runs its
     * own MAC, whose reception and transmission the move stops. */
    uint32_t mig_mode;
    /* WAL_PDEV_MIG_F_VDEVS while a vdev set of the pdev moves (atomic);
     * the transmit side's WAL_PDEV_MIG_TX_F_PEER while a peer of it moves
     * (atomic); the transmit work in progress a peer move waits out
     * (atomic); and the signal the threads' answers to a move give. */
    volatile uint32_t mig_flags;
    volatile uint32_t mig_tx_flags;
    volatile uint32_t mig_busy;
    kora_sem_t mig_signal;
    /* The row of the run-time thread table of the pdev's own transmit
     * thread. */
    uint32_t mig_thread_row;
    /* The beacon-timing record the access point's stations keep in step
     * with: {value, valid mark, timing word}. */
    uint32_t bcn_timing[3];
    /* Partial block-ack of the pdev's transmit path (1 enabled). */
    uint32_t partial_ba;
    /* Station slots of the peers attached to the pdev (bit = slot taken). */
    uint32_t peer_sta_slots;
    /* 1: a multi-link station's MLD address also gets an entry with its
     * second hardware peer record on a vdev of flag bit 20 (set by the
     * pdev's configuration; 0 after creation). */
    uint32_t ml_second_entry_opt;
};
#define WAL_PDEV_PEER_STA_SLOTS 32u
#define WAL_PDEV_MIG_IDLE 0u
#define WAL_PDEV_MIG_PRE 1u
#define WAL_PDEV_MIG_DONE 2u
/* A vdev set of the pdev is being moved (mig_flags). */
#define WAL_PDEV_MIG_F_VDEVS (1u << 5)
/* A peer of the pdev is being moved (mig_tx_flags). */
#define WAL_PDEV_MIG_TX_F_PEER (1u << 5)

/* One registration for pdev or vdev events, taken from the pdev's handler
 * pool (cmd_pool, 20-byte elements).  callback is called as
 * callback(object, event record, arg) on the registering thread. */
struct wal_event_handler {
    wal_event_handler *next;
    void (*callback)(void *obj, void *evt, void *arg);
    void *arg;
    uint32_t event_mask;
    uint16_t thread_id;       /* thread that registered */
    uint16_t deleted;         /* unregistered while a delivery runs */
};

/* The MSDU-queue mapping every pdev starts with (8 entries). */
extern const uint32_t wal_default_msduq_idx_to_flowq_type_mapping[8];

/* Builds the pdev of the next MAC, stores it in *out_pdev (the soc's
 * pdev-table slot) as soon as its WHAL handle, MAC id and soc pointer are
 * set, and returns it.  Runs inside the soc attach. */
wal_pdev *wal_dev_attach(wal_pdev **out_pdev, const wal_soc_host_params *host_params,
                         const wal_soc_attach_cfg *cfg);

/* The MAC id the next wal_dev_attach takes.  The soc attach starts it at
 * 0: it is the only creator of pdevs. */
void wal_dev_next_mac_id_reset(void);

/* The management-buffer count table: 48 halfwords, published for the
 * module init and the transmit path's management-buffer init. */
#define WLAN_BUF_CFG_ENTRIES 48u
extern uint16_t *wlan_buf_cfg;
/* Allocates and fills wlan_buf_cfg (the WLAN main init calls it). */
void wlan_buf_cfg_init(void);

/* Set to 1 when the first pdev's statistics records exist. */
extern uint32_t g_wal_pdev_stats_ready;

/* The chain-mask default pair every pdev starts from. */
extern const uint32_t g_wal_chainmask_default[2];
/* Defaults the pdev attach publishes: a halfword, a word and a byte. */
extern uint16_t g_wal_pdev_def_h;
extern uint32_t g_wal_pdev_def_w;
extern uint8_t g_wal_pdev_def_b;

/* Video-over-wireless and carrier settings of a pdev. */
void wal_pdev_vow_enable(wal_pdev *pdev, uint8_t value);
void wal_pdev_carrier_config(wal_pdev *pdev, uint32_t value);

/* Builds the pdev's monitor block (TQM command-queue records of its MAC)
 * and binds the pdev to the scheduler thread's yield signals. */
void wal_pdev_monitor_init(wal_pdev *pdev);
