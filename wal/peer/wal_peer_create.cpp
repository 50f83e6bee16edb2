/*
 * Peer creation.
 *
 * wal_peer_alloc builds a WAL peer on a vdev: a handle and its extension
 * record, a sw_peer_id with its queue-cache entry and slot, the 4096-byte
 * peer data block, the hardware peer record (sw_peer_key) and the address
 * entries the MAC finds the peer by.  It then sets the peer's address
 * types, creates the TIDs every peer has from the start and announces the
 * peer: pdev events 0x2 and 0x8 and the peer map to the host.
 *
 * Callers: the WLAN layer for the host's peer-create command and the
 * factory test, on the thread of the host's commands ("WLAN BE").  Shared
 * state changes only through the pools (which lock themselves), the atomic
 * bitmap and flag operations, and the vdev's and pdev's lists and counts,
 * which only that thread changes.
 *
 * What must never fail: every failure gives back what was taken, in the
 * reverse order, and leaves *out none.  Before the hardware peer record is
 * taken the steps give back their own records; from then on a half-made
 * peer goes straight through the final free (wal_peer_free_resources and
 * wal_peer_free_records): no other thread has seen it, so the deletion
 * handshake between the WLAN threads is not needed.  The MAC, the peer
 * type and the MLD address come from the host: a group or zero address is
 * answered with status 3, an unknown type makes an ordinary peer.
 *
 * sw_peer_id 0 is never a peer: when the slot pool hands out slot 0, that
 * slot stays taken for good and creation takes the next one.
 */
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_wmm_prot.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "wal/blockack.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_ast.h"
#include "wal/wal_dev.h"
#include "wal/wal_key_entry.h"
#include "wal/wal_monitor.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_ast_tid.h"
#include "whal/whal_recv.h"

#define WAL_PEER_CREATE_LOG_MODULE 5u
#define WAL_PEER_CREATE_LOG_ERR 1u
#define WAL_PEER_CREATE_LOG_INFO 3u

/* Status codes. */
#define WAL_PEER_CREATE_OK 0u
#define WAL_PEER_CREATE_NO_RES 2u
#define WAL_PEER_CREATE_BAD 3u

/* Debug-trace code word of the creation record: 0xA, record kind 0, the
 * calling thread in bits 8-12 and the MAC id in bits 28-29. */
#define WAL_PEER_TRACE_CODE 0xAu
#define WAL_PEER_TRACE_CATEGORY 3u

/* Alloc flag bit of a second hardware peer record (the multicast entry's). */
#define WAL_PEER_KEY_AF_SECOND 0x8u
/* Hardware peer records of peers whose type_flags hold any of these come first. */
#define WAL_PEER_KEY_PRIO_MASK 0x40A100u
/* Soc option bit: no creation-time TIDs; an AP's records at priority 1. */
#define WAL_PEER_SOC_OPT_BIT1 0x2u

#define WAL_VDEV_TYPE_6 6u

/* Queue-descriptor control bits of a new hardware peer record. */
#define WAL_PEER_KEY_DESC_SET 0x11u
#define WAL_PEER_KEY_DESC_CLEAR 0x2u

static wal_peer_create_state wal_peer_create_st;

wal_peer_create_state *wal_peer_create_state_get(void) { return &wal_peer_create_st; }

void wal_peer_create_state_reset(void) { wal_peer_create_st = wal_peer_create_state{}; }

/* ---- small helpers --------------------------------------------------------------------------- */

static pool_mgr_set *wal_peer_pool_set(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    return s->pools != nullptr ? (pool_mgr_set *)s->pools->slot[slot] : nullptr;
}

static void *wal_peer_pool_take(uint32_t slot, uint32_t prio)
{
    pool_mgr_set *set = wal_peer_pool_set(slot);
    return set != nullptr ? pool_mgr_alloc_by_prio(set, prio) : nullptr;
}

static void wal_peer_pool_give(uint32_t slot, void *elem)
{
    pool_mgr_set *set = wal_peer_pool_set(slot);
    if (set != nullptr && elem != nullptr)
        pool_mgr_free(set, elem);
}

static void wr16(uint8_t *p, uint32_t off, uint16_t v) { memcpy(p + off, &v, 2); }
static uint16_t rd16(const uint8_t *p, uint32_t off)
{
    uint16_t v;
    memcpy(&v, p + off, 2);
    return v;
}
static void wr32(uint8_t *p, uint32_t off, uint32_t v) { memcpy(p + off, &v, 4); }
static uint32_t rd32(const uint8_t *p, uint32_t off)
{
    uint32_t v;
    memcpy(&v, p + off, 4);
    return v;
}
static void wrptr(uint8_t *p, uint32_t off, const void *v) { memcpy(p + off, &v, sizeof(v)); }

static uint32_t mac_lo(const uint8_t *m)
{
    return (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
}
static uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[4] | (uint32_t)m[5] << 8; }

/* A peer's address must be a unicast, non-zero address. */
static bool wal_peer_mac_ok(const uint8_t *m)
{
    static const uint8_t zero[6] = {};
    return (m[0] & 1u) == 0 && memcmp(m, zero, 6) != 0;
}

static bool wal_peer_type_own(uint32_t t) { return t == WAL_PEER_TYPE_SELF || t == WAL_PEER_TYPE_OWN_80; }

