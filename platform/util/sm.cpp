/*
 * Table-driven state machines of the WLAN modules.
 *
 * A module makes one object per machine at its init (sm_create, on the
 * thread that runs the module's init) and embeds one 64-bit instance word
 * per instance in its own objects.  From then on the module's own thread,
 * and only that thread, drives the instances: sm_dispatch for events from
 * outside or from handlers, sm_state_change from handlers (and owners).
 * There is no lock; the busy bit of an instance guards against re-entry on
 * that one thread.
 *
 * Delivery: an event for an idle instance is a direct call of the current
 * state's event handler.  An event for a busy instance (raised by its own
 * handler, or by entry and exit handlers) is copied into an element of the
 * object's event pool and appended to the object's queue; the outermost
 * dispatch drains that queue once its handler has returned, so queued
 * events run in the order they were raised, each with from-queue flag 1.
 *
 * Every event and every change is traced: through the module's hook, or
 * without one as log records of module 19.
 *
 * Must never fail silently: an exhausted event pool, a state outside the
 * table and a payload longer than the object's maximum are all fatal, since
 * each would run a handler on garbage or write past a pool element.
 */
#include "platform/util/sm.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"

/* Event pool: arena 3 for elements and header, two callers recorded. */
#define SM_POOL_ARENA_FLAGS 512u
#define SM_POOL_ARENA 3u

/* ---- instance word -------------------------------------------------------------------- */

static bool sm_hdr_busy(const uint64_t *hdr) { return (*hdr & SM_HDR_BUSY) != 0; }

static void sm_hdr_set_field(uint64_t *hdr, uint32_t shift, uint8_t v)
{
    *hdr = (*hdr & ~(0xFFull << shift)) | ((uint64_t)v << shift);
}

/* (module id & 0xFF) << 24 | instance << 16 | from-queue flag: one log word. */
static uint32_t sm_log_tag(const sm_obj *sm, const uint64_t *hdr, uint32_t from_q)
{
    return ((uint32_t)(sm->module_id & 0xFF) << 24) | ((uint32_t)sm_hdr_inst(*hdr) << 16) | from_q;
}

/* ---- create --------------------------------------------------------------------------- */

/* Elements hold a header of words, so each element starts on a word. */
static uint32_t sm_pool_elem_size(uint16_t max_payload)
{
    return ((uint32_t)sizeof(sm_queued_event) + max_payload + 3u) & ~3u;
}

sm_obj *sm_create(uint32_t pool_size, uint16_t max_payload, uint16_t module_id, const sm_desc *desc,
                  sm_trace_hook_fn trace_hook, sm_trace_info_fn trace_info)
{
    A_ASSERT(desc != nullptr && desc->rows != nullptr);
    A_ASSERT(desc->initial_state < desc->num_states);
    A_ASSERT(trace_info != nullptr);
    sm_obj *sm = (sm_obj *)cmnos_allocram(SM_OBJ_ARENA_FLAGS, sizeof(sm_obj), 0);
    sm->evt_pool = pool_mgr_create_ex(sm_pool_elem_size(max_payload), pool_size, 0, 0, SM_POOL_ARENA_FLAGS,
                                      SM_POOL_ARENA, SM_POOL_ARENA);
    sm->q_head = nullptr;
    sm->q_tail = &sm->q_head;
    sm->max_payload = max_payload;
    sm->module_id = module_id;
    sm->rows = desc->rows;
    sm->num_states = desc->num_states;
    sm->initial_state = desc->initial_state;
    sm->inst_counter = 0;
    sm->trace_hook = trace_hook;
    sm->trace_info = trace_info;
    return sm;
}

void sm_event_hdr_init(sm_obj *sm, uint64_t *hdr)
{
    uint8_t s = sm->initial_state;
    uint8_t inst = sm->inst_counter++;
    *hdr = (uint64_t)s << SM_HDR_CUR_SHIFT | (uint64_t)s << SM_HDR_NEXT_SHIFT |
           (uint64_t)s << SM_HDR_PREV_SHIFT | (uint64_t)inst << SM_HDR_INST_SHIFT;
}

/* ---- tracing -------------------------------------------------------------------------- */

static void sm_trace_fill(const sm_obj *sm, void *arg, uint16_t event, uint16_t length, void *data,
                          sm_trace_rec *rec)
{
    rec->vdev_id = -1;
    rec->event = event;
    rec->length = length;
    rec->data = data;
    rec->extra = 0;
    rec->extra2 = 0;
    rec->extra3 = 0;
    sm->trace_info(arg, rec);
}

