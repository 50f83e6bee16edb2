/*
 * Vdev events: handler registration, delivery as message 15, and the
 * raisers inside the WAL.
 *
 * A module that wants to hear about a vdev (slot interrupts, beacon-miss
 * timing, peers joining and leaving, TSF re-allocation) registers a
 * callback with an event mask; the vdev keeps the union of the masks.  A
 * published event never runs a callback in place: every matching handler
 * gets one message 15 on the thread that registered it ("WLAN BE" when its
 * mask has bit 31), and that thread's message handler calls it.  So only
 * threads that set the message-15 handler ("WLAN RT0", "WLAN BE",
 * "WLAN TAC0") may register.
 *
 * Locking: the soc lock serialises deliveries of all vdevs and guards the
 * union test; the vdev lock (recursive) guards the handler list.  Neither
 * is held while a message is posted.  A handler unregistered while a
 * delivery of its vdev runs is only marked; the delivery frees it at its
 * end.  The union is tested again when the message is handled, so a
 * handler unregistered in between is not called.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_VDEV_EVT_LOG_MODULE 5u
#define WAL_VDEV_EVT_LOG_ERR 1u
#define WAL_VDEV_EVT_LOG_INFO 3u

/* "WLAN BE". */
#define WAL_VDEV_EVT_BE_THREAD 2u
/* The peer event that says a peer's transmit queues drained. */
#define WAL_VDEV_PEER_EVT_DRAINED 4u

/* Events whose message carries no data (16 bytes). */
#define WAL_VDEV_EVT_NODATA_BITS 0x3FEFFu
/* Events whose message carries the data word (20 bytes). */
#define WAL_VDEV_EVT_WORD_BITS (0x100u | 0x80000u | 0x100000u | 0x01000000u | 0x02000000u)

/* Message 15 payload sizes. */
#define WAL_VDEV_MSG_NODATA 16u
#define WAL_VDEV_MSG_WORD 20u
#define WAL_VDEV_MSG_2BYTE 18u
#define WAL_VDEV_MSG_RECORD 40u

static kora_mutex_t *wal_vdev_evt_soc_lock(void)
{
    wal_soc *soc = g_wal_soc;
    return soc != nullptr ? &soc->soc_lock : nullptr;
}

static void wal_vdev_evt_lock_soc(kora_mutex_t *m)
{
    if (m != nullptr)
        kora_mutex_lock(m);
}

static void wal_vdev_evt_unlock_soc(kora_mutex_t *m)
{
    if (m != nullptr)
        kora_mutex_unlock(m);
}

static uint32_t wal_vdev_evt_msg_len(uint32_t bit)
{
    if (bit & WAL_VDEV_EVT_NODATA_BITS)
        return WAL_VDEV_MSG_NODATA;
    if (bit & WAL_VDEV_EVT_WORD_BITS)
        return WAL_VDEV_MSG_WORD;
    if (bit == WAL_VDEV_EVT_2BYTE)
        return WAL_VDEV_MSG_2BYTE;
    return WAL_VDEV_MSG_RECORD;
}

static void wal_vdev_put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
static uint32_t wal_vdev_get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

/* Fills message 15: vdev, event bit, the event's data by form, callback,
 * argument (pointers are 32-bit words on this system). */
static void wal_vdev_evt_msg_fill(uint8_t *m, uint32_t len, wal_vdev *vdev, const wal_vdev_event *evt,
                                  const wal_event_handler *h)
{
    memset(m, 0, len);
    wal_vdev_put32(m, (uint32_t)(uintptr_t)vdev);
    wal_vdev_put32(m + 4, evt->event);
    uint32_t at = 8;
    if (len == WAL_VDEV_MSG_WORD) {
        memcpy(m + 8, evt->data, 4);
        at = 12;
    } else if (len == WAL_VDEV_MSG_2BYTE) {
        memcpy(m + 8, evt->data, 2);
        at = 10;
    } else if (len == WAL_VDEV_MSG_RECORD) {
        memcpy(m + 8, evt, sizeof(*evt));
        at = 8 + sizeof(*evt);
    }
    wal_vdev_put32(m + at, (uint32_t)(uintptr_t)h->callback);
    wal_vdev_put32(m + at + 4, (uint32_t)(uintptr_t)h->arg);
}

/* ---- registration ------------------------------------------------------------- */