void *wal_sw_peer_key_next(const void *sw_peer_key)
{
    void *n;
    memcpy(&n, (const uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_NEXT, sizeof(n));
    return n;
}

void wal_sw_peer_key_next_set(void *sw_peer_key, void *next)
{
    memcpy((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_NEXT, &next, sizeof(next));
}

/* ---- the peer-type table ------------------------------------------------------------------------ */

struct wal_peer_type_row {
    uint32_t type_flag;   /* entry type_flags bit */
    uint32_t alloc_flag;  /* hardware peer record alloc flag */
    uint32_t prio;        /* pool priority */
};

static wal_peer_type_row wal_peer_type_of(uint32_t peer_type, uint32_t vdev_type)
{
    switch (peer_type) {
    case WAL_PEER_TYPE_SELF:
        return {QPEER_T_TYPE1, 1, 1};
    case WAL_PEER_TYPE_OWN_80:
        return {QPEER_T_TYPE80, 1, 1};
    case WAL_PEER_TYPE_SELF_81:
        return {QPEER_T_SELF, 2, 1};
    case WAL_PEER_TYPE_TDLS:
        return vdev_type == WAL_VDEV_TYPE_STA ? wal_peer_type_row{QPEER_T_TDLS_ON_STA, 4, 1}
                                              : wal_peer_type_row{0, 0, 1};
    case WAL_PEER_TYPE_6:
        return {QPEER_T_TYPE6, 0x10, 10};
    default:
        return {0, 0, 10};
    }
}

/* ---- queue-cache entries and hardware peer records --------------------------------------------- */

uint16_t wal_qcache_peer_alloc(wal_pdev *pdev, uint32_t priority)
{
    (void)pdev;
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s->pools == nullptr || s->slots == nullptr)
        return WAL_SW_PEER_ID_NONE;
    auto *slot_pool = (pool_mgr_pool *)s->pools->slot[WAL_PEER_POOL_SLOT_TABLE];
    auto *e = (qcache_peer *)wal_peer_pool_take(WAL_PEER_POOL_QCACHE, priority);
    if (e == nullptr || slot_pool == nullptr) {
        wal_peer_pool_give(WAL_PEER_POOL_QCACHE, e);
        return WAL_SW_PEER_ID_NONE;
    }
    memset(e, 0, sizeof(*e));
    e->all_ones = 0xFFFFFFFFu;
    auto *slot = (qcache_peer_slot *)_pool_alloc(slot_pool);
    if (slot == nullptr) {
        wal_peer_pool_give(WAL_PEER_POOL_QCACHE, e);
        return WAL_SW_PEER_ID_NONE;
    }
    const uint16_t id = (uint16_t)(slot - s->slots);
    slot->entry = e;
    slot->pad = 0;
    slot->sw_peer_id = id;
    e->slot = slot;
    e->sw_peer_id = id;
    /* A new peer on the id: what the TQM kept unbound for an earlier one
     * is not its own. */
    (void)wal_tqm_peer_unbound_tids_take(id);
    /* Nor are host MSDUs of an earlier peer of the id still on its queues. */
    wal_tqm_peer_id_taken(id);
    return id;
}

#define WAL_SOC_GET_REMOTE_SW_PEER_KEY_CNT_IN_LOCAL_MEM() (wal_soc_peer_state_get()->remote_sw_key_in_local)

/* Queue types of the record: those the pdev's table names for flow types 4 and 3. */
static uint8_t wal_peer_key_queue_byte(const wal_pdev *pdev)
{
    uint8_t b = 0;
    for (uint32_t kind : {4u, 3u}) {
        const uint32_t q = pdev->flowq_type_to_msduq_idx[kind];
        if (q < 8)
            b |= (uint8_t)(1u << q);
    }
    return b;
}

void *ar_wal_sw_peer_key_alloc(wal_vdev *vdev, wal_peer *peer, uint32_t alloc_flag)
{
    if (vdev == nullptr || peer == nullptr || vdev->pdev == nullptr)
        return nullptr;
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    uint32_t prio = 10;
    bool remote_local = false;
    if (e->type_flags & WAL_PEER_KEY_PRIO_MASK) {
        prio = 1;
    } else if (vdev->vdev_type == WAL_VDEV_TYPE_AP) {
        if (wal_peer_create_st.soc_opt & WAL_PEER_SOC_OPT_BIT1) {
            prio = 1;
        } else if (s->remote_sw_key_in_local < s->max_remote_peer_sw_key_in_local_mem) {
            remote_local = true;
            prio = 1;
            s->remote_sw_key_in_local++;
        }
    }
    auto *key = (uint8_t *)wal_peer_pool_take(WAL_PEER_POOL_SW_KEY, prio);
    if (key == nullptr) {
        if (remote_local)
            s->remote_sw_key_in_local--;
        return nullptr;
    }
    memset(key, 0, WAL_SW_PEER_KEY_BYTES);
    key[WAL_SW_PEER_KEY_ALLOC_FLAGS] = remote_local ? WAL_SW_PEER_KEY_AF_REMOTE_LOCAL : 0;
    WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_INFO,
             "ar_wal_sw_peer_key_alloc sw_peer_key 0x%x alloc_flag 0x%x remote_sw_peer_key_in_local_mem %d "
             "remote_sw_peer_key_cnt_in_local_mem %d",
             (uint32_t)(uintptr_t)key, prio, remote_local ? 1u : 0u, s->remote_sw_key_in_local);
    key[WAL_SW_PEER_KEY_QBYTE] = wal_peer_key_queue_byte(vdev->pdev);
    wr32(key, WAL_SW_PEER_KEY_ID_WORD, (vdev->vdev_id & 0xFFu) << 16 | peer->sw_peer_id);
    wal_sw_peer_key_owner_set(key, peer);
    wal_peer_key_setup_msduqs(vdev, peer, key, alloc_flag);
    return key;
}

void ar_wal_sw_peer_key_free(void *sw_peer_key, wal_pdev *pdev)
{
    (void)pdev;
    if (sw_peer_key == nullptr)
        return;
    auto *key = (uint8_t *)sw_peer_key;
    const bool remote_local = (key[WAL_SW_PEER_KEY_ALLOC_FLAGS] & WAL_SW_PEER_KEY_AF_REMOTE_LOCAL) != 0;
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (remote_local) {
        A_ASSERT(WAL_SOC_GET_REMOTE_SW_PEER_KEY_CNT_IN_LOCAL_MEM());
        A_ASSERT(WAL_SOC_GET_REMOTE_SW_PEER_KEY_CNT_IN_LOCAL_MEM() <= s->max_remote_peer_sw_key_in_local_mem);
        s->remote_sw_key_in_local--;
    }
    WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_INFO,
             "ar_wal_sw_peer_key_free sw_peer_key 0x%x remote_sw_peer_key_in_local_mem %d "
             "remote_sw_peer_key_cnt_in_local_mem %d",
             (uint32_t)(uintptr_t)key, remote_local ? 1u : 0u, s->remote_sw_key_in_local);
    wal_key_entries_forget(key);
    wal_peer_pool_give(WAL_PEER_POOL_SW_KEY, key);
}

/* Marks the queue descriptors a new hardware peer record holds: for each
 * TID with a place in the record (16, then 0-7; TIDs 8-15 have none) and
 * each queue type whose flow slot points at a descriptor, control bits 0
 * and 4 set and bit 1 clear. */
static void wal_peer_key_desc_flags_init(void *sw_peer_key)
{
    for (uint32_t group = 0; group < WAL_FLOW_SLOT_GROUPS; group++) {
        for (uint32_t pos = 0; pos < WHAL_AST_TID_ENTRIES; pos++) {
            auto *slot = (wal_flow_slot *)((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS +
                                           group * WAL_FLOW_SLOT_GROUP_BYTES + pos * sizeof(wal_flow_slot));
            const bool exists = slot->addr_lo[0] != 0 || ((slot->ctrl >> WAL_FLOW_SLOT_HI0_SHIFT) & 0xFFu) != 0;
            if (exists)
                slot->ctrl = (slot->ctrl | WAL_PEER_KEY_DESC_SET) & ~WAL_PEER_KEY_DESC_CLEAR;
        }
    }
}

/* ---- small peer services -------------------------------------------------------------------------- */

uint32_t wal_peer_alloc_tids_by_mask(wal_peer *peer, uint64_t mask)
{
    uint32_t first_fail = 0;
    for (uint32_t tid = 0; tid < 64 && mask != 0; tid++) {
        if (!((mask >> tid) & 1u))
            continue;
        mask &= ~(1ull << tid);
        wal_tid *t = nullptr;
        const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, tid, &t, 0);
        if (st != WAL_TID_ALLOC_OK && first_fail == 0)
            first_fail = st;
    }
    return first_fail;
}