static void sm_trace_rcv(const sm_obj *sm, const uint64_t *hdr, uint16_t event, uint32_t from_q,
                         const sm_trace_rec *rec)
{
    uint8_t s = sm_hdr_cur(*hdr);
    if (sm->trace_hook) {
        sm->trace_hook(SM_TRACE_RCV(s, event, from_q), rec);
        return;
    }
    WLAN_LOG(SM_LOG_MODULE, 1,
             "[SM:RcvEvt] CurS:%x<-Evt:%x mod_id/inst/evt_q=%x vapid =%d ext1/2/3=0x%x/0x%x/0x%x", s, event,
             sm_log_tag(sm, hdr, from_q), rec->vdev_id, rec->extra, rec->extra2, rec->extra3);
}

static void sm_trace_not_handled(const sm_obj *sm, const uint64_t *hdr, uint16_t event,
                                 const sm_trace_rec *rec)
{
    uint8_t s = sm_hdr_cur(*hdr);
    uint32_t code = SM_TRACE_NOT_HANDLED(s, event);
    WLAN_LOG(SM_LOG_MODULE, 1, "SM: %x :%x :%p : event %d not handled in state %d", sm->module_id,
             sm_hdr_inst(*hdr), hdr, event, s);
    if (sm->trace_hook) {
        sm->trace_hook(code, rec);
        return;
    }
    WLAN_LOG(SM_LOG_MODULE, 1,
             "[SM:RcvEvt] Evt:%d not handled in CurS:%d mod_id=%x instance=%x vapid =%d make_sm = 0x%x "
             "extra = 0x%x extra2 = 0x%x extra3 = 0x%x",
             event, s, sm->module_id, sm_hdr_inst(*hdr), rec->vdev_id, code, rec->extra, rec->extra2,
             rec->extra3);
}

static void sm_trace_change(const sm_obj *sm, const uint64_t *hdr, void *arg, uint8_t o, uint8_t n)
{
    sm_trace_rec rec;
    sm_trace_fill(sm, arg, 0xFFFF, 0xFFFF, nullptr, &rec);
    if (sm->trace_hook) {
        sm->trace_hook(SM_TRACE_CHANGE(o, n), &rec);
        return;
    }
    WLAN_LOG(SM_LOG_MODULE, 1,
             "[SM:ChgSta] CurS:%x->NxtS:%x mod_id/inst/evt_q=%x vapid=%d ext1/2/3=0x%x/0x%x/0x%x", o, n,
             sm_log_tag(sm, hdr, 0), rec.vdev_id, rec.extra, rec.extra2, rec.extra3);
}

/* ---- delivery ------------------------------------------------------------------------- */

/* Runs the current state's event handler; the caller has marked the
 * instance busy. */
static void sm_handle(sm_obj *sm, uint64_t *hdr, void *arg, uint16_t event, uint16_t length, void *data,
                      uint32_t from_q)
{
    sm_trace_rec rec;
    sm_trace_fill(sm, arg, event, length, data, &rec);
    if (event == SM_EVENT_INVALID)
        WLAN_LOG(SM_LOG_MODULE, 5, "SM: %x:%x:%p : invalid event %d", sm->module_id, sm_hdr_inst(*hdr), hdr,
                 event);
    sm_trace_rcv(sm, hdr, event, from_q, &rec);
    const sm_state_row *row = &sm->rows[sm_hdr_cur(*hdr)];
    if (row->event && row->event(arg, event, length, data))
        return;
    sm_trace_not_handled(sm, hdr, event, &rec);
}

static void sm_handle_busy(sm_obj *sm, uint64_t *hdr, void *arg, uint16_t event, uint16_t length, void *data,
                           uint32_t from_q)
{
    *hdr |= SM_HDR_BUSY;
    sm_handle(sm, hdr, arg, event, length, data, from_q);
    *hdr &= ~SM_HDR_BUSY;
}

