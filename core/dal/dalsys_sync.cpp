/*
 * DALSYS sync objects: recursive locks for drivers and core services.
 *
 * The device framework, the init events (one per event object) and drivers
 * lock through these.  Any thread may enter; the holder may enter again and
 * must leave as often.  The boosting kinds raise their holder to kora
 * priority 75 for the whole nested hold, so a low-priority holder cannot
 * stall more urgent threads waiting for the lock.
 *
 * Locking rule: the boost word is changed only by the holder, inside the
 * lock.  A null handle or an unknown attribute on enter or leave is an
 * impossible state and stops the image.
 */
#include <cstring>

#include "core/dal/dalsys.h"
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
        return DAL_ERROR;
    }
    obj->self = obj;
    kora_rmutex_init(&obj->mutex);
    *sync = obj;
    return DAL_SUCCESS;
}

void DALSYS_SyncEnter(DALSYSSyncHandle sync)
{
    DALSYSSyncObj *s = sync_obj(sync);
    if (s == nullptr)
        ERR_FATAL("%s: NULL handle", "DALSYS_SyncEnter", 0, 0);
    uint32_t attr = sync_attr(s);
    if (!attr_plain(attr) && !attr_boost(attr))
        ERR_FATAL("%s: invalid attribute 0x%x", "DALSYS_SyncEnter", attr, 0);
    kora_rmutex_lock(&s->mutex);
    if (attr_boost(attr))
        boost_enter(s);
}

void DALSYS_SyncLeave(DALSYSSyncHandle sync)
{
    DALSYSSyncObj *s = sync_obj(sync);
    if (s == nullptr)
        ERR_FATAL("%s: NULL handle", "DALSYS_SyncLeave", 0, 0);
    uint32_t attr = sync_attr(s);
    if (!attr_plain(attr) && !attr_boost(attr))
        ERR_FATAL("%s: invalid attribute 0x%x", "DALSYS_SyncLeave", attr, 0);
    if (attr_boost(attr))
        boost_leave(s);
    kora_rmutex_unlock(&s->mutex);
}

DALResult DALSYS_DestroySyncObject(DALSYSSyncObj *obj)
{
    if (obj == nullptr || (obj->flags & DALSYS_OBJ_TYPE_MASK) != DALSYS_OBJ_TYPE_SYNC)
        return DAL_ERROR;
    kora_mutex_destroy(&obj->mutex);
    if (obj->flags & DALSYS_OBJ_ALLOCATED) {
        obj->flags = 0;
        DALSYS_Free(obj);
    } else {
        obj->flags = DALSYS_OBJ_DESTROYED;
    }
    return DAL_SUCCESS;
}
