/*
 * The power-management arbiter of a MAC: every module that sometimes needs
 * the radio awake (the vdev manager, the vdevs' beacon schedule and power
 * save, scan, ranging, coex, ...) owns a client on the arbiter of its MAC
 * and votes through it.  A client voting wake (request 3, or 4 the strong
 * wake) sits on w_list, one allowing sleep (0 to 2) on s_list.  Each vote
 * resolves: while w_list is not empty the WAL is asked for pdev power
 * state 2 (awake), else 1 (sleep).  The arbiter also keeps a power level
 * derived from the classes of the waking clients and, when enabled, the
 * wake monitor's per-client wake statistics with a periodic dump.
 *
 * One arbiter per MAC, made at WLAN module start (wlan_vdev_mgr_mac_attach)
 * and never freed.  Vdev migration moves a vdev's clients between two
 * MACs' arbiters.  Callers: "WLAN BE" or the thread that owns the MAC's
 * power-save work; no lock is taken.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

#define WLAN_PM_ARB_CLIENTS 128u /* client records of every arbiter together, at most */
#define WLAN_PM_ARB_NO_VDEV 0xFFu
#define WLAN_PM_ARB_AWAKE 3u       /* the wake request callers use */
#define WLAN_PM_ARB_STRONG_WAKE 4u /* wake that also sets the strong-wake flag */
#define WLAN_PM_ARB_SLEEP_BITS 0x07u
#define WLAN_PM_ARB_WAKE_BITS 0x18u
#define WLAN_PM_ARB_MAP_WORDS 4u /* module ids 0 to 127 */
#define WLAN_PM_ARB_FLAG_STRONG 0x1u
#define WLAN_PM_ARB_SENTINEL 0xDEADDEADull
#define WLAN_PM_ARB_WIN_LEN_MS 3600000u
#define WLAN_PM_ARB_WM_PERIOD_MS 300000u
/* Votes of this module's clients go into the control layer's event history. */
#define WLAN_PM_ARB_HIST_MODULE 8u
/* WAL pdev power states the resolution asks for. */
#define WLAN_PM_ARB_PWR_SLEEP 1u
#define WLAN_PM_ARB_PWR_AWAKE 2u

struct wlan_pm_arbiter;
struct wlan_pdev;
struct wlan_vdev;

struct wlan_pm_arb_client {
    wlan_pm_arb_client *next;
    uint8_t module_id;
    uint8_t vdev_id;  /* WLAN_PM_ARB_NO_VDEV for none */
    uint8_t req_bits; /* 1 << the last request */
    uint8_t pad;
    uint64_t last_move;
    uint64_t wake_start; /* ms */
    uint32_t total_wake; /* ms in the current window */
    uint32_t wake_cnt;
    uint32_t max_wake; /* ms */
    uint32_t client_class;
    wlan_pm_arbiter *owner;
};

struct wlan_pm_arbiter {
    wlan_pm_arb_client *w_list;
    wlan_pm_arb_client *s_list;
    wlan_pdev *pdev;      /* the MAC's WLAN pdev (null in bare tests) */
    uint32_t power_level; /* 0 to 4 */
    uint64_t win_start;   /* ms; WLAN_PM_ARB_SENTINEL before the first window */
    uint64_t last_update; /* ms */
    uint32_t win_len;     /* ms */
    cmnos_timer wm_timer;
    uint32_t wm_timer_armed;
    uint32_t wm_period_ms;
    uint32_t wm_ctrl[2]; /* the monitor timer runs while ctrl[0] == 0 and ctrl[1] == 1 */
    uint32_t wake_bitmap[WLAN_PM_ARB_MAP_WORDS];
    uint32_t sleep_bitmap[WLAN_PM_ARB_MAP_WORDS];
    uint8_t flags; /* WLAN_PM_ARB_FLAG_* */
    uint8_t mac_id;
    uint8_t state;       /* WLAN_PM_ARB_AWAKE while w_list is not empty, else 0 */
    uint8_t power_state; /* the last state asked of the WAL */
    uint32_t resolutions;
};

