/*
 * The MLO link state machine: each link of a multi-link BSS switches
 * between active and inactive through five states on the platform's
 * state-machine framework.  Activation resumes the link vdev's home
 * channel, deactivation suspends it (wlan_vdev_mlo.h); the machine turns
 * the MLO manager's per-link target into the link's current state and
 * reports each settled link to the manager, so that the pending link-bitmap
 * requests can complete.
 *
 * One engine (10 events without payload, identifier 87) is made by the MLO
 * manager's init and shared by every link; each link keeps its own
 * instance word and state byte.  While a link exists, a handler on its
 * vdev's event list turns vdev event 24 into MLO_LINK_EV_SUSPENDED and 25
 * into MLO_LINK_EV_RESUMED.  Everything runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct mlomgr_ml_link;

/* States. */
#define MLO_LINK_INACTIVE 0u
#define MLO_LINK_DECIDE 1u
#define MLO_LINK_ACTIVATING 2u
#define MLO_LINK_DEACTIVATING 3u
#define MLO_LINK_ACTIVE 4u
#define MLO_LINK_NUM_STATES 5u

/* Events. */
#define MLO_LINK_EV_ACTIVATE 0u
#define MLO_LINK_EV_DEACTIVATE 1u
#define MLO_LINK_EV_EVALUATE 2u
#define MLO_LINK_EV_SUSPENDED 3u
#define MLO_LINK_EV_RESUMED 4u

#define MLO_LINK_SM_MODULE_ID 87u
#define MLO_LINK_SM_EVENTS 10u

/* Vdev events of the bridge. */
#define WLAN_VDEV_EVT_MLO_SUSPENDED 24u
#define WLAN_VDEV_EVT_MLO_RESUMED 25u

/* The shared engine (the MLO manager's init); forget drops it with the
 * MLO manager's records (WLAN off, tests): the next link makes another. */
void *mlo_link_sm_engine_create(void);
void mlo_link_sm_engine_forget(void);
/* Gives the link its instance in state `initial` and, for a link of a vdev
 * of this device, the vdev-event bridge. */
void mlo_link_sm_attach(mlomgr_ml_link *link, uint32_t initial);
/* Removes the vdev-event bridge of the link. */
void mlo_link_sm_detach(mlomgr_ml_link *link);
/* Posts an event to the link (logged and traced before it is queued). */
void mlo_link_sm_post(mlomgr_ml_link *link, uint32_t event);

/*
 * What the entry actions of states 2 and 3 call, in one table so that
 * tests can stand in: resume and suspend of the link vdev's home channel
 * (defaults mlo_vdev_resume_home_chan and mlo_vdev_suspend_home_chan: 0
 * done at once, 24 under way).  mlo_link_sm_ops_set(null) restores them.
 */
struct mlo_link_sm_ops {
    uint32_t (*resume)(uint32_t vdev_id);
    uint32_t (*suspend)(uint32_t vdev_id);
};
void mlo_link_sm_ops_set(const mlo_link_sm_ops *ops);
