/*
 * The channel manager, and the resource manager's init that lives with it.
 *
 * The WLAN module init calls chan_mgr_init once on "WLAN RT0": it creates
 * the channel manager's state machine class and then the resource manager
 * (resmgr_create), whose off-channel scheduler instances each make their
 * channel-manager object here (chan_mgr_create).
 *
 * A switch, as the OCS asks for it (chan_mgr_switch_req):
 *   1. pause every link of the current virtual channel under module 6 and
 *      wait until all of them report paused (a zero-delay poll timer after
 *      each completion; a timeout only logs);
 *   2. when a link wants it, send a CTS-to-self on TID 19 so that the
 *      stations stay quiet while the MAC is away, and wait for its
 *      completion (or the guard time);
 *   3. retune through wal_channel_change, make the target virtual channel
 *      current, unpause its links and tell the dynamic scheduler;
 *   4. report (argument, MAC id, status) to the requester.
 * A target of 0xFFFF only takes the MAC off its channel: no retune.
 *
 * Everything runs on "WLAN RT0": requests, pause completions, the frame
 * completions and the timers.  No lock.  Must never lose a completion:
 * every accepted request ends in IDLE's entry, which reports it.
 *
 * The marks "paused by the channel manager" and the CTS-to-self state of a
 * virtual channel are kept here, beside the records of the virtual-channel
 * manager, in small fixed tables.
 */
#include "wlan/resmgr/channel_mgr.h"
#include "wlan/resmgr/channel_mgr_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/channel_mgr_sm.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"

#define CHAN_MGR_LOG_MODULE 6

/* Defaults when no resource-manager configuration is at hand. */
#define CHAN_MGR_DEF_GUARD_US 2000u
#define CHAN_MGR_DEF_LEAVE_GUARD_US 4000u
#define CHAN_MGR_DEF_CTS2S_DUR_US 30000u
/* Shortest pause-complete timeout (ms). */
#define CHAN_MGR_PAUSE_TIMEOUT_MIN_MS 300u

/* Links the channel manager may hold paused at once (the links of every
 * virtual channel of the device: vdevs plus scan and offload users). */
#define CHAN_MGR_MAX_PAUSED_LINKS 64u
/* Virtual channels with a CTS-to-self in the air or standing. */
#define CHAN_MGR_CTS2S_SLOTS 8u

/* pdev parameter the channel change sets from the channel's bandwidth. */
#define CHAN_MGR_PDEV_PARAM_MU 0x34u