void wal_peer_set_addr_type(wal_peer *peer, uint32_t kind, const uint8_t mac[6])
{
    if (peer == nullptr || mac == nullptr || kind > WAL_PEER_ADDR_TYPE_C)
        return;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->data == nullptr)
        return;
    memcpy(e->data + WAL_PEER_DATA_ADDR_A_OFF + kind * 6, mac, 6);
}

void wal_peer_init_rx_tsf(wal_peer *peer)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->data == nullptr)
        return;
    const uint64_t tsf = wal_pdev_get_global_tsf64(peer->pdev);
    uint8_t *d = e->data + WAL_PEER_DATA_RX_TSF_OFF;
    wr32(d, 0, (uint32_t)tsf);
    wr32(d, 4, (uint32_t)(tsf >> 32));
    for (uint32_t i = 0; i < 9; i++)
        memcpy(d + 8 + i * 8, &tsf, 8);
    wal_peer_last_activity_init(e->data, tsf);
    wal_monitor_peer_reset(peer->sw_peer_id);
}

uint32_t wal_peer_needs_assoc_block(sw_peer_id_t sw_peer_id)
{
    const qcache_peer *e = _wal_get_qcache_peer(sw_peer_id);
    if (e == nullptr)
        return 0;
    return (!(e->location & QPEER_LOC_NO_ASSOC_BLOCK) && !(e->type_flags & QPEER_T_NOT_ORDINARY)) ? 1u : 0u;
}

/* ---- creation --------------------------------------------------------------------------------------- */

/* What one creation has taken and decided, handed between its steps. */
struct wal_peer_build {
    wal_vdev *vdev;
    wal_pdev *pdev;
    wal_peer *peer;
    qcache_peer *e;
    uint8_t *data;
    const uint8_t *mac;
    uint32_t type;
    wal_peer_type_row row;
    bool own;              /* own-address peer (types 1 and 0x80) */
    bool linked;           /* in the vdev's peer list */
    bool own_entry;        /* made the vdev's own-MAC entry */
    wal_peer *prev_bss;    /* the BSS peer this one replaced */
    bool prev_bss_type1;   /* which then still had type_flags bit 13 */
    uint16_t mcast_index;  /* the multicast entry's index, 0xFFFF none */
};

static uint32_t wal_peer_stats_prio(uint32_t prio)
{
    return wal_soc_get()->tqm_flush_bypass != 0 ? 1u : prio;
}

static void wal_peer_take_stats(wal_peer_build *b, uint32_t prio)
{
    if (b->e->stats == nullptr)
        b->e->stats = wal_peer_pool_take(WAL_PEER_STATS_POOL, prio);
}

static void wal_peer_vdev_unlink(wal_vdev *vdev, wal_peer *peer)
{
    wal_peer *prev = nullptr;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; prev = p, p = p->next) {
        if (p != peer)
            continue;
        if (prev == nullptr)
            vdev->peer_head = p->next;
        else
            prev->next = p->next;
        if (vdev->peer_tail == p)
            vdev->peer_tail = prev;
        p->next = nullptr;
        break;
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
}

/* Undoes a creation that has its hardware peer record: releases the address
 * entries it made (the host never heard of them: no unmap), takes the
 * handle off the vdev list and runs the final free directly. */
static uint32_t wal_peer_alloc_undo(wal_peer_build *b, uint32_t status)
{
    wal_peer *peer = b->peer;
    if (peer->ast_index != WAL_AST_INDEX_NONE) {
        uint8_t mac[6];
        wal_peer_copy_mac_addr(b->pdev, peer->ast_index, mac);
        wal_peer_free_ast_entry(b->pdev, peer, mac, 0, 1);
        wal_peer_free_ast_entry(b->pdev, peer, mac, 1, (b->e->type_flags & QPEER_T_MCAST_ENTRY) ? 1u : 0u);
        peer->ast_index = WAL_AST_INDEX_NONE;
    }
    if (b->own_entry) {
        wal_peer_free_ast_entry(b->pdev, peer, b->vdev->mac_addr, 0, 1);
        b->vdev->own_ast_valid = 0;
        b->vdev->own_ast_index = WAL_AST_INDEX_NONE;
    }
    if (b->linked)
        wal_peer_vdev_unlink(b->vdev, peer);
    if (b->vdev->bss_peer == peer && b->prev_bss != nullptr) {
        /* A failed replacement leaves the BSS peer it found. */
        b->vdev->bss_peer = b->prev_bss;
        qcache_peer *pe = _wal_get_qcache_peer(b->prev_bss->sw_peer_id);
        if (pe != nullptr && b->prev_bss_type1)
            pe->type_flags |= QPEER_T_TYPE1;
    }
    if (status != WAL_AST_ENOSPC)
        cmnos_error_trace_record();
    wal_peer_free_resources(peer);
    wal_peer_free_records(peer);
    return status;
}

static void wal_peer_ast_fail_log(const wal_peer_build *b, uint32_t status)
{
    WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_ERR,
             "WAL_ALLOC_PEER_AST_FAIL peer_addr 0x04%x08%x peer_type:%d, error:%d", mac_lo(b->mac), mac_hi(b->mac),
             b->type, status);
}

/* The AST flags of a peer entered under its own MAC. */
static uint32_t wal_peer_ast_flags(const wal_peer_build *b)
{
    const wal_vdev *v = b->vdev;
    const wal_peer_create_pdev *cp = &wal_peer_create_st.pdev[b->pdev->mac_id];
    uint32_t f = 0;
    if ((!b->own && (v->vdev_type == WAL_VDEV_TYPE_AP || v->vdev_type == WAL_VDEV_TYPE_6)) ||
        (b->type == WAL_PEER_TYPE_TDLS && v->vdev_type == WAL_VDEV_TYPE_STA))
        f |= WAL_AST_FLAG_B5;
    if (!b->own && cp->link_word == 1 && (v->flags & (WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT25)))
        f |= WAL_AST_FLAG_LINK_PEER;
    if (!b->own && v->vdev_type == WAL_VDEV_TYPE_AP && !(cp->ast_cfg & 0x10u))
        f |= WAL_AST_FLAG_B12;
    if (v->vdev_type == WAL_VDEV_TYPE_AP && (cp->ast_cfg & 0x01u))
        f |= WAL_AST_FLAG_B10;
    return f;
}

