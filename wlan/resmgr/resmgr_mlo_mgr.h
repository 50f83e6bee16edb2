/*
 * The MLO manager: the multi-link view of the device.  It keeps the
 * multi-link BSSs (ML BSS, one per MLD address, access point or station),
 * their links (one per affiliated vdev, local or on a partner chip) with
 * their logical ids and properties, the multi-link peers of each ML BSS
 * with their four link records, which links are active, the host's forced
 * link choices, the link-bitmap requests of modules and the link-state
 * locks of modules that need the link set to stay still.  Each link runs
 * the link state machine of resmgr_mlo_mgr_sm.h, which suspends and
 * resumes the link vdev's home channel (wlan_vdev_mlo.h).  It also holds
 * the per-vdev MLO records that vdev create takes and vdev delete gives
 * back, and the teardown of a multi-link peer when one of its link peers
 * goes, with the ML_PEER_DELETE message to each partner chip and the
 * per-MAC departure history.
 *
 * The partner-chip messages (vdev start, link delete, ML peer
 * association and delete, critical updates, EMLSR, TID-to-link maps),
 * the per-TBTT count-downs and the beacon queries are in
 * resmgr_mlo_mgr_ipc.h, the host's commands in resmgr_mlo_mgr_wmi.h; the
 * manager's init registers the command table.
 *
 * Everything runs on "WLAN RT0".  Records live in static tables for the
 * life of the image; mlomgr_reset forgets them (WLAN off and tests).  The
 * ML BSS table and link creation and deletion run under the table mutex,
 * ML peer allocation and lookup under the peer mutex (Kora mutexes).  The
 * ML peer pool is sized once from the resource configuration's multi-link
 * peer count; an empty pool refuses, never stops the image.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_peer;
struct wlan_vdev;
struct wlan_ctx;
struct resmgr;
struct wal_peer;
struct wal_ml_peer;
struct wal_ml_peer_cfg;

/* ML BSS operating modes. */
#define MLOMGR_OPMODE_AP 1u
#define MLOMGR_OPMODE_STA 2u

#define MLOMGR_MAX_ML_BSS 30u
#define MLOMGR_MAX_LINKS 4u
#define MLOMGR_ML_LINK_POOL 120u
#define MLOMGR_EVT_CB_POOL 12u
#define MLOMGR_LINK_REQ_POOL 12u
#define MLOMGR_LOCK_REQ_POOL 12u
/* Records the static ML peer pool can hold at most. */
#define MLOMGR_ML_PEER_POOL_MAX 64u
/* The ML peer id of a record not yet given one. */
#define MLOMGR_ML_PEER_ID_NONE 4095u
/* Departures kept per MAC. */
#define MLOMGR_ML_HIST_RECS 5u
#define MLOMGR_NUM_MACS 6u
/* Highest hardware link id a link may carry (MAC ids 0-5). */
#define MLOMGR_HW_LINK_MAX 5u
/* A logical link id when none was free: the link is not created. */
#define MLOMGR_LINK_ID_NONE 4u
#define MLOMGR_ANCHOR_NONE 0xFFu
#define MLOMGR_PRIMARY_NONE 15u
#define MLOMGR_IEEE_NONE 255u

/* Status codes. */
#define MLOMGR_OK 0
#define MLOMGR_E_NO_MEM 2
#define MLOMGR_E_NOT_FOUND 10
#define MLOMGR_E_ALREADY 11
#define MLOMGR_E_INVALID 14
#define MLOMGR_PENDING 24

/* Link notifications of the event callbacks. */
#define MLOMGR_NOTIF_CREATED 0u
#define MLOMGR_NOTIF_DELETED 1u
#define MLOMGR_NOTIF_ACTIVATING 2u
#define MLOMGR_NOTIF_ACTIVE 3u
#define MLOMGR_NOTIF_DEACTIVATING 4u
#define MLOMGR_NOTIF_INACTIVE 5u
#define MLOMGR_NOTIF_ANCHOR 6u

/* Module that queues the link-bitmap requests of mlomgr_queue_link_bitmap. */
#define MLOMGR_MODULE_BITMAP_REQ 8u

/* Link-record flags of a multi-link peer (mlomgr_ml_peer_link.flags). */
#define MLOMGR_PEER_LINK_F_VALID 0x01u     /* bit 0: the link is set up */
#define MLOMGR_PEER_LINK_F_ANCHOR 0x02u    /* bit 1: association (anchor) link */
#define MLOMGR_PEER_LINK_F_BRIDGE 0x10u    /* bit 4: bridge link */

