/*
 * WAL peer records and their lookup by sw_peer_id.
 *
 * A peer is a handle (wal_peer, from the pdev's handle pool) and a
 * queue-cache entry (qcache_peer, from the soc's queue-cache pool set)
 * that point at each other; the soc's slot table maps a sw_peer_id to the
 * entry.  Peer creation fills a slot and sets the id in the vdev, pdev and
 * soc bitmaps; the final free clears them and empties the slot.
 *
 * Callers: every thread.  The transmit, receive and scheduler paths look a
 * peer up per frame, so the success path of the lookup is a bounds check
 * and three loads, with no lock and no call.  The slot table and entries
 * change only at creation and final free, which run after every thread
 * that could hold the id is done with it, so the lookups need no lock.
 * The bitmap words change by atomic read-modify-write only, so creation
 * and deletion on different threads never lose a bit.
 *
 * What never fails: a lookup of an id from the outside (0, 0xFFFF, out of
 * range, free) returns none; only the asserting variants stop the image,
 * and only their callers' broken promises reach them.
 */
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_bits.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ast.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_LOG_MODULE 5u
#define WAL_PEER_LOG_ERR 1u
#define WAL_PEER_LOG_INFO 3u

/* Thread id of "WLAN_SCHED0". */
#define WAL_PEER_SCHED_THREAD_ID 8u

static_assert(WAL_PEER_MAX_PDEVS == WAL_SOC_MAX_PDEVS, "one peer state per pdev of the soc");

static wal_soc_peer_state wal_peer_soc_state;

wal_soc_peer_state *wal_soc_peer_state_get(void) { return &wal_peer_soc_state; }

wal_pdev_peer_state *wal_pdev_peer_state_get(uint32_t mac_id)
{
    if (mac_id >= WAL_PEER_MAX_PDEVS)
        return nullptr;
    return &wal_peer_soc_state.pdev[mac_id];
}

void wal_peer_state_reset(void)
{
    uint32_t l = wal_peer_soc_state.max_remote_peer_sw_key_in_local_mem;
    memset(&wal_peer_soc_state, 0, sizeof(wal_peer_soc_state));
    wal_peer_soc_state.max_remote_peer_sw_key_in_local_mem = l;
}

/* ---- lookups ------------------------------------------------------------------------ */

/* Kept out of line so that the lookup's success path stays small. */
__attribute__((noinline, cold)) static void wal_peer_qcache_miss_log(uint32_t id, uint32_t caller,
                                                                     uint32_t caller1)
{
    WLAN_LOG(WAL_PEER_LOG_MODULE, WAL_PEER_LOG_ERR,
             "[wal_get_qcache_peer] : sw_peer_id %d qcache_peer NULL caller %x caller1 %x", id, caller,
             caller1);
}

/* caller: the code that asked; caller1: the code that asked it, when the
 * asking function passes it on (0 otherwise).  Return addresses are taken
 * one level only: deeper levels need frame pointers the image may lack. */
static inline qcache_peer *wal_qcache_lookup(uint32_t id, uint32_t caller, uint32_t caller1)
{
    const wal_soc_peer_state *s = &wal_peer_soc_state;
    if (id == WAL_SW_PEER_ID_NONE || id == 0 || id >= s->max_sw_peer_id)
        return nullptr;
    const qcache_peer_slot *slot = &s->slots[id];
    qcache_peer *e = slot->entry;
    if (e != nullptr && (int16_t)e->sw_peer_id == (int16_t)id && slot->sw_peer_id == id)
        return e;
    wal_peer_qcache_miss_log(id, caller, caller1);
    return nullptr;
}

__attribute__((noinline)) qcache_peer *_wal_get_qcache_peer(sw_peer_id_t sw_peer_id)
{
    return wal_qcache_lookup(sw_peer_id, (uint32_t)(uintptr_t)__builtin_return_address(0), 0);
}

__attribute__((noinline)) qcache_peer *wal_get_qcache_peer(sw_peer_id_t sw_peer_id)
{
    qcache_peer *qcache_peer =
        wal_qcache_lookup(sw_peer_id, (uint32_t)(uintptr_t)__builtin_return_address(0), 0);
    A_ASSERT_SRC_AT(qcache_peer, "wal_peer_mgmt", 530);
    return qcache_peer;
}

