/*
 * WLAN peers: the record table, allocation together with the WAL peer,
 * free, delete and the WAL's delete confirmation, and the peer history.
 *
 * The layer's table holds every live record by slot; a record stays in it
 * from allocation until the WAL confirms the delete (or, without a WAL
 * peer, until the free).  All of it is owned by "WLAN RT0", except the
 * confirmation, which the WAL posts to the thread owning the peer's pdev.
 *
 * A peer that is a link of a multi-link peer leaves it through the MLO
 * manager when its last user goes; a station's link peer answers the host
 * at once when other links of the same multi-link peer stay.  Each peer
 * but the exceptions of rate control gets its rate-control node with its
 * WAL peer and gives it back with the confirmation.
 */
#include "wlan/wlan_peer.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/wlan_peer_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_resource.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_PEER_LOG_MODULE 21u
#define WLAN_PEER_LOG_INFO 1u
#define WLAN_PEER_LOG_ERR 5u

/* Vdev event codes of the peer life. */
#define WLAN_VDEV_EVT_PEER_CREATED 4u
#define WLAN_VDEV_EVT_PEER_DELETED 7u

/* Pool priorities. */
#define WLAN_PEER_PRIO_HIGH 1u
#define WLAN_PEER_PRIO_NORMAL 10u

/* The WAL posts its delete confirmation to this thread ("WLAN BE"). */
#define WLAN_PEER_CONF_THREAD 2u

/* Vdev modes treated like an AP where the peer code says so. */
#define WLAN_PEER_OPMODE_4 4u
#define WLAN_PEER_OPMODE_6 6u

/* ---- state ------------------------------------------------------------------------- */

static wlan_peer *wlan_peer_tbl[WLAN_PEER_TBL_SLOTS];
static uint16_t wlan_peer_vdev_cnt[WLAN_VDEV_TBL_SLOTS];
static uint32_t wlan_peer_pending[WLAN_NUM_MACS][WLAN_PEER_PENDING_BITS / 32];
static uint32_t wlan_peer_pm_hold[WLAN_NUM_MACS];
static wlan_peer_counters wlan_peer_cnt;

static wlan_peer_hist_rec wlan_peer_hist[WLAN_PEER_HIST_RECS];
static uint32_t wlan_peer_hist_idx;
static uint32_t wlan_peer_hist_ready;

/* ---- neighbours ---------------------------------------------------------------------- */

static void *dflt_rec_alloc(uint32_t prio)
{
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    return r != nullptr && r->peer_pool != nullptr ? pool_mgr_alloc_by_prio(r->peer_pool, prio) : nullptr;
}
static void dflt_rec_free(void *rec)
{
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    if (r != nullptr && r->peer_pool != nullptr && rec != nullptr)
        pool_mgr_free(r->peer_pool, rec);
}
static void *dflt_ext_alloc(uint32_t prio)
{
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    return r != nullptr && r->peer_ext_pool != nullptr ? pool_mgr_alloc_by_prio(r->peer_ext_pool, prio) : nullptr;
}
static void dflt_ext_free(void *ext)
{
    const wlan_resource_ctx *r = wlan_resource_ctx_get();
    if (r != nullptr && r->peer_ext_pool != nullptr && ext != nullptr)
        pool_mgr_free(r->peer_ext_pool, ext);
}
static bool dflt_conf_ok(const wal_peer *peer)
{
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    return q != nullptr && (q->qpeer_flags & QPEER_F_DELETE_IN_PROGRESS) != 0 &&
           cmnos_thread_get_current_id() == WLAN_PEER_CONF_THREAD;
}

static const wlan_peer_ops wlan_peer_dflt_ops = {
    dflt_rec_alloc, dflt_rec_free, dflt_ext_alloc, dflt_ext_free, wal_peer_alloc, _wal_peer_free,
    wal_peer_delete_conf_msg_hdlr, dflt_conf_ok, wal_peer_set_param_active, wlan_pdev_set_greenap_cmd,
};
static const wlan_peer_ops *wlan_peer_cur_ops = &wlan_peer_dflt_ops;

void wlan_peer_ops_set(const wlan_peer_ops *ops)
{
    wlan_peer_cur_ops = ops != nullptr ? ops : &wlan_peer_dflt_ops;
}

void wlan_peer_wal_set_param(wal_peer *peer, uint32_t id, uint32_t value)
{
    const wlan_peer_ops *ops = wlan_peer_ops_get();
    if (ops != nullptr && ops->wal_set_param != nullptr)
        ops->wal_set_param(peer, id, value);
    else
        wal_peer_set_param_active(peer, id, value);
}

