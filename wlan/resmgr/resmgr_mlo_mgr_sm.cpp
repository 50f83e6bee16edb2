/*
 * The MLO link state machine (see resmgr_mlo_mgr_sm.h).
 *
 * Transitions (every other event is consumed without effect):
 *   INACTIVE     + ACTIVATE,   target active:   notify 2 (activation started) -> DECIDE
 *   DECIDE       + ACTIVATE or DEACTIVATE:      post EVALUATE
 *   DECIDE       + EVALUATE:  target active -> ACTIVATING, inactive -> INACTIVE
 *   ACTIVATING   + RESUMED:   target active -> ACTIVE, inactive -> DEACTIVATING
 *   DEACTIVATING + SUSPENDED: target active -> ACTIVATING, inactive -> DECIDE
 *   ACTIVE       + DEACTIVATE, target inactive: notify 4 (deactivation started) -> DEACTIVATING
 * DECIDE's entry posts EVALUATE; ACTIVATING's resumes the home channel and
 * posts RESUMED when that completed at once; DEACTIVATING's suspends it
 * and posts SUSPENDED likewise; INACTIVE's and ACTIVE's make the link's
 * current state the target, tell the callbacks (5 or 3) and report the
 * settled link to the MLO manager.
 *
 * Every change logs "MLO_MGR_LINK_SM_%d:  %d => %d" and every posted event
 * "MLO_MGR_LINK_SM_%d_EVENT: %d < %d", each with a record in the MLO trace
 * ring, before the framework runs them.  Events raised while a link's
 * instance is busy are queued by the framework and run right after.
 */
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"

#define MLO_SM_LOG_MODULE 6u
#define MLO_SM_LOG_INFO 3u

static sm_obj *g_engine;

static const mlo_link_sm_ops k_default_ops = {mlo_vdev_resume_home_chan, mlo_vdev_suspend_home_chan};
static mlo_link_sm_ops g_ops = k_default_ops;

void mlo_link_sm_ops_set(const mlo_link_sm_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

static mlomgr_ml_link *as_link(void *arg) { return static_cast<mlomgr_ml_link *>(arg); }

/* ---- posting and changing ----------------------------------------------------------- */

void mlo_link_sm_post(mlomgr_ml_link *link, uint32_t event)
{
    if (link == nullptr || !link->in_use || g_engine == nullptr)
        return;
    WLAN_LOG(
        MLO_SM_LOG_MODULE, MLO_SM_LOG_INFO, "MLO_MGR_LINK_SM_%d_EVENT: %d < %d", link->vdev_id, link->state, event);
    resmgr_conc_trace_link_state(link->vdev_id, link->state, event, 1);
    sm_dispatch(g_engine, &link->sm_hdr, link, (uint16_t)event, 0, nullptr);
}

static void change(mlomgr_ml_link *link, uint32_t next)
{
    WLAN_LOG(MLO_SM_LOG_MODULE, MLO_SM_LOG_INFO, "MLO_MGR_LINK_SM_%d:  %d => %d", link->vdev_id, link->state, next);
    resmgr_conc_trace_link_state(link->vdev_id, link->state, next, 0);
    link->state = (uint8_t)next;
    sm_state_change(g_engine, &link->sm_hdr, link, (uint8_t)next);
    if (next == MLO_LINK_DEACTIVATING) {
        const wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, link->vdev_id);
        if (!wlan_vdev_mlo_test_flag2(v))
            cmnos_error_trace_record();
    }
}

/* ---- entry actions -------------------------------------------------------------------- */

static void entry_inactive(void *arg)
{
    mlomgr_ml_link *l = as_link(arg);
    mlomgr_ml_bss *b = l->ml_bss;
    if (l->current != l->target) {
        l->current = 0;
        if (b != nullptr)
            b->cur_active_bitmap &= ~(1u << l->link_id);
        mlomgr_notify_link_state(b, l, MLOMGR_NOTIF_INACTIVE);
    }
    mlomgr_link_state_change_complete(b);
}

static void entry_decide(void *arg) { mlo_link_sm_post(as_link(arg), MLO_LINK_EV_EVALUATE); }

static void entry_activating(void *arg)
{
    mlomgr_ml_link *l = as_link(arg);
    if (g_ops.resume(l->vdev_id) == 0)
        mlo_link_sm_post(l, MLO_LINK_EV_RESUMED);
}

static void entry_deactivating(void *arg)
{
    mlomgr_ml_link *l = as_link(arg);
    if (g_ops.suspend(l->vdev_id) == 0)
        mlo_link_sm_post(l, MLO_LINK_EV_SUSPENDED);
}

static void entry_active(void *arg)
{
    mlomgr_ml_link *l = as_link(arg);
    mlomgr_ml_bss *b = l->ml_bss;
    l->current = 1;
    if (b != nullptr)
        b->cur_active_bitmap |= 1u << l->link_id;
    mlomgr_notify_link_state(b, l, MLOMGR_NOTIF_ACTIVE);
    mlomgr_link_state_change_complete(b);
}

/* ---- event handlers ------------------------------------------------------------------- */

