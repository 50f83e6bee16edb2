/*
 * WDS, MEC and monitor-direct entries of the address search table.
 *
 * Beside its peers' own entries the primary table holds:
 *  - WDS entries: a station address behind a four-address peer (the next
 *    hop), pointing at the next hop's hardware peer record.  The host adds,
 *    moves and removes them (its WMI peer commands, on "WLAN RT0"), the
 *    MAC reports source addresses through the AST event ring (drained on
 *    "WLAN RT0"), and the pdev's ageing timer on "WLAN RT0" frees those
 *    not hit between two passes.
 *  - MEC entries: source addresses this access point sent, so that a
 *    multicast frame a repeater echoes back is recognised; requests come
 *    from the transmit-descriptor path and partner links on "WLAN_TX_DE",
 *    and the soc's MEC timer ages them.
 *  - monitor-direct entries: a monitored station routed to the vdev's BSS
 *    peer.
 * Entries of a multi-link peer are kept in step with the partner links in
 * wal_ast_mlo.cpp.
 *
 * Every entry change is made under the handle's lock; messages to the host
 * and to partner links go out after it is released.  Everything here is
 * reached by outside input (the host, the ring the MAC writes, partner
 * messages): an unknown address, a peer id without a peer, a peer being
 * deleted or an index past the table is refused with a status and a log
 * line, never asserted.
 */
#include <cstring>

#include "chips/int/regs.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_internal.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"

#define WDS_LOG_MODULE 5u
#define WDS_LOG_ERR 1u
#define WDS_LOG_INFO 3u

/* Memory the MAC writes the event ring into. */
#define WDS_DMA_ARENA 0u
/* The MEC flush bit of the address-search block. */
#define WDS_REG_MEC_CTRL RXDMA_CMD_W1
#define WDS_MEC_FLUSH_BIT (1u << 19)
/* The WMI event pools of event 0x6009: the first, then the second. */
#define WDS_EVT_POOL 3u
#define WDS_EVT_POOL2 2u
/* Sub-type of the access-point vdev that takes a monitor-direct entry back. */
#define WDS_MON_VDEV_SUBTYPE 7u

namespace {

const wal_ast_wds_settings k_default_settings = {200000000ull, 0, {1, 1}};
wal_ast_wds_settings g_settings = k_default_settings;
wal_ast_wds_stats g_stats;

cmnos_timer g_mec_timer;
bool g_mec_timer_set;
bool g_mec_running;
/* The thread block the timer is armed on: only that thread changes it. */
cmnos_thread_blk *g_mec_timer_blk;

/* The last MAC and index a monitor-direct removal searched (dumps). */
uint32_t g_mon_dbg_mac[2];
uint32_t g_mon_dbg_index;

inline void barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

wal_ast_handle *onchip() { return g_wal_soc != nullptr ? g_wal_soc->ast_onchip : nullptr; }

uint32_t thread_id() { return cmnos_thread_get_current_id(); }

bool unmap_wanted() { return ((wal_soc_get()->htt_peer_fmt_ver >> 4) & 0xFu) != 0; }

/* The peer of a MAC's entry (for a WDS entry its next hop), or null. */
wal_peer *peer_of_mac(wal_pdev *pdev, const uint8_t mac[6])
{
    wal_peer *p = nullptr;
    uint32_t f = 0;
    wal_ast_lookup_mac(pdev, mac, &p, &f);
    return p;
}

qcache_peer *qpeer_of(const wal_peer *p) { return p != nullptr ? _wal_get_qcache_peer(p->sw_peer_id) : nullptr; }

wal_ml_peer *ml_of(const qcache_peer *q)
{
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
}

bool vdev_is_ml(const wal_vdev *v) { return v != nullptr && (v->de.type_word & WAL_VDEV_DE_T_ML) != 0; }

/* The MAC of a peer's own entry. */
bool peer_mac(const wal_peer *p, uint8_t mac[6])
{
    return p != nullptr && wal_peer_copy_mac_addr(p->pdev, p->ast_index, mac) == 0;
}

/* Peer parameter 25 for a next hop that gains a WDS address: on an access
 * point only for a peer that is neither type 1 nor the vdev's own, with
 * ap_extra beside it (160 for an add, 0 for a move); on any other vdev with
 * the vdev type. */
void next_hop_param(wal_peer *nh, uint32_t ap_extra)
{
    const qcache_peer *q = qpeer_of(nh);
    if (q == nullptr)
        return;
    const bool ap = nh->vdev != nullptr && nh->vdev->vdev_type == WAL_VDEV_TYPE_AP;
    if (ap && (q->type_flags & (QPEER_T_TYPE1 | QPEER_T_SELF)) != 0)
        return;
    const uint32_t extra = ap ? ap_extra : (nh->vdev != nullptr ? nh->vdev->vdev_type : 0u);
    wal_peer_set_param_active(nh, WAL_AST_PP_WDS_NEXT_HOP, 1, extra);
}

void wds_addr_event(const uint8_t nh_mac[6], const uint8_t sta_mac[6])
{
    wmi_evt_buf *e = wmi_event_alloc(WDS_EVT_POOL, WAL_AST_WDS_ADDR_EVT_BYTES);
    if (e == nullptr)
        e = wmi_event_alloc(WDS_EVT_POOL2, WAL_AST_WDS_ADDR_EVT_BYTES);
    if (e == nullptr) {
        g_stats.wds_evt_no_buf++;
        return;
    }
    memset(e->payload, 0, WAL_AST_WDS_ADDR_EVT_BYTES);
    wmi_le32_put(e->payload, WAL_AST_WDS_ADDR_EVT_HDR);
    wmi_le32_put(e->payload + 4, 1);
    wmi_le32_put(e->payload + 8, wal_ast_mac_lo(nh_mac));
    wmi_le32_put(e->payload + 12, wal_ast_mac_hi(nh_mac));
    wmi_le32_put(e->payload + 16, wal_ast_mac_lo(sta_mac));
    wmi_le32_put(e->payload + 20, wal_ast_mac_hi(sta_mac));
    wmi_event_send(e, WAL_AST_WDS_ADDR_EVENTID, WAL_AST_WDS_ADDR_EVT_BYTES);
}

/* Clears a monitor-direct entry's fields and validity (lock held). */
void mon_entry_clear(wal_ast_handle *h, uint16_t i)
{
    wal_ast_entry *e = &h->entries[i];
    wal_ast_bit_clr(h->ast_entry_valid_bmap, i);
    e->w[1] = e->w[1] & ~WAL_AST_W1_ENABLED;
    e->w[3] = 0;
    e->w[4] = e->w[4] & ~WAL_AST_W4_ADDR_HI_MASK;
    e->w[10] = e->w[10] & ~WAL_AST_W10_MON_DIRECT;
    e->w[11] = e->w[11] & 0x00FFFFFFu;
    wal_ast_probe_recompute_locked(h);
}

/* The sw_peer_key an entry points at, or fallback (no entry, or one that
 * points at nothing). */
void *entry_key_or(const wal_ast_entry *e, void *fallback)
{
    void *key = e != nullptr ? wal_ast_entry_key_of(e) : nullptr;
    return key != nullptr ? key : fallback;
}

bool is_wds(const wal_ast_entry *e) { return (e->w[1] & WAL_AST_W1_WDS) != 0; }
bool is_mon(const wal_ast_entry *e) { return (e->w[10] & WAL_AST_W10_MON_DIRECT) != 0; }

wal_vdev *mon_vdev_of(wal_pdev *pdev)
{
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next)
        if (v->vdev_type == WAL_VDEV_TYPE_AP && v->subtype == WDS_MON_VDEV_SUBTYPE)
            return v;
    return nullptr;
}