const wlan_peer_ops *wlan_peer_ops_get(void)
{
    return wlan_peer_cur_ops;
}

void wlan_peer_reset(void)
{
    memset(wlan_peer_tbl, 0, sizeof(wlan_peer_tbl));
    memset(wlan_peer_vdev_cnt, 0, sizeof(wlan_peer_vdev_cnt));
    memset(wlan_peer_pending, 0, sizeof(wlan_peer_pending));
    memset(wlan_peer_pm_hold, 0, sizeof(wlan_peer_pm_hold));
    memset(&wlan_peer_cnt, 0, sizeof(wlan_peer_cnt));
    memset(wlan_peer_hist, 0, sizeof(wlan_peer_hist));
    wlan_peer_hist_idx = 0;
    wlan_peer_hist_ready = 0;
}

const wlan_peer_counters *wlan_peer_counters_get(void)
{
    return &wlan_peer_cnt;
}

wlan_peer_counters *wlan_peer_counters_bump(void)
{
    return &wlan_peer_cnt;
}

/* ---- helpers ------------------------------------------------------------------------- */

static bool mac_is_zero(const uint8_t mac[6])
{
    static const uint8_t zero[6] = {};
    return memcmp(mac, zero, 6) == 0;
}

static void mac_words(const uint8_t mac[6], uint32_t w[2])
{
    w[0] = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    w[1] = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
}

static uint32_t mac_of(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? mac_id : 0;
}

static void pending_set(uint32_t mac_id, uint32_t id, bool on)
{
    if (id >= WLAN_PEER_PENDING_BITS) {
        wlan_peer_cnt.pending_id_bad++;
        return;
    }
    uint32_t *w = &wlan_peer_pending[mac_of(mac_id)][id / 32];
    if (on)
        *w |= 1u << (id % 32);
    else
        *w &= ~(1u << (id % 32));
}

bool wlan_peer_pending_delete_test(uint32_t mac_id, uint32_t id)
{
    return id < WLAN_PEER_PENDING_BITS && (wlan_peer_pending[mac_of(mac_id)][id / 32] >> (id % 32) & 1u) != 0;
}

void wlan_peer_pending_delete_mark(const wlan_peer *peer)
{
    if (peer != nullptr)
        pending_set(peer->mac_id, peer->sw_peer_id, true);
}

uint32_t wlan_peer_pm_hold_count(uint32_t mac_id)
{
    return wlan_peer_pm_hold[mac_of(mac_id)];
}

/* The MAC's power-management hold while peers are being deleted: the
 * first hold votes the power arbiter awake (3), the last release votes 0. */
static void pm_hold(const wlan_vdev *vdev, uint32_t mac_id, bool take)
{
    uint32_t &n = wlan_peer_pm_hold[mac_of(mac_id)];
    const uint32_t before = n;
    if (take)
        n++;
    else if (n > 0)
        n--;
    const bool first = take && before == 0;
    const bool last = !take && before == 1;
    if (!first && !last)
        return;
    const wlan_ctx *dev = vdev != nullptr && vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    wlan_pdev_pwr_arb_vote(wlan_get_pdev(dev, mac_id), first ? 3u : 0u);
}

static bool vdev_is_ap_like(const wlan_vdev *v)
{
    return v->ic_opmode == WLAN_IC_OPMODE_AP || v->ic_opmode == WLAN_PEER_OPMODE_6;
}

static void vdev_notify(wlan_vdev *vdev, uint32_t code, wlan_peer *peer)
{
    wlan_vdev_event evt{};
    evt.code = code;
    evt.data = (uintptr_t)peer;
    wlan_vdev_event_notify(vdev, &evt);
}

