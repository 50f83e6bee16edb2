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
 *
 * Attach then sets the vdev up in the order its users expect: tables and
 * station slot, proxy-station programming, the transmit, receive, rate and
 * scheduler per-vdev state, the pdev's own hook, parameter 22, the vdev's
 * own event handler, the per-access-category transmit values, the flow
 * configuration and the MAC notify write; attach_done is set last.  Detach
 * undoes it in reverse, and the pdev's transmit context never keeps a
 * pointer to a vdev that is gone.
 *
 * Also here: parameters and flow configuration as the vdev keeps them, the
 * pdev's channel report to the host and the two-entry select.
 */
#include "wal/wal_vdev.h"
#include "platform/util/last_calls.h"
#include "wal/wal_vdev_testing.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "wal/wal_beacon.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_fils.h"
#include "wal/wal_group_key.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_stats.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"

#define WAL_VDEV_LOG_MODULE 5u
#define WAL_VDEV_LOG_ERR 1u
#define WAL_VDEV_LOG_INFO 3u
/* Receives the completion when the pdev has no owner thread ("WLAN BE"). */
#define WAL_VDEV_CONF_THREAD 2u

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
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    whalConfigProxyStaParams(pdev->whal, 0, enable, enable);
    /* A vdev without a non-transmitted BSS slot has nothing more to program:
     * the WHAL would only refuse slot 255. */
    const uint32_t ntx = vdev->non_trans_bss_id[pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0];
    if (ntx != WAL_VDEV_SLOT_NONE)
        whalConfigProxyStaParams(pdev->whal, ntx, enable, enable);
}

/* ---- parameters and flow configuration ------------------------------------------- */

/* The last calls of the parameter setters (wal_vdev_param.cpp and the
 * flow configuration below). */
static wal_vdev_param_call wal_vdev_param_ring[WAL_VDEV_PARAM_LOG];
static uint32_t wal_vdev_param_count;

void wal_vdev_param_note(wal_vdev *vdev, uint32_t id, uint32_t value)
{
    wal_vdev_param_ring[wal_vdev_param_count % WAL_VDEV_PARAM_LOG] = wal_vdev_param_call{vdev, id, value};
    wal_vdev_param_count++;
}

/* A flow nibble b3 b2 b1 b0 as the peers' bookkeeping keeps it: bit 0
 * takes b3, bit 1 b2, bit 2 b0, bit 3 b1. */
static uint8_t flow_nibble(uint32_t n)
{
    return (uint8_t)((n >> 3 & 1u) | (n >> 2 & 1u) << 1 | (n & 1u) << 2 | (n >> 1 & 1u) << 3);
}

/* The default flow word of a pdev that asks for flows (flow byte 1) while
 * the soc has none configured, and the soc bits it sets: configured, with
 * nibbles 2 and 3 enabled. */
#define WAL_VDEV_FLOW_DEFAULT 0xFFFF2184u
#define WAL_VDEV_FLOW_SOC_ON 0x7u

/* The soc's flow word says whether flows are configured (bit 0) and which
 * of nibbles 2 and 3 count (bits 1 and 2).  An unconfigured soc takes the
 * default word when the vdev's pdev asks for flows, and nothing otherwise
 * (the parameter path gives no pdev). */
void wal_vdev_flow_config(wal_pdev *pdev, wal_vdev *vdev, uint32_t flow_config)
{
    if (vdev == nullptr)
        return;
    wal_vdev_param_note(vdev, WAL_VDEV_PARAM_FLOW, flow_config);
    wal_soc *soc = wal_soc_get();
    uint32_t soc_word = soc != nullptr ? soc->flow_config : 0u;
    WLAN_LOG(WAL_VDEV_LOG_MODULE, WAL_VDEV_LOG_INFO, "flow_config: 0x%x 0x%x", flow_config, soc_word & 1u);
    if ((soc_word & 1u) == 0) {
        if (pdev == nullptr || pdev->flow_cfg_byte != 1 || soc == nullptr)
            return;
        flow_config = WAL_VDEV_FLOW_DEFAULT;
        soc_word = WAL_VDEV_FLOW_DEFAULT | WAL_VDEV_FLOW_SOC_ON;
        soc->flow_config = soc_word;
    }
    if (vdev->peer_bk != nullptr) {
        uint8_t *nb = vdev->peer_bk->flow_nibbles;
        nb[0] = (uint8_t)(flow_nibble(flow_config) | flow_nibble(flow_config >> 4) << 4);
        if (soc_word & 2u)
            nb[1] = (uint8_t)((nb[1] & 0xF0u) | flow_nibble(flow_config >> 8));
        if (soc_word & 4u)
            nb[1] = (uint8_t)((nb[1] & 0x0Fu) | flow_nibble(flow_config >> 12) << 4);
    }
    vdev->flow_config_hi = (uint16_t)(flow_config >> 16);
}