static int ev_inactive(void *arg, uint16_t event, uint16_t, void *)
{
    mlomgr_ml_link *l = as_link(arg);
    if (event == MLO_LINK_EV_ACTIVATE && l->target == 1u) {
        mlomgr_notify_link_state(l->ml_bss, l, MLOMGR_NOTIF_ACTIVATING);
        change(l, MLO_LINK_DECIDE);
    }
    return 1;
}

static int ev_decide(void *arg, uint16_t event, uint16_t, void *)
{
    mlomgr_ml_link *l = as_link(arg);
    if (event == MLO_LINK_EV_ACTIVATE || event == MLO_LINK_EV_DEACTIVATE)
        mlo_link_sm_post(l, MLO_LINK_EV_EVALUATE);
    else if (event == MLO_LINK_EV_EVALUATE)
        change(l, l->target == 1u ? MLO_LINK_ACTIVATING : MLO_LINK_INACTIVE);
    return 1;
}

static int ev_activating(void *arg, uint16_t event, uint16_t, void *)
{
    mlomgr_ml_link *l = as_link(arg);
    if (event == MLO_LINK_EV_RESUMED)
        change(l, l->target == 1u ? MLO_LINK_ACTIVE : MLO_LINK_DEACTIVATING);
    return 1;
}

static int ev_deactivating(void *arg, uint16_t event, uint16_t, void *)
{
    mlomgr_ml_link *l = as_link(arg);
    if (event == MLO_LINK_EV_SUSPENDED)
        change(l, l->target == 1u ? MLO_LINK_ACTIVATING : MLO_LINK_DECIDE);
    return 1;
}

static int ev_active(void *arg, uint16_t event, uint16_t, void *)
{
    mlomgr_ml_link *l = as_link(arg);
    if (event == MLO_LINK_EV_DEACTIVATE && l->target == 0u) {
        mlomgr_notify_link_state(l->ml_bss, l, MLOMGR_NOTIF_DEACTIVATING);
        change(l, MLO_LINK_DEACTIVATING);
    }
    return 1;
}

static const sm_state_row k_rows[MLO_LINK_NUM_STATES] = {
    {MLO_LINK_INACTIVE, entry_inactive, nullptr, ev_inactive},
    {MLO_LINK_DECIDE, entry_decide, nullptr, ev_decide},
    {MLO_LINK_ACTIVATING, entry_activating, nullptr, ev_activating},
    {MLO_LINK_DEACTIVATING, entry_deactivating, nullptr, ev_deactivating},
    {MLO_LINK_ACTIVE, entry_active, nullptr, ev_active},
};
static const sm_desc k_desc = {MLO_LINK_INACTIVE, MLO_LINK_NUM_STATES, k_rows};

/* The framework's trace records carry the link's vdev id. */
static void trace_info(void *arg, sm_trace_rec *rec)
{
    const mlomgr_ml_link *l = static_cast<const mlomgr_ml_link *>(arg);
    if (l != nullptr) {
        rec->vdev_id = l->vdev_id;
        rec->extra = l->link_id;
        rec->extra2 = l->target;
    }
}

void *mlo_link_sm_engine_create(void)
{
    g_engine = sm_create(MLO_LINK_SM_EVENTS, 0, MLO_LINK_SM_MODULE_ID, &k_desc, nullptr, trace_info);
    return g_engine;
}

void mlo_link_sm_engine_forget(void) { g_engine = nullptr; }

/* ---- the vdev-event bridge ----------------------------------------------------------- */

static void vdev_evt_bridge(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)vdev;
    const uint32_t code = static_cast<const wlan_vdev_event *>(evt)->code;
    mlomgr_ml_link *l = as_link(arg);
    if (code == WLAN_VDEV_EVT_MLO_SUSPENDED)
        mlo_link_sm_post(l, MLO_LINK_EV_SUSPENDED);
    else if (code == WLAN_VDEV_EVT_MLO_RESUMED)
        mlo_link_sm_post(l, MLO_LINK_EV_RESUMED);
}

void mlo_link_sm_attach(mlomgr_ml_link *link, uint32_t initial)
{
    if (link == nullptr)
        return;
    if (g_engine == nullptr)
        (void)mlo_link_sm_engine_create();
    sm_event_hdr_init(g_engine, &link->sm_hdr);
    const uint64_t s = initial < MLO_LINK_NUM_STATES ? initial : MLO_LINK_INACTIVE;
    link->sm_hdr =
        (link->sm_hdr & ~0xFFFFFFull) | s << SM_HDR_CUR_SHIFT | s << SM_HDR_NEXT_SHIFT | s << SM_HDR_PREV_SHIFT;
    link->state = (uint8_t)s;
    link->sm = g_engine;
    if (!(link->flags & MLOMGR_LINK_F_LOCAL))
        return;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, link->vdev_id);
    if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE))
        (void)wlan_vdev_event_handler_register(v, vdev_evt_bridge, link);
}

void mlo_link_sm_detach(mlomgr_ml_link *link)
{
    if (link == nullptr)
        return;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, link->vdev_id);
    if (v != nullptr)
        (void)wlan_vdev_event_handler_unregister(v, vdev_evt_bridge, link);
}
