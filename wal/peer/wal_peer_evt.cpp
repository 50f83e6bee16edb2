/*
 * Peer events: registration of callbacks for one peer's events, or for the
 * events of every peer of a vdev, and their delivery as message 4.
 *
 * Registrants (the WLAN layer, the transmit and receive paths, the
 * scheduler, the offloads) call wal_peer_register_event on their own
 * thread; the callback later runs on that thread (or on the one
 * wal_peer_update_event_registration names).  The records live in a list
 * of the vdev.  The peer's queue-cache entry keeps the OR of the masks of
 * the peer's own records and the vdev the OR of its vdev-wide records, so
 * the transmit and receive paths skip everything with one AND.  The
 * transmit path's notifier (wal_peer_notify_event) walks the list and
 * posts one message 4 per matching record; wal_peer_event_msg_hdlr runs
 * the callback on the receiving thread, after checking again that the peer
 * still exists, is not being deleted and is still listened to.
 *
 * Peer events 0x4 and 0x8 are mirrored in the TID flags (bits 8 and 9) of
 * the peers that have a listener, so the TID code can test them per frame.
 *
 * Locking: the vdev's recursive peer_evt_lock guards the list, the
 * records, both masks and the peers' presend_ps_pending byte.  Lock order:
 * that mutex, then a peer's lock (TID flags), then the pool's.  While a
 * notifier walks the list (peer_evt_depth non-zero) a record is never
 * freed, only marked remove_pending; the last walker frees the marked
 * records.  Messages are posted with no lock of this module held.
 */
#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_EVT_LOG_MODULE 5u
#define WAL_PEER_EVT_LOG_ERR 1u
#define WAL_PEER_EVT_LOG_INFO 3u

/* The soc option that takes every record of an access point from the
 * first pools. */
#define WAL_PEER_EVT_SOC_OPT_AP_PRIO (1u << 1)
/* Pool priorities: ordinary peers start at the second pool; the device's
 * own kinds of peer and vdev-wide records at the first. */
#define WAL_PEER_EVT_PRIO_PEER 10u
#define WAL_PEER_EVT_PRIO_HIGH 1u
/* Peers whose records come from the first pools. */
#define WAL_PEER_EVT_HIGH_TYPES (QPEER_T_TDLS_ON_STA | QPEER_T_TYPE1 | QPEER_T_TYPE80)
/* The soc peer pool slot of the 24-byte event records. */
#define WAL_PEER_POOL_EVT_REG 25u

uint64_t g_wal_peer_watched_event = WAL_PEER_EVT_PRESEND_PS;

/* ---- sizes -------------------------------------------------------------------- */

uint32_t wal_peer_event_size(uint32_t event_bit)
{
    switch (event_bit) {
    case WAL_PEER_EVT_SPARE_WORD:
    case WAL_PEER_EVT_TX_PS:
    case WAL_PEER_EVT_TX_STATE:
    case WAL_PEER_EVT_SENDN:
    case WAL_PEER_EVT_SPARE_WORD_B:
    case WAL_PEER_EVT_SPARE_WORD_C:
    case WAL_PEER_EVT_SPARE_WORD_D:
    case WAL_PEER_EVT_FAKE_SLEEP:
    case WAL_PEER_EVT_NO_RESP: return 12;
    case WAL_PEER_EVT_MGMT_RX: return 76;
    case WAL_PEER_EVT_UL_TRIG:
    case WAL_PEER_EVT_SPARE_TRIPLE:
    case WAL_PEER_EVT_BA: return 20;
    case WAL_PEER_EVT_CONN:
    case WAL_PEER_EVT_SPARE_PAIR_A:
    case WAL_PEER_EVT_SPARE_PAIR_B:
    case WAL_PEER_EVT_KICKOUT:
    case WAL_PEER_EVT_SPARE_PAIR_C: return 16;
    case WAL_PEER_EVT_TX_FRAME:
    case WAL_PEER_EVT_PM4: return 28;
    case WAL_PEER_EVT_SPARE_SIX:
    case WAL_PEER_EVT_RX_DATA: return 32;
    case WAL_PEER_EVT_ENQ_FIRST:
    case WAL_PEER_EVT_PRESEND_PS: return 36;
    default:
        return WAL_PEER_EVT_MAX_BYTES;
    }
}

