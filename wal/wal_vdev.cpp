/*
 * Vdev records: attach, detach and the tables that find a vdev.
 *
 * The WLAN layer attaches a vdev for each host vdev-create command and the
 * factory test one for its test interface, both on the thread of the host's
 * vdev commands ("WLAN BE"); detach runs there too, so attach, detach, link
 * and unlink take no lock of their own.  The host's fields (vdev id, type,
 * sub-type, address) are checked here: a bad one is a status, never a stop.
 *
 * A vdev takes its record and ten sub-records from the pdev's pools.  When
 * any pool is empty, everything already taken goes back and the caller gets
 * status 2 and no record: a half-built vdev is never handed out.
 */
#include "wal/wal_vdev.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/pool_mgr_api.h"
#include "platform/wlan_log.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"

#define WAL_VDEV_LOG_MODULE 5u
#define WAL_VDEV_LOG_ERR 1u

/* Pdev pool element sizes the sub-records must fit (the soc builds the
 * pools: the first 128 bytes, the others 64). */
#define WAL_VDEV_POOL_A_BYTES 128u
#define WAL_VDEV_SUB_POOL_BYTES 64u

static_assert(sizeof(wal_vdev_txcfg) <= WAL_VDEV_POOL_A_BYTES, "transmit configuration fits pool A");
static_assert(sizeof(wal_vdev_stats) <= WAL_VDEV_SUB_POOL_BYTES, "statistics fit a sub-pool");
static_assert(sizeof(wal_vdev_rx) <= WAL_VDEV_SUB_POOL_BYTES, "receive fits a sub-pool");
static_assert(sizeof(wal_vdev_bss) <= WAL_VDEV_SUB_POOL_BYTES, "BSS fits a sub-pool");
static_assert(sizeof(wal_vdev_peer_bk) <= WAL_VDEV_SUB_POOL_BYTES, "peer bookkeeping fits a sub-pool");
static_assert(sizeof(wal_vdev_sta_time) <= WAL_VDEV_SUB_POOL_BYTES, "STA time fits a sub-pool");
static_assert(sizeof(wal_vdev_sched) <= WAL_VDEV_SUB_POOL_BYTES, "scheduler fits a sub-pool");
static_assert(sizeof(wal_vdev_tx) <= WAL_VDEV_SUB_POOL_BYTES, "transmit fits a sub-pool");
static_assert(sizeof(wal_vdev_bss_color) <= WAL_VDEV_SUB_POOL_BYTES, "BSS colour fits a sub-pool");
static_assert(sizeof(wal_vdev_sr) <= WAL_VDEV_SUB_POOL_BYTES, "spatial reuse fits a sub-pool");
static_assert(WAL_VDEV_MAX_PDEVS == WAL_SOC_MAX_PDEVS, "per-pdev arrays match the soc's pdev table");

/* The ten sub-records, in the order attach takes them: where each pointer
 * lives in the record and which pdev pool it comes from. */
struct wal_vdev_sub_desc {
    size_t rec_off;
    size_t pool_off;
    uint32_t bytes;
};
#define WAL_VDEV_SUB(field, pool, type) {offsetof(wal_vdev, field), offsetof(wal_pdev, pool), sizeof(type)}
static const wal_vdev_sub_desc wal_vdev_subs[] = {
    WAL_VDEV_SUB(stats, vdev_sub_pool_b, wal_vdev_stats),
    WAL_VDEV_SUB(rx, vdev_sub_pool_c, wal_vdev_rx),
    WAL_VDEV_SUB(bss, vdev_sub_pool_d, wal_vdev_bss),
    WAL_VDEV_SUB(peer_bk, vdev_sub_pool_e, wal_vdev_peer_bk),
    WAL_VDEV_SUB(sta_time, vdev_sub_pool_f, wal_vdev_sta_time),
    /* The one sub-record larger than 64 bytes takes the 128-byte pool. */
    WAL_VDEV_SUB(txcfg, vdev_sub_pool_a, wal_vdev_txcfg),
    WAL_VDEV_SUB(sched, vdev_sub_pool_g, wal_vdev_sched),
    WAL_VDEV_SUB(tx, vdev_sub_pool_h, wal_vdev_tx),
    WAL_VDEV_SUB(bss_color, vdev_sub_pool_i, wal_vdev_bss_color),
    WAL_VDEV_SUB(sr, vdev_sub_pool_j, wal_vdev_sr),
};
#define WAL_VDEV_NUM_SUBS (sizeof(wal_vdev_subs) / sizeof(wal_vdev_subs[0]))