/* ML link flags (mlomgr_ml_link.flags). */
#define MLOMGR_LINK_F_AP (1u << 0)           /* link of an access-point ML BSS */
#define MLOMGR_LINK_F_ANCHOR_MARKS (7u << 1) /* bits 1-3 */
#define MLOMGR_LINK_F_ANCHOR (1u << 2)       /* the anchor link */
#define MLOMGR_LINK_F_CREATOR (1u << 5)      /* copied from the creator */
#define MLOMGR_LINK_F_LOCAL (1u << 6)        /* a link of this chip */
#define MLOMGR_LINK_F_COPIED (1u << 8)
#define MLOMGR_LINK_F_FOREIGN_INACTIVE (1u << 9)
#define MLOMGR_LINK_F_FORCE_CREATE (1u << 11) /* made without looking for a known link */

/* Creator flags of mlomgr_link_params.flags. */
#define MLOMGR_CREATE_F_AP (1u << 0)
#define MLOMGR_CREATE_F_ANCHOR (1u << 1)
#define MLOMGR_CREATE_F_COPY (1u << 5)
#define MLOMGR_CREATE_F_LOCAL (1u << 6)
#define MLOMGR_CREATE_F_FORCE_INACTIVE 0x80u
#define MLOMGR_CREATE_F_BRIDGE (1u << 12)
#define MLOMGR_CREATE_F_FORCE_CREATE (1u << 11)

/* Link-property entry flags. */
#define MLOMGR_PROP_F_VALID (1u << 0)
#define MLOMGR_PROP_F_ACTIVE_REPURP (1u << 2)
#define MLOMGR_PROP_F_FORCE_INACTIVE (1u << 3)

struct mlomgr_ml_bss;
struct mlomgr_ml_peer;
struct mlomgr_ml_link;

/* ---- records -------------------------------------------------------------------------- */

/* One link of a multi-link peer ("peer_info"). */
struct mlomgr_ml_peer_link {
    uint32_t flags;                   /* MLOMGR_PEER_LINK_F_* */
    uint8_t hw_link_id;
    uint8_t chip_id;                  /* the chip that serves the link */
    uint8_t link_idx;                 /* 0-3 */
    uint8_t deleted;                  /* the link's peer is gone */
    wlan_peer *peer;                  /* the link peer on this chip, or null */
};

struct mlomgr_ml_peer {
    mlomgr_ml_peer *next;             /* the ML BSS's peer list */
    mlomgr_ml_bss *ml_bss;
    uint8_t mld_addr[6];
    uint16_t ml_peer_id;
    uint8_t in_use;
    uint8_t link_cnt;                 /* links not yet deleted */
    uint16_t active_links;            /* links marked active in the WAL, by index */
    mlomgr_ml_peer_link links[MLOMGR_MAX_LINKS];
    wal_ml_peer *wal_ml; /* the WAL's multi-link peer, once set up */
    /* EMLSR of the station as a partner link last told it. */
    uint8_t emlsr_mode;
    uint8_t local_gone; /* a link of this chip was torn down */
    uint16_t emlsr_transition;
    uint32_t emlsr_padding;
};

/* Parameters of a link to create. */
struct mlomgr_link_params {
    uint8_t vdev_id;
    uint8_t opmode; /* the vdev's ic_opmode (2 AP, 1 station) */
    uint8_t hw_link_id;
    uint8_t mac_id;
    uint8_t mld_addr[6];
    uint8_t link_addr[6];
    uint32_t words[2]; /* kept in the link as the creator gave them */
    uint16_t half;
    uint16_t pad;
    uint32_t flags; /* MLOMGR_CREATE_F_* */
};

struct mlomgr_ml_link {
    uint8_t link_id; /* logical link id 0-3 */
    uint8_t hw_link_id;
    uint8_t vdev_id;
    uint8_t in_use;
    uint32_t flags;   /* MLOMGR_LINK_F_* */
    uint32_t current; /* 0 inactive, 1 active */
    uint32_t target;
    mlomgr_ml_bss *ml_bss;
    void *sm;      /* the state-machine engine */
    uint8_t state; /* MLO_LINK_* of resmgr_mlo_mgr_sm.h */
    uint8_t mac_id;
    uint8_t link_addr[6];
    uint64_t sm_hdr; /* the engine's instance word of this link */
    uint32_t words[2];
    uint16_t half;
    uint16_t pad;
};

