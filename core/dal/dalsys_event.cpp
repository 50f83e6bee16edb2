/*
 * DALSYS events: one thread (the owner) waits, any thread triggers.
 *
 * A plain event is a kora signal object whose bit 0 means "triggered"; the
 * trigger is sticky until the owner's wait consumes it, so a trigger that
 * comes before the wait is never lost and two triggers before one wait
 * leave one.  A timeout event is a plain event with a timer of the timer
 * client behind it: the expiry (on the timer client's worker thread)
 * triggers it, and a multiple wait that holds it returns -2.  A callback
 * event calls its function on the triggering thread; a workloop event
 * queues itself on its workloop.
 *
 * The multiple wait makes one event the collector (the timeout event, else
 * the first): every other event is linked to the collector's signal, and
 * their triggers raise its bit 1, so the owner sleeps on one signal.
 *
 * Locking rule: the event's own mutex orders a trigger against the group
 * link of a multiple wait; nothing else is locked.  An event is waited on
 * only by its owner thread.
 *
 * Must never fail: a stopped event timer must not fire afterwards, or a
 * stale expiry would make the next multiple wait report a time-out at once.
 */
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/err/err.h"
#include "core/timer/timer_client.h"

namespace {

const char MW[] = "DALSYS_EventMultipleWait";

DALSYSEventObj *event_obj(DALSYSEventHandle h)
{
    return (DALSYSEventObj *)((uintptr_t)h & ~(uintptr_t)1);
}

bool is_signal_event(const DALSYSEventObj *e)
{
    return (e->flags & (DALSYS_EVENT_ATTR_WORKLOOP | DALSYS_EVENT_ATTR_CALLBACK)) == 0;
}

bool is_timeout_event(const DALSYSEventObj *e) { return (e->flags & DALSYS_EVENT_ATTR_TIMEOUT) != 0; }

uint32_t caller_id(void) { return (uint32_t)kora_thread_get_id(); }

void log_error(const char *fmt, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
{
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, fmt, a, b, c, d);
}

/* ---- event timers --------------------------------------------------------- */

/* Runs on the timer client's worker thread. */
void event_timer_expired(uint32_t data)
{
    if (data == 0)
        return;
    DALSYS_EventCtrlEx((DALSYSEventHandle)(uintptr_t)data, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
}

DALResult event_timer_define(DALSYSEventObj *e)
{
    if (e->timer != nullptr)
        return DAL_SUCCESS;
    void *mem = nullptr;
    DALSYS_Malloc(sizeof(timer_type), &mem);
    *(timer_type *)mem = 0;
    timer_group_ptr group = (e->flags & DALSYS_EVENT_ATTR_NON_DEFERRABLE) ? &timer_non_defer_group
                                                                          : &timer_default_group;
    if (timer_def((timer_type *)mem, group, TIMER_FUNC1_CB_TYPE, (void *)event_timer_expired,
                  (uint32_t)(uintptr_t)e) != TE_SUCCESS) {
        DALSYS_Free(mem);
        return DALSYS_EVENT_TIMER_ERROR;
    }
    e->timer = mem;
    return DAL_SUCCESS;
}

/* Once this returns, the timer cannot trigger the event any more. */
DALResult event_timer_stop(DALSYSEventObj *e)
{
    if (e == nullptr)
        return DALSYS_EVENT_TIMER_NULL_EVENT;
    if (e->timer != nullptr)
        (void)timer_clr_64((timer_type *)e->timer, T_USEC);
    return DAL_SUCCESS;
}

DALResult event_timer_start(DALSYSEventObj *e, uint32_t us)
{
    if (e == nullptr)
        return DALSYS_EVENT_TIMER_NULL_EVENT;
    DALResult r = event_timer_define(e);
    if (r != DAL_SUCCESS)
        return r;
    if (us == 0)
        return event_timer_stop(e);
    if (timer_set_64((timer_type *)e->timer, us, 0, T_USEC) != TE_SUCCESS)
        return DALSYS_EVENT_TIMER_ERROR;
    return DAL_SUCCESS;
}

void event_timer_destroy(DALSYSEventObj *e)
{
    if (e->timer == nullptr)
        return;
    event_timer_stop(e);
    timer_undef((timer_type *)e->timer);
    DALSYS_Free(e->timer);
    e->timer = nullptr;
}

/* ---- control -------------------------------------------------------------- */

DALResult event_trigger(DALSYSEventObj *e, uint32_t param, void *payload, uint32_t size)
{
    if (e->flags & DALSYS_EVENT_ATTR_CALLBACK) {
        if (e->u.cb.func == nullptr)
            return DAL_ERROR;
        e->u.cb.func(e->u.cb.ctx, param, payload, size);
        return DAL_SUCCESS;
    }
    if (e->flags & DALSYS_EVENT_ATTR_WORKLOOP)
        return DALSYS_EnqueueAndTrigger(&e->u.wl);
    if (e->owner == 0)
        return DAL_ERROR;
    kora_mutex_lock(&e->lock);
    kora_signal_set(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    if (e->group_signal != nullptr)
        kora_signal_set(e->group_signal, DALSYS_EVENT_SIG_GROUP);
    kora_mutex_unlock(&e->lock);
    return DAL_SUCCESS;
}

/* Drops the pending trigger and the group link. */
void event_clear(DALSYSEventObj *e)
{
    kora_mutex_lock(&e->lock);
    e->group_signal = nullptr;
    kora_signal_clear(&e->u.signal, ~0u);
    kora_mutex_unlock(&e->lock);
}

DALResult event_reset(DALSYSEventObj *e)
{
    if (!is_signal_event(e))
        return DAL_SUCCESS;
    if (e->flags & DALSYS_EVENT_ATTR_OWNER_FOLLOWS)
        e->owner = caller_id();
    event_clear(e);
    return DAL_SUCCESS;
}

/* ---- multiple wait -------------------------------------------------------- */

/* Every event must be a plain or timeout event of the caller; finds
 * the timeout event (when the wait is bounded).  *timeout_idx = -1 when
 * there is none. */
DALResult mw_check(DALSYSEventHandle *events, int32_t count, uint32_t timeout, int32_t *timeout_idx)
{
    *timeout_idx = -1;
    uint32_t me = caller_id();
    for (int32_t i = 0; i < count; i++) {
        DALSYSEventObj *e = event_obj(events[i]);
        if (e == nullptr) {
            log_error("%s: Event Id %d is NULL\n", (uint32_t)MW, (uint32_t)i);
            return DAL_ERROR;
        }
        if (e->flags & (DALSYS_EVENT_ATTR_WORKLOOP | DALSYS_EVENT_ATTR_CALLBACK | DALSYS_EVENT_ATTR_TIMER)) {
            log_error("%s: Event Id %d is of invalid type; dwObjInfo=0x%x\n", (uint32_t)MW,
                      (uint32_t)i, e->flags);
            return DAL_ERROR;
        }
        if (e->owner != me) {
            log_error("%s: Event Id %d is not owned by current thread 0x%x; event thread=0x%x\n",
                      (uint32_t)MW, (uint32_t)i, me, e->owner);
            return DAL_ERROR;
        }
        if (timeout == DALSYS_EVENT_TIMEOUT_INFINITE || !is_timeout_event(e))
            continue;
        if (*timeout_idx >= 0) {
            log_error("%s: Too many time-out events\n", (uint32_t)MW);
            return DAL_ERROR;
        }
        if (timeout == 0) {
            DALSYS_LogEvent(0, DALSYS_LOGEVENT_WARNING, "Timeout value of zero is provided\n");
            return DALSYS_EVENT_WAIT_TIMEOUT;
        }
        *timeout_idx = i;
    }
    return DAL_SUCCESS;
}

/* Links the others to the collector; an event already triggered
 * ends the linking (its trigger is consumed).  Returns its index or -1. */
int32_t mw_link(DALSYSEventHandle *events, int32_t count, int32_t collector)
{
    kora_signal_t *group = &event_obj(events[collector])->u.signal;
    for (int32_t i = 0; i < count; i++) {
        if (i == collector)
            continue;
        DALSYSEventObj *e = event_obj(events[i]);
        kora_mutex_lock(&e->lock);
        if (kora_signal_get(&e->u.signal) & DALSYS_EVENT_SIG_TRIGGERED) {
            kora_signal_clear(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
            kora_mutex_unlock(&e->lock);
            return i;
        }
        e->group_signal = group;
        kora_mutex_unlock(&e->lock);
    }
    return -1;
}

void mw_unlink(DALSYSEventHandle *events, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        DALSYSEventObj *e = event_obj(events[i]);
        kora_mutex_lock(&e->lock);
        e->group_signal = nullptr;
        kora_mutex_unlock(&e->lock);
    }
}

/* The first triggered event other than a timing collector. */
DALResult mw_take_group(DALSYSEventHandle *events, int32_t count, int32_t timeout_idx, uint32_t *index)
{
    for (int32_t i = 0; i < count; i++) {
        if (i == timeout_idx)
            continue;
        DALSYSEventObj *e = event_obj(events[i]);
        if (kora_signal_get(&e->u.signal) & DALSYS_EVENT_SIG_TRIGGERED) {
            kora_signal_clear(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
            *index = (uint32_t)i;
            return DAL_SUCCESS;
        }
    }
    log_error("%s: Group signal is triggered but no events were triggered", (uint32_t)MW);
    return DAL_ERROR;
}

/* Sleep on the collector and find out why it woke. */
DALResult mw_sleep(DALSYSEventHandle *events, int32_t count, int32_t collector, int32_t timeout_idx,
                   uint32_t *index)
{
    kora_signal_t *sig = &event_obj(events[collector])->u.signal;
    uint32_t bits = kora_signal_wait(sig, DALSYS_EVENT_SIG_TRIGGERED | DALSYS_EVENT_SIG_GROUP);
    if (bits & DALSYS_EVENT_SIG_TRIGGERED) {
        kora_signal_clear(sig, DALSYS_EVENT_SIG_TRIGGERED);
        if (timeout_idx >= 0)
            return DALSYS_EVENT_WAIT_TIMEOUT;
        *index = (uint32_t)collector;
        return DAL_SUCCESS;
    }
    if (bits & DALSYS_EVENT_SIG_GROUP) {
        kora_signal_clear(sig, DALSYS_EVENT_SIG_GROUP);
        return mw_take_group(events, count, timeout_idx, index);
    }
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_FATAL_ERROR, "%s: Unexpected signal 0x%x is set", (uint32_t)MW, bits);
    ERR_FATAL("%s: Unexpected signal 0x%x is set", MW, bits, 0);
}

}  // namespace

DALResult DALSYS_EventCreate(uint32_t attr, DALSYSEventHandle *event, DALSYSEventObj *obj)
{
    if (event == nullptr) {
        log_error("%s: phEvent is NULL", (uint32_t)"DALSYS_EventCreate");
        return DAL_ERROR;
    }
    *event = nullptr;
    if ((attr & DALSYS_EVENT_ATTR_TIMEOUT) && (attr & DALSYS_EVENT_ATTR_TIMER)) {
        log_error("%s: Event cannot have both timeout and timer attributes in DALSYS_EventCreate- "
                  "phEvent:0x%x dwEvtAttrib:0x%x",
                  (uint32_t)"DALSYS_EventCreate", (uint32_t)(uintptr_t)event, attr);
        return DAL_ERROR;
    }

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

DALResult DALSYS_EventInit(DALSYSEventHandle event)
{
    DALSYSEventObj *e = event_obj(event);
    if (e == nullptr)
        return DAL_ERROR;
    e->owner = caller_id();
    if (is_signal_event(e))
        event_clear(e);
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
        log_error("%s: Invalid command- hEvent:0x%x dwCtrl:0x%x", (uint32_t)"DALSYS_EventCtrlEx",
                  (uint32_t)(uintptr_t)event, ctrl);
        return DAL_ERROR;
    }
}

DALResult DALSYS_EventWait(DALSYSEventHandle event)
{
    DALSYSEventObj *e = event_obj(event);
    if (e == nullptr || !is_signal_event(e) || e->owner != caller_id()) {
        log_error("%s: Failed- hEvent:0x%x", (uint32_t)"DALSYS_EventWait", (uint32_t)(uintptr_t)event);
        return DAL_ERROR;
    }
    kora_signal_wait(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    kora_signal_clear(&e->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    return DAL_SUCCESS;
}

DALResult DALSYS_EventMultipleWait(DALSYSEventHandle *events, int32_t count, uint32_t timeout,
                                   uint32_t *index)
{
    if (events == nullptr || count < 1 || index == nullptr) {
        log_error("%s: Failed- count:%d", (uint32_t)MW, (uint32_t)count);
        return DAL_ERROR;
    }
    int32_t timeout_idx;
    DALResult r = mw_check(events, count, timeout, &timeout_idx);
    if (r != DAL_SUCCESS)
        return r;

    int32_t collector = 0;
    if (timeout_idx >= 0) {
        collector = timeout_idx;
        r = event_timer_start(event_obj(events[collector]), timeout);
        if (r != DAL_SUCCESS) {
            log_error("Unable to start timer\n");
            return r;
        }
    }
    DALSYSEventObj *c = event_obj(events[collector]);
    kora_mutex_lock(&c->lock);
    c->group_signal = nullptr;
    kora_signal_clear(&c->u.signal, DALSYS_EVENT_SIG_GROUP);
    kora_mutex_unlock(&c->lock);

    int32_t ready = mw_link(events, count, collector);
    if (ready >= 0) {
        *index = (uint32_t)ready;
        r = DAL_SUCCESS;
    } else {
        r = mw_sleep(events, count, collector, timeout_idx, index);
    }

    if (timeout_idx >= 0) {
        event_timer_stop(c);
        /* An expiry that raced with another event's wake belongs to this
         * wait; left set, it would end the next wait as a time-out. */
        if (r != DALSYS_EVENT_WAIT_TIMEOUT)
            kora_signal_clear(&c->u.signal, DALSYS_EVENT_SIG_TRIGGERED);
    }
    mw_unlink(events, count);
    return r;
}

DALResult DALSYS_SetupCallbackEvent(DALSYSEventHandle event, DALSYSCallbackFunc func, void *ctx)
{
    DALSYSEventObj *e = event_obj(event);
    if (e == nullptr || !(e->flags & DALSYS_EVENT_ATTR_CALLBACK)) {
        log_error("%s: failed- hEvent:0x%x", (uint32_t)"DALSYS_SetupCallbackEvent",
                  (uint32_t)(uintptr_t)event);
        return DAL_ERROR;
    }
    e->u.cb.func = func;
    e->u.cb.ctx = ctx;
    return DAL_SUCCESS;
}

/* The event part of DALSYS_DestroyObject. */
DALResult DALSYS_DestroyEventObject(DALSYSEventObj *e)
{
    if (e->flags & DALSYS_OBJ_COPY)
        return DAL_SUCCESS;
    if ((e->flags & DALSYS_EVENT_ATTR_WORKLOOP) && e->u.wl.workloop != nullptr)
        DALSYS_DeleteEventFromWorkLoop(e->u.wl.workloop, e);
    /* The timer goes first: its expiry triggers the signal below. */
    if (e->flags & (DALSYS_EVENT_ATTR_TIMEOUT | DALSYS_EVENT_ATTR_TIMER))
        event_timer_destroy(e);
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