static void sm_enqueue(sm_obj *sm, uint64_t *hdr, void *arg, uint16_t event, uint16_t length, const void *data)
{
    sm_queued_event *e = (sm_queued_event *)_pool_alloc(sm->evt_pool);
    if (e == nullptr) {
        WLAN_LOG(SM_LOG_MODULE, 5, "SM: %x:%x:%p : allocation from event pool failed for event %d",
                 sm->module_id, sm_hdr_inst(*hdr), hdr, event);
        A_ASSERT_AT(e != nullptr, 339);
    }
    e->hdr = hdr;
    e->arg = arg;
    e->event = event;
    e->length = length;
    e->next = nullptr;
    if (length != 0)
        memcpy(e + 1, data, length);
    *sm->q_tail = e;
    sm->q_tail = &e->next;
}

/* Runs every queued event whose instance is idle.  Events of instances
 * that are still busy (an outer dispatch of theirs is on the stack) go
 * back to the queue afterwards, in their order, for that dispatch. */
static void sm_drain(sm_obj *sm)
{
    sm_queued_event *keep = nullptr;
    sm_queued_event **keep_tail = &keep;
    while (sm->q_head != nullptr) {
        sm_queued_event *e = sm->q_head;
        sm->q_head = e->next;
        if (sm->q_head == nullptr)
            sm->q_tail = &sm->q_head;
        e->next = nullptr;
        if (sm_hdr_busy(e->hdr)) {
            *keep_tail = e;
            keep_tail = &e->next;
            continue;
        }
        sm_handle_busy(sm, e->hdr, e->arg, e->event, e->length, e + 1, 1);
        pool_mgr_free_to_pool(sm->evt_pool, e);
    }
    if (keep == nullptr)
        return;
    *sm->q_tail = keep;
    sm->q_tail = keep_tail;
}

void sm_dispatch(sm_obj *sm, uint64_t *hdr, void *arg, uint16_t event, uint16_t length, void *data)
{
    /* The queue copies the payload into an element sized for the maximum. */
    A_ASSERT(length <= sm->max_payload);
    if (sm_hdr_busy(hdr)) {
        sm_enqueue(sm, hdr, arg, event, length, data);
        return;
    }
    sm_handle_busy(sm, hdr, arg, event, length, data, 0);
    sm_drain(sm);
}

/* ---- state change --------------------------------------------------------------------- */

void sm_state_change(sm_obj *sm, uint64_t *hdr, void *arg, uint8_t new_state)
{
    /* The row table has no row beyond its last state. */
    A_ASSERT(new_state < sm->num_states);
    uint8_t o = sm_hdr_cur(*hdr);
    sm_trace_change(sm, hdr, arg, o, new_state);
    sm_hdr_set_field(hdr, SM_HDR_NEXT_SHIFT, new_state);
    *hdr |= SM_HDR_CHANGING;
    if (sm->rows[o].exit)
        sm->rows[o].exit(arg);
    sm_hdr_set_field(hdr, SM_HDR_PREV_SHIFT, o);
    if (sm->rows[new_state].entry)
        sm->rows[new_state].entry(arg);
    sm_hdr_set_field(hdr, SM_HDR_CUR_SHIFT, sm_hdr_next(*hdr));
    *hdr &= ~SM_HDR_CHANGING;
}

/* ---- the scan module's trace hook ----------------------------------------------------- */

static const char *const scan_sm_state_names[] = {"IDLE", "BSSCHAN", "WAIT_FOREIGN_CHAN", "FOREIGN_CHAN",
                                                  "TERMINATING"};
static const char *const scan_sm_event_names[] = {"REQ",
                                                  "STOP",
                                                  "BSSCHAN",
                                                  "FOREIGN_CHAN",
                                                  "CHECK_ACTIVITY",
                                                  "REST_TIME_EXPIRE",
                                                  "DWELL_TIME_EXPIRE",
                                                  "PROBE_TIME_EXPIRE",
                                                  "LOCAL_PROBE_TIME_EXPIRE"};
#define SCAN_SM_MAX_STATE 4u
#define SCAN_SM_MAX_EVENT 8u

static const char scan_sm_name[] = "SCAN SM";

#define SCAN_SM_MSG(name, text) \
    static const msg_const name = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "sm:" text}

SCAN_SM_MSG(scan_sm_msg_chg_names,
            "[SM:StrPrnt] %s: %s => %s, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_chg_nums,
            "[SM:StrPrnt] %s: %u => %u, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_rcv_names,
            "[SM:StrPrnt] %s: %s < %s, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_rcv_nums,
            "[SM:StrPrnt] %s: %u < %u, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_unh_names,
            "[SM:StrPrnt] %s: unhandled event %s in state %s, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_unh_nums,
            "[SM:StrPrnt] %s: unhandled event %u in state %u, vdevid=%u, extra=%#x, extra2=%#x, extra3=%#x");