/* ---- records ------------------------------------------------------------------ */

uint32_t wal_peer_evt_pool_index(void)
{
    for (uint32_t i = 0; i < WAL_PDEV_PEER_POOLS; i++)
        if (wal_pdev_peer_pool_slots[i] == WAL_PEER_POOL_EVT_REG)
            return i;
    return WAL_PDEV_PEER_POOLS;
}

static pool_mgr_set *wal_peer_evt_pool(const wal_vdev *vdev)
{
    if (vdev->pdev == nullptr)
        return nullptr;
    wal_pdev_peer_state *ps = wal_pdev_peer_state_get(vdev->pdev->mac_id);
    const uint32_t i = wal_peer_evt_pool_index();
    if (ps == nullptr || i >= WAL_PDEV_PEER_POOLS)
        return nullptr;
    return (pool_mgr_set *)ps->pools[i];
}

static uint32_t wal_peer_evt_prio(const wal_peer *peer, const wal_vdev *vdev)
{
    const wal_soc *soc = g_wal_soc;
    if (soc != nullptr && (soc->options & WAL_PEER_EVT_SOC_OPT_AP_PRIO) && vdev->vdev_type == WAL_VDEV_TYPE_AP)
        return WAL_PEER_EVT_PRIO_HIGH;
    if (peer == nullptr)
        return WAL_PEER_EVT_PRIO_HIGH;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t type_flags = q != nullptr ? q->type_flags : 0;
    return (type_flags & WAL_PEER_EVT_HIGH_TYPES) ? WAL_PEER_EVT_PRIO_HIGH : WAL_PEER_EVT_PRIO_PEER;
}

/* List mutex held. */
static wal_peer_event_reg *wal_peer_evt_find_locked(wal_vdev *vdev, wal_peer *peer, wal_peer_evt_cb_t cb,
                                                    wal_peer_event_reg **prev_out)
{
    wal_peer_event_reg *prev = nullptr;
    for (wal_peer_event_reg *r = vdev->peer_evt_head; r != nullptr; prev = r, r = r->next)
        if (r->callback == cb && r->peer == peer && r->vdev == vdev) {
            if (prev_out != nullptr)
                *prev_out = prev;
            return r;
        }
    return nullptr;
}

/* List mutex held; no walk in progress. */
static void wal_peer_evt_unlink_free(wal_vdev *vdev, wal_peer_event_reg *prev, wal_peer_event_reg *r)
{
    if (prev == nullptr)
        vdev->peer_evt_head = r->next;
    else
        prev->next = r->next;
    if (vdev->peer_evt_tail == r)
        vdev->peer_evt_tail = prev;
    r->next = nullptr;
    pool_mgr_set *pool = wal_peer_evt_pool(vdev);
    if (pool != nullptr)
        pool_mgr_free(pool, r);
}

void wal_peer_event_reap(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *prev = nullptr;
    wal_peer_event_reg *r = vdev->peer_evt_head;
    while (r != nullptr) {
        wal_peer_event_reg *next = r->next;
        if (r->remove_pending)
            wal_peer_evt_unlink_free(vdev, prev, r);
        else
            prev = r;
        r = next;
    }
    kora_rmutex_unlock(&vdev->peer_evt_lock);
}

/* ---- masks and TID flags ------------------------------------------------------ */

void wal_peer_tids_set_event_flags(wal_peer *peer, wal_tid *tid, uint32_t events, uint32_t set)
{
    const uint32_t flags = (events & WAL_PEER_EVT_TID_BITS) << WAL_PEER_EVT_TID_FLAG_SHIFT;
    if (peer == nullptr || flags == 0)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = tid != nullptr ? tid : peer->tid_head; t != nullptr; t = tid != nullptr ? nullptr : t->next) {
        if (set)
            __atomic_fetch_or(&t->flags, flags, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&t->flags, ~flags, __ATOMIC_SEQ_CST);
    }
    kora_rmutex_unlock(&peer->lock);
}