static wal_pdev *vdev_wal_pdev(const wlan_vdev *v)
{
    if (v->wal_vdev_ptr != nullptr && v->wal_vdev_ptr->pdev != nullptr)
        return v->wal_vdev_ptr->pdev;
    wlan_ctx *dev = v->dev != nullptr ? v->dev : g_pdev_p;
    if (dev == nullptr || v->mac_id >= WLAN_NUM_MACS || dev->pdevs[v->mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[v->mac_id]->wal_dev;
}

/* ---- history ------------------------------------------------------------------------- */

void wlan_peer_history_init(wlan_ctx *dev)
{
    (void)dev;
    memset(wlan_peer_hist, 0, sizeof(wlan_peer_hist));
    wlan_peer_hist_idx = 0;
    wlan_peer_hist_ready = 1;
}

uint32_t wlan_peer_history_ready(void)
{
    return wlan_peer_hist_ready;
}

void wlan_peer_history_add(uint32_t event, const uint8_t mac[6], uint32_t peer_type, wlan_vdev *vdev)
{
    if (!wlan_peer_hist_ready)
        return;
    wlan_peer_hist_rec *r = &wlan_peer_hist[wlan_peer_hist_idx];
    memset(r, 0, sizeof(*r));
    r->time_us = cmnos_time_us();
    r->event = event;
    r->constant = 8;
    r->mac_tail = (uint32_t)mac[2] << 24 | (uint32_t)mac[3] << 16 | (uint32_t)mac[4] << 8 | mac[5];
    r->peer_type = peer_type;
    r->vdev = vdev;
    r->vdev_id = vdev != nullptr ? vdev->vdev_id : 255;
    r->opmode = vdev != nullptr ? vdev->ic_opmode : 255;
    wlan_peer_hist_idx = (wlan_peer_hist_idx + 1) % WLAN_PEER_HIST_RECS;
}

const wlan_peer_hist_rec *wlan_peer_history_get(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = wlan_peer_hist_idx;
    return wlan_peer_hist;
}

/* ---- table and lookups ---------------------------------------------------------------- */

bool wlan_peer_get_next(const wlan_vdev *vdev, uint32_t index, uint32_t *next, wlan_peer **peer)
{
    for (uint32_t i = index; i < WLAN_PEER_TBL_SLOTS; i++) {
        wlan_peer *p = wlan_peer_tbl[i];
        if (p != nullptr && (vdev == nullptr || p->vdev == vdev)) {
            *next = i;
            *peer = p;
            return true;
        }
    }
    return false;
}

bool wlan_peer_get_next_all(wlan_ctx *dev, uint32_t index, uint32_t *next, wlan_peer **peer)
{
    (void)dev;
    return wlan_peer_get_next(nullptr, index, next, peer);
}

/* The vdev manager's peer walk: every record that still names the vdev,
 * including peers whose delete waits for the WAL's confirmation. */
wlan_peer *wlan_vdev_peer_find(const wlan_vdev *vdev, uint32_t *idx)
{
    wlan_peer *p = nullptr;
    uint32_t next = 0;
    if (vdev == nullptr || !wlan_peer_get_next(vdev, *idx, &next, &p))
        return nullptr;
    *idx = next;
    return p;
}

wlan_peer *wlan_find_peer(wlan_vdev *vdev, const uint8_t mac[6])
{
    if (vdev == nullptr || mac == nullptr || mac_is_zero(mac))
        return nullptr;
    uint32_t i = 0;
    wlan_peer *p = nullptr;
    while (wlan_peer_get_next(vdev, i, &i, &p)) {
        i++;
        if (memcmp(p->mac, mac, 6) != 0)
            continue;
        if (p->peer_type == WLAN_PEER_TYPE_SELF_AP && (vdev_is_ap_like(vdev) || p->mac_id != vdev->mac_id))
            continue;
        return p;
    }
    return nullptr;
}

wlan_peer *wlan_peer_find_by_macaddr_all(wlan_ctx *dev, const uint8_t mac[6])
{
    (void)dev;
    if (mac == nullptr || mac_is_zero(mac))
        return nullptr;
    for (wlan_peer *p : wlan_peer_tbl)
        if (p != nullptr && memcmp(p->mac, mac, 6) == 0)
            return p;
    return nullptr;
}

uint32_t wlan_peer_vdev_peer_count(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_peer_vdev_cnt[vdev->vdev_id] : 0;
}

uint32_t wlan_peer_vdev_active_count(const wlan_vdev *vdev)
{
    uint32_t n = 0;
    for (wlan_peer *p : wlan_peer_tbl)
        if (p != nullptr && p->vdev == vdev && p != vdev->bss_peer && p->peer_type != WLAN_PEER_TYPE_SELF_AP &&
            !(p->state & WLAN_PEER_ST_DEL_IN_PROG))
            n++;
    return n;
}

uint32_t wlan_peer_ap_client_count(const wlan_ctx *dev)
{
    (void)dev;
    uint32_t n = 0;
    for (const wlan_peer *p : wlan_peer_tbl) {
        if (p == nullptr || p->vdev == nullptr)
            continue;
        const uint8_t m = p->vdev->ic_opmode;
        if (m != WLAN_IC_OPMODE_AP && m != WLAN_PEER_OPMODE_4 && m != WLAN_PEER_OPMODE_6)
            continue;
        if (p->peer_type == WLAN_PEER_TYPE_BSS || p->peer_type == WLAN_PEER_TYPE_TDLS ||
            p->peer_type == WLAN_PEER_TYPE_INTERNAL || p->peer_type == WLAN_PEER_TYPE_SELF_AP)
            continue;
        n++;
    }
    return n;
}

bool wlan_peer_ml_link_flag_test(const wlan_peer *peer, uint32_t sel)
{
    static const uint32_t bits[] = {MLOMGR_PEER_LINK_F_VALID, MLOMGR_PEER_LINK_F_ANCHOR, MLOMGR_PEER_LINK_F_BRIDGE};
    const mlomgr_ml_peer_link *l = mlomgr_ml_peer_link_of(peer);
    return l != nullptr && sel < sizeof(bits) / sizeof(bits[0]) && (l->flags & bits[sel]) != 0;
}

void *wlan_peer_get_ml_peer_record(const wlan_peer *peer)
{
    return peer != nullptr ? peer->ml_peer : nullptr;
}

static bool tbl_insert(wlan_peer *p)
{
    for (wlan_peer *&slot : wlan_peer_tbl)
        if (slot == nullptr) {
            slot = p;
            return true;
        }
    return false;
}

static void tbl_remove(const wlan_peer *p)
{
    for (wlan_peer *&slot : wlan_peer_tbl)
        if (slot == p)
            slot = nullptr;
}

static bool tbl_has(const wlan_peer *p)
{
    for (wlan_peer *slot : wlan_peer_tbl)
        if (slot == p)
            return true;
    return false;
}

wlan_peer *wlan_peer_of_wal_peer(const wal_peer *wp)
{
    wlan_peer *peer = wp != nullptr ? static_cast<wlan_peer *>(wp->owner) : nullptr;
    if (peer == nullptr || !tbl_has(peer) || peer->vdev == nullptr || peer->wal_peer_ptr != wp)
        return nullptr;
    return peer;
}

/* Takes the record out of the table and the vdev, and gives record and
 * extension back. */
static void wlan_peer_release(wlan_peer *p)
{
    wlan_vdev *v = p->vdev;
    if (v != nullptr) {
        if (v->bss_peer == p)
            v->bss_peer = nullptr;
        if (v->vdev_id < WLAN_VDEV_TBL_SLOTS && wlan_peer_vdev_cnt[v->vdev_id] > 0)
            wlan_peer_vdev_cnt[v->vdev_id]--;
    }
    tbl_remove(p);
    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    if (p->ext != nullptr)
        ops->ext_free(p->ext);
    p->vdev = nullptr;
    ops->rec_free(p);
}

/* ---- allocation ------------------------------------------------------------------------ */

static void log_alloc_existing(const char *which, const wlan_vdev *v, const wlan_peer *p, const uint32_t w[2]);

wlan_peer *wlan_peer_alloc(wlan_vdev *vdev, const uint8_t mac[6], uint32_t peer_type, uint32_t *status)
{
    uint32_t st_dummy = 0;
    uint32_t &st = status != nullptr ? *status : st_dummy;
    st = 0;
    if (vdev == nullptr || mac == nullptr) {
        st = WLAN_PEER_ALLOC_REFUSED;
        return nullptr;
    }
    uint32_t w[2];
    mac_words(mac, w);

    /* An address already on the vdev: the same record serves again, and
     * only then does it count one more user. */
    if (wlan_peer *p = wlan_find_peer(vdev, mac)) {
        WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                 "RESOURCE_PEER_ALLOC error vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x usage_count = %d, "
                 "peer_type = %d, delete_in_process:%d",
                 vdev->vdev_id, w[0], w[1], p->usage_count, p->peer_type, (p->state & WLAN_PEER_ST_DEL_IN_PROG) ? 1u : 0u);
        if (p->state & WLAN_PEER_ST_DEL_IN_PROG) {
            log_alloc_existing("del", vdev, p, w);
            st = WLAN_PEER_ALLOC_REFUSED;
            return nullptr;
        }
        if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->sub_opmode == 0 &&
            (p->peer_type == WLAN_PEER_TYPE_INTERNAL || p->peer_type == WLAN_PEER_TYPE_BSS)) {
            st = WLAN_PEER_ALLOC_REFUSED;
            return nullptr;
        }
        p->usage_count++;
        return p;
    }

    if (wlan_peer *o = wlan_peer_find_by_macaddr_all(vdev->dev, mac)) {
        if (o->vdev == vdev && o->peer_type == WLAN_PEER_TYPE_BSS && peer_type == WLAN_PEER_TYPE_BSS) {
            WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                     "RESOURCE_PEER_ALLOC duplicate PEER_TYPE_BSS vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = "
                     "0x%x mac_id = %d/%d peer=0x%x",
                     vdev->vdev_id, w[0], w[1], o->mac_id, vdev->mac_id, (uint32_t)(uintptr_t)o);
            if (o->state & (WLAN_PEER_ST_DEL_IN_PROG | WLAN_PEER_ST_DEL_RESP))
                WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
                         "RESOURCE_PEER_ALLOC duplicate PEER_TYPE_BSS vdev_id = %d mac_addr31to0 = 0x%x "
                         "mac_addr47to32 = 0x%x mac_id = %d/%d peer=0x%x peer_del_in_prog %d",
                         vdev->vdev_id, w[0], w[1], o->mac_id, vdev->mac_id, (uint32_t)(uintptr_t)o,
                         (o->state & WLAN_PEER_ST_DEL_IN_PROG) ? 1u : 0u);
        }
    }

    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && peer_type == WLAN_PEER_TYPE_DEFAULT &&
        memcmp(mac, vdev->mac_addr, 6) != 0)
        peer_type = WLAN_PEER_TYPE_BSS;
    else if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
        peer_type = memcmp(mac, vdev->mac_addr, 6) == 0 ? WLAN_PEER_TYPE_BSS : WLAN_PEER_TYPE_DEFAULT;

    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    const uint32_t prio = (peer_type == WLAN_PEER_TYPE_BSS || peer_type == WLAN_PEER_TYPE_TDLS ||
                           peer_type == WLAN_PEER_TYPE_INTERNAL || peer_type == WLAN_PEER_TYPE_SELF_AP)
                              ? WLAN_PEER_PRIO_HIGH
                              : WLAN_PEER_PRIO_NORMAL;
    /* An exhausted pool (or table) refuses the peer: the host may ask for
     * more peers than it configured, and that must not stop the image. */
    wlan_peer *p = static_cast<wlan_peer *>(ops->rec_alloc(prio));
    if (p == nullptr) {
        wlan_peer_cnt.alloc_fail_pool++;
        cmnos_error_trace_record();
        st = WLAN_PEER_ALLOC_REFUSED;
        return nullptr;
    }
    memset(p, 0, sizeof(*p));
    if (!tbl_insert(p)) {
        ops->rec_free(p);
        wlan_peer_cnt.alloc_fail_pool++;
        cmnos_error_trace_record();
        st = WLAN_PEER_ALLOC_REFUSED;
        return nullptr;
    }
    p->ext = ops->ext_alloc(prio);
    if (p->ext == nullptr) {
        wlan_peer_cnt.ext_alloc_fail++;
        cmnos_error_trace_record();
    }
    memcpy(p->mac, mac, 6);
    p->mac_w[0] = w[0];
    p->mac_w[1] = w[1];
    p->usage_count = 1;
    p->vdev = vdev;
    p->mac_id = vdev->mac_id;
    p->peer_type = (uint8_t)peer_type;
    p->sw_peer_id = WAL_SW_PEER_ID_NONE;
    if (vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
        wlan_peer_vdev_cnt[vdev->vdev_id]++;

    const uint8_t *mac2 = nullptr;
    if (peer_type == WLAN_PEER_TYPE_TDLS && vdev->bss_peer != nullptr)
        mac2 = vdev->bss_peer->mac;
    wal_peer *wp = nullptr;
    const uint32_t wst =
        ops->wal_alloc(vdev->wal_vdev_ptr, &wp, mac, mac2, p, peer_type, vdev_wal_pdev(vdev));
    WLAN_LOG(WLAN_PEER_LOG_MODULE, wst != 0 ? WLAN_PEER_LOG_ERR : WLAN_PEER_LOG_INFO,
             "wal peer allocaton status = %d vdev_id_8/mac_id_8 = 0x%x mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x "
             "peer_type = %d",
             wst, (uint32_t)vdev->vdev_id << 8 | vdev->mac_id, w[0], w[1], peer_type);
    if (wst != 0 || wp == nullptr) {
        wlan_peer_cnt.alloc_fail_wal++;
        wlan_peer_free(vdev, p);
        st = wst != 0 ? wst : WLAN_PEER_ALLOC_REFUSED;
        return nullptr;
    }
    p->wal_peer_ptr = wp;
    p->sw_peer_id = wp->sw_peer_id;

    /* Rate control follows every peer but monitor vdevs' peers, types 3
     * and 0x81, and an AP's own BSS peer.  An empty node pool leaves the
     * peer without a node: rate updates then refuse it. */
    const bool own_bss = peer_type == WLAN_PEER_TYPE_BSS && vdev_is_ap_like(vdev);
    if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR && peer_type != WLAN_PEER_TYPE_NO_RC &&
        peer_type != WLAN_PEER_TYPE_SELF_AP && !own_bss)
        (void)rc_node_alloc(p, p->sw_peer_id, RC_RATE_LIMIT_NONE);

    if (peer_type == WLAN_PEER_TYPE_BSS) {
        vdev->bss_peer = p;
        wlan_peer_ibss_recompute(vdev);
    }
    const bool notify = vdev->ic_opmode == WLAN_IC_OPMODE_STA
                            ? (peer_type == WLAN_PEER_TYPE_BSS || peer_type == WLAN_PEER_TYPE_TDLS ||
                               peer_type == WLAN_PEER_TYPE_PASN)
                            : (peer_type != WLAN_PEER_TYPE_BSS && peer_type != WLAN_PEER_TYPE_SELF_AP);
    if (notify)
        vdev_notify(vdev, WLAN_VDEV_EVT_PEER_CREATED, p);
    return p;
}

