/*
 * Init events: named events on which start-up code and services meet.
 *
 * One side registers interest in a name, the other side signals it; a name
 * denotes one event object, shared by three families of operations:
 *
 *  - callback events (rcecb_*): a signal runs every registered callback,
 *    newest registration first, under a runtime guard (10000 ms);
 *  - state notifications (rcesn_*): a signal saves the current state, stores
 *    a new 32-bit state and notifies each waiter whose condition holds
 *    (guard 100 ms);
 *  - counted events (rcevt_*): a signal counts one more and notifies each
 *    waiter whose threshold the count has reached.
 *
 * Waiters are notified on a kora signal object (mask bits set) or through a
 * DALSYS event (triggered).  Start-up signals "initgroups" in all three
 * families once the last init group has returned.
 *
 * Any thread may call any operation.  Event objects and the registrations
 * come from pools that grow from the heap and are never given back; an
 * event object lives for the life of the image.  Handles of 0 are accepted
 * everywhere and do nothing (the state getters and setters excepted: they
 * stop the image).
 */
#pragma once

#include <cstdint>

#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "core/timer/timer_client.h"
#include "kora/kora.h"

#define RCEVT_HANDLE_MAGIC 0xc00c1e00u
#define RCEVT_NODE_MAGIC 0xc00c1e11u
#define RCEVT_INIT_MAGIC 0xc00c1e00u
#define RCEVT_HASH_BUCKETS 31u
#define RCEVT_POOL_CHUNK 16u

#define RCECB_GUARD_MS 10000u
#define RCESN_GUARD_MS 100u

/* What a registration is, and so what its payload holds. */
enum rcevt_node_type : uint8_t {
    RCECB_NODE_CB0 = 17,       /* callback() */
    RCECB_NODE_CB1 = 18,       /* callback(p1) */
    RCECB_NODE_CB2 = 19,       /* callback(p1, p2) */
    RCESN_SIGEX_DALSYS = '1',  /* state waiter: trigger a DALSYS event */
    RCESN_SIGEX_KORA = '3',    /* state waiter: set bits on a kora signal */
    RCEVT_SIGEX_DALSYS = '!',  /* count waiter: trigger a DALSYS event */
    RCEVT_SIGEX_KORA = '#',    /* count waiter: set bits on a kora signal */
    RCEVT_NODE_FREE = 255,
};

/* Conditions of state waiters on the current and the saved state. */
enum rcesn_cond : uint32_t {
    RCESN_COND_NEGATIVE = 0,   /* bit 31 of current set */
    RCESN_COND_ZERO,           /* current == 0 */
    RCESN_COND_NONZERO,        /* current != 0 */
    RCESN_COND_POSITIVE,       /* (int32_t)current > 0 */
    RCESN_COND_BELOW_SAVED,    /* current < saved, unsigned */
    RCESN_COND_EQUAL_SAVED,    /* current == saved */
    RCESN_COND_DIFFERS_SAVED,  /* current != saved */
    RCESN_COND_ABOVE_SAVED,    /* current > saved, unsigned */
    RCESN_COND_ODD,            /* bit 0 of current set */
    RCESN_COND_EVEN,           /* bit 0 of current clear */
    RCESN_COND_COUNT
};

/* A state: compared signed or unsigned as each condition says. */
typedef int32_t rcesn_state;

typedef void (*rcecb_cb0_fn)(void);
typedef void (*rcecb_cb1_fn)(uint32_t p1);
typedef void (*rcecb_cb2_fn)(uint32_t p1, uint32_t p2);

/* What a waiter hands over: the object to notify (and, for state waiters,
 * the condition).  Passed by address; which struct is given by the type. */
struct rcevt_sigex_dalsys {
    DALSYSEventHandle event;
};
struct rcevt_sigex_kora {
    kora_signal_t *signal;
    uint32_t mask;
};
struct rcesn_sigex_dalsys {
    DALSYSEventHandle event;
    rcesn_cond cond;
};
struct rcesn_sigex_kora {
    kora_signal_t *signal;
    uint32_t mask;
    rcesn_cond cond;
};

/* The payload words of a registration, laid out per type. */
union rcevt_payload {
    uint32_t word[3];
    struct { rcecb_cb0_fn fn; } cb0;
    struct { rcecb_cb1_fn fn; uint32_t p1; } cb1;
    struct { rcecb_cb2_fn fn; uint32_t p1; uint32_t p2; } cb2;
    struct { DALSYSEventHandle event; uint32_t cond; } sn_dalsys;
    struct { kora_signal_t *signal; uint32_t mask; uint32_t cond; } sn_kora;
    struct { DALSYSEventHandle event; } evt_dalsys;
    struct { kora_signal_t *signal; uint32_t mask; } evt_kora;
};
static_assert(sizeof(rcevt_payload) == 12, "three payload words");

