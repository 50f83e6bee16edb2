/*
 * Small peer operations and the release of a peer's records.
 *
 * The soc's hardware debug set-up allocates the debug transmit peer on
 * "WLAN BE" during the soc attach; this first form allocates its record
 * only (no queue-cache entry or TIDs yet).
 *
 * The final free gives back everything a peer holds.  Peer deletion runs it
 * once every thread is done with the peer; peer creation runs it directly
 * to undo a half-made peer that no other thread has seen, so each step
 * skips what was never taken.  Both run on the thread of the host's peer
 * commands.
 */
#include "wal/wal_peer_mgmt.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/pool_mgr_api.h"
#include "platform/wlan_log.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_MGMT_LOG_MODULE 5u
#define WAL_PEER_MGMT_LOG_INFO 3u

static wal_peer_dbg_special *wal_peer_dbg_special_rec;

uint32_t wal_peer_dbg_special_alloc(wal_soc *soc)
{
    wal_peer_dbg_special *p = (wal_peer_dbg_special *)wal_alloc_soc_mem(sizeof(*p));
    p->soc = soc;
    wal_peer_dbg_special_rec = p;
    return 0;
}

wal_peer_dbg_special *wal_peer_dbg_special_get(void)
{
    return wal_peer_dbg_special_rec;
}

/* ---- delete steps ----------------------------------------------------------------------- */

/* First form: sets the bit and, once all five steps are in, posts the
 * confirmation (message 10) to "WLAN BE" once. */
void wal_peer_del_step_done(wal_peer *peer, uint32_t bit)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr)
        return;
    const uint32_t old = __atomic_fetch_or(&e->qpeer_flags, bit, __ATOMIC_SEQ_CST);
    if ((old & WAL_PEER_DEL_STEPS_ALL) == WAL_PEER_DEL_STEPS_ALL || ((old | bit) & WAL_PEER_DEL_STEPS_ALL) != WAL_PEER_DEL_STEPS_ALL)
        return;
    cmnos_thread_blk *thread = cmnos_thread_get_by_id(2);
    if (thread != nullptr)
        cmnos_thread_msg_send(thread, WAL_PEER_DEL_CONF_MSG, 0, (uint64_t)(uintptr_t)peer, 0, 0);
}

/* ---- address entries ---------------------------------------------------------------------- */

static bool wal_peer_chain_has(const wal_peer *peer, const void *key)
{
    for (const void *k = peer->sw_peer_key; k != nullptr; k = wal_sw_peer_key_next(k))
        if (k == key)
            return true;
    return false;
}

void wal_peer_free_ast_entry(wal_pdev *pdev, wal_peer *peer, const uint8_t mac[6], uint32_t mcast,
                             uint32_t release)
{
    if (release == 0 || pdev == nullptr || peer == nullptr || pdev->ast == nullptr)
        return;
    uint16_t index = WAL_AST_INDEX_NONE;
    void *key = wal_ast_find_peer_key(pdev, mac, mcast, &index, 0);
    if (key == nullptr || index == WAL_AST_INDEX_NONE)
        return;
    wal_ast_handle *h = pdev->ast;
    WLAN_LOG(WAL_PEER_MGMT_LOG_MODULE, WAL_PEER_MGMT_LOG_INFO,
             "FREE_AST_ENTRY: peer=%p sw_peer_id=%umac_addr=0x%x %x  ast_index=0x%x valid_bmap[ast_index]=0x%x",
             (uint32_t)(uintptr_t)peer, peer->sw_peer_id,
             (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
             (uint32_t)mac[4] | (uint32_t)mac[5] << 8, index, h->ast_entry_valid_bmap[index / 8]);
    /* The record goes back on the chain, so that the final free gives it back. */
    const wal_ast_entry *e = wal_ast_get_entry(0, index);
    if (!wal_peer_chain_has(peer, key) && wal_sw_peer_key_owner(key) != nullptr && e != nullptr &&
        (e->w[1] & WAL_AST_W1_ENABLED) && !(e->w[1] & WAL_AST_W1_WDS)) {
        wal_sw_peer_key_next_set(key, peer->sw_peer_key);
        peer->sw_peer_key = key;
    }
    wal_ast_del_peer_mec_entries(pdev, peer);
    wal_ast_free_entry(h, index);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    wal_ast_entry_sync(peer, index, WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH | WAL_AST_SYNC_REO);
}

void wal_peer_free_ast_entries(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    e->type_flags |= QPEER_T_AST_RELEASED;
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_OWN_ADDR, __ATOMIC_SEQ_CST);
    if (peer->ast_index == WAL_AST_INDEX_NONE)
        return;
    uint8_t mac[6];
    wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac);
    wal_vdev *vdev = peer->vdev;
    peer->sw_peer_key = nullptr;
    wal_peer_free_ast_entry(peer->pdev, peer, mac, 0, 1);
    wal_peer_free_ast_entry(peer->pdev, peer, mac, 1, (e->type_flags & QPEER_T_MCAST_ENTRY) ? 1u : 0u);
    if (!(e->type_flags & QPEER_T_SELF))
        wal_ast_peer_unmap_send(peer, mac, 0, 0);
    peer->ast_index = WAL_AST_INDEX_NONE;
    if ((e->type_flags & QPEER_T_TYPE1) && vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA &&
        vdev->own_ast_valid) {
        wal_peer_free_ast_entry(peer->pdev, peer, vdev->mac_addr, 0, 1);
        vdev->own_ast_valid = 0;
        vdev->own_ast_index = WAL_AST_INDEX_NONE;
    }
}