wal_peer *wal_get_peer_entry_assert(sw_peer_id_t sw_peer_id)
{
    const wal_soc_peer_state *s = &wal_peer_soc_state;
    if (sw_peer_id == WAL_SW_PEER_ID_NONE || sw_peer_id >= s->max_sw_peer_id)
        A_ASSERT_SRC_AT(0, "wal_peer_mgmt", 446);
    /* A free slot is no peer: never read through its empty entry. */
    const qcache_peer *e = s->slots[sw_peer_id].entry;
    return e == nullptr ? nullptr : e->peer;
}

wal_peer *wal_get_peer_entry(sw_peer_id_t sw_peer_id)
{
    if (sw_peer_id == 0)
        return nullptr;
    return wal_get_peer_entry_assert(sw_peer_id);
}

__attribute__((noinline)) wal_peer *wal_peer_handle_by_sw_id(sw_peer_id_t sw_peer_id)
{
    const wal_soc_peer_state *s = &wal_peer_soc_state;
    if (sw_peer_id >= s->max_sw_peer_id)
        return nullptr;
    /* Run for its log: a free or stale slot names the caller. */
    (void)wal_qcache_lookup(sw_peer_id, (uint32_t)(uintptr_t)__builtin_return_address(0), 0);
    const qcache_peer *e = s->slots[sw_peer_id].entry;
    return e == nullptr ? nullptr : e->peer;
}

void *wal_peer_get_owner_by_sw_id(sw_peer_id_t sw_peer_id)
{
    if (sw_peer_id == WAL_SW_PEER_ID_NONE)
        return nullptr;
    const wal_soc_peer_state *s = &wal_peer_soc_state;
    if (sw_peer_id >= s->max_sw_peer_id)
        return nullptr;
    const qcache_peer *e = s->slots[sw_peer_id].entry;
    if (e == nullptr || e->peer == nullptr)
        return nullptr;
    return e->peer->owner;
}

wal_tid *wal_peer_get_tid(wal_peer *peer, uint32_t tidno)
{
    if (peer == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return nullptr;
    if (tidno >= 32)
        return nullptr;
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t bit = 1u << tidno;
    wal_tid *found = nullptr;
    kora_rmutex_lock(&peer->lock);
    if (!(e->delete_requested_tidmask & bit) && !(peer->deleted_tidmask & bit) &&
        (e->tid_created_tidmask & bit)) {
        for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
            if (WAL_TID_NO(t) == tidno) {
                found = t;
                break;
            }
        }
    }
    kora_rmutex_unlock(&peer->lock);
    return found;
}

uint32_t wal_peer_get_mac_addr_dbg(wal_peer *peer, uint8_t mac_out[6])
{
    wal_soc_peer_state *s = &wal_peer_soc_state;
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    /* The vdev of the entry's location word; the handle's vdev is the same
     * record while the peer exists. */
    wal_vdev *vdev = peer->vdev;
    if (cmnos_thread_get_current_id() == WAL_PEER_SCHED_THREAD_ID && wal_soc_pdev_count() > 0) {
        s->rt_dbg_peer = peer;
        uint32_t w0 = 0;
        if (vdev != nullptr)
            memcpy(&w0, vdev, sizeof(w0));
        s->rt_dbg_vdev_word = w0;
    }
    if ((e->type_flags & QPEER_T_SELF) && vdev != nullptr) {
        memcpy(mac_out, vdev->mac_addr, 6);
    } else if (vdev != nullptr && (vdev->flags & WAL_VDEV_FLAG_PROXY_STA) && (e->type_flags & QPEER_T_TYPE1) &&
               e->data != nullptr) {
        memcpy(mac_out, e->data + 4, 6);
    } else {
        wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac_out);
    }
    return 0;
}

wal_peer *wal_peer_find_by_mac(wal_peer *first, const uint8_t mac[6])
{
    for (wal_peer *p = first; p != nullptr; p = p->next) {
        uint8_t a[6];
        wal_peer_get_mac_addr_dbg(p, a);
        if (memcmp(a, mac, 4) == 0 && memcmp(a + 4, mac + 4, 2) == 0)
            return p;
    }
    return nullptr;
}

/* ---- activity ------------------------------------------------------------------------------ */

