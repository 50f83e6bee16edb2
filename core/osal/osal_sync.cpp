/*
 * OS abstraction of the diag services: critical sections, mutexes,
 * signals, thread-local keys and atomic word operations.
 *
 * The diag client, the diag buffer and the heap's lock call these from any
 * thread; each is a thin step onto the Kora user library.  The heap treats
 * a failed enter or exit of its critical section as fatal, so these return
 * a failure only for a null pointer or a refusal of the RTOS itself.
 *
 * Locking rule: a record's lock makes "read the bits, then change them" one
 * step for osal_set_sigs and osal_reset_sigs, so the previous value they
 * report is the one their change replaced.  Nothing else here takes a lock;
 * the atomic operations are compare-and-swap loops.
 */
#include "core/osal/osal.h"

namespace {

int status_of(int kora_result) { return kora_result == KORA_EOK ? OSAL_SUCCESS : OSAL_FAILURE; }

}  // namespace

/* ---- critical sections and mutexes ----------------------------------------- */

int osal_init_crit_sect(osal_crit_sect_t *cs)
{
    if (cs == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_rmutex_init(cs);
    return OSAL_SUCCESS;
}

int osal_delete_crit_sect(osal_crit_sect_t *cs)
{
    if (cs == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_mutex_destroy(cs);
    return OSAL_SUCCESS;
}

int osal_enter_crit_sect(osal_crit_sect_t *cs)
{
    if (cs == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_rmutex_lock(cs);
    return OSAL_SUCCESS;
}

int osal_exit_crit_sect(osal_crit_sect_t *cs)
{
    if (cs == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_rmutex_unlock(cs);
    return OSAL_SUCCESS;
}

int osal_init_mutex(osal_mutex_t *m)
{
    if (m == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_mutex_init(m);
    return OSAL_SUCCESS;
}

int osal_delete_mutex(osal_mutex_t *m)
{
    if (m == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_mutex_destroy(m);
    return OSAL_SUCCESS;
}

void osal_lock(osal_mutex_t *m)
{
    if (m != nullptr)
        kora_mutex_lock(m);
}

void osal_unlock(osal_mutex_t *m)
{
    if (m != nullptr)
        kora_mutex_unlock(m);
}

/* ---- signals ------------------------------------------------------------------ */

int osal_set_sigs(osal_tcb_t *tcb, osal_sigs_t sigs, osal_sigs_t *prev)
{
    if (tcb == nullptr || prev == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_mutex_lock(&tcb->lock);
    *prev = kora_signal_get(&tcb->sig);
    kora_signal_set(&tcb->sig, sigs);
    kora_mutex_unlock(&tcb->lock);
    return OSAL_SUCCESS;
}

int osal_reset_sigs(osal_tcb_t *tcb, osal_sigs_t sigs, osal_sigs_t *prev)
{
    if (tcb == nullptr || prev == nullptr)
        return OSAL_NULL_PTR_RECVD;
    kora_mutex_lock(&tcb->lock);
    *prev = kora_signal_get(&tcb->sig);
    kora_signal_clear(&tcb->sig, sigs);
    kora_mutex_unlock(&tcb->lock);
    return OSAL_SUCCESS;
}

int osal_get_sigs(osal_tcb_t *tcb, osal_sigs_t *sigs)
{
    if (tcb == nullptr || sigs == nullptr)
        return OSAL_NULL_PTR_RECVD;
    *sigs = kora_signal_get(&tcb->sig);
    return OSAL_SUCCESS;
}

osal_sigs_t osal_wait(osal_tcb_t *tcb, osal_sigs_t sigs)
{
    if (tcb == nullptr)
        return 0;
    return kora_signal_wait(&tcb->sig, sigs);
}

/* ---- thread-local storage ------------------------------------------------------- */

int osal_tls_create_key(osal_tls_key_t *key, void (*destructor)(void *))
{
    if (key == nullptr)
        return OSAL_FAILURE;
    return status_of(kora_tls_create_key(key, destructor));
}

int osal_tls_delete_key(osal_tls_key_t key) { return status_of(kora_tls_delete_key(key)); }

int osal_tls_set_specific(osal_tls_key_t key, const void *value)
{
    return status_of(kora_tls_set_specific(key, value));
}

void *osal_tls_get_specific(osal_tls_key_t key) { return kora_tls_get_specific(key); }

/* ---- atomics ---------------------------------------------------------------------- */

void osal_atomic_set_bit(volatile osal_atomic_word_t *base, uint32_t bit)
{
    if (base == nullptr)
        return;
    volatile osal_atomic_word_t *word = base + bit / 32;
    osal_atomic_word_t mask = 1u << (bit % 32);
    osal_atomic_word_t old = __atomic_load_n(word, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(word, &old, old | mask, true, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED)) {
    }
}

void osal_atomic_clear_bit(volatile osal_atomic_word_t *base, uint32_t bit)
{
    if (base == nullptr)
        return;
    volatile osal_atomic_word_t *word = base + bit / 32;
    osal_atomic_word_t mask = 1u << (bit % 32);
    osal_atomic_word_t old = __atomic_load_n(word, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(word, &old, old & ~mask, true, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED)) {
    }
}

void osal_atomic_add(volatile osal_atomic_word_t *ptr, int32_t n)
{
    if (ptr == nullptr)
        return;
    osal_atomic_word_t old = __atomic_load_n(ptr, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(ptr, &old, old + (osal_atomic_word_t)n, true,
                                        __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
    }
}

int osal_atomic_compare_and_set(volatile osal_atomic_word_t *ptr, osal_atomic_word_t old_val,
                                osal_atomic_word_t new_val)
{
    if (ptr == nullptr)
        return 0;
    return __atomic_compare_exchange_n(ptr, &old_val, new_val, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST)
               ? 1
               : 0;
}

/* The target needs no barrier here; the host's cores reorder stores after
 * loads, so the simulation keeps a full fence to give callers the ordering
 * they rely on there. */
void osal_memory_barrier(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
