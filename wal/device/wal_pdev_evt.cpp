/*
 * Pdev events and the pdev power state.
 *
 * A pdev publishes events (peer creation and deletion, channel change,
 * power-state changes, beacon alerts, reset done, ...) to the modules that
 * registered a callback for them.  Registrations are wal_event_handler
 * records from the pdev's handler pool (cmd_pool), kept in registration
 * order on evt_list; evt_union_mask is the OR of all their masks, so a
 * publisher with no listener pays one lock and one mask test.
 *
 * Delivery is never synchronous: for every matching handler the publisher
 * posts message 14 {pdev, event id, payload, callback, arg} to the thread
 * the handler's mask selects ("WLAN BE" for bit 31, the pdev's secondary
 * thread for bit 30, the owning thread for the events that belong to it,
 * else the thread that registered), and wal_pdev_event_msg_handler calls the
 * callback there, unless the event has lost its last subscriber meanwhile.
 * A message to the publishing thread itself still goes through the main
 * FIFO, so a callback never runs inside its publisher.
 *
 * Locks: the soc's soc_evt_lock serialises the dispatches of all pdevs and
 * is taken before a pdev's pdev_lock (recursive), which guards the list,
 * its tail, the union and the dispatch depth.  Neither is held while a
 * message is posted.  A handler unregistered during a dispatch is only
 * marked (deleted); the dispatch skips it and frees it at its end.  A
 * handler registered during a dispatch is seen by the next one.
 *
 * Event records are always full-size (wal_pdev_event, 140 bytes): events
 * whose copy is "the record from its start" read all 140 bytes of it, and
 * the message handler rebuilds a full record for the callback.
 */
#include "wal/wal_pdev_evt.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_PDEV_EVT_LOG_MODULE 5u
#define WAL_PDEV_EVT_LOG_INFO 2u

/* Message 14: {pdev, event id, payload area, callback, arg}. */
#define WAL_PDEV_EVT_MSG_HDR 8u
#define WAL_PDEV_EVT_MSG_TAIL 8u
/* The copy of these events is the record's first 140 bytes. */
#define WAL_PDEV_EVT_WHOLE_REC 0xFFFFFFFFu