uint32_t wal_vdev_param_calls(wal_vdev_param_call *out, uint32_t max)
{
    return last_calls_copy(wal_vdev_param_ring, wal_vdev_param_count, out, max);
}

void wal_vdev_param_calls_clear(void)
{
    wal_vdev_param_count = 0;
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
    t->txcfg_param56 = 1618;
    t->txcfg_param46 = 0;
    t->txcfg_pair = 0x00010001u;
    t->txcfg_flags2 = 0;
}

/* The per-access-category values the pdev keeps for its vdevs. */
static void wal_vdev_txcfg_per_ac(wal_vdev *vdev, const wal_pdev *pdev)
{
    wal_vdev_txcfg *t = vdev->txcfg;
    for (uint32_t ac = 0; ac < 4; ac++) {
        t->ac_byte_a[ac] = pdev->ac_cfg_a[ac];
        t->ac_byte_b[ac] = pdev->ac_cfg_b[ac];
        t->ac_word[ac] = pdev->ac_cfg_word[ac];
    }
}

static void wal_vdev_bss_init(wal_vdev *vdev, const wal_pdev *pdev)
{
    wal_vdev_bss *b = vdev->bss;
    b->bss_flags[1] &= (uint16_t)~(1u << (19 - 16));
    if (pdev->bss_cap & (1u << 3)) {
        b->bss_flags[1] |= (uint16_t)(1u << (21 - 16));
        b->bss_param37 = pdev->bss_param37_limit;
    }
    /* The first wait object is marked for a station. */
    b->wait_obj[0] = vdev->vdev_type == WAL_VDEV_TYPE_STA ? 1u : 0u;
    b->wait_obj[1] = 0;
    wal_vdev_group_keys_attach(vdev);
}

/* Tells the MAC that a vdev came or went: the value, then the value with
 * the done bit. */
static void wal_vdev_hw_notify(const wal_vdev *vdev, const wal_pdev *pdev)
{
    if (!vdev->hw_notify_enable || pdev->whal == nullptr || pdev->whal->regs == 0)
        return;
    const uint32_t reg = (uint32_t)pdev->whal->regs + WAL_VDEV_HW_NOTIFY_OFS;
    hwio_write(reg, vdev->hw_notify_value);
    hwio_write(reg, vdev->hw_notify_value | WAL_VDEV_HW_NOTIFY_DONE);
}

static bool wal_vdev_slot_taken(wal_soc *soc, wal_pdev *pdev, uint32_t vdev_id)
{
    if (pdev->vdev_table[vdev_id] != nullptr)
        return true;
    return soc != nullptr && soc->vdev_table != nullptr && soc->vdev_table[vdev_id] != nullptr;
}

/* The record and its ten sub-records, zeroed; null with nothing kept when
 * any pool is empty. */
static wal_vdev *wal_vdev_take_records(wal_pdev *pdev)
{
    wal_vdev *vdev = pdev->vdev_pool ? (wal_vdev *)_pool_alloc(pdev->vdev_pool) : nullptr;
    if (vdev == nullptr)
        return nullptr;
    memset(vdev, 0, sizeof(*vdev));
    for (uint32_t i = 0; i < WAL_VDEV_NUM_SUBS; i++) {
        pool_mgr_pool *pool = wal_vdev_sub_pool(pdev, i);
        void *sub = pool ? _pool_alloc(pool) : nullptr;
        if (sub == nullptr) {
            wal_vdev_free_records(pdev, vdev);
            return nullptr;
        }
        memset(sub, 0, wal_vdev_subs[i].bytes);
        *wal_vdev_sub_slot(vdev, i) = sub;
    }
    return vdev;
}

