/*
 * State notifications: a named 32-bit state that waiters watch through a
 * condition.
 *
 * The owner of a state signals each new value; the previous value is kept
 * as the saved state, so waiters can ask for "changed", "went up" and the
 * like as well as for properties of the value itself.  A waiter registers a
 * kora signal object and mask, or a DALSYS event, with one of the ten
 * conditions; every signal notifies each waiter whose condition then holds,
 * on the signalling thread with the event locked, under a 100 ms guard.
 * Waiting itself happens without the lock: the notification is sticky (a
 * signal bit, a triggered event), so a signal between the check and the
 * wait is not lost.
 *
 * The getters and setters take a handle that start-up code has already
 * created; a null one there is an impossible state and stops the image.
 */
#include "core/rcinit/rcevt_internal.h"

const err_fatal_desc rcesn_guard_fatal = {
    (uint16_t)__LINE__, "RCESN client callback runtime exceeded", FW_SRC_NAME};
const err_fatal_desc rcesn_null_handle_fatal = {(uint16_t)__LINE__, "Null RCESN handle.", FW_SRC_NAME};

namespace {

timer_group_type rcesn_timer_group;

/* Runs on the timer client's worker thread. */
void rcesn_guard_expired(uint32_t handle) { err_fatal_record(&rcesn_guard_fatal, handle, 0, 0); }

bool is_waiter(uint8_t type) { return type == RCESN_SIGEX_DALSYS || type == RCESN_SIGEX_KORA; }

/* The payload of a waiter of this family; false for anything else. */
bool payload_from(uint8_t type, const void *sigex, rcevt_payload *p)
{
    *p = {};
    if (sigex == nullptr)
        return false;
    if (type == RCESN_SIGEX_DALSYS) {
        const rcesn_sigex_dalsys *s = (const rcesn_sigex_dalsys *)sigex;
        if (s->event == nullptr || s->cond >= RCESN_COND_COUNT)
            return false;
        p->sn_dalsys.event = s->event;
        p->sn_dalsys.cond = s->cond;
        return true;
    }
    if (type == RCESN_SIGEX_KORA) {
        const rcesn_sigex_kora *s = (const rcesn_sigex_kora *)sigex;
        if (s->signal == nullptr || s->mask == 0 || s->cond >= RCESN_COND_COUNT)
            return false;
        p->sn_kora.signal = s->signal;
        p->sn_kora.mask = s->mask;
        p->sn_kora.cond = s->cond;
        return true;
    }
    return false;
}

uint32_t payload_cond(uint8_t type, const rcevt_payload *p)
{
    return type == RCESN_SIGEX_DALSYS ? p->sn_dalsys.cond : p->sn_kora.cond;
}

bool cond_holds(uint32_t cond, rcesn_state current, rcesn_state saved)
{
    uint32_t cur = (uint32_t)current;
    uint32_t sav = (uint32_t)saved;
    switch (cond) {
    case RCESN_COND_NEGATIVE: return (cur & 0x80000000u) != 0;
    case RCESN_COND_ZERO: return cur == 0;
    case RCESN_COND_NONZERO: return cur != 0;
    case RCESN_COND_POSITIVE: return current > 0;
    case RCESN_COND_BELOW_SAVED: return cur < sav;
    case RCESN_COND_EQUAL_SAVED: return cur == sav;
    case RCESN_COND_DIFFERS_SAVED: return cur != sav;
    case RCESN_COND_ABOVE_SAVED: return cur > sav;
    case RCESN_COND_ODD: return (cur & 1u) != 0;
    case RCESN_COND_EVEN: return (cur & 1u) == 0;
    default: return false;
    }
}

/* Event locked. */
void guard_start(rcevt_handle *h)
{
    rcevt_guard_start(h, &rcesn_timer_group, RCESN_GUARD_MS, rcesn_guard_expired,
                      (uint32_t)(uintptr_t)h);
}

rcevt_handle *checked(rcevt_handle *h)
{
    if (h == nullptr)
        err_fatal(&rcesn_null_handle_fatal);
    return h;
}

}  // namespace

void rcesn_timer_group_init(void)
{
    timer_group_set_deferrable(&rcesn_timer_group, true);
    timer_group_enable(&rcesn_timer_group);
}

void rcesn_init(void) { rcevt_init(); }

rcevt_handle *rcesn_create_name(const char *name) { return rcevt_find_or_create(name); }
rcevt_handle *rcesn_lookup_name(const char *name) { return rcevt_find(name); }

rcevt_handle *rcesn_register_handle(rcevt_handle *h, uint8_t type, const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    rcevt_lock(h);
    rcevt_node *n = rcevt_node_find(h, type, &p);
    if (n != nullptr)
        n->payload = p; /* the same object: only its condition changes */
    else
        rcevt_node_add(h, type, &p, 0);
    rcevt_unlock(h);
    return h;
}