/* The BSS peer a monitor-direct entry points at: the vdev's, of type 1. */
wal_peer *mon_bss_peer(const wal_vdev *v)
{
    wal_peer *b = v != nullptr ? v->bss_peer : nullptr;
    const qcache_peer *q = qpeer_of(b);
    return q != nullptr && (q->type_flags & QPEER_T_TYPE1) ? b : nullptr;
}

void mac_of_req(const wal_ast_mec_req *r, uint8_t mac[6])
{
    mac[0] = (uint8_t)(r->mac_hi >> 8);
    mac[1] = (uint8_t)r->mac_hi;
    mac[2] = (uint8_t)(r->mac_lo >> 24);
    mac[3] = (uint8_t)(r->mac_lo >> 16);
    mac[4] = (uint8_t)(r->mac_lo >> 8);
    mac[5] = (uint8_t)r->mac_lo;
}

void mec_timer_start()
{
    if (!g_mec_timer_set)
        wal_ast_mec_timer_setup();
    /* The timer runs on the thread that arms it (a thread without a
     * timer list only marks it running). */
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    const bool here = blk != nullptr && cmnos_thread_has_timers(blk);
    if (here && g_mec_timer_blk == blk && cmnos_timer_is_armed(&g_mec_timer))
        (void)cmnos_timer_disarm_on(blk, &g_mec_timer);
    if (here && (g_mec_timer_blk == nullptr || g_mec_timer_blk == blk || !cmnos_timer_is_armed(&g_mec_timer))) {
        cmnos_timer_arm_on(blk, &g_mec_timer, (uint64_t)g_settings.mec_age_period_ms * 1000u, 1);
        g_mec_timer_blk = blk;
    }
    g_mec_running = true;
    g_stats.mec_timer_starts++;
}

void mec_timer_stop()
{
    if (!g_mec_running)
        return;
    /* Another thread leaves the timer to its own thread: its next expiry
     * finds no entry and stops it there. */
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (blk != nullptr && blk == g_mec_timer_blk && cmnos_timer_is_armed(&g_mec_timer)) {
        (void)cmnos_timer_disarm_on(blk, &g_mec_timer);
        g_mec_timer_blk = nullptr;
    }
    g_mec_running = false;
    g_stats.mec_timer_stops++;
}

void mec_mark_active(wal_ast_handle *h, uint16_t i)
{
    kora_mutex_lock(&h->lock);
    wal_ast_bit_set(h->mec_active_bmap, i);
    kora_mutex_unlock(&h->lock);
    WLAN_LOG(WDS_LOG_MODULE, WDS_LOG_INFO, "MEC - UPDATE MEC ENTRY  ast_index : %d  is_active : %d ", i, 1u);
}

}  // namespace

/* ---- settings and counters ----------------------------------------------------------- */

wal_ast_wds_settings *wal_ast_wds_settings_get(void) { return &g_settings; }

wal_ast_wds_stats *wal_ast_wds_stats_get(void) { return &g_stats; }

void wal_ast_wds_reset(void)
{
    g_settings = k_default_settings;
    memset(&g_stats, 0, sizeof(g_stats));
    g_mec_running = false;
    g_mec_timer_set = false;
    g_mec_timer_blk = nullptr;
}

bool wal_ast_wds_bit(const wal_pdev *pdev, uint16_t index)
{
    const wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    return b != nullptr && pdev->ast != nullptr && index < pdev->ast->num_ast_entries && wal_ast_bit_get(b->wds, index);
}

bool wal_ast_hit_bit(const wal_pdev *pdev, uint16_t index)
{
    const wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    return b != nullptr && pdev->ast != nullptr && index < pdev->ast->num_ast_entries && wal_ast_bit_get(b->hit, index);
}

bool wal_ast_no_age_bit(const wal_pdev *pdev, uint16_t index)
{
    const wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    return b != nullptr && pdev->ast != nullptr && index < pdev->ast->num_ast_entries &&
           wal_ast_bit_get(b->no_age, index);
}

/* ---- WDS entries ----------------------------------------------------------------------- */