static void log_alloc_existing(const char *which, const wlan_vdev *v, const wlan_peer *p, const uint32_t w[2])
{
    (void)which;
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_ERR,
             "RESOURCE_PEER_ALLOC error return as peer delete is in progress vdev_id = %d mac_addr31to0 = 0x%x "
             "mac_addr47to32 = 0x%x usage_count = %d, peer_type = %d, delete_in_process:%d",
             v->vdev_id, w[0], w[1], p->usage_count, p->peer_type, 1u);
}

wlan_peer *wlan_peer_alloc_on_mac(wlan_vdev *vdev, const uint8_t mac[6], uint32_t peer_type, uint32_t mac_id)
{
    if (vdev == nullptr)
        return nullptr;
    const uint8_t saved = vdev->mac_id;
    vdev->mac_id = (uint8_t)mac_id;
    uint32_t st = 0;
    wlan_peer *p = wlan_peer_alloc(vdev, mac, peer_type, &st);
    vdev->mac_id = saved;
    return p;
}

/* ---- IBSS summary ------------------------------------------------------------------------ */

static void wal_set_param(wal_peer *wp, uint32_t id, uint32_t value)
{
    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    void (*const dflt)(wal_peer *, uint32_t, uint32_t) = wal_peer_set_param_active;
    void (*fn)(wal_peer *, uint32_t, uint32_t) = ops->wal_set_param != nullptr ? ops->wal_set_param : dflt;
    if (wp != nullptr)
        fn(wp, id, value);
}

