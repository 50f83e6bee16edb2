/*
 * The resource manager record: its configuration, the lookups by MAC, the
 * thin channel-request API, the event-handler list and the minimum-quota
 * restore.
 *
 * chan_mgr_init (module init, "WLAN RT0") builds the record once through
 * resmgr_create; vdevs, scan, the offloads and the schedulers then call in
 * on "WLAN RT0".  The channel-request API forwards to the off-channel
 * scheduler of the MAC and never fails hard: a missing instance makes a
 * call do nothing and report it in its result.  Event handlers are called
 * in registration order; a handler must not register or deregister from
 * inside a notification.
 */
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"

#define RESMGR_LOG_MODULE 6u
#define RESMGR_LOG_INFO 3u

/* Pools of module init: soc arena, zeroed on free. */
#define RESMGR_POOL_FLAGS (POOL_MGR_F_ZERO_ON_FREE | POOL_MGR_F_ARENA_SOC)

static resmgr *g_resmgr;

/* ---- configuration ---------------------------------------------------------------- */

void resmgr_cfg_defaults(resmgr_cfg *cfg)
{
    memset(cfg, 0, sizeof(*cfg));
    cfg->min_quota = 20;
    cfg->total_quota = 100;
    cfg->single_home_quota = 100;
    cfg->dual_home_quota = 50;
    cfg->default_latency_us = 102400;
    cfg->val_w2 = 25600;
    cfg->cts_guard_us = 2000;
    cfg->leave_extra_us = 4000;
    cfg->flag_w4 = 1;
    cfg->dyn_total = 100;
    cfg->dyn_equal = 50;
    cfg->dyn_max = 70;
    cfg->dyn_step = 8;
    cfg->dyn_small_step = 4;
    cfg->dyn_busy = 20;
    cfg->dyn_both_busy = 75;
    cfg->dyn_keep = 65;
    cfg->dyn_diff = 15;
    cfg->val_w6_b = 15;
    cfg->val_w6_h = 300;
    cfg->min_cat_dur_band0 = 10240;
    cfg->min_cat_dur_band1 = 10240;
    cfg->val_w8_l = 4096;
    cfg->early_grant_us = 10240;
    cfg->commit_horizon_us = 102400;
    cfg->fixed_merge_us = 102400;
    cfg->dtim_ext_us = 5000;
    cfg->cts2s_dur_us = 30000;
    cfg->val_w12 = 150;
}

/* ---- allocation services ---------------------------------------------------------- */

void *resmgr_alloc(uint32_t bytes)
{
    return cmnos_allocram_soc_arena(bytes);
}

pool_mgr_pool *resmgr_pool_create(uint32_t elem_size, uint32_t count)
{
    return pool_mgr_create(elem_size, count, RESMGR_POOL_FLAGS, 0, 0);
}

/* ---- the record ------------------------------------------------------------------- */

resmgr *resmgr_get(void)
{
    return g_resmgr;
}

void resmgr_reset(void)
{
    g_resmgr = nullptr;
}

resmgr *resmgr_create(wlan_ctx *dev, uint32_t num_vdevs)
{
    auto *rm = static_cast<resmgr *>(resmgr_alloc(sizeof(resmgr)));
    memset(rm, 0, sizeof(*rm));
    rm->state = RESMGR_STATE_CREATED;
    rm->dev = dev;
    rm->num_vdevs = num_vdevs;
    rm->cfg = static_cast<resmgr_cfg *>(resmgr_alloc(sizeof(resmgr_cfg)));
    resmgr_cfg_defaults(rm->cfg);
    rm->evt_hdlr_pool = resmgr_pool_create(sizeof(resmgr_evt_hdlr), RESMGR_EVT_HDLR_POOL_SIZE);
    rm->evt_head = nullptr;
    rm->evt_tail = &rm->evt_head;
    /* The record is the device's before its services are built: they look
     * the configuration and one another up through it. */
    g_resmgr = rm;
    rm->ocm = resmgr_ocm_create(rm, num_vdevs);
    rm->vcm = resmgr_vcm_create(rm, dev, num_vdevs);
    return rm;
}

uint32_t resmgr_num_macs(const resmgr *rm)
{
    if (rm == nullptr || rm->dev == nullptr)
        return 0;
    return rm->dev->dev_count < WLAN_NUM_MACS ? rm->dev->dev_count : WLAN_NUM_MACS;
}