uint32_t wal_ast_add_wds_entry(wal_pdev *pdev, const uint8_t peer_mac[6], const uint8_t sta_mac[6], uint32_t host_flag)
{
    if (pdev == nullptr || pdev->ast == nullptr || peer_mac == nullptr || sta_mac == nullptr)
        return WAL_AST_EINVAL;
    wal_ast_handle *h = pdev->ast;
    const uint32_t slo = wal_ast_mac_lo(sta_mac), shi = wal_ast_mac_hi(sta_mac);
    const uint32_t plo = wal_ast_mac_lo(peer_mac), phi = wal_ast_mac_hi(peer_mac);
    wal_peer *nh = peer_of_mac(pdev, peer_mac);
    if (nh == nullptr) {
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_ERR,
                 "WAL_DBGID_AST_ADD_WDS_ENTRY NO PEER Threadid 0x%x 0x%x 0x%x 0x%x peermac:0x%x 0x%x 0x%x pdev_id:%d",
                 thread_id(),
                 slo,
                 shi,
                 host_flag,
                 plo,
                 phi,
                 0u,
                 pdev->mac_id);
        return WAL_AST_ENOPEER;
    }
    const uint16_t found = wal_ast_find_index(pdev, sta_mac);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_ADD_WDS_ENTRY  Threadid 0x%x search_sw_peer_key astidx 0x%x 0x%x 0x%x peermac:0x%x 0x%x ",
             thread_id(),
             found,
             slo,
             shi,
             plo,
             phi);
    uint32_t flags = WAL_AST_WDS_ALLOC_FLAGS;
    if (found != WAL_AST_INDEX_NONE) {
        if (h->entries == nullptr)
            return WAL_AST_EINVAL;
        const wal_ast_entry *e = &h->entries[found];
        if (onchip() == nullptr && is_mon(e) && !is_wds(e)) {
            (void)wal_ast_del_monitor_direct_entry(nh->vdev, sta_mac);
            flags = WAL_AST_WDS_MON_ALLOC_FLAGS;
        } else {
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_ERR,
                     "WAL_DBGID_AST_ADD_WDS_ENTRY EEXIST Threadid 0x%x 0x%x 0x%x 0x%x peermac:0x%x 0x%x 0x%x",
                     thread_id(),
                     found,
                     slo,
                     shi,
                     plo,
                     phi,
                     host_flag);
            return WAL_AST_EEXIST;
        }
    }
    void *key = entry_key_or(wal_ast_peer_entry(nh), nh->sw_peer_key);
    next_hop_param(nh, WAL_AST_PP_WDS_ADD_EXTRA);
    const uint32_t four = nh->vdev != nullptr && nh->vdev->four_addr ? 1u : 0u;
    const uint32_t aflags = flags | four << WAL_AST_WDS_4ADDR_SHIFT | WAL_AST_WDS_FIXED_FLAGS;
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t st = wal_ast_alloc_entry(pdev, sta_mac, key, &idx, nh->sw_peer_id, aflags);
    const qcache_peer *q = qpeer_of(nh);
    if (st == WAL_AST_OK && ml_of(q) != nullptr)
        wal_ast_wds_entry_ml_update(pdev, idx, nh);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_ADD_WDS_ENTRY Threadid 0x%x 0x%x 0x%x 0x%x peermac:0x%x 0x%x Retval = 0x%x",
             thread_id(),
             idx,
             slo,
             shi,
             plo,
             phi,
             st);
    if (st != WAL_AST_OK || idx == WAL_AST_INDEX_NONE)
        return WAL_AST_EINVAL;
    wal_ast_peer_map_send(nh, sta_mac, 1, idx);
    if (vdev_is_ml(nh->vdev) && ml_of(q) == nullptr && h->entry_state != nullptr) {
        kora_mutex_lock(&h->lock);
        h->entry_state[idx] |= WAL_AST_STATE_ANNOUNCED;
        kora_mutex_unlock(&h->lock);
        wal_ast_ml_entry_announce(pdev, idx, WAL_AST_ML_OP_ADD, aflags);
    }
    wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    if (b != nullptr) {
        kora_mutex_lock(&h->lock);
        wal_ast_bit_set(b->no_age, idx);
        kora_mutex_unlock(&h->lock);
    }
    if (host_flag)
        wds_addr_event(peer_mac, sta_mac);
    return WAL_AST_OK;
}

void wal_ast_update_wds_entry(wal_pdev *pdev, const uint8_t peer_mac[6], const uint8_t sta_mac[6], uint32_t flags)
{
    static const uint8_t zero[6] = {};
    if (pdev == nullptr || pdev->ast == nullptr || peer_mac == nullptr || sta_mac == nullptr ||
        memcmp(peer_mac, zero, 6) == 0 || memcmp(sta_mac, zero, 6) == 0)
        return;
    wal_ast_handle *h = pdev->ast;
    const uint32_t slo = wal_ast_mac_lo(sta_mac), plo = wal_ast_mac_lo(peer_mac);
    wal_peer *nh = peer_of_mac(pdev, peer_mac);
    if (nh == nullptr) {
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_ERR,
                 "WAL_DBGID_AST_UPDATE_WDS_ENTRY FAILED due to dest mac search failed 0x%x 0x%x pdev_id:%d",
                 plo,
                 wal_ast_mac_hi(peer_mac),
                 pdev->mac_id);
        return;
    }
    wal_peer *cur = peer_of_mac(pdev, sta_mac);
    if (cur == nullptr) {
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_ERR,
                 "WAL_DBGID_AST_UPDATE_WDS_ENTRY FAILED due to peer mac search failed 0x%x 0x%x pdev_id:%d",
                 slo,
                 wal_ast_mac_hi(sta_mac),
                 pdev->mac_id);
        return;
    }
    const uint16_t idx = wal_ast_find_index(pdev, sta_mac);
    if (idx == WAL_AST_INDEX_NONE || h->entries == nullptr)
        return;
    wal_ast_entry *e = &h->entries[idx];
    if ((nh->vdev == nullptr || nh->vdev->vdev_type != WAL_VDEV_TYPE_AP) && is_wds(e)) {
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_INFO,
                 "WAL_DBGID_AST_UPDATE_WDS_ENTRY : Delete AST entry of sw_peer_id 0x%x",
                 (uint32_t)e->w[8]);
        wal_ast_free_wds_entry(pdev, sta_mac);
        return;
    }
    if (!is_wds(e)) {
        WLAN_LOG(
            WDS_LOG_MODULE,
            WDS_LOG_INFO,
            "WAL_DBGID_AST_UPDATE_WDS_ENTRY des_mac is not next_hop Threadid 0x%x  0x%x destmac:0x%x peermac:0x%x 0x%x",
            thread_id(),
            idx,
            slo,
            plo,
            flags);
        if (is_mon(e)) {
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_INFO,
                     "WAL_DBGID_AST_UPDATE_WDS_ENTRY des_mac is monitor_sta threadid 0x%x 0x%x destmac:0x%x "
                     "peermac:0x%x 0x%x",
                     thread_id(),
                     idx,
                     slo,
                     plo,
                     flags);
            return;
        }
        /* The host or the event ring asks this: an entry that must not
         * age is refused, not asserted. */
        if (wal_ast_no_age_bit(pdev, idx)) {
            g_stats.move_refused++;
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_ERR,
                     "WAL_DBGID_AST_UPDATE_WDS_ENTRY refused: entry 0x%x is excluded from ageing",
                     idx);
            return;
        }
        wal_peer_notify_event(cur, nullptr, WAL_AST_PEER_EVT_ADDR_MOVED);
        return;
    }
    const qcache_peer *q = qpeer_of(nh);
    if (q != nullptr && !(q->type_flags & WAL_AST_QPEER_T_WDS_KEEP))
        next_hop_param(nh, 0);
    const wal_ast_entry *own = wal_ast_peer_entry(nh);
    kora_mutex_lock(&h->lock);
    if (own != nullptr) {
        e->w[3] = own->w[3];
        e->w[4] = (e->w[4] & ~WAL_AST_W4_ADDR_HI_MASK) | (own->w[4] & WAL_AST_W4_ADDR_HI_MASK);
    }
    const uint32_t id_bits = WAL_AST_W8_PEER_ID_MASK | WAL_AST_W8_ML_ID;
    const uint32_t nh_id = own != nullptr ? own->w[8] & id_bits : nh->sw_peer_id & id_bits;
    e->w[8] = (e->w[8] & ~id_bits) | nh_id;
    barrier();
    wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    if (b != nullptr)
        wal_ast_bit_set(b->hit, idx);
    const bool no_age = b != nullptr && wal_ast_bit_get(b->no_age, idx);
    kora_mutex_unlock(&h->lock);
    wal_ast_entry_sync_all(nh, idx);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_UPDATE_WDS_ENTRY Threadid 0x%x 0x%x destmac:0x%x peermac:0x%x 0x%x",
             thread_id(),
             idx,
             slo,
             plo,
             flags);
    if (no_age)
        return;
    if (unmap_wanted())
        wal_ast_peer_unmap_send(cur, sta_mac, 1, 0);
    wal_ast_peer_map_send(nh, sta_mac, 1, idx);
}