/* Link property entry, by logical link id. */
struct mlomgr_link_prop {
    uint8_t ieee_link_id;
    uint8_t flags; /* MLOMGR_PROP_F_* */
    uint8_t link_addr[6];
    uint16_t chan_mhz;
    uint16_t cfreq1;
    uint16_t cfreq2;
    uint8_t phy_mode; /* 6 bits */
    uint8_t pad;
    uint32_t link_state; /* 1 or 2 for the states that keep force bits */
};

struct mlomgr_link_props {
    uint32_t valid_logical;
    uint32_t valid_ieee;
    mlomgr_link_prop e[MLOMGR_MAX_LINKS];
};

/* Completion of a link-bitmap request: (ML BSS, argument, status). */
typedef void (*mlomgr_bitmap_cb)(mlomgr_ml_bss *ml_bss, void *arg, int32_t status);
/* Callback of a queued state-lock request: (ML BSS, argument). */
typedef void (*mlomgr_lock_cb)(mlomgr_ml_bss *ml_bss, void *arg);

/* A link notification: {code, link id, vdev id, link flags}. */
struct mlomgr_notif {
    uint32_t code; /* MLOMGR_NOTIF_* */
    uint32_t link_id;
    uint32_t vdev_id;
    uint32_t link_flags;
};
typedef void (*mlomgr_event_cb)(mlomgr_ml_bss *ml_bss, void *arg, const mlomgr_notif *n);

struct mlomgr_link_req {
    mlomgr_link_req *next;
    uint32_t module_id;
    uint32_t bitmap;
    mlomgr_bitmap_cb cb;
    void *arg;
    uint8_t anchor;
    uint8_t lock;
    uint8_t in_use;
    uint8_t pad;
};

struct mlomgr_lock_req {
    mlomgr_lock_req *next;
    uint32_t reserved;
    uint32_t module_id;
    mlomgr_lock_cb cb;
    void *arg;
    uint32_t in_use;
};

struct mlomgr_evt_cb_rec {
    mlomgr_evt_cb_rec *next;
    mlomgr_event_cb cb;
    void *arg;
    uint32_t in_use;
};

struct mlomgr_ml_bss {
    uint8_t slot;
    uint8_t opmode;                   /* MLOMGR_OPMODE_* */
    uint8_t mld_addr[6];
    uint8_t anchor_link_id; /* MLOMGR_ANCHOR_NONE when none */
    uint8_t in_use;
    uint8_t primary_link_id; /* hardware link id, MLOMGR_PRIMARY_NONE when none */
    uint8_t pad;
    uint32_t requested_bitmap; /* all bitmaps over logical link ids 0-3 */
    uint32_t valid_link_bitmap;
    uint32_t force_active_bitmap;
    uint32_t force_inactive_bitmap;
    uint32_t cur_active_bitmap;
    mlomgr_ml_link *links[MLOMGR_MAX_LINKS];
    mlomgr_ml_peer *peer_head;
    mlomgr_ml_peer *peer_tail;
    mlomgr_link_req *req_head;
    mlomgr_link_req *req_tail;
    mlomgr_evt_cb_rec *cb_head;
    mlomgr_evt_cb_rec *cb_tail;
    cmnos_timer state_lock_timer;
    uint32_t avail_link_ids; /* 0xF at allocation */
    mlomgr_lock_req *lock_head;
    mlomgr_lock_req *lock_tail;
    uint32_t lock_wanted; /* module bits */
    uint32_t lock_held;
    mlomgr_link_props props;
    uint8_t force_flags;
    uint8_t wanted_active_num;
    uint16_t pad2;
    uint16_t wanted_inactive_num;
    uint16_t force_mode;
    uint16_t force_bitmap;
    uint16_t pad3;
    uint32_t pending_bitmap;
    uint32_t acc_force_active;
    uint32_t acc_force_inactive;
    uint32_t state_change_modules; /* modules whose requests move links */
    uint32_t running_anchor;       /* anchor of the running request */
    mlomgr_bitmap_cb running_cb;
    void *running_arg;
    mlomgr_ml_link *bridge_links[MLOMGR_MAX_LINKS];
    uint32_t bridge_link_bitmap;
    uint32_t partner_ctx_bitmap; /* hardware link ids reachable over the multi-link IPC */
};