/* Makes the multicast entry for the peer's MAC with key2, a second
 * hardware peer record: 0 (entry made, *made true), or a status with key2
 * given back.  accept_present: an entry already there is success too (key2
 * then goes back as well). */
static uint32_t wal_peer_mcast_entry(wal_peer_build *b, void *key2, uint32_t ast_flags, bool accept_present,
                                     bool *made)
{
    *made = false;
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t st = wal_ast_alloc_peer(b->pdev, b->mac, key2, &idx, b->peer->sw_peer_id, ast_flags);
    if (st != WAL_AST_OK) {
        ar_wal_sw_peer_key_free(key2, b->pdev);
        return (accept_present && st == WAL_AST_EEXIST) ? WAL_AST_OK : st;
    }
    b->e->type_flags |= QPEER_T_MCAST_ENTRY;
    b->mcast_index = idx;
    wr16((uint8_t *)b->peer->ext, WAL_PEER_EXT_MCAST_AST_OFF, idx);
    wrptr((uint8_t *)b->peer->ext, WAL_PEER_EXT_KEY2_OFF, key2);
    *made = true;
    return WAL_AST_OK;
}

static void *wal_peer_second_key(wal_peer_build *b)
{
    return ar_wal_sw_peer_key_alloc(b->vdev, b->peer, b->row.alloc_flag | WAL_PEER_KEY_AF_SECOND);
}

/* Step: the address entries, by peer kind.  0 or the failing status. */
static uint32_t wal_peer_alloc_ast(wal_peer_build *b)
{
    wal_vdev *v = b->vdev;
    wal_peer *peer = b->peer;
    void *key = peer->sw_peer_key;
    const uint16_t id = peer->sw_peer_id;
    const bool sta = v->vdev_type == WAL_VDEV_TYPE_STA;
    const bool proxy = (v->flags & WAL_VDEV_FLAG_PROXY_STA) != 0;
    uint16_t idx = WAL_AST_INDEX_NONE;
    uint32_t st = WAL_AST_OK;

    if (b->type == WAL_PEER_TYPE_SELF_81) {
        if (proxy)
            st = wal_ast_alloc_peer(b->pdev, v->mac_addr, key, &idx, id, WAL_AST_FLAG_B3);
        else
            wal_sw_peer_key_next_set(key, nullptr);
        peer->ast_index = idx;
        if (st == WAL_AST_OK)
            v->own_peer[b->pdev->mac_id] = peer;
        return st;
    }
    if (b->own && sta && proxy) {
        wal_peer *prev = v->own_peer[b->pdev->mac_id];
        if (prev != nullptr)
            wal_peer_free_ast_entries(prev);
        st = wal_ast_alloc_peer(b->pdev, b->mac, key, &idx, id, WAL_AST_FLAG_B3);
        peer->ast_index = idx;
        return st;
    }
    if (b->own && sta) {
        if (b->type == WAL_PEER_TYPE_OWN_80) {
            uint16_t own_idx = WAL_AST_INDEX_NONE;
            st = wal_ast_alloc_peer(b->pdev, v->mac_addr, key, &own_idx, id, 0);
            if (st != WAL_AST_OK) {
                wal_peer_ast_fail_log(b, st);
                return st;
            }
            v->own_ast_index = own_idx;
            v->own_ast_valid = 1;
            b->own_entry = true;
        }
        st = wal_ast_alloc_peer(b->pdev, b->mac, key, &idx, id, 0);
        if (st != WAL_AST_OK) {
            /* The vdev's own-MAC entry goes with the failed peer (the undo). */
            wal_peer_ast_fail_log(b, st);
            return st;
        }
        peer->ast_index = idx;
        wal_ast_set_rx_attr(peer, 1, 0, 0);
        return WAL_AST_OK;
    }
    const uint16_t old = wal_ast_find_index(b->pdev, b->mac);
    const wal_ast_handle *h = b->pdev->ast;
    if (old != WAL_AST_INDEX_NONE && h != nullptr && h->entry_state != nullptr &&
        (h->entry_state[old] & WAL_AST_STATE_PARTNER))
        wal_ast_ml_partner_entry_del(b->pdev, old);
    const uint32_t flags = wal_peer_ast_flags(b);
    st = wal_ast_alloc_peer(b->pdev, b->mac, key, &idx, id, flags);
    if (st != WAL_AST_OK)
        return st;
    peer->ast_index = idx;
    void *key2 = (flags & WAL_AST_FLAG_LINK_PEER) ? wal_peer_second_key(b) : nullptr;
    if (key2 != nullptr) {
        /* Only when a second record can be had. */
        bool made = false;
        st = wal_peer_mcast_entry(b, key2, WAL_AST_FLAG_LINK_PEER | WAL_AST_FLAG_MCAST, false, &made);
        if (st != WAL_AST_OK)
            return st;
        wal_sw_peer_key_next_set(key, key2);
    }
    return WAL_AST_OK;
}

