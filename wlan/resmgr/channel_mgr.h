/*
 * The channel manager, and the resource manager's init that lives with it.
 *
 * One channel-manager object per MAC, owned by the MAC's off-channel
 * scheduler (OCS).  The OCS asks it to move the MAC to another channel
 * (chan_mgr_switch_req); the manager pauses the links of the current
 * virtual channel, optionally protects the absence with a CTS-to-self,
 * has the WAL retune the radio, makes the target virtual channel current,
 * unpauses its links and reports the outcome to the OCS's switched
 * handler (argument, MAC id, status 0 or -1).  Everything runs on
 * "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/resmgr/resmgr_types.h"

struct sm_obj;
struct wlan_vdev;

/* Completion of a switch request: (argument, MAC id, status 0 / -1). */
typedef void (*chan_mgr_switch_cb)(void *arg, uint32_t mac_id, int32_t status);

/* States. */
#define CHAN_MGR_IDLE 0u
#define CHAN_MGR_PAUSING 1u
#define CHAN_MGR_CTS2SELF 2u
#define CHAN_MGR_ABORT_PAUSING 3u
#define CHAN_MGR_ABORT_CTS2SELF 4u
#define CHAN_MGR_NUM_STATES 5u

/* Events. */
#define CHAN_MGR_EV_SWITCH_REQ 0u
#define CHAN_MGR_EV_PAUSED 1u
#define CHAN_MGR_EV_CTS2SELF_DONE 2u
#define CHAN_MGR_EV_ABORT 3u

/* Module id under which the channel manager pauses links. */
#define CHAN_MGR_PAUSE_MODULE_ID 6u

/* Bits of virtual_chan.flags the channel manager owns or reads. */
#define CHAN_MGR_VC_F_CTS2S_SENT 0x0002u  /* a CTS-to-self protects the absence */
#define CHAN_MGR_VC_F_NO_UNPAUSE 0x0200u  /* links stay paused on arrival */
/* Link flags (resmgr_vc_link.link_flags) that ask for CTS-to-self protection. */
#define CHAN_MGR_LINK_CTS2S_MASK 0x0012u

/* Frame-generator kinds of the CTS-to-self and of its release frame. */
#define CHAN_MGR_FRM_CTS2SELF 0xB00400u
#define CHAN_MGR_FRM_CTS2SELF_REL 0xB04000u
/* TID of both frames, and their rates by band. */
#define CHAN_MGR_CTS2S_TID 19u
#define CHAN_MGR_RATE_2G 0x103u
#define CHAN_MGR_RATE_5G 0x3u

/* flags of chan_mgr */
#define CHAN_MGR_F_POLL_ARMED 0x01u     /* switch-poll timer armed */
#define CHAN_MGR_F_ALL_MACS 0x02u       /* awake/release votes go to every MAC */

/* Completion of a link's pause: the vdev pause's callback form
 * (owner vdev or null, context, status 0 / -1). */
typedef void (*chan_mgr_link_pause_cb)(wlan_vdev *vdev, void *ctx, int32_t status);

/* What the channel manager does with a link (a virtual channel's user):
 * pause(argument, maximum switch time, module 6, completion, context),
 * paused-query(argument) non-zero once paused, unpause(argument, module 6,
 * 0, 0).  A link without a pause operation is left alone. */
struct chan_mgr_link_ops {
    int32_t (*pause)(void *arg, uint32_t max_sw_time_us, uint32_t module_id, chan_mgr_link_pause_cb cb,
                     void *ctx);
    uint32_t (*paused)(void *arg);
    int32_t (*unpause)(void *arg, uint32_t module_id, chan_mgr_link_pause_cb cb, void *ctx);
};
/* Finds the operations and their argument for a link; null: none. */
typedef const chan_mgr_link_ops *(*chan_mgr_link_ops_fn)(resmgr_vc_link *link, void **arg);
/* The default: a vdev's link (owner id the vdev id, callback argument the
 * vdev of that id in the device's vdev table) is paused through the vdev
 * pause (wlan_vdev_pause.h) with the vdev as argument; other links have no
 * operations.  Tests (and
 * other owners) install their own lookup; null restores the default. */
void chan_mgr_link_ops_fn_set(chan_mgr_link_ops_fn fn);
/* The vdev a link stands for (see above), or null. */
wlan_vdev *chan_mgr_link_vdev(wlan_ctx *dev, const resmgr_vc_link *link);

