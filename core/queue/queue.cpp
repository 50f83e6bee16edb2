/*
 * Intrusive FIFO queues of the core services (see queue.h for the shape).
 *
 * Callers: the watchdog, error and diag clients, from any thread.
 *
 * Locking rule: every operation takes the queue's own recursive lock around
 * its work; the null checks come first, before the lock, because the lock
 * lives in the queue.  The search forms hold the lock for the whole walk
 * and take it again for each step, and run compare and action with it held.
 * q_m_put holds both queues' locks, the source queue's first.
 *
 * What must never happen: a walk that never ends.  Every walk is bounded by
 * the count and stops at a null link or back at the queue, so a damaged
 * circle makes an operation miss, not hang.
 */
#include "core/queue/queue.h"

#include "core/err/err.h"

#define Q_ASSERT(cond, text)                                                                                           \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ERR_FATAL(text, 0, 0, 0);                                                                                  \
    } while (0)

#define Q_CHECK_QUEUE(q) Q_ASSERT((q) != nullptr, "Assertion q_ptr != NULL failed")

/* The queue as a link: its `head` is the link word that the last item's
 * `next` points back to. */
static q_link_type *q_self(q_type *q) { return reinterpret_cast<q_link_type *>(q); }

/* The `next` word of a link, where the queue's own is its `head`. */
static q_link_type **q_next_of(q_type *q, q_link_type *l) { return l == q_self(q) ? &q->head : &l->next; }

static void q_lock(q_type *q) { kora_rmutex_lock(&q->lock); }
static void q_unlock(q_type *q) { kora_rmutex_unlock(&q->lock); }

/* The link whose `next` is item, walking from the queue; null when item is
 * not reached within the count. */
static q_link_type *q_find_pred(q_type *q, q_link_type *item)
{
    q_link_type *p = q_self(q);
    for (int32_t i = 0; i <= q->cnt; i++) {
        q_link_type *n = *q_next_of(q, p);
        if (n == nullptr)
            return nullptr;
        if (n == item)
            return p;
        if (n == q_self(q))
            return nullptr;
        p = n;
    }
    return nullptr;
}

/* Unlinks the item after pred (the caller has checked there is one). */
static void q_unlink_after(q_type *q, q_link_type *pred)
{
    q_link_type *item = *q_next_of(q, pred);
    *q_next_of(q, pred) = item->next;
    if (item->next == q_self(q))
        q->tail = pred;
    q->cnt--;
    item->next = nullptr;
}

q_type *q_init(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_ptr->head = q_self(q_ptr);
    q_ptr->tail = q_self(q_ptr);
    q_ptr->cnt = 0;
    kora_rmutex_init(&q_ptr->lock);
    return q_ptr;
}

void q_destroy(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_ptr->head = nullptr;
    q_ptr->tail = nullptr;
    q_ptr->cnt = 0;
    q_unlock(q_ptr);
    kora_mutex_destroy(&q_ptr->lock);
}

void q_lock_init(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    kora_rmutex_init(&q_ptr->lock);
}

void q_lock_destroy(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    kora_mutex_destroy(&q_ptr->lock);
}

q_link_type *q_link(void *item_ptr, q_link_type *link_ptr)
{
    (void)item_ptr;
    Q_ASSERT(link_ptr != nullptr, "Assertion link_ptr != NULL failed");
    link_ptr->next = nullptr;
    return link_ptr;
}

void q_put(q_type *q_ptr, q_link_type *link_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    Q_ASSERT(link_ptr != nullptr, "Assertion link_ptr != NULL failed");
    q_lock(q_ptr);
    link_ptr->next = q_self(q_ptr);
    if (q_ptr->tail != nullptr)
        *q_next_of(q_ptr, q_ptr->tail) = link_ptr;
    q_ptr->tail = link_ptr;
    q_ptr->cnt++;
    q_unlock(q_ptr);
}