/* One registration; from the node pool, back to it on removal. */
struct rcevt_node {
    uint8_t type;           /* rcevt_node_type; RCEVT_NODE_FREE in the pool */
    uint32_t threshold;     /* counted-event waiters */
    rcevt_payload payload;
    rcevt_node *next;
    uint32_t magic;         /* RCEVT_NODE_MAGIC */
};
static_assert(sizeof(rcevt_node) == 28, "registration layout");

/* One named event; from the handle pool, never freed. */
struct rcevt_handle {
    char *name;              /* private heap copy of the name */
    timer_type guard_timer;  /* runtime guard of callbacks and notifications */
    uint32_t count;          /* signals counted so far */
    rcesn_state state;       /* current state */
    rcesn_state state_saved; /* state before the last state signal */
    rcevt_node *reg_list;    /* registrations, newest first */
    rcevt_handle *next;      /* next in the hash bucket (or the free list) */
    DALSYSSyncHandle lock;   /* held while signalling and registering */
    uint32_t magic;          /* RCEVT_HANDLE_MAGIC */
};
static_assert(sizeof(rcevt_handle) == 36, "event object layout");

/* ---- framework ----------------------------------------------------------- */

/* Idempotent; any operation calls it first, start-up calls it early. */
void rcevt_init(void);
/* The ELF (PJW) hash of the name; the bucket is this modulo 31. */
uint32_t rcevt_name_hash(const char *name);

struct rcevt_pool_stats {
    uint32_t handle_chunks;   /* chunks of 16, the static one included */
    uint32_t handles_total;
    uint32_t handles_free;
    uint32_t node_chunks;
    uint32_t nodes_total;
    uint32_t nodes_free;
};
void rcevt_get_pool_stats(rcevt_pool_stats *out);
/* Build setting: pools may grow from the heap (1, as this image does).
 * When 0, an empty pool stops the image. */
extern volatile int rcevt_pool_may_grow;

/* Find or create; the same event whichever family is used.  Null for a null
 * name or when the name copy cannot be had. */
rcevt_handle *rcecb_create_name(const char *name);
rcevt_handle *rcesn_create_name(const char *name);
rcevt_handle *rcevt_create_name(const char *name);
rcevt_handle *rcecb_lookup_name(const char *name);
rcevt_handle *rcesn_lookup_name(const char *name);
rcevt_handle *rcevt_lookup_name(const char *name);

/* ---- callback events ----------------------------------------------------- */

void rcecb_init(void);
/* Register (creating the event); a registration identical in type and
 * payload is kept once.  Null for a null name or callback. */
rcevt_handle *rcecb_register_cb0(const char *name, rcecb_cb0_fn cb);
rcevt_handle *rcecb_register_cb1(const char *name, rcecb_cb1_fn cb, uint32_t p1);
rcevt_handle *rcecb_register_cb2(const char *name, rcecb_cb2_fn cb, uint32_t p1, uint32_t p2);
/* Remove the identical registration; null when there was none. */
rcevt_handle *rcecb_unregister_cb0(const char *name, rcecb_cb0_fn cb);
rcevt_handle *rcecb_unregister_cb1(const char *name, rcecb_cb1_fn cb, uint32_t p1);
rcevt_handle *rcecb_unregister_cb2(const char *name, rcecb_cb2_fn cb, uint32_t p1, uint32_t p2);
/* Run every callback, newest registration first, under the 10000 ms guard.
 * Callbacks run with the event locked: they must not signal it again. */
rcevt_handle *rcecb_signal_handle(rcevt_handle *h);
/* The same without a guard. */
rcevt_handle *rcecb_signal_handle_nowait(rcevt_handle *h);
/* The same under a guard of *timeout_ms; *timeout_ms gets the time that was
 * left.  A guard of 0 is a caller's error and stops the image. */
rcevt_handle *rcecb_signal_handle_timeout(rcevt_handle *h, uint32_t *timeout_ms);
rcevt_handle *rcecb_signal_name(const char *name);
int rcecb_registered_count(rcevt_handle *h);
int rcecb_is_registered_cb0(const char *name, rcecb_cb0_fn cb);

/* ---- state notifications ------------------------------------------------- */

void rcesn_init(void);
/* type is RCESN_SIGEX_DALSYS (sigex: rcesn_sigex_dalsys) or RCESN_SIGEX_KORA
 * (rcesn_sigex_kora).  Registering the same object again only changes its
 * condition.  Null for a bad type or condition. */