namespace {

/* A power-state change is running on the pdev of this index. */
uint8_t wal_pdev_power_change_busy[WAL_SOC_MAX_PDEVS];

void wal_pdev_evt_lock(wal_pdev *pdev) { kora_mutex_lock(&pdev->pdev_lock); }
void wal_pdev_evt_unlock(wal_pdev *pdev) { kora_mutex_unlock(&pdev->pdev_lock); }

kora_mutex_t *wal_pdev_soc_evt_lock(wal_pdev *pdev)
{
    wal_soc *soc = pdev->soc != nullptr ? pdev->soc : wal_soc_get();
    return &soc->soc_evt_lock;
}

/* Payload bytes of a listed event, or WAL_PDEV_EVT_WHOLE_REC. */
uint32_t wal_pdev_evt_copy_bytes(uint32_t event)
{
    switch (event) {
    case WAL_PDEV_EVT_SPARE_EMPTY_A:
    case WAL_PDEV_EVT_SPARE_EMPTY_B:
    case WAL_PDEV_EVT_SPARE_EMPTY_C:
    case WAL_PDEV_EVT_CHAN_CHANGE_PEER:
    case WAL_PDEV_EVT_NO_VDEV:
    case WAL_PDEV_EVT_RESET_DONE:
    case WAL_PDEV_EVT_SPARE_EMPTY_D: return 0;
    case WAL_PDEV_EVT_SPARE_BYTE: return 1;
    case WAL_PDEV_EVT_PS_HOLD: return 2;
    case WAL_PDEV_EVT_PEER_CREATE:
    case WAL_PDEV_EVT_PEER_DELETE:
    case WAL_PDEV_EVT_CHAINMASK:
    case WAL_PDEV_EVT_SPARE_PAIR_A:
    case WAL_PDEV_EVT_SPARE_PAIR_B:
    case WAL_PDEV_EVT_SPARE_PAIR_C: return 4;
    case WAL_PDEV_EVT_PEER_MAP:
    case WAL_PDEV_EVT_SPARE_WORDS:
    case WAL_PDEV_EVT_CHAN_CHANGE:
    case WAL_PDEV_EVT_POWER_DOWN:
    case WAL_PDEV_EVT_POWER_UP:
    case WAL_PDEV_EVT_CHAN_CHANGE_DONE:
    case WAL_PDEV_EVT_SUSPEND: return 8;
    case WAL_PDEV_EVT_SWBA:
    case WAL_PDEV_EVT_DISC_ALERT: return 12;
    case WAL_PDEV_EVT_HW_STATS: return 24;
    case WAL_PDEV_EVT_BCN_PROG: return 132;
    default: /* WAL_PDEV_EVT_SCHED_REQ and every unlisted event */ return WAL_PDEV_EVT_WHOLE_REC;
    }
}

/* Bytes between the event id and the callback in message 14. */
uint32_t wal_pdev_evt_area_bytes(uint32_t event)
{
    uint32_t n = wal_pdev_evt_copy_bytes(event);
    if (n == WAL_PDEV_EVT_WHOLE_REC || event == WAL_PDEV_EVT_HW_STATS)
        return WAL_PDEV_EVT_REC_BYTES;
    return n;
}

/* Vdevs counted for the "no vdev" event.  No vdev keeps its count yet:
 * every pdev counts none until the vdev bookkeeping provides it. */
uint32_t wal_pdev_counted_vdevs(const wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}

/* Recomputes the union; returns the bits that changed. */
uint32_t wal_pdev_evt_union_recompute(wal_pdev *pdev)
{
    wal_pdev_evt_lock(pdev);
    uint32_t u = 0;
    for (wal_event_handler *h = (wal_event_handler *)pdev->evt_list; h != nullptr; h = h->next)
        u |= h->event_mask;
    const uint32_t changed = pdev->evt_union_mask ^ u;
    __atomic_store_n(&pdev->evt_union_mask, u, __ATOMIC_RELEASE);
    wal_pdev_evt_unlock(pdev);
    return changed;
}

/* After a union change, with no event lock held: the "no vdev" event is
 * fed by vdev event 0x800 of every vdev while somebody wants it. */
void wal_pdev_evt_bridge_update(wal_pdev *pdev, uint32_t changed)
{
    if ((changed & WAL_PDEV_EVT_NO_VDEV) == 0)
        return;
    const bool on = (pdev->evt_union_mask & WAL_PDEV_EVT_NO_VDEV) != 0;
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        if (on)
            wal_vdev_register_event_handler(v, wal_pdev_vdev_evt_bridge, pdev, WAL_PDEV_VDEV_EVT_BRIDGE_MASK);
        else
            wal_vdev_unregister_event_handler(v, wal_pdev_vdev_evt_bridge, pdev);
    }
}

void wal_pdev_evt_unlink(wal_pdev *pdev, wal_event_handler *rec)
{
    wal_event_handler **link = (wal_event_handler **)&pdev->evt_list;
    while (*link != nullptr && *link != rec)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = rec->next;
    if (pdev->evt_list_tail == (void **)&rec->next)
        pdev->evt_list_tail = (void **)link;
    pool_mgr_free_to_pool(pdev->cmd_pool, rec);
}

uint16_t wal_pdev_evt_current_thread16(void)
{
    uint32_t id = cmnos_thread_get_current_id();
    return id == CMNOS_THREAD_ID_NONE ? (uint16_t)0xFFFFu : (uint16_t)id;
}

/* Reserves and fills message 14 for one handler; true when a message is
 * reserved on *out (its FIFO mutex then held until the post). */
