/*
 * What the three init-event families share (rcevt.cpp holds it): the name
 * table and pools, registration lists, notification, waiting and the
 * runtime guard.  Not for callers outside core/rcinit/.
 */
#pragma once

#include "core/rcinit/rcevt.h"

/* Find (null when unknown) and find-or-create by name. */
rcevt_handle *rcevt_find(const char *name);
rcevt_handle *rcevt_find_or_create(const char *name);

void rcevt_lock(rcevt_handle *h);
void rcevt_unlock(rcevt_handle *h);

/* Takes the event's lock and removes the registration matching p; h when
 * one was removed, null when none matched. */
rcevt_handle *rcevt_node_unregister(rcevt_handle *h, uint8_t type, const rcevt_payload *p);

/* The following need the event's lock held. */

/* The registration with the same type and target as p (for callbacks the
 * whole payload; for waiters the object, not the condition). */
rcevt_node *rcevt_node_find(rcevt_handle *h, uint8_t type, const rcevt_payload *p);
/* Adds a registration at the head of the list (newest first). */
rcevt_node *rcevt_node_add(rcevt_handle *h, uint8_t type, const rcevt_payload *p,
                           uint32_t threshold);
/* Unlinks n and returns it to the pool; a walk of this list in progress
 * moves on past it. */
void rcevt_node_remove(rcevt_handle *h, rcevt_node *n);

/* A walk of a registration list that survives removals made while it is
 * in progress, also by the callbacks it runs (they hold the same lock).
 * Registrations added meanwhile come first in the list and are not run by
 * this walk. */
struct rcevt_walk {
    rcevt_handle *h;
    rcevt_node *next;
    rcevt_walk *link;
};
void rcevt_walk_begin(rcevt_walk *w, rcevt_handle *h);
rcevt_node *rcevt_walk_next(rcevt_walk *w);
void rcevt_walk_end(rcevt_walk *w);

/* Notifies a waiter: sets its kora bits or triggers its DALSYS event. */
void rcevt_notify(const rcevt_node *n);

/* Arms the event's guard timer for ms; at expiry the timer worker calls
 * expired(data).  rcevt_guard_stop disarms it and returns the ms left. */
void rcevt_guard_start(rcevt_handle *h, timer_group_ptr group, uint32_t ms,
                       timer_t1_cb_type expired, uint32_t data);
uint32_t rcevt_guard_stop(rcevt_handle *h);

/* Without the event's lock: waits for a waiter's notification and
 * consumes it (kora: clears the mask bits; DALSYS: resets the event). */
void rcevt_wait_notified(uint8_t type, const rcevt_payload *p);

/* The guarded families' timer groups, set up once by rcevt_init. */
void rcecb_timer_group_init(void);
void rcesn_timer_group_init(void);
