/*
 * Core mutexes: a small lock object with a table of operations, and the
 * core services' global lock.
 *
 * A CoreMutex is either the shared null mutex (every operation does
 * nothing; callers that ask for it run without locking) or a real one
 * backed by a Kora recursive mutex.  The ULog buffers lock through it.
 * Objects and their implementations come from the device framework's
 * allocator, never from the heap directly.  Any thread may use a mutex;
 * a real one is recursive, so its holder may lock again and must unlock as
 * often.  Running out of memory for a mutex is fatal: callers carry no
 * failure path.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Types of CoreMutex_Create: 1 is the null mutex, any other a real one. */
enum {
    CORE_MUTEX_TYPE_MUTEX = 0,
    CORE_MUTEX_TYPE_NULL = 1,
    CORE_MUTEX_TYPE_INTLOCK = 2, /* interrupt-safe; a recursive mutex here as well */
};

typedef int (*CoreMutexOp)(void *impl);

/* Slots in this order: lock, try-lock, unlock, destroy. */
struct CoreMutexVtable {
    CoreMutexOp lock;
    CoreMutexOp try_lock; /* 0 taken (or nested by the holder), -1 held by another thread */
    CoreMutexOp unlock;
    CoreMutexOp destroy;
};
static_assert(sizeof(CoreMutexVtable) == 16, "operation table is four slots");

struct CoreMutex {
    void *impl;                 /* the Kora recursive mutex; null for the null mutex */
    const CoreMutexVtable *ops;
    uint8_t attr;               /* as given at creation */
};
static_assert(offsetof(CoreMutex, impl) == 0, "core mutex layout");
static_assert(offsetof(CoreMutex, ops) == 4, "core mutex layout");
static_assert(offsetof(CoreMutex, attr) == 8, "core mutex layout");
static_assert(sizeof(CoreMutex) == 12, "core mutex layout");

extern CoreMutex CoreMutex_Null;
extern const CoreMutexVtable CoreMutex_NullVtable;
extern const CoreMutexVtable CoreMutex_RecursiveVtable;
/* While 1, CoreMutex_TryLock succeeds without locking. */
extern volatile uint32_t CoreMutex_LockingDisabled;

CoreMutex *CoreMutex_Create(uint32_t type, uint8_t attr);
/* Nothing for null or the null mutex; otherwise frees the lock and the object. */
void CoreMutex_Destroy(CoreMutex *m);
int CoreMutex_TryLock(CoreMutex *m);
inline int CoreMutex_Lock(CoreMutex *m) { return m->ops->lock(m->impl); }
inline int CoreMutex_Unlock(CoreMutex *m) { return m->ops->unlock(m->impl); }
void CoreMutex_DisableLocking(void);
void CoreMutex_EnableLocking(void);

/* The recursive implementation: a new initialised Kora recursive mutex. */
void *CoreMutexImpl_Create(void);

/* The device framework's allocator: null on failure. */
void *Core_Malloc(uint32_t size);
void Core_Free(void *block);

/* The global lock; core_global_lock_init (init group 0) creates it once,
 * and a lock before that creates it first. */
void core_global_lock_init(void);
void core_global_lock(void);
void core_global_unlock(void);