/* Critical-update flags of a partner entry of a vdev MLO record. */
#define MLOMGR_CU_F_CSA 1u
#define MLOMGR_CU_F_COUNTDOWN 2u
#define MLOMGR_CU_F_QUIET 4u
#define MLOMGR_CU_F_LINK_REMOVAL 8u

/* A partner link's entry of a vdev MLO record (8 bytes). */
struct mlomgr_vdev_partner {
    uint16_t cu_flags;
    uint16_t csa_tbtt;
    uint16_t quiet_tbtt;
    uint16_t removal_tbtt;
};
static_assert(sizeof(mlomgr_vdev_partner) == 8, "partner entry is 8 bytes");

/* A broadcast TID-to-link map element (the host's command and message
 * 48 from a partner link). */
#define MLOMGR_T2LM_MAX_ELEMS 2u
struct mlomgr_t2lm_elem {
    uint32_t control; /* bits 0-1 direction, 2 default, 3 switch time, 4 duration, 8-15 presence */
    uint32_t switch_time;
    uint32_t exp_dur;
    uint16_t ieee_map[8];
    uint16_t hw_map[8];
    uint32_t map_size;
};
static_assert(sizeof(mlomgr_t2lm_elem) == 48, "map element is 48 bytes");
#define MLOMGR_T2LM_CTRL_EXP_DUR (1u << 4)
/* map_present bits: a map is stored; the beacon applied it. */
#define MLOMGR_T2LM_F_PRESENT (1u << 0)
#define MLOMGR_T2LM_F_APPLIED (1u << 1)

/* Update flags of the vdev MLO record the beacon module rebuilds its
 * multi-link elements from. */
#define MLOMGR_UPD_BCN_REFRESH 0x8u
#define MLOMGR_UPD_ML_IE 0x20u
#define MLOMGR_UPD_RECONFIG_IE 0x40u
#define MLOMGR_UPD_STA_PROFILE 0x80u
#define MLOMGR_UPD_REMOVAL_TIMER 0x2000u
#define MLOMGR_UPD_LINK_REMOVAL 0x40000u
#define MLOMGR_UPD_REMOVAL_PENDING 0x200000u
#define MLOMGR_UPD_REMOVAL_DONE 0x1000000u

/* The vdev's multi-link context flags (mlomgr_vdev_mlo_info.flags). */
#define WLAN_VDEV_MLO_F_IS_MLO (1u << 0)
#define WLAN_VDEV_MLO_F_SUSPENDED (1u << 1)
#define WLAN_VDEV_MLO_F_RESUMING (1u << 10)
#define WLAN_VDEV_MLO_F_STOPPED (1u << 11)
#define WLAN_VDEV_MLO_F_MARK (1u << 12)
#define WLAN_VDEV_MLO_F_BIT17 (1u << 17)
#define WLAN_VDEV_MLO_F_REPURPOSED (1u << 23)
#define WLAN_VDEV_MLO_F_ELEM107 (1u << 24)
/* Notify byte (the flags' third byte). */
#define WLAN_VDEV_MLO_N_CSA (1u << 19)
#define WLAN_VDEV_MLO_N_QUIET (1u << 20)

/* The vdev MLO record: one per vdev that vdev create gives an MLD address
 * to (324 bytes).  The beacon module reads the update flags and the
 * partner entries; the vdev manager keeps its multi-link context here. */
struct mlomgr_vdev_mlo_info {
    uint32_t update_flags; /* read by the beacon module; 8: beacon refresh */
    mlomgr_ml_bss *ml_bss;
    mlomgr_vdev_partner partner[MLOMGR_MAX_LINKS];
    mlomgr_t2lm_elem t2lm[MLOMGR_T2LM_MAX_ELEMS]; /* broadcast TID-to-link map entries */
    uint32_t t2lm_count;
    uint32_t map_present; /* MLOMGR_T2LM_F_* */
    /* ---- the vdev manager's multi-link context ---- */
    uint32_t flags;      /* WLAN_VDEV_MLO_F_* and the notify byte */
    uint8_t mld_addr[6]; /* all zero when not set */
    uint8_t vdev_id;
    uint8_t in_use;
    mlomgr_ml_link *link;   /* the vdev's own ML link (start) */
    void *link_info;        /* the link information of the MLO manager */
    void *resume_req;       /* the chreq of a pending resumption */
    uint32_t partner_value; /* the last more-pending flag of an element-107 update */
    uint32_t bcn_intval;    /* TU, taken at start */
    uint32_t switch_time_ms;
    uint32_t csa_count;
    uint32_t quiet_count;
    uint32_t removal_tbtt; /* the link-removal count-down of the beacon, in TBTTs */
    uint32_t t2lm_disabled; /* the links the broadcast map removes (link ids) */
    uint8_t spare[128];
};
static_assert(sizeof(void *) != 4 || sizeof(mlomgr_vdev_mlo_info) == 324, "vdev MLO record is 324 bytes");