namespace {

sm_obj *g_sm;
uint8_t g_pm_vote[WLAN_NUM_MACS];

resmgr_vc_link *g_paused[CHAN_MGR_MAX_PAUSED_LINKS];

/* The CTS-to-self state of one virtual channel. */
struct cts2s_slot {
    virtual_chan *vc;             /* null: free */
    chan_mgr *cm;
    resmgr_vc_link *link;         /* the link whose vdev sent it */
    uint16_t duration_us;
    uint8_t cmpl_pending;         /* the completion (or the guard) is still to come */
    uint8_t rel_pending;          /* the release frame is in the air */
    uint32_t stamp_us;
    cmnos_timer guard;
};
cts2s_slot g_cts[CHAN_MGR_CTS2S_SLOTS];

chan_mgr_link_ops_fn g_ops_fn;

uint32_t now_us(void) { return (uint32_t)cmnos_time_us(); }

/* ---- neighbours ---------------------------------------------------------------------------- */

resmgr *rm_of(const chan_mgr *cm) { return cm->ocs != nullptr && cm->ocs->rm != nullptr ? cm->ocs->rm : resmgr_get(); }

wal_pdev *pdev_of(const chan_mgr *cm) { return cm->ocs != nullptr ? cm->ocs->pdev : nullptr; }

const resmgr_cfg *cfg_of(const chan_mgr *cm)
{
    resmgr *rm = rm_of(cm);
    return rm != nullptr ? rm->cfg : nullptr;
}

resmgr_vc_list *vc_list_of(const chan_mgr *cm)
{
    resmgr *rm = rm_of(cm);
    if (rm == nullptr || rm->vcm == nullptr)
        return nullptr;
    return resmgr_vcm_find_vc(rm, pdev_of(cm));
}

virtual_chan *vc_of(const chan_mgr *cm, const resmgr_chan *chan)
{
    resmgr_vc_list *list = vc_list_of(cm);
    if (list == nullptr || chan == nullptr || chan->chan_mhz == 0)
        return nullptr;
    return resmgr_vcm_find_vc_by_chan(list, chan);
}

virtual_chan *cur_vc(const chan_mgr *cm) { return vc_of(cm, cm->cur); }

resmgr_dyn_sch_ctx *dyn_sch_of(const chan_mgr *cm)
{
    resmgr *rm = rm_of(cm);
    return rm != nullptr && rm->ocm != nullptr ? resmgr_dyn_sch_get(rm, pdev_of(cm)) : nullptr;
}

bool chan_equal(const resmgr_chan *a, const resmgr_chan *b)
{
    return a->chan_mhz == b->chan_mhz && a->band_center_freq2 == b->band_center_freq2;
}

/* The current copy equals the MAC's current channel (first two fields). */
bool cur_is_mac_chan(const chan_mgr *cm)
{
    if (cm->ocs == nullptr)
        return false;
    return chan_equal(cm->cur, &cm->ocs->cur_chan);
}

uint32_t num_macs(const chan_mgr *cm)
{
    resmgr *rm = rm_of(cm);
    uint32_t n = rm != nullptr ? resmgr_num_macs(rm) : 1;
    return n > WLAN_NUM_MACS ? WLAN_NUM_MACS : n;
}

/* The resource manager's client of each MAC: this MAC always, the others
 * only for a two-channel request or when the request asked for all. */
void vote(chan_mgr *cm, uint8_t v)
{
    for (uint32_t i = 0; i < num_macs(cm); i++)
        if (i == cm->mac_id || cm->sec_chan != 0 || (cm->flags & CHAN_MGR_F_ALL_MACS) != 0)
            g_pm_vote[i] = v;
}

uint32_t band_rate(uint16_t mhz) { return mhz < WAL_CHAN_5G_FIRST_MHZ ? CHAN_MGR_RATE_2G : CHAN_MGR_RATE_5G; }

/* ---- links ---------------------------------------------------------------------------------- */

int32_t vdev_link_pause(void *arg, uint32_t max_sw_time_us, uint32_t module_id, chan_mgr_link_pause_cb cb, void *ctx)
{
    return _wlan_vdev_pause(static_cast<wlan_vdev *>(arg), max_sw_time_us, module_id, cb, ctx);
}

uint32_t vdev_link_paused(void *arg) { return wlan_vdev_is_paused(static_cast<wlan_vdev *>(arg)); }

int32_t vdev_link_unpause(void *arg, uint32_t module_id, chan_mgr_link_pause_cb cb, void *ctx)
{
    return _wlan_vdev_unpause(static_cast<wlan_vdev *>(arg), module_id, cb, ctx);
}

const chan_mgr_link_ops k_vdev_link_ops = {vdev_link_pause, vdev_link_paused, vdev_link_unpause};

const chan_mgr_link_ops *default_link_ops(resmgr_vc_link *link, void **arg)
{
    wlan_vdev *vdev = chan_mgr_link_vdev(g_pdev_p, link);
    if (vdev == nullptr)
        return nullptr;
    *arg = vdev;
    return &k_vdev_link_ops;
}

const chan_mgr_link_ops *link_ops(resmgr_vc_link *link, void **arg)
{
    *arg = nullptr;
    return (g_ops_fn != nullptr ? g_ops_fn : default_link_ops)(link, arg);
}

int32_t paused_idx(const resmgr_vc_link *link)
{
    for (uint32_t i = 0; i < CHAN_MGR_MAX_PAUSED_LINKS; i++)
        if (g_paused[i] == link)
            return (int32_t)i;
    return -1;
}

bool is_cm_paused(const resmgr_vc_link *link) { return link != nullptr && paused_idx(link) >= 0; }

/* Whether link is still registered on a virtual channel of the device. */
bool link_registered(const resmgr_vcm *vcm, const resmgr_vc_link *link)
{
    for (uint32_t m = 0; vcm != nullptr && vcm->lists != nullptr && m < vcm->num_macs; m++)
        for (const virtual_chan *vc = vcm->lists[m].head; vc != nullptr; vc = vc->next)
            for (const resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next)
                if (l == link)
                    return true;
    return false;
}

/* A link deleted while paused keeps its mark: when the table is full,
 * drop the marks of links no virtual channel holds any more. */
void prune_marks(const chan_mgr *cm)
{
    resmgr *rm = rm_of(cm);
    const resmgr_vcm *vcm = rm != nullptr ? rm->vcm : nullptr;
    for (auto &p : g_paused)
        if (p != nullptr && !link_registered(vcm, p))
            p = nullptr;
}

bool mark_paused(const chan_mgr *cm, resmgr_vc_link *link)
{
    int32_t i = paused_idx(nullptr);
    if (i < 0) {
        prune_marks(cm);
        i = paused_idx(nullptr);
    }
    if (i < 0)
        return false;
    g_paused[i] = link;
    return true;
}

void clear_paused(const resmgr_vc_link *link)
{
    int32_t i = paused_idx(link);
    if (i >= 0)
        g_paused[i] = nullptr;
}

/* ---- CTS-to-self slots ------------------------------------------------------------------- */

cts2s_slot *cts_slot(const virtual_chan *vc)
{
    for (auto &s : g_cts)
        if (vc != nullptr && s.vc == vc)
            return &s;
    return nullptr;
}

void cts_guard_fn(cmnos_timer *, uint32_t arg);

cts2s_slot *cts_slot_take(virtual_chan *vc)
{
    cts2s_slot *s = cts_slot(vc);
    if (s != nullptr)
        return s;
    for (auto &f : g_cts)
        if (f.vc == nullptr) {
            memset(&f, 0, sizeof(f));
            f.vc = vc;
            plat_timer_init(&f.guard, cts_guard_fn, (uint32_t)(uintptr_t)&f);
            return &f;
        }
    return nullptr;
}

/* Releases the CTS-to-self state of the slot's virtual channel. */
void cts_release(cts2s_slot *s)
{
    if (s == nullptr)
        return;
    cmnos_timer_disarm(&s->guard);
    if (s->vc != nullptr)
        s->vc->flags &= (uint16_t)~CHAN_MGR_VC_F_CTS2S_SENT;
    memset(s, 0, sizeof(*s));
}

/* The CTS-to-self's completion, or its guard time, whichever is first. */
void cts_finish(cts2s_slot *s, int32_t status)
{
    if (s == nullptr || !s->cmpl_pending)
        return;
    s->cmpl_pending = 0;
    cmnos_timer_disarm(&s->guard);
    chan_mgr_cts2s_tx_comp(s->vc, s->cm, status);
}

void cts_tx_done(void *ctx, int32_t status) { cts_finish(static_cast<cts2s_slot *>(ctx), status); }

void cts_guard_fn(cmnos_timer *, uint32_t arg) { cts_finish(reinterpret_cast<cts2s_slot *>((uintptr_t)arg), 0); }

void cts_rel_done(void *ctx, int32_t)
{
    auto *s = static_cast<cts2s_slot *>(ctx);
    if (s != nullptr && s->rel_pending)
        cts_release(s);
}

/* The last link of vc that asks for CTS-to-self protection. */
resmgr_vc_link *cts_link_of(const virtual_chan *vc)
{
    resmgr_vc_link *found = nullptr;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next)
        if ((l->link_flags & CHAN_MGR_LINK_CTS2S_MASK) != 0)
            found = l;
    return found;
}