/* Payload of CHAN_MGR_EV_SWITCH_REQ (20 bytes). */
struct chan_mgr_switch_data {
    chan_mgr_switch_cb cb;
    void *arg;
    uint32_t max_sw_time_us;
    const resmgr_chan *target;
    uint16_t sec_chan;
    uint16_t tert_chan;
};
static_assert(sizeof(chan_mgr_switch_data) == 20, "switch request data is 20 bytes");

/* The channel-manager object of one MAC (arena 3). */
struct chan_mgr {
    wlan_ctx *dev;
    resmgr_ocs *ocs;                  /* owner: gives the MAC and its current channel */
    uint64_t sm_hdr;                  /* state-machine instance word */
    cmnos_timer poll_timer;           /* all-paused check */
    cmnos_timer pause_timer;          /* pause-complete timeout */
    chan_mgr_switch_cb cb;
    void *cb_arg;
    int32_t status;                   /* 0 success, -1 failure */
    uint32_t max_sw_time_us;
    resmgr_chan *target;              /* chan_mhz RESMGR_CHAN_ANY: no channel change */
    uint16_t last_sec_chan;           /* non-zero: no pause phase, no CTS-to-self */
    uint16_t last_tert_chan;
    resmgr_chan *cur;                 /* the channel the MAC was last moved to */
    uint16_t sec_chan;                /* of the request */
    uint16_t tert_chan;
    uint8_t flags;                    /* CHAN_MGR_F_* */
    uint8_t mac_id;
    uint16_t cts2s_guard_us;          /* CTS-to-self guard time kept for the MAC */
    sm_obj *sm;                       /* the class (the resource manager's) */
};

/* Builds the resource manager record of the device (resmgr_create) and
 * adds the channel manager's state machine class, the concurrency manager
 * and the MLO manager; returns the record,
 * which lives for the life of the image.  Called once by the WLAN module
 * init on "WLAN RT0". */
resmgr *chan_mgr_init(wlan_ctx *dev, uint32_t num_vdevs);

/* The channel manager's state machine class of the device's resource
 * manager (null before the first object exists). */
sm_obj *chan_mgr_sm_class(void);
/* Last vote (0 may sleep, 3 awake) the channel manager gave the
 * resource manager's power-management client of MAC mac. */
uint32_t chan_mgr_pm_vote_get(uint32_t mac);

/* The object of the MAC served by ocs (its pdev and MAC id); null when the
 * OCS's pdev is the WAL pdev of none of the device's wlan_pdev records.
 * Called by the OCS's creation on "WLAN RT0". */
chan_mgr *chan_mgr_create(wlan_ctx *dev, resmgr_ocs *ocs);

/* Asks for a switch of the MAC to target (RESMGR_CHAN_ANY: pause and
 * resume only, no retune).  The outcome goes to the OCS's switched
 * handler resmgr_ocs_chan_switched(arg, mac id, status). */
void chan_mgr_switch_req(chan_mgr *cm, void *arg, const resmgr_chan *target, uint16_t sec_chan,
                         uint16_t tert_chan, uint32_t max_sw_time_us);
/* Same with an explicit completion (other users and tests). */
void chan_mgr_switch_req_cb(chan_mgr *cm, chan_mgr_switch_cb cb, void *arg, const resmgr_chan *target,
                            uint16_t sec_chan, uint16_t tert_chan, uint32_t max_sw_time_us);

/* Posts an event (CHAN_MGR_EV_*) to the object's machine; the OCS posts
 * CHAN_MGR_EV_ABORT to end a switch. */
void chan_mgr_sm_event(chan_mgr *cm, uint16_t event, uint16_t length, void *data);
/* Moves the object's machine to state (old exit, new entry). */
void chan_mgr_sm_set_state(chan_mgr *cm, uint8_t state);
/* Current state of the object's machine. */
uint8_t chan_mgr_sm_get_state(const chan_mgr *cm);

/* Pauses the links of vc not yet paused by the channel manager; 1 when at
 * least one link was asked to pause. */
uint32_t chan_mgr_vdev_pause(chan_mgr *cm, virtual_chan *vc);
/* Unpauses the links the channel manager paused and ends a CTS-to-self
 * absence of vc. */
void chan_mgr_vdev_unpause(virtual_chan *vc);
/* Retunes the MAC to the request's target; sets cm->status. */
void chan_mgr_trigger_chan_change(chan_mgr *cm);

/* Completion of a link pause (the pause operation's callback): arg is the
 * object. */
void chan_mgr_pause_cmpl_cb(wlan_vdev *vdev, void *arg, int32_t status);
/* Completion of the CTS-to-self frame of vc: arg is the object. */
void chan_mgr_cts2s_tx_comp(virtual_chan *vc, void *arg, int32_t status);
