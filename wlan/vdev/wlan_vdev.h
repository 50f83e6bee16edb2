/*
 * WLAN virtual devices (vdevs) and their peers: the records the control
 * layer keeps per interface and per associated station.
 *
 * The control layer creates and changes them on the WLAN thread that owns
 * the vdev; the WMI event builders only read them, on that same thread.
 * It holds the fields the event builders read.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "types/wlan_opmode.h"
#include "wal/wal_rx_dup_chk.h"

/* wlan_vdev.offload_flags: the offload layer answers kickouts itself. */
#define WLAN_VDEV_OFFLD_KICKOUT 0x4u

/* Peer types (wlan_peer.peer_type). */
#define WLAN_PEER_TYPE_DEFAULT 0u
#define WLAN_PEER_TYPE_TDLS 2u
#define WLAN_PEER_TYPE_SELF_AP 0x81u  /* the AP vdev's own entry */

/* The vdev has no RSSI monitor context, or the monitor has no average. */
#define WLAN_RSSI_NONE (-128)

struct wlan_peer;
struct wlan_ctx;
struct pool_mgr_pool;
struct wal_vdev;
struct wal_pdev;
struct wal_peer;
struct wmi_parsed_ent;
struct wmi_evt_buf;
struct wlan_vdev_evt_entry;
struct wlan_bss_info;
struct wlan_vdev_pause_waiter;