/* A departure of a link peer, per MAC. */
struct mlomgr_ml_hist_rec {
    uint64_t time_us;
    const mlomgr_ml_peer *ml_peer;
    uint16_t ml_peer_id;
    uint8_t hw_link_id;
    uint8_t link_idx;
};

/* ---- life ------------------------------------------------------------------------------- */

/* Forgets every record; the ML peer pool takes max(count, 1) records (at
 * most MLOMGR_ML_PEER_POOL_MAX). */
void mlomgr_ml_peer_pool_init(uint32_t ml_peer_count);
/* The manager's init (chan_mgr_init): the mutexes, the link state-machine
 * engine and the trace rings; returns the manager's context (kept in
 * resmgr.mlo_mgr). */
void *mlomgr_init(resmgr *rm, wlan_ctx *dev);

/* ---- ML BSS ---------------------------------------------------------------------------- */

/* The record of an MLD address, or null ("mlomgr_find_ml_bss_by_ml_bssid
 * not found"); a new record in the first free slot (null when full). */
mlomgr_ml_bss *mlomgr_find_ml_bss_by_ml_bssid(const uint8_t mld_addr[6]);
mlomgr_ml_bss *mlomgr_ml_bss_alloc(uint32_t opmode, const uint8_t mld_addr[6]);
/* ML BSSs in use (tests, dumps). */
uint32_t mlomgr_ml_bss_count(void);

/* ---- links -------------------------------------------------------------------------- */

/* Creates the link (see the .cpp for what is refused); the link, or null
 * when none was made.  *existed (may be null) says the hardware link id
 * already had its link, which is returned. */
mlomgr_ml_link *mlomgr_create_link(const mlomgr_link_params *p, uint32_t *existed);
/* Deletes the link; frees the ML BSS with its last link and peer. */
void mlomgr_delete_link(mlomgr_ml_link *link);
mlomgr_ml_link *mlomgr_find_link_by_hw_link_id(const mlomgr_ml_bss *b, uint32_t hw_link_id);
/* MLOMGR_PRIMARY_NONE when b is null or has no primary link. */
uint32_t mlomgr_primary_hw_link_id(const mlomgr_ml_bss *b);
/* Link of logical index 0-3, else null. */
mlomgr_ml_link *mlomgr_link_by_index(const mlomgr_ml_bss *b, uint32_t idx);
/* Logical link id of the vdev's ML link, -1 when it has none. */
int32_t mlomgr_vdev_logical_link_id(const wlan_vdev *vdev);
/* The hardware link id of MAC mac_id (0-5; 0xFF beyond). */
uint32_t mlomgr_get_hw_link_id(uint32_t mac_id);
/* Re-chooses the primary link: among the local links whose vdev is up,
 * the one with the smallest beacon interval (the first on ties). */
void mlomgr_update_primary_link(mlomgr_ml_bss *b);

/* ---- link ids and properties ---------------------------------------------------------- */

uint32_t mlomgr_logical_to_ieee(const mlomgr_ml_bss *b, uint32_t link_id);
uint32_t mlomgr_ieee_to_logical(const mlomgr_ml_bss *b, uint32_t ieee_link_id);
uint32_t mlomgr_logical_bmap_to_ieee(const mlomgr_ml_bss *b, uint32_t bmap);
uint32_t mlomgr_ieee_bmap_to_logical(const mlomgr_ml_bss *b, uint32_t bmap);
/* Logical bitmap of the up vdevs of vdev_bmap with ML links; *out_bss (may
 * be null) gets the ML BSS of the last one. */
