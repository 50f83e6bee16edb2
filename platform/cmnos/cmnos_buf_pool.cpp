/*
 * The shared buffer pool (see cmnos_buf_pool.h).
 *
 * One lock guards every class; a zero-filled kora mutex is free, so the
 * pool needs no set-up.  Callbacks run without it.
 */
#include "platform/cmnos/cmnos_buf_pool.h"

#include "platform/cmnos/cmnos_assert.h"
#include "types/wlan_buf.h"

namespace {

kora_mutex_t g_lock;
cmnos_buf_pool_class g_cls[CMNOS_BUF_POOL_CLASSES];
cmnos_buf_list g_held[CMNOS_BUF_POOL_CLASSES];

void append(cmnos_buf_list *to, const cmnos_buf_list *from)
{
    if (from->head == nullptr)
        return;
    if (to->head == nullptr)
        to->head = from->head;
    else
        to->tail->free_next = from->head;
    to->tail = from->tail;
    to->count += from->count;
}

void below_low_update(uint32_t cls) { g_cls[cls].below_low = g_held[cls].count < g_cls[cls].low ? 1u : 0u; }

/* Lock held: takes what the class holds, for its callback. */
cmnos_buf_list take_held(uint32_t cls)
{
    cmnos_buf_list l = g_held[cls];
    g_held[cls] = cmnos_buf_list{};
    g_cls[cls].held = 0;
    below_low_update(cls);
    return l;
}

}  // namespace

void cmnos_buf_pool_put_list(cmnos_buf_list *list)
{
    if (list == nullptr)
        return;
    const uint32_t cls = list->head != nullptr ? list->head->pool_tag & 0x7Fu : CMNOS_BUF_POOL_EMPTY_CLASS;
    if (cls >= CMNOS_BUF_POOL_CLASSES) {
        cmnos_error_trace_record();
        return;
    }
    /* The walk stops at the tail, or after as many buffers as any list can
     * hold should the links not reach it. */
    uint32_t n = 0;
    for (kbf *b = list->head; b != nullptr && n < KBF_LIST_MAX; n++) {
        b->pool_tag = 0;
        b->state &= (uint8_t)~KBF_ST_ALLOCATED;
        if (b == list->tail) {
            b->free_next = nullptr;
            n++;
            break;
        }
        b = b->free_next;
    }
    cmnos_buf_list l = {list->head, list->tail, n};
    kora_mutex_lock(&g_lock);
    g_cls[cls].returned += n;
    cmnos_buf_release_fn fn = g_cls[cls].release_on ? g_cls[cls].release : nullptr;
    if (fn == nullptr) {
        append(&g_held[cls], &l);
        g_cls[cls].held = g_held[cls].count;
        below_low_update(cls);
    }
    kora_mutex_unlock(&g_lock);
    if (fn != nullptr && l.head != nullptr)
        fn(&l);
}

void cmnos_buf_pool_class_set(uint32_t cls, uint32_t word, uint32_t low, uint32_t high)
{
    if (cls >= CMNOS_BUF_POOL_CLASSES)
        return;
    kora_mutex_lock(&g_lock);
    g_cls[cls].word = word;
    g_cls[cls].low = low;
    g_cls[cls].high = high;
    below_low_update(cls);
    kora_mutex_unlock(&g_lock);
}

void cmnos_buf_pool_class_drain(uint32_t cls)
{
    if (cls >= CMNOS_BUF_POOL_CLASSES)
        return;
    kora_mutex_lock(&g_lock);
    g_cls[cls].release_on = 1;
    cmnos_buf_release_fn fn = g_cls[cls].release;
    cmnos_buf_list l = fn != nullptr ? take_held(cls) : cmnos_buf_list{};
    kora_mutex_unlock(&g_lock);
    if (fn != nullptr && l.head != nullptr)
        fn(&l);
}

void cmnos_buf_pool_class_callback_set(uint32_t cls, cmnos_buf_release_fn fn)
{
    if (cls >= CMNOS_BUF_POOL_CLASSES)
        return;
    kora_mutex_lock(&g_lock);
    g_cls[cls].release = fn;
    kora_mutex_unlock(&g_lock);
}

const cmnos_buf_pool_class *cmnos_buf_pool_class_get(uint32_t cls)
{
    return cls < CMNOS_BUF_POOL_CLASSES ? &g_cls[cls] : nullptr;
}

void cmnos_buf_pool_reset(void)
{
    kora_mutex_lock(&g_lock);
    for (uint32_t c = 0; c < CMNOS_BUF_POOL_CLASSES; c++) {
        g_cls[c] = cmnos_buf_pool_class{};
        g_held[c] = cmnos_buf_list{};
    }
    kora_mutex_unlock(&g_lock);
}