static void **wal_vdev_sub_slot(wal_vdev *vdev, uint32_t i)
{
    return (void **)((uint8_t *)vdev + wal_vdev_subs[i].rec_off);
}

static pool_mgr_pool *wal_vdev_sub_pool(wal_pdev *pdev, uint32_t i)
{
    return *(pool_mgr_pool **)((uint8_t *)pdev + wal_vdev_subs[i].pool_off);
}

/* Returns every sub-record the vdev holds, then the record itself. */
static void wal_vdev_free_records(wal_pdev *pdev, wal_vdev *vdev)
{
    for (uint32_t i = 0; i < WAL_VDEV_NUM_SUBS; i++) {
        void **slot = wal_vdev_sub_slot(vdev, i);
        if (*slot != nullptr)
            pool_mgr_free_to_pool(wal_vdev_sub_pool(pdev, i), *slot);
        *slot = nullptr;
    }
    pool_mgr_free_to_pool(pdev->vdev_pool, vdev);
}

wal_vdev *wal_vdev_get(wal_pdev *pdev, uint32_t vdev_id)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr || vdev_id >= pdev->max_vdevs)
        return nullptr;
    return (wal_vdev *)pdev->vdev_table[vdev_id];
}

/* ---- tables ------------------------------------------------------------------ */

void wal_vdev_link_to_pdev(wal_vdev *vdev, wal_pdev *pdev)
{
    pdev->vdev_table[vdev->vdev_id] = vdev;
    vdev->pdev = pdev;
    vdev->pdev_id = (uint8_t)pdev->mac_id;
    wal_concurrency_vdev_attach(vdev, pdev);
    vdev->next = nullptr;
    if (pdev->vdev_list_tail == nullptr)
        pdev->vdev_list_tail = &pdev->vdev_list_head;
    *pdev->vdev_list_tail = vdev;
    pdev->vdev_list_tail = (void **)&vdev->next;
}

void wal_vdev_unlink_from_pdev(wal_vdev *vdev)
{
    wal_pdev *pdev = vdev->pdev;
    if (pdev == nullptr)
        return;
    if (vdev->vdev_id < pdev->max_vdevs && pdev->vdev_table[vdev->vdev_id] == vdev)
        pdev->vdev_table[vdev->vdev_id] = nullptr;
    void **link = &pdev->vdev_list_head;
    while (*link != nullptr && *link != vdev)
        link = (void **)&((wal_vdev *)*link)->next;
    if (*link == vdev) {
        *link = vdev->next;
        if (pdev->vdev_list_tail == (void **)&vdev->next)
            pdev->vdev_list_tail = link;
    }
    vdev->next = nullptr;
    /* A proxy station never held a station id; a deferred one holds it only
     * once its address was registered. */
    if (!(vdev->flags & WAL_VDEV_FLAG_PROXY_STA) &&
        (!(vdev->flags & WAL_VDEV_FLAG_DEFER_MAC_ADDR_REG) || (vdev->flags & WAL_VDEV_FLAG_ADDR_REGISTERED))) {
        staid_free(pdev, vdev);
        vdev->flags &= ~WAL_VDEV_FLAG_ADDR_REGISTERED;
    }
}

/* ---- station address registration --------------------------------------------- */

void wal_vdev_register_mac_addr(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr || (vdev->flags & WAL_VDEV_FLAG_PROXY_STA))
        return;
    if (vdev->flags & WAL_VDEV_FLAG_ADDR_REGISTERED)
        return;
    staid_alloc(pdev, vdev);
    vdev->flags |= WAL_VDEV_FLAG_ADDR_REGISTERED;
}