void wlan_peer_ibss_recompute(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->ic_opmode != WLAN_IC_OPMODE_IBSS || vdev->bss_peer == nullptr)
        return;
    bool summary = false;
    for (const wlan_peer *p : wlan_peer_tbl)
        if (p != nullptr && p->vdev == vdev && !mac_is_zero(p->mac) &&
            (p->assoc_state & 0xFu) == 3u && !(p->peer_flags & WLAN_PEER_F_IBSS_SUMMARY))
            summary = true;
    wlan_peer *bss = vdev->bss_peer;
    if (summary)
        bss->peer_flags &= ~WLAN_PEER_F_IBSS_SUMMARY;
    else
        bss->peer_flags |= WLAN_PEER_F_IBSS_SUMMARY;
    wal_set_param(bss->wal_peer_ptr, 0, summary ? 0u : 1u);
}

/* A torn-down peer leaves the station counts: a station's non-BSS,
 * non-TDLS peers are counted; an AP's associated station leaves the
 * vdev's and the device's counts, and the vdev's last one lets GreenAP
 * back on its MAC. */
static void wlan_peer_count_departure(wlan_vdev *vdev, const wlan_peer *peer)
{
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA) {
        if (peer != vdev->bss_peer && peer->peer_type != WLAN_PEER_TYPE_TDLS)
            wlan_peer_cnt.sta_peer_free++;
        return;
    }
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || (peer->assoc_state & 0xFu) != 3u || peer == vdev->bss_peer ||
        peer->peer_type == WLAN_PEER_TYPE_BSS || peer->peer_type == WLAN_PEER_TYPE_PASN ||
        peer->peer_type == WLAN_PEER_TYPE_SELF_AP)
        return;
    if (vdev->assoc_sta_cnt > 0)
        vdev->assoc_sta_cnt--;
    wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    if (dev != nullptr && dev->assoc_sta_cnt > 0)
        dev->assoc_sta_cnt--;
    if (vdev->assoc_sta_cnt != 0 || dev == nullptr)
        return;
    vdev->has_clients = 0;
    wlan_pdev *pdev = wlan_get_pdev(dev, vdev->mac_id);
    if (pdev == nullptr || (pdev->feature_flags & 0x3u) != 0x1u)
        return;
    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    (ops->greenap != nullptr ? ops->greenap : wlan_pdev_set_greenap_cmd)(pdev, 3, 0, 1);
}

