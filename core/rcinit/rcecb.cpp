/*
 * Callback events: a signal runs every callback registered on the name.
 *
 * Services register a callback (with none, one or two word arguments) on a
 * name, usually "initgroups", from any thread and at any time; start-up
 * (or whoever owns the name) signals it, and the callbacks run on the
 * signalling thread, newest registration first, with the event locked.  A
 * callback may register or unregister callbacks (itself included) on the
 * same event; it must not signal that event again.
 *
 * A runtime guard watches the whole run: if the callbacks together take
 * longer than the guard (10000 ms for rcecb_signal_handle), the timer
 * client's worker stops the image with the registration list's address as
 * data, so the dump shows which event hung.
 */
#include <cstring>

#include "core/rcinit/rcevt_internal.h"

const err_fatal_desc rcecb_guard_fatal = {
    (uint16_t)__LINE__, "RCECB client callback runtime exceeded, data = %d", FW_SRC_NAME};
const err_fatal_desc rcecb_zero_guard_fatal = {(uint16_t)__LINE__, "Assertion 0 failed", FW_SRC_NAME};

namespace {

timer_group_type rcecb_timer_group;

/* Runs on the timer client's worker thread. */
void rcecb_guard_expired(uint32_t reg_list)
{
    err_fatal_record(&rcecb_guard_fatal, reg_list, 0, 0);
}

bool is_callback(uint8_t type)
{
    return type == RCECB_NODE_CB0 || type == RCECB_NODE_CB1 || type == RCECB_NODE_CB2;
}

void run_callback(const rcevt_node *n)
{
    /* Read before the call: the callback may remove its own registration. */
    uint8_t type = n->type;
    rcevt_payload p = n->payload;
    switch (type) {
    case RCECB_NODE_CB0:
        p.cb0.fn();
        return;
    case RCECB_NODE_CB1:
        p.cb1.fn(p.cb1.p1);
        return;
    case RCECB_NODE_CB2:
        p.cb2.fn(p.cb2.p1, p.cb2.p2);
        return;
    default:
        return;
    }
}

rcevt_handle *rcecb_register(const char *name, uint8_t type, const rcevt_payload *p)
{
    rcevt_handle *h = rcevt_find_or_create(name);
    if (h == nullptr)
        return nullptr;
    rcevt_lock(h);
    if (rcevt_node_find(h, type, p) == nullptr)
        rcevt_node_add(h, type, p, 0);
    rcevt_unlock(h);
    return h;
}

rcevt_handle *rcecb_unregister(const char *name, uint8_t type, const rcevt_payload *p)
{
    rcevt_handle *h = rcevt_find(name);
    if (h == nullptr)
        return nullptr;
    return rcevt_node_unregister(h, type, p);
}

rcevt_handle *rcecb_signal_core(rcevt_handle *h, uint32_t *timeout_ms)
{
    if (h == nullptr)
        return nullptr;
    rcevt_lock(h);
    if (timeout_ms != nullptr) {
        if (*timeout_ms == 0)
            err_fatal(&rcecb_zero_guard_fatal);
        rcevt_guard_start(h, &rcecb_timer_group, *timeout_ms, rcecb_guard_expired,
                          (uint32_t)(uintptr_t)h->reg_list);
    }
    rcevt_walk w;
    rcevt_walk_begin(&w, h);
    for (rcevt_node *n = rcevt_walk_next(&w); n; n = rcevt_walk_next(&w)) {
        if (is_callback(n->type))
            run_callback(n);
    }
    rcevt_walk_end(&w);
    if (timeout_ms != nullptr)
        *timeout_ms = rcevt_guard_stop(h);
    rcevt_unlock(h);
    return h;
}

}  // namespace

void rcecb_timer_group_init(void)
{
    timer_group_set_deferrable(&rcecb_timer_group, true);
    timer_group_enable(&rcecb_timer_group);
}

void rcecb_init(void) { rcevt_init(); }

rcevt_handle *rcecb_create_name(const char *name) { return rcevt_find_or_create(name); }
rcevt_handle *rcecb_lookup_name(const char *name) { return rcevt_find(name); }

rcevt_handle *rcecb_register_cb0(const char *name, rcecb_cb0_fn cb)
{
    if (cb == nullptr)
        return nullptr;
    rcevt_payload p = {};
    p.cb0.fn = cb;
    return rcecb_register(name, RCECB_NODE_CB0, &p);
}

rcevt_handle *rcecb_register_cb1(const char *name, rcecb_cb1_fn cb, uint32_t p1)
{
    if (cb == nullptr)
        return nullptr;
    rcevt_payload p = {};
    p.cb1.fn = cb;
    p.cb1.p1 = p1;
    return rcecb_register(name, RCECB_NODE_CB1, &p);
}

rcevt_handle *rcecb_register_cb2(const char *name, rcecb_cb2_fn cb, uint32_t p1, uint32_t p2)
{
    if (cb == nullptr)
        return nullptr;
    rcevt_payload p = {};
    p.cb2.fn = cb;
    p.cb2.p1 = p1;
    p.cb2.p2 = p2;
    return rcecb_register(name, RCECB_NODE_CB2, &p);
}

rcevt_handle *rcecb_unregister_cb0(const char *name, rcecb_cb0_fn cb)
{
    rcevt_payload p = {};
    p.cb0.fn = cb;
    return rcecb_unregister(name, RCECB_NODE_CB0, &p);
}

rcevt_handle *rcecb_unregister_cb1(const char *name, rcecb_cb1_fn cb, uint32_t p1)
{
    rcevt_payload p = {};
    p.cb1.fn = cb;
    p.cb1.p1 = p1;
    return rcecb_unregister(name, RCECB_NODE_CB1, &p);
}

rcevt_handle *rcecb_unregister_cb2(const char *name, rcecb_cb2_fn cb, uint32_t p1, uint32_t p2)
{
    rcevt_payload p = {};
    p.cb2.fn = cb;
    p.cb2.p1 = p1;
    p.cb2.p2 = p2;
    return rcecb_unregister(name, RCECB_NODE_CB2, &p);
}

rcevt_handle *rcecb_signal_handle(rcevt_handle *h)
{
    uint32_t timeout_ms = RCECB_GUARD_MS;
    return rcecb_signal_core(h, &timeout_ms);
}

rcevt_handle *rcecb_signal_handle_nowait(rcevt_handle *h) { return rcecb_signal_core(h, nullptr); }

rcevt_handle *rcecb_signal_handle_timeout(rcevt_handle *h, uint32_t *timeout_ms)
{
    return rcecb_signal_core(h, timeout_ms);
}

rcevt_handle *rcecb_signal_name(const char *name) { return rcecb_signal_handle(rcevt_find(name)); }

int rcecb_registered_count(rcevt_handle *h)
{
    if (h == nullptr)
        return 0;
    int count = 0;
    rcevt_lock(h);
    for (rcevt_node *n = h->reg_list; n; n = n->next) {
        if (is_callback(n->type))
            count++;
    }
    rcevt_unlock(h);
    return count;
}

int rcecb_is_registered_cb0(const char *name, rcecb_cb0_fn cb)
{
    rcevt_handle *h = rcevt_find(name);
    if (h == nullptr || cb == nullptr)
        return 0;
    rcevt_payload p = {};
    p.cb0.fn = cb;
    rcevt_lock(h);
    int found = rcevt_node_find(h, RCECB_NODE_CB0, &p) != nullptr;
    rcevt_unlock(h);
    return found;
}
