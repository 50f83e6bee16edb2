/*
 * WLAN virtual devices (vdevs) and their peers: the records the control
 * layer keeps per interface and per associated station.
 *
 * The control layer creates and changes them on the WLAN thread that owns
 * the vdev; the WMI event builders only read them, on that same thread.
 * This first form holds the fields the event builders read; the vdev and
 * peer managers grow it.
 */
#pragma once

#include <cstdint>

/* Operating modes (wlan_vdev.opmode). */
#define WLAN_VDEV_OPMODE_IBSS 0u
#define WLAN_VDEV_OPMODE_AP 1u
#define WLAN_VDEV_OPMODE_STA 2u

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

struct wlan_vdev {
    uint8_t vdev_id;
    uint8_t opmode;                   /* WLAN_VDEV_OPMODE_* */
    uint8_t subopmode;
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
};

/* wlan_vdev.vdev_state */
#define WLAN_VDEV_STATE_UP 0x1u
#define WLAN_VDEV_STATE_ACTIVE 0x2u
#define WLAN_VDEV_STATE_PAUSED 0x4u
#define WLAN_VDEV_STATE_FREE 0x10u        /* slot not in use */

/* wlan_vdev.flags */
#define WLAN_VDEV_F_BIT1 0x2u
#define WLAN_VDEV_F_MON_FEATURE 0x4u  /* a monitor vdev's feature */
#define WLAN_VDEV_OPMODE_MONITOR 3u

struct wlan_peer {
    wlan_vdev *vdev;
    uint8_t mac[6];
    uint16_t aid;                     /* association id */
    uint8_t peer_type;                /* WLAN_PEER_TYPE_* */
    uint8_t kickout_reason;           /* set by the inactivity and kickout logic */
    uint8_t pad[2];
    uint32_t inactivity_gen;
};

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
void wlan_vdev_delete_all_peer_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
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
