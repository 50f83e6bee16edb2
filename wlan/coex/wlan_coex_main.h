/*
 * The WLAN coex policy (wlan_coex_main.cpp, wlan_coex_wmi.cpp,
 * wlan_coex_cts2s.cpp, wlan_coex_ps.cpp): the WLAN-layer half of
 * Bluetooth coexistence.  The coex engine (wal_coex_*) decides when BT
 * gets the air and reaches what only the WLAN layer owns (vdevs, power
 * save, the power-management arbiter, the host, the management transmit)
 * through the callback slots the module init stores in its coex device.
 *
 * The module init runs at WLAN module initialisation ("WLAN BE"); the
 * engine's attach may come before or after it, and whichever comes second
 * fills the slots (wlan_coex_ops_install).  Everything else runs on the
 * coex owner thread; a callback entered on another WLAN thread is posted
 * there as message 12 and runs through wlan_coex_deferred_dispatch.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_pm_arb_client;
struct wal_coex_dev;

#define WLAN_COEX_NUM_MACS 2u
#define WLAN_COEX_VDEVS 32u
#define WLAN_COEX_BCN_FLUSH_LIMIT 3u
#define WLAN_COEX_BT_CLIENTS 3u

/* A vdev's coex record: consecutive flushed beacons and their limit. */
struct wlan_coex_vdev_rec {
    uint8_t flushed;
    uint8_t limit;
    uint8_t pad[6];
};

/* The BT-activity clients and the deferred notification. */
typedef void (*wlan_coex_bt_client_fn)(uint32_t active, void *arg);
struct wlan_coex_bt_notify {
    wlan_coex_bt_client_fn fn[WLAN_COEX_BT_CLIENTS];
    void *arg[WLAN_COEX_BT_CLIENTS];
    uint32_t coex_active;
    cmnos_timer timer;
    uint32_t notify_runs; /* times the timer handler ran */
    uint32_t rearms;      /* times a new state re-armed the timer */
};

/* The power-save mode block: current and wanted mode (1 or 2). */
struct wlan_coex_ps_mode {
    uint32_t cur_mode;
    uint32_t want_mode;
    uint8_t sta_param;
    uint32_t changes;
};

typedef void (*wlan_coex_activity_fn)(uint32_t arg, uint32_t active, uint32_t raw, uint32_t prev);

struct wlan_coex_ctx {
    wlan_ctx *pdev;
    uint8_t num_macs;
    wlan_pm_arb_client *pm_client[WLAN_COEX_NUM_MACS];
    void *bt_ocs_req;
    void *bt_cal_ocs_req;
    uint8_t crit_ocs_count;
    uint8_t bt_ocs_state;
    uint8_t bt_cal_state;
    uint8_t ocs_starting;
    struct wlan_coex_psp_state *psp;
    wlan_coex_bt_notify *bt_notify;
    wlan_coex_vdev_rec *vdev[WLAN_COEX_VDEVS];
    void *ocs_mgr;
    cmnos_timer ocs_kick_timer;
    uint8_t leaky_null_bm;
    uint32_t words[5];
    uint32_t enabled;
    uint32_t oct_capped;
    uint32_t bt_act_last;
    uint32_t bt_act_arg;
    wlan_coex_activity_fn bt_act_fn;
    /* not part of the record the engine sees: */
    wlan_coex_ps_mode *ps_mode;
    uint32_t resmgr_registered;
    uint32_t init_runs;
    uint32_t mngr_raised; /* times the coex manager heard of the policy */
};

/* Runs the policy's module init (dev: the WLAN context, may be null in
 * tests without one). */
void wlan_coex_module_init(wlan_ctx *dev = nullptr);
/* The context (null before the module init) and its forgetting (tests
 * that lay the engine afresh). */
wlan_coex_ctx *wlan_coex_ctx_get(void);
void wlan_coex_policy_forget(void);
/* 1 when the context exists and its enable flag is set. */
uint32_t wlan_coex_is_enabled(void);
/* The coex-enabled byte the engine's attach copies (1 after the init). */
uint32_t wlan_coex_enabled(void);
/* Stores the policy's callbacks in the engine's coex device d (the
 * engine's attach calls it) and raises the manager's stimulus 2 with
 * reason 18 for the coex MAC. */
void wlan_coex_ops_install(wal_coex_dev *d);
/* Message 12: a deferred WLAN-side coex call. */
void wlan_coex_deferred_dispatch(void *arg, void *payload, uint16_t length);

/* Registers the policy's arbiter client (module 4, no vdev) on each MAC's
 * power-management arbiter of dev; the arbiters' attach calls it once it
 * has laid them (afresh, with a new client pool) at the host's WMI init. */
void wlan_coex_pm_clients_attach(wlan_ctx *dev);

/* The policy's vdev notification: registers the vdev's event handler,
 * which passes the vdev's start (event 11), up (1), down (2) and stop (3)
 * on to the coex engine's vdev events; the vdev's other events do not
 * reach the engine. */
void wlan_coex_vdev_attach(wlan_vdev *vdev);