rcevt_handle *rcesn_register_handle(rcevt_handle *h, uint8_t type, const void *sigex);
rcevt_handle *rcesn_unregister_handle(rcevt_handle *h, uint8_t type, const void *sigex);
/* saved = current; current = state; notify every waiter whose condition
 * holds; under the 100 ms guard. */
rcevt_handle *rcesn_signal_handle(rcevt_handle *h, rcesn_state state);
/* Register, then return at once when the condition holds, else wait for a
 * notification (kora: the mask bits are cleared after; DALSYS: the event is
 * reset after).  The registration stays. */
rcevt_handle *rcesn_wait_handle(rcevt_handle *h, uint8_t type, const void *sigex);
/* The one-shot wait: a temporary DALSYS event, unregistered afterwards. */
rcevt_handle *rcesn_wait_cond_handle(rcevt_handle *h, rcesn_cond cond);
/* The getters and setters stop the image for a null handle ("Null RCESN
 * handle.").  The setters notify nobody and return the old value. */
rcesn_state rcesn_getstate(rcevt_handle *h);
rcesn_state rcesn_setstate(rcevt_handle *h, rcesn_state state);
rcesn_state rcesn_getstatesaved(rcevt_handle *h);
rcesn_state rcesn_setstatesaved(rcevt_handle *h, rcesn_state state);

rcevt_handle *rcesn_register_name(const char *name, uint8_t type, const void *sigex);
rcevt_handle *rcesn_unregister_name(const char *name, uint8_t type, const void *sigex);
rcevt_handle *rcesn_signal_name(const char *name, rcesn_state state);
rcevt_handle *rcesn_wait_name(const char *name, uint8_t type, const void *sigex);
rcevt_handle *rcesn_wait_cond_name(const char *name, rcesn_cond cond);
rcesn_state rcesn_getstate_name(const char *name);
rcesn_state rcesn_setstate_name(const char *name, rcesn_state state);
rcesn_state rcesn_getstatesaved_name(const char *name);
rcesn_state rcesn_setstatesaved_name(const char *name, rcesn_state state);

/* ---- counted events ------------------------------------------------------ */

/* type is RCEVT_SIGEX_DALSYS (sigex: rcevt_sigex_dalsys) or RCEVT_SIGEX_KORA
 * (rcevt_sigex_kora).  Registers with threshold 1; null for a bad type. */
rcevt_handle *rcevt_register_handle(rcevt_handle *h, uint8_t type, const void *sigex);
rcevt_handle *rcevt_unregister_handle(rcevt_handle *h, uint8_t type, const void *sigex);
/* count + 1; notify every waiter whose threshold the count has reached. */
rcevt_handle *rcevt_signal_handle(rcevt_handle *h);
/* Return at once when count >= threshold; else register (or change the
 * threshold of) the waiter and wait for its notification.  The
 * registration stays. */
rcevt_handle *rcevt_wait_count_handle(rcevt_handle *h, uint32_t threshold, uint8_t type,
                                      const void *sigex);
/* The one-shot wait with a temporary DALSYS event, unregistered after. */
rcevt_handle *rcevt_wait_handle(rcevt_handle *h, uint32_t threshold);
uint32_t rcevt_getcount_handle(rcevt_handle *h);

rcevt_handle *rcevt_register_name(const char *name, uint8_t type, const void *sigex);
rcevt_handle *rcevt_unregister_name(const char *name, uint8_t type, const void *sigex);
rcevt_handle *rcevt_signal_name(const char *name);
rcevt_handle *rcevt_wait_count_name(const char *name, uint32_t threshold, uint8_t type,
                                    const void *sigex);
/* The short form: threshold 1. */
rcevt_handle *rcevt_wait_name(const char *name);
uint32_t rcevt_getcount_name(const char *name);

/* ---- stops ----------------------------------------------------------------- */

/* The descriptors of this module's fatal stops, for crash-record readers. */
extern const err_fatal_desc rcevt_pool_exhausted_fatal;   /* "no resource, pool expansion exhausted" */
extern const err_fatal_desc rcecb_guard_fatal;            /* "RCECB client callback runtime exceeded, data = %d" */
extern const err_fatal_desc rcecb_zero_guard_fatal;       /* "Assertion 0 failed" */
extern const err_fatal_desc rcesn_guard_fatal;            /* "RCESN client callback runtime exceeded" */
extern const err_fatal_desc rcesn_null_handle_fatal;      /* "Null RCESN handle." */
