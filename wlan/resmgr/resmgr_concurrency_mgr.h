/*
 * The resource manager's concurrency manager: what the firmware tells it
 * about concurrent activity (vdevs coming up and going down, scans, the
 * channel and band use of a few modules) becomes one state word and two
 * counters; each change is passed to the registered listeners, and the
 * GTX rule is applied: while the PHY reports that GTX must be off on a
 * MAC, every up vdev there runs with GTX off.  It also holds the two trace
 * rings of the MLO manager.  Everything runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"

struct resmgr;
struct wlan_ctx;
struct wlan_scan_sch;
struct wlan_scan_event;

/* State word bits. */
#define RESMGR_CONC_SCAN (1u << 0)
#define RESMGR_CONC_MOD4 (1u << 8)
#define RESMGR_CONC_NAN_DISC (1u << 16)
#define RESMGR_CONC_MOD46_B1 (1u << 17)
#define RESMGR_CONC_MOD22_LOW (1u << 24)
#define RESMGR_CONC_MOD22_HIGH (1u << 25)
/* Module-38 state bits. */
#define RESMGR_CONC_M38_LOW 0x1u
#define RESMGR_CONC_M38_HIGH 0x2u
#define RESMGR_CONC_M38_FLAG2 0x4u

/* Modules the manager knows. */
#define RESMGR_CONC_MODULE_4 4u
#define RESMGR_CONC_MODULE_VDEV 8u
#define RESMGR_CONC_MODULE_SCAN 9u
#define RESMGR_CONC_MODULE_22 22u
#define RESMGR_CONC_MODULE_38 38u
#define RESMGR_CONC_MODULE_46 46u
/* The scan scheduler's requester id of the manager. */
#define RESMGR_CONC_SCAN_REQUESTER 7u

#define RESMGR_CONC_LISTENERS 4u
#define RESMGR_CONC_VDEV_UP 1u
#define RESMGR_CONC_VDEV_DOWN 0u
/* Vdev GTX bits of wlan_vdev.flags: disabled by the firmware, by the host. */
#define WLAN_VDEV_F_FW_GTX_DIS (1u << 28)
#define WLAN_VDEV_F_HOST_GTX_DIS (1u << 29)
#define RESMGR_CONC_GTX_PARAM 48u

/* An event: the module and its payload.  Modules 4, 9 and 46 give a flag
 * byte in arg; module 8 gives vdev kind, up (1) or down (0) and MAC in
 * bytes 0-2 of arg; module 22 a flag word and the channel; module 38 a
 * flag byte and the channel. */
struct resmgr_conc_evt {
    uint32_t module_id;
    uint32_t arg;
    resmgr_chan chan;
};

/* Listener: handler(argument, code); codes 1 (module 4), 2 (scan), 3
 * (module 46), 4 (module 22), 5 (module 38), 6 (vdevs and the others). */
typedef void (*resmgr_conc_listener_fn)(void *arg, uint32_t code);

struct resmgr_conc_listener {
    resmgr_conc_listener *next;
    resmgr_conc_listener_fn handler;
    void *arg;
    uint32_t in_use;
};

struct resmgr_conc_mgr {
    uint32_t state;
    uint8_t mod38_state;
    uint8_t active_sta_vdevs;
    uint8_t active_vdevs;
    uint8_t num_listeners;
    wlan_ctx *dev;
    resmgr *rm;
    resmgr_conc_listener pool[RESMGR_CONC_LISTENERS];
    resmgr_conc_listener *head;
    resmgr_conc_listener *tail;
};

/* Made by the channel manager's init (arena 3, zeroed). */
resmgr_conc_mgr *resmgr_concurrency_mgr_create(resmgr *rm, wlan_ctx *dev);
/* The resource manager's record, or null. */
resmgr_conc_mgr *resmgr_concurrency_mgr_get(resmgr *rm);

void resmgr_concurrency_mgr_notify(resmgr *rm, const resmgr_conc_evt *evt);
/* module 8: vdev kind (ic_opmode), up or down, MAC. */
void resmgr_concurrency_mgr_vdev_notify(uint32_t opmode, uint32_t up, uint32_t mac_id);

/* An existing pair is kept; a full pool adds nothing.  The first listener
 * subscribes the manager to the scan scheduler, the last one's leaving
 * unsubscribes it. */
void resmgr_concurrency_mgr_register(resmgr *rm, resmgr_conc_listener_fn handler, void *arg);
void resmgr_concurrency_mgr_deregister(resmgr *rm, resmgr_conc_listener_fn handler, void *arg);
/* The scan scheduler's events (requester 7). */
void resmgr_concurrency_mgr_scan_evt(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
/* The low-frequency check; its result is always 0. */
int32_t _resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(resmgr *rm);

/*
 * Neighbours, so that tests can stand in: the PHY's GTX state of a MAC
 * (the default reports 0, no rule), the vdev parameter write (default
 * wal_vdev_set_param on the vdev's WAL vdev) and the scan state forwarded
 * to the vdev layer of a flagged MAC (default nothing).
 */
struct resmgr_conc_ops {
    uint32_t (*phy_gtx_state)(uint32_t mac_id);
    void (*vdev_set_param)(uint32_t vdev_id, uint32_t param, uint32_t value);
    void (*scan_fwd)(uint32_t mac_id, uint32_t not_scanning);
};
void resmgr_concurrency_mgr_ops_set(const resmgr_conc_ops *ops);

/* ---- the MLO trace rings ---------------------------------------------------------------- */

#define RESMGR_CONC_LINK_RING 50u
#define RESMGR_CONC_BMAP_RING 20u

struct alignas(8) resmgr_conc_link_rec {
    uint64_t time_ms;
    uint8_t vdev_id;
    uint8_t old_state;
    uint8_t new_state_or_event;
    uint8_t is_event; /* bit 0 */
    uint32_t pad;
};
static_assert(sizeof(resmgr_conc_link_rec) == 16, "link-state record is 16 bytes");

struct alignas(8) resmgr_conc_bmap_rec {
    uint64_t time_ms;
    uint32_t cur_active;
    uint32_t req_anchor; /* bits 0-3 requested, 12-15 anchor link */
};
static_assert(sizeof(resmgr_conc_bmap_rec) == 16, "bitmap record is 16 bytes");

void resmgr_conc_trace_reset(void);
void resmgr_conc_trace_link_state(uint32_t vdev_id, uint32_t old_state, uint32_t new_or_event, uint32_t is_event);
void resmgr_conc_trace_bitmap(uint32_t cur_active, uint32_t requested, uint32_t anchor);
/* The rings and their next write indexes. */
const resmgr_conc_link_rec *resmgr_conc_trace_link_ring(uint32_t *next);
const resmgr_conc_bmap_rec *resmgr_conc_trace_bmap_ring(uint32_t *next);