void wal_ast_free_wds_entry(wal_pdev *pdev, const uint8_t sta_mac[6])
{
    if (pdev == nullptr || pdev->ast == nullptr || sta_mac == nullptr || pdev->ast->wds_count == 0)
        return;
    wal_ast_handle *h = pdev->ast;
    wal_peer *peer = peer_of_mac(pdev, sta_mac);
    if (peer == nullptr)
        return;
    const uint16_t idx = wal_ast_find_index(pdev, sta_mac);
    if (idx == WAL_AST_INDEX_NONE || h->entries == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_ast_entry *e = &h->entries[idx];
    if (is_wds(e)) {
        const bool readd = onchip() == nullptr && is_mon(e);
        wal_ast_del_wds_entry(pdev, idx);
        wal_ast_entry_sync_all(peer, idx);
        if (unmap_wanted())
            wal_ast_peer_unmap_send(peer, sta_mac, 1, 0);
        if (readd) {
            e->w[10] = e->w[10] & ~WAL_AST_W10_MON_DIRECT;
            wal_vdev *v = mon_vdev_of(pdev);
            if (v != nullptr)
                (void)wal_ast_add_monitor_direct_entry(v, sta_mac);
        }
        return;
    }
    if (is_mon(e)) {
        if (onchip() == nullptr)
            return;
        kora_mutex_lock(&h->lock);
        mon_entry_clear(h, idx);
        kora_mutex_unlock(&h->lock);
        wal_ast_entry_sync_all(peer, idx);
        if (unmap_wanted())
            wal_ast_peer_unmap_send(peer, sta_mac, 1, 0);
        return;
    }
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_FREE_WDS_ENTRY des_mac is not next_hop or monitor direct Threadid 0x%x 0x%x 0x%x",
             thread_id(),
             wal_ast_mac_lo(sta_mac),
             wal_ast_mac_hi(sta_mac));
}

void wal_ast_del_wds_entry(wal_pdev *pdev, uint16_t index)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || index == WAL_AST_INDEX_NONE || index >= h->num_ast_entries)
        return;
    wal_ast_entry *e = &h->entries[index];
    const wal_peer *owner = wal_sw_peer_key_owner(wal_ast_entry_key_of(e));
    if (owner != nullptr && ml_of(qpeer_of(owner)) == nullptr && vdev_is_ml(owner->vdev) && h->entry_state != nullptr &&
        (h->entry_state[index] & WAL_AST_STATE_ANNOUNCED)) {
        wal_ast_ml_entry_announce(pdev, index, WAL_AST_ML_OP_DEL, 0);
        h->entry_state[index] &= (uint8_t)~WAL_AST_STATE_ANNOUNCED;
    }
    kora_mutex_lock(&h->lock);
    if (!wal_ast_bit_get(h->ast_entry_valid_bmap, index)) {
        kora_mutex_unlock(&h->lock);
        return;
    }
    const uint32_t valid = (e->w[1] & WAL_AST_W1_ENABLED) ? 1u : 0u;
    if (h->wds_count > 0)
        h->wds_count--;
    e->w[1] = e->w[1] & ~WAL_AST_W1_ENABLED;
    wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    if (b != nullptr) {
        wal_ast_bit_clr(b->wds, index);
        wal_ast_bit_clr(b->hit, index);
        wal_ast_bit_clr(b->no_age, index);
    }
    wal_ast_bit_clr(h->ast_entry_valid_bmap, index);
    e->w[8] = e->w[8] & ~WAL_AST_W8_FLAG10;
    e->w[1] = e->w[1] & ~WAL_AST_W1_WDS;
    if (h->probe_len[index] == h->longest_probe)
        wal_ast_probe_recompute_locked(h);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_DEL_WDS_ENTRY  Threaid 0x%x 0x%x 0x%x 0x%x valid 0x%x",
             thread_id(),
             index,
             (uint32_t)e->w[0],
             (uint32_t)e->w[1] & WAL_AST_W1_MAC45_MASK,
             valid);
    kora_mutex_unlock(&h->lock);
}

uint32_t wal_ast_del_peer_wds_entries(wal_pdev *pdev, wal_peer *peer)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || h->wds_count == 0 || peer == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        const wal_ast_entry *e = &h->entries[i];
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i) || !is_wds(e))
            continue;
        if (h->entry_state != nullptr && (h->entry_state[i] & WAL_AST_STATE_PARTNER))
            continue;
        if (wal_sw_peer_key_owner(wal_ast_entry_key_of(e)) != peer)
            continue;
        wal_ast_del_wds_entry(pdev, (uint16_t)i);
        wal_ast_entry_sync_all(peer, (uint16_t)i);
        n++;
    }
    return n;
}

void wal_ast_wds_entry_ml_update(wal_pdev *pdev, uint16_t index, wal_peer *peer)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    const wal_ml_peer *ml = ml_of(qpeer_of(peer));
    if (h == nullptr || h->entries == nullptr || ml == nullptr || index >= h->num_ast_entries)
        return;
    const uint32_t chip = (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
    const uint32_t want = chip << WAL_AST_W8_CHIP_SHIFT | (pdev->mac_id & 1u) << 21;
    const uint32_t mask = 3u << WAL_AST_W8_CHIP_SHIFT | WAL_AST_W8_PDEV0;
    wal_ast_entry *e = &h->entries[index];
    if ((e->w[8] & mask) == want)
        return;
    kora_mutex_lock(&h->lock);
    e->w[8] = (e->w[8] & ~mask) | want;
    barrier();
    wal_ast_hw_commit(pdev);
    wal_ast_reo_cmd(index, WHAL_REO_AST_OP_ADDED);
    wal_ast_hw_flush(pdev, index);
    kora_mutex_unlock(&h->lock);
}