wal_peer *bss_wal_peer(const wlan_vdev *vdev)
{
    if (vdev->bss_peer != nullptr && vdev->bss_peer->wal_peer_ptr != nullptr)
        return vdev->bss_peer->wal_peer_ptr;
    return vdev->wal_vdev_ptr != nullptr ? vdev->wal_vdev_ptr->bss_peer : nullptr;
}

bool vdev_started(const wlan_vdev *vdev)
{
    return (vdev->vdev_state & WLAN_VDEV_STATE_FREE) == 0 && (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) != 0;
}

/* Ends the absence protection of vc on arrival: a release frame when the
 * vdev still runs, else the state goes at once. */
void cts_end(virtual_chan *vc)
{
    cts2s_slot *s = cts_slot(vc);
    vc->flags &= (uint16_t)~CHAN_MGR_VC_F_CTS2S_SENT;
    if (s == nullptr)
        return;
    cmnos_timer_disarm(&s->guard);
    s->cmpl_pending = 0;
    s->duration_us = 0;
    s->stamp_us = now_us();
    resmgr_vc_link *link = s->link;
    s->link = nullptr;
    wlan_vdev *vdev = link != nullptr ? chan_mgr_link_vdev(g_pdev_p, link) : nullptr;
    if (vdev == nullptr || !vdev_started(vdev)) {
        cts_release(s);
        return;
    }
    s->rel_pending = 1;
    if (wlan_mgmt_local_send_ctrl(vdev, nullptr, CHAN_MGR_FRM_CTS2SELF_REL, 0, CHAN_MGR_CTS2S_TID,
                                  band_rate(vc->chan.chan_mhz), cts_rel_done, s) != 0)
        cts_release(s);
}