struct wlan_vdev {
    uint8_t vdev_id;
    uint8_t pad_id[2];
    uint8_t has_rssi_mon;             /* the vdev keeps a beacon RSSI average */
    uint32_t offload_flags;           /* WLAN_VDEV_OFFLD_* */
    wlan_peer *bss_peer;              /* a station vdev's own BSS peer */
    int32_t bcn_rssi_avg;             /* average beacon RSSI (dBm) */
    uint8_t mac_id;                   /* the MAC the vdev runs on */
    uint8_t is_up;
    uint8_t tsf_report_en;            /* the device's TSF report includes it */
    uint8_t has_clients;              /* an AP with associated stations */
    uint32_t flags;                   /* WLAN_VDEV_F_* */
    /* ---- the vdev manager's slot state ---- */
    uint16_t vdev_state;              /* WLAN_VDEV_STATE_* */
    uint16_t pad_state;
    wlan_ctx *dev;                    /* the owning device context */
    void *evt_head;                   /* event-handler list; empty: null head, */
    void **evt_tail;                  /* tail link pointing at the head */
    /* ---- the vdev manager's record (create, delete, notifications) ---- */
    uint8_t ic_opmode;                /* WLAN_IC_OPMODE_* */
    uint8_t sub_opmode;               /* the host's vdev sub-type, as received */
    uint8_t cmd_last_byte;            /* the create command's last byte */
    uint8_t vdev_del_cnt;             /* delete commands seen, wraps */
    uint8_t mac_addr[6];
    uint8_t mac_addr2[6];             /* second copy, kept by create */
    wal_vdev *wal_vdev_ptr;
    uint32_t ctrl_flags;              /* WLAN_VDEV_CTRL_*; bits also set from other threads: atomic */
    uint32_t ctrl_flags2;             /* WLAN_VDEV_CTRL2_*; likewise */
    uint32_t rt_evt_bitmap;           /* bit 8+code sent, bit 9+code handled; atomic */
    uint32_t vdev_flags;              /* the create command's flags */
    uint32_t vdevid_trans;
    uint32_t del_resp_pending;
    uintptr_t del_peer_wait;          /* the peer holding the delete, bit 0 its flag */
    void *bcn_ctxt;                   /* beacon offload context (owned by the beacon offload) */
    uint32_t pause_delay_us;
    uint32_t max_pause_delay_us;      /* 0xFFFFFFFF: no limit */
    int32_t thresholds[2];            /* -50 and -70 at create */
    /* AP idle times (s), vdev parameters 0x28-0x2A; create: 100, 400, 405 */
    uint16_t min_idle_inactive_time_secs;
    uint16_t max_idle_inactive_time_secs;
    uint16_t max_unresponsive_time_secs;
    uint16_t sta_cnt;                 /* a station's counter, cleared by RT notification 3 */
    uint8_t sched_flags;              /* scheduler flag byte */
    uint8_t pad_mgr[3];
    void *resmgr_link;                /* resource-manager link (started vdevs) */
    void *hp_chreq;                   /* the HP channel request (started vdevs) */
    void *mlo_ctx;                    /* the multi-link context, with the MLD address */
    uint8_t mld_addr[6];
    uint8_t evt_walk_depth;           /* event_notify walks in progress */
    uint8_t evt_dead;                 /* entries unregistered during a walk */
    uint32_t sched_pending;           /* the scheduler's pending word */
    uint32_t stats_words[4];          /* statistics the delete clears */
    wlan_bss_info *bss_info;          /* BSS and channel record (start, up); null before start */
    /* ---- pause and unpause (wlan_vdev_pause) ---- */
    uint32_t pause_bitmap;            /* one bit per module holding a pause */
    uint16_t pause_seq;               /* pause sequence number; wraps 0xFFFF -> 1 */
    uint8_t enable_null_leaky_ap_pause;  /* bit 1 coexistence, bit 3 host: no leak detection */
    uint8_t pause_flags;              /* WLAN_VDEV_PAUSE_F_* */
    wlan_vdev_pause_waiter *pause_waiters;
    wlan_vdev_pause_waiter *unpause_waiters;
    cmnos_timer pause_timer;
    uint32_t pause_start_us;          /* station: when the pending pause began */
    uint32_t avg_data_null_tx_delay;  /* us */
    uint32_t avg_rx_leak_window;      /* us */
    uint32_t consec_detect_leaky_ap_cnt;
    uint32_t no_null_to_ap_bitmap;    /* non-zero: never pause through power save */
    uint8_t consec_pause_ok;          /* pause completions without failure */
    uint8_t pad_pause[3];
    wlan_vdev *paired_vdev[2];
    /* ---- AP TBTT placement (wlan_vdev_tbtt) ---- */
    uint8_t tbtt_link_type;           /* WLAN_TBTT_LINK_* */
    uint8_t pad_tbtt[3];
    int32_t ap_tbtt_offset;           /* AP: placement gap/correction; STA: local clock - TSF (µs) */    /* ---- association (wlan_peer_assoc) ---- */
    uint8_t assoc_sta_cnt;            /* AP: associated stations (not BSS, PASN or 0x81 peers) */
    uint8_t peer_bw_req;              /* the class the host last asked a peer's width for */
    uint16_t mgmt_seq; /* next sequence number of frames the firmware builds (12 bits) */
    /* ---- software beacon miss (wlan_swbmiss_offload) and keepalive
     * (wlan_vdev_keepalive) ---- */
    struct wlan_swbmiss_vdev *swbmiss; /* station: the beacon-miss context */
    uint8_t keepalive_method;          /* station: WLAN_KA_METHOD_* */
    uint8_t keepalive_mode;            /* station: 0 after an interval of silence, else every interval */
    uint8_t keepalive_retry;           /* station: failed sends in a row */
    uint8_t keepalive_flags;           /* WLAN_VDEV_KA_F_* */
    uint8_t keepalive_tmpl_mac[6];     /* the ARP template's MAC (methods 2 and 4) */
    uint8_t if_out_of_sync;            /* ifOutOfSync: the AP's beacons are being hunted */
    uint8_t pad_ka;
    uint32_t keepalive_tmpl_words[2]; /* the ARP template's two address words */
    cmnos_timer keepalive_timer;
    uint32_t keepalive_interval;  /* s; 0 off */
    uint32_t keepalive_start_tsf; /* the MAC's 32-bit TSF when the timer was last armed */
    /* ---- bandwidth change without a restart (wlan_vdev_bw_change) ---- */
    uint8_t ap_operate_bw;  /* bandwidth code the AP operates at; 5 none (create) */
    uint8_t req_bw;         /* the bandwidth code last asked for */
    uint8_t leaky_ap_flags; /* WLAN_VDEV_LEAKY_AP_* */
    uint8_t pad_bw;
    /* ---- power management and the beacon core ---- */
    uint8_t pm_arb_flag; /* set by vdev events 9 and 14, cleared by 10 and 15 */
    uint8_t pad_pm[3];
    struct wlan_pm_arb_client *pm_client; /* the vdev's arbiter client (module 17) */
    struct wlan_beacon_ctx *bcn_core;     /* the beacon core's context; null for monitor vdevs */
    struct wlan_ps_sta_handle *ps_sta;    /* a station's power-save handle (wlan/powersave) */
    struct wlan_pps_vdev *pps;            /* a station's packet power-save record (wlan_pps) */
    /* ---- the scheduling-mode probe (wlan_vdev_sched_probe) ---- */
    uint32_t sched_probe_in_progress; /* the scheduler runs a probe for the host */
    uint32_t sched_probe_cookie;      /* the host's cookie of the running or last probe */
    /* ---- local frames (wlan_mgmt_local_txrx) ---- */
    int32_t deauth_pending; /* deauthentications in flight holding the power-management client */
};
/* wlan_vdev.leaky_ap_flags */
#define WLAN_VDEV_LEAKY_AP_DETECT_ENABLED 0x1u  /* leaky_ap_detect_enabled */
#define WLAN_VDEV_LEAKY_AP_DETECT_REQ_PEND 0x2u /* leaky_ap_detect_req_pend */