wal_pdev *resmgr_mac_pdev(const resmgr *rm, uint32_t mac)
{
    if (mac >= resmgr_num_macs(rm) || rm->dev->pdevs[mac] == nullptr)
        return nullptr;
    return rm->dev->pdevs[mac]->wal_dev;
}

int32_t resmgr_pdev_to_mac(const resmgr *rm, const wal_pdev *pdev)
{
    if (pdev == nullptr)
        return -1;
    const uint32_t n = resmgr_num_macs(rm);
    for (uint32_t i = 0; i < n; i++)
        if (resmgr_mac_pdev(rm, i) == pdev)
            return (int32_t)i;
    return -1;
}

bool resmgr_single_sched(const resmgr *rm)
{
    return rm != nullptr && rm->dev != nullptr && (rm->dev->resmgr_flags & WLAN_DEV_RESMGR_F_SINGLE_SCHED) != 0;
}

wal_pdev *resmgr_get_first_pdev(const resmgr *rm)
{
    return resmgr_mac_pdev(rm, 0);
}

/* ---- lookups by MAC ------------------------------------------------------------------ */

/* The MAC index a lookup by pdev picks: the first under F-single, else the
 * MAC whose pdev matches; -1 when none does. */
static int32_t resmgr_lookup_mac(const resmgr *rm, const wal_pdev *pdev)
{
    if (rm == nullptr || rm->ocm == nullptr || resmgr_num_macs(rm) == 0)
        return -1;
    if (resmgr_single_sched(rm))
        return 0;
    return resmgr_pdev_to_mac(rm, pdev);
}

resmgr_ocs *resmgr_ocs_get(resmgr *rm, wal_pdev *pdev)
{
    const int32_t mac = resmgr_lookup_mac(rm, pdev);
    return mac < 0 ? nullptr : rm->ocm->ocs[mac];
}

resmgr_dyn_sch_ctx *resmgr_dyn_sch_get(resmgr *rm, wal_pdev *pdev)
{
    const int32_t mac = resmgr_lookup_mac(rm, pdev);
    return mac < 0 ? nullptr : rm->ocm->dyn_sch[mac];
}