static wal_event_handler *wal_vdev_evt_find(wal_vdev *vdev, wal_vdev_evt_cb_t cb, void *arg,
                                            wal_event_handler **prev_out)
{
    wal_event_handler *prev = nullptr;
    for (wal_event_handler *h = vdev->handler_head; h != nullptr; prev = h, h = h->next)
        if (h->callback == (void (*)(void *, void *, void *))cb && h->arg == arg) {
            if (prev_out != nullptr)
                *prev_out = prev;
            return h;
        }
    return nullptr;
}

static void wal_vdev_evt_unlink(wal_vdev *vdev, wal_event_handler *prev, wal_event_handler *h)
{
    if (prev == nullptr)
        vdev->handler_head = h->next;
    else
        prev->next = h->next;
    if (vdev->handler_tail == h)
        vdev->handler_tail = prev;
    h->next = nullptr;
}

uint32_t wal_vdev_register_event_handler(wal_vdev *vdev, wal_vdev_evt_cb_t cb, void *arg, uint32_t mask)
{
    kora_rmutex_lock(&vdev->lock);
    wal_event_handler *h = wal_vdev_evt_find(vdev, cb, arg, nullptr);
    if (h != nullptr) {
        h->deleted = 0;
        bool changed = h->event_mask != mask;
        h->event_mask = mask;
        kora_rmutex_unlock(&vdev->lock);
        if (changed)
            wal_vdev_update_event_mask(vdev);
        return 0;
    }
    kora_rmutex_unlock(&vdev->lock);

    pool_mgr_pool *pool = vdev->pdev ? vdev->pdev->cmd_pool : nullptr;
    h = pool ? (wal_event_handler *)_pool_alloc(pool) : nullptr;
    if (h == nullptr)
        return 2;
    h->next = nullptr;
    h->callback = (void (*)(void *, void *, void *))cb;
    h->arg = arg;
    h->event_mask = mask;
    h->thread_id = (uint16_t)cmnos_thread_get_current_id();
    h->deleted = 0;
    kora_rmutex_lock(&vdev->lock);
    if (vdev->handler_tail == nullptr)
        vdev->handler_head = h;
    else
        vdev->handler_tail->next = h;
    vdev->handler_tail = h;
    kora_rmutex_unlock(&vdev->lock);
    wal_vdev_update_event_mask(vdev);
    return 0;
}

uint32_t wal_vdev_unregister_event_handler(wal_vdev *vdev, wal_vdev_evt_cb_t cb, void *arg)
{
    kora_rmutex_lock(&vdev->lock);
    wal_event_handler *prev = nullptr;
    wal_event_handler *h = wal_vdev_evt_find(vdev, cb, arg, &prev);
    if (h == nullptr) {
        kora_rmutex_unlock(&vdev->lock);
        return 2;
    }
    if (vdev->event_depth != 0) {
        h->deleted = 1;
    } else {
        wal_vdev_evt_unlink(vdev, prev, h);
        pool_mgr_free_to_pool(vdev->pdev->cmd_pool, h);
    }
    kora_rmutex_unlock(&vdev->lock);
    wal_vdev_update_event_mask(vdev);
    return 0;
}

/* Subscribes (or drops) the drained-queue forwarding on every peer. */
static void wal_vdev_peer_fwd_set(wal_vdev *vdev, bool on)
{
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        if (on)
            wal_peer_register_event(p, vdev, wal_vdev_peer_evt_forward, WAL_VDEV_PEER_EVT_DRAINED);
        else
            wal_peer_unregister_event(p, vdev, wal_vdev_peer_evt_forward);
    }
}

void wal_vdev_update_event_mask(wal_vdev *vdev)
{
    kora_rmutex_lock(&vdev->lock);
    uint32_t mask = 0;
    for (wal_event_handler *h = vdev->handler_head; h != nullptr; h = h->next)
        mask |= h->event_mask;
    uint32_t old = vdev->event_mask;
    vdev->event_mask = mask;
    kora_rmutex_unlock(&vdev->lock);
    /* Only a change of exactly the drained bit moves the peer forwarding. */
    if ((old ^ mask) == WAL_VDEV_EVT_DRAINED)
        wal_vdev_peer_fwd_set(vdev, (mask & WAL_VDEV_EVT_DRAINED) != 0);
}

/* ---- delivery ----------------------------------------------------------------- */