/* ---- ageing -------------------------------------------------------------------------------- */

/* The timer lives on the owner's list: the attach (on the host's command
 * thread) prepares it and the owner arms it on its first ring pass. */
void wal_ast_wds_age_setup(wal_pdev *pdev)
{
    if (pdev == nullptr || (pdev->ml_opt_byte & WAL_AST_ML_OPT_NO_WDS_AGE))
        return;
    if (pdev->wds_age_timer.handler != wal_ast_wds_age) {
        cmnos_timer_init(&pdev->wds_age_timer);
        cmnos_timer_setfn(&pdev->wds_age_timer, wal_ast_wds_age, (uint32_t)(uintptr_t)pdev);
    }
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (blk == nullptr || blk != pdev->owner || !cmnos_thread_has_timers(blk) ||
        cmnos_timer_is_armed(&pdev->wds_age_timer))
        return;
    cmnos_timer_arm_on(blk, &pdev->wds_age_timer, g_settings.wds_age_period_us, 1);
}

/* One pass: an entry hit since the previous pass loses its hit bit and
 * stays; one that was not is aged out on this link. */
void wal_ast_wds_age(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
    if (h == nullptr || h->entries == nullptr || b == nullptr)
        return;
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        kora_mutex_lock(&h->lock);
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i) || !wal_ast_bit_get(b->wds, i) ||
            wal_ast_bit_get(b->no_age, i)) {
            kora_mutex_unlock(&h->lock);
            continue;
        }
        if (wal_ast_bit_get(b->hit, i)) {
            wal_ast_bit_clr(b->hit, i);
            kora_mutex_unlock(&h->lock);
            continue;
        }
        const wal_ast_entry *e = &h->entries[i];
        uint8_t sta[6];
        wal_ast_entry_mac(e, sta);
        const uint32_t id = e->w[8] & 0xFFFFu;
        kora_mutex_unlock(&h->lock);
        qcache_peer *q = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
        wal_ml_peer *ml = ml_of(q);
        if (q == nullptr || q->peer == nullptr || ml == nullptr) {
            wal_ast_free_wds_entry(pdev, sta);
            continue;
        }
        const wal_ml_link *own = wal_qcache_peer_get_ml_link(q->sw_peer_id);
        const bool active = own != nullptr && (own->link_word & WAL_ML_LINK_ACTIVE);
        if (wal_peer_link_state_get_3(q->peer) || active) {
            const uint32_t self = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
            kora_mutex_lock(&h->lock);
            if (h->entry_state != nullptr && self < 3)
                h->entry_state[i] |= (uint8_t)(1u << self);
            kora_mutex_unlock(&h->lock);
            if (wal_ast_ml_all_links_reported(pdev, ml, sta, (uint16_t)i))
                wal_ast_ml_del_send(pdev, q, (uint16_t)i);
        } else {
            wal_ast_ml_aged_notify(pdev, q, (uint16_t)i);
        }
    }
}

/* ---- the AST event ring ----------------------------------------------------------------- */

void wal_ast_event_ring_setup(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->ast_evt_ring != nullptr)
        return;
    const uint32_t bytes = WAL_AST_EVT_SLOTS * WAL_AST_EVT_BYTES;
    pdev->ast_evt_ring = (uint8_t *)cmnos_allocram(WDS_DMA_ARENA, bytes, 0);
    memset(pdev->ast_evt_ring, 0, bytes);
    pdev->ast_evt_slots = WAL_AST_EVT_SLOTS;
    const uint64_t bus = wal_ast_bus_addr(pdev->ast_evt_ring);
    hwio_write(WAL_AST_REG_EVT_TAIL, 0);
    hwio_write(WAL_AST_REG_EVT_HEAD, 0);
    hwio_write(WAL_AST_REG_EVT_BASE_LO, (uint32_t)bus);
    hwio_write(WAL_AST_REG_EVT_BASE_HI, (uint32_t)(bus >> 32) & 0xFFu);
    hwio_write(WAL_AST_REG_EVT_SLOTS, WAL_AST_EVT_SLOTS);
}

/* The MAC writes the write index: one past the ring stops the drain
 * without reading. */
uint32_t wal_ast_event_ring_process(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->ast_evt_ring == nullptr || pdev->ast_evt_slots == 0)
        return WAL_AST_EVT_RING_DONE;
    wal_ast_wds_age_setup(pdev);
    const uint32_t slots = pdev->ast_evt_slots;
    const uint32_t head = hwio_read(WAL_AST_REG_EVT_HEAD);
    uint32_t tail = hwio_read(WAL_AST_REG_EVT_TAIL);
    if (head >= slots || tail >= slots) {
        cmnos_error_trace_record();
        return WAL_AST_EVT_RING_DONE;
    }
    uint32_t n = 0;
    while (tail != head && n < WAL_AST_EVT_PER_CALL) {
        wal_ast_event ev;
        memcpy(ev.w, pdev->ast_evt_ring + tail * WAL_AST_EVT_BYTES, WAL_AST_EVT_BYTES);
        tail = tail + 1 == slots ? 0 : tail + 1;
        hwio_write(WAL_AST_REG_EVT_TAIL, tail);
        wal_ast_event_handle(pdev, &ev, false);
        n++;
    }
    return n == WAL_AST_EVT_PER_CALL ? WAL_AST_EVT_RING_MORE : WAL_AST_EVT_RING_DONE;
}