uint32_t mlomgr_vdev_bmap_to_logical(uint32_t vdev_bmap, mlomgr_ml_bss **out_bss);
/* Copies the entry for logical index idx (0-3) and marks it valid; 14 for
 * an index above 3 or a null record. */
int32_t mlomgr_set_link_props(mlomgr_ml_bss *b, uint32_t idx, const mlomgr_link_prop *e);
/* Property flag bit 2 of the vdev's link, 0 when not found (logged). */
uint32_t mlomgr_is_link_active_after_vdev_repurp(wlan_ctx *dev, uint32_t vdev_id);

/* ---- event callbacks ---------------------------------------------------------------- */

int32_t mlomgr_register_event_callback(mlomgr_ml_bss *b, mlomgr_event_cb cb, void *arg);
int32_t mlomgr_deregister_event_callback(mlomgr_ml_bss *b, mlomgr_event_cb cb, void *arg);
void mlomgr_notify_link_state(mlomgr_ml_bss *b, const mlomgr_ml_link *link, uint32_t code);
/* Anchor link (255 ignored). */
void mlomgr_set_anchor_link(mlomgr_ml_bss *b, uint32_t link_id);

/* ---- link-bitmap requests and the state lock ------------------------------------------ */

/* Appends a request of module_id; 0, 2 without a record or 14 for a module
 * without a bit (error trace). */
int32_t mlomgr_request_link_bitmap(mlomgr_ml_bss *b, uint32_t module_id, uint32_t bitmap, uint32_t anchor,
                                   mlomgr_bitmap_cb cb, void *arg);
/* A request of module 8 without a callback. */
int32_t mlomgr_queue_link_bitmap(mlomgr_ml_bss *b, uint32_t bitmap, uint32_t anchor);
/* Runs the queued requests while new ones are allowed. */
void mlomgr_process_link_bitmap_requests(mlomgr_ml_bss *b);
bool mlomgr_allow_new_active_bitmap_req(mlomgr_ml_bss *b, uint32_t new_bitmap);
/* The link state machine's report that a link settled. */
void mlomgr_link_state_change_complete(mlomgr_ml_bss *b);
/* 0 locked, 24 queued (callback later), 14 module without a bit. */
int32_t mlomgr_acquire_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id, mlomgr_lock_cb cb, void *arg);
void mlomgr_release_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id);
/* Takes module_id's queued request off the queue, so that its callback is
 * never called; a lock the module already holds stays held. */
void mlomgr_withdraw_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id);

/* Force-link completion (registered by the link-set-active command):
 * checks the force goal on notifications 3 and 5 and, once it is met with
 * the requested bitmap current, sends the completion through the hook and
 * deregisters itself. */
void mlo_set_force_link_active_callback(mlomgr_ml_bss *b, void *arg, const mlomgr_notif *n);
#define MLOMGR_FORCE_MODE_ACTIVE_NUM 3u
#define MLOMGR_FORCE_MODE_INACTIVE_NUM 4u
#define MLOMGR_FORCE_F_LINK_NUM 0x06u

/* ---- vdev MLO records ------------------------------------------------------------------- */

/* A zeroed record for the vdev (null when none is left: error trace). */
mlomgr_vdev_mlo_info *mlomgr_alloc_vdev_mlo_info(uint32_t vdev_id);
void mlomgr_free_vdev_mlo_info(mlomgr_vdev_mlo_info *info);
uint32_t mlomgr_vdev_mlo_info_avail(void);

/* ---- ML peers ---------------------------------------------------------------------------- */

/* Records the pool still holds; an existing peer of the same address and
 * id, or a new one appended to the ML BSS (priority 1 for an access-point
 * ML BSS, 4 for a station one, other modes fail); null when the pool is
 * empty. */
uint32_t mlomgr_wlan_ml_peer_avail(void);
mlomgr_ml_peer *mlomgr_wlan_ml_peer_alloc(mlomgr_ml_bss *ml_bss, const uint8_t mld_addr[6], uint32_t ml_peer_id);

/* What an association gives the ML peer set-up. */
struct mlomgr_peer_setup {
    uint8_t mld_addr[6];
    uint8_t is_assoc; /* the association (anchor) link */
    uint8_t is_primary;
    uint32_t ml_peer_id; /* MLOMGR_ML_PEER_ID_NONE: allocate */
    uint32_t link_idx;   /* 0-3 */
    uint32_t emlsr;
};
/* Sets up the link peer's part of its ML peer: the ML peer of the vdev's
 * ML BSS, its link record for link_idx (flags, hardware link, ids), the
 * WAL's multi-link peer attached, the peer's multi-link pointer set.  The
 * ML peer, or null (nothing changed) when the vdev has no ML BSS, the
 * index is above 3 or no record is left. */
