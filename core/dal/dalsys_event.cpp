/*
 * DALSYS events: one thread (the owner) waits, any thread triggers.
 *
 * A plain event is a kora signal object whose bit 0 means "triggered"; the
 * trigger is sticky until the owner's wait consumes it, so a trigger that
 * comes before the wait is never lost and two triggers before one wait
 * leave one.  The init events use plain events for their waiters, the
 * timer client triggers them on expiry (from its worker thread).
 *
 * Locking rule: the event's own mutex orders a trigger against the group
 * link of a multiple wait; nothing else is locked.  An event is waited on
 * only by its owner thread.
 *
 * This form serves plain events and the callback trigger.  The full device
 * framework completes it with timeout and timer events, workloop events and
 * the multiple wait.
 */
#include <cstring>

#include "core/dal/dalsys.h"

namespace {

DALSYSEventObj *event_obj(DALSYSEventHandle h)
{
    return (DALSYSEventObj *)((uintptr_t)h & ~(uintptr_t)1);
}

bool is_signal_event(const DALSYSEventObj *e)
{
    return (e->flags & (DALSYS_EVENT_ATTR_WORKLOOP | DALSYS_EVENT_ATTR_CALLBACK)) == 0;
}

uint32_t caller_id(void) { return (uint32_t)kora_thread_get_id(); }

DALResult event_trigger(DALSYSEventObj *e, uint32_t param, void *payload, uint32_t size)
{
    if (e->flags & DALSYS_EVENT_ATTR_CALLBACK) {
        if (e->u.cb.func == nullptr)
            return DAL_ERROR;
        e->u.cb.func(e->u.cb.ctx, param, payload, size);
        return DAL_SUCCESS;
    }
    if (e->flags & DALSYS_EVENT_ATTR_WORKLOOP)
        return DAL_ERROR; /* workloops are not started in this image yet */
    if (e->owner == 0)
        return DAL_ERROR;
    kora_mutex_lock(&e->lock);
    kora_signal_set(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    if (e->group_signal != nullptr)
        kora_signal_set(e->group_signal, DALSYS_EVENT_SIG_GROUP);
    kora_mutex_unlock(&e->lock);
    return DAL_SUCCESS;
}

DALResult event_reset(DALSYSEventObj *e)
{
    if (!is_signal_event(e))
        return DAL_SUCCESS;
    if (e->flags & DALSYS_EVENT_ATTR_OWNER_FOLLOWS)
        e->owner = caller_id();
    kora_mutex_lock(&e->lock);
    e->group_signal = nullptr;
    kora_signal_clear(&e->u.signal, ~0u);
    kora_mutex_unlock(&e->lock);
    return DAL_SUCCESS;
}

}  // namespace

DALResult DALSYS_EventCreate(uint32_t attr, DALSYSEventHandle *event, DALSYSEventObj *obj)
{
    if (event == nullptr)
        return DAL_ERROR;
    *event = nullptr;
    if ((attr & DALSYS_EVENT_ATTR_TIMEOUT) && (attr & DALSYS_EVENT_ATTR_TIMER))
        return DAL_ERROR;

    uint32_t alloc_flag = 0;
    if (obj == nullptr) {
        void *mem = nullptr;
        DALSYS_Malloc(sizeof(DALSYSEventObj), &mem);
        obj = (DALSYSEventObj *)mem;
        alloc_flag = DALSYS_OBJ_ALLOCATED;
    }
    memset(obj, 0, sizeof *obj);
    obj->flags = DALSYS_OBJ_TYPE_EVENT | (attr & DALSYS_OBJ_ATTR_MASK) | alloc_flag;
    if (attr & DALSYS_EVENT_ATTR_TIMEOUT)
        obj->flags |= DALSYS_EVENT_ATTR_OWNER_FOLLOWS;
    obj->self = obj;
    if (is_signal_event(obj)) {
        kora_signal_init(&obj->u.signal);
        kora_mutex_init(&obj->lock);
        obj->owner = caller_id();
    }
    *event = obj;
    return DAL_SUCCESS;
}

DALResult DALSYS_EventCtrlEx(DALSYSEventHandle event, uint32_t ctrl, uint32_t param,
                             void *payload, uint32_t payload_size)
{
    DALSYSEventObj *e = event_obj(event);
    if (e == nullptr)
        return DAL_ERROR;
    switch (ctrl) {
    case DALSYS_EVENT_CTRL_REOWN:
        if ((e->flags & 0x130u) == DALSYS_EVENT_ATTR_OWNER_FOLLOWS)
            e->owner = caller_id();
        return DAL_SUCCESS;
    case DALSYS_EVENT_CTRL_RESET:
        return event_reset(e);
    case DALSYS_EVENT_CTRL_TRIGGER:
        return event_trigger(e, param, payload, payload_size);
    default:
        return DAL_ERROR;
    }
}

DALResult DALSYS_EventWait(DALSYSEventHandle event)
{
    DALSYSEventObj *e = event_obj(event);
    if (e == nullptr || !is_signal_event(e) || e->owner != caller_id())
        return DAL_ERROR;
    kora_signal_wait(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    kora_signal_clear(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    return DAL_SUCCESS;
}

/* The event part of DALSYS_DestroyObject. */
DALResult DALSYS_DestroyEventObject(DALSYSEventObj *e)
{
    if (e->flags & DALSYS_OBJ_COPY)
        return DAL_SUCCESS;
    if (is_signal_event(e)) {
        /* Taking the mutex waits out a trigger still in progress. */
        kora_mutex_lock(&e->lock);
        kora_signal_destroy(&e->u.signal);
        kora_mutex_unlock(&e->lock);
        kora_mutex_destroy(&e->lock);
    }
    if (e->flags & DALSYS_OBJ_ALLOCATED) {
        e->flags = 0;
        DALSYS_Free(e);
    } else {
        e->flags = DALSYS_OBJ_DESTROYED;
    }
    return DAL_SUCCESS;
}
