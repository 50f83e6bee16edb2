/*
 * The real core mutex: a Kora recursive mutex behind the operation table
 * (see core_mutex.h).
 *
 * Any thread.  The holder may lock again and must unlock as often; a
 * try-lock by another thread fails with -1 rather than blocking.  The
 * mutex's storage comes from the device framework's allocator and goes
 * back with destroy.
 */
#include "core/mutex/core_mutex.h"

#include "core/err/err.h"
#include "kora/kora.h"

static int core_mutex_impl_lock(void *impl)
{
    kora_rmutex_lock((kora_rmutex_t *)impl);
    return 0;
}

static int core_mutex_impl_try_lock(void *impl)
{
    return kora_rmutex_try_lock((kora_rmutex_t *)impl) == KORA_EOK ? 0 : -1;
}

static int core_mutex_impl_unlock(void *impl)
{
    kora_rmutex_unlock((kora_rmutex_t *)impl);
    return 0;
}

static int core_mutex_impl_destroy(void *impl)
{
    kora_mutex_destroy((kora_rmutex_t *)impl);
    Core_Free(impl);
    return 0;
}

const CoreMutexVtable CoreMutex_RecursiveVtable = {core_mutex_impl_lock, core_mutex_impl_try_lock,
                                                   core_mutex_impl_unlock, core_mutex_impl_destroy};

void *CoreMutexImpl_Create(void)
{
    kora_rmutex_t *m = (kora_rmutex_t *)Core_Malloc(sizeof(kora_rmutex_t));
    if (m == nullptr)
        ERR_FATAL_SRC_AT("CoreMutexImpl", 49, "", 0, 0, 0);
    kora_rmutex_init(m);
    return m;
}