void wal_vdev_unregister_mac_addr(wal_pdev *pdev, wal_vdev *vdev)
{
    if (pdev == nullptr || vdev == nullptr || !(vdev->flags & WAL_VDEV_FLAG_ADDR_REGISTERED))
        return;
    staid_free(pdev, vdev);
    vdev->flags &= ~WAL_VDEV_FLAG_ADDR_REGISTERED;
}

/* ---- peer bitmap -------------------------------------------------------------- */

void wal_vdev_peer_bitmap_alloc(wal_vdev *vdev, uint32_t bytes)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    pool_mgr_pool *pool = ps->pools ? (pool_mgr_pool *)ps->pools->slot[WAL_PEER_POOL_VDEV_BITMAP] : nullptr;
    void *bm = pool ? _pool_alloc(pool) : nullptr;
    if (bm == nullptr) {
        WLAN_LOG(WAL_VDEV_LOG_MODULE, WAL_VDEV_LOG_ERR, "peer_bitmap POOL ALLOC FAILURE");
        vdev->vdev_peer_bitmap = nullptr;
        return;
    }
    uint32_t n = bytes < pool->elem_size ? bytes : pool->elem_size;
    memset(bm, 0, n);
    vdev->vdev_peer_bitmap = (uint64_t *)bm;
}

void wal_vdev_peer_bitmap_free(wal_vdev *vdev)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (vdev->vdev_peer_bitmap == nullptr || ps->pools == nullptr)
        return;
    pool_mgr_free_to_pool((pool_mgr_pool *)ps->pools->slot[WAL_PEER_POOL_VDEV_BITMAP], vdev->vdev_peer_bitmap);
    vdev->vdev_peer_bitmap = nullptr;
}

void wal_vdev_config_proxy_sta(wal_vdev *vdev, uint32_t enable)
{
    /* The proxy-station programming of BSS id 0 and of the vdev's
     * non-transmitted BSS slot belongs to the WHAL; nothing to keep here. */
    (void)vdev;
    (void)enable;
}

/* ---- attach ------------------------------------------------------------------- */

static void wal_vdev_txcfg_init(wal_vdev *vdev, uint32_t cfg_word)
{
    wal_vdev_txcfg *t = vdev->txcfg;
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA && vdev->subtype != 2 && (cfg_word & (1u << 18)))
        t->txcfg_flags |= 1u << 2;
    else
        t->txcfg_flags &= ~(1u << 2);
    t->ac_default = 7;
    t->txcfg_byte4 = 7;
    if (cfg_word & (1u << 6))
        t->txcfg_param21 = 1;
    t->txcfg_param35 = 0xFF;
    for (uint32_t ac = 0; ac < 4; ac++) {
        t->ac_byte_c[ac] = t->ac_default;
        t->ac_half_a[ac] = 512;
        t->ac_half_b[ac] = 0;
    }
    t->txcfg_param22 = 512;
    t->txcfg_param56 = 1618;
    t->txcfg_param46 = 0;
    t->txcfg_pair = 0x00010001u;
    t->txcfg_flags2 = 0;
}

static bool wal_vdev_slot_taken(wal_soc *soc, wal_pdev *pdev, uint32_t vdev_id)
{
    if (pdev->vdev_table[vdev_id] != nullptr)
        return true;
    return soc != nullptr && soc->vdev_table != nullptr && soc->vdev_table[vdev_id] != nullptr;
}