/* ic_opmode: the vdev's operating mode, WLAN_IC_OPMODE_* (types/wlan_opmode.h). */

/* ctrl_flags */
#define WLAN_VDEV_CTRL_HP_STATE_MASK 0xCu
#define WLAN_VDEV_CTRL_UP_DONE (1u << 8)
#define WLAN_VDEV_CTRL_BIT13 (1u << 13)
#define WLAN_VDEV_CTRL_DEL_PENDING (1u << 16)
#define WLAN_VDEV_CTRL_DEL_ACK_RT (1u << 25)
#define WLAN_VDEV_CTRL_DEL_ALL_ISSUED (1u << 30) /* a delete-all response is owed */
/* ctrl_flags2 */
/* The station's WAL vdev is its MAC's AST vdev (WAL vdev parameter 27 set). */
#define WLAN_VDEV_CTRL2_AST_VDEV (1u << 8)
#define WLAN_VDEV_CTRL2_STA_BIT9 (1u << 9)
#define WLAN_VDEV_CTRL2_DEL_ACK_SCHED (1u << 31)
/* offload_flags */
#define WLAN_VDEV_OFFLD_PRB_HOOK (1u << 4) /* the probe-request offload's non-data hook is registered */
#define WLAN_VDEV_OFFLD_MONITOR (1u << 16)
/* A station that acts as DFS master on a radar channel (the start's DFS flag). */
#define WLAN_VDEV_OFFLD_DFS_MASTER (1u << 19)

/* wlan_vdev.vdev_state */
#define WLAN_VDEV_STATE_UP 0x1u
#define WLAN_VDEV_STATE_ACTIVE 0x2u
#define WLAN_VDEV_STATE_PAUSED 0x4u
#define WLAN_VDEV_STATE_FREE 0x10u        /* slot not in use */

/* wlan_vdev.flags */
#define WLAN_VDEV_F_BIT1 0x2u
#define WLAN_VDEV_F_MON_FEATURE 0x4u /* a monitor vdev's feature */