/* Step: list the peer and finish its records by kind.  0 or a status. */
static uint32_t wal_peer_alloc_kind(wal_peer_build *b)
{
    wal_vdev *v = b->vdev;
    wal_peer *peer = b->peer;
    qcache_peer *e = b->e;
    peer->next = nullptr;
    kora_mutex_lock(&v->peer_list_lock);
    if (v->peer_tail == nullptr)
        v->peer_head = peer;
    else
        v->peer_tail->next = peer;
    v->peer_tail = peer;
    kora_mutex_unlock(&v->peer_list_lock);
    b->linked = true;
    memset(b->data + WAL_PEER_DATA_COUNTERS_OFF, 0, 4 * sizeof(uint64_t));

    void *key1 = peer->sw_peer_key;
    if (b->own) {
        /* The second record first: a failure must not have touched the vdev's BSS peer. */
        void *key2 = wal_peer_second_key(b);
        if (key2 == nullptr)
            return WAL_PEER_CREATE_NO_RES;
        if (b->type == WAL_PEER_TYPE_SELF) {
            wal_peer *prev = v->bss_peer;
            if (prev != nullptr && prev != peer) {
                qcache_peer *pe = _wal_get_qcache_peer(prev->sw_peer_id);
                b->prev_bss = prev;
                b->prev_bss_type1 = pe != nullptr && (pe->type_flags & QPEER_T_TYPE1);
                if (pe != nullptr)
                    pe->type_flags &= ~QPEER_T_TYPE1;
            }
            v->bss_peer = peer;
        } else {
            v->own_peer2 = peer;
        }
        bool made = false;
        switch (v->vdev_type) {
        case WAL_VDEV_TYPE_AP:
        case WAL_VDEV_TYPE_IBSS:
        case WAL_VDEV_TYPE_6: {
            const uint32_t st = wal_peer_mcast_entry(b, key2, WAL_AST_FLAG_MCAST, true, &made);
            if (st != WAL_AST_OK)
                return st;
            if (made) {
                /* The first record stays reachable through the unicast entry. */
                wal_sw_peer_key_next_set(key2, nullptr);
                peer->sw_peer_key = key2;
            }
            /* Owned by the BSS peer: its final free gives the flow back. */
            v->vdev_flow = wal_peer_alloc_msduq(b->pdev, peer, WAL_NON_QOS_TID, 3);
            if (v->vdev_flow != nullptr)
                __atomic_fetch_or(&e->qpeer_flags, QPEER_F_VDEV_FLOW, __ATOMIC_SEQ_CST);
            break;
        }
        case WAL_VDEV_TYPE_STA:
        case WAL_VDEV_TYPE_OTHER:
            if (!(v->flags & WAL_VDEV_FLAG_PROXY_STA)) {
                const uint32_t st = wal_peer_mcast_entry(b, key2, WAL_AST_FLAG_MCAST, false, &made);
                if (st != WAL_AST_OK)
                    return st;
                wal_sw_peer_key_next_set(key1, key2);
            } else {
                ar_wal_sw_peer_key_free(key2, b->pdev);
            }
            if (v->vdev_type == WAL_VDEV_TYPE_STA && b->type == WAL_PEER_TYPE_SELF)
                wal_peer_take_stats(b, wal_peer_stats_prio(b->row.prio));
            break;
        default:
            ar_wal_sw_peer_key_free(key2, b->pdev);
            break;
        }
        e->type_flags &= ~QPEER_T_BIT18;
        if (v->vdev_type == WAL_VDEV_TYPE_STA) {
            memset(v->own_addr_state, 0, sizeof(v->own_addr_state));
            wrptr(b->data, WAL_PEER_DATA_OWN_STATE_OFF, v->own_addr_state);
        }
        return WAL_PEER_CREATE_OK;
    }
    if (b->type == WAL_PEER_TYPE_TDLS) {
        e->type_flags &= ~QPEER_T_BIT18;
        wal_peer_take_stats(b, 9);
        return WAL_PEER_CREATE_OK;
    }
    if (b->type == WAL_PEER_TYPE_SELF_81)
        return WAL_PEER_CREATE_OK;
    if (v->vdev_type == WAL_VDEV_TYPE_IBSS || v->vdev_type == WAL_VDEV_TYPE_6) {
        void *key2 = wal_peer_second_key(b);
        if (key2 == nullptr)
            return WAL_PEER_CREATE_NO_RES;
        bool made = false;
        const uint32_t st = wal_peer_mcast_entry(b, key2, WAL_AST_FLAG_MCAST, false, &made);
        if (st != WAL_AST_OK)
            return st;
        wal_sw_peer_key_next_set(key1, key2);
        if (v->vdev_type == WAL_VDEV_TYPE_6)
            wal_peer_take_stats(b, wal_peer_stats_prio(b->row.prio));
    }
    if (!(v->flags & WAL_VDEV_FLAG_BIT20) && b->type != WAL_PEER_TYPE_6)
        e->type_flags |= QPEER_T_BIT18;
    return WAL_PEER_CREATE_OK;
}

/* Step: the TIDs every peer has from creation on.  0 or a status. */
static uint32_t wal_peer_alloc_first_tids(wal_peer_build *b)
{
    wal_vdev *v = b->vdev;
    qcache_peer *e = b->e;
    const bool no_tids = (wal_peer_create_st.soc_opt & WAL_PEER_SOC_OPT_BIT1) != 0;
    uint32_t st = 0;
    if (b->type == WAL_PEER_TYPE_SELF_81) {
        st = wal_peer_alloc_tids_by_mask(b->peer, wal_peer_create_st.self_tid_mask);
        e->type_flags |= QPEER_T_SELF;
        wal_peer_tx_ctrl_req(b->peer, 0xD, 0x40000000u);
        if (!no_tids) {
            const uint64_t m = v->vdev_type == WAL_VDEV_TYPE_OTHER ? 0x406A0000u
                               : v->vdev_type == WAL_VDEV_TYPE_6   ? 0x400A0000u
                                                                   : 0x40080000u;
            const uint32_t s2 = wal_peer_alloc_tids_by_mask(b->peer, m);
            st = st != 0 ? st : s2;
        }
        if (v->vdev_type != WAL_VDEV_TYPE_MONITOR && v->vdev_type != WAL_VDEV_TYPE_OTHER &&
            v->vdev_type != WAL_VDEV_TYPE_6)
            e->location |= QPEER_LOC_NO_ASSOC_BLOCK;
    } else if (v->vdev_type == WAL_VDEV_TYPE_AP || v->vdev_type == WAL_VDEV_TYPE_IBSS ||
               v->vdev_type == WAL_VDEV_TYPE_OTHER || v->vdev_type == WAL_VDEV_TYPE_6) {
        uint64_t m = 0x20000u;
        if (b->own) {
            const bool b25 = (v->flags & WAL_VDEV_FLAG_BIT25) != 0;
            e->type_flags = b25 ? (e->type_flags | QPEER_T_QOS) : (e->type_flags & ~QPEER_T_QOS);
            m = b25 ? 0x1E0000u : 0x1F0000u;
        } else if (b->type == WAL_PEER_TYPE_6) {
            m = 0x4A0000u;
        }
        if (!no_tids)
            st = wal_peer_alloc_tids_by_mask(b->peer, m);
    } else if (v->vdev_type == WAL_VDEV_TYPE_STA) {
        if (!(e->type_flags & QPEER_T_TDLS_ON_STA)) {
            const uint32_t wst = wal_tx_peer_wmm_param_alloc(b->peer);
            if (wst != 0) {
                WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_ERR,
                         "PEER_ALLOC: peer_id=%d: Fail to allocate wmm_param", b->peer->sw_peer_id);
                if (wal_soc_get()->tqm_flush_bypass != 0)
                    wal_peer_create_st.pdev[b->pdev->mac_id].data_word |= 1u << 28;
                return wst;
            }
        }
        if (!no_tids)
            st = wal_peer_alloc_tids_by_mask(b->peer, b->type == WAL_PEER_TYPE_6 ? 0xA0000u : 0x20000u);
        if (!(e->type_flags & (QPEER_T_TDLS_ON_STA | QPEER_T_TYPE6)))
            wal_tx_peer_wmm_param_default(b->peer);
    }
    if (st != 0)
        WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_ERR,
                 "wal_peer_alloc: peer %d creation-time TIDs status %d", b->peer->sw_peer_id, st);
    return WAL_PEER_CREATE_OK;
}