void wal_vdev_publish_event(wal_vdev *vdev, const void *rec, uint32_t rec_bytes, uint32_t event_bit)
{
    if (vdev == nullptr)
        return;
    kora_mutex_t *soc_lock = wal_vdev_evt_soc_lock();
    wal_vdev_evt_lock_soc(soc_lock);
    if (!(vdev->event_mask & event_bit)) {
        wal_vdev_evt_unlock_soc(soc_lock);
        return;
    }
    /* The raiser's record may be shorter than ours: copy only what it has. */
    wal_vdev_event evt = {};
    if (rec != nullptr)
        memcpy(&evt, rec, rec_bytes < sizeof(evt) ? rec_bytes : sizeof(evt));
    evt.event = event_bit;
    const uint32_t len = wal_vdev_evt_msg_len(event_bit);
    const bool targeted = event_bit == WAL_VDEV_EVT_TARGETED_A || event_bit == WAL_VDEV_EVT_TARGETED_B;

    vdev->event_depth++;
    kora_rmutex_lock(&vdev->lock);
    wal_event_handler *h = vdev->handler_head;
    while (h != nullptr) {
        wal_event_handler *next = h->next;
        if (h->deleted || !(h->event_mask & event_bit) || (targeted && evt.target_thread != h->thread_id)) {
            h = next;
            continue;
        }
        uint32_t tid = (h->event_mask & WAL_VDEV_EVT_MASK_ON_BE) ? WAL_VDEV_EVT_BE_THREAD : h->thread_id;
        cmnos_thread_blk *thread = cmnos_thread_get_by_id(tid);
        uint8_t *m = thread ? (uint8_t *)cmnos_thread_msg_reserve(thread, WAL_VDEV_EVT_MSG_ID, len) : nullptr;
        if (m != nullptr)
            wal_vdev_evt_msg_fill(m, len, vdev, &evt, h);
        kora_rmutex_unlock(&vdev->lock);
        wal_vdev_evt_unlock_soc(soc_lock);
        if (m != nullptr)
            cmnos_thread_msg_post(thread);
        wal_vdev_evt_lock_soc(soc_lock);
        kora_rmutex_lock(&vdev->lock);
        /* The next record was read before posting; a record unregistered
         * meanwhile is only marked, so it is still on the list. */
        h = next;
    }
    wal_event_handler *prev = nullptr;
    h = vdev->handler_head;
    while (h != nullptr) {
        wal_event_handler *next = h->next;
        if (h->deleted) {
            wal_vdev_evt_unlink(vdev, prev, h);
            pool_mgr_free_to_pool(vdev->pdev->cmd_pool, h);
        } else {
            prev = h;
        }
        h = next;
    }
    kora_rmutex_unlock(&vdev->lock);
    vdev->event_depth--;
    wal_vdev_evt_unlock_soc(soc_lock);
}

void wal_vdev_deliver_event(wal_vdev *vdev, wal_vdev_event *evt, uint32_t event_bit)
{
    if (evt != nullptr)
        evt->event = event_bit;
    wal_vdev_publish_event(vdev, evt, evt ? sizeof(*evt) : 0, event_bit);
}

void wal_vdev_event_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    const uint8_t *m = (const uint8_t *)payload;
    if (m == nullptr || (length != WAL_VDEV_MSG_NODATA && length != WAL_VDEV_MSG_WORD &&
                         length != WAL_VDEV_MSG_2BYTE && length != WAL_VDEV_MSG_RECORD))
        return;
    wal_vdev *vdev = (wal_vdev *)(uintptr_t)wal_vdev_get32(m);
    wal_vdev_event evt = {};
    evt.event = wal_vdev_get32(m + 4);
    uint32_t at = 8;
    if (length == WAL_VDEV_MSG_WORD) {
        memcpy(evt.data, m + 8, 4);
        at = 12;
    } else if (length == WAL_VDEV_MSG_2BYTE) {
        memcpy(evt.data, m + 8, 2);
        at = 10;
    } else if (length == WAL_VDEV_MSG_RECORD) {
        memcpy(&evt, m + 8, sizeof(evt));
        at = 8 + sizeof(evt);
    }
    wal_vdev_evt_cb_t cb = (wal_vdev_evt_cb_t)(uintptr_t)wal_vdev_get32(m + at);
    void *cb_arg = (void *)(uintptr_t)wal_vdev_get32(m + at + 4);
    if (vdev == nullptr || cb == nullptr || !(vdev->event_mask & evt.event))
        return;
    cb(vdev, &evt, cb_arg);
}

/* ---- the vdev's own handler: remote-peer count -------------------------------- */