/* ---- timers ---------------------------------------------------------------------------------- */

/* Every link of the current virtual channel that the channel manager
 * paused must answer paused. */
void poll_timer_fn(cmnos_timer *, uint32_t arg)
{
    auto *cm = reinterpret_cast<chan_mgr *>((uintptr_t)arg);
    cm->flags &= (uint8_t)~CHAN_MGR_F_POLL_ARMED;
    virtual_chan *vc = cur_vc(cm);
    for (resmgr_vc_link *l = vc != nullptr ? vc->link_head : nullptr; l != nullptr; l = l->next) {
        if (!is_cm_paused(l))
            continue;
        void *a = nullptr;
        const chan_mgr_link_ops *ops = link_ops(l, &a);
        if (ops != nullptr && ops->paused != nullptr && ops->paused(a) == 0)
            return;
    }
    chan_mgr_sm_event(cm, CHAN_MGR_EV_PAUSED, 0, nullptr);
}

void pause_timeout_fn(cmnos_timer *, uint32_t)
{
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "chan mgr pause complete timeout");
    cmnos_error_trace_record();
}

/* ---- the channel change ------------------------------------------------------------------- */

/* PHY mode 30 (320 MHz) the chain count cannot carry becomes the widest
 * mode it can; 160 MHz modes with at most two chains step down. */
uint8_t adjust_phy_mode(uint32_t mode, uint32_t chains)
{
    static const uint8_t k_320[5] = {24, 25, 26, 28, 27};
    if (mode == 30) {
        if (chains <= 4)
            return k_320[chains];
        if (chains <= 8)
            return 24;
        return (uint8_t)mode;
    }
    if (chains <= 2) {
        if (mode == 14 || mode == 15)
            return (uint8_t)(chains + 8);
        if (mode == 19 || mode == 20)
            return (uint8_t)(chains + 16);
        if (mode == 27 || mode == 28)
            return (uint8_t)(chains + 24);
    }
    return (uint8_t)mode;
}

/* Retunes the MAC to vc's parameters; returns the time it took (µs). */
uint32_t retune(chan_mgr *cm, virtual_chan *x, wal_chan_change_req *req, wal_channel *wc)
{
    wal_pdev *wp = pdev_of(cm);
    uint32_t tx = 0, rx = 0;
    if (wp != nullptr)
        wal_get_hw_chainmask(wp, &tx, &rx);
    const resmgr_vc_chan_param *p = &x->chan;
    memset(wc, 0, sizeof(*wc));
    wc->mhz = p->chan_mhz;
    wc->band_center_freq1 = p->band_center_freq1;
    wc->band_center_freq2 = p->band_center_freq2;
    wc->band = (uint8_t)(p->chan_mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G);
    wc->phy_mode = adjust_phy_mode(p->phy_mode, (uint32_t)__builtin_popcount(tx));
    wc->flags = p->chan_flags;
    memset(req, 0, sizeof(*req));
    req->chan = wc;
    req->chainmask_valid = (tx | rx) != 0 ? 1 : 0;
    req->tx_chainmask = (uint16_t)tx;
    req->rx_chainmask = (uint16_t)rx;
    req->selfgen_chainmask = tx;
    uint32_t t0 = now_us();
    wal_channel_change(wp, req, 0);
    return now_us() - t0;
}

}  // namespace

/* ---- init and objects ---------------------------------------------------------------------- */

sm_obj *chan_mgr_sm_class(void)
{
    return g_sm;
}

void chan_mgr_reset(void)
{
    g_sm = nullptr;
    g_ops_fn = nullptr;
    memset(g_pm_vote, 0, sizeof(g_pm_vote));
    memset(g_paused, 0, sizeof(g_paused));
    memset(g_cts, 0, sizeof(g_cts));
}

uint32_t chan_mgr_pm_vote_get(uint32_t mac)
{
    return mac < WLAN_NUM_MACS ? g_pm_vote[mac] : 0;
}

void chan_mgr_link_ops_fn_set(chan_mgr_link_ops_fn fn)
{
    g_ops_fn = fn;
}

