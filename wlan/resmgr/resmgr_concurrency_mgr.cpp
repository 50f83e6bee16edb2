/*
 * The concurrency manager (see resmgr_concurrency_mgr.h).
 *
 * Events come from the vdev manager (module 8 at vdev up and stop), the
 * scan scheduler (module 9, through the manager's own subscription as
 * requester 7 while it has listeners) and the modules that report their
 * channel or band use (4, 22, 38, 46).  Each updates the state word or a
 * counter and is passed to every listener with its code, in registration
 * order.  A vdev event also runs the GTX rule for its MAC.  The counters
 * never go below zero: a stop of a vdev that never came up counts nothing.
 *
 * The MLO trace rings live here too: the link state machine writes one
 * record per change and per event, the MLO manager one per settled link
 * set; the MLO manager's init clears them.
 */
#include "wlan/resmgr/resmgr_concurrency_mgr.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define CONC_LOG_MODULE 6u
#define CONC_LOG_INFO 3u

/* Scan-scheduler event words: bits 8 and up type, bits 0-7 code. */
#define CONC_SCAN_TYPE(w) ((w) >> 8)
#define CONC_SCAN_CODE(w) ((w)&0xFFu)

/* wlan_pdev.feature_flags: the MAC's vdev layer takes the scan state. */
#define CONC_PDEV_F_SCAN_FWD (1u << 4)

static uint32_t default_gtx_state(uint32_t mac_id)
{
    (void)mac_id;
    return 0;
}