static void wal_vdev_set_flags(wal_vdev *vdev, wal_pdev *pdev, uint32_t type, uint32_t subtype,
                               uint32_t defer_mac_addr_reg)
{
    if (defer_mac_addr_reg == 1)
        vdev->flags |= WAL_VDEV_FLAG_DEFER_MAC_ADDR_REG;
    if (type == WAL_VDEV_TYPE_AP || type == WAL_VDEV_TYPE_IBSS)
        vdev->flags |= WAL_VDEV_FLAG_BIT21;
    if (subtype == WAL_VDEV_SUBTYPE_6) {
        vdev->flags |= WAL_VDEV_FLAG_BIT21 | WAL_VDEV_FLAG_BIT25;
        vdev->flags &= ~WAL_VDEV_FLAG_BIT22;
        pdev->subtype6_marker = 1;
    } else if (subtype == WAL_VDEV_SUBTYPE_5) {
        vdev->flags |= WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT22;
        vdev->flags &= ~WAL_VDEV_FLAG_BIT21;
    } else if (subtype == WAL_VDEV_SUBTYPE_PROXY_STA) {
        vdev->flags |= WAL_VDEV_FLAG_PROXY_STA;
    }
}

/* The transmit, receive and rate state of the vdev and its peer bitmap. */
static void wal_vdev_path_inits(wal_vdev *vdev)
{
    plat_timer_init(&vdev->vdev_timer, wal_vdev_up_timer_fn, (uint32_t)(uintptr_t)vdev);
    vdev->evt_0x80000_sent = 0;
    vdev->tx_handle = wal_tx_vdev_attach(vdev);
    wal_vdev_peer_bitmap_alloc(vdev, wal_soc_peer_state_get()->max_sw_peer_id);
    wal_tx_vdev_pause_init(vdev);
    wal_tx_vdev_ba_init(vdev);
    wal_rx_vdev_init(vdev);
    __atomic_store_n(&vdev->ext_atomic, 0x1Fu, __ATOMIC_RELAXED);
    wal_tx_vdev_cc_init(vdev);
    wal_tx_vdev_tid_init(vdev);
    wal_rx_rate_vdev_init(vdev, 0);
}