struct wlan_peer {
    wlan_vdev *vdev;
    uint8_t mac[6];
    uint16_t aid;                     /* association id */
    uint8_t peer_type;                /* WLAN_PEER_TYPE_* */
    uint8_t kickout_reason;           /* set by the inactivity and kickout logic */
    uint8_t pad[2];
    uint32_t inactivity_gen;
    wal_peer *wal_peer_ptr;           /* the WAL's record; null before the WAL peer exists */
    wlan_rx_dup_chk_rec rx_dup_rec;   /* the last non-data frame received (the duplicate check) */
    /* ---- the peer manager's state (wlan_peer.cpp) ---- */
    uint32_t mac_w[2];                /* MAC, two-word form: bytes 0-3, then bytes 4-5 */
    uint16_t usage_count;             /* creates of the same MAC; torn down at 0 */
    uint16_t assoc_state;             /* bits 0-3: 3 once associated; bits 4-9 NSS masks */
    uint32_t peer_flags;              /* the host's association flags */
    void *rc_node;                    /* rate-control node, or null */
    uint16_t capinfo;                 /* capability word */
    uint16_t htcap;                   /* HT capabilities */
    uint32_t vhtcap;                  /* VHT capabilities */
    uint32_t max_ampdu_len;           /* bytes */
    uint32_t mpdu_density;
    uint8_t state;                    /* WLAN_PEER_ST_* */
    uint8_t mac_id;                   /* the vdev's MAC at allocation */
    uint16_t sw_peer_id;              /* copied from the WAL peer */
    uint8_t nss;                      /* spatial streams */
    uint8_t sa_bits;                  /* smart-antenna bits: 0 enabled, 3 training */
    uint16_t saved_cck_rates;         /* low 4 bits while CCK rates are masked */
    void *ml_peer;                    /* multi-link peer record, or null */
    uint32_t ext_flags;               /* second association flag word */
    void *ext;                        /* record of the peer-extension pool */
    void *pooled_slot;                /* per-device pool slot, returned on free */
    uint32_t twt_flush_tidmap;        /* 17 bits */
    uint32_t twt_sps_to_expire;
    uint16_t ml_del_flag;             /* bit 15: multi-link delete */
    uint16_t pad_ml;
    uint32_t ml_del_dbg;              /* the delete command's multi-link word */
    /* ---- keepalive and kickout (wlan_vdev_keepalive) ---- */
    uint8_t stako_sent; /* a kickout went to the host for this station */
    uint8_t key_word;   /* bit 0: a key was installed once associated (wlan_vdev_wmm) */
    uint16_t stako_time; /* its silence (s) when the kickout was sent */
    uint64_t last_rx_us; /* IBSS: when the peer was last heard (0 none) */
    /* ---- the vdev's channel-change check (wlan_vdev_misc_cmds) ---- */
    uint16_t rc_chan_mhz; /* the channel rate control last had for the peer */
    uint16_t pad_rc;
    /* ---- TWT (wlan_twt_ap) ---- */
    uint32_t he_mac_caps; /* the last association's HE MAC capability word */
};
/* wlan_peer.state bits. */
#define WLAN_PEER_ST_DEL_RESP 0x01u       /* a delete response is owed to the host */
#define WLAN_PEER_ST_DEL_IN_PROG 0x02u    /* delete in progress */
#define WLAN_PEER_ST_CCK_MASKED 0x04u
#define WLAN_PEER_ST_ASSOC_DEFER 0x08u
#define WLAN_PEER_ST_MAC_MOVE 0x10u
#define WLAN_PEER_ST_ASSOC_SET 0x20u
#define WLAN_PEER_ST_HIGH_BAND 0x40u /* on a 5 or 6 GHz channel */
#define WLAN_PEER_ML_DEL_FLAG 0x8000u
#define WLAN_PEER_TYPE_BSS 1u
#define WLAN_PEER_TYPE_NO_RC 3u
#define WLAN_PEER_TYPE_PASN 6u
#define WLAN_PEER_TYPE_BRIDGE 7u
#define WLAN_PEER_TYPE_INTERNAL 0x80u

/* A vdev's average beacon RSSI, WLAN_RSSI_NONE without a monitor. */
int32_t rssi_monitor_get_beacon_rssi_avg(const wlan_vdev *vdev);

/* ---- thread messages of the vdev manager ------------------------------------- */

#define WLAN_VDEV_MSG_RT 8u                 /* vdev notification to a MAC thread */
#define WLAN_VDEV_MSG_RT_DONE 35u           /* its acknowledgement */
#define WLAN_VDEV_MSG_DEL_ALL_PEER_CONF 125u
#define WLAN_VDEV_MSG_SCHED_MODE_PROBE_RESP 195u

/* Message handlers (call-kind messages), registered by the WLAN start-up. */
void wlan_vdev_rt_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wlan_vdev_rt_done_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 125 (p1: the WAL vdev) on the thread that owns its pdev: the
 * delete-all's confirmation, which finishes the queued peers and answers
 * the host with status 1. */
