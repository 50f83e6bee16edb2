/*
 * DALSYS workloops: a worker thread per workloop runs the handlers of the
 * workloop events queued on it, in FIFO order.
 *
 * Drivers register a workloop (any thread, after the framework start has
 * run DALSYSWorkLoopInit), bind workloop events to it and trigger them from
 * any thread; the trigger (DALSYS_EnqueueAndTrigger) queues the event once,
 * however often it comes before the thread takes it, and sets bit 0 of the
 * thread's signal.  Bit 1 asks the thread to exit and wins over queued
 * work.  A handler returning 1 ends its thread too.  Every live workloop
 * thread is entered in a 32-slot tracking list for crash analysis.
 *
 * Locking rule: the workloop's queue lock guards its queue and the queued
 * flag and next link of its items; the thread never holds it while a
 * handler runs.  The workloop-list lock guards the tracking list.
 *
 * Must never fail: a registration failure undoes everything it made.
 */
#include <cstdio>
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"

namespace {

DALSYSSyncObj wl_list_lock_obj;
DALSYSSyncHandle wl_list_lock;
DALSYSWorkLoopObj *wl_track[DALSYS_WORKLOOP_TRACK_SLOTS];
uint32_t wl_track_size;
uint32_t wl_track_index = DALSYS_WORKLOOP_TRACK_SLOTS - 1; /* first search starts at 0 */
volatile uint32_t wl_name_counter;
volatile uint32_t wl_init_done;

void log_error(const char *fmt, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, fmt, a, b, c);
}

uint32_t word(const void *p) { return (uint32_t)(uintptr_t)p; }

DALSYSWorkLoopObj *wl_obj(DALSYSWorkLoopHandle h)
{
    return (DALSYSWorkLoopObj *)((uintptr_t)h & ~(uintptr_t)1);
}

DALSYSEventObj *ev_obj(DALSYSEventHandle h)
{
    return (DALSYSEventObj *)((uintptr_t)h & ~(uintptr_t)1);
}

/* ---- tracking list -------------------------------------------------------- */

void track(DALSYSWorkLoopObj *wl)
{
    DALSYS_SyncEnter(wl_list_lock);
    for (uint32_t n = 0; n < wl_track_size; n++) {
        uint32_t i = (wl_track_index + 1 + n) % wl_track_size;
        if (wl_track[i] == nullptr) {
            wl_track[i] = wl;
            wl_track_index = i;
            DALSYS_SyncLeave(wl_list_lock);
            return;
        }
    }
    DALSYS_SyncLeave(wl_list_lock);
    log_error("%s: WL tracking list is full", word("trackWorkLoop"));
}

void untrack(DALSYSWorkLoopObj *wl)
{
    DALSYS_SyncEnter(wl_list_lock);
    for (uint32_t i = 0; i < wl_track_size; i++) {
        if (wl_track[i] == wl)
            wl_track[i] = nullptr;
    }
    DALSYS_SyncLeave(wl_list_lock);
}

/* ---- the workloop thread -------------------------------------------------- */

/* Caller holds the queue lock. */
DALSYSWorkLoopItem *dequeue(DALSYSWorkLoopObj *wl)
{
    DALSYSWorkLoopItem *item = wl->head;
    if (item == nullptr)
        return nullptr;
    item->queued = 0;
    wl->head = item->next;
    item->next = nullptr;
    if (wl->head == nullptr)
        wl->tail = nullptr;
    return item;
}

/* The event that holds an item. */
DALSYSEventHandle item_event(DALSYSWorkLoopItem *item)
{
    return (DALSYSEventHandle)((uint8_t *)item - offsetof(DALSYSEventObj, u));
}

/* Runs the queue dry; false when a handler asked the thread to exit. */
bool run_queue(DALSYSWorkLoopObj *wl)
{
    DALSYS_SyncEnter(wl->lock);
    for (DALSYSWorkLoopItem *item = dequeue(wl); item != nullptr; item = dequeue(wl)) {
        DALSYSWorkLoopExecute handler = item->handler;
        void *ctx = item->handler_ctx;
        DALSYSSyncHandle sync = item->sync;
        DALSYS_SyncLeave(wl->lock);
        if (sync != nullptr)
            DALSYS_SyncEnter(sync);
        DALResult r = handler != nullptr ? handler(item_event(item), ctx) : DAL_SUCCESS;
        if (sync != nullptr)
            DALSYS_SyncLeave(sync);
        if (r == DALSYS_WORKLOOP_EXIT)
            return false;
        DALSYS_SyncEnter(wl->lock);
    }
    DALSYS_SyncLeave(wl->lock);
    return true;
}

void workloop_thread(void *arg)
{
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)arg;
    track(wl);
    for (;;) {
        const uint32_t both = DALSYS_WORKLOOP_SIG_WORK | DALSYS_WORKLOOP_SIG_EXIT;
        uint32_t bits = kora_signal_wait(&wl->signal, both);
        kora_signal_clear(&wl->signal, both);
        if (bits & DALSYS_WORKLOOP_SIG_EXIT)
            break;
        if ((bits & DALSYS_WORKLOOP_SIG_WORK) && !run_queue(wl))
            break;
    }
    untrack(wl);
    __atomic_store_n(&wl->thread, -1, __ATOMIC_RELEASE);
}