rcevt_handle *rcesn_unregister_handle(rcevt_handle *h, uint8_t type, const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    return rcevt_node_unregister(h, type, &p);
}

rcevt_handle *rcesn_signal_handle(rcevt_handle *h, rcesn_state state)
{
    if (h == nullptr)
        return nullptr;
    rcevt_lock(h);
    guard_start(h);
    h->state_saved = h->state;
    h->state = state;
    rcevt_walk w;
    rcevt_walk_begin(&w, h);
    for (rcevt_node *n = rcevt_walk_next(&w); n; n = rcevt_walk_next(&w)) {
        if (is_waiter(n->type) && cond_holds(payload_cond(n->type, &n->payload), h->state, h->state_saved))
            rcevt_notify(n);
    }
    rcevt_walk_end(&w);
    rcevt_guard_stop(h);
    rcevt_unlock(h);
    return h;
}

rcevt_handle *rcesn_wait_handle(rcevt_handle *h, uint8_t type, const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    rcevt_lock(h);
    rcevt_node *n = rcevt_node_find(h, type, &p);
    if (n != nullptr)
        n->payload = p;
    else
        rcevt_node_add(h, type, &p, 0);
    guard_start(h);
    bool holds = cond_holds(payload_cond(type, &p), h->state, h->state_saved);
    rcevt_guard_stop(h);
    rcevt_unlock(h);
    if (!holds)
        rcevt_wait_notified(type, &p);
    return h;
}

rcevt_handle *rcesn_wait_cond_handle(rcevt_handle *h, rcesn_cond cond)
{
    if (h == nullptr || cond >= RCESN_COND_COUNT)
        return nullptr;
    DALSYSEventObj obj;
    DALSYSEventHandle event;
    if (DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &event, &obj) != DAL_SUCCESS)
        return nullptr;
    rcesn_sigex_dalsys sigex = {event, cond};
    rcesn_wait_handle(h, RCESN_SIGEX_DALSYS, &sigex);
    /* The event lives on this stack: nobody may trigger it after we go. */
    rcesn_unregister_handle(h, RCESN_SIGEX_DALSYS, &sigex);
    DALSYS_DestroyObject(event);
    return h;
}

rcesn_state rcesn_getstate(rcevt_handle *h)
{
    checked(h);
    rcevt_lock(h);
    rcesn_state s = h->state;
    rcevt_unlock(h);
    return s;
}

rcesn_state rcesn_setstate(rcevt_handle *h, rcesn_state state)
{
    checked(h);
    rcevt_lock(h);
    rcesn_state old = h->state;
    h->state = state;
    rcevt_unlock(h);
    return old;
}

rcesn_state rcesn_getstatesaved(rcevt_handle *h)
{
    checked(h);
    rcevt_lock(h);
    rcesn_state s = h->state_saved;
    rcevt_unlock(h);
    return s;
}

rcesn_state rcesn_setstatesaved(rcevt_handle *h, rcesn_state state)
{
    checked(h);
    rcevt_lock(h);
    rcesn_state old = h->state_saved;
    h->state_saved = state;
    rcevt_unlock(h);
    return old;
}

rcevt_handle *rcesn_register_name(const char *name, uint8_t type, const void *sigex)
{
    return rcesn_register_handle(rcevt_find_or_create(name), type, sigex);
}

rcevt_handle *rcesn_unregister_name(const char *name, uint8_t type, const void *sigex)
{
    return rcesn_unregister_handle(rcevt_find(name), type, sigex);
}

rcevt_handle *rcesn_signal_name(const char *name, rcesn_state state)
{
    return rcesn_signal_handle(rcevt_find_or_create(name), state);
}

rcevt_handle *rcesn_wait_name(const char *name, uint8_t type, const void *sigex)
{
    return rcesn_wait_handle(rcevt_find_or_create(name), type, sigex);
}

rcevt_handle *rcesn_wait_cond_name(const char *name, rcesn_cond cond)
{
    return rcesn_wait_cond_handle(rcevt_find_or_create(name), cond);
}

rcesn_state rcesn_getstate_name(const char *name) { return rcesn_getstate(rcevt_find_or_create(name)); }

rcesn_state rcesn_setstate_name(const char *name, rcesn_state state)
{
    return rcesn_setstate(rcevt_find_or_create(name), state);
}

rcesn_state rcesn_getstatesaved_name(const char *name)
{
    return rcesn_getstatesaved(rcevt_find_or_create(name));
}

rcesn_state rcesn_setstatesaved_name(const char *name, rcesn_state state)
{
    return rcesn_setstatesaved(rcevt_find_or_create(name), state);
}