bool wal_pdev_evt_msg_fill(wal_pdev *pdev, const wal_event_handler *h, const wal_pdev_event *evt,
                           uint32_t event, cmnos_thread_blk **out)
{
    cmnos_thread_blk *t = wal_pdev_evt_thread_select(pdev, h->event_mask, h->thread_id);
    if (t == nullptr)
        return false;
    const uint32_t len = wal_pdev_evt_msg_bytes(event);
    /* Self flag 1: the main FIFO even when t is the publisher itself. */
    uint8_t *m = (uint8_t *)cmnos_thread_msg_reserve_ex(t, WAL_PDEV_EVT_MSG_ID, len, 1);
    if (m == nullptr)
        return false;   /* the message layer logged the full FIFO */
    memset(m, 0, len);
    const uint32_t pdev_word = (uint32_t)(uintptr_t)pdev;
    memcpy(m, &pdev_word, 4);
    memcpy(m + 4, &event, 4);
    const uint32_t n = wal_pdev_evt_copy_bytes(event);
    if (n == WAL_PDEV_EVT_WHOLE_REC)
        memcpy(m + WAL_PDEV_EVT_MSG_HDR, evt, WAL_PDEV_EVT_REC_BYTES);
    else
        memcpy(m + WAL_PDEV_EVT_MSG_HDR, evt->payload, n);
    const uint32_t area = wal_pdev_evt_area_bytes(event);
    const uint32_t cb_word = (uint32_t)(uintptr_t)h->callback;
    const uint32_t arg_word = (uint32_t)(uintptr_t)h->arg;
    memcpy(m + WAL_PDEV_EVT_MSG_HDR + area, &cb_word, 4);
    memcpy(m + WAL_PDEV_EVT_MSG_HDR + area + 4, &arg_word, 4);
    *out = t;
    return true;
}

}  // namespace

void wal_pdev_vdev_evt_bridge(wal_vdev *vdev, wal_vdev_event *evt, void *arg)
{
    wal_pdev *pdev = arg != nullptr ? (wal_pdev *)arg : vdev->pdev;
    if (pdev == nullptr || evt == nullptr || (evt->event & WAL_PDEV_VDEV_EVT_BRIDGE_MASK) == 0)
        return;
    if (wal_pdev_counted_vdevs(pdev) != 0)
        return;
    wal_pdev_event e = {};
    wal_pdev_notify_event(pdev, &e, WAL_PDEV_EVT_NO_VDEV);
}

uint32_t wal_pdev_evt_payload_bytes(uint32_t event)
{
    uint32_t n = wal_pdev_evt_copy_bytes(event);
    return n == WAL_PDEV_EVT_WHOLE_REC ? WAL_PDEV_EVT_REC_BYTES : n;
}

uint32_t wal_pdev_evt_msg_bytes(uint32_t event)
{
    return WAL_PDEV_EVT_MSG_HDR + wal_pdev_evt_area_bytes(event) + WAL_PDEV_EVT_MSG_TAIL;
}

cmnos_thread_blk *wal_pdev_evt_thread_select(const wal_pdev *pdev, uint32_t mask, uint32_t reg_thread_id)
{
    if (mask & WAL_PDEV_EVT_ON_BE)
        return cmnos_thread_get_by_id(WAL_PDEV_EVT_BE_THREAD_ID);
    if (mask & WAL_PDEV_EVT_ON_SECONDARY)
        return pdev->secondary_thread != nullptr ? pdev->secondary_thread : pdev->owner;
    if (mask & WAL_PDEV_EVT_OWNER_MASK)
        return pdev->owner;
    if (reg_thread_id == 0xFFFFu || reg_thread_id == CMNOS_THREAD_ID_NONE)
        return nullptr;
    return cmnos_thread_get_by_id(reg_thread_id);
}

wal_event_handler *wal_event_handler_find(void *obj, wal_pdev_evt_cb_t callback, void *arg, uint32_t list)
{
    /* Only the pdev list so far; vdev lists keep their own lookup. */
    if (list != 0 || obj == nullptr)
        return nullptr;
    wal_pdev *pdev = (wal_pdev *)obj;
    wal_event_handler *found = nullptr;
    wal_pdev_evt_lock(pdev);
    for (wal_event_handler *h = (wal_event_handler *)pdev->evt_list; h != nullptr; h = h->next) {
        if (h->callback == callback && h->arg == arg) {
            found = h;
            break;
        }
    }
    wal_pdev_evt_unlock(pdev);
    return found;
}