uint32_t wal_vdev_attach_ex(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                            uint32_t vdev_id, uint32_t subtype, uint32_t defer_mac_addr_reg)
{
    if (out_vdev != nullptr)
        *out_vdev = nullptr;
    if (pdev == nullptr || out_vdev == nullptr || mac_addr == nullptr || pdev->vdev_table == nullptr)
        return WAL_VDEV_E_BADARG;
    wal_soc *soc = g_wal_soc;
    const uint32_t num_pdevs = soc != nullptr ? soc->num_pdevs : 1;
    if (vdev_id >= WAL_VDEV_ID_LIMIT || vdev_id >= pdev->max_vdevs || type > WAL_VDEV_TYPE_OTHER)
        return WAL_VDEV_E_BADARG;
    /* A group address in a station slot would take other stations' group
     * frames as the vdev's own. */
    if (mac_addr[0] & 1u)
        return WAL_VDEV_E_BADARG;
    if (wal_vdev_slot_taken(soc, pdev, vdev_id))
        return WAL_VDEV_E_BADARG;

    /* A half-built vdev is never handed out: the caller sees it only once
     * every record is in place. */
    wal_vdev *vdev = wal_vdev_take_records(pdev);
    if (vdev == nullptr)
        return WAL_VDEV_E_NORES;

    vdev->vdev_type = type;
    vdev->subtype = subtype;
    wal_vdev_txcfg_init(vdev, pdev->cfg_words[0]);
    vdev->chain_bytes[0] = (uint8_t)pdev->chainmask_default[0];
    vdev->chain_bytes[1] = (uint8_t)pdev->chainmask_default[0];
    vdev->ext_word3 = 3;
    vdev->ext_half[0] = vdev->ext_half[1] = vdev->ext_half[2] = 0xFFFF;
    wal_vdev_set_flags(vdev, pdev, type, subtype, defer_mac_addr_reg);

    wal_vdev_peer_list_init(vdev);
    vdev->handler_head = vdev->handler_tail = nullptr;
    vdev->peer_bk->delete_head = nullptr;
    vdev->peer_bk->delete_tail = &vdev->peer_bk->delete_head;
    kora_rmutex_init(&vdev->lock);
    kora_mutex_init(&vdev->tx_lock);

    vdev->vdev_id = vdev_id;
    wal_vdev_bcn_state_clear(vdev_id);
    wal_vdev_stats_attach_reset(vdev);
    for (uint32_t q = 0; q < 3; q++)
        vdev->txq_head[q] = vdev->txq_tail[q] = nullptr;
    vdev->sta_time->flags &= (uint8_t)~1u;
    vdev->sta_time->sta_bss_tstamp = 0;
    vdev->sta_time->time_at_sta_bss_tstamp = 0;
    memcpy(vdev->mac_addr, mac_addr, 6);
    for (uint32_t i = 0; i < WAL_VDEV_MAX_PDEVS; i++) {
        vdev->non_trans_bss_id[i] = WAL_VDEV_SLOT_NONE;
        vdev->alt_sta_id[i] = WAL_VDEV_SLOT_NONE;
    }

    wal_vdev_link_to_pdev(vdev, pdev);
    if (soc != nullptr && soc->vdev_table != nullptr)
        soc->vdev_table[vdev_id] = vdev;
    for (uint32_t i = 0; i < num_pdevs && i < WAL_VDEV_MAX_PDEVS; i++) {
        vdev->spoof_sta_id[i] = WAL_VDEV_SLOT_NONE;
        vdev->spoof_type[i] = 0;
    }
    if (vdev->flags & WAL_VDEV_FLAG_PROXY_STA) {
        wal_vdev_config_proxy_sta(vdev, 1);
        wal_pdev_obss_int_config(pdev, 9, 1);
    }

    wal_vdev_path_inits(vdev);

    vdev->flags |= WAL_VDEV_FLAG_ATTACHED;
    vdev->tx_ctx_ref = pdev->tx_ctx;
    wal_vdev_bss_init(vdev, pdev);
    vdev->sched->prot_default = 0xF0;
    vdev->sched->sched_flags |= 1u << 3;
    if (pdev->vdev_attach_hook != nullptr)
        pdev->vdev_attach_hook(pdev, vdev);

    wal_vdev_set_param(vdev, 22, 512);
    wal_vdev_register_event_handler(vdev, wal_vdev_event_handler, nullptr, 0x83000000u);

    if (type == WAL_VDEV_TYPE_STA) {
        plat_timer_init(&vdev->delay_wake_timer, wal_vdev_delay_wake_timer_fn, (uint32_t)(uintptr_t)vdev);
        vdev->delay_wake_word = 8;
        vdev->flags2 &= (uint8_t)~WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED;
    }
    wal_vdev_txcfg_per_ac(vdev, pdev);
    vdev->tx_word = 4;
    if (type == WAL_VDEV_TYPE_STA || type == WAL_VDEV_TYPE_IBSS) {
        memset(vdev->stats->rssi_hist, 0, sizeof(vdev->stats->rssi_hist));
        vdev->rssi_depth = 10;
    }
    wal_vdev_flow_config(pdev, vdev, soc != nullptr ? soc->flow_config : 0);
    wal_vdev_nontrans_slots_reset(pdev, vdev);
    vdev->sr->sr_flags |= 0xFu | (1u << 20) | (1u << 21) | (0xFu << 25);
    wal_vdev_hw_notify(vdev, pdev);
    sched_algo_vdev_init(vdev);
    wal_txbf_vdev_timers_init(vdev);
    (void)wal_tx_tcl_lce_config(soc);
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
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_VDEV_E_BADARG;
    wal_pdev *pdev = vdev->pdev;
    wal_vdev_unregister_event_handler(vdev, wal_vdev_event_handler, nullptr);
    /* The pdev's FILS timer goes with its vdev, for the next vdev of the id. */
    (void)wal_vdev_set_fils_period(vdev, 0);

    kora_rmutex_lock(&vdev->lock);
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA)
        wal_cce_super_rules_del_owner(vdev);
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
    /* Peer-event registrations still on the vdev (vdev-wide ones above all)
     * go back to the pdev's event-record pool. */
    wal_peer_vdev_events_release(vdev);

    /* Peers the vdev still lists are freed before anything they name goes. */
    wal_vdev_peer_list_flush(vdev);
    wal_txbf_vdev_teardown(vdev);
    wal_txbf_vdev_timers_deinit(vdev);
    wal_tx_vdev_teardown(vdev);
    wal_vdev_hw_notify(vdev, pdev);
    wal_tx_vdev_release(vdev);

    wal_soc *soc = g_wal_soc;
    if (soc != nullptr && soc->vdev_table != nullptr && soc->vdev_table[vdev->vdev_id] == vdev)
        soc->vdev_table[vdev->vdev_id] = nullptr;
    /* An alternate slot left behind would name a vdev that no longer exists. */
    wal_vdev_alt_staid_free(pdev, vdev);
    wal_vdev_unlink_from_pdev(vdev);
    wal_tx_vdev_queue_release(vdev);
    wal_vdev_peer_bitmap_free(vdev);
    wal_vdev **cur = wal_tx_cur_vdev_ref(pdev);
    if (cur != nullptr && *cur == vdev)
        *cur = nullptr;
    /* The delete's acknowledgement on the timer's own thread took it off;
     * a timer still listed there is a fault of the delete's order. */
    if (!wal_vdev_delay_wake_disarm(vdev))
        cmnos_error_trace_record();
    cmnos_timer_disarm(&vdev->vdev_timer);
    wal_vdev_sr_prohibit_release(vdev);
    kora_mutex_destroy(&vdev->tx_lock);
    kora_mutex_destroy(&vdev->lock);
    kora_mutex_destroy(&vdev->peer_list_lock);
    vdev->attach_done = 0;
    vdev->flags &= ~WAL_VDEV_FLAG_ATTACHED;
    wal_vdev_group_keys_detach(vdev);
    wal_vdev_free_records(pdev, vdev);
    return WAL_VDEV_OK;
}