/* ---- callbacks ---------------------------------------------------------------------------- */

/* The coex sleep vote of MAC mac: enable non-zero allows sleep, else the
 * MAC's arbiter client votes awake; 0 when refused (allowing sleep while
 * PS-poll protection runs, a MAC past the count), 1 applied. */
int32_t WLAN_COEX_SLEEP(uint32_t enable, uint32_t mac, uint32_t reason);
/* The coex state: a new value re-arms the BT-activity notification and
 * switches the power-save mode; the value already held changes nothing. */
void wlan_coex_state_notify(uint32_t value);
/* A BT-activity client slot (index below WLAN_COEX_BT_CLIENTS). */
void wlan_coex_bt_client_set(uint32_t index, wlan_coex_bt_client_fn fn, void *arg);
/* The BT-activity report client (called when the active state changes). */
void wlan_coex_bt_activity_client_set(wlan_coex_activity_fn fn, uint32_t arg);
/* BT's profile and scan bitmaps changed. */
void COEX_BT_ACTIVITY(uint32_t prof_bitmap, uint32_t scan_bitmap);
/* The BT-profile report: event 0x38008 {tag 0x27F, 7 (flag) or 8}. */
void COEX_REPORT_BT_INFO_TO_HOST(uint32_t flag);
/* A transmit completion of a frame of vdev_id (frame-control byte
 * frame_type, status 3 flushed): 1 while a flushed beacon is tolerated,
 * else 0. */
uint32_t WLAN_COEX_TXRX_CB(uint32_t vdev_id, uint32_t frame_type, uint32_t status);
/* The power-save mode block (null before the init). */
const wlan_coex_ps_mode *wlan_coex_ps_mode_get(void);
/* The MAC's coex arbiter client (null without one). */
wlan_pm_arb_client *wlan_coex_pm_client(uint32_t mac);

/* ---- host commands (wlan_coex_wmi.cpp) ---------------------------------------------------- */

struct wmi_parsed_ent;
/* One configuration record: vdev id, type, then args (count words). */
struct wlan_coex_cfg_rec {
    uint32_t vdev_id;
    uint32_t type;
    uint32_t args[6];
    uint32_t nargs;
};
#define WLAN_COEX_CFG_REC_BYTES 36u
/* Applies one record by type; 0 applied, -1 nothing for its type. */
int32_t wlan_coex_config_apply(const wlan_coex_cfg_rec *r);
/* The WMI handler of 0x29003 and 0x2900B, and its table's registration. */
void wlan_coex_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_coex_wmi_register(void);
/* The table it registers. */
struct wmi_dispatch_tbl *wlan_coex_wmi_tbl_get(void);

/* ---- CTS-to-self (wlan_coex_cts2s.cpp) ---------------------------------------------------- */

struct wlan_coex_cts2s_state {
    uint32_t state; /* WLAN_COEX_CTS2S_F_* */
    uint32_t last_timeout_us;
    uint32_t sched_us;
    uint32_t end_us;
    uint32_t deferred_us, deferred_end_us;
    uint32_t wal_result;
    uint32_t pending_end_us;
    uint32_t prepare_us;
    uint32_t timer_delay_us;
    uint32_t min_lead_us;
    cmnos_timer timeout_timer;
    cmnos_timer spare_timer;
    uint16_t guard_us;
    uint8_t in_flight;
    uint8_t bytes[2];
    uint32_t sent;      /* CTS frames queued */
    uint32_t completed; /* their completions */
};
#define WLAN_COEX_CTS2S_F_ENABLED 0x1u
#define WLAN_COEX_CTS2S_F_IN_FLIGHT 0x2u
#define WLAN_COEX_CTS2S_F_TIMER 0x4u
#define WLAN_COEX_CTS2S_F_DEFERRED 0x8u
#define WLAN_COEX_CTS2S_MIN_LEAD_US 650u
#define WLAN_COEX_CTS2S_GUARD_US 120u

void wlan_coex_cts2s_init(void);
wlan_coex_cts2s_state *wlan_coex_cts2s_get(void);
void wlan_coex_cts2s_event(uint32_t event);
void wlan_coex_cts2s_cb(uint32_t event, uint32_t reason);
uint32_t wlan_coex_cts2s_is_idle(void);
uint32_t wlan_coex_cts2s_schedule(uint32_t delay_us, uint32_t end_us, void *coex_dev);
void WLAN_COEX_CTS2S_TIMEOUT(cmnos_timer *timer, uint32_t arg);
/* Sends a CTS-to-self from vdev covering duration_us; 0 queued. */
int32_t wlan_coex_cts2s_send(wlan_vdev *vdev, uint32_t end_us, uint32_t duration_us);
/* Posts the CTS completion to the coex thread; false when the caller is
 * on it (or on no WLAN thread) and runs it itself. */
bool wlan_coex_defer_cts2s_done(uint32_t vdev_id, int32_t status);
/* The completion of a CTS (status 0 sent). */
void wlan_coex_cts2s_done(wlan_vdev *vdev, int32_t status);