void resmgr_dyn_sch_module_enable(resmgr *rm, wal_pdev *pdev, uint32_t by_fw, uint32_t enable, uint32_t module_id)
{
    resmgr_dyn_sch_ctx *ctx = resmgr_dyn_sch_get(rm, pdev);
    if (ctx == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    resmgr_dyn_sch_enable(ctx, by_fw, enable, module_id);
}

/* ---- channel requests --------------------------------------------------------------- */

resmgr_chreq *resmgr_chreq_create(resmgr *rm, wal_pdev *pdev, const resmgr_chan *chan,
                                  const resmgr_chreq_params *params, resmgr_chreq_cb cb, void *arg)
{
    if (chan == nullptr || params == nullptr)
        return nullptr;
    resmgr_ocs *ocs = resmgr_ocs_get(rm, pdev);
    if (ocs == nullptr)
        return nullptr;
    return resmgr_ocs_chreq_create(ocs, chan, params, cb, arg);
}

int32_t resmgr_chreq_start(resmgr *rm, resmgr_chreq *chreq)
{
    (void)rm;
    if (chreq == nullptr || chreq->ocs == nullptr)
        return -1;
    return resmgr_ocs_chreq_start(chreq->ocs, chreq);
}

uint32_t resmgr_chreq_update(resmgr *rm, resmgr_chreq *chreq, const resmgr_chreq_params *params)
{
    (void)rm;
    if (chreq == nullptr || chreq->ocs == nullptr || params == nullptr)
        return 14;
    return resmgr_ocs_chreq_update(chreq->ocs, chreq, params);
}

void resmgr_chreq_stop_delete(resmgr *rm, resmgr_chreq *chreq, uint32_t mode)
{
    (void)rm;
    if (chreq == nullptr || chreq->ocs == nullptr)
        return;
    if (mode == RESMGR_CHREQ_STOP)
        resmgr_ocs_chreq_stop(chreq->ocs, chreq);
    else
        resmgr_ocs_chreq_delete(chreq->ocs, chreq);
}

uint32_t resmgr_chreq_is_any_chan(resmgr *rm, resmgr_chreq *chreq)
{
    (void)rm;
    return chreq != nullptr ? resmgr_ocs_chreq_is_any_chan(chreq) : 0;
}

void resmgr_chreq_recalc_quota(resmgr *rm, wal_pdev *pdev)
{
    resmgr_ocs *ocs = resmgr_ocs_get(rm, pdev);
    if (ocs != nullptr)
        resmgr_ocs_recalc_quota(ocs);
}

/* ---- event handlers ------------------------------------------------------------------- */

uint32_t resmgr_register_evt_hdlr(resmgr *rm, resmgr_evt_hdlr_fn handler, void *arg)
{
    if (rm == nullptr || handler == nullptr)
        return 14;
    for (resmgr_evt_hdlr *h = rm->evt_head; h != nullptr; h = h->next)
        if (h->handler == handler && h->arg == arg)
            return 11;
    auto *h = static_cast<resmgr_evt_hdlr *>(_pool_alloc(rm->evt_hdlr_pool));
    if (h == nullptr) {
        cmnos_error_trace_record();
        return 2;
    }
    h->next = nullptr;
    h->handler = handler;
    h->arg = arg;
    *rm->evt_tail = h;
    rm->evt_tail = &h->next;
    return 0;
}

uint32_t resmgr_deregister_evt_hdlr(resmgr *rm, resmgr_evt_hdlr_fn handler, void *arg)
{
    if (rm == nullptr)
        return 10;
    for (resmgr_evt_hdlr **pp = &rm->evt_head; *pp != nullptr; pp = &(*pp)->next) {
        resmgr_evt_hdlr *h = *pp;
        if (h->handler != handler || h->arg != arg)
            continue;
        *pp = h->next;
        if (rm->evt_tail == &h->next)
            rm->evt_tail = pp;
        WLAN_LOG(RESMGR_LOG_MODULE, RESMGR_LOG_INFO, "RESMGR_DEREG_EVT_HDLR:  handler = 0x%x arg = 0x%x deregistered",
                 (uint32_t)(uintptr_t)handler, (uint32_t)(uintptr_t)arg);
        pool_mgr_free_to_pool(rm->evt_hdlr_pool, h);
        return 0;
    }
    WLAN_LOG(RESMGR_LOG_MODULE, RESMGR_LOG_INFO, "RESMGR_DEREG_EVT_HDLR:  handler = 0x%x arg = 0x%x not found!!!",
             (uint32_t)(uintptr_t)handler, (uint32_t)(uintptr_t)arg);
    return 10;
}

void resmgr_notify_evt(resmgr *rm, const uint32_t *evt)
{
    if (rm == nullptr || evt == nullptr)
        return;
    for (resmgr_evt_hdlr *h = rm->evt_head; h != nullptr; h = h->next)
        h->handler(h->arg, evt);
}

/* ---- vdev pause delays ------------------------------------------------------------------ */

/* While MAC 0 shares its time between several up vdevs, its access points
 * may hold the MAC only briefly before an absence. */
#define RESMGR_SHARED_AP_MAX_PAUSE_DELAY_US 4000u

void resmgr_vdev_pause_delay_evt_hdlr(void *arg, const uint32_t *evt)
{
    auto *rm = static_cast<resmgr *>(arg);
    if (rm == nullptr || rm->dev == nullptr || evt == nullptr)
        return;
    wlan_ctx *dev = rm->dev;
    if (evt[0] == RESMGR_EVT_SCHED_RECOMPUTED) {
        if (wlan_pdev_up_vdev_count(dev, 0) <= 1)
            return;
        for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
            wlan_vdev *v = dev->vdev_tbl[i];
            if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != 0 || !v->is_up ||
                v->ic_opmode != WLAN_IC_OPMODE_AP)
                continue;
            wlan_vdev_set_max_pause_delay_us(v, RESMGR_SHARED_AP_MAX_PAUSE_DELAY_US);
            v->offload_flags |= WLAN_VDEV_OFFLD_PAUSE_DELAY_SET;
        }
    } else if (evt[0] == RESMGR_EVT_QUOTAS_RECALCULATED) {
        for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
            wlan_vdev *v = dev->vdev_tbl[i];
            if (v != nullptr && (v->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET))
                wlan_vdev_max_pause_delay_restore(v);
        }
    }
}

/* ---- minimum quota ------------------------------------------------------------------ */

void resmgr_restore_min_quota(resmgr *rm)
{
    if (rm == nullptr || rm->cfg == nullptr)
        return;
    if (rm->cfg->min_quota == 10)
        rm->cfg->min_quota = 20;
}