wlan_vdev *chan_mgr_link_vdev(wlan_ctx *dev, const resmgr_vc_link *link)
{
    if (dev == nullptr || link == nullptr || link->owner_id >= WLAN_MAX_VDEVS)
        return nullptr;
    /* A vdev registers its link under its id with itself as argument;
     * another owner whose id happens to be small is not a vdev. */
    wlan_vdev *vdev = dev->vdev_tbl[link->owner_id];
    return vdev != nullptr && link->cb_arg == vdev ? vdev : nullptr;
}

resmgr *chan_mgr_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    /* The class belongs to the record: the OCS instances that resmgr_create
     * builds make it with their objects (chan_mgr_create). */
    resmgr *rm = resmgr_create(dev, num_vdevs);
    if (rm != nullptr && rm->chan_mgr_sm == nullptr)
        rm->chan_mgr_sm = chan_mgr_sm_class_create();
    if (rm != nullptr)
        g_sm = static_cast<sm_obj *>(rm->chan_mgr_sm);
    if (rm != nullptr && rm->conc_mgr == nullptr)
        rm->conc_mgr = resmgr_concurrency_mgr_create(rm, dev);
    if (rm != nullptr && rm->mlo_mgr == nullptr)
        rm->mlo_mgr = mlomgr_init(rm, dev);
    return rm;
}

/* The resource manager's class, made on first use; an object without a
 * resource manager gets a class of its own. */
static sm_obj *class_for(resmgr *rm)
{
    if (rm == nullptr)
        return chan_mgr_sm_class_create();
    if (rm->chan_mgr_sm == nullptr)
        rm->chan_mgr_sm = chan_mgr_sm_class_create();
    g_sm = static_cast<sm_obj *>(rm->chan_mgr_sm);
    return g_sm;
}

chan_mgr *chan_mgr_create(wlan_ctx *dev, resmgr_ocs *ocs)
{
    if (dev == nullptr || ocs == nullptr || ocs->pdev == nullptr)
        return nullptr;
    bool found = false;
    for (uint32_t i = 0; i < WLAN_NUM_MACS; i++)
        if (dev->pdevs[i] != nullptr && dev->pdevs[i]->wal_dev == ocs->pdev)
            found = true;
    if (!found)
        return nullptr;
    auto *cm = static_cast<chan_mgr *>(cmnos_allocram_soc_arena(sizeof(chan_mgr)));
    memset(cm, 0, sizeof(*cm));
    cm->target = static_cast<resmgr_chan *>(cmnos_allocram_soc_arena(sizeof(resmgr_chan)));
    cm->cur = static_cast<resmgr_chan *>(cmnos_allocram_soc_arena(sizeof(resmgr_chan)));
    memset(cm->target, 0, sizeof(resmgr_chan));
    memset(cm->cur, 0, sizeof(resmgr_chan));
    cm->dev = dev;
    cm->ocs = ocs;
    cm->mac_id = ocs->mac_id;
    /* Until the MAC has been on a channel, its first request keeps every
     * MAC awake. */
    cm->flags = CHAN_MGR_F_ALL_MACS;
    cm->sm = class_for(ocs->rm);
    sm_event_hdr_init(cm->sm, &cm->sm_hdr);
    plat_timer_init(&cm->poll_timer, poll_timer_fn, (uint32_t)(uintptr_t)cm);
    plat_timer_init(&cm->pause_timer, pause_timeout_fn, (uint32_t)(uintptr_t)cm);
    return cm;
}

/* ---- requests ------------------------------------------------------------------------------- */

void chan_mgr_switch_req_cb(chan_mgr *cm, chan_mgr_switch_cb cb, void *arg, const resmgr_chan *target,
                            uint16_t sec_chan, uint16_t tert_chan, uint32_t max_sw_time_us)
{
    if (cm == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (target == nullptr) {
        cmnos_error_trace_record();
        if (cb != nullptr)
            cb(arg, cm->mac_id, -1);
        return;
    }
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MANAGER_SM_EVENT_DATA: chan = 0x%x sec_chan = 0x%x sw_time = 0x%x",
             target->chan_mhz, sec_chan, max_sw_time_us);
    chan_mgr_switch_data d = {cb, arg, max_sw_time_us, target, sec_chan, tert_chan};
    chan_mgr_sm_event(cm, CHAN_MGR_EV_SWITCH_REQ, sizeof(d), &d);
}