static void default_vdev_set_param(uint32_t vdev_id, uint32_t param, uint32_t value)
{
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (v != nullptr && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(v->wal_vdev_ptr, param, value);
}

static void default_scan_fwd(uint32_t mac_id, uint32_t not_scanning)
{
    (void)mac_id;
    (void)not_scanning;
}

static const resmgr_conc_ops k_default_ops = {default_gtx_state, default_vdev_set_param, default_scan_fwd};
static resmgr_conc_ops g_ops = k_default_ops;

void resmgr_concurrency_mgr_ops_set(const resmgr_conc_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

/* ---- the record ------------------------------------------------------------------------- */

resmgr_conc_mgr *resmgr_concurrency_mgr_create(resmgr *rm, wlan_ctx *dev)
{
    auto *cm = static_cast<resmgr_conc_mgr *>(cmnos_allocram_soc_arena(sizeof(resmgr_conc_mgr)));
    if (cm == nullptr)
        return nullptr;
    memset(cm, 0, sizeof(*cm));
    cm->dev = dev;
    cm->rm = rm;
    return cm;
}

resmgr_conc_mgr *resmgr_concurrency_mgr_get(resmgr *rm)
{
    return rm != nullptr ? static_cast<resmgr_conc_mgr *>(rm->conc_mgr) : nullptr;
}

/* ---- the GTX rule ------------------------------------------------------------------------ */

static void gtx_rule(resmgr_conc_mgr *cm, uint32_t mac_id)
{
    const uint32_t st = g_ops.phy_gtx_state(mac_id);
    wlan_ctx *dev = cm->dev != nullptr ? cm->dev : g_pdev_p;
    if (st == 0 || dev == nullptr)
        return;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !(v->vdev_state & WLAN_VDEV_STATE_UP) ||
            (wlan_vdev_bits_get(&v->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING) || v->mac_id != mac_id)
            continue;
        WLAN_LOG(CONC_LOG_MODULE,
                 CONC_LOG_INFO,
                 "resmgr_handle_vdev_concurrency: phyGTX:%d vdevid:%d FWGtxDisable:%d hostGtxDisable:%d",
                 st,
                 v->vdev_id,
                 (v->flags & WLAN_VDEV_F_FW_GTX_DIS) ? 1u : 0u,
                 (v->flags & WLAN_VDEV_F_HOST_GTX_DIS) ? 1u : 0u);
        if (st == 1) {
            v->flags |= WLAN_VDEV_F_FW_GTX_DIS;
            g_ops.vdev_set_param(v->vdev_id, RESMGR_CONC_GTX_PARAM, 0);
        } else if (!(v->flags & WLAN_VDEV_F_HOST_GTX_DIS)) {
            g_ops.vdev_set_param(v->vdev_id, RESMGR_CONC_GTX_PARAM, 1);
        }
    }
}

/* ---- notifications ---------------------------------------------------------------------- */

static void count(uint8_t *c, bool up)
{
    if (up) {
        if (*c != 0xFFu)
            (*c)++;
    } else if (*c != 0) {
        (*c)--;
    }
}

void resmgr_concurrency_mgr_notify(resmgr *rm, const resmgr_conc_evt *evt)
{
    resmgr_conc_mgr *cm = resmgr_concurrency_mgr_get(rm);
    if (cm == nullptr || evt == nullptr)
        return;
    WLAN_LOG(CONC_LOG_MODULE, CONC_LOG_INFO, "resmgr_concurrency_mgr_notify:  module = 0x%x", evt->module_id);
    const uint32_t a = evt->arg;
    uint32_t code = 6;
    switch (evt->module_id) {
    case RESMGR_CONC_MODULE_4:
        cm->state = (cm->state & ~RESMGR_CONC_MOD4) | ((a & 1u) ? RESMGR_CONC_MOD4 : 0u);
        code = 1;
        break;
    case RESMGR_CONC_MODULE_VDEV: {
        const uint32_t kind = a & 0xFFu;
        const bool up = ((a >> 8) & 0xFFu) != 0;
        const uint32_t mac = (a >> 16) & 0xFFu;
        count(&cm->active_vdevs, up);
        if (kind == WLAN_IC_OPMODE_STA)
            count(&cm->active_sta_vdevs, up);
        gtx_rule(cm, mac);
        code = 6;
        break;
    }
    case RESMGR_CONC_MODULE_SCAN: {
        const uint32_t flag = a & 1u;
        cm->state = (cm->state & ~RESMGR_CONC_SCAN) | flag;
        wlan_ctx *dev = cm->dev != nullptr ? cm->dev : g_pdev_p;
        for (uint32_t m = 0; dev != nullptr && m < WLAN_NUM_MACS; m++) {
            const wlan_pdev *p = wlan_get_pdev(dev, m);
            if (p != nullptr && (p->feature_flags & CONC_PDEV_F_SCAN_FWD))
                g_ops.scan_fwd(m, flag ? 0u : 1u);
        }
        code = 2;
        break;
    }
    case RESMGR_CONC_MODULE_22:
        if (a & 1u)
            cm->state |= evt->chan.chan_mhz >= 3000u ? RESMGR_CONC_MOD22_HIGH : RESMGR_CONC_MOD22_LOW;
        else
            cm->state &= ~(RESMGR_CONC_MOD22_HIGH | RESMGR_CONC_MOD22_LOW);
        code = 4;
        break;
    case RESMGR_CONC_MODULE_38:
        if (a & 1u)
            cm->mod38_state |= evt->chan.chan_mhz >= 3000u ? RESMGR_CONC_M38_HIGH : RESMGR_CONC_M38_LOW;
        else
            cm->mod38_state &= (uint8_t) ~(RESMGR_CONC_M38_HIGH | RESMGR_CONC_M38_LOW);
        cm->mod38_state =
            (uint8_t)((cm->mod38_state & ~RESMGR_CONC_M38_FLAG2) | ((a & 2u) ? RESMGR_CONC_M38_FLAG2 : 0u));
        code = 5;
        break;
    case RESMGR_CONC_MODULE_46:
        cm->state = (cm->state & ~(RESMGR_CONC_NAN_DISC | RESMGR_CONC_MOD46_B1)) |
                    ((a & 1u) ? RESMGR_CONC_NAN_DISC : 0u) | ((a & 2u) ? RESMGR_CONC_MOD46_B1 : 0u);
        code = 3;
        break;
    default: break;
    }
    for (resmgr_conc_listener *l = cm->head; l != nullptr;) {
        resmgr_conc_listener *next = l->next;
        l->handler(l->arg, code);
        l = next;
    }
}

void resmgr_concurrency_mgr_vdev_notify(uint32_t opmode, uint32_t up, uint32_t mac_id)
{
    const resmgr_conc_evt e = {
        RESMGR_CONC_MODULE_VDEV, (opmode & 0xFFu) | (up ? 1u : 0u) << 8 | (mac_id & 0xFFu) << 16, {0, 0, 0}};
    resmgr_concurrency_mgr_notify(resmgr_get(), &e);
}

/* ---- listeners --------------------------------------------------------------------------- */

void resmgr_concurrency_mgr_register(resmgr *rm, resmgr_conc_listener_fn handler, void *arg)
{
    resmgr_conc_mgr *cm = resmgr_concurrency_mgr_get(rm);
    if (cm == nullptr || handler == nullptr)
        return;
    for (resmgr_conc_listener *l = cm->head; l != nullptr; l = l->next)
        if (l->handler == handler && l->arg == arg)
            return;
    resmgr_conc_listener *rec = nullptr;
    for (resmgr_conc_listener &l : cm->pool)
        if (!l.in_use) {
            rec = &l;
            break;
        }
    if (rec == nullptr)
        return;
    rec->in_use = 1;
    rec->handler = handler;
    rec->arg = arg;
    rec->next = nullptr;
    if (cm->tail != nullptr)
        cm->tail->next = rec;
    else
        cm->head = rec;
    cm->tail = rec;
    if (cm->num_listeners++ == 0) {
        wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
        if (sch != nullptr)
            (void)wlan_scan_sch_register(sch, RESMGR_CONC_SCAN_REQUESTER, resmgr_concurrency_mgr_scan_evt, cm);
    }
}

void resmgr_concurrency_mgr_deregister(resmgr *rm, resmgr_conc_listener_fn handler, void *arg)
{
    resmgr_conc_mgr *cm = resmgr_concurrency_mgr_get(rm);
    if (cm == nullptr)
        return;
    resmgr_conc_listener *prev = nullptr;
    for (resmgr_conc_listener *l = cm->head; l != nullptr; prev = l, l = l->next) {
        if (l->handler != handler || l->arg != arg)
            continue;
        if (prev != nullptr)
            prev->next = l->next;
        else
            cm->head = l->next;
        if (cm->tail == l)
            cm->tail = prev;
        memset(l, 0, sizeof(*l));
        if (cm->num_listeners > 0 && --cm->num_listeners == 0) {
            wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
            if (sch != nullptr)
                wlan_scan_sch_unregister(sch, RESMGR_CONC_SCAN_REQUESTER, resmgr_concurrency_mgr_scan_evt);
        }
        return;
    }
}

void resmgr_concurrency_mgr_scan_evt(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg)
{
    (void)sch;
    const resmgr_conc_mgr *cm = static_cast<const resmgr_conc_mgr *>(arg);
    if (cm == nullptr || evt == nullptr)
        return;
    const uint32_t type = CONC_SCAN_TYPE(evt->type);
    const uint32_t code = CONC_SCAN_CODE(evt->type);
    uint32_t flag;
    if ((type == 0 && (code == 1 || code == 128)) || (type == 4 && code == 0))
        flag = 1;
    else if ((type == 0 && (code == 2 || code == 16 || code == 64)) || (type == 2 && code == 0))
        flag = 0;
    else
        return;
    const resmgr_conc_evt e = {RESMGR_CONC_MODULE_SCAN, flag, {0, 0, 0}};
    resmgr_concurrency_mgr_notify(cm->rm, &e);
}

int32_t _resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(resmgr *rm)
{
    const resmgr_conc_mgr *cm = resmgr_concurrency_mgr_get(rm);
    if (cm == nullptr)
        return 0;
    const wlan_ctx *dev = cm->dev != nullptr ? cm->dev : g_pdev_p;
    const bool nan = (cm->state & RESMGR_CONC_NAN_DISC) != 0;
    const bool first_mac0 = dev == nullptr || dev->pdevs[0] == nullptr || dev->pdevs[0]->mac_id == 0;
    if (cm->active_sta_vdevs == 1 && cm->active_vdevs == 1 && nan && first_mac0)
        return 0;
    WLAN_LOG(
        CONC_LOG_MODULE,
        CONC_LOG_INFO,
        "_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply:  active_sta_vdev_num = 0x%x, active_vdev_num = 0x%x, "
        "resmgr_nan_discovery_enable = 0x%x, result = %d",
        cm->active_sta_vdevs,
        cm->active_vdevs,
        nan ? 1u : 0u,
        0u);
    return 0;
}

/* ---- the MLO trace rings ------------------------------------------------------------------- */

static struct {
    resmgr_conc_link_rec link[RESMGR_CONC_LINK_RING];
    uint32_t link_next;
    resmgr_conc_bmap_rec bmap[RESMGR_CONC_BMAP_RING];
    uint32_t bmap_next;
} g_trace;

void resmgr_conc_trace_reset(void) { memset(&g_trace, 0, sizeof(g_trace)); }

void resmgr_conc_trace_link_state(uint32_t vdev_id, uint32_t old_state, uint32_t new_or_event, uint32_t is_event)
{
    resmgr_conc_link_rec &r = g_trace.link[g_trace.link_next];
    r.time_ms = cmnos_time_ms();
    r.vdev_id = (uint8_t)vdev_id;
    r.old_state = (uint8_t)old_state;
    r.new_state_or_event = (uint8_t)new_or_event;
    r.is_event = (uint8_t)(is_event & 1u);
    r.pad = 0;
    g_trace.link_next = (g_trace.link_next + 1) % RESMGR_CONC_LINK_RING;
}

void resmgr_conc_trace_bitmap(uint32_t cur_active, uint32_t requested, uint32_t anchor)
{
    resmgr_conc_bmap_rec &r = g_trace.bmap[g_trace.bmap_next];
    r.time_ms = cmnos_time_ms();
    r.cur_active = cur_active;
    r.req_anchor = (requested & 0xFu) | (anchor & 0xFu) << 12;
    g_trace.bmap_next = (g_trace.bmap_next + 1) % RESMGR_CONC_BMAP_RING;
}

const resmgr_conc_link_rec *resmgr_conc_trace_link_ring(uint32_t *next)
{
    if (next != nullptr)
        *next = g_trace.link_next;
    return g_trace.link;
}

const resmgr_conc_bmap_rec *resmgr_conc_trace_bmap_ring(uint32_t *next)
{
    if (next != nullptr)
        *next = g_trace.bmap_next;
    return g_trace.bmap;
}