/* ---- free and delete -------------------------------------------------------------------- */

/* A station's link peer of a multi-link peer, deleted by the host while
 * other links of the same multi-link peer stay: the host hears at once,
 * before the teardown.  One answer per delete command: it is sent only
 * when one is owed, and the confirmation then owes nothing more. */
static void wlan_peer_partner_link_answer(wlan_vdev *vdev, wlan_peer *peer)
{
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA || peer->ml_peer == nullptr ||
        (peer->ml_del_flag & WLAN_PEER_ML_DEL_FLAG) || !(peer->state & WLAN_PEER_ST_DEL_RESP))
        return;
    const mlomgr_ml_peer_link *own = mlomgr_ml_peer_link_of(peer);
    if (own == nullptr || !(own->flags & MLOMGR_PEER_LINK_F_VALID) || (own->flags & MLOMGR_PEER_LINK_F_BRIDGE))
        return;
    const mlomgr_ml_peer *mp = static_cast<const mlomgr_ml_peer *>(peer->ml_peer);
    bool other_link_stays = false;
    for (const mlomgr_ml_peer_link &l : mp->links)
        if (l.peer != nullptr && l.peer != peer && !(l.peer->state & WLAN_PEER_ST_DEL_IN_PROG))
            other_link_stays = true;
    if (!other_link_stays)
        return;
    pending_set(peer->mac_id, peer->sw_peer_id, false);
    peer->state &= (uint8_t)~WLAN_PEER_ST_DEL_RESP;
    wlan_peer_send_delete_resp(vdev, peer->mac);
}

