/*
 * Packet power save and the VoWiFi hint (see wlan_pps.h).
 *
 * Records live only on station vdevs: the up event of another kind of vdev
 * never reaches a record.  The list is the device's, written only on
 * "WLAN BE", so it takes no lock.
 */
#include "wlan/powersave/wlan_pps.h"
#include "wlan/powersave/wlan_pps_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/powersave/wlan_powersave_sta_sm.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define PPS_LOG_MODULE 8u
#define PPS_LOG_INFO 1u
#define POOL_FLAGS 0x11u
#define POOL_ALIGN 4u

static wlan_pps_list g_pps;
static bool g_pps_ready;

void wlan_pps_init(wlan_ctx *dev)
{
    if (dev == nullptr || g_pps_ready)
        return;
    const uint32_t n = dev->res_cfg.num_vdevs != 0 ? dev->res_cfg.num_vdevs : 1u;
    g_pps.pool = pool_mgr_create(sizeof(wlan_pps_vdev), n, POOL_FLAGS, 0, POOL_ALIGN);
    g_pps.head = nullptr;
    g_pps.tail = &g_pps.head;
    g_pps_ready = g_pps.pool != nullptr;
}

void wlan_pps_reset(void)
{
    memset(&g_pps, 0, sizeof(g_pps));
    g_pps.tail = &g_pps.head;
    g_pps_ready = false;
}

wlan_pps_vdev *wlan_pps_of(const wlan_vdev *vdev) { return vdev != nullptr ? vdev->pps : nullptr; }

wlan_pps_vdev *wlan_pps_vdev_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || !g_pps_ready || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return nullptr;
    auto *r = static_cast<wlan_pps_vdev *>(_pool_alloc(g_pps.pool));
    if (r == nullptr)
        return nullptr;
    r->vdev = vdev;
    r->list = &g_pps;
    r->next = nullptr;
    r->bitmap = WLAN_PPS_BITS_9_10;
    if (wlan_vdev_event_handler_register(vdev, wlan_pps_vdev_event, r) == WLAN_VDEV_NO_MEM) {
        pool_mgr_free_to_pool(g_pps.pool, r);
        return nullptr;
    }
    *g_pps.tail = r;
    g_pps.tail = &r->next;
    vdev->pps = r;
    return r;
}

void wlan_pps_vdev_delete(wlan_pps_vdev *rec)
{
    if (rec == nullptr)
        return;
    wlan_pps_list *l = rec->list;
    if (rec->vdev != nullptr) {
        (void)wlan_vdev_event_handler_unregister(rec->vdev, wlan_pps_vdev_event, rec);
        if (rec->vdev->pps == rec)
            rec->vdev->pps = nullptr;
    }
    for (wlan_pps_vdev **pp = &l->head; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp != rec)
            continue;
        *pp = rec->next;
        if (l->tail == &rec->next)
            l->tail = pp;
        break;
    }
    pool_mgr_free_to_pool(l->pool, rec);
}

void wlan_pps_set(wlan_pps_vdev *rec, uint32_t enable, uint32_t bits)
{
    if (rec == nullptr)
        return;
    if (bits & (WLAN_PPS_BIT_2 | WLAN_PPS_BIT_3))
        bits |= WLAN_PPS_BITS_9_10;
    const uint32_t old = rec->bitmap;
    rec->bitmap = enable != 0 ? old | bits : old & ~bits;
    WLAN_LOG(PPS_LOG_MODULE, PPS_LOG_INFO, "PPS wmi_set_vdev_pkt_pwr_save: old:0x%x, new:0x%x", old, rec->bitmap);
}

void wmi_set_vdev_pkt_pwr_save(wlan_pps_vdev *rec, uint32_t value)
{
    wlan_pps_set(rec, (value & WLAN_PPS_PARAM_ENABLE) != 0 ? 1u : 0u, value & WLAN_PPS_PARAM_BITS);
}

void wlan_pps_vdev_event(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *rec = static_cast<wlan_pps_vdev *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (rec == nullptr || e == nullptr || vdev == nullptr)
        return;
    switch (e->code) {
    case WLAN_VDEV_EVT_DOWN: rec->bitmap = 0; break;
    case WLAN_VDEV_EVT_UP:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
            rec->bitmap = vdev->swbmiss != nullptr ? WLAN_PPS_STA_UP_SWBMISS : WLAN_PPS_STA_UP_NO_SWBMISS;
        else
            rec->bitmap = 0;
        break;
    default: break;
    }
}

void wlan_vowifi_notify(wlan_vdev *vdev, const wlan_vowifi_hint *hint)
{
    if (vdev == nullptr || hint == nullptr)
        return;
    WLAN_LOG(PPS_LOG_MODULE,
             PPS_LOG_INFO,
             "STA PS: VOWiFi: voip_notify: vdev_id=%u, vo_call_start=%d, intvl_ms=%d media_quality=%d",
             hint->vdev_id,
             hint->call_start,
             hint->intvl_ms,
             hint->media_quality);
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA || vdev->ps_sta == nullptr)
        return;
    if (hint->call_start != 0)
        vdev->ps_sta->flags |= PS_STA_F_VOWIFI;
    else
        vdev->ps_sta->flags &= ~PS_STA_F_VOWIFI;
}