/* ---- channel report and entry select -------------------------------------------- */

/* The report table of each pdev (by MAC id), filled at run time. */
static uint32_t wal_vdev_chan_rpt_tbl[WAL_VDEV_MAX_PDEVS][WAL_VDEV_CHAN_RPT_VALUES];

uint32_t wal_vdev_chan_rpt_value_set(wal_pdev *pdev, uint32_t idx, uint32_t value)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_VDEV_MAX_PDEVS || idx >= WAL_VDEV_CHAN_RPT_VALUES)
        return WAL_VDEV_E_BADARG;
    wal_vdev_chan_rpt_tbl[pdev->mac_id][idx] = value;
    return WAL_VDEV_OK;
}

static void wal_vdev_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t wal_vdev_chan_rpt_fill(wal_pdev *pdev, uint32_t chan_width, uint8_t *buf, uint32_t buf_bytes)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_VDEV_MAX_PDEVS || buf == nullptr ||
        buf_bytes < WAL_VDEV_CHAN_RPT_BYTES)
        return 0;
    static_assert(4 * (3 + WAL_VDEV_CHAN_RPT_VALUES + 2) == WAL_VDEV_CHAN_RPT_BYTES, "report words fill 64 bytes");
    uint8_t *p = buf;
    wal_vdev_put32(p, WAL_VDEV_CHAN_RPT_TLV);
    wal_vdev_put32(p + 4, pdev->mac_id + 1);
    wal_vdev_put32(p + 8, chan_width);
    p += 12;
    for (uint32_t i = 0; i < WAL_VDEV_CHAN_RPT_VALUES; i++, p += 4)
        wal_vdev_put32(p, wal_vdev_chan_rpt_tbl[pdev->mac_id][i]);
    wal_vdev_put32(p, pdev->chainmask_default[0] & 3u);
    wal_vdev_put32(p + 4, pdev->rx_chainmask & 3u);
    return WAL_VDEV_CHAN_RPT_BYTES;
}