uint32_t wal_vdev_attach_ex(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                            uint32_t vdev_id, uint32_t subtype, uint32_t defer_mac_addr_reg)
{
    if (out_vdev != nullptr)
        *out_vdev = nullptr;
    if (pdev == nullptr || out_vdev == nullptr || mac_addr == nullptr || pdev->vdev_table == nullptr)
        return WAL_VDEV_E_BADARG;
    wal_soc *soc = g_wal_soc;
    if (vdev_id >= WAL_VDEV_ID_LIMIT || vdev_id >= pdev->max_vdevs || type > WAL_VDEV_TYPE_OTHER)
        return WAL_VDEV_E_BADARG;
    if (wal_vdev_slot_taken(soc, pdev, vdev_id))
        return WAL_VDEV_E_BADARG;

    wal_vdev *vdev = pdev->vdev_pool ? (wal_vdev *)_pool_alloc(pdev->vdev_pool) : nullptr;
    if (vdev == nullptr)
        return WAL_VDEV_E_NORES;
    memset(vdev, 0, sizeof(*vdev));
    for (uint32_t i = 0; i < WAL_VDEV_NUM_SUBS; i++) {
        pool_mgr_pool *pool = wal_vdev_sub_pool(pdev, i);
        void *sub = pool ? _pool_alloc(pool) : nullptr;
        if (sub == nullptr) {
            wal_vdev_free_records(pdev, vdev);
            return WAL_VDEV_E_NORES;
        }
        memset(sub, 0, wal_vdev_subs[i].bytes);
        *wal_vdev_sub_slot(vdev, i) = sub;
    }

    const uint32_t cfg_word = pdev->cfg_words[0];
    vdev->vdev_type = type;
    vdev->subtype = subtype;
    wal_vdev_txcfg_init(vdev, cfg_word);
    vdev->chain_bytes[0] = (uint8_t)pdev->chainmask_default[0];
    vdev->chain_bytes[1] = (uint8_t)pdev->chainmask_default[0];
    vdev->ext_word3 = 3;
    vdev->ext_half[0] = vdev->ext_half[1] = vdev->ext_half[2] = 0xFFFF;
    if (defer_mac_addr_reg == 1)
        vdev->flags |= WAL_VDEV_FLAG_DEFER_MAC_ADDR_REG;
    if (type == WAL_VDEV_TYPE_AP || type == WAL_VDEV_TYPE_IBSS)
        vdev->flags |= WAL_VDEV_FLAG_BIT21;
    if (subtype == WAL_VDEV_SUBTYPE_6) {
        vdev->flags |= WAL_VDEV_FLAG_BIT21 | WAL_VDEV_FLAG_BIT25;
        vdev->flags &= ~WAL_VDEV_FLAG_BIT22;
    } else if (subtype == WAL_VDEV_SUBTYPE_5) {
        vdev->flags |= WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT22;
        vdev->flags &= ~WAL_VDEV_FLAG_BIT21;
    } else if (subtype == WAL_VDEV_SUBTYPE_PROXY_STA) {
        vdev->flags |= WAL_VDEV_FLAG_PROXY_STA;
    }

    vdev->peer_head = vdev->peer_tail = nullptr;
    vdev->handler_head = vdev->handler_tail = nullptr;
    vdev->peer_bk->delete_head = nullptr;
    vdev->peer_bk->delete_tail = &vdev->peer_bk->delete_head;
    kora_rmutex_init(&vdev->lock);
    kora_mutex_init(&vdev->tx_lock);

    vdev->vdev_id = vdev_id;
    vdev->sta_time->flags &= (uint8_t)~1u;
    vdev->sta_time->sta_bss_tstamp = 0;
    vdev->sta_time->time_at_sta_bss_tstamp = 0;
    memcpy(vdev->mac_addr, mac_addr, 6);

    wal_vdev_link_to_pdev(vdev, pdev);
    if (soc != nullptr && soc->vdev_table != nullptr)
        soc->vdev_table[vdev_id] = vdev;
    for (uint32_t p = 0; p < WAL_VDEV_MAX_PDEVS; p++) {
        vdev->spoof_sta_id[p] = WAL_VDEV_SLOT_NONE;
        vdev->spoof_type[p] = 0;
    }
    if (vdev->flags & WAL_VDEV_FLAG_PROXY_STA)
        wal_vdev_config_proxy_sta(vdev, 1);

    plat_timer_init(&vdev->vdev_timer, wal_vdev_up_timer_fn, (uint32_t)(uintptr_t)vdev);
    vdev->evt_0x80000_sent = 0;
    wal_vdev_peer_bitmap_alloc(vdev, wal_soc_peer_state_get()->max_sw_peer_id);
    __atomic_store_n(&vdev->ext_atomic, 0x1Fu, __ATOMIC_RELAXED);

    vdev->flags |= WAL_VDEV_FLAG_ATTACHED;
    vdev->tx_ctx_ref = pdev->tx_ctx;
    vdev->bss->bss_flags[1] &= (uint16_t)~(1u << (19 - 16));
    vdev->bss->wait_obj[0] = type == WAL_VDEV_TYPE_STA ? 1u : 0u;
    vdev->sched->prot_default = 0xF0;
    vdev->sched->sched_flags |= 1u << 3;

    vdev->txcfg->txcfg_param22 = 512;
    wal_vdev_register_event_handler(vdev, wal_vdev_event_handler, nullptr, 0x83000000u);

    if (type == WAL_VDEV_TYPE_STA) {
        plat_timer_init(&vdev->delay_wake_timer, nullptr, (uint32_t)(uintptr_t)vdev);
        vdev->delay_wake_word = 8;
        vdev->flags2 &= (uint8_t)~WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    }
    vdev->tx_word = 4;
    if (type == WAL_VDEV_TYPE_STA || type == WAL_VDEV_TYPE_IBSS) {
        memset(vdev->stats->rssi_hist, 0, sizeof(vdev->stats->rssi_hist));
        vdev->rssi_depth = 10;
    }
    for (uint32_t p = 0; p < WAL_VDEV_MAX_PDEVS; p++)
        vdev->non_trans_bss_id[p] = WAL_VDEV_SLOT_NONE;
    vdev->sr->sr_flags |= 0xFu | (1u << 20) | (1u << 21) | (0xFu << 25);
    vdev->attach_done = 1;
    *out_vdev = vdev;
    return WAL_VDEV_OK;
}