void *q_get(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_link_type *item = q_ptr->cnt > 0 ? q_ptr->head : nullptr;
    /* A count that disagrees with the head (a destroyed or damaged queue)
     * gives nothing rather than an unlink through a null or the queue. */
    if (item == q_self(q_ptr))
        item = nullptr;
    if (item != nullptr)
        q_unlink_after(q_ptr, q_self(q_ptr));
    q_unlock(q_ptr);
    return item;
}

void *q_last_get(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_link_type *item = nullptr;
    if (q_ptr->cnt > 0) {
        q_link_type *pred = q_find_pred(q_ptr, q_ptr->tail);
        if (pred != nullptr) {
            item = q_ptr->tail;
            q_unlink_after(q_ptr, pred);
        }
    }
    q_unlock(q_ptr);
    return item;
}

void *q_check(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_link_type *item = q_ptr->cnt > 0 ? q_ptr->head : nullptr;
    q_unlock(q_ptr);
    return item;
}

void *q_last_check(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_link_type *item = q_ptr->cnt > 0 ? q_ptr->tail : nullptr;
    q_unlock(q_ptr);
    return item;
}

int32_t q_cnt(q_type *q_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    int32_t n = q_ptr->cnt;
    q_unlock(q_ptr);
    return n;
}

void *q_next(q_type *q_ptr, q_link_type *q_link_ptr)
{
    Q_ASSERT(q_link_ptr != nullptr, "Assertion q_link_ptr != NULL failed");
    Q_CHECK_QUEUE(q_ptr);
    q_lock(q_ptr);
    q_link_type *n = *q_next_of(q_ptr, q_link_ptr);
    q_unlock(q_ptr);
    return n == q_self(q_ptr) ? nullptr : n;
}

void q_insert(q_type *q_ptr, q_link_type *q_insert_ptr, q_link_type *q_item_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    Q_ASSERT(q_insert_ptr != nullptr, "Assertion q_insert_ptr != NULL failed");
    q_lock(q_ptr);
    q_link_type *link_ptr = q_find_pred(q_ptr, q_item_ptr);
    Q_ASSERT(link_ptr != nullptr, "Assertion link_ptr != NULL failed");
    q_insert_ptr->next = q_item_ptr;
    *q_next_of(q_ptr, link_ptr) = q_insert_ptr;
    /* Inserting before the queue itself appends: the new item is the last
     * one, and a later q_put must link behind it. */
    if (q_item_ptr == q_self(q_ptr))
        q_ptr->tail = q_insert_ptr;
    q_ptr->cnt++;
    q_unlock(q_ptr);
}

void q_insert_after(q_type *q_ptr, q_link_type *q_insert_ptr, q_link_type *q_item_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    Q_ASSERT(q_insert_ptr != nullptr, "Assertion q_insert_ptr != NULL failed");
    q_lock(q_ptr);
    q_insert_ptr->next = *q_next_of(q_ptr, q_item_ptr);
    *q_next_of(q_ptr, q_item_ptr) = q_insert_ptr;
    if (q_insert_ptr->next == q_self(q_ptr))
        q_ptr->tail = q_insert_ptr;
    q_ptr->cnt++;
    q_unlock(q_ptr);
}

int q_delete_ext(q_type *q_ptr, q_link_type *q_delete_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    Q_ASSERT(q_delete_ptr != nullptr, "Assertion q_delete_ptr != NULL failed");
    int removed = 0;
    q_lock(q_ptr);
    q_link_type *p = q_self(q_ptr);
    for (int32_t i = 0; i < q_ptr->cnt && q_delete_ptr != q_self(q_ptr); i++) {
        q_link_type *n = *q_next_of(q_ptr, p);
        if (n == nullptr || n == q_self(q_ptr))
            break;
        if (n == q_delete_ptr) {
            q_unlink_after(q_ptr, p);
            removed = 1;
            break;
        }
        p = n;
    }
    q_unlock(q_ptr);
    return removed;
}