SCAN_SM_MSG(scan_sm_msg_warn, "[SM:StrPrnt] %s: unknown warning(%d), vdevid=%u");
SCAN_SM_MSG(scan_sm_msg_type, "[SM:StrPrnt] %s: unknown type(%d), vdevid=%u");

static uint32_t scan_sm_word(const char *s) { return (uint32_t)(uintptr_t)s; }

/* name, a, b, then the record's vdev id and extras: seven words. */
static uint32_t scan_sm_args7(const sm_trace_rec *rec, uint32_t a, uint32_t b, uint32_t args[8])
{
    args[0] = scan_sm_word(scan_sm_name);
    args[1] = a;
    args[2] = b;
    args[3] = (uint32_t)rec->vdev_id;
    args[4] = rec->extra;
    args[5] = rec->extra2;
    args[6] = rec->extra3;
    return 7;
}

static uint32_t scan_sm_args3(const sm_trace_rec *rec, uint32_t a, uint32_t args[8])
{
    args[0] = scan_sm_word(scan_sm_name);
    args[1] = a;
    args[2] = (uint32_t)rec->vdev_id;
    return 3;
}

static uint32_t scan_sm_msg_change(uint32_t code, const sm_trace_rec *rec, const msg_const **desc,
                                   uint32_t args[8])
{
    uint32_t o = (code >> 16) & 0xFF;
    uint32_t n = (code >> 8) & 0xFF;
    if (o > SCAN_SM_MAX_STATE || n > SCAN_SM_MAX_STATE) {
        *desc = &scan_sm_msg_chg_nums;
        return scan_sm_args7(rec, o, n, args);
    }
    *desc = &scan_sm_msg_chg_names;
    return scan_sm_args7(rec, scan_sm_word(scan_sm_state_names[o]), scan_sm_word(scan_sm_state_names[n]), args);
}

static uint32_t scan_sm_msg_rcv(uint32_t code, const sm_trace_rec *rec, const msg_const **desc, uint32_t args[8])
{
    uint32_t s = (code >> 16) & 0xFF;
    uint32_t e = (code >> 8) & 0xFF;
    if (s > SCAN_SM_MAX_STATE || e > SCAN_SM_MAX_EVENT) {
        *desc = &scan_sm_msg_rcv_nums;
        return scan_sm_args7(rec, s, e, args);
    }
    *desc = &scan_sm_msg_rcv_names;
    return scan_sm_args7(rec, scan_sm_word(scan_sm_state_names[s]), scan_sm_word(scan_sm_event_names[e]), args);
}

static uint32_t scan_sm_msg_unhandled(uint32_t code, const sm_trace_rec *rec, const msg_const **desc,
                                      uint32_t args[8])
{
    uint32_t warn = (code >> 16) & 0xFF;
    uint32_t s = (code >> 8) & 0xFF;
    uint32_t e = code & 0xFF;
    if (warn != 0) {
        *desc = &scan_sm_msg_warn;
        return scan_sm_args3(rec, warn, args);
    }
    if (s > SCAN_SM_MAX_STATE || e > SCAN_SM_MAX_EVENT) {
        *desc = &scan_sm_msg_unh_nums;
        return scan_sm_args7(rec, e, s, args);
    }
    *desc = &scan_sm_msg_unh_names;
    return scan_sm_args7(rec, scan_sm_word(scan_sm_event_names[e]), scan_sm_word(scan_sm_state_names[s]), args);
}

uint32_t scan_sm_trace_msg(uint32_t code, const sm_trace_rec *rec, const msg_const **desc, uint32_t args[8])
{
    uint32_t type = code >> 24;
    switch (type) {
    case 0:
        return scan_sm_msg_change(code, rec, desc, args);
    case 1:
        return scan_sm_msg_rcv(code, rec, desc, args);
    case 2:
        return scan_sm_msg_unhandled(code, rec, desc, args);
    default:
        *desc = &scan_sm_msg_type;
        return scan_sm_args3(rec, type, args);
    }
}

void scan_sm_trace_print(uint32_t code, const sm_trace_rec *rec)
{
    const msg_const *desc = nullptr;
    uint32_t a[8] = {};
    uint32_t n = scan_sm_trace_msg(code, rec, &desc, a);
    diag_msg_send_n(desc, n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}