uint32_t wal_vdev_attach(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                         uint32_t vdev_id, uint32_t subtype)
{
    return wal_vdev_attach_ex(pdev, out_vdev, mac_addr, type, vdev_id, subtype, 0);
}

/* ---- detach ------------------------------------------------------------------- */

uint32_t wal_vdev_detach(wal_vdev *vdev)
{
    wal_pdev *pdev = vdev->pdev;
    wal_vdev_unregister_event_handler(vdev, wal_vdev_event_handler, nullptr);

    kora_rmutex_lock(&vdev->lock);
    wal_event_handler *h = vdev->handler_head;
    while (h != nullptr) {
        wal_event_handler *next = h->next;
        pool_mgr_free_to_pool(pdev->cmd_pool, h);
        h = next;
    }
    vdev->handler_head = vdev->handler_tail = nullptr;
    /* A message 15 still queued for this vdev finds no event in the mask. */
    vdev->event_mask = 0;
    kora_rmutex_unlock(&vdev->lock);

    wal_soc *soc = g_wal_soc;
    if (soc != nullptr && soc->vdev_table != nullptr && soc->vdev_table[vdev->vdev_id] == vdev)
        soc->vdev_table[vdev->vdev_id] = nullptr;
    wal_vdev_unlink_from_pdev(vdev);
    wal_vdev_peer_bitmap_free(vdev);
    if (vdev->flags2 & WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED) {
        cmnos_timer_disarm(&vdev->delay_wake_timer);
        vdev->flags2 &= (uint8_t)~WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    }
    cmnos_timer_disarm(&vdev->vdev_timer);
    kora_mutex_destroy(&vdev->tx_lock);
    kora_mutex_destroy(&vdev->lock);
    vdev->attach_done = 0;
    vdev->flags &= ~WAL_VDEV_FLAG_ATTACHED;
    wal_vdev_free_records(pdev, vdev);
    return WAL_VDEV_OK;
}