void wlan_peer_free(wlan_vdev *vdev, wlan_peer *peer)
{
    if (vdev == nullptr || peer == nullptr)
        return;
    WLAN_LOG(WLAN_PEER_LOG_MODULE, WLAN_PEER_LOG_INFO,
             "VDEV EVT:RESOURCE_PEER_FREE vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x usage_count = %d "
             "del_resp=%d",
             vdev->vdev_id, peer->mac_w[0], peer->mac_w[1], peer->usage_count,
             (peer->state & WLAN_PEER_ST_DEL_RESP) ? 1u : 0u);

    /* The AP's own BSS peer stays while the vdev is up and started, unless
     * the host deletes it: a host delete owes an answer, which only the
     * teardown's confirmation gives, so it goes ahead (the vdev then runs
     * without a BSS peer). */
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && peer == vdev->bss_peer && peer->usage_count == 1 &&
        !(peer->state & WLAN_PEER_ST_DEL_RESP) && (vdev->vdev_state & WLAN_VDEV_STATE_UP) &&
        (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE))
        return;

    if (peer->usage_count > 0)
        peer->usage_count--;
    if (peer->usage_count > 0) {
        if (peer->state & WLAN_PEER_ST_DEL_RESP) {
            peer->state &= (uint8_t)~WLAN_PEER_ST_DEL_RESP;
            pending_set(peer->mac_id, peer->sw_peer_id, false);
            wlan_peer_send_delete_resp(vdev, peer->mac);
        }
        return;
    }

    wlan_peer_partner_link_answer(vdev, peer);

    if (peer->state & WLAN_PEER_ST_DEL_IN_PROG)
        return;
    peer->state |= WLAN_PEER_ST_DEL_IN_PROG;
    wlan_key_mgmt_peer_list_remove(vdev, peer->mac);
    pm_hold(vdev, peer->mac_id, true);
    wlan_peer_count_departure(vdev, peer);

    const bool notify = vdev->ic_opmode == WLAN_IC_OPMODE_STA
                            ? (peer->peer_type != WLAN_PEER_TYPE_INTERNAL && peer->peer_type != WLAN_PEER_TYPE_SELF_AP)
                            : peer != vdev->bss_peer;
    /* A peer whose WAL peer never came was never announced either. */
    if (notify && peer->wal_peer_ptr != nullptr)
        vdev_notify(vdev, WLAN_VDEV_EVT_PEER_DELETED, peer);

    if (peer->ml_peer != nullptr)
        mlomgr_wlan_ml_peer_teardown(peer);
    peer->ml_peer = nullptr;

    peer->pooled_slot = nullptr;
    if (peer->wal_peer_ptr != nullptr) {
        /* The record lives on until the WAL's confirmation. */
        wlan_peer_cur_ops->wal_free(peer->wal_peer_ptr);
        return;
    }
    wlan_peer_cnt.delete_no_wal_peer++;
    rc_node_free(peer);
    pm_hold(vdev, peer->mac_id, false);
    peer->state &= (uint8_t)~WLAN_PEER_ST_DEL_IN_PROG;
    wlan_peer_release(peer);
}