uint32_t wal_ast_event_ring_sig(void *arg)
{
    wal_pdev *pdev = arg != nullptr ? (wal_pdev *)arg : wal_soc_get_pdev(0);
    return wal_ast_event_ring_process(pdev) == WAL_AST_EVT_RING_MORE ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

void wal_ast_event_handle(wal_pdev *pdev, const wal_ast_event *ev, bool from_partner)
{
    if (pdev == nullptr || ev == nullptr || pdev->ast == nullptr)
        return;
    const uint32_t kind = ev->w[0];
    uint8_t mac[6];
    mac[0] = (uint8_t)(ev->w[2] >> 24);
    mac[1] = (uint8_t)(ev->w[2] >> 16);
    mac[2] = (uint8_t)(ev->w[2] >> 8);
    mac[3] = (uint8_t)ev->w[2];
    mac[4] = (uint8_t)(ev->w[3] >> 8);
    mac[5] = (uint8_t)ev->w[3];
    if (kind == WAL_AST_EVT_HIT) {
        const uint32_t idx = ev->w[3] >> 16;
        wal_ast_handle *h = pdev->ast;
        wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
        if (b == nullptr || idx >= h->num_ast_entries)
            return;
        kora_mutex_lock(&h->lock);
        if (wal_ast_bit_get(h->ast_entry_valid_bmap, idx) && wal_ast_bit_get(b->wds, idx))
            wal_ast_bit_set(b->hit, idx);
        kora_mutex_unlock(&h->lock);
        return;
    }
    if (kind != WAL_AST_EVT_SRC && kind != WAL_AST_EVT_SRC_MOVED) {
        g_stats.evt_bad_kind++;
        return;
    }
    const uint32_t id = ev->w[1] & 0xFFFFu;
    qcache_peer *q = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
    uint8_t nh_mac[6];
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING) || !peer_mac(q->peer, nh_mac)) {
        g_stats.evt_ignored++;
        return;
    }
    wal_peer *peer = q->peer;
    if (kind == WAL_AST_EVT_SRC_MOVED) {
        const uint16_t idx = wal_ast_find_index(pdev, mac);
        const wal_ast_handle *h = pdev->ast;
        if (idx == WAL_AST_INDEX_NONE) {
            g_stats.evt_ignored++;
        } else if (h->entry_state != nullptr && (h->entry_state[idx] & WAL_AST_STATE_PARTNER)) {
            (void)wal_ast_ml_partner_entry_del(pdev, idx);
            (void)wal_ast_add_wds_entry(pdev, nh_mac, mac, 0);
        } else {
            wal_ast_update_wds_entry(pdev, nh_mac, mac, 0);
        }
    } else if (peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_AP) {
        (void)wal_ast_add_wds_entry(pdev, nh_mac, mac, 0);
    }
    wal_ml_peer *ml = ml_of(q);
    if (ml != nullptr && !from_partner)
        wal_ast_ml_event_forward(pdev, ml, (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u, ev);
}

/* ---- monitor-direct entries --------------------------------------------------------------- */

uint32_t wal_ast_add_monitor_direct_entry(wal_vdev *vdev, const uint8_t mac[6])
{
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    if (pdev == nullptr || pdev->ast == nullptr || mac == nullptr)
        return WAL_AST_EINVAL;
    const uint32_t lo = wal_ast_mac_lo(mac), hi = wal_ast_mac_hi(mac);
    wal_ast_handle *oc = onchip();
    wal_peer *bss = mon_bss_peer(vdev);
    if (oc != nullptr) {
        uint16_t idx = WAL_AST_INDEX_NONE;
        if (wal_ast_find_peer_key(pdev, mac, 0, &idx, 1) != nullptr) {
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_ERR,
                     "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY onchip already exists 0x%x 0x%x 0x%x 0x%x pdev_id:%d",
                     lo,
                     hi,
                     idx,
                     vdev->vdev_id,
                     pdev->mac_id);
            return WAL_AST_EEXIST;
        }
        if (bss == nullptr) {
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_ERR,
                     "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY onchip peer not found 0x%x 0x%x 0x%x 0x%x pdev_id:%d",
                     lo,
                     hi,
                     0u,
                     vdev->vdev_id,
                     pdev->mac_id);
            return WAL_AST_ENOPEER;
        }
        void *key = entry_key_or(wal_ast_get_entry(1, wal_ast_peer_onchip_index(bss)), bss->sw_peer_key);
        const uint32_t st = _wal_ast_alloc(pdev, mac, oc, key, &idx, bss->sw_peer_id, WAL_AST_FLAG_MON_DIRECT);
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_INFO,
                 "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY onchip 0x%x 0x%x 0x%x 0x%x",
                 lo,
                 hi,
                 idx,
                 st);
        return st;
    }
    wal_ast_handle *h = pdev->ast;
    const uint16_t found = wal_ast_find_index(pdev, mac);
    if (found != WAL_AST_INDEX_NONE && h->entries != nullptr) {
        wal_ast_entry *e = &h->entries[found];
        if (!is_wds(e))
            return WAL_AST_EEXIST;
        kora_mutex_lock(&h->lock);
        e->w[10] = e->w[10] | WAL_AST_W10_MON_DIRECT;
        barrier();
        wal_ast_hw_commit(pdev);
        kora_mutex_unlock(&h->lock);
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_INFO,
                 "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY offchip with WDS 0x%x 0x%x 0x%x 0x%x",
                 lo,
                 hi,
                 found,
                 vdev->vdev_id);
        return WAL_AST_OK;
    }
    if (bss == nullptr) {
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_ERR,
                 "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY offchip, no bss_peer 0x%x 0x%x 0x%x 0x%x pdev_id:%d",
                 lo,
                 hi,
                 0u,
                 vdev->vdev_id,
                 pdev->mac_id);
        return WAL_AST_ENOPEER;
    }
    void *key = entry_key_or(wal_ast_peer_entry(bss), bss->sw_peer_key);
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t st = wal_ast_alloc_entry(pdev, mac, key, &idx, bss->sw_peer_id, WAL_AST_FLAG_MON_DIRECT);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_ADD_MONITOR_DIRECT_ENTRY offchip 0x%x 0x%x 0x%x 0x%x",
             lo,
             hi,
             idx,
             st);
    return st;
}