/* Step: address types and the peer mode, by vdev type. */
static void wal_peer_alloc_addr_types(wal_peer_build *b, const uint8_t *mld)
{
    static const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    wal_vdev *v = b->vdev;
    wal_peer *peer = b->peer;
    qcache_peer *e = b->e;
    const uint8_t *mac = b->mac;
    const uint32_t lose_10_11 = (1u << 10) | (1u << 11);
    uint16_t mode = 8;
    if (mld != nullptr)
        wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, mld);
    switch (v->vdev_type) {
    case WAL_VDEV_TYPE_STA:
    case WAL_VDEV_TYPE_OTHER:
        if (b->type != WAL_PEER_TYPE_TDLS && b->type != WAL_PEER_TYPE_6)
            mode |= 1u << 8;
        if (b->own) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, v->mac_addr);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->mac_addr);
            if (b->type != WAL_PEER_TYPE_OWN_80)
                memcpy(v->bssid, mac, 6);
        } else if (b->type == WAL_PEER_TYPE_TDLS) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, mac);
            if (v->flags & WAL_VDEV_FLAG_ALT_STAID) {
                WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_INFO,
                         "wal_peer_alloc: mld addr registered, TDLS peer set WAL_PEER_ADDR_TYPE_C to mld addr.");
                wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->alt_mac_addr);
            } else {
                wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->mac_addr);
            }
        } else if (v->flags & WAL_VDEV_FLAG_PROXY_STA) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, v->bssid);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, v->mac_addr);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, mac);
        } else if (b->type == WAL_PEER_TYPE_6) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->mac_addr);
            e->type_flags &= ~(lose_10_11 | QPEER_T_BIT18);
            wal_peer_pool_give(WAL_PEER_STATS_POOL, e->stats);
            e->stats = nullptr;
        } else {
            e->type_flags &= ~lose_10_11;
        }
        break;
    case WAL_VDEV_TYPE_AP:
        if (!(v->flags & WAL_VDEV_FLAG_BIT20) && b->type != WAL_PEER_TYPE_6)
            mode |= 1u << 9;
        if (b->own) {
            if ((v->flags & WAL_VDEV_FLAG_BIT20) && b->pdev->whal != nullptr)
                whal_recv_update_rx_filter(b->pdev->whal, b->pdev->rx_flag_word | (1u << 9));
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, bcast);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, mac);
            __atomic_fetch_or(&e->qpeer_flags, QPEER_F_OWN_ADDR, __ATOMIC_SEQ_CST);
        } else if (b->type == WAL_PEER_TYPE_SELF_81) {
            e->type_flags &= ~lose_10_11;
        } else if (b->type == WAL_PEER_TYPE_6) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->mac_addr);
            e->type_flags &= ~lose_10_11;
            wal_peer_pool_give(WAL_PEER_STATS_POOL, e->stats);
            e->stats = nullptr;
        } else {
            uint8_t bss_mac[6] = {};
            if (v->bss_peer != nullptr)
                wal_peer_copy_mac_addr(b->pdev, v->bss_peer->ast_index, bss_mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, bss_mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, bss_mac);
            wr32(b->data, WAL_PEER_DATA_AP_FLAGS_OFF, rd32(b->data, WAL_PEER_DATA_AP_FLAGS_OFF) | 1u);
            e->type_flags &= ~lose_10_11;
            if (v->flags & WAL_VDEV_FLAG_BIT25)
                wr16(b->data, WAL_PEER_DATA_MODE2_OFF, (uint16_t)(rd16(b->data, WAL_PEER_DATA_MODE2_OFF) | 0x100u));
            wal_peer_take_stats(b, wal_peer_stats_prio(b->row.prio));
        }
        break;
    case WAL_VDEV_TYPE_IBSS:
    case WAL_VDEV_TYPE_6:
        if (b->own) {
            __atomic_fetch_or(&e->qpeer_flags, QPEER_F_OWN_ADDR, __ATOMIC_SEQ_CST);
            break;
        }
        e->type_flags &= ~lose_10_11;
        if (b->type != WAL_PEER_TYPE_SELF_81) {
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_A, v->bssid);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_B, mac);
            wal_peer_set_addr_type(peer, WAL_PEER_ADDR_TYPE_C, v->mac_addr);
            WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_INFO,
                     "ADDR TYPE: A: mac_31_0=0x%x, mac_32_47=0x%x / B(peer): 0x%x, 0x%x / C(self): 0x%x, 0x%x",
                     mac_lo(v->bssid), mac_hi(v->bssid), mac_lo(mac), mac_hi(mac), mac_lo(v->mac_addr),
                     mac_hi(v->mac_addr));
        }
        break;
    default:
        break;
    }
    wr16(b->data, WAL_PEER_DATA_MODE_WORD_OFF, mode);
}

/* Step: the creation flags, peer parameter 0x36 and the own-address defaults. */
static void wal_peer_alloc_defaults(wal_peer_build *b)
{
    const uint32_t vt = b->vdev->vdev_type;
    uint8_t cf = b->type == 4 ? 0x0A : 0x4A;
    if (vt == WAL_VDEV_TYPE_AP || vt == WAL_VDEV_TYPE_STA || vt == WAL_VDEV_TYPE_OTHER)
        cf |= 0x15;
    else if (vt == WAL_VDEV_TYPE_6)
        cf |= 0x05;
    b->data[WAL_PEER_DATA_CREATE_FLAGS_OFF] = cf;
    const uint32_t cfg = wal_peer_create_st.pdev[b->pdev->mac_id].cfg_word;
    wal_peer_set_param_active(b->peer, 0x36, (cfg >> 3) & 1u);
    if (!b->own)
        return;
    b->e->rate_factor = 100.0f;
    b->e->rate_factor2 = 1.0f;
    if (rd16(b->data, WAL_PEER_DATA_DEFAULT_OFF) == 0)
        wr16(b->data, WAL_PEER_DATA_DEFAULT_OFF, 100);
    if (b->e->stats != nullptr && !(b->e->qpeer_flags & (1u << 28))) {
        wr16((uint8_t *)b->e->stats, WAL_PEER_STATS_LAST_RATE_OFF, 0xFFFF);
        wr16((uint8_t *)b->e->stats, WAL_PEER_STATS_LAST_RATE_OFF + 2, 0xFFFF);
    }
}

static void wal_peer_notify(wal_pdev *pdev, uint32_t event, uint16_t index, const wal_peer *peer)
{
    wal_pdev_event ev = {};
    const uint32_t handle = (uint32_t)(uintptr_t)peer;
    if (event == WAL_PDEV_EVT_PEER_CREATE) {
        memcpy(ev.payload, &handle, 4);
    } else {
        memcpy(ev.payload, &index, 2);
        memcpy(ev.payload + 4, &handle, 4);
    }
    wal_pdev_notify_event(pdev, &ev, event);
}

