/*
 * vdev migration between MACs: moves a set of vdevs (a bitmap by vdev id)
 * from their common MAC to another.  Vdev start moves a vdev to the MAC
 * that serves its channel; vdev down moves a vdev on another MAC back to
 * MAC 0.  During the move every MAC holds an awake vote of the vdev
 * manager; vdev events 18 and 19 frame it for the vdevs' handlers.
 * "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wal_pdev;
struct wal_vdev;

/* Vdev events of a migration (their record: words[0] old MAC, words[1]
 * new MAC, words[2] the number of vdevs moved). */
#define WLAN_VDEV_EVT_MIGRATE_START 18u
#define WLAN_VDEV_EVT_MIGRATE_END 19u

/* The beacon timer period of the vdev manager by default (µs). */
#define WLAN_VDEV_BCN_TIMER_PERIOD_US 1000000u
/* The vdev manager's client kind on the arbiters, and the software
 * beacon-miss module id a migration holds. */
#define WLAN_VDEV_MGR_PM_KIND 21u
#define WLAN_VDEV_MIGRATE_SWBMISS_MODULE 6u

/* Bit (id mod 32) of word (id / 32) selects vdev id; the vdev table has 32
 * slots, so only bitmap[0] is read.  Free slots and ids past the table are
 * skipped.  A missing bitmap, manager or selected vdev, a MAC id out of
 * range, the same MAC or a MAC without a device record: error trace, no
 * vdev touched, the awake votes taken back. */
void wlan_vdev_migrate(const uint32_t *vdev_bitmap, wlan_ctx *mgr, uint32_t new_mac);

/* Votes state for the vdev manager's client (kind 1: its second client) on
 * the arbiter of each of the first *mac_count MACs that has one. */
void wlan_vdev_pm_vote_all_macs(wlan_ctx *mgr, uint32_t state, const uint32_t *mac_count, uint32_t kind);
/* Calls each selected vdev's event handlers with event code. */
void wlan_vdev_migrate_notify(const uint32_t *vdev_bitmap, uint32_t vdev_count, uint32_t code, uint32_t old_mac,
                              uint32_t new_mac);
/* Arms a MAC's beacon timer, periodic, with the manager's period. */
void wlan_vdev_bcn_timer_rearm(cmnos_timer *timer);
/* The beacon timer's handler: it keeps the period; it does no work. */
void wlan_vdev_bcn_timer_fn(cmnos_timer *timer, uint32_t mac_id);
/* Gives each device record a power-management arbiter and the vdev
 * manager's two clients on it (module init, once per device; tests). */
void wlan_vdev_mgr_mac_attach(wlan_ctx *dev);

/*
 * The WAL's migration calls, in one table so that tests can stand in
 * (defaults wal_vdev_pre_migrate, wal_vdev_migrate, wal_vdev_post_migrate);
 * wlan_vdev_migrate_ops_set(null) restores them.
 */
struct wlan_vdev_migrate_ops {
    uint32_t (*pre)(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);
    uint32_t (*vdev)(wal_vdev *vdev, wal_pdev *new_pdev);
    void (*post)(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);
};
void wlan_vdev_migrate_ops_set(const wlan_vdev_migrate_ops *ops);