/* The OR of the masks of the live records of this peer (none: the
 * vdev-wide records).  List mutex held. */
static uint32_t wal_peer_evt_or(const wal_vdev *vdev, const wal_peer *peer)
{
    uint32_t mask = 0;
    for (const wal_peer_event_reg *r = vdev->peer_evt_head; r != nullptr; r = r->next)
        if (r->peer == peer && !r->remove_pending)
            mask |= r->event_mask;
    return mask;
}

static uint32_t wal_peer_evt_own_mask(const wal_peer *peer)
{
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    return q != nullptr ? __atomic_load_n(&q->event_mask, __ATOMIC_ACQUIRE) : 0;
}

/* Moves the TID flags of the TID-mirrored bits that changed from old to
 * now, lowest bit first.  A lost bit stays while keep still has it. */
static void wal_peer_evt_tid_update(wal_peer *peer, uint32_t old, uint32_t now, uint32_t keep)
{
    const uint32_t changed = (old ^ now) & WAL_PEER_EVT_TID_BITS;
    for (uint32_t bit = WAL_PEER_EVT_TX_PS; bit <= WAL_PEER_EVT_TX_STATE; bit <<= 1) {
        if (!(changed & bit))
            continue;
        if (now & bit)
            wal_peer_tids_set_event_flags(peer, nullptr, bit, 1);
        else if (!(keep & bit))
            wal_peer_tids_set_event_flags(peer, nullptr, bit, 0);
    }
}

/* Sets the peer's TID flags of the TID-mirrored bits in changed as the
 * peer's and the vdev's masks have them now (a bit either has is set).
 * Called with the list mutex down: the TID flags are set under the peer's
 * lock, which a flush holds while it notifies the peer's events (the list
 * mutex).  Two changes of one peer meet here in either order: each sets
 * the bits from the masks as they are when it runs, so the last one leaves
 * the latest. */
static void wal_peer_evt_tid_apply(wal_vdev *vdev, wal_peer *peer, uint32_t changed)
{
    /* The masks are read under the peer's lock too, so an apply that read
     * older masks is done setting before a later one reads. */
    kora_rmutex_lock(&peer->lock);
    for (uint32_t bit = WAL_PEER_EVT_TX_PS; bit <= WAL_PEER_EVT_TX_STATE; bit <<= 1) {
        if (!(changed & bit))
            continue;
        const uint32_t all = __atomic_load_n(&vdev->peer_evt_mask, __ATOMIC_ACQUIRE) | wal_peer_evt_own_mask(peer);
        wal_peer_tids_set_event_flags(peer, nullptr, bit, (all & bit) != 0 ? 1u : 0u);
    }
    kora_rmutex_unlock(&peer->lock);
}

/* Recomputes the peer's mask (peer given) or the vdev-wide mask, and the
 * TID flags that follow the vdev-wide one.  List mutex held.  For a peer,
 * answers the TID-mirrored bits that changed, whose TID flags the caller
 * sets with wal_peer_evt_tid_apply once the list mutex is down. */
static uint32_t wal_peer_evt_recompute(wal_vdev *vdev, wal_peer *peer)
{
    const uint32_t now = wal_peer_evt_or(vdev, peer);
    if (peer != nullptr) {
        qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
        if (q == nullptr)
            return 0;
        const uint32_t old = q->event_mask;
        __atomic_store_n(&q->event_mask, now, __ATOMIC_RELEASE);
        return (old ^ now) & WAL_PEER_EVT_TID_BITS;
    }
    const uint32_t old = vdev->peer_evt_mask;
    __atomic_store_n(&vdev->peer_evt_mask, now, __ATOMIC_RELEASE);
    if (((old ^ now) & WAL_PEER_EVT_TID_BITS) == 0)
        return 0;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
        wal_peer_evt_tid_update(p, old, now, wal_peer_evt_own_mask(p));
    return 0;
}