/* ---- registration --------------------------------------------------------- */

void release_object(DALSYSWorkLoopObj *wl)
{
    if (wl->flags & DALSYS_OBJ_ALLOCATED)
        DALSYS_Free(wl);
    else
        memset(wl, 0, sizeof *wl);
}

uint32_t dal_priority_or_default(uint32_t p)
{
    return (p == 0 || p > 255) ? DALSYS_WORKLOOP_DEFAULT_PRIORITY : p;
}

DALResult start_thread(DALSYSWorkLoopObj *wl, const char *name, uint32_t stack_bytes, uint32_t prio)
{
    char tname[KORA_THREAD_NAME_LEN];
    snprintf(tname, sizeof tname, "%s", name);
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, tname);
    kora_thread_attr_set_priority(&attr, (int32_t)(255 - prio));
    kora_thread_attr_set_stack(&attr, wl->stack, stack_bytes);
    kora_thread_t tid = -1;
    if (kora_thread_create(&tid, &attr, workloop_thread, wl) != KORA_EOK)
        return DAL_ERROR;
    /* Safe after the start: the thread leaves its loop (and writes -1) only
     * on a request, and nobody holds the handle yet to make one. */
    wl->thread = tid;
    wl->join_id = tid;
    return DAL_SUCCESS;
}

}  // namespace

void DALSYSWorkLoopInit(void)
{
    if (__atomic_exchange_n(&wl_init_done, 1u, __ATOMIC_ACQ_REL) != 0)
        return;
    if (DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &wl_list_lock, &wl_list_lock_obj) != DAL_SUCCESS)
        log_error("%s: Unable to create sync object for workloop list", word("DALSYSWorkLoopInit"));
    wl_track_size = DALSYS_WORKLOOP_TRACK_SLOTS;
}

DALResult registerWorkLoop(const char *name, uint32_t stack_bytes, uint32_t dal_priority,
                           uint32_t caller_tag, DALSYSWorkLoopHandle *handle, DALSYSWorkLoopObj *obj)
{
    const char *op = "registerWorkLoop";
    if (handle == nullptr) {
        log_error("%s: phWorkLoop is NULL- workloop:%s", word(op), word(name));
        return DAL_ERROR;
    }
    *handle = nullptr;
    uint32_t alloc_flag = 0;
    if (obj == nullptr) {
        void *mem = nullptr;
        DALSYS_Malloc(sizeof(DALSYSWorkLoopObj), &mem);
        obj = (DALSYSWorkLoopObj *)mem;
        alloc_flag = DALSYS_OBJ_ALLOCATED;
    }
    memset(obj, 0, sizeof *obj);
    obj->flags = alloc_flag;
    if (DALSYS_SyncCreate(DALSYS_SYNC_ATTR_BOOST, &obj->lock, nullptr) != DAL_SUCCESS) {
        release_object(obj);
        log_error("%s: failed- pszname:%s", word(op), word(name));
        return DAL_ERROR;
    }
    DALSYS_Malloc(stack_bytes, &obj->stack);
    kora_signal_init(&obj->signal);
    uint32_t prio = dal_priority_or_default(dal_priority);
    obj->flags |= DALSYS_OBJ_TYPE_WORKLOOP | (prio << 4);
    obj->creator = (uint32_t)kora_thread_get_id();
    obj->caller_tag = caller_tag;
    obj->self = obj;
    if (start_thread(obj, name, stack_bytes, prio) != DAL_SUCCESS) {
        kora_signal_destroy(&obj->signal);
        DALSYS_Free(obj->stack);
        DALSYS_DestroyObject(obj->lock);
        release_object(obj);
        log_error("%s: failed- pszname:%s", word(op), word(name));
        return DAL_ERROR;
    }
    *handle = obj;
    return DAL_SUCCESS;
}

DALResult DALSYS_RegisterWorkLoopEx(const char *name, uint32_t stack_bytes, uint32_t dal_priority,
                                    uint32_t ignored, DALSYSWorkLoopHandle *handle,
                                    DALSYSWorkLoopObj *obj)
{
    (void)ignored;
    if (name == nullptr || name[0] == '\0') {
        log_error("%s: workloop name is NULL", word("DALSYS_RegisterWorkLoopEx"));
        return DAL_ERROR;
    }
    uint32_t tag = (uint32_t)(uintptr_t)__builtin_return_address(0);
    return registerWorkLoop(name, stack_bytes, dal_priority, tag, handle, obj);
}