void wal_vdev_event_handler(wal_vdev *vdev, wal_vdev_event *evt, void *arg)
{
    (void)arg;
    const bool joined = evt->event == WAL_VDEV_EVT_PEER_JOINED;
    if (!joined && evt->event != WAL_VDEV_EVT_PEER_LEFT)
        return;
    wal_vdev_peer_bk *bk = vdev->peer_bk;
    WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_INFO,
             "wal_vdev_event_handler: vdev_id=%d event_type=0x%x remote_peer_count=%d", vdev->vdev_id, evt->event,
             bk ? bk->remote_peer_count : 0);
    wal_peer *peer = (wal_peer *)(uintptr_t)wal_vdev_get32(evt->data);
    if (peer == nullptr) {
        if (joined)
            WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_ERR, "Add peer handle is NULL");
        else
            WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_ERR, "Delete peer handle is NULL");
        return;
    }
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr) {
        if (joined)
            WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_ERR, "qcache_peer Add peer handle is NULL");
        else
            WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_ERR, "qcache_peer Delete peer handle is NULL");
        return;
    }
    if ((q->qpeer_flags & (0x400000u | 0x8000u | 0x2000u)) || bk == nullptr)
        return;
    if (joined) {
        if (bk->remote_peer_count < 0xFF)
            bk->remote_peer_count++;
    } else if (bk->remote_peer_count == 0) {
        WLAN_LOG(WAL_VDEV_EVT_LOG_MODULE, WAL_VDEV_EVT_LOG_ERR,
                 "wal_vdev_event_handler: vdev_id=%d remote_peer_count underflow", vdev->vdev_id);
    } else {
        bk->remote_peer_count--;
    }
}

/* ---- raisers ------------------------------------------------------------------ */

static bool wal_vdev_is_started_sta(const wal_vdev *v)
{
    return v->vdev_type == WAL_VDEV_TYPE_STA && (v->flags & WAL_VDEV_FLAG_STARTED);
}

uint32_t wal_vdev_sta_slot_broadcast(wal_pdev *pdev, uint32_t event_bit, uint32_t slot)
{
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && wal_vdev_is_started_sta(v) && pdev->mac_id < WAL_VDEV_MAX_PDEVS &&
            v->bss_id[pdev->mac_id] == slot) {
            wal_vdev_event evt = {};
            wal_vdev_deliver_event(v, &evt, event_bit);
        }
    }
    return 0;
}

uint32_t wal_vdev_sta_broadcast_all(wal_pdev *pdev)
{
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr && wal_vdev_is_started_sta(v)) {
            wal_vdev_event evt = {};
            wal_vdev_deliver_event(v, &evt, WAL_VDEV_EVT_STA_ALL);
        }
    }
    return 0;
}

void wal_vdev_notify_tsf_realloc(wal_vdev *vdev, uint32_t flag)
{
    wal_vdev_event evt = {};
    wal_vdev_put32(evt.data, flag);
    wal_vdev_deliver_event(vdev, &evt, WAL_VDEV_EVT_TSF_REALLOC);
}

void wal_vdev_notify_0x80000(wal_vdev *vdev, wal_vdev_event *evt)
{
    wal_vdev_deliver_event(vdev, evt, WAL_VDEV_EVT_TIMER);
}

void wal_vdev_peer_evt_forward(wal_peer *peer, wal_peer_event *peer_event)
{
    /* Pending-frame accounting per TID belongs to the TID code; until it
     * exists every drained report of a peer forwards. */
    if (peer == nullptr || peer->vdev == nullptr || peer_event == nullptr ||
        peer_event->event != WAL_VDEV_PEER_EVT_DRAINED)
        return;
    wal_vdev_event evt = {};
    wal_vdev_deliver_event(peer->vdev, &evt, WAL_VDEV_EVT_DRAINED);
}

void wal_vdev_up_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    wal_vdev *vdev = (wal_vdev *)(uintptr_t)arg;
    if ((vdev->flags & WAL_VDEV_FLAG_UP) && !vdev->suspended) {
        if (!vdev->evt_0x80000_sent) {
            wal_vdev_event evt = {};
            wal_vdev_put32(evt.data, 1);
            wal_vdev_deliver_event(vdev, &evt, WAL_VDEV_EVT_TIMER);
            vdev->evt_0x80000_sent = 1;
        }
        return;
    }
    cmnos_timer_disarm(timer);
}

/* The pdev's group interrupt (bound at vdev up): event 0x100 to the vdevs
 * named in the pdev's group bitmaps.  The pdev keeps no group bitmaps, so
 * no vdev is named and nothing is delivered. */
uint32_t wal_vdev_group_event_broadcast(wal_pdev *pdev)
{
    (void)pdev;
    return 0;
}
