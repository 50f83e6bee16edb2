/*
 * Core mutexes: the lock object, its two operation tables' dispatch, the
 * locking switch and the allocator the objects come from (see
 * core_mutex.h).
 *
 * Callers: the ULog buffers, on any thread.  The null mutex is one static
 * object shared by every caller that asks for type 1; destroying it must
 * leave it usable.  An object that cannot be allocated, or a table without
 * the slot an operation needs, stops the protection domain: the records of
 * these stops carry only the source name and line, as the system's do.
 */
#include "core/mutex/core_mutex.h"

#include <cstring>

#include "core/dal/dalsys.h"
#include "core/err/err.h"

/* The system's record of each stop: source "CoreMutex", the given line. */
#define CORE_MUTEX_FATAL(line) ERR_FATAL_SRC_AT("CoreMutex", line, "", 0, 0, 0)

static int core_mutex_null_op(void *impl)
{
    (void)impl;
    return 0;
}

const CoreMutexVtable CoreMutex_NullVtable = {core_mutex_null_op, core_mutex_null_op, core_mutex_null_op,
                                              core_mutex_null_op};

CoreMutex CoreMutex_Null = {nullptr, &CoreMutex_NullVtable, 0};

volatile uint32_t CoreMutex_LockingDisabled = 0;

void *Core_Malloc(uint32_t size)
{
    void *block = nullptr;
    if (DALSYS_Malloc(size, &block) != DAL_SUCCESS)
        return nullptr;
    return block;
}

void Core_Free(void *block)
{
    if (block != nullptr)
        DALSYS_Free(block);
}

CoreMutex *CoreMutex_Create(uint32_t type, uint8_t attr)
{
    if (type == CORE_MUTEX_TYPE_NULL)
        return &CoreMutex_Null;
    CoreMutex *m = (CoreMutex *)Core_Malloc(sizeof(CoreMutex));
    if (m == nullptr)
        CORE_MUTEX_FATAL(85);
    memset(m, 0, sizeof *m);
    m->attr = attr;
    m->impl = CoreMutexImpl_Create();
    m->ops = &CoreMutex_RecursiveVtable;
    return m;
}

int CoreMutex_TryLock(CoreMutex *m)
{
    if (CoreMutex_LockingDisabled == 1)
        return 0;
    if (m->ops->try_lock == nullptr)
        CORE_MUTEX_FATAL(103);
    return m->ops->try_lock(m->impl);
}

void CoreMutex_Destroy(CoreMutex *m)
{
    if (m == nullptr || m == &CoreMutex_Null)
        return;
    if (m->ops->destroy == nullptr)
        CORE_MUTEX_FATAL(115);
    m->ops->destroy(m->impl);
    Core_Free(m);
}

void CoreMutex_DisableLocking(void) { CoreMutex_LockingDisabled = 1; }
void CoreMutex_EnableLocking(void) { CoreMutex_LockingDisabled = 0; }