/* Step: announce the peer and record its creation in the debug trace. */
static void wal_peer_alloc_announce(wal_peer_build *b)
{
    wal_peer *peer = b->peer;
    wal_peer_notify(b->pdev, WAL_PDEV_EVT_PEER_CREATE, 0, peer);
    uint8_t mac[6];
    memcpy(mac, b->mac, 6);
    if (!(b->e->type_flags & QPEER_T_SELF)) {
        wal_peer_notify(b->pdev, WAL_PDEV_EVT_PEER_MAP, peer->sw_peer_id, peer);
        wal_peer_get_mac_addr_dbg(peer, mac);
        wal_ast_peer_map_send(peer, mac, 0, peer->ast_index);
        if (b->e->type_flags & QPEER_T_MCAST_ENTRY)
            wal_peer_notify(b->pdev, WAL_PDEV_EVT_PEER_MAP, b->mcast_index, peer);
    }
    wal_ast_del_peer_mec_entries(b->pdev, peer);

    /* "peer created": MAC, sw_peer_id, peer_flgs, calling thread and pdev id. */
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    uint8_t rec[24] = {};
    memcpy(rec, mac, 6);
    wr16(rec, 6, peer->sw_peer_id);
    wr32(rec, 8, peer->peer_flgs);
    wr32(rec, 12, thread);
    wr32(rec, 16, b->pdev->mac_id);
    const uint32_t code = WAL_PEER_TRACE_CODE | thread << 8 | (b->pdev->mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, WAL_PEER_TRACE_CATEGORY, rec, sizeof(rec));
}

/* Steps up to the hardware peer record's take: handle, extension, id and
 * entry, data block and scheduler record; each failure gives back its own.
 * 0, 2 or 3. */
static uint32_t wal_peer_alloc_records(wal_peer_build *b)
{
    wal_pdev *pdev = b->pdev;
    const uint32_t prio = b->row.prio;
    auto *peer = (wal_peer *)(pdev->peer_handle_pool != nullptr
                                  ? pool_mgr_alloc_by_prio((pool_mgr_set *)pdev->peer_handle_pool, prio)
                                  : nullptr);
    if (peer == nullptr)
        return WAL_PEER_CREATE_NO_RES;
    memset(peer, 0, sizeof(*peer));
    auto *ext = (uint8_t *)wal_peer_pool_take(WAL_PEER_POOL_EXT, prio);
    if (ext == nullptr) {
        pool_mgr_free((pool_mgr_set *)pdev->peer_handle_pool, peer);
        return WAL_PEER_CREATE_NO_RES;
    }
    memset(ext, 0, WAL_PEER_EXT_BYTES);
    wr16(ext, WAL_PEER_EXT_ONCHIP_AST_OFF, WAL_AST_INDEX_NONE);
    wr16(ext, WAL_PEER_EXT_MCAST_ONCHIP_AST_OFF, WAL_AST_INDEX_NONE);
    wr16(ext, WAL_PEER_EXT_MCAST_AST_OFF, WAL_AST_INDEX_NONE);
    peer->ext = ext;
    peer->all_ones64 = ~0ull;

    uint16_t id = wal_qcache_peer_alloc(pdev, prio);
    if (id == 0) {
        /* Slot 0 stays taken (its entry goes back): id 0 is never a peer. */
        qcache_peer_slot *slot0 = &wal_soc_peer_state_get()->slots[0];
        wal_peer_pool_give(WAL_PEER_POOL_QCACHE, slot0->entry);
        slot0->entry = nullptr;
        id = wal_qcache_peer_alloc(pdev, prio);
        WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_INFO, " REO : sw_peer_id %d", id);
    }
    if (id == WAL_SW_PEER_ID_NONE) {
        wal_peer_pool_give(WAL_PEER_POOL_EXT, ext);
        pool_mgr_free((pool_mgr_set *)pdev->peer_handle_pool, peer);
        return WAL_PEER_CREATE_NO_RES;
    }
    peer->start_word = -1;
    peer->sw_peer_id = id;
    qcache_peer *e = wal_get_qcache_peer(id);
    e->type_flags |= b->row.type_flag;

    auto *data = (uint8_t *)wal_peer_pool_take(WAL_PEER_POOL_DATA, prio);
    void *sched = data != nullptr ? wal_peer_pool_take(WAL_PEER_POOL_SCHED_REC, 4) : nullptr;
    if (data == nullptr || sched == nullptr) {
        /* No scheduler record is as fatal to the peer as no data block. */
        const uint32_t st = data == nullptr ? WAL_PEER_CREATE_BAD : WAL_PEER_CREATE_NO_RES;
        wal_peer_pool_give(WAL_PEER_POOL_DATA, data);
        wal_qcache_peer_free(pdev, id);
        wal_peer_pool_give(WAL_PEER_POOL_EXT, ext);
        pool_mgr_free((pool_mgr_set *)pdev->peer_handle_pool, peer);
        return st;
    }
    memset(data, 0, WAL_PEER_DATA_BYTES);
    e->data = data;
    wr32(data, 0, (uint32_t)(uintptr_t)(data + WAL_PEER_DATA_W0_OFFSET));
    e->peer = peer;
    e->location = (pdev->mac_id & QPEER_LOC_PDEV_MASK) | (b->vdev->vdev_id << QPEER_LOC_VDEV_SHIFT & QPEER_LOC_VDEV_MASK);
    memcpy(data + WAL_PEER_DATA_MAC_OFF, b->mac, 6);
    wr16(data, WAL_PEER_DATA_ID0_OFF, id);
    wr16(data, WAL_PEER_DATA_ID1_OFF, id);
    wr32(data, WAL_PEER_DATA_FLAGS_OFF, rd32(data, WAL_PEER_DATA_FLAGS_OFF) | 0x1FFu);
    peer->vdev = b->vdev;
    peer->owner = nullptr;
    peer->pdev = pdev;
    wrptr(data, WAL_PEER_DATA_SCHED_OFF, sched);
    kora_mutex_init((kora_mutex_t *)(data + WAL_PEER_DATA_MUTEX_OFF));
    wr32(data, WAL_PEER_DATA_FLAGS2_OFF, rd32(data, WAL_PEER_DATA_FLAGS2_OFF) & ~0x3FFu);
    b->peer = peer;
    b->e = e;
    b->data = data;
    return WAL_PEER_CREATE_OK;
}