void q_delete(q_type *q_ptr, q_link_type *q_delete_ptr) { (void)q_delete_ext(q_ptr, q_delete_ptr); }

void *q_remove_next(q_type *q_ptr, q_link_type *q_link_ptr)
{
    Q_CHECK_QUEUE(q_ptr);
    Q_ASSERT(q_link_ptr != nullptr, "Assertion q_link_ptr != NULL failed");
    q_lock(q_ptr);
    q_link_type *item = *q_next_of(q_ptr, q_link_ptr);
    if (item == nullptr || item == q_self(q_ptr) || q_ptr->cnt <= 0)
        item = nullptr;
    else
        q_unlink_after(q_ptr, q_link_ptr);
    q_unlock(q_ptr);
    return item;
}

void *q_linear_search(q_type *q_ptr, q_compare_func_type compare_func, void *compare_val)
{
    Q_ASSERT(compare_func != nullptr, "Assertion compare_func != NULL failed");
    if (q_ptr == nullptr)
        return nullptr;
    q_lock(q_ptr);
    void *item = q_check(q_ptr);
    for (int32_t left = q_ptr->cnt; item != nullptr; item = q_next(q_ptr, (q_link_type *)item)) {
        if (left-- <= 0) {
            item = nullptr;
            break;
        }
        if (compare_func(item, compare_val) != 0)
            break;
    }
    q_unlock(q_ptr);
    return item;
}

/* The first item that matches is unlinked and handed to action; both run
 * with the queue locked. */
static void *q_delete_first_match(q_type *q_ptr, q_compare_func_type compare_func, void *compare_val,
                                  q_action_func_type action_func, void *param)
{
    if (q_ptr == nullptr || compare_func == nullptr)
        return nullptr;
    q_lock(q_ptr);
    q_link_type *prev = nullptr;
    q_link_type *item = (q_link_type *)q_check(q_ptr);
    for (int32_t left = q_ptr->cnt; item != nullptr && left > 0; left--) {
        if (compare_func(item, compare_val) != 0) {
            if (prev == nullptr)
                q_get(q_ptr);
            else
                q_remove_next(q_ptr, prev);
            if (action_func != nullptr)
                action_func(item, param);
            q_unlock(q_ptr);
            return item;
        }
        prev = item;
        item = (q_link_type *)q_next(q_ptr, item);
    }
    q_unlock(q_ptr);
    return nullptr;
}

void *q_linear_delete(q_type *q_ptr, q_compare_func_type compare_func, void *compare_val,
                      q_action_func_type action_func, void *param)
{
    return q_delete_first_match(q_ptr, compare_func, compare_val, action_func, param);
}

void q_linear_delete_new(q_type *q_ptr, q_compare_func_type compare_func, void *param,
                         q_action_func_type action_func)
{
    (void)q_delete_first_match(q_ptr, compare_func, nullptr, action_func, param);
}

void q_m_put(q_type *q1_ptr, q_type *q2_ptr)
{
    Q_CHECK_QUEUE(q2_ptr);
    Q_CHECK_QUEUE(q1_ptr);
    /* Moving a queue onto itself would close its circle without the queue
     * in it: nothing to move. */
    if (q1_ptr == q2_ptr)
        return;
    q_lock(q2_ptr);
    if (q_cnt(q2_ptr) > 0) {
        q_lock(q1_ptr);
        q_link_type *first = q2_ptr->head;
        q_link_type *last = q2_ptr->tail;
        last->next = q_self(q1_ptr);
        if (q1_ptr->tail != nullptr)
            *q_next_of(q1_ptr, q1_ptr->tail) = first;
        q1_ptr->tail = last;
        q1_ptr->cnt += q2_ptr->cnt;
        q2_ptr->head = q_self(q2_ptr);
        q2_ptr->tail = q_self(q2_ptr);
        q2_ptr->cnt = 0;
        q_unlock(q1_ptr);
    }
    q_unlock(q2_ptr);
}
