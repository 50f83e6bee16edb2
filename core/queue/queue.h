/*
 * Intrusive FIFO queues of the core services.
 *
 * An item is queued through a link word (q_link_type) at its start, so the
 * item's address is its link's address and a queue never allocates.  The
 * queue header starts with `head`, which plays the queue's own link word:
 * an empty queue has head = tail = the queue, and the last item's `next`
 * points back at the queue, so every walk that starts at the queue ends
 * there.  A link that is in no queue has `next` = null.
 *
 * The watchdog, error and diag clients keep pending work in these queues
 * from any thread.  Each queue carries its own recursive lock, taken by
 * every operation, so a thread may nest calls on one queue (the search
 * forms call back into compare and action functions with the lock held).
 * A null queue, link or compare function is an impossible state and stops
 * the protection domain; an empty queue or a missing item is not.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

struct q_link_type {
    q_link_type *next; /* null while the item is in no queue */
};
static_assert(sizeof(q_link_type) == 4, "a link is one pointer word");

struct q_type {
    q_link_type *head; /* first item, or the queue itself when empty */
    q_link_type *tail; /* last item, or the queue itself when empty */
    int32_t cnt;
    kora_rmutex_t lock;
};
static_assert(offsetof(q_type, head) == 0, "head doubles as the queue's link word");
static_assert(offsetof(q_type, tail) == 4, "queue layout");
static_assert(offsetof(q_type, cnt) == 8, "queue layout");
static_assert(offsetof(q_type, lock) == 12, "queue layout");
static_assert(sizeof(q_type) == 28, "queue layout");

/* compare(item, value): non-zero when the item matches. */
typedef int (*q_compare_func_type)(void *item_ptr, void *compare_val);
/* action(item, param): runs on an item a linear delete has just unlinked. */
typedef void (*q_action_func_type)(void *item_ptr, void *param);

q_type *q_init(q_type *q_ptr);
/* head = tail = null, then the lock is destroyed; q_init makes it usable again. */
void q_destroy(q_type *q_ptr);
void q_lock_init(q_type *q_ptr);
void q_lock_destroy(q_type *q_ptr);
q_link_type *q_link(void *item_ptr, q_link_type *link_ptr);

void q_put(q_type *q_ptr, q_link_type *link_ptr);
/* Removes and returns the head item; null when the queue is empty. */
void *q_get(q_type *q_ptr);
/* Removes and returns the tail item; null when the queue is empty. */
void *q_last_get(q_type *q_ptr);
/* The head item without removing it; null when the queue is empty. */
void *q_check(q_type *q_ptr);
void *q_last_check(q_type *q_ptr);
int32_t q_cnt(q_type *q_ptr);
/* The item after q_link_ptr; null after the last one. */
void *q_next(q_type *q_ptr, q_link_type *q_link_ptr);

/* Inserts q_insert_ptr before q_item_ptr, which must be queued (or the
 * queue itself, which appends); anything else stops the domain. */
void q_insert(q_type *q_ptr, q_link_type *q_insert_ptr, q_link_type *q_item_ptr);
/* Inserts q_insert_ptr after q_item_ptr (the queue itself puts it first). */
void q_insert_after(q_type *q_ptr, q_link_type *q_insert_ptr, q_link_type *q_item_ptr);
/* Unlinks a queued item; an item that is not queued changes nothing. */
void q_delete(q_type *q_ptr, q_link_type *q_delete_ptr);
/* As q_delete: 1 when the item was queued and is now removed, 0 otherwise. */
int q_delete_ext(q_type *q_ptr, q_link_type *q_delete_ptr);
/* Removes the item after q_link_ptr (the queue itself removes the head);
 * null when there is none. */
void *q_remove_next(q_type *q_ptr, q_link_type *q_link_ptr);

/* The first item, from the head, for which compare(item, value) != 0. */
void *q_linear_search(q_type *q_ptr, q_compare_func_type compare_func, void *compare_val);
/* Unlinks the first item with compare(item, value) != 0, runs
 * action(item, param) on it when action is set and returns it. */
void *q_linear_delete(q_type *q_ptr, q_compare_func_type compare_func, void *compare_val,
                      q_action_func_type action_func, void *param);
/* As q_linear_delete with compare(item, null). */
void q_linear_delete_new(q_type *q_ptr, q_compare_func_type compare_func, void *param,
                         q_action_func_type action_func);

/* Moves every item of q2 behind the tail of q1 and leaves q2 empty. */
void q_m_put(q_type *q1_ptr, q_type *q2_ptr);