void chan_mgr_switch_req(chan_mgr *cm, void *arg, const resmgr_chan *target, uint16_t sec_chan, uint16_t tert_chan,
                         uint32_t max_sw_time_us)
{
    chan_mgr_switch_req_cb(cm, resmgr_ocs_chan_switched, arg, target, sec_chan, tert_chan, max_sw_time_us);
}

/* ---- steps of the states ------------------------------------------------------------------- */

void chan_mgr_complete_req(chan_mgr *cm)
{
    if (cm->cb != nullptr) {
        resmgr *rm = rm_of(cm);
        uint32_t mac = rm != nullptr && resmgr_single_sched(rm) ? 0 : cm->mac_id;
        chan_mgr_switch_cb cb = cm->cb;
        void *arg = cm->cb_arg;
        int32_t status = cm->status;
        /* Forget the request first: the requester may ask again at once. */
        cm->cb = nullptr;
        cm->cb_arg = nullptr;
        cb(arg, mac, status);
    }
    vote(cm, 0);
    cm->status = 0;
    memset(cm->target, 0, sizeof(resmgr_chan));
    cm->sec_chan = 0;
    cm->tert_chan = 0;
    cm->flags &= (uint8_t)~CHAN_MGR_F_ALL_MACS;
}

void chan_mgr_record_req(chan_mgr *cm, const chan_mgr_switch_data *d)
{
    if (d->target != nullptr)
        *cm->target = *d->target;
    cm->sec_chan = d->sec_chan;
    cm->tert_chan = d->tert_chan;
    cm->max_sw_time_us = d->max_sw_time_us;
    cm->cb = d->cb;
    cm->cb_arg = d->arg;
    cm->status = 0;
    if (cm->cur->chan_mhz != 0)
        cm->flags &= (uint8_t)~CHAN_MGR_F_ALL_MACS;
    vote(cm, 3);
}

uint32_t chan_mgr_start_pausing(chan_mgr *cm)
{
    virtual_chan *v = cur_vc(cm);
    const resmgr_cfg *cfg = cfg_of(cm);
    bool longer = v != nullptr && (v->flags & VC_F_LEAVE_EXTRA) != 0;
    if (cfg != nullptr)
        cm->cts2s_guard_us = (uint16_t)(longer ? cfg->leave_extra_us : cfg->cts_guard_us);
    else
        cm->cts2s_guard_us = (uint16_t)(longer ? CHAN_MGR_DEF_LEAVE_GUARD_US : CHAN_MGR_DEF_GUARD_US);
    if (cm->last_sec_chan != 0)
        return 0;
    if (v == nullptr || chan_mgr_vdev_pause(cm, v) == 0)
        return 0;
    /* Twice the switch time, at least 300 ms; in 64 bits so that a huge
     * switch time cannot wrap to a short timeout. */
    uint64_t ms = 2ull * cm->max_sw_time_us / 1000u;
    if (ms < CHAN_MGR_PAUSE_TIMEOUT_MIN_MS)
        ms = CHAN_MGR_PAUSE_TIMEOUT_MIN_MS;
    cmnos_timer_disarm(&cm->pause_timer);
    cmnos_timer_arm(&cm->pause_timer, ms * 1000u, 0);
    return 1;
}

void chan_mgr_pause_done(chan_mgr *cm)
{
    cmnos_timer_disarm(&cm->pause_timer);
}

uint32_t chan_mgr_cts2s_needed(chan_mgr *cm)
{
    if (cm->last_sec_chan != 0)
        return 0;
    virtual_chan *v = cur_vc(cm);
    if (v == nullptr)
        return 0;
    /* Staying on the channel needs no protection unless it is retuned. */
    if (vc_of(cm, cm->target) == v && (v->flags & VC_F_SWITCH_PENDING) == 0)
        return 0;
    return cts_link_of(v) != nullptr ? 1 : 0;
}