uint32_t wal_peer_alloc(wal_vdev *vdev, wal_peer **out, const uint8_t mac[6], const uint8_t *mld, void *owner,
                        uint32_t peer_type, wal_pdev *pdev)
{
    if (out != nullptr)
        *out = nullptr;
    if (out == nullptr || vdev == nullptr || pdev == nullptr || mac == nullptr ||
        pdev->mac_id >= WAL_PEER_MAX_PDEVS || vdev->vdev_peer_bitmap == nullptr || !wal_peer_mac_ok(mac) ||
        (mld != nullptr && !wal_peer_mac_ok(mld))) {
        WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE, WAL_PEER_CREATE_LOG_ERR,
                 "wal_peer_alloc: refused peer_type %d mac 0x%x 0x%x", peer_type, mac ? mac_lo(mac) : 0u,
                 mac ? mac_hi(mac) : 0u);
        return WAL_PEER_CREATE_BAD;
    }
    wal_peer_build b = {};
    b.vdev = vdev;
    b.pdev = pdev;
    b.mac = mac;
    b.type = peer_type;
    b.row = wal_peer_type_of(peer_type, vdev->vdev_type);
    b.own = wal_peer_type_own(peer_type);
    b.mcast_index = WAL_AST_INDEX_NONE;

    uint32_t st = wal_peer_alloc_records(&b);
    if (st != WAL_PEER_CREATE_OK)
        return st;
    wal_peer *peer = b.peer;
    peer->owner = owner;
    const uint16_t id = peer->sw_peer_id;

    /* Ordinary peers of an access point are counted. */
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && !(b.e->type_flags & QPEER_T_NOT_ORDINARY)) {
        if (vdev->peer_bk != nullptr)
            vdev->peer_bk->peer_count++;
        wal_peer_create_st.pdev[pdev->mac_id].peer_count++;
        wal_peer_create_st.soc_peer_count++;
    }
    if (wal_peer_create_st.dbg_switch)
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_DBG, __ATOMIC_SEQ_CST);
    peer->tid_head = peer->tid_tail = nullptr;
    kora_rmutex_init(&peer->lock);
    kora_rmutex_init(&peer->locks[WAL_PEER_NOTIFY_LOCK]);
    peer->mig_count = 0;
    peer->pdev_sta_slot = WAL_PEER_STA_SLOT_NONE;
    peer->notify_half = WAL_PEER_NOTIFY_HALF_NONE;
    wal_tx_pause_peer_init(peer);
    /* Streams admitted to the peer this id served before are not this one's. */
    wal_wmmac_ctx_clear(peer);
    (void)wal_ba_peer_attach(peer);
    /* A station's peers (its BSS peer among them) may be given traffic
     * streams (ADDTS): their admission records are made on the owning
     * thread. */
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA)
        (void)wal_wmmac_admission_post(peer, 0, 0, WAL_WMMAC_ACT_CREATE);
    for (kora_rmutex_t &m : peer->locks)
        kora_rmutex_init(&m);
    b.e->list_head = b.e->list_tail = nullptr;
    wal_peer_set_valid_sw_peer_id_bitmap(peer, id);
    if (vdev->peer_cfg_byte6 != 0 || (vdev->vdev_type == WAL_VDEV_TYPE_AP && b.own))
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_NO_TQM, __ATOMIC_SEQ_CST);

    wal_txbf_peer_init(peer);
    txbf_peer_setup(peer);
    peer->rx_dup_state = data_rx_peer_state_alloc(peer, (uint16_t)id, vdev->vdev_type);
    wal_peer_init_rx_tsf(peer);
    if (!(vdev->flags & WAL_VDEV_FLAG_PROXY_STA))
        wal_peer_ast_refresh(peer, mac);
    wal_ast_del_monitor_direct_entry(vdev, mac);
    if (peer_type != WAL_PEER_TYPE_SELF_81 && peer_type != WAL_PEER_TYPE_6)
        wal_tx_peer_init(peer);

    peer->ast_index = WAL_AST_INDEX_NONE;
    void *key = ar_wal_sw_peer_key_alloc(vdev, peer, b.row.alloc_flag);
    if (key == nullptr)
        return wal_peer_alloc_undo(&b, WAL_PEER_CREATE_NO_RES);
    peer->sw_peer_key = key;
    for (uint32_t i = 0; i < WAL_PEER_DATA_RX_TS_ENTRIES; i++) {
        uint8_t *ent = b.data + WAL_PEER_DATA_RX_TS_OFF + i * 16;
        ent[0] = 0;
        memset(ent + 8, 0xFF, 8);
    }
    wr16(b.data, WAL_PEER_DATA_WINDOW_OFF, 0x200);
    wal_peer_key_desc_flags_init(key);

    st = wal_peer_alloc_ast(&b);
    if (st != WAL_AST_OK)
        return wal_peer_alloc_undo(&b, st);
    st = wal_peer_alloc_kind(&b);
    if (st != WAL_PEER_CREATE_OK)
        return wal_peer_alloc_undo(&b, st);
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && wal_peer_needs_assoc_block(id) == 1)
        wal_peer_assoc_tx_block(peer, 1);
    st = wal_peer_alloc_first_tids(&b);
    if (st != WAL_PEER_CREATE_OK)
        return wal_peer_alloc_undo(&b, st);

    wal_peer_hw_slot_alloc(pdev, peer);
    wal_peer_alloc_addr_types(&b, mld);
    wal_peer_alloc_defaults(&b);
    wal_peer_alloc_announce(&b);
    b.e->ast_index = peer->ast_index;
    *out = peer;
    return WAL_PEER_CREATE_OK;
}

/* ---- the drain of a deleted vdev's peers ---------------------------------------------------- */

void wal_peer_list_drain(wal_vdev *vdev, wal_peer *head)
{
    while (head != nullptr) {
        wal_peer *peer = head;
        head = peer->next;
        peer->next = nullptr;
        WLAN_LOG(WAL_PEER_CREATE_LOG_MODULE,
                 WAL_PEER_CREATE_LOG_ERR,
                 "wal_peer_list_drain: vdev %d sw_peer_id %d",
                 vdev != nullptr ? vdev->vdev_id : 0xFFu,
                 peer->sw_peer_id);
        /* The scheduler lets go of each TID before its memory goes. */
        while (wal_tid *t = peer->tid_head) {
            __atomic_fetch_and(&t->flags, ~WAL_TID_IN_SCHEDQ, __ATOMIC_SEQ_CST);
            sched_algo_tid_unregister(t, SCHED_UNREG_FREE);
            wal_peer_tid_free_mem(peer, t);
            if (peer->tid_head == t)
                break; /* not this peer's list: nothing more to free */
        }
        wal_peer_unregister_all_events(peer);
        wal_peer_free_ast_entries(peer);
        wal_peer_free_resources(peer);
        wal_peer_free_records(peer);
    }
}
