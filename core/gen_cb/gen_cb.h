/*
 * Generic callback thread "gen_cb_ctxt": deferred calls in a thread of
 * their own, in the order posted.
 */
#pragma once

#include <cstdint>

typedef void (*gen_cb_fn)(uint32_t arg);

/* Starts the thread once; later calls return at once. */
void gen_cb_init(void);
/* Queues fn(arg) for the thread.  Dropped silently when no memory is left
 * for the work item. */
void gen_cb_post(gen_cb_fn fn, uint32_t arg);