/* Recomputes as above, lets the list mutex go and sets the peer's TID
 * flags that changed. */
static void wal_peer_evt_recompute_unlock(wal_vdev *vdev, wal_peer *peer)
{
    const uint32_t changed = wal_peer_evt_recompute(vdev, peer);
    kora_rmutex_unlock(&vdev->peer_evt_lock);
    if (changed != 0)
        wal_peer_evt_tid_apply(vdev, peer, changed);
}

/* ---- registration ------------------------------------------------------------- */

wal_peer_event_reg *wal_peer_event_find(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback)
{
    if (vdev == nullptr && peer != nullptr)
        vdev = peer->vdev;
    if (vdev == nullptr)
        return nullptr;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *r = wal_peer_evt_find_locked(vdev, peer, callback, nullptr);
    kora_rmutex_unlock(&vdev->peer_evt_lock);
    return r;
}

uint32_t wal_peer_event_mask_of(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback)
{
    if (vdev == nullptr && peer != nullptr)
        vdev = peer->vdev;
    if (vdev == nullptr)
        return 0;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    const wal_peer_event_reg *r = wal_peer_evt_find_locked(vdev, peer, callback, nullptr);
    const uint32_t mask = r != nullptr && !r->remove_pending ? r->event_mask : 0u;
    kora_rmutex_unlock(&vdev->peer_evt_lock);
    return mask;
}

uint32_t wal_peer_register_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback, uint32_t event_mask)
{
    if (vdev == nullptr && peer != nullptr)
        vdev = peer->vdev;
    if (vdev == nullptr || callback == nullptr)
        return 3;
    if (peer != nullptr && (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS)) {
        WLAN_LOG(WAL_PEER_EVT_LOG_MODULE, WAL_PEER_EVT_LOG_ERR, "peer_delete_in_progress do NOT register event");
        return 3;
    }
    /* The mutex stays held from the search to the append, so two
     * registrations of the same callback never make two records. */
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *r = wal_peer_evt_find_locked(vdev, peer, callback, nullptr);
    if (r != nullptr) {
        const bool revived = r->remove_pending != 0;
        r->remove_pending = 0;
        if (r->event_mask != event_mask || revived) {
            r->event_mask = event_mask;
            wal_peer_evt_recompute_unlock(vdev, peer);
        } else {
            kora_rmutex_unlock(&vdev->peer_evt_lock);
        }
        return 0;
    }
    pool_mgr_set *pool = wal_peer_evt_pool(vdev);
    r = pool != nullptr ? (wal_peer_event_reg *)pool_mgr_alloc_by_prio(pool, wal_peer_evt_prio(peer, vdev))
                        : nullptr;
    if (r == nullptr) {
        kora_rmutex_unlock(&vdev->peer_evt_lock);
        return 2;
    }
    r->next = nullptr;
    r->callback = callback;
    r->event_mask = event_mask;
    r->peer = peer;
    r->vdev = vdev;
    r->thread_id = (uint16_t)cmnos_thread_get_current_id();
    r->remove_pending = 0;
    if (vdev->peer_evt_tail == nullptr)
        vdev->peer_evt_head = r;
    else
        vdev->peer_evt_tail->next = r;
    vdev->peer_evt_tail = r;
    wal_peer_evt_recompute_unlock(vdev, peer);
    return 0;
}

uint32_t wal_peer_update_event_registration(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback,
                                            uint32_t event_mask, uint32_t thread_id)
{
    const uint32_t status = wal_peer_register_event(peer, vdev, callback, event_mask);
    if (status != 0)
        return status;
    if (vdev == nullptr)
        vdev = peer->vdev;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *r = wal_peer_evt_find_locked(vdev, peer, callback, nullptr);
    if (r != nullptr)
        r->thread_id = (uint16_t)thread_id;
    kora_rmutex_unlock(&vdev->peer_evt_lock);
    return r != nullptr ? 0 : 3;
}

