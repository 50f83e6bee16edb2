/*
 * Beacon contexts: per pdev, the beacon state of each vdev that sends
 * beacons, as the beacon offload keeps it and the software beacon alert
 * (SWBA) reports it to the host.
 *
 * The beacon offload writes a vdev's context on the beacon thread; the
 * beacon-alert and vdev-list event builders read it on the same thread, so
 * no lock is taken.  It holds what those builders read.
 */
#pragma once

#include <cstdint>

#define WLAN_BCN_MAX_VDEVS 64u
#define WLAN_BCN_MAP_WORDS_MAX (WLAN_BCN_MAX_VDEVS / 32u)
#define WLAN_BCN_SWBA_INFO_WORDS 9u   /* what the filler writes, before the vdev id */
#define WLAN_BCN_VDEV_WORDS 2u

/* A vdev's extra beacon descriptor: the notice-of-absence schedule the
 * host is told about with the next beacon alert. */
struct wlan_bcn_ext_desc {
    uint8_t b0;
    uint8_t b1;
    uint16_t v0;
    uint16_t v1;
};

struct wlan_bcn_vdev_ctx {
    uint8_t bcn_state;                /* 0: no beacon template yet */
    uint8_t ext_desc_flag;            /* the extra descriptor is to be reported */
    uint8_t pad[2];
    wlan_bcn_ext_desc ext;
    uint32_t swba_info[WLAN_BCN_SWBA_INFO_WORDS];
    uint32_t vdev_words[WLAN_BCN_VDEV_WORDS];
};

struct wlan_pdev_bcn {
    uint32_t map_words;               /* 32-bit words of a vdev bitmap, at most WLAN_BCN_MAP_WORDS_MAX */
    wlan_bcn_vdev_ctx *vdev[WLAN_BCN_MAX_VDEVS];  /* by vdev id; null: no beacon context */
};

/* Writes the vdev's beacon information (WLAN_BCN_SWBA_INFO_WORDS words)
 * for a beacon alert; nothing when the vdev has no context. */
void wlan_beacon_swba_info_fill(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t *out);
/* Writes the two words a vdev-list record carries for the vdev (zero when
 * it has no context). */
void wlan_bcn_vdev_words_get(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t out[WLAN_BCN_VDEV_WORDS]);

/* ---- beacon alert to the host ----------------------------------------------------- */

/* The beacon contexts of pdev mac_id (null for a MAC out of range). */
wlan_pdev_bcn *wlan_beacon_pdev_bcn(uint32_t mac_id);
/* Gives every pdev's beacon contexts the bitmap words of num_vdevs vdevs
 * and registers wlan_beacon_swba_handler for the pdev's event 0x800, the
 * TBTT offset update and the discovery alert (WLAN module init, once). */
void wlan_beacon_swba_attach(uint32_t num_vdevs);
/* Pdev event 0x800 (on the pdev's owning thread; arg: the pdev's beacon
 * contexts).  Before the device's first accepted beacon template the
 * vdevs of the alert's bitmap go to the host in event 0x7002.  From then
 * on the beacon offload sends the beacons (wlan_beacon_tx_offload_swba;
 * only the switch countdown while the WAL pdev's beacon suspension is
 * set), and the host gets event 0x7002 only when
 * wlan_beacon_swba_host_needed asks for it.  An event of another pdev, or
 * with an empty bitmap, sends nothing. */
void wlan_beacon_swba_handler(void *pdev, void *evt, void *arg);

/* The payload of the pdev's discovery alert (WAL_PDEV_EVT_DISC_ALERT). */
struct wlan_bcn_disc_alert {
    uint32_t vdev_id;
    uint32_t word0;
    uint32_t word1;
};
/* Pdev event WAL_PDEV_EVT_DISC_ALERT (arg: the pdev's beacon contexts):
 * for a vdev with a beacon template, event 0x700A {vdev id, the two
 * words} when the host builds the discovery frames (ctrl_flags2 bit 15,
 * set by command 0xB011 with option bit 0), else the firmware's FILS
 * discovery frame (wlan_vdev_fils_enqueue); a vdev with a beacon context
 * but no template answers with a broadcast probe response from its
 * probe-response template.  An unknown vdev, or one without beacon
 * context, gets nothing. */
void wlan_beacon_discovery_alert_cb(void *pdev, void *evt, void *arg);

/* Pdev event 0x1000 (arg: the pdev's beacon contexts): the vdevs' TBTT
 * offsets go through wlan_beacon_tbtt_offset_process. */