/* ---- the final free ------------------------------------------------------------------------- */

static pool_mgr_set *wal_peer_mgmt_set(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    return s->pools != nullptr ? (pool_mgr_set *)s->pools->slot[slot] : nullptr;
}

static void wal_peer_mgmt_set_free(uint32_t slot, void *elem)
{
    pool_mgr_set *set = wal_peer_mgmt_set(slot);
    if (set != nullptr && elem != nullptr)
        pool_mgr_free(set, elem);
}

/* Frees the MSDU flow queues of every flow slot of a hardware peer record. */
static void wal_peer_key_flows_free(wal_pdev *pdev, wal_peer *peer, void *key)
{
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
        for (uint32_t i = 0; i < WAL_FLOW_SLOT_GROUP_BYTES / sizeof(wal_flow_slot); i++) {
            auto *slot = (wal_flow_slot *)((uint8_t *)key + WAL_SW_PEER_KEY_QBLOCKS + g * WAL_FLOW_SLOT_GROUP_BYTES +
                                           i * sizeof(wal_flow_slot));
            wal_tx_msdu_flowq_ptr_free(pdev, slot, peer);
        }
    }
}

static bool wal_peer_id_in_bitmap(const wal_vdev *vdev, uint16_t id)
{
    return vdev != nullptr && vdev->vdev_peer_bitmap != nullptr &&
           ((vdev->vdev_peer_bitmap[id / 64] >> (id % 64)) & 1u) != 0;
}

