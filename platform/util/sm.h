/*
 * Table-driven state machines of the WLAN modules (channel manager,
 * multi-link links, scan, connection pause, power save, SMPS, block-ack).
 *
 * A module describes its machine once, as a constant row table and an
 * sm_desc, and makes one state-machine object for it at module init
 * (sm_create).  Every instance of that machine is a 64-bit word inside the
 * module's own object (sm_event_hdr_init).  Events go in through
 * sm_dispatch; handlers move between states through sm_state_change.
 *
 * An object and all its instances belong to the owning module's thread:
 * there is no lock.  An event for an idle instance is handled at once; an
 * event for an instance that is already handling one is queued in the
 * object and handled right after, so handlers may raise events on their
 * own instance without recursion.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* ---- the module's constant tables ----------------------------------------------------- */

typedef void (*sm_state_fn)(void *arg);
/* Returns nonzero when the event was handled in this state. */
typedef int (*sm_event_fn)(void *arg, uint16_t event, uint16_t length, void *data);

/* One row per state, indexed by state id. */
struct sm_state_row {
    uint32_t state;          /* equal to the row's index */
    sm_state_fn entry;       /* may be null */
    sm_state_fn exit;        /* may be null */
    sm_event_fn event;
};
static_assert(sizeof(sm_state_row) == 16, "a state row is four words");
static_assert(offsetof(sm_state_row, entry) == 4 && offsetof(sm_state_row, exit) == 8 &&
                  offsetof(sm_state_row, event) == 12,
              "state row layout");

struct sm_desc {
    uint8_t initial_state;
    uint8_t num_states;
    const sm_state_row *rows;
};

/* ---- tracing -------------------------------------------------------------------------- */

/* Filled per event or state change, then handed to the trace hook (or to
 * the default log records). */
struct sm_trace_rec {
    int32_t vdev_id;         /* -1 unless the trace-info function knows it */
    uint16_t event;          /* 0xFFFF for a state change */
    uint16_t length;         /* 0xFFFF for a state change */
    void *data;
    uint32_t extra;
    uint32_t extra2;
    uint32_t extra3;
};
static_assert(sizeof(sm_trace_rec) == 24, "trace record is six words");

typedef void (*sm_trace_hook_fn)(uint32_t code, const sm_trace_rec *rec);
/* Fills the record from the handler argument; required. */
typedef void (*sm_trace_info_fn)(void *arg, sm_trace_rec *rec);

#define SM_TRACE_RCV(cur, evt, from_q) \
    (0x01000000u | ((uint32_t)(cur) & 0xFFu) << 16 | ((uint32_t)(evt) & 0xFFu) << 8 | ((uint32_t)(from_q) & 0xFFu))
#define SM_TRACE_NOT_HANDLED(cur, evt) \
    (0x02000000u | ((uint32_t)(cur) & 0xFFu) << 8 | ((uint32_t)(evt) & 0xFFu))
#define SM_TRACE_CHANGE(old, nxt) (((uint32_t)(old) & 0xFFu) << 16 | ((uint32_t)(nxt) & 0xFFu) << 8)

#define SM_EVENT_INVALID 0xFFFFu
/* Module id of the framework's own log records. */
#define SM_LOG_MODULE 19

/* ---- instance word -------------------------------------------------------------------- */

#define SM_HDR_CUR_SHIFT 0
#define SM_HDR_NEXT_SHIFT 8
#define SM_HDR_PREV_SHIFT 16
#define SM_HDR_CHANGING (1ull << 24)
#define SM_HDR_BUSY (1ull << 25)
#define SM_HDR_INST_SHIFT 26

inline uint8_t sm_hdr_cur(uint64_t w) { return (uint8_t)(w >> SM_HDR_CUR_SHIFT); }
inline uint8_t sm_hdr_next(uint64_t w) { return (uint8_t)(w >> SM_HDR_NEXT_SHIFT); }
inline uint8_t sm_hdr_prev(uint64_t w) { return (uint8_t)(w >> SM_HDR_PREV_SHIFT); }
inline uint8_t sm_hdr_inst(uint64_t w) { return (uint8_t)(w >> SM_HDR_INST_SHIFT); }

/* ---- the object ----------------------------------------------------------------------- */

struct pool_mgr_pool;

/* A queued event: this header, then room for the object's maximum payload. */
struct sm_queued_event {
    uint64_t *hdr;
    void *arg;
    uint16_t event;
    uint16_t length;
    sm_queued_event *next;
};
static_assert(sizeof(sm_queued_event) == 16, "queued-event header is four words");

struct sm_obj {
    uint32_t spare;
    pool_mgr_pool *evt_pool;
    sm_queued_event *q_head;
    sm_queued_event **q_tail;    /* address of the last link */
    uint16_t max_payload;
    uint16_t module_id;
    const sm_state_row *rows;
    uint8_t num_states;
    uint8_t initial_state;
    uint8_t inst_counter;
    sm_trace_hook_fn trace_hook;
    sm_trace_info_fn trace_info;
};

/* Arena request of the object: arena 3, one caller recorded. */
#define SM_OBJ_ARENA_FLAGS 0x103u

sm_obj *sm_create(uint32_t pool_size, uint16_t max_payload, uint16_t module_id, const sm_desc *desc,
                  sm_trace_hook_fn trace_hook, sm_trace_info_fn trace_info);
void sm_event_hdr_init(sm_obj *sm, uint64_t *hdr);
/* length must not exceed the object's maximum payload. */
void sm_dispatch(sm_obj *sm, uint64_t *hdr, void *arg, uint16_t event, uint16_t length, void *data);
/* new_state must be below the number of states. */
void sm_state_change(sm_obj *sm, uint64_t *hdr, void *arg, uint8_t new_state);

/* ---- the scan module's trace hook ----------------------------------------------------- */

struct msg_const;

void scan_sm_trace_print(uint32_t code, const sm_trace_rec *rec);
/* The diag message scan_sm_trace_print sends for (code, rec): its
 * descriptor, and its arguments in args (at most 8); returns their count. */
uint32_t scan_sm_trace_msg(uint32_t code, const sm_trace_rec *rec, const msg_const **desc,
                           uint32_t args[8]);