void wal_peer_activity_note(wal_peer *peer, uint32_t dir, uint32_t is_data, uint32_t tsf)
{
    if (peer == nullptr)
        return;
    /* 0 means "never": a stamp taken at TSF 0 reads as 1. */
    const uint32_t t = tsf != 0 ? tsf : 1u;
    if (dir == WAL_PEER_ACT_TX)
        peer->last_tx_tsf = t;
    else
        peer->last_rx_tsf = t;
    if (is_data)
        peer->last_data_tsf = t;
    else
        peer->last_mgmt_tsf = t;
}

uint32_t wal_peer_get_tsf_delta(const wal_peer *peer, const void *ml_peer, uint32_t dir, uint32_t mode)
{
    (void)ml_peer;
    (void)mode;
    if (peer == nullptr)
        return 0;
    if (dir == WAL_PEER_ACT_TX)
        return peer->last_tx_tsf;
    if (dir == WAL_PEER_ACT_RX)
        return peer->last_rx_tsf;
    if (peer->last_tx_tsf == 0)
        return peer->last_rx_tsf;
    if (peer->last_rx_tsf == 0)
        return peer->last_tx_tsf;
    return (int32_t)(peer->last_tx_tsf - peer->last_rx_tsf) > 0 ? peer->last_tx_tsf : peer->last_rx_tsf;
}

uint64_t wal_peer_last_mgmt_ctrl_activity(const wal_peer *peer, const void *ml_peer, uint32_t arg, uint32_t mode)
{
    (void)ml_peer;
    (void)arg;
    (void)mode;
    if (peer == nullptr)
        return 0;
    return (uint64_t)peer->last_mgmt_tsf << 32 | peer->last_data_tsf;
}

uint32_t wal_peer_buffered_mpdus(wal_peer *peer, uint32_t all_tids)
{
    if (peer == nullptr)
        return 0;
    uint32_t n = 0;
    kora_rmutex_lock(&peer->lock);
    for (const wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (!all_tids && WAL_TID_NO(t) >= 16u)
            continue;
        n += t->hw_count + (t->frq.num_mpdus > 0 ? (uint32_t)t->frq.num_mpdus : 0u);
    }
    kora_rmutex_unlock(&peer->lock);
    return n;
}

/* ---- valid-id bitmaps -------------------------------------------------------------------- */

uint32_t wal_peer_bitmap_next(const uint64_t *bitmap, uint32_t start, uint32_t kind)
{
    const wal_soc_peer_state *s = &wal_peer_soc_state;
    const uint32_t sentinel = kind == WAL_PEER_BITMAP_ML ? WAL_ML_PEER_ID_NONE : WAL_SW_PEER_ID_NONE;
    const uint32_t bound = kind == WAL_PEER_BITMAP_ML ? s->max_ml_peer_id : s->max_sw_peer_id;
    if (bitmap == nullptr || start >= bound)
        return sentinel;
    const uint32_t words = (bound + 63) / 64;
    uint32_t w = start / 64;
    uint32_t shift = start % 64;
    for (;;) {
        uint32_t bit = cmnos_lowest_set_bit64(bitmap[w] >> shift);
        if (bit < 64) {
            uint32_t id = w * 64 + shift + bit;
            /* Bits past the bound are no ids (the last word's tail). */
            return id < bound ? id : sentinel;
        }
        if (++w >= words)
            return sentinel;
        shift = 0;
    }
}

uint64_t *wal_peer_pdev_bitmap(const wal_peer *peer)
{
    if (peer == nullptr || peer->pdev == nullptr)
        return nullptr;
    const wal_pdev_peer_state *ps = wal_pdev_peer_state_get(peer->pdev->mac_id);
    return ps == nullptr ? nullptr : ps->pdev_peer_bitmap;
}

/* Bitmap words are taken 8-aligned (the soc arena on 8, the vdev maps as
 * pool elements of whole words): tell the compiler, so that the 64-bit
 * atomics stay inline instructions on a 32-bit target. */
typedef uint64_t wal_peer_map_word __attribute__((aligned(8)));
static inline wal_peer_map_word *wal_peer_map_at(uint64_t *map, uint32_t w)
{
    return (wal_peer_map_word *)&map[w];
}

