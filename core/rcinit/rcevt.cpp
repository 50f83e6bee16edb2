/*
 * Init-event framework: the name table, the pools of event objects and
 * registrations, and what the three families share.
 *
 * Start-up calls rcevt_init before the init groups; any operation calls it
 * again (it is idempotent and cheap once done), so a service may register
 * before start-up has got that far.  Event objects are found by name in a
 * 31-bucket hash table and live for the life of the image; registrations
 * come and go.  Both come from pools that start with a static chunk of 16
 * and grow from the heap by chunks of 16.  Growth must not fail: an empty
 * pool that cannot grow stops the image.
 *
 * Locking rule: the framework lock guards the name table, both pools and
 * the list of walks in progress; it is held only briefly and never while
 * another lock is taken.  The create lock serialises find-or-create, so a
 * name is never entered twice.  Each event's own lock guards its state,
 * count and registration list and is held while its callbacks run and its
 * waiters are notified, so a callback that registers elsewhere takes the
 * create lock under it.  Order: an event's lock, then the create lock, then
 * the framework lock.  Nobody waits for a notification with a lock held.
 */
#include <cstring>

#include "core/memheap/malloc.h"
#include "core/rcinit/rcevt_internal.h"

volatile int rcevt_pool_may_grow = 1;

const err_fatal_desc rcevt_pool_exhausted_fatal = {
    (uint16_t)__LINE__, "no resource, pool expansion exhausted", FW_SRC_NAME};