mlomgr_ml_peer *mlomgr_wlan_ml_peer_setup(wlan_peer *peer, const mlomgr_peer_setup *s);

/* The own chip and the hardware link id of each MAC (default: the MAC id,
 * chip 0). */
void mlomgr_chip_id_set(uint32_t chip_id);
uint32_t mlomgr_chip_id_get(void);
void mlomgr_hw_link_id_set(uint32_t mac_id, uint32_t hw_link_id);
/* True when the hardware link id is one of this chip's MACs. */
bool mlomgr_hw_link_is_local(uint32_t hw_link_id);

/* The ML peer of an id (and MLD address when mld is not null), or null. */
mlomgr_ml_peer *mlomgr_find_ml_peer_by_id(uint32_t ml_peer_id, const uint8_t *mld);
/* The ML BSS of table slot s when in use, else null. */
mlomgr_ml_bss *mlomgr_ml_bss_at(uint32_t slot);
/* A partner's association of link idx: when a local link peer of the ML
 * peer is set up, the WAL's multi-link peer learns the partner link
 * (sender's sw_peer_id, the partner's link word). */
void mlomgr_ml_peer_attach_partner(mlomgr_ml_peer *mp, uint32_t idx, uint32_t sender_sw_peer_id, uint32_t link_word);

/* Sends ML_PEER_DELETE for the link index to the partner link dest. */
void resmgr_mlomgr_peer_mlo_peer_delete_ipc(const mlomgr_ml_peer *ml_peer, uint32_t src_hw_link_id,
                                            uint32_t dest_hw_link_id, uint32_t link_idx_src);
/* ML_PEER_DELETE messages asked for so far (sent over the inter-chip
 * channel, message 34): {destination chip, ML peer id}. */
struct mlomgr_ipc_sent {
    uint8_t dest_chip;
    uint8_t dest_hw_link_id;
    uint16_t ml_peer_id;
};
uint32_t mlomgr_ipc_sent_count(void);
const mlomgr_ipc_sent *mlomgr_ipc_sent_at(uint32_t i);

/* The teardown of a link peer's part of its multi-link peer (the peer's
 * free, on "WLAN RT0"): partner chips are told, the link is marked
 * deleted, the ML peer is freed with its last link (and the ML BSS with
 * its last link and peer), and the peer's multi-link pointer is cleared. */
void mlomgr_wlan_ml_peer_teardown(wlan_peer *peer);
/* A partner's link idx of the ML peer went (its peer delete message from
 * hardware link src): the link is marked deleted and, when it was the last
 * link counted and this chip's own links were torn down already, the ML
 * peer is freed here. */
void mlomgr_ml_peer_partner_link_gone(mlomgr_ml_peer *mp, uint32_t idx, uint32_t src);

/* The link record of a link peer in its ML peer, or null. */
mlomgr_ml_peer_link *mlomgr_ml_peer_link_of(const wlan_peer *peer);

/* The MAC's departure ring and its next write index. */
const mlomgr_ml_hist_rec *mlomgr_ml_hist_get(uint32_t mac_id, uint32_t *next_idx);

/*
 * Neighbours, in one table so that tests can stand in:
 *   ml_peer_attach:  the WAL's attach of a link to its multi-link peer
 *                    (wal_peer_init_ml_peer; 0 done);
 *   ml_peer_anchor:  the WAL's move of an ML peer's anchor link;
 *   force_done:      the completion event of the link-set-active command
 *                    (the default counts it and sends the response);
 *   vdev_is_up:      whether the vdev of a link is up (the primary choice).
 * mlomgr_ops_set(null) restores the defaults.
 */
struct mlomgr_ops {
    uint32_t (*ml_peer_attach)(wal_peer *peer, const wal_ml_peer_cfg *cfg, uint32_t owner);
    void (*ml_peer_anchor)(mlomgr_ml_peer *mp, uint32_t link_idx);
    void (*force_done)(mlomgr_ml_bss *b);
};
void mlomgr_ops_set(const mlomgr_ops *ops);
/* Completion events the default force_done counted. */
uint32_t mlomgr_force_done_count(void);