uint32_t wal_pdev_register_event_handler(wal_pdev *pdev, wal_pdev_evt_cb_t callback, void *arg, uint32_t mask)
{
    wal_pdev_evt_lock(pdev);
    wal_event_handler *h = wal_event_handler_find(pdev, callback, arg, 0);
    if (h != nullptr) {
        h->deleted = 0;
        uint32_t changed = 0;
        if (h->event_mask != mask) {
            h->event_mask = mask;
            changed = wal_pdev_evt_union_recompute(pdev);
        }
        wal_pdev_evt_unlock(pdev);
        wal_pdev_evt_bridge_update(pdev, changed);
        return 0;
    }
    wal_pdev_evt_unlock(pdev);

    /* A pdev without its record pool has no record to give. */
    h = pdev->cmd_pool != nullptr ? (wal_event_handler *)_pool_alloc(pdev->cmd_pool) : nullptr;
    if (h == nullptr)
        return 2;
    h->next = nullptr;
    h->callback = callback;
    h->arg = arg;
    h->event_mask = mask;
    h->thread_id = wal_pdev_evt_current_thread16();
    h->deleted = 0;
    wal_pdev_evt_lock(pdev);
    if (pdev->evt_list_tail == nullptr || pdev->evt_list == nullptr)
        pdev->evt_list_tail = &pdev->evt_list;
    *pdev->evt_list_tail = h;
    pdev->evt_list_tail = (void **)&h->next;
    const uint32_t changed = wal_pdev_evt_union_recompute(pdev);
    wal_pdev_evt_unlock(pdev);
    wal_pdev_evt_bridge_update(pdev, changed);
    return 0;
}

uint32_t wal_pdev_unregister_event_handler(wal_pdev *pdev, wal_pdev_evt_cb_t callback, void *arg)
{
    wal_pdev_evt_lock(pdev);
    wal_event_handler *h = wal_event_handler_find(pdev, callback, arg, 0);
    if (h == nullptr) {
        wal_pdev_evt_unlock(pdev);
        return 3;
    }
    if (pdev->evt_dispatch_depth != 0)
        h->deleted = 1;
    else
        wal_pdev_evt_unlink(pdev, h);
    const uint32_t changed = wal_pdev_evt_union_recompute(pdev);
    wal_pdev_evt_unlock(pdev);
    wal_pdev_evt_bridge_update(pdev, changed);
    return 0;
}

void wal_pdev_notify_event(wal_pdev *pdev, wal_pdev_event *evt, uint32_t event)
{
    kora_mutex_t *soc_lock = wal_pdev_soc_evt_lock(pdev);
    kora_mutex_lock(soc_lock);
    if ((pdev->evt_union_mask & event) == 0) {
        kora_mutex_unlock(soc_lock);
        return;
    }
    wal_pdev_evt_lock(pdev);
    evt->event_id = event;
    pdev->evt_dispatch_depth++;
    /* Only the records present now: later registrations wait for the next
     * dispatch.  Records are not freed while the depth is non-zero. */
    uint32_t count = 0;
    for (wal_event_handler *h = (wal_event_handler *)pdev->evt_list; h != nullptr; h = h->next)
        count++;
    wal_event_handler *h = (wal_event_handler *)pdev->evt_list;
    for (uint32_t i = 0; i < count && h != nullptr; i++, h = h->next) {
        if (h->deleted != 0 || (h->event_mask & event) == 0)
            continue;
        cmnos_thread_blk *t = nullptr;
        if (!wal_pdev_evt_msg_fill(pdev, h, evt, event, &t))
            continue;
        wal_pdev_evt_unlock(pdev);
        kora_mutex_unlock(soc_lock);
        cmnos_thread_msg_post_ex(t, 1);
        kora_mutex_lock(soc_lock);
        wal_pdev_evt_lock(pdev);
    }
    bool purged = false;
    wal_event_handler *next = nullptr;
    if (pdev->evt_dispatch_depth == 1) {
        for (wal_event_handler *d = (wal_event_handler *)pdev->evt_list; d != nullptr; d = next) {
            next = d->next;
            if (d->deleted != 0) {
                wal_pdev_evt_unlink(pdev, d);
                purged = true;
            }
        }
    }
    pdev->evt_dispatch_depth--;
    const uint32_t changed = purged ? wal_pdev_evt_union_recompute(pdev) : 0;
    wal_pdev_evt_unlock(pdev);
    kora_mutex_unlock(soc_lock);
    wal_pdev_evt_bridge_update(pdev, changed);
}

