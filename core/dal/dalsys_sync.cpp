/*
 * DALSYS sync objects and thread helpers.
 *
 * The device framework, the init events (one per event object), workloops
 * and drivers lock through these.  Any thread may enter; the holder may
 * enter again and must leave as often.  The boosting kinds raise their
 * holder to kora priority 75 for the whole nested hold, so a low-priority
 * holder cannot stall more urgent threads waiting for the lock.
 *
 * Locking rule: the boost word is changed only by the holder, inside the
 * lock.  A null handle or an unknown attribute on enter or leave is an
 * impossible state and stops the image through the DALSYS log.
 *
 * DAL priorities run opposite to kora priorities: kora = 255 - DAL.
 */
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/err/err.h"

namespace {

DALSYSSyncObj *sync_obj(DALSYSSyncHandle h)
{
    return (DALSYSSyncObj *)((uintptr_t)h & ~(uintptr_t)1);
}

uint32_t sync_attr(const DALSYSSyncObj *s) { return s->flags & DALSYS_OBJ_ATTR_MASK; }

bool attr_plain(uint32_t attr)
{
    return attr == DALSYS_SYNC_ATTR_RESOURCE || attr == DALSYS_SYNC_ATTR_RESOURCE_INTR;
}

bool attr_boost(uint32_t attr)
{
    return attr == DALSYS_SYNC_ATTR_BOOST || attr == DALSYS_SYNC_ATTR_BOOST_INTR;
}

[[noreturn]] void sync_fatal(const char *fmt, const char *op, uint32_t arg)
{
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_FATAL_ERROR, fmt, (uint32_t)(uintptr_t)op, arg);
    ERR_FATAL("DALSYS sync object fatal", op, arg, 0); /* the log stops; this is its backstop */
}

/* Caller holds the lock. */
void boost_enter(DALSYSSyncObj *s)
{
    kora_thread_t me = kora_thread_get_id();
    int prio = kora_thread_get_priority(me);
    if ((s->boost & 0xFFFFu) == 0 && prio > DALSYS_SYNC_BOOST_PRIORITY) {
        s->boost = (s->boost & 0xFFFF0000u) | (uint32_t)prio;
        kora_thread_set_priority(me, DALSYS_SYNC_BOOST_PRIORITY);
    }
    s->boost += 0x10000u;
}

/* Caller holds the lock. */
void boost_leave(DALSYSSyncObj *s)
{
    s->boost -= 0x10000u;
    if ((s->boost >> 16) != 0)
        return;
    uint32_t saved = s->boost & 0xFFFFu;
    if (saved != 0)
        kora_thread_set_priority(kora_thread_get_id(), (int32_t)saved);
    s->boost = 0;
}

/* The checks of enter and leave: fatal on a null handle or bad attribute. */
DALSYSSyncObj *sync_checked(DALSYSSyncHandle sync, const char *op)
{
    DALSYSSyncObj *s = sync_obj(sync);
    if (s == nullptr)
        sync_fatal("%s: NULL handle", op, 0);
    uint32_t attr = sync_attr(s);
    if (!attr_plain(attr) && !attr_boost(attr))
        sync_fatal("%s: invalid attribute 0x%x", op, attr);
    return s;
}

}  // namespace

DALResult DALSYS_SyncCreate(uint32_t attr, DALSYSSyncHandle *sync, DALSYSSyncObj *obj)
{
    if (sync == nullptr)
        return DAL_ERROR;
    *sync = nullptr;
    uint32_t alloc_flag = 0;
    if (obj == nullptr) {
        void *mem = nullptr;
        DALSYS_Malloc(sizeof(DALSYSSyncObj), &mem);
        obj = (DALSYSSyncObj *)mem;
        alloc_flag = DALSYS_OBJ_ALLOCATED;
    }
    memset(obj, 0, sizeof *obj);
    obj->flags = DALSYS_OBJ_TYPE_SYNC | (attr & DALSYS_OBJ_ATTR_MASK) | alloc_flag;
    if (!attr_plain(attr) && !attr_boost(attr)) {
        if (alloc_flag)
            DALSYS_Free(obj);
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Unsupported attribute 0x%x",
                        (uint32_t)(uintptr_t)"DALSYS_SyncCreate", attr);
        return DAL_ERROR;
    }
    obj->self = obj;
    kora_rmutex_init(&obj->mutex);
    *sync = obj;
    return DAL_SUCCESS;
}

void DALSYS_SyncEnter(DALSYSSyncHandle sync)
{
    DALSYSSyncObj *s = sync_checked(sync, "DALSYS_SyncEnter");
    kora_rmutex_lock(&s->mutex);
    if (attr_boost(sync_attr(s)))
        boost_enter(s);
}

DALResult DALSYS_SyncTryEnter(DALSYSSyncHandle sync)
{
    const char *op = "DALSYS_SyncTryEnter";
    DALSYSSyncObj *s = sync_obj(sync);
    if (s == nullptr) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: NULL handle", (uint32_t)(uintptr_t)op);
        return DAL_ERROR;
    }
    uint32_t attr = sync_attr(s);
    if (!attr_plain(attr) && !attr_boost(attr)) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: invalid attribute 0x%x",
                        (uint32_t)(uintptr_t)op, attr);
        return DAL_ERROR;
    }
    if (kora_rmutex_try_lock(&s->mutex) != KORA_EOK)
        return DALSYS_SYNC_BUSY;
    if (attr_boost(attr))
        boost_enter(s);
    return DAL_SUCCESS;
}

void DALSYS_SyncLeave(DALSYSSyncHandle sync)
{
    DALSYSSyncObj *s = sync_checked(sync, "DALSYS_SyncLeave");
    if (attr_boost(sync_attr(s)))
        boost_leave(s);
    kora_rmutex_unlock(&s->mutex);
}

DALResult DALSYS_DestroySyncObject(DALSYSSyncObj *obj)
{
    if (obj == nullptr || (obj->flags & DALSYS_OBJ_TYPE_MASK) != DALSYS_OBJ_TYPE_SYNC) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Invalid object Id- pSyncObj:0x%x",
                        (uint32_t)(uintptr_t)"DALSYS_DestroySyncObject", (uint32_t)(uintptr_t)obj);
        return DAL_ERROR;
    }
    uint32_t attr = sync_attr(obj);
    if (attr_plain(attr) || attr_boost(attr))
        kora_mutex_destroy(&obj->mutex);
    else
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Unsupported attribute 0x%x",
                        (uint32_t)(uintptr_t)"DALSYS_DestroySyncObject", attr);
    if (obj->flags & DALSYS_OBJ_ALLOCATED) {
        obj->flags = 0;
        DALSYS_Free(obj);
    } else {
        obj->flags = DALSYS_OBJ_DESTROYED;
    }
    return DAL_SUCCESS;
}

uint32_t DALSYS_SetThreadPriority(uint32_t dal_priority)
{
    kora_thread_t me = kora_thread_get_id();
    int prev = kora_thread_get_priority(me);
    if (dal_priority >= 2 && dal_priority <= 255)
        kora_thread_set_priority(me, (int32_t)(255 - dal_priority));
    return (uint32_t)(255 - prev) & 0xFFu;
}

void DALSYS_BusyWait(uint32_t us)
{
    const uint64_t DALSYS_TICKS_PER_US = 24;
    uint64_t start = kora_timer_get_ticks();
    uint64_t span = (uint64_t)us * DALSYS_TICKS_PER_US;
    /* Under the virtual clock a spin would never end: let the clock move. */
    while (kora_timer_get_ticks() - start < span)
        kora_busywait_us(1);
}
