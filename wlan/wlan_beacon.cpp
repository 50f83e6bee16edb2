/*
 * Beacon contexts: the readers the host-event builders use.
 *
 * Called on the beacon thread that owns the pdev's beacon contexts; they
 * only read, so they take no lock.  An unknown vdev id gives nothing,
 * never a read outside the table.  The resync arbiter's requests come
 * from the vdev's own thread ("WLAN RT0").
 */
#include "wlan/wlan_beacon.h"

#include <cstring>

#include "hostif/wmi/wmi_evt_senders.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wlan/wlan_vdev.h"

static const wlan_bcn_vdev_ctx *wlan_bcn_vdev(const wlan_pdev_bcn *bcn, uint32_t vdev_id)
{
    if (bcn == nullptr || vdev_id >= WLAN_BCN_MAX_VDEVS)
        return nullptr;
    return bcn->vdev[vdev_id];
}

void wlan_beacon_swba_info_fill(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t *out)
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    if (v != nullptr)
        memcpy(out, v->swba_info, sizeof(v->swba_info));
}

void wlan_bcn_vdev_words_get(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t out[WLAN_BCN_VDEV_WORDS])
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    for (uint32_t i = 0; i < WLAN_BCN_VDEV_WORDS; i++)
        out[i] = v != nullptr ? v->vdev_words[i] : 0;
}

/* ---- beacon alert to the host ----------------------------------------------------- */

static wlan_pdev_bcn g_pdev_bcn[WAL_SOC_MAX_PDEVS];

wlan_pdev_bcn *wlan_beacon_pdev_bcn(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_pdev_bcn[mac_id] : nullptr;
}

void wlan_beacon_swba_attach(uint32_t num_vdevs)
{
    uint32_t words = (num_vdevs + 31u) / 32u;
    if (words > WLAN_BCN_MAP_WORDS_MAX)
        words = WLAN_BCN_MAP_WORDS_MAX;
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
            continue;
        wlan_pdev_bcn *bcn = &g_pdev_bcn[pdev->mac_id];
        bcn->map_words = words;
        (void)wal_pdev_register_event_handler(pdev, wlan_beacon_swba_handler, bcn, WAL_PDEV_EVT_SWBA);
    }
}

void wlan_beacon_swba_handler(void *pdev, void *evt, void *arg)
{
    wlan_pdev_bcn *bcn = static_cast<wlan_pdev_bcn *>(arg);
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (bcn == nullptr || p == nullptr || e == nullptr || p->mac_id >= WAL_SOC_MAX_PDEVS ||
        bcn != &g_pdev_bcn[p->mac_id])
        return;
    wal_swba_evt a;
    memcpy(&a, e->payload, sizeof(a));
    if (a.pdev_idx != p->mac_id)
        return;
    uint32_t map[WLAN_BCN_MAP_WORDS_MAX] = {a.map0};
    for (uint32_t w = 1; w < WLAN_BCN_MAP_WORDS_MAX && w < WAL_SWBA_MAP_WORDS; w++)
        map[w] = a.map_hi[w - 1];
    wlan_wmi_send_swba_event(bcn, map);
}

/* ---- beacon offload records ------------------------------------------------------ */

/* Creates the record and its three pools only: no per-MAC beacon
 * configuration, no pdev event handlers and no beacon alert dispatch. */

#define WLAN_BCN_OFFLD_ELEM_BYTES 32u
#define WLAN_BCN_OFFLD_POOL_FLAGS 0x11u
#define WLAN_BCN_OFFLD_POOL_ALIGN 256u

wlan_bcn_offld_rec *wlan_beacon_offload_init(wlan_ctx *dev, uint32_t num_vdevs)
{
    auto *r = static_cast<wlan_bcn_offld_rec *>(cmnos_allocram_soc_arena(sizeof(wlan_bcn_offld_rec)));
    r->dev = dev;
    const uint32_t counts[WLAN_BCN_OFFLD_POOLS] = {num_vdevs, num_vdevs, 7 * num_vdevs};
    for (uint32_t i = 0; i < WLAN_BCN_OFFLD_POOLS; i++)
        r->pool[i] = pool_mgr_create(WLAN_BCN_OFFLD_ELEM_BYTES, counts[i], WLAN_BCN_OFFLD_POOL_FLAGS, 0,
                                     WLAN_BCN_OFFLD_POOL_ALIGN);
    return r;
}

/* ---- listen interval of a BSS peer ---------------------------------------------- */

static uint32_t wlan_bcn_listen_intval[WLAN_BCN_MAX_VDEVS];

void wlan_set_listen_interval(wlan_vdev *vdev, uint32_t listen_interval)
{
    if (vdev == nullptr)
        return;
    const uint32_t id = vdev->vdev_id;
    if (id < WLAN_BCN_MAX_VDEVS)
        wlan_bcn_listen_intval[id] = listen_interval;
}

uint32_t wlan_beacon_listen_interval(uint32_t vdev_id)
{
    return vdev_id < WLAN_BCN_MAX_VDEVS ? wlan_bcn_listen_intval[vdev_id] : 0u;
}

/* ---- the beacon resync arbiter's requests ------------------------------------------ */

#define WLAN_BCN_RESYNC_LOG_MODULE 6u
#define WLAN_BCN_RESYNC_LOG_INFO 3u
#define WLAN_BCN_RESYNC_CLIENTS 32u

static uint32_t wlan_bcn_resync_hold[WLAN_BCN_MAX_VDEVS];
static const void *wlan_bcn_resync_caller[WLAN_BCN_MAX_VDEVS][WLAN_BCN_RESYNC_CLIENTS];

void BEACON_RESYNC_ARBITER_REQUEST(wlan_vdev *vdev, uint32_t client_id, const void *callback)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_BCN_MAX_VDEVS || client_id >= WLAN_BCN_RESYNC_CLIENTS)
        return;
    WLAN_LOG(WLAN_BCN_RESYNC_LOG_MODULE,
             WLAN_BCN_RESYNC_LOG_INFO,
             "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d, caller=%p",
             vdev->vdev_id,
             client_id,
             (uint32_t)(uintptr_t)callback);
    wlan_bcn_resync_hold[vdev->vdev_id] |= 1u << client_id;
    wlan_bcn_resync_caller[vdev->vdev_id][client_id] = callback;
}

void BEACON_RESYNC_ARBITER_CANCEL_ALL_REQUESTS(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_BCN_MAX_VDEVS)
        return;
    wlan_bcn_resync_hold[vdev->vdev_id] = 0;
    memset(wlan_bcn_resync_caller[vdev->vdev_id], 0, sizeof(wlan_bcn_resync_caller[vdev->vdev_id]));
}

uint32_t wlan_beacon_resync_requests(uint32_t vdev_id)
{
    return vdev_id < WLAN_BCN_MAX_VDEVS ? wlan_bcn_resync_hold[vdev_id] : 0u;
}