int32_t chan_mgr_send_cts2self(chan_mgr *cm)
{
    virtual_chan *v = cur_vc(cm);
    if (v == nullptr)
        return 0;
    resmgr_vc_link *link = cts_link_of(v);
    if (link == nullptr)
        return 0;
    if ((v->flags & CHAN_MGR_VC_F_CTS2S_SENT) != 0) {
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "RESMGR_CHMGR_SEND_CTS2SELF: already sent cur_vc = 0x%x", v);
        return 0;
    }
    wlan_vdev *vdev = chan_mgr_link_vdev(cm->dev, link);
    wal_peer *peer = vdev != nullptr ? bss_wal_peer(vdev) : nullptr;
    if (peer == nullptr) {
        cmnos_error_trace_record();
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "RESMGR_CHMGR_SEND_CTS2SELF: cur_vc = 0x%x link = 0x%x status = 0x%x", v,
                 link, -1);
        return -1;
    }
    cts2s_slot *s = cts_slot_take(v);
    int32_t status = 0;
    if (s != nullptr) {
        const resmgr_cfg *cfg = cfg_of(cm);
        s->cm = cm;
        /* A release frame of an earlier absence may still be in the air:
         * its completion must not end this one. */
        s->rel_pending = 0;
        s->duration_us = (uint16_t)(cfg != nullptr ? cfg->cts2s_dur_us : CHAN_MGR_DEF_CTS2S_DUR_US);
        s->stamp_us = now_us();
        s->link = link;
        s->cmpl_pending = 1;
        if (vdev_started(vdev) &&
            wlan_mgmt_local_send_ctrl(vdev, vdev->bss_peer, CHAN_MGR_FRM_CTS2SELF, s->duration_us,
                                      CHAN_MGR_CTS2S_TID, band_rate(v->chan.chan_mhz), cts_tx_done, s) == 0) {
            if (cm->cts2s_guard_us != 0)
                cmnos_timer_arm(&s->guard, cm->cts2s_guard_us, 0);
            v->flags |= CHAN_MGR_VC_F_CTS2S_SENT;
            status = 24;
        } else {
            cts_release(s);
        }
    }
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "RESMGR_CHMGR_SEND_CTS2SELF: cur_vc = 0x%x link = 0x%x status = 0x%x", v, link,
             status);
    return status;
}

void chan_mgr_finish_switch(chan_mgr *cm)
{
    if (cm->target->chan_mhz == RESMGR_CHAN_ANY) {
        cm->status = 0;
        return;
    }
    chan_mgr_trigger_chan_change(cm);
}

void chan_mgr_abort(chan_mgr *cm)
{
    if (cur_is_mac_chan(cm) && cm->last_sec_chan == 0) {
        chan_mgr_vdev_unpause(cur_vc(cm));
        if (resmgr_dyn_sch_ctx *ds = dyn_sch_of(cm))
            resmgr_dyn_sch_chan_arrive(ds, cm->cur);
    }
    memset(cm->target, 0, sizeof(resmgr_chan));
    cm->status = -1;
}

/* ---- pause and unpause of links ------------------------------------------------------------ */

uint32_t chan_mgr_vdev_pause(chan_mgr *cm, virtual_chan *vc)
{
    if (cm == nullptr || vc == nullptr)
        return 0;
    uint32_t asked = 0;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
        if (is_cm_paused(l))
            continue;
        void *a = nullptr;
        const chan_mgr_link_ops *ops = link_ops(l, &a);
        if (ops == nullptr || ops->pause == nullptr)
            continue;
        if (!mark_paused(cm, l)) {
            cmnos_error_trace_record();
            continue;
        }
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1,
                 "CHAN_MGR_VDEV_PAUSE: chan = %d link = 0x%x flg = 0x%x max_sw_time = %d curr_time = 0x%x",
                 vc->chan.chan_mhz, l, l->link_flags, cm->max_sw_time_us, now_us());
        ops->pause(a, cm->max_sw_time_us, CHAN_MGR_PAUSE_MODULE_ID, chan_mgr_pause_cmpl_cb, cm);
        asked++;
    }
    return asked != 0 ? 1 : 0;
}

void chan_mgr_vdev_unpause(virtual_chan *vc)
{
    if (vc == nullptr || (vc->flags & CHAN_MGR_VC_F_NO_UNPAUSE) != 0)
        return;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
        if (!is_cm_paused(l))
            continue;
        void *a = nullptr;
        const chan_mgr_link_ops *ops = link_ops(l, &a);
        if (ops == nullptr || ops->unpause == nullptr)
            continue;
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MGR_VDEV_UNPAUSE:chan =%d link =0x%x curr_time = 0x%x",
                 vc->chan.chan_mhz, l, now_us());
        clear_paused(l);
        ops->unpause(a, CHAN_MGR_PAUSE_MODULE_ID, nullptr, nullptr);
    }
    if ((vc->flags & CHAN_MGR_VC_F_CTS2S_SENT) != 0)
        cts_end(vc);
}

