/*
 * The core services' global lock: one Kora recursive mutex, created once.
 *
 * Init group 0 calls core_global_lock_init on the main thread before any
 * other thread of the image runs; a lock taken before that creates the
 * mutex first.  Creation is claimed through the flag word (0 none, 2 being
 * created, 1 ready), so that two first lockers can never both initialise
 * the mutex while one of them already holds it; a thread that loses the
 * claim waits on the flag until the mutex is ready.
 */
#include "core/mutex/core_mutex.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

enum { CORE_GLOBAL_NONE = 0, CORE_GLOBAL_READY = 1, CORE_GLOBAL_CREATING = 2 };

static kora_rmutex_t core_global_mutex;
static volatile uint32_t core_global_created = CORE_GLOBAL_NONE;

void core_global_lock_init(void)
{
    uint32_t expected = CORE_GLOBAL_NONE;
    if (__atomic_compare_exchange_n(&core_global_created, &expected, CORE_GLOBAL_CREATING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_rmutex_init(&core_global_mutex);
        __atomic_store_n(&core_global_created, CORE_GLOBAL_READY, __ATOMIC_RELEASE);
        kora_futex_wake(&core_global_created, 0x7FFFFFFF);
        return;
    }
    while (__atomic_load_n(&core_global_created, __ATOMIC_ACQUIRE) != CORE_GLOBAL_READY)
        kora_futex_wait(&core_global_created, CORE_GLOBAL_CREATING);
}

void core_global_lock(void)
{
    if (__atomic_load_n(&core_global_created, __ATOMIC_ACQUIRE) != CORE_GLOBAL_READY)
        core_global_lock_init();
    kora_rmutex_lock(&core_global_mutex);
}

void core_global_unlock(void) { kora_rmutex_unlock(&core_global_mutex); }