uint32_t wal_peer_unregister_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback)
{
    if (vdev == nullptr && peer != nullptr)
        vdev = peer->vdev;
    if (vdev == nullptr)
        return 3;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *prev = nullptr;
    wal_peer_event_reg *r = wal_peer_evt_find_locked(vdev, peer, callback, &prev);
    if (r == nullptr) {
        kora_rmutex_unlock(&vdev->peer_evt_lock);
        return 3;
    }
    if (vdev->peer_evt_depth != 0)
        r->remove_pending = 1;
    else
        wal_peer_evt_unlink_free(vdev, prev, r);
    wal_peer_evt_recompute_unlock(vdev, peer);
    return 0;
}

void wal_peer_unregister_all_events(wal_peer *peer)
{
    if (peer == nullptr || peer->vdev == nullptr)
        return;
    wal_vdev *vdev = peer->vdev;
    kora_rmutex_lock(&vdev->peer_evt_lock);
    wal_peer_event_reg *prev = nullptr;
    wal_peer_event_reg *r = vdev->peer_evt_head;
    while (r != nullptr) {
        wal_peer_event_reg *next = r->next;
        if (r->peer != peer) {
            prev = r;
        } else if (vdev->peer_evt_depth != 0) {
            /* A notifier holds a pointer into the list: it frees these. */
            r->remove_pending = 1;
            prev = r;
        } else {
            wal_peer_evt_unlink_free(vdev, prev, r);
        }
        r = next;
    }
    wal_peer_evt_recompute_unlock(vdev, peer);
}

void wal_peer_vdev_events_release(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    /* The vdev goes away with its peers gone: nothing walks its list any
     * more, so every record, vdev-wide or left by a peer, goes back. */
    kora_rmutex_lock(&vdev->peer_evt_lock);
    while (vdev->peer_evt_head != nullptr)
        wal_peer_evt_unlink_free(vdev, nullptr, vdev->peer_evt_head);
    vdev->peer_evt_tail = nullptr;
    vdev->peer_evt_mask = 0;
    kora_rmutex_unlock(&vdev->peer_evt_lock);
}

/* ---- delivery ----------------------------------------------------------------- */

void wal_peer_event_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    const uint8_t *m = (const uint8_t *)payload;
    if (m == nullptr || length < 8)
        return;
    wal_peer_event rec = {};
    memcpy(&rec.event, m, 4);
    /* The event bit fixes the record's size; a message of another length
     * is no notifier's and would be read past its end. */
    const uint32_t size = wal_peer_event_size(rec.event);
    if (length != size + WAL_PEER_EVT_MSG_TAIL)
        return;
    memcpy(&rec, m, size);
    uint32_t cb_word;
    uint16_t sw_peer_id;
    memcpy(&cb_word, m + size, 4);
    memcpy(&sw_peer_id, m + size + 4, 2);
    wal_peer_evt_cb_t cb = (wal_peer_evt_cb_t)(uintptr_t)cb_word;

    qcache_peer *q = _wal_get_qcache_peer(sw_peer_id);
    if (q == nullptr)
        return;
    const bool watched = (((uint64_t)rec.event_hi << 32) | rec.event) == g_wal_peer_watched_event;
    if (watched)
        WLAN_LOG(WAL_PEER_EVT_LOG_MODULE, WAL_PEER_EVT_LOG_INFO, "PRESEND_WLAN_PS, peer=%u, event_handler=%p",
                 (uint32_t)sw_peer_id, cb_word);
    if (q->qpeer_flags & QPEER_F_DELETING)
        return;
    wal_peer *peer = q->peer;
    wal_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    if (vdev == nullptr || cb == nullptr)
        return;
    if (watched) {
        kora_rmutex_lock(&vdev->peer_evt_lock);
        peer->presend_ps_pending = 0;
        kora_rmutex_unlock(&vdev->peer_evt_lock);
    }
    if (!((q->event_mask | vdev->peer_evt_mask) & rec.event))
        return;
    cb(peer, &rec);
}