void wlan_beacon_tbtt_offset_update(void *pdev, void *evt, void *arg);
/* The host learns the TBTT offsets of MAC mac_id (words bitmap words,
 * offsets by vdev id) when a bitmap word changed, an offset of a vdev in
 * an unchanged word differs, or the first offset is 0xFFFFFFFF (unknown);
 * what was sent is kept unless the first offset is unknown.  1 when an
 * event was sent. */
uint32_t wlan_beacon_tbtt_offset_process(uint32_t mac_id, const uint32_t *map, const uint32_t *offsets, uint32_t words);

/* ---- beacon offload records ------------------------------------------------------ */

struct wlan_ctx;
struct pool_mgr_pool;

/* Pools of the beacon offload: contexts, one-slot arrays and completion
 * records (V, V and 7 x V elements). */
#define WLAN_BCN_OFFLD_POOLS 3u

struct wlan_bcn_offld_rec {
    wlan_ctx *dev;
    pool_mgr_pool *pool[WLAN_BCN_OFFLD_POOLS];
};

/* The beacon offload's records for num_vdevs vdevs (WLAN module init,
 * "WLAN RT0", once); returns the record, which lives for the image. */
wlan_bcn_offld_rec *wlan_beacon_offload_init(wlan_ctx *dev, uint32_t num_vdevs);

/* ---- beacon core: per-vdev beacon parameters and the resync arbiter ------------ */

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;
struct wlan_pm_arb_client;

/* The link timing record of a vdev's hardware link, as the WAL keeps it
 * (tests deliver it as vdev event 18 with data pointing at one). */
struct wlan_bcn_link_timing {
    uint8_t flag0;
    uint8_t flag1;
    uint8_t pad[2];
    uint32_t p1;
    uint32_t t1[2];
    uint32_t t2[2];
    uint32_t t3[2];
    uint32_t p2;
    uint32_t t4[2];
    uint32_t align_period; /* word 11: TU, 0 none */
};
static_assert(sizeof(wlan_bcn_link_timing) == 48, "link timing record is twelve words");

#define WLAN_BCN_RESYNC_CLIENTS 7u
#define WLAN_BCN_RESYNC_HOLD_US 5000000u
/* Resync client ids. */
#define WLAN_BCN_RESYNC_CLIENT_TIMER 0u
#define WLAN_BCN_RESYNC_CLIENT_SWBMISS 2u
#define WLAN_BCN_RESYNC_CLIENT_VDEV_MGR 4u
#define WLAN_BCN_RESYNC_CLIENT_ASSOC 5u
#define WLAN_BCN_RESYNC_CLIENT_MISC 6u
/* Module id of a vdev's power-management client. */
#define WLAN_BCN_PM_MODULE 17u
/* Vdev event carrying a link timing record in its data. */
#define WLAN_BCN_EVT_LINK_TIMING 18u

struct wlan_bcn_resync_arb;
struct wlan_bcn_resync_client {
    uint8_t id;
    uint8_t pad[3];
    wlan_bcn_resync_arb *arb;
    const void *caller;
    uint64_t req_time_us;
    wlan_bcn_resync_client *next;
};
struct wlan_bcn_resync_arb {
    wlan_vdev *vdev;
    uint8_t holding;
    uint8_t pad[3];
    wlan_bcn_resync_client *hold_list;
    wlan_bcn_resync_client *idle_list;
};

/* wlan_beacon_ctx.flags */
#define WLAN_BCN_F_HOLD 0x01u
#define WLAN_BCN_F_TIMER_A 0x02u
#define WLAN_BCN_F_CREATED 0x04u
#define WLAN_BCN_F_LI_CHANGED 0x20u

struct wlan_beacon_ctx {
    uint8_t flags;          /* WLAN_BCN_F_* */
    uint8_t use_cur_tsf;    /* the schedule starts from the current TSF */
    uint16_t listen_intval; /* beacon intervals; 1 at creation */
    uint16_t bcn_intval;    /* TU; 0 means 100 */
    uint16_t dtim_period;
    uint16_t dtim_count;
    uint16_t bcn_mode;  /* 3 at creation */
    uint16_t tparam[3]; /* 10, 20, 10: passed on to the sleep configuration */
    uint8_t hold_pdev_filter; /* a hold also takes the pdev's beacon filter user bit (0 at creation) */
    uint8_t mbssid_joined;    /* a non-transmitted vdev's profile went out in its set's beacon */
    cmnos_timer timer_a; /* one shot: a resync as client 0 */
    cmnos_timer timer_b; /* the resync watchdog */
    wlan_bcn_link_timing link;
    wlan_pm_arb_client *pm_client;
    uint64_t base_tsf;    /* µs: the beacon times are aligned from it */
    uint32_t wake_intval; /* µs: the last wake interval */
    wlan_bcn_resync_arb *resync;
    wlan_vdev *vdev;
};