namespace {

struct rcevt_handle_chunk {
    rcevt_handle_chunk *next;
    rcevt_handle handles[RCEVT_POOL_CHUNK];
};

struct rcevt_node_chunk {
    rcevt_node_chunk *next;
    rcevt_node nodes[RCEVT_POOL_CHUNK];
};

enum { RCEVT_NOT_INIT = 0, RCEVT_INITIALISING = 1, RCEVT_READY = 2 };

volatile uint32_t rcevt_init_state;
uint32_t rcevt_init_magic;

DALSYSSyncObj rcevt_fw_lock_obj;
DALSYSSyncObj rcevt_create_lock_obj;
DALSYSSyncHandle rcevt_fw_lock;
DALSYSSyncHandle rcevt_create_lock;

rcevt_handle *rcevt_table[RCEVT_HASH_BUCKETS];

rcevt_handle_chunk rcevt_handle_chunk0;
rcevt_node_chunk rcevt_node_chunk0;
rcevt_handle_chunk *rcevt_handle_chunks;
rcevt_node_chunk *rcevt_node_chunks;
rcevt_handle *rcevt_handle_free;
rcevt_node *rcevt_node_free;
rcevt_pool_stats rcevt_stats;

rcevt_walk *rcevt_walks;

/* ---- pools (framework lock held) ------------------------------------------ */

void handle_chunk_add(rcevt_handle_chunk *c)
{
    memset(c, 0, sizeof *c);
    for (uint32_t i = 0; i < RCEVT_POOL_CHUNK; i++) {
        rcevt_handle *h = &c->handles[i];
        h->magic = RCEVT_HANDLE_MAGIC;
        h->next = rcevt_handle_free;
        rcevt_handle_free = h;
    }
    c->next = rcevt_handle_chunks;
    rcevt_handle_chunks = c;
    rcevt_stats.handle_chunks++;
    rcevt_stats.handles_total += RCEVT_POOL_CHUNK;
    rcevt_stats.handles_free += RCEVT_POOL_CHUNK;
}

void node_chunk_add(rcevt_node_chunk *c)
{
    memset(c, 0, sizeof *c);
    for (uint32_t i = 0; i < RCEVT_POOL_CHUNK; i++) {
        rcevt_node *n = &c->nodes[i];
        n->type = RCEVT_NODE_FREE;
        n->magic = RCEVT_NODE_MAGIC;
        n->next = rcevt_node_free;
        rcevt_node_free = n;
    }
    c->next = rcevt_node_chunks;
    rcevt_node_chunks = c;
    rcevt_stats.node_chunks++;
    rcevt_stats.nodes_total += RCEVT_POOL_CHUNK;
    rcevt_stats.nodes_free += RCEVT_POOL_CHUNK;
}

/* Heap memory for one more chunk, or the image stops. */
void *chunk_alloc(size_t size)
{
    void *c = rcevt_pool_may_grow ? fw_malloc(size) : nullptr;
    if (c == nullptr)
        err_fatal(&rcevt_pool_exhausted_fatal);
    return c;
}

rcevt_handle *handle_take(void)
{
    if (rcevt_handle_free == nullptr)
        handle_chunk_add((rcevt_handle_chunk *)chunk_alloc(sizeof(rcevt_handle_chunk)));
    rcevt_handle *h = rcevt_handle_free;
    rcevt_handle_free = h->next;
    h->next = nullptr;
    rcevt_stats.handles_free--;
    return h;
}

rcevt_node *node_take(void)
{
    if (rcevt_node_free == nullptr)
        node_chunk_add((rcevt_node_chunk *)chunk_alloc(sizeof(rcevt_node_chunk)));
    rcevt_node *n = rcevt_node_free;
    rcevt_node_free = n->next;
    n->next = nullptr;
    rcevt_stats.nodes_free--;
    return n;
}

void node_give(rcevt_node *n)
{
    n->type = RCEVT_NODE_FREE;
    n->threshold = 0;
    memset(&n->payload, 0, sizeof n->payload);
    n->next = rcevt_node_free;
    rcevt_node_free = n;
    rcevt_stats.nodes_free++;
}

/* ---- names ------------------------------------------------------------------ */

bool name_is(const rcevt_handle *h, const char *name, size_t len)
{
    if (h->name == name)
        return true;
    return strlen(h->name) == len && memcmp(h->name, name, len) == 0;
}

/* Framework lock held. */
rcevt_handle *table_find(const char *name)
{
    size_t len = strlen(name);
    for (rcevt_handle *h = rcevt_table[rcevt_name_hash(name) % RCEVT_HASH_BUCKETS]; h; h = h->next) {
        if (name_is(h, name, len))
            return h;
    }
    return nullptr;
}

/* Create lock held. */
rcevt_handle *handle_new(const char *name)
{
    size_t size = strlen(name) + 1;
    char *copy = (char *)fw_malloc(size);
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, name, size);
    DALSYSSyncHandle lock = nullptr;
    if (DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &lock, nullptr) != DAL_SUCCESS) {
        fw_free(copy);
        return nullptr;
    }

    DALSYS_SyncEnter(rcevt_fw_lock);
    rcevt_handle *h = handle_take();
    h->name = copy;
    h->guard_timer = 0;
    h->count = 0;
    h->state = 0;
    h->state_saved = 0;
    h->reg_list = nullptr;
    h->lock = lock;
    uint32_t b = rcevt_name_hash(name) % RCEVT_HASH_BUCKETS;
    h->next = rcevt_table[b];
    rcevt_table[b] = h;
    DALSYS_SyncLeave(rcevt_fw_lock);
    return h;
}

/* ---- registrations ------------------------------------------------------------ */

bool payload_same(uint8_t type, const rcevt_payload *a, const rcevt_payload *b)
{
    switch (type) {
    case RCECB_NODE_CB0:
        return a->cb0.fn == b->cb0.fn;
    case RCECB_NODE_CB1:
        return a->cb1.fn == b->cb1.fn && a->cb1.p1 == b->cb1.p1;
    case RCECB_NODE_CB2:
        return a->cb2.fn == b->cb2.fn && a->cb2.p1 == b->cb2.p1 && a->cb2.p2 == b->cb2.p2;
    case RCESN_SIGEX_DALSYS:
        return a->sn_dalsys.event == b->sn_dalsys.event;
    case RCESN_SIGEX_KORA:
        return a->sn_kora.signal == b->sn_kora.signal && a->sn_kora.mask == b->sn_kora.mask;
    case RCEVT_SIGEX_DALSYS:
        return a->evt_dalsys.event == b->evt_dalsys.event;
    case RCEVT_SIGEX_KORA:
        return a->evt_kora.signal == b->evt_kora.signal && a->evt_kora.mask == b->evt_kora.mask;
    default:
        return false;
    }
}