uint32_t wal_vdev_entry_select(const wal_vdev_entry_pair *rec)
{
    if (rec == nullptr)
        return 0;
    return rec->entry[rec->selector != 0 ? 1 : 0];
}

/* ---- delete all peers: the vdev's state and its confirmation -------------------------- */

/* The state is written by four threads: the confirmation mask, pending and
 * the markers change only atomically; the vdev lock is not taken. */

static wal_vdev_del_all_tid_rec wal_vdev_del_all_tid_recs[WAL_VDEV_ID_LIMIT];

wal_vdev_del_all_tid_rec *wal_vdev_del_all_tid_rec_get(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WAL_VDEV_ID_LIMIT)
        return nullptr;
    return &wal_vdev_del_all_tid_recs[vdev->vdev_id];
}

void wal_vdev_delete_all_peer_state_reset(wal_vdev *vdev, uint32_t start)
{
    wal_vdev_del_all_tid_rec *r = wal_vdev_del_all_tid_rec_get(vdev);
    wal_vdev_peer_bk *bk = vdev != nullptr ? vdev->peer_bk : nullptr;
    if (r == nullptr || bk == nullptr)
        return;
    if (start == 0) {
        __atomic_fetch_and(&bk->flags, (uint8_t)~WAL_VDEV_DEL_ALL_IN_PROGRESS, __ATOMIC_SEQ_CST);
        r->local_frames = 0;
        return;
    }
    __atomic_fetch_or(&bk->flags, (uint8_t)WAL_VDEV_DEL_ALL_IN_PROGRESS, __ATOMIC_SEQ_CST);
    __atomic_store_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_TID_RELEASE], 0u, __ATOMIC_SEQ_CST);
    /* The dummy frames of an earlier delete-all came back: this one's
     * pair starts again. */
    __atomic_store_n(&bk->delete_all_words[WAL_VDEV_DEL_ALL_W_STATE], 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&r->confirm_mask, 0u, __ATOMIC_SEQ_CST);
    r->tid_freed = r->done = r->expected = r->expected_other = r->batch_wait = 0;
    r->marker = 0;
    for (uint32_t &c : r->dbg)
        __atomic_store_n(&c, 0u, __ATOMIC_SEQ_CST);
    for (uint32_t &m : r->progress)
        __atomic_store_n(&m, WAL_VDEV_DEL_ALL_MARK_START, __ATOMIC_SEQ_CST);
    r->local_frames = 0;
}

static bool wal_vdev_del_all_conf_full(const wal_vdev *vdev, uint32_t mask)
{
    uint32_t need =
        1u << WAL_VDEV_DEL_ALL_CONF_RX | 1u << WAL_VDEV_DEL_ALL_CONF_SCHED | 1u << WAL_VDEV_DEL_ALL_CONF_LFRAME;
    if (vdev->vdev_type != WAL_VDEV_TYPE_MONITOR)
        need |= 1u << WAL_VDEV_DEL_ALL_CONF_TID;
    return (mask & need) == need;
}