void chan_mgr_pause_cmpl_cb(wlan_vdev *, void *arg, int32_t status)
{
    auto *cm = static_cast<chan_mgr *>(arg);
    WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MGR_PAUSE_CMPL_CB: status = 0x%x curr_time = 0x%x", status, now_us());
    if (cm == nullptr)
        return;
    if (status == -1)
        chan_mgr_sm_event(cm, CHAN_MGR_EV_ABORT, 0, nullptr);
    if ((cm->flags & CHAN_MGR_F_POLL_ARMED) == 0) {
        cmnos_timer_arm(&cm->poll_timer, 0, 0);
        cm->flags |= CHAN_MGR_F_POLL_ARMED;
    }
}

void chan_mgr_cts2s_tx_comp(virtual_chan *vc, void *arg, int32_t status)
{
    auto *cm = static_cast<chan_mgr *>(arg);
    if (cm == nullptr)
        return;
    if (status != 0) {
        if (vc != nullptr && cm->target->chan_mhz == RESMGR_CHAN_ANY)
            vc->flags |= CHAN_MGR_VC_F_CTS2S_SENT;
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "CHAN_MGR_CTS2S_TX_COMP: status = 0x%x ch_handle = 0x%x", status, vc);
    }
    chan_mgr_sm_event(cm, CHAN_MGR_EV_CTS2SELF_DONE, 0, nullptr);
}

/* ---- the channel change ----------------------------------------------------------------------- */

void chan_mgr_trigger_chan_change(chan_mgr *cm)
{
    resmgr_vc_list *list = vc_list_of(cm);
    const resmgr_chan t = *cm->target;
    virtual_chan *x = vc_of(cm, &t);
    virtual_chan *v = cur_vc(cm);
    virtual_chan *s = nullptr;
    if (cm->sec_chan != 0) {
        resmgr_chan sc = {cm->sec_chan, cm->tert_chan, 0};
        s = vc_of(cm, &sc);
    }
    if (x == nullptr || (cm->sec_chan != 0 && s == nullptr)) {
        if (cur_is_mac_chan(cm) && cm->last_sec_chan == 0)
            chan_mgr_vdev_unpause(v);
        cm->status = -1;
        return;
    }
    const bool same = chan_equal(&t, cm->cur) && t.flags == cm->cur->flags && cm->sec_chan == cm->last_sec_chan &&
                      (x->flags & VC_F_SWITCH_PENDING) == 0;
    if (!same) {
        if (resmgr_dyn_sch_ctx *ds = dyn_sch_of(cm))
            if (cm->cur->chan_mhz != 0)
                resmgr_dyn_sch_chan_depart(ds, cm->cur);
        wal_chan_change_req req;
        wal_channel wc;
        uint32_t dur = retune(cm, x, &req, &wc);
        if ((x->chan.chan_flags & 0x0104u) == 0 || (x->chan.chan_flags & 0x0020u) != 0)
            WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "AOA_EVT 1: Enhanced AOA WMI event");
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1,
                 "CHAN_MGR_TRIGGER_CHANNEL_CHANGE: pri_ch = %d, chan_change_dur = %d,is_chm_valid = 0x%x tx_chm = "
                 "0x%x, rx_chm = 0x%x, selfgen_chm = 0x%x, pf_cnt = %d ",
                 wc.mhz, dur, req.chainmask_valid, req.tx_chainmask, req.rx_chainmask, req.selfgen_chainmask, 0);
        if (wal_pdev *wp = pdev_of(cm))
            wal_pdev_set_param(wp, CHAN_MGR_PDEV_PARAM_MU, x->chan.max_bandwidth == 0 ? 1 : 0);
        *cm->cur = t;
        if (list != nullptr)
            resmgr_vcm_set_current(list, x);
        else
            x->flags &= (uint16_t)~VC_F_SWITCH_PENDING;
        WLAN_LOG(CHAN_MGR_LOG_MODULE, 1, "RESMGR_VC_UPDATE_CUR_VC  chan_mhz = %d", x->chan.chan_mhz);
        cm->last_sec_chan = cm->sec_chan;
        cm->last_tert_chan = cm->tert_chan;
    }
    if (cm->sec_chan == 0) {
        chan_mgr_vdev_unpause(x);
        if (resmgr_dyn_sch_ctx *ds = dyn_sch_of(cm))
            resmgr_dyn_sch_chan_arrive(ds, &t);
    }
    cm->status = 0;
}
