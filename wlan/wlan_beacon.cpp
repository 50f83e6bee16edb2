/*
 * Beacon contexts: the readers the host-event builders use.
 *
 * Called on the beacon thread that owns the pdev's beacon contexts; they
 * only read, so they take no lock.  An unknown vdev id gives nothing,
 * never a read outside the table.
 */
#include "wlan/wlan_beacon.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"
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