void wal_peer_free_resources(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_pdev *pdev = peer->pdev;
    wal_vdev *vdev = peer->vdev;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    for (wal_tcl_flow *&flow : peer->classify_flow) {
        if (flow != nullptr)
            ar_wal_peer_clean_up_flow(pdev, flow, peer);
        flow = nullptr;
    }
    void *key = peer->sw_peer_key;
    peer->sw_peer_key = nullptr;
    while (key != nullptr) {
        void *next = wal_sw_peer_key_next(key);
        wal_sw_peer_key_next_set(key, nullptr);
        wal_peer_key_flows_free(pdev, peer, key);
        ar_wal_sw_peer_key_free(key, pdev);
        key = next;
    }
    if (vdev != nullptr) {
        for (wal_peer *&own : vdev->own_peer)
            if (own == peer)
                own = nullptr;
        if (vdev->own_peer2 == peer)
            vdev->own_peer2 = nullptr;
        if (vdev->bss_peer == peer)
            vdev->bss_peer = nullptr;
    }
    if (peer->hw_slot != 0) {
        wal_peer_hw_slot_free(pdev, peer->hw_slot);
        peer->hw_slot = 0;
    }
    if (wal_peer_id_in_bitmap(vdev, peer->sw_peer_id))
        wal_peer_clear_valid_sw_peer_id_bitmap(peer, peer->sw_peer_id);
    uint8_t *data = e != nullptr ? e->data : nullptr;
    if (data != nullptr) {
        void *sched = nullptr;
        memcpy(&sched, data + WAL_PEER_DATA_SCHED_OFF, sizeof(sched));
        wal_peer_mgmt_set_free(WAL_PEER_POOL_SCHED_REC, sched);
        memset(data + WAL_PEER_DATA_SCHED_OFF, 0, sizeof(sched));
        kora_mutex_destroy((kora_mutex_t *)(data + WAL_PEER_DATA_MUTEX_OFF));
    }
    kora_mutex_destroy(&peer->lock);
    for (kora_rmutex_t &m : peer->locks)
        kora_mutex_destroy(&m);
    if (e == nullptr)
        return;
    /* Creation counted every ordinary peer of an access point. */
    if (vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_AP && !(e->type_flags & QPEER_T_NOT_ORDINARY)) {
        wal_peer_create_state *cs = wal_peer_create_state_get();
        if (vdev->peer_bk != nullptr && vdev->peer_bk->peer_count > 0)
            vdev->peer_bk->peer_count--;
        if (pdev != nullptr && pdev->mac_id < WAL_PEER_MAX_PDEVS && cs->pdev[pdev->mac_id].peer_count > 0)
            cs->pdev[pdev->mac_id].peer_count--;
        if (cs->soc_peer_count > 0)
            cs->soc_peer_count--;
    }
    if ((e->type_flags & QPEER_T_TYPE1) && (e->qpeer_flags & QPEER_F_VDEV_FLOW) && vdev != nullptr &&
        vdev->vdev_flow != nullptr) {
        ar_wal_peer_clean_up_flow(pdev, vdev->vdev_flow, peer);
        vdev->vdev_flow = nullptr;
        __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_VDEV_FLOW, __ATOMIC_SEQ_CST);
    }
    wal_peer_mgmt_set_free(WAL_PEER_STATS_POOL, e->stats);
    e->stats = nullptr;
}

void wal_qcache_peer_free(wal_pdev *pdev, uint16_t sw_peer_id)
{
    (void)pdev;
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s->slots == nullptr || s->pools == nullptr || sw_peer_id == 0 || sw_peer_id >= s->max_sw_peer_id)
        return;
    qcache_peer_slot *slot = &s->slots[sw_peer_id];
    qcache_peer *e = slot->entry;
    slot->entry = nullptr;
    pool_mgr_free_to_pool((pool_mgr_pool *)s->pools->slot[WAL_PEER_POOL_SLOT_TABLE], slot);
    if (e == nullptr)
        return;
    e->slot = nullptr;
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DELETE_CONFIRMED, __ATOMIC_SEQ_CST);
    wal_peer_mgmt_set_free(WAL_PEER_POOL_DATA, e->data);
    e->data = nullptr;
    wal_peer_mgmt_set_free(WAL_PEER_POOL_QCACHE, e);
}

void wal_peer_free_records(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_qcache_peer_free(peer->pdev, peer->sw_peer_id);
    wal_peer_mgmt_set_free(WAL_PEER_POOL_EXT, peer->ext);
    peer->ext = nullptr;
    pool_mgr_set *handles =
        peer->pdev != nullptr ? (pool_mgr_set *)peer->pdev->peer_handle_pool : wal_peer_mgmt_set(WAL_PEER_POOL_HANDLE);
    if (handles != nullptr)
        pool_mgr_free(handles, peer);
}

/* ---- small peer operations ------------------------------------------------------------------- */
/* Until peer parameters and the statistics refresh exist, these record
 * what they were asked. */

static wal_peer_small_rec wal_peer_small_calls;

void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value)
{
    (void)peer;
    wal_peer_small_calls.set_param++;
    wal_peer_small_calls.last_param_id = id;
    wal_peer_small_calls.last_param_value = value;
}

void wal_peer_ast_refresh(wal_peer *peer, const uint8_t mac[6])
{
    (void)peer;
    (void)mac;
    wal_peer_small_calls.ast_refresh++;
}

wal_peer_small_rec *wal_peer_small_rec_get(void)
{
    return &wal_peer_small_calls;
}

void wal_peer_small_rec_reset(void)
{
    wal_peer_small_calls = wal_peer_small_rec{};
}