void framework_start(void)
{
    DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &rcevt_fw_lock, &rcevt_fw_lock_obj);
    DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &rcevt_create_lock, &rcevt_create_lock_obj);
    memset(rcevt_table, 0, sizeof rcevt_table);
    handle_chunk_add(&rcevt_handle_chunk0);
    node_chunk_add(&rcevt_node_chunk0);
    rcecb_timer_group_init();
    rcesn_timer_group_init();
    rcevt_init_magic = RCEVT_INIT_MAGIC;
}

}  // namespace

void rcevt_init(void)
{
    uint32_t state = __atomic_load_n(&rcevt_init_state, __ATOMIC_ACQUIRE);
    if (state == RCEVT_READY)
        return;
    state = RCEVT_NOT_INIT;
    if (__atomic_compare_exchange_n(&rcevt_init_state, &state, RCEVT_INITIALISING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        framework_start();
        __atomic_store_n(&rcevt_init_state, RCEVT_READY, __ATOMIC_RELEASE);
        kora_futex_wake(&rcevt_init_state, 0x7FFFFFFF);
        return;
    }
    while ((state = __atomic_load_n(&rcevt_init_state, __ATOMIC_ACQUIRE)) != RCEVT_READY)
        kora_futex_wait(&rcevt_init_state, state);
}

uint32_t rcevt_name_hash(const char *name)
{
    uint32_t h = 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
        h = (h << 4) + *p;
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

void rcevt_get_pool_stats(rcevt_pool_stats *out)
{
    rcevt_init();
    DALSYS_SyncEnter(rcevt_fw_lock);
    *out = rcevt_stats;
    DALSYS_SyncLeave(rcevt_fw_lock);
}

rcevt_handle *rcevt_find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    rcevt_init();
    DALSYS_SyncEnter(rcevt_fw_lock);
    rcevt_handle *h = table_find(name);
    DALSYS_SyncLeave(rcevt_fw_lock);
    return h;
}

rcevt_handle *rcevt_find_or_create(const char *name)
{
    if (name == nullptr)
        return nullptr;
    rcevt_init();
    DALSYS_SyncEnter(rcevt_create_lock);
    rcevt_handle *h = rcevt_find(name);
    if (h == nullptr)
        h = handle_new(name);
    DALSYS_SyncLeave(rcevt_create_lock);
    return h;
}

void rcevt_lock(rcevt_handle *h) { DALSYS_SyncEnter(h->lock); }
void rcevt_unlock(rcevt_handle *h) { DALSYS_SyncLeave(h->lock); }

rcevt_handle *rcevt_node_unregister(rcevt_handle *h, uint8_t type, const rcevt_payload *p)
{
    rcevt_lock(h);
    rcevt_node *n = rcevt_node_find(h, type, p);
    if (n != nullptr)
        rcevt_node_remove(h, n);
    rcevt_unlock(h);
    return n != nullptr ? h : nullptr;
}

rcevt_node *rcevt_node_find(rcevt_handle *h, uint8_t type, const rcevt_payload *p)
{
    for (rcevt_node *n = h->reg_list; n; n = n->next) {
        if (n->type == type && payload_same(type, &n->payload, p))
            return n;
    }
    return nullptr;
}

rcevt_node *rcevt_node_add(rcevt_handle *h, uint8_t type, const rcevt_payload *p,
                           uint32_t threshold)
{
    DALSYS_SyncEnter(rcevt_fw_lock);
    rcevt_node *n = node_take();
    DALSYS_SyncLeave(rcevt_fw_lock);
    n->type = type;
    n->threshold = threshold;
    n->payload = *p;
    n->next = h->reg_list;
    h->reg_list = n;
    return n;
}

void rcevt_node_remove(rcevt_handle *h, rcevt_node *n)
{
    rcevt_node **pp = &h->reg_list;
    while (*pp != nullptr && *pp != n)
        pp = &(*pp)->next;
    if (*pp == nullptr)
        return;
    *pp = n->next;

    DALSYS_SyncEnter(rcevt_fw_lock);
    for (rcevt_walk *w = rcevt_walks; w; w = w->link) {
        if (w->h == h && w->next == n)
            w->next = n->next;
    }
    node_give(n);
    DALSYS_SyncLeave(rcevt_fw_lock);
}

void rcevt_walk_begin(rcevt_walk *w, rcevt_handle *h)
{
    w->h = h;
    w->next = h->reg_list;
    DALSYS_SyncEnter(rcevt_fw_lock);
    w->link = rcevt_walks;
    rcevt_walks = w;
    DALSYS_SyncLeave(rcevt_fw_lock);
}

/* Only the walker's own thread changes w->next (it holds the event lock),
 * so reading it needs no framework lock. */
rcevt_node *rcevt_walk_next(rcevt_walk *w)
{
    rcevt_node *n = w->next;
    if (n != nullptr)
        w->next = n->next;
    return n;
}

void rcevt_walk_end(rcevt_walk *w)
{
    DALSYS_SyncEnter(rcevt_fw_lock);
    rcevt_walk **pp = &rcevt_walks;
    while (*pp != nullptr && *pp != w)
        pp = &(*pp)->link;
    if (*pp != nullptr)
        *pp = w->link;
    DALSYS_SyncLeave(rcevt_fw_lock);
}

void rcevt_notify(const rcevt_node *n)
{
    switch (n->type) {
    case RCESN_SIGEX_KORA:
        kora_signal_set(n->payload.sn_kora.signal, n->payload.sn_kora.mask);
        return;
    case RCEVT_SIGEX_KORA:
        kora_signal_set(n->payload.evt_kora.signal, n->payload.evt_kora.mask);
        return;
    case RCESN_SIGEX_DALSYS:
        DALSYS_EventCtrlEx(n->payload.sn_dalsys.event, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
        return;
    case RCEVT_SIGEX_DALSYS:
        DALSYS_EventCtrlEx(n->payload.evt_dalsys.event, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
        return;
    default:
        return;
    }
}

void rcevt_wait_notified(uint8_t type, const rcevt_payload *p)
{
    switch (type) {
    case RCESN_SIGEX_KORA:
        kora_signal_wait(p->sn_kora.signal, p->sn_kora.mask);
        kora_signal_clear(p->sn_kora.signal, p->sn_kora.mask);
        return;
    case RCEVT_SIGEX_KORA:
        kora_signal_wait(p->evt_kora.signal, p->evt_kora.mask);
        kora_signal_clear(p->evt_kora.signal, p->evt_kora.mask);
        return;
    case RCESN_SIGEX_DALSYS:
        DALSYS_EventWait(p->sn_dalsys.event);
        DALSYS_EventCtrlEx(p->sn_dalsys.event, DALSYS_EVENT_CTRL_RESET, 0, nullptr, 0);
        return;
    case RCEVT_SIGEX_DALSYS:
        DALSYS_EventWait(p->evt_dalsys.event);
        DALSYS_EventCtrlEx(p->evt_dalsys.event, DALSYS_EVENT_CTRL_RESET, 0, nullptr, 0);
        return;
    default:
        return;
    }
}

void rcevt_guard_start(rcevt_handle *h, timer_group_ptr group, uint32_t ms,
                       timer_t1_cb_type expired, uint32_t data)
{
    timer_def(&h->guard_timer, group, TIMER_FUNC1_CB_TYPE, (void *)expired, data);
    timer_set_64(&h->guard_timer, ms, 0, T_MSEC);
}

uint32_t rcevt_guard_stop(rcevt_handle *h)
{
    uint64_t left = timer_clr_64(&h->guard_timer, T_MSEC);
    timer_undef(&h->guard_timer);
    return (uint32_t)left;
}