void wlan_peer_delete(wlan_peer *peer, uint32_t no_resp)
{
    if (peer == nullptr)
        return;
    if (!no_resp)
        peer->state |= WLAN_PEER_ST_DEL_RESP;
    if (peer->state & WLAN_PEER_ST_DEL_IN_PROG) {
        wlan_peer_cnt.delete_dup++;
        return;
    }
    wlan_peer_free(peer->vdev, peer);
}

/* ---- delete confirmation ----------------------------------------------------------------- */

void wlan_peer_delete_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_peer *wp = (wal_peer *)(uintptr_t)p1;
    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    if (wp == nullptr || !ops->conf_ok(wp))
        return;
    wlan_peer *peer = static_cast<wlan_peer *>(wp->owner);
    if (peer == nullptr || !tbl_has(peer) || peer->vdev == nullptr || peer->wal_peer_ptr != wp) {
        /* A WAL peer of no WLAN record (an own-address peer of the WAL):
         * the WAL still frees its records. */
        ops->wal_conf(wp);
        return;
    }
    wlan_vdev *vdev = peer->vdev;
    const bool answer = (peer->state & WLAN_PEER_ST_DEL_RESP) != 0;
    uint8_t mac[6];
    memcpy(mac, peer->mac, 6);
    if (answer)
        pending_set(peer->mac_id, peer->sw_peer_id, false);
    if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR)
        rc_node_free(peer);
    peer->rc_node = nullptr;
    ops->wal_conf(wp);
    peer->wal_peer_ptr = nullptr;
    pm_hold(vdev, peer->mac_id, false);
    /* The record leaves the table (still marked as being deleted) before
     * the host hears of the delete: the create of the same address the
     * response lets the host send runs on the command thread at once, and
     * has to make a new peer, with its own WAL peer and map, rather than
     * find this record refusing it or serving again without a WAL peer. */
    wlan_peer_release(peer);
    wlan_peer_ibss_recompute(vdev);
    if (answer)
        wlan_peer_send_delete_resp(vdev, mac);
    if (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING)
        wlan_vdev_delete_complete(vdev);
}

bool wlan_peer_delete_all_conf_one(wal_peer *wp)
{
    const wlan_peer_ops *ops = wlan_peer_cur_ops;
    wlan_peer *peer = wp != nullptr ? static_cast<wlan_peer *>(wp->owner) : nullptr;
    if (peer == nullptr || !tbl_has(peer) || peer->vdev == nullptr || peer->wal_peer_ptr != wp)
        return false;
    wlan_vdev *vdev = peer->vdev;
    pending_set(peer->mac_id, peer->sw_peer_id, false);
    if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR)
        rc_node_free(peer);
    peer->rc_node = nullptr;
    ops->wal_conf(wp);
    peer->wal_peer_ptr = nullptr;
    peer->state &= (uint8_t) ~(WLAN_PEER_ST_DEL_IN_PROG | WLAN_PEER_ST_DEL_RESP);
    pm_hold(vdev, peer->mac_id, false);
    wlan_peer_release(peer);
    return true;
}