/* The vdev's beacon context, its timers, its arbiter client and the seven
 * resync clients (vdev create, every vdev but monitor; also registers the
 * module's vdev event handler and the power-management arbiter's).  0, or
 * 2 when the vdev has no arbiter client (the context is still made). */
uint32_t wlan_beacon_vdev_attach(wlan_vdev *vdev);
/* Gives everything back (vdev delete): watchdog stopped, hold ended,
 * clients, arbiter and arbiter client returned, handlers unregistered. */
void wlan_beacon_vdev_detach(wlan_vdev *vdev);
/* Frees every context (tests, WLAN off). */
wlan_beacon_ctx *wlan_beacon_ctx_get(const wlan_vdev *vdev);

/* The listen interval of the vdev's BSS peer (association, vdev parameter
 * 0x4): 0 becomes 1; a change sets WLAN_BCN_F_LI_CHANGED and, on a
 * connected station whose multi-link flag bit 1 is clear, requests a resync
 * as client 5.  Logs "wlan_set_listen_interval[%d]: listenIntervalB=%d". */
void wlan_set_listen_interval(wlan_vdev *vdev, uint32_t listen_interval);
/* 0 does nothing; else keeps it and sets WAL vdev parameter 60 to
 * interval x 1024 µs. */
void wlan_beacon_set_interval(wlan_vdev *vdev, uint32_t interval_tu);
/* 0 does nothing; else keeps it and clears the DTIM count unless the vdev
 * keeps its DTIM count (non-transmitted BSSID). */
void wlan_beacon_set_dtim_period(wlan_vdev *vdev, uint32_t period);
/* DTIM count: 0 becomes period - 1 (0 for period 0), else count - 1. */
void wlan_beacon_dtim_update(wlan_vdev *vdev);
/* Local time (µs) of the next TBTT in low_out and high_out: 1 when the vdev
 * is connected and its link timing valid, else 0. */
uint32_t wlan_beacon_next_tbtt_time(uint32_t vdev_id, uint32_t *low_out, uint32_t *high_out);

/* A client's request for fresh beacon timing.  Logs
 * "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d, caller=%p";
 * an id without record does nothing more. */
void BEACON_RESYNC_ARBITER_REQUEST(wlan_vdev *vdev, uint32_t client_id, const void *caller);
/* The user bit a resync hold takes in the pdev's beacon receive filter
 * (wal_vdev_update_rx_filter) when the vdev's context asks for it. */
#define WLAN_BCN_HOLD_PDEV_FILTER_BIT 0x200u

/* op 0 idle to hold list, op 1 hold to idle list. */
void wlan_beacon_resync_arbiter_move_client(wlan_bcn_resync_client *client, uint32_t op);
/* Starts the hold when none is active and a client holds; ends it when
 * one is active and none holds. */
void wlan_beacon_resync_arbiter_resolve(wlan_bcn_resync_arb *arb);
/* Every holding client back to idle, then resolves. */
void wlan_beacon_resync_release_all(wlan_vdev *vdev);
/* Bit per client id on the hold list (0 without arbiter). */
uint32_t wlan_beacon_resync_holders(const wlan_vdev *vdev);

/* The station wake schedule at cur_tsf: aligns the next TBTT, computes the
 * first wake and the wake interval, hands the sleep configuration to
 * wal_sta_bt_sleep_config; returns the next DTIM TBTT (TSF, µs).  An IBSS
 * vdev instead programs its link timing and hands over only the beacon
 * interval and half of it (returns 0).  Outside the watchdog path it then
 * stops timer A and releases every resync client.  0 for a vdev without
 * context. */
uint64_t wlan_beacon_sta_sched(wlan_vdev *vdev, uint64_t cur_tsf, uint32_t from_watchdog);
/* A beacon of the station's BSS was received (the WAL vdev callback's
 * peer event): the schedule from the vdev's TSF. */
