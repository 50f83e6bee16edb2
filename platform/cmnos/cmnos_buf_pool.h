/*
 * The shared buffer pool: the classes that the host receive buffers, the
 * per-MAC buffers and the other pool-tagged buffers of the management
 * buffer code (wal/wlan_buf_internal.h; the record is types/wlan_buf.h) are
 * returned to.
 *
 * A buffer's class is its pool tag & 0x7F.  A class keeps the buffers
 * returned to it on a list, its limits (a word, a low mark and a high
 * mark) and the callback its owner registered to take buffers back.  A
 * drain marks the class for release and hands everything the class holds
 * to that callback as one list; from then on every list returned to the
 * class goes to the callback at once.  The pool keeps no buffers of its
 * own and never allocates.
 *
 * Any WLAN thread returns buffers; the class lock is not held while the
 * callback runs, so a callback may return buffers again.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct kbf;

#define CMNOS_BUF_POOL_CLASSES 8u
/* The class of an empty list. */
#define CMNOS_BUF_POOL_EMPTY_CLASS 7u

/* A list of buffers linked through their free-list link. */
struct cmnos_buf_list {
    kbf *head;
    kbf *tail;
    uint32_t count;
};

/* A class's release callback: takes a list of the class's buffers. */
typedef void (*cmnos_buf_release_fn)(cmnos_buf_list *list);

/* Returns the buffers to the class named by the first buffer's pool tag &
 * 0x7F (class 7 for an empty list): each buffer's pool tag and allocated
 * bit are cleared.  A class marked for release passes the list on to its
 * callback. */
void cmnos_buf_pool_put_list(cmnos_buf_list *list);
/* Sets the class's limits (a class above 7 is ignored). */
void cmnos_buf_pool_class_set(uint32_t cls, uint32_t word, uint32_t low, uint32_t high);
/* Marks the class for release and hands what it holds to its callback. */
void cmnos_buf_pool_class_drain(uint32_t cls);
/* Stores the class's release callback. */
void cmnos_buf_pool_class_callback_set(uint32_t cls, cmnos_buf_release_fn fn);

/* A class as the pool keeps it (tests, dumps). */
struct cmnos_buf_pool_class {
    cmnos_buf_release_fn release;
    uint32_t word;
    uint32_t low;
    uint32_t high;
    uint32_t held;      /* buffers on the class's list */
    uint32_t returned;  /* buffers ever returned to the class */
    uint8_t release_on; /* drained: lists go to the callback */
    uint8_t below_low;  /* fewer buffers held than the low mark */
};
const cmnos_buf_pool_class *cmnos_buf_pool_class_get(uint32_t cls);
/* Forgets every class (tests). */
void cmnos_buf_pool_reset(void);
