/*
 * The power-management arbiter of a MAC: the MAC's clients (the vdev
 * manager, the vdevs' power-save modules, ...) vote a power state, and the
 * arbiter's state is the highest vote (0 the MAC may sleep, 3 awake).
 * Clients sit on one of two lists; a 32-bit membership word per group of
 * 32 client kinds records which kinds have a client (word kind >> 5, bit
 * kind & 31).  Vdev migration moves a vdev's clients between two MACs'
 * arbiters.  This arbiter records the state; it does not program the MAC's
 * sleep hardware.  Callers: "WLAN RT0".
 */
#pragma once

#include <cstdint>

#define WLAN_PM_ARB_LISTS 2u
#define WLAN_PM_ARB_KIND_WORDS 8u
#define WLAN_PM_ARB_CLIENTS 64u /* client records of every arbiter together */
#define WLAN_PM_ARB_NO_VDEV 0xFFu
#define WLAN_PM_ARB_AWAKE 3u

struct wlan_pm_arbiter;

struct wlan_pm_arb_client {
    wlan_pm_arb_client *next;
    uint8_t list;    /* 0 or 1 */
    uint8_t kind;    /* the module id */
    uint8_t vdev_id; /* WLAN_PM_ARB_NO_VDEV for none */
    uint8_t vote;
    wlan_pm_arbiter *owner;
};

struct wlan_pm_arbiter {
    uint8_t mac_id;
    uint8_t state; /* the highest vote */
    uint16_t pad;
    wlan_pm_arb_client *lists[WLAN_PM_ARB_LISTS];
    uint32_t member[WLAN_PM_ARB_KIND_WORDS];
    uint32_t recomputes; /* state computations so far */
};

void wlan_pm_arb_init(wlan_pm_arbiter *arb, uint32_t mac_id);
/* A client of kind on list (0 or 1) at the head of that list; null when
 * every client record is taken (error trace) or arb is null. */
wlan_pm_arb_client *wlan_pm_arb_client_create(wlan_pm_arbiter *arb, uint32_t kind, uint32_t vdev_id, uint32_t list);
void wlan_pm_arb_client_delete(wlan_pm_arbiter *arb, wlan_pm_arb_client *client);
/* Records the client's vote and recomputes its arbiter's state. */
void wlan_pm_arb_vote(wlan_pm_arbiter *arb, wlan_pm_arb_client *client, uint32_t vote);
void wlan_pm_arb_recompute(wlan_pm_arbiter *arb);
/* Moves every client of vdev_id (both lists) from old_arb to new_arb: each
 * is unlinked, pushed at the head of the same list of new_arb and owned by
 * it, its kind's membership bit set there and cleared on old_arb when no
 * client of that kind stays; then both recompute.  Logs
 * "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d". */
void wlan_pm_arbiter_vdev_migration(uint32_t vdev_id, wlan_pm_arbiter *old_arb, wlan_pm_arbiter *new_arb);
/* Whether the kind's membership bit is set. */
bool wlan_pm_arb_is_member(const wlan_pm_arbiter *arb, uint32_t kind);
/* Frees every client record (tests, WLAN off). */
void wlan_pm_arb_reset(void);