DALResult DALSYS_RegisterWorkLoop(uint32_t dal_priority, uint32_t ignored,
                                  DALSYSWorkLoopHandle *handle, DALSYSWorkLoopObj *obj)
{
    (void)ignored;
    char name[16];
    uint32_t n = __atomic_fetch_add(&wl_name_counter, 1u, __ATOMIC_SEQ_CST);
    snprintf(name, sizeof name, "DAL_WL_%d", (int)n);
    uint32_t tag = (uint32_t)(uintptr_t)__builtin_return_address(0);
    return registerWorkLoop(name, DALSYS_WORKLOOP_DEFAULT_STACK, dal_priority, tag, handle, obj);
}

/* ---- events on a workloop ------------------------------------------------- */

DALResult DALSYS_AddEventToWorkLoop(DALSYSWorkLoopHandle workloop, DALSYSWorkLoopExecute handler,
                                    void *ctx, DALSYSEventHandle event, DALSYSSyncHandle sync)
{
    DALSYSWorkLoopObj *wl = wl_obj(workloop);
    DALSYSEventObj *e = ev_obj(event);
    if (wl == nullptr || handler == nullptr || e == nullptr ||
        !(e->flags & DALSYS_EVENT_ATTR_WORKLOOP)) {
        log_error("%s: Failed- hWorkLoop:0x%x hEvent:0x%x", word("DALSYS_AddEventToWorkLoop"),
                  word(workloop), word(event));
        return DAL_ERROR;
    }
    e->u.wl.workloop = wl;
    e->u.wl.handler = handler;
    e->u.wl.handler_ctx = ctx;
    e->u.wl.sync = sync;
    e->u.wl.queued = 0;
    e->u.wl.next = nullptr;
    return DAL_SUCCESS;
}

DALResult DALSYS_EnqueueAndTrigger(DALSYSWorkLoopItem *item)
{
    if (item == nullptr) {
        log_error("%s: pWorkLoopEvent is NULL", word("DALSYS_EnqueueAndTrigger"));
        return DAL_ERROR;
    }
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)item->workloop;
    if (wl == nullptr) {
        log_error("%s: pWorkLoopObj is NULL", word("DALSYS_EnqueueAndTrigger"));
        return DAL_ERROR;
    }
    DALSYS_SyncEnter(wl->lock);
    if (!item->queued) {
        item->queued = 1;
        item->next = nullptr;
        if (wl->tail != nullptr)
            wl->tail->next = item;
        else
            wl->head = item;
        wl->tail = item;
    }
    DALSYS_SyncLeave(wl->lock);
    kora_signal_set(&wl->signal, DALSYS_WORKLOOP_SIG_WORK);
    return DAL_SUCCESS;
}

/* Caller holds the queue lock. */
static void unqueue(DALSYSWorkLoopObj *wl, DALSYSWorkLoopItem *item)
{
    DALSYSWorkLoopItem *prev = nullptr;
    for (DALSYSWorkLoopItem *it = wl->head; it != nullptr; prev = it, it = it->next) {
        if (it != item)
            continue;
        if (prev != nullptr)
            prev->next = it->next;
        else
            wl->head = it->next;
        if (wl->tail == it)
            wl->tail = prev;
        break;
    }
    item->queued = 0;
    item->next = nullptr;
}

DALResult DALSYS_DeleteEventFromWorkLoop(DALSYSWorkLoopHandle workloop, DALSYSEventHandle event)
{
    DALSYSEventObj *e = ev_obj(event);
    if (e == nullptr || !(e->flags & DALSYS_EVENT_ATTR_WORKLOOP)) {
        log_error("%s: Failed- hWorkLoop:0x%x hEvent:0x%x", word("DALSYS_DeleteEventFromWorkLoop"),
                  word(workloop), word(event));
        return DAL_ERROR;
    }
    DALSYSWorkLoopObj *wl = (DALSYSWorkLoopObj *)e->u.wl.workloop;
    if (wl == nullptr)
        return DAL_ERROR;
    DALSYS_SyncEnter(wl->lock);
    if (e->u.wl.queued)
        unqueue(wl, &e->u.wl);
    DALSYS_SyncLeave(wl->lock);
    e->u.wl.workloop = nullptr;
    return DAL_SUCCESS;
}

DALResult DALSYS_DestroyWorkLoopObject(DALSYSWorkLoopObj *wl)
{
    if (wl == nullptr || (wl->flags & DALSYS_OBJ_TYPE_MASK) != DALSYS_OBJ_TYPE_WORKLOOP) {
        log_error("%s: not a workloop object- pWorkLoopObj:0x%x",
                  word("DALSYS_DestroyWorkLoopObject"), word(wl));
        return DAL_ERROR;
    }
    kora_signal_set(&wl->signal, DALSYS_WORKLOOP_SIG_EXIT);
    kora_thread_join(wl->join_id, nullptr);

    DALSYS_SyncEnter(wl->lock);
    for (DALSYSWorkLoopItem *item = dequeue(wl); item != nullptr; item = dequeue(wl))
        ;
    DALSYS_SyncLeave(wl->lock);

    kora_signal_destroy(&wl->signal);
    DALSYS_DestroyObject(wl->lock);
    DALSYS_Free(wl->stack);
    release_object(wl);
    return DAL_SUCCESS;
}