/* Makes the arbiter of pdev's MAC (mac_id; pdev may be null) and, when
 * the pdev has a WAL pdev, registers the arbiter's pdev event handler on
 * it. */
void wlan_pm_arb_init(wlan_pm_arbiter *arb, uint32_t mac_id, wlan_pdev *pdev);
/* Sets how many client records the arbiters share (at most
 * WLAN_PM_ARB_CLIENTS) and frees every record (module start, tests). */
void wlan_pm_arb_pool_init(uint32_t count);
/* The pool size: 19 per MAC, 2 per unit of res_a, 4 per unit of res_b, and 5. */
uint32_t wlan_pm_arb_pool_count(uint32_t macs, uint32_t res_a, uint32_t res_b);
/* Frees every client record, keeping the pool size (tests, WLAN off). */
void wlan_pm_arb_reset(void);

/* A client of module_id allowing sleep, at the head of s_list; null when
 * the pool is exhausted (error trace) or arb is null.  Does not resolve. */
wlan_pm_arb_client *wlan_pm_arb_client_create(wlan_pm_arbiter *arb, uint32_t module_id, uint32_t vdev_id);
/* Unlinks the client, frees it and resolves (request 255, module 0xFFFF,
 * vdev 255 in the log). */
void wlan_pm_arb_client_delete(wlan_pm_arbiter *arb, wlan_pm_arb_client *client);
/* Records the client's request (0 to 4), moves it between the lists when
 * its kind changes and resolves; returns the resolution's result (the
 * WAL's answer).  A request above 4 is ignored (returns 0).  A vote of a
 * client of module 8 first appends a record to the control layer's event
 * history (wlan_ctrl_evt_hist_add). */
uint32_t wlan_pm_arb_vote(wlan_pm_arbiter *arb, wlan_pm_arb_client *client, uint32_t request);
/* The resolution: bitmaps, strong-wake flag, the log line, the monitor
 * timer, the power level and the WAL's power state. */
uint32_t PS_STA_PM_ARB_RESOLVE(wlan_pm_arbiter *arb, uint32_t request, uint32_t module_id, uint32_t vdev_id);
/* The client before c on list (null when c is the head or not listed). */
wlan_pm_arb_client *wlan_pm_arb_client_prev(wlan_pm_arb_client *list, const wlan_pm_arb_client *c);
/* Recomputes the power level for power state (1, 2 or 3). */
void wlan_pm_arb_power_level_update(wlan_pm_arbiter *arb, uint32_t power_state);
/* The wake monitor's update; moved is the client that just changed list
 * (or null), force_dump dumps every client with a wake time. */
void wake_monitor(wlan_pm_arbiter *arb, wlan_pm_arb_client *moved, uint32_t force_dump);
/* Monitor timer: a forced dump and a re-arm while armed. */
void wlan_pm_arb_wake_timer_handler(cmnos_timer *timer, uint32_t arg);
/* WAL pdev event 0x400 (arg: the arbiter): the power level follows the
 * event's new state. */
void wlan_pm_arb_pdev_event_handler(void *pdev, void *evt, void *arg);
/* Vdev events (arg: the arbiter): 1 to 3 recompute the power level with
 * the MAC's WAL power state; 9 and 14 set, 10 and 15 clear the vdev's
 * power flag; others are ignored. */
void wlan_pm_arb_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg);
/* Moves every client of vdev_id from old_arb to new_arb (each keeps its
 * list), then resolves both.  Logs
 * "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d". */
void wlan_pm_arbiter_vdev_migration(uint32_t vdev_id, wlan_pm_arbiter *old_arb, wlan_pm_arbiter *new_arb);
/* Whether the module's bit is set in the wake or the sleep bitmap. */
bool wlan_pm_arb_is_member(const wlan_pm_arbiter *arb, uint32_t module_id);
/* The arbiter of the vdev's MAC (null when none). */
wlan_pm_arbiter *wlan_pm_arb_of_vdev(const wlan_vdev *vdev);