void wlan_beacon_sta_beacon_rx(wlan_vdev *vdev);
/* The station vdev is connected: keeps the beacon mode (handed to the MAC),
 * recomputes the schedule when the vdev has its station entry on the
 * offload list, and requests a resync as client 5 unless its multi-link
 * flag bit 1 is set. */
void wlan_beacon_sta_connected(wlan_vdev *vdev, uint32_t bcn_mode);
/* Programs an access-point or IBSS vdev's TBTT timing into the WAL from
 * its link timing record: an access point P2 with T4; IBSS with flag byte 0
 * P1 with T3; flag byte 1 clear and a sub-mode other than
 * WLAN_BCN_SUB_OPMODE_T2 P1 with T1; otherwise P1 with T2.  A station, a
 * vdev without context or a record without timing changes nothing. */
#define WLAN_BCN_SUB_OPMODE_T2 2u
void wlan_beacon_program_link_timing(wlan_vdev *vdev);
/* The WAL event handler of kind 4 (WAL_EVENT_KIND_BCN_AP) an access-point
 * vdev registers when it comes up and removes at delete. */
#define WLAN_BCN_AP_WAL_ANSWER_US 25600
int64_t wlan_beacon_ap_wal_answer(void *arg, void *data);
/* Vdev events: 1 on an access point or IBSS vdev programs its link timing
 * (an access point also registers its kind-4 WAL answer); 2 and 3 stop
 * timer A; 18 with data keeps the link timing record it points at. */
void wlan_beacon_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg);
/* Timer handlers (arg: the context). */
void wlan_beacon_timer_a_handler(cmnos_timer *timer, uint32_t arg);
void wlan_beacon_resync_watchdog(cmnos_timer *timer, uint32_t arg);

/* The beacon core's unit-test command (args[0] the test case; a missing
 * vdev or argument does nothing past the first log line).  Case 0 with
 * args[1] 0 or 1 sets WAL vdev parameter 42 to it and reruns the MAC's
 * access-point TBTT configuration; case 1 logs the slot time the MAC
 * reads (bits 10-25 of its slot register).  Other cases only log. */
void wlan_beacon_unit_test(uint32_t num_args, const uint32_t *args, uint32_t vdev_id);

/* ---- the beacon offload list ------------------------------------------------------ */

/* The beacon offloads a vdev runs are entries of its MAC's offload list,
 * one per kind.  A station vdev's entry of kind WLAN_BCN_OFFLOAD_STA makes
 * it one of the MAC's connected station vdevs whose wake schedule the
 * beacon core keeps: the connection (wlan_beacon_sta_connected) computes
 * the schedule at once only for a vdev with that entry.  Station up starts
 * it; stop, delete and the up of a suspended multi-link link release the
 * vdev's entries. */
#define WLAN_BCN_OFFLOAD_KINDS 8u
#define WLAN_BCN_OFFLOAD_STA 2u
/* Enable 1 enters the vdev's entry of kind on the list of its MAC, 0
 * takes it out; logs "wlan_beacon_offload_start: vdev_id=%d, kind=%d,
 * enable=%d".  0, or 2 for no vdev, a kind out of range or the station
 * kind on a vdev that is not a station (nothing changes). */
uint32_t wlan_beacon_offload_start(wlan_vdev *vdev, uint32_t kind, uint32_t enable);
/* Takes every entry of the vdev off the list, logged
 * "wlan_beacon_offload_list_release: vdev_id=%d, kinds=0x%x" (the bits of
 * the kinds it held); a vdev without entries: nothing. */
void wlan_beacon_offload_list_release(wlan_vdev *vdev);
/* Bit per kind of the vdev's entries (0 for none). */
uint32_t wlan_beacon_offload_kinds(const wlan_vdev *vdev);
/* The vdev ids whose entry of kind is on MAC mac_id's list. */
uint64_t wlan_beacon_offload_list(uint32_t mac_id, uint32_t kind);
/* Set: the up of a suspended multi-link station releases its entries (the
 * link follows no beacons while it sleeps); the device's choice, set from
 * the start. */
extern uint32_t g_wlan_bcn_offload_release;

/* Where the beacon core reads a vdev's current TSF and the TSF of the last
 * beacon received (the WAL's by default; tests replace them). */
struct wlan_beacon_tsf_ops {
    uint64_t (*cur_tsf)(wlan_vdev *vdev);
    uint64_t (*last_bcn_tsf)(wlan_vdev *vdev);
};
void wlan_beacon_tsf_ops_set(const wlan_beacon_tsf_ops *ops);