uint32_t wal_ast_del_monitor_direct_entry(wal_vdev *vdev, const uint8_t mac[6])
{
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    if (pdev == nullptr || pdev->ast == nullptr || mac == nullptr)
        return WAL_AST_ENOPEER;
    const uint32_t lo = wal_ast_mac_lo(mac), hi = wal_ast_mac_hi(mac);
    wal_ast_handle *oc = onchip();
    if (oc != nullptr) {
        uint16_t idx = WAL_AST_INDEX_NONE;
        if (wal_ast_find_peer_key(pdev, mac, 0, &idx, 1) == nullptr && idx == WAL_AST_INDEX_NONE)
            return WAL_AST_ENOPEER;
        if (idx >= oc->num_ast_entries || oc->entries == nullptr)
            return WAL_AST_ENOPEER;
        kora_mutex_lock(&oc->lock);
        const bool mon = wal_ast_bit_get(oc->ast_entry_valid_bmap, idx) && is_mon(&oc->entries[idx]);
        if (mon)
            mon_entry_clear(oc, idx);
        kora_mutex_unlock(&oc->lock);
        if (!mon)
            return WAL_AST_ENOPEER;
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_INFO,
                 "WAL_DBGID_AST_DEL_MONITOR_DIRECT_ENTRY onchip 0x%x 0x%x 0x%x 0x%x",
                 lo,
                 hi,
                 idx,
                 vdev->vdev_id);
        return WAL_AST_OK;
    }
    wal_ast_handle *h = pdev->ast;
    wal_peer *peer = peer_of_mac(pdev, mac);
    const uint16_t idx = wal_ast_find_index(pdev, mac);
    g_mon_dbg_mac[0] = lo;
    g_mon_dbg_mac[1] = hi;
    g_mon_dbg_index = idx;
    if (idx == WAL_AST_INDEX_NONE || h->entries == nullptr)
        return WAL_AST_ENOPEER;
    wal_ast_entry *e = &h->entries[idx];
    kora_mutex_lock(&h->lock);
    if (is_mon(e) && !is_wds(e)) {
        /* The entry came from the host or a learned address: one without a
         * peer is refused and left, not asserted. */
        if (peer == nullptr) {
            kora_mutex_unlock(&h->lock);
            g_stats.mon_no_peer++;
            WLAN_LOG(WDS_LOG_MODULE,
                     WDS_LOG_ERR,
                     "WAL_DBGID_AST_DEL_MONITOR_DIRECT_ENTRY offchip no peer 0x%x 0x%x 0x%x",
                     lo,
                     hi,
                     idx);
            return WAL_AST_EINVAL;
        }
        mon_entry_clear(h, idx);
        wal_ast_hw_commit(pdev);
        wal_ast_hw_flush(pdev, idx);
        kora_mutex_unlock(&h->lock);
        WLAN_LOG(WDS_LOG_MODULE,
                 WDS_LOG_INFO,
                 "WAL_DBGID_AST_DEL_MONITOR_DIRECT_ENTRY offchip 0x%x 0x%x 0x%x 0x%x",
                 lo,
                 hi,
                 idx,
                 vdev->vdev_id);
        return WAL_AST_OK;
    }
    e->w[10] = e->w[10] & ~WAL_AST_W10_MON_DIRECT;
    wal_ast_hw_commit(pdev);
    wal_ast_hw_flush(pdev, idx);
    kora_mutex_unlock(&h->lock);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_DEL_MONITOR_DIRECT_ENTRY offchip with WDS 0x%x 0x%x 0x%x 0x%x",
             lo,
             hi,
             idx,
             vdev->vdev_id);
    return WAL_AST_ENOPEER;
}

void wal_ast_del_all_monitor_direct_entries(wal_vdev *vdev, uint16_t sw_peer_id, void *sw_peer_key)
{
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    if (pdev == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_AP || mon_bss_peer(vdev) == nullptr)
        return;
    wal_ast_handle *h = onchip() != nullptr ? onchip() : pdev->ast;
    if (h == nullptr || h->entries == nullptr)
        return;
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "WAL_DBGID_AST_DEL_ALL_MONITOR_DIRECT_ENTRY  0x%x 0x%x",
             sw_peer_id,
             vdev->vdev_id);
    const uint64_t bus = wal_ast_bus_addr(sw_peer_key);
    kora_mutex_lock(&h->lock);
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        const wal_ast_entry *e = &h->entries[i];
        const uint64_t eb = ((uint64_t)(e->w[4] & WAL_AST_W4_ADDR_HI_MASK) << 32) | e->w[3];
        if (wal_ast_bit_get(h->ast_entry_valid_bmap, i) && is_mon(e) && !is_wds(e) && eb == bus)
            mon_entry_clear(h, (uint16_t)i);
    }
    wal_ast_hw_commit(pdev);
    kora_mutex_unlock(&h->lock);
}

/* ---- MEC entries ------------------------------------------------------------------------- */

void wal_ast_mec_timer_setup(void)
{
    cmnos_timer_init(&g_mec_timer);
    cmnos_timer_setfn(&g_mec_timer, wal_ast_mec_timer_expiry, 0);
    g_settings.mec_age_period_ms = 5000;
    g_mec_timer_set = true;
}

bool wal_ast_mec_timer_running(void) { return g_mec_running; }

void wal_ast_mec_timer_expiry(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    wal_ast_handle *h = wal_ast_get_handle(0);
    if (h == nullptr || h->entries == nullptr || h->mec_bmap == nullptr)
        return;
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        kora_mutex_lock(&h->lock);
        const bool mec = wal_ast_bit_get(h->ast_entry_valid_bmap, i) && wal_ast_bit_get(h->mec_bmap, i);
        const bool active = mec && wal_ast_bit_get(h->mec_active_bmap, i);
        if (active)
            wal_ast_bit_clr(h->mec_active_bmap, i);
        kora_mutex_unlock(&h->lock);
        if (mec && !active)
            wal_ast_del_mec_entry(h, (uint16_t)i);
    }
    if (h->mec_count == 0)
        mec_timer_stop();
}

uint16_t wal_ast_find_mec(wal_pdev *pdev, const uint8_t mac[6])
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || mac == nullptr)
        return WAL_AST_INDEX_NONE;
    const uint32_t lo = wal_ast_mac_lo(mac), hi = wal_ast_mac_hi(mac);
    const uint32_t scope = wal_ast_pdev_scope(pdev);
    kora_mutex_lock(&h->lock);
    uint32_t i = wal_ast_hash(hi, lo, 0, h->hash_mask, 1);
    uint16_t out = WAL_AST_INDEX_NONE;
    for (uint32_t n = 0; n < h->search_depth; n++, i++) {
        if (i >= h->num_ast_entries)
            i = 0;
        const wal_ast_entry *e = &h->entries[i];
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i) || e->w[0] != lo || (e->w[1] & WAL_AST_W1_MAC45_MASK) != hi)
            continue;
        const uint32_t s = (e->w[1] & WAL_AST_W1_SCOPE_MASK) >> WAL_AST_W1_SCOPE_SHIFT;
        if (s != WAL_AST_SCOPE_ANY && s != scope)
            continue;
        if (wal_ast_bit_get(h->mec_bmap, i))
            out = (uint16_t)i;
        break;
    }
    kora_mutex_unlock(&h->lock);
    return out;
}