void wlan_vdev_delete_all_peer_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID {vdev id, status, 0}. */
#define WLAN_VDEV_DEL_ALL_RESP_LEN 16u
#define WLAN_VDEV_DEL_ALL_MAX_TYPE 126u
void wlan_vdev_send_delete_all_peer_resp(uint32_t vdev_id, uint32_t status);
void wlan_vdev_send_sched_mode_probe_resp(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Messages of those ids handled so far, by id (0 for other ids). */
uint32_t wlan_vdev_msg_count(uint32_t msg_id);

/* ---- the vdev table ------------------------------------------------------------ */

/* Slots of the vdev table (by vdev id). */
#define WLAN_VDEV_TBL_SLOTS 32u
/* Event-handler records and further records the vdev manager's pools
 * hold per vdev. */
#define WLAN_VDEV_EVT_RECS_PER_VDEV 20u
#define WLAN_VDEV_AUX_RECS_PER_VDEV 4u

/* An entry of a vdev's event-handler list. */
struct wlan_vdev_evt_entry {
    wlan_vdev_evt_entry *next;
    void (*handler)(wlan_vdev *vdev, void *evt, void *arg);
    void *arg;
};
static_assert(sizeof(wlan_vdev_evt_entry) == 12, "event-handler entry is 12 bytes");

/* Fills slots 0 to num_vdevs - 1 of the device's vdev table with free
 * records (soc arena) and creates the vdev manager's handler pools.  Runs
 * once, in the resource init on "WLAN RT0".  0, or 14 when num_vdevs is 0
 * or above the table's 32 slots (nothing is then written). */
uint32_t wlan_vdev_tbl_init(wlan_ctx *dev, uint32_t num_vdevs);
/* The vdev in slot vdev_id, or null when vdev_id is outside the table or
 * the configured vdev count.  Free slots are returned too: callers that
 * need a created vdev test WLAN_VDEV_STATE_FREE. */
wlan_vdev *wlan_vdev_find_vdev(const wlan_ctx *dev, uint32_t vdev_id);
/* The vdev manager's pools: event-handler entries and further records
 * (null before wlan_vdev_tbl_init). */
pool_mgr_pool *wlan_vdev_evt_pool(void);
pool_mgr_pool *wlan_vdev_aux_pool(void);

/* Per-MAC table of 64 bytes that vdev create and vdev migration use;
 * every entry starts as 0xFF (unused). */
#define WLAN_VDEV_MAC_TBL_ENTRIES 64u
/* Builds the tables for the device's MACs (module init, once). */
void wlan_vdev_mac_tbl_init(wlan_ctx *dev);
/* The table of MAC mac_id, null before the init or for a MAC the device
 * does not have. */
uint8_t *wlan_vdev_mac_tbl(uint32_t mac_id);

/* ---- lookups ------------------------------------------------------------------- */

/* wlan_vdev_find_vdev on the global context. */
wlan_vdev *wlan_vdev_get(uint32_t vdev_id);
/* The BSS peer's AST flag of a station with a BSS peer and a WAL vdev:
 * ctrl_flags2 bit 8 follows whether the WAL holds the WAL vdev as its
 * pdev's uplink-response (AST) vdev, the role WAL vdev parameter 27
 * gives.  Vdev up runs it after the WAL vdev's up, the migration after the
 * WAL vdev's move. */
void wlan_vdev_update_bss_peer_ast(wlan_vdev *vdev);
/* Gives the role back: parameter 27 = 0 and bit 8 cleared, when held
 * (down; the migration on the old pdev). */
void wlan_vdev_release_bss_peer_ast(wlan_vdev *vdev);
#define WLAN_VDEV_WAL_PARAM_AST 27u
/* The first vdev (slot order) whose WAL vdev is wal_vdev, or null. */
wlan_vdev *wlan_vdev_wal_vdev_to_vdev(const wal_vdev *wal_vdev);
/* Band 1: entry mode - 2 of a 4-entry table (8 outside); other bands:
 * entry mode - 6 of a 27-entry table (0 outside). */
uint32_t wlan_phymode_table_lookup(uint32_t mode, uint32_t band);

/* ---- vdev event handlers ---------------------------------------------------- */

typedef void (*wlan_vdev_evt_handler_t)(wlan_vdev *vdev, void *evt, void *arg);

/* A vdev event record, built on the caller's stack. */
struct wlan_vdev_event {
    uint32_t code;                    /* WLAN_VDEV_EVT_* */
    uintptr_t data;
    uint32_t words[4];
};
#define WLAN_VDEV_EVT_UP 1u
#define WLAN_VDEV_EVT_DOWN 2u
#define WLAN_VDEV_EVT_STOP 3u
#define WLAN_VDEV_EVT_HP_START 11u

#define WLAN_VDEV_OK 0u
#define WLAN_VDEV_NO_MEM 2u
#define WLAN_VDEV_NOT_FOUND 10u
#define WLAN_VDEV_ALREADY 11u
#define WLAN_VDEV_INVALID 14u

/* 0, 11 when the {handler, arg} pair is already listed, 2 when the pool is
 * empty (error trace).  Appends at the tail. */
uint32_t wlan_vdev_event_handler_register(wlan_vdev *vdev, wlan_vdev_evt_handler_t handler, void *arg);
/* 0 after removing the first entry with that pair, 10 when there is none. */
uint32_t wlan_vdev_event_handler_unregister(wlan_vdev *vdev, wlan_vdev_evt_handler_t handler, void *arg);
wlan_vdev_evt_entry *wlan_vdev_evt_handler_find(wlan_vdev_evt_entry *head, wlan_vdev_evt_handler_t handler,
                                                void *arg);
/* Calls every handler in list order; handlers may unregister any entry. */
void wlan_vdev_event_notify(wlan_vdev *vdev, void *evt);

/* ---- notifications to the MAC's threads -------------------------------------- */

#define WLAN_VDEV_RT_STOP 0u
#define WLAN_VDEV_RT_DOWN 1u
#define WLAN_VDEV_RT_DELETE 2u
#define WLAN_VDEV_RT_CREATE 3u
#define WLAN_VDEV_RT_UP 4u
#define WLAN_VDEV_RT_HP_START 5u
void wlan_vdev_rt_notify(uint32_t code, uint32_t vdev_id);

/* ---- create and delete (the vdev command table calls these) ---------------- */

#define WLAN_VDEV_DELETE_RESP_EVENTID 0x5006u
#define WLAN_VDEV_DELETE_RESP_TAG 450u

/* Host command 0x5001: parsed TLVs as the WMI dispatcher gives them (entry
 * 0 the fixed part, entry 1 the optional multi-link records).  No reply. */
void wlan_vdev_create(const wmi_parsed_ent *cmd, uint32_t len);
/* Host command 0x5002: {vdev_id}. */
void wlan_vdev_delete_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
void wlan_vdev_delete(wlan_vdev *vdev);
/* Sends the delete response once every condition holds; harmless otherwise. */
void wlan_vdev_delete_complete(wlan_vdev *vdev);
void wlan_vdev_free_check(wlan_vdev *vdev);
/* A WMI event buffer of class 3 and len payload bytes, or null. */
wmi_evt_buf *wlan_vdev_event_alloc(uint32_t len);
/* size bytes, zeroed, of the soc arena (arena 3), kept for the image's
 * life; the vdev table's records come from here.  Null for size 0; an
 * exhausted arena stops the image. */
void *wlan_vdev_alloc(uint32_t size);

/* Atomic updates of the words that the MAC's threads also write
 * (ctrl_flags, ctrl_flags2, rt_evt_bitmap). */
inline void wlan_vdev_bits_set(uint32_t *word, uint32_t bits)
{
    __atomic_fetch_or(word, bits, __ATOMIC_ACQ_REL);
}
inline void wlan_vdev_bits_clear(uint32_t *word, uint32_t bits)
{
    __atomic_fetch_and(word, ~bits, __ATOMIC_ACQ_REL);
}
inline uint32_t wlan_vdev_bits_get(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}
/* Clears bits and tells whether any of them was set: of two threads that
 * take the same bits, one gets true. */
inline bool wlan_vdev_bits_take(uint32_t *word, uint32_t bits)
{
    return (__atomic_fetch_and(word, ~bits, __ATOMIC_ACQ_REL) & bits) != 0;
}

/*
 * The vdev manager's calls into its neighbours (wlan_vdev_calls.cpp, a file
 * of their own so that a test can link its own set ahead of the WLAN
 * library): the thread message to a thread id (wlan_vdev_msg_send_run:
 * cmnos_thread_msg_send to that thread, 0 if there is none), the WAL vdev
 * attach and detach (wal_vdev_attach_ex, wal_vdev_detach) and the peer walk
 * (wlan_vdev_peer_find: the first live peer at or after table index *idx
 * that names the vdev, its index back in *idx).
 */
uint32_t wlan_vdev_msg_send(uint32_t thread_id, uint32_t msg_id, uint32_t word);
uint32_t wlan_vdev_msg_send_run(uint32_t thread_id, uint32_t msg_id, uint32_t word);
uint32_t wlan_vdev_wal_attach(wal_pdev *pdev, wal_vdev **out, const uint8_t *mac, uint32_t type, uint32_t vdev_id,
                              uint32_t subtype, uint32_t flag);
uint32_t wlan_vdev_wal_detach(wal_vdev *vdev);
wlan_peer *wlan_vdev_peer_walk(const wlan_vdev *vdev, uint32_t *idx);
/* Gives every event-handler entry of the vdev back to the pool. */
void wlan_vdev_evt_handlers_free(wlan_vdev *vdev);
/* The first peer of the device's peer table, from index *idx on, that names
 * vdev and is not marked deleted, or null. */
wlan_peer *wlan_vdev_peer_find(const wlan_vdev *vdev, uint32_t *idx);

/* ---- the BSS and channel record of a vdev (bss_info) -------------------------- */

/* Filled by start and up; read by the vdev parameters (beacon interval) and
 * the beacon code. */
struct wlan_bss_info {
    uint8_t bssid[6];
    uint16_t bcn_intval;              /* TU */
    uint16_t chan_mhz;
    uint16_t band_center_freq1;
    uint32_t phymode;
    uint16_t flags;
    uint8_t param_38;                 /* vdev parameter 0x38, value x 2 */
    uint8_t pad;
    uint8_t dtim_period;              /* the BSS's DTIM period; 0 none */
    uint8_t pad_dtim[3];
};

/* ---- HP start: the high-priority window after a start ------------------------- */

struct resmgr_chan;
struct resmgr_chreq_params;
struct resmgr_chreq;

/* Windows of the high-priority request (µs). */
#define WLAN_VDEV_HP_WINDOW_STA_US 1500000u      /* IBSS and station */
#define WLAN_VDEV_HP_WINDOW_AP_US 1000000u       /* AP and monitor */
#define WLAN_VDEV_HP_WINDOW_AP_SAME_US 250000u   /* AP joining the MAC's current channel */
#define WLAN_VDEV_HP_WINDOW_MAX_US 2500000u
#define WLAN_VDEV_HP_EXT_US 60000000u            /* AP whose BSS flags have bit 2 or 8 */
#define WLAN_VDEV_HP_PRIORITY 9u
#define WLAN_VDEV_HP_SLOT_US 30000u              /* duration and interval */
/* ctrl_flags bits 2-3 of HP start. */
#define WLAN_VDEV_HP_STATE_PENDING 0x4u
#define WLAN_VDEV_HP_STATE_RUNNING 0x8u

/* The channel and parameters of the vdev's HP request at time now (µs):
 * channel {chan_mhz, band_center_freq2, 0} of its started channel; option
 * end-time-valid, priority 9, start now, 30000 µs every 30000 µs, end now
 * + window + extension. */
void wlan_vdev_hp_start_params(const wlan_vdev *vdev, uint32_t now, resmgr_chan *chan,
                               resmgr_chreq_params *params);
/* Opens the window: HP state running, the request created and started
 * through the resource manager (kept in hp_chreq), event 11, the chain
 * mask, notification 5.  A missing resource manager or request records an
 * error trace; the rest still runs. */
void wlan_vdev_hp_start(wlan_vdev *vdev);
/* The HP request's callback (the schedule's; arg: the vdev). */
void wlan_vdev_hp_start_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg);