void wal_pdev_event_msg_handler(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    const uint8_t *m = (const uint8_t *)payload;
    if (m == nullptr || length < WAL_PDEV_EVT_MSG_HDR + WAL_PDEV_EVT_MSG_TAIL)
        return;
    uint32_t pdev_word, event;
    memcpy(&pdev_word, m, 4);
    memcpy(&event, m + 4, 4);
    if (length != wal_pdev_evt_msg_bytes(event))
        return;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)pdev_word;
    if (pdev == nullptr)
        return;
    const uint32_t area = wal_pdev_evt_area_bytes(event);
    uint32_t cb_word, arg_word;
    memcpy(&cb_word, m + WAL_PDEV_EVT_MSG_HDR + area, 4);
    memcpy(&arg_word, m + WAL_PDEV_EVT_MSG_HDR + area + 4, 4);
    wal_pdev_evt_cb_t cb = (wal_pdev_evt_cb_t)(uintptr_t)cb_word;
    if (cb == nullptr)
        return;

    wal_pdev_event rec = {};
    const uint32_t n = wal_pdev_evt_copy_bytes(event);
    if (n == WAL_PDEV_EVT_WHOLE_REC)
        memcpy(&rec, m + WAL_PDEV_EVT_MSG_HDR, WAL_PDEV_EVT_REC_BYTES);
    else
        memcpy(rec.payload, m + WAL_PDEV_EVT_MSG_HDR, n);
    rec.event_id = event;

    /* The last subscriber of the event may have gone since the post. */
    if ((__atomic_load_n(&pdev->evt_union_mask, __ATOMIC_ACQUIRE) & event) == 0)
        return;
    if (event != WAL_PDEV_EVT_POWER_DOWN && event != WAL_PDEV_EVT_POWER_UP) {
        cb(pdev, &rec, (void *)(uintptr_t)arg_word);
        return;
    }
    const uint64_t start = cmnos_time_ms();
    cb(pdev, &rec, (void *)(uintptr_t)arg_word);
    const uint32_t duration = (uint32_t)(cmnos_time_ms() - start);
    WLAN_LOG(WAL_PDEV_EVT_LOG_MODULE, WAL_PDEV_EVT_LOG_INFO, "mac:%d event:%d callback:0x%x duration:%d",
             pdev->mac_id, event, cb_word, duration);
}

uint32_t wal_pdev_set_power_state(wal_pdev *pdev, uint32_t state)
{
    const uint32_t prev = pdev->power_state;
    if (prev == state)
        return 0;
    const uint32_t idx = pdev->mac_id < WAL_SOC_MAX_PDEVS ? pdev->mac_id : 0;
    const uint32_t nested = wal_pdev_power_change_busy[idx];
    WLAN_LOG(WAL_PDEV_EVT_LOG_MODULE, WAL_PDEV_EVT_LOG_INFO,
             "SET_POWER_STATE pdev = %d current = 0x%x desired = 0x%x nested(ret) = %d", pdev->mac_id, prev, state,
             nested);
    if (nested != 0)
        return 0;
    wal_pdev_power_change_busy[idx] = 1;
    pdev->power_state = state;
    wal_pdev_event evt = {};
    memcpy(evt.payload, &prev, 4);
    memcpy(evt.payload + 4, &state, 4);
    /* The going-down announcement depends on the pdev's first word (its
     * MAC id): only the first MAC makes it. */
    if (state == WAL_PDEV_POWER_DOWN && pdev->mac_id == 0)
        wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_POWER_DOWN);
    else if (state == WAL_PDEV_POWER_UP)
        wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_POWER_UP);
    pdev->power_state_done = state;
    wal_pdev_power_change_busy[idx] = 0;
    return 0;
}