/* Whether the id's bit is set in the valid-id map of a vdev, pdev or soc. */
static inline bool wal_peer_chk_peermap(const uint64_t *map, uint32_t id)
{
    return map != nullptr && ((map[id / 64] >> (id % 64)) & 1u) != 0;
}
static inline bool wal_peer_chk_peermap(const wal_vdev *vdev, uint32_t id)
{
    return wal_peer_chk_peermap(vdev->vdev_peer_bitmap, id);
}
static inline bool wal_peer_chk_peermap(const wal_pdev *pdev, uint32_t id)
{
    const wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev->mac_id);
    return ps != nullptr && wal_peer_chk_peermap(ps->pdev_peer_bitmap, id);
}
static inline bool wal_peer_chk_peermap(const wal_soc_peer_state *soc, uint32_t id)
{
    return wal_peer_chk_peermap(soc->soc_peer_bitmap, id);
}
#define QCACHE_CHK_PEERMAP(obj, id) wal_peer_chk_peermap((obj), (id))

#ifndef FALSE
#define FALSE 0
#endif

void wal_peer_set_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id)
{
    wal_soc_peer_state *walsoc = &wal_peer_soc_state;
    A_ASSERT(sw_peer_id < walsoc->max_sw_peer_id);
    const uint64_t bit = 1ull << (sw_peer_id % 64);
    const uint32_t w = sw_peer_id / 64;
    wal_pdev *pdev = peer->pdev;
    /* A record without its map keeps no bit: the checks below then stop
     * the image naming that record. */
    uint64_t *maps[3] = {peer->vdev->vdev_peer_bitmap, wal_peer_pdev_bitmap(peer), walsoc->soc_peer_bitmap};
    for (uint64_t *m : maps) {
        if (m != nullptr)
            __atomic_fetch_or(wal_peer_map_at(m, w), bit, __ATOMIC_SEQ_CST);
    }
    A_ASSERT_SRC_AT((QCACHE_CHK_PEERMAP(peer->vdev, sw_peer_id)), "wal_peer_mgmt", 1871);
    A_ASSERT_SRC_AT((QCACHE_CHK_PEERMAP(pdev, sw_peer_id)), "wal_peer_mgmt", 1872);
    A_ASSERT_SRC_AT((QCACHE_CHK_PEERMAP(walsoc, sw_peer_id)), "wal_peer_mgmt", 1873);
}

void wal_peer_clear_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id)
{
    wal_soc_peer_state *s = &wal_peer_soc_state;
    A_ASSERT(sw_peer_id < s->max_sw_peer_id);
    const uint64_t bit = 1ull << (sw_peer_id % 64);
    const uint32_t w = sw_peer_id / 64;
    uint64_t *vmap = peer->vdev->vdev_peer_bitmap;
    uint64_t *pmap = wal_peer_pdev_bitmap(peer);
    uint64_t *smap = s->soc_peer_bitmap;
    const uint64_t vword = vmap ? __atomic_and_fetch(wal_peer_map_at(vmap, w), ~bit, __ATOMIC_SEQ_CST) : 0;
    const uint64_t pword = pmap ? __atomic_and_fetch(wal_peer_map_at(pmap, w), ~bit, __ATOMIC_SEQ_CST) : 0;
    const uint64_t sword = smap ? __atomic_and_fetch(wal_peer_map_at(smap, w), ~bit, __ATOMIC_SEQ_CST) : 0;
    const uint32_t pdev_id = peer->pdev->mac_id;
    wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev_id);
    ps->clr_dbg[0] = vword;
    ps->clr_dbg[1] = pword;
    ps->clr_dbg[2] = sword;
    /* Log words are 32 bits: each map and the mask go as the half that
     * holds the id's bit. */
    const uint32_t half = (sw_peer_id % 64) >= 32 ? 32 : 0;
    WLAN_LOG(WAL_PEER_LOG_MODULE, WAL_PEER_LOG_INFO,
             "CLR_BIT vdev_peer_bitmap:0x%llx pdev_peer_bitmap:0x%llx soc_peer_bitmap:0x%llx sw_peer_id:%d "
             "mask:0x%llx pdev_id:%d vdev_id:%d",
             (uint32_t)(vword >> half), (uint32_t)(pword >> half), (uint32_t)(sword >> half),
             (uint32_t)sw_peer_id, (uint32_t)(bit >> half), pdev_id, peer->vdev->vdev_id);
    if ((vword & bit) || (pword & bit))
        A_ASSERT_SRC_AT(FALSE, "wal_peer_mgmt", 1915);
}
