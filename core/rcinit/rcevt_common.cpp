/*
 * Counted events: a named count that waiters watch through a threshold.
 *
 * Each signal counts one more and notifies every waiter whose threshold the
 * count has reached, on the signalling thread with the event locked.  A
 * waiter that comes after the count has reached its threshold returns at
 * once without registering, so "wait for initgroups" works whether start-up
 * is over or not.  A waiter registers a kora signal object and mask or a
 * DALSYS event; the notification is sticky, so one that arrives between the
 * check and the wait is not lost.  Any thread may signal and wait.
 */
#include "core/rcinit/rcevt_internal.h"

namespace {

bool is_waiter(uint8_t type) { return type == RCEVT_SIGEX_DALSYS || type == RCEVT_SIGEX_KORA; }

/* The payload of a waiter of this family; false for anything else. */
bool payload_from(uint8_t type, const void *sigex, rcevt_payload *p)
{
    *p = {};
    if (sigex == nullptr)
        return false;
    if (type == RCEVT_SIGEX_DALSYS) {
        const rcevt_sigex_dalsys *s = (const rcevt_sigex_dalsys *)sigex;
        if (s->event == nullptr)
            return false;
        p->evt_dalsys.event = s->event;
        return true;
    }
    if (type == RCEVT_SIGEX_KORA) {
        const rcevt_sigex_kora *s = (const rcevt_sigex_kora *)sigex;
        if (s->signal == nullptr || s->mask == 0)
            return false;
        p->evt_kora.signal = s->signal;
        p->evt_kora.mask = s->mask;
        return true;
    }
    return false;
}

/* Event locked.  Adds the waiter or moves its threshold. */
void waiter_set(rcevt_handle *h, uint8_t type, const rcevt_payload *p, uint32_t threshold)
{
    rcevt_node *n = rcevt_node_find(h, type, p);
    if (n != nullptr)
        n->threshold = threshold;
    else
        rcevt_node_add(h, type, p, threshold);
}

}  // namespace

rcevt_handle *rcevt_create_name(const char *name) { return rcevt_find_or_create(name); }
rcevt_handle *rcevt_lookup_name(const char *name) { return rcevt_find(name); }

rcevt_handle *rcevt_register_handle(rcevt_handle *h, uint8_t type, const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    rcevt_lock(h);
    waiter_set(h, type, &p, 1);
    rcevt_unlock(h);
    return h;
}

rcevt_handle *rcevt_unregister_handle(rcevt_handle *h, uint8_t type, const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    return rcevt_node_unregister(h, type, &p);
}

rcevt_handle *rcevt_signal_handle(rcevt_handle *h)
{
    if (h == nullptr)
        return nullptr;
    rcevt_lock(h);
    h->count++;
    rcevt_walk w;
    rcevt_walk_begin(&w, h);
    for (rcevt_node *n = rcevt_walk_next(&w); n; n = rcevt_walk_next(&w)) {
        if (is_waiter(n->type) && n->threshold <= h->count)
            rcevt_notify(n);
    }
    rcevt_walk_end(&w);
    rcevt_unlock(h);
    return h;
}

rcevt_handle *rcevt_wait_count_handle(rcevt_handle *h, uint32_t threshold, uint8_t type,
                                      const void *sigex)
{
    rcevt_payload p;
    if (h == nullptr || !payload_from(type, sigex, &p))
        return nullptr;
    rcevt_lock(h);
    if (h->count >= threshold) {
        rcevt_unlock(h);
        return h;
    }
    waiter_set(h, type, &p, threshold);
    rcevt_unlock(h);
    rcevt_wait_notified(type, &p);
    return h;
}

rcevt_handle *rcevt_wait_handle(rcevt_handle *h, uint32_t threshold)
{
    if (h == nullptr)
        return nullptr;
    DALSYSEventObj obj;
    DALSYSEventHandle event;
    if (DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &event, &obj) != DAL_SUCCESS)
        return nullptr;
    rcevt_sigex_dalsys sigex = {event};
    rcevt_wait_count_handle(h, threshold, RCEVT_SIGEX_DALSYS, &sigex);
    /* The event lives on this stack: nobody may trigger it after we go. */
    rcevt_unregister_handle(h, RCEVT_SIGEX_DALSYS, &sigex);
    DALSYS_DestroyObject(event);
    return h;
}

uint32_t rcevt_getcount_handle(rcevt_handle *h)
{
    if (h == nullptr)
        return 0;
    rcevt_lock(h);
    uint32_t count = h->count;
    rcevt_unlock(h);
    return count;
}

rcevt_handle *rcevt_register_name(const char *name, uint8_t type, const void *sigex)
{
    return rcevt_register_handle(rcevt_find_or_create(name), type, sigex);
}

rcevt_handle *rcevt_unregister_name(const char *name, uint8_t type, const void *sigex)
{
    return rcevt_unregister_handle(rcevt_find(name), type, sigex);
}

rcevt_handle *rcevt_signal_name(const char *name)
{
    return rcevt_signal_handle(rcevt_find_or_create(name));
}

rcevt_handle *rcevt_wait_count_name(const char *name, uint32_t threshold, uint8_t type,
                                    const void *sigex)
{
    return rcevt_wait_count_handle(rcevt_find_or_create(name), threshold, type, sigex);
}

rcevt_handle *rcevt_wait_name(const char *name) { return rcevt_wait_handle(rcevt_find_or_create(name), 1); }

uint32_t rcevt_getcount_name(const char *name) { return rcevt_getcount_handle(rcevt_find_or_create(name)); }