uint32_t wal_ast_add_mec_entry(wal_pdev *pdev, wal_peer *peer, uint32_t mac_lo, uint32_t mac_hi)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (peer == nullptr || h == nullptr || h->entries == nullptr)
        return WAL_AST_EINVAL;
    const wal_ast_mec_req r = {peer, WAL_AST_INDEX_NONE, mac_lo, mac_hi, 1};
    uint8_t mac[6];
    mac_of_req(&r, mac);
    void *key = entry_key_or(wal_ast_peer_entry(peer), peer->sw_peer_key);
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t st = wal_ast_alloc_entry(pdev, mac, key, &idx, peer->sw_peer_id, WAL_AST_FLAG_MEC);
    if (st != WAL_AST_OK)
        return st;
    if (h->mec_count == 1 || !g_mec_running)
        mec_timer_start();
    wal_ast_reo_cmd(idx, WHAL_REO_AST_OP_MEC);
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "MEC - ADD MEC ENTRY ast_index : %d mac : %x:%x:%x:%x:%x:%x ",
             idx,
             mac[0],
             mac[1],
             mac[2],
             mac[3],
             mac[4],
             mac[5]);
    return WAL_AST_OK;
}

void wal_ast_del_mec_entry(wal_ast_handle *h, uint16_t index)
{
    if (h == nullptr || h->entries == nullptr || index >= h->num_ast_entries || h->mec_bmap == nullptr)
        return;
    kora_mutex_lock(&h->lock);
    if (!wal_ast_bit_get(h->ast_entry_valid_bmap, index) || !wal_ast_bit_get(h->mec_bmap, index)) {
        kora_mutex_unlock(&h->lock);
        return;
    }
    wal_ast_entry *e = &h->entries[index];
    const uint32_t active = wal_ast_bit_get(h->mec_active_bmap, index) ? 1u : 0u;
    WLAN_LOG(WDS_LOG_MODULE,
             WDS_LOG_INFO,
             "MEC - DELETE MEC ENTRY  ast_index : %d mac : 0x%x 0x%x  is_active : %d ",
             index,
             (uint32_t)e->w[0],
             (uint32_t)e->w[1] & WAL_AST_W1_MAC45_MASK,
             active);
    wal_peer *owner = wal_sw_peer_key_owner(wal_ast_entry_key_of(e));
    e->w[1] = e->w[1] & ~(WAL_AST_W1_ENABLED | WAL_AST_W1_MEC);
    wal_ast_bit_clr(h->ast_entry_valid_bmap, index);
    e->w[3] = 0;
    e->w[4] = e->w[4] & ~WAL_AST_W4_ADDR_HI_MASK;
    if (h->probe_len[index] == h->longest_probe)
        wal_ast_probe_recompute_locked(h);
    wal_ast_bit_clr(h->mec_bmap, index);
    wal_ast_bit_clr(h->mec_active_bmap, index);
    if (h->mec_count > 0)
        h->mec_count--;
    kora_mutex_unlock(&h->lock);
    if (owner != nullptr) {
        hwio_write_masked(WDS_REG_MEC_CTRL, WDS_MEC_FLUSH_BIT, WDS_MEC_FLUSH_BIT);
        wal_ast_entry_sync_all(owner, index);
        hwio_write_masked(WDS_REG_MEC_CTRL, WDS_MEC_FLUSH_BIT, 0);
    }
}

void wal_ast_del_peer_mec_entries(wal_pdev *pdev, wal_peer *peer)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || h->mec_bmap == nullptr || h->mec_count == 0 || peer == nullptr)
        return;
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        const wal_ast_entry *e = &h->entries[i];
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i) || !wal_ast_bit_get(h->mec_bmap, i))
            continue;
        if (wal_sw_peer_key_owner(wal_ast_entry_key_of(e)) != peer)
            continue;
        wal_ast_del_mec_entry(h, (uint16_t)i);
    }
    if (h->mec_count == 0)
        mec_timer_stop();
}

uint32_t wal_ast_mec_update(wal_pdev *pdev, const wal_ast_mec_req *req)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || req == nullptr)
        return WAL_AST_EINVAL;
    uint8_t mac[6];
    mac_of_req(req, mac);
    if (req->by_mac || req->ast_index == WAL_AST_INDEX_NONE) {
        const uint16_t idx = wal_ast_find_mec(pdev, mac);
        if (idx == WAL_AST_INDEX_NONE) {
            const uint32_t st = wal_ast_add_mec_entry(pdev, req->peer, req->mac_lo, req->mac_hi);
            if (st != WAL_AST_OK)
                return st;
        } else {
            mec_mark_active(h, idx);
        }
    } else {
        const uint16_t idx = req->ast_index;
        if (idx >= h->num_ast_entries || !wal_ast_entry_valid(h, idx) || !wal_ast_bit_get(h->mec_bmap, idx))
            return WAL_AST_EINVAL;
        mec_mark_active(h, idx);
    }
    if (req->by_mac || !g_settings.ml_sync_opt[0] || !g_settings.ml_sync_opt[1])
        return WAL_AST_OK;
    const qcache_peer *q = qpeer_of(req->peer);
    wal_ml_peer *ml = ml_of(q);
    if (ml != nullptr)
        wal_ast_mec_announce(pdev, ml, (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u, req);
    return WAL_AST_OK;
}

/* ---- ranging entries ----------------------------------------------------------------------- */

uint32_t wal_ast_rtt_del_entry(wal_pdev *pdev, const uint8_t mac[6])
{
    if (pdev == nullptr || mac == nullptr)
        return WAL_AST_ENOPEER;
    uint32_t st = WAL_AST_ENOPEER;
    wal_ast_handle *oc = onchip();
    uint16_t idx = WAL_AST_INDEX_NONE;
    if (oc != nullptr && wal_ast_find_peer_key(pdev, mac, 0, &idx, 1) != nullptr) {
        const wal_ast_entry *e = wal_ast_get_valid_entry(oc, idx);
        if (e != nullptr && (e->w[11] & WAL_AST_W11_FLAG13)) {
            st = wal_ast_free_entry(oc, idx);
            WLAN_LOG(WDS_LOG_MODULE, WDS_LOG_INFO, "rtt 11AZ: matching onchip AST entry:%d found and deleted", idx);
        }
    }
    idx = wal_ast_find_index(pdev, mac);
    const wal_ast_entry *e = wal_ast_get_valid_entry(pdev->ast, idx);
    if (e != nullptr && (e->w[11] & WAL_AST_W11_FLAG13)) {
        st = wal_ast_free_entry(pdev->ast, idx);
        WLAN_LOG(WDS_LOG_MODULE, WDS_LOG_INFO, "rtt 11AZ: matching Offchip AST entry:%d found and deleted", idx);
    }
    return st;
}