void wal_vdev_free_event_confirmation(wal_vdev *vdev, uint32_t flag)
{
    wal_vdev_del_all_tid_rec *r = wal_vdev_del_all_tid_rec_get(vdev);
    if (r == nullptr)
        return;
    uint32_t mask = __atomic_load_n(&r->confirm_mask, __ATOMIC_SEQ_CST);
    if (flag < 31) {
        const uint32_t bit = 1u << flag;
        const uint32_t old = __atomic_fetch_or(&r->confirm_mask, bit, __ATOMIC_SEQ_CST);
        /* Only the caller that sets the bit goes on: a completion is sent
         * once, by the setter of the last bit needed. */
        if (old & bit)
            return;
        mask = old | bit;
    }
    WLAN_LOG(WAL_VDEV_LOG_MODULE,
             WAL_VDEV_LOG_INFO,
             "delete_all_peer wal_vdev_free_event_confirmation: vdev_id=%d, flag = %d, vdev_flag_mask = %x\n",
             vdev->vdev_id,
             flag,
             mask);
    WLAN_LOG(WAL_VDEV_LOG_MODULE,
             WAL_VDEV_LOG_INFO,
             "delete_all_peer wal_vdev_free_event_confirmation: vdev_id=%d, dbg_rt_del_all_peer_num=%d, "
             "dbg_be_del_all_peer_num=%d, dbg_tx_de_del_all_peer_num=%d, dbg_sched_del_all_peer_num=%d, "
             "dbg_tqm_del_all_peer_num=%d, dbg_conf_del_all_peer_num = %d\n",
             vdev->vdev_id,
             r->dbg[WAL_VDEV_DEL_ALL_DBG_RT],
             r->dbg[WAL_VDEV_DEL_ALL_DBG_BE],
             r->dbg[WAL_VDEV_DEL_ALL_DBG_TX_DE],
             r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED],
             r->dbg[WAL_VDEV_DEL_ALL_DBG_TQM],
             r->dbg[WAL_VDEV_DEL_ALL_DBG_CONF]);
    /* A flag of 31 or more sets nothing: it only re-checks the mask, and a
     * full mask was already answered by the setter of its last bit. */
    if (flag >= 31 || !wal_vdev_del_all_conf_full(vdev, mask))
        return;
    const wal_pdev *pdev = vdev->pdev;
    const uint32_t thread = pdev != nullptr && pdev->owner != nullptr ? pdev->owner->thread_id : WAL_VDEV_CONF_THREAD;
    /* Logged first: a post to the calling thread runs its handler at once. */
    WLAN_LOG(WAL_VDEV_LOG_MODULE,
             WAL_VDEV_LOG_INFO,
             "delete_all_peer wal_vdev_free_event_confirmation DEL_ALL_PEER_DEL_CONF: vdev_id=%d, thread_id = %d, "
             "msg_id = %d\n",
             vdev->vdev_id,
             thread,
             WAL_VDEV_DEL_ALL_PEER_CONF_MSG);
    wal_vdev_msg_send(thread, WAL_VDEV_DEL_ALL_PEER_CONF_MSG, vdev);
}

void wal_vdev_msg_send(uint32_t thread_id, uint32_t msg_id, wal_vdev *vdev)
{
    cmnos_thread_blk *thread = cmnos_thread_get_by_id(thread_id);
    if (thread != nullptr)
        cmnos_thread_msg_send(thread, msg_id, 0, (uint64_t)(uintptr_t)vdev, 0, 0);
}

static uint32_t wal_vdev_tid18_triggers[WAL_VDEV_ID_LIMIT];

void wal_vdev_trigger_bss_tid18(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr || vdev->vdev_id >= WAL_VDEV_ID_LIMIT)
        return;
    wal_vdev_tid18_triggers[vdev->vdev_id]++;
}

uint32_t wal_vdev_tid18_trigger_count(uint32_t vdev_id)
{
    return vdev_id < WAL_VDEV_ID_LIMIT ? wal_vdev_tid18_triggers[vdev_id] : 0;
}

void wal_vdev_tid18_trigger_reset(void)
{
    for (uint32_t &c : wal_vdev_tid18_triggers)
        c = 0;
}

static uint32_t g_wal_vdev_special_flushes;

uint32_t wal_vdev_flush_special_tids(wal_pdev *pdev, wal_vdev *vdev)
{
    (void)pdev;
    if (vdev != nullptr)
        __atomic_fetch_add(&g_wal_vdev_special_flushes, 1u, __ATOMIC_SEQ_CST);
    return 0;
}

uint32_t wal_vdev_flush_special_tids_count(void) { return g_wal_vdev_special_flushes; }
