/*
 * DALSYS objects and heap: destruction by object type, and the allocation
 * every DALSYS object and driver context comes from.
 *
 * Any thread calls these.  DALSYS_Malloc never fails for its caller: a zero
 * size or an empty heap is an impossible state for the device framework and
 * stops the image, so no driver carries an out-of-memory path.
 *
 * Every object starts with the same two words (flags, self pointer); the
 * type in the low four flag bits picks the destroy routine.  A handle with
 * the low bit set is a copy handle: only memory objects are copied, so a
 * copy handle of an event is left alone.
 */
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/dal/dalsys_mem.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"

DALResult DALSYS_DestroyObject(DALSYSObjHandle obj)
{
    uint32_t *hdr = (uint32_t *)((uintptr_t)obj & ~(uintptr_t)1);
    bool copy_handle = ((uintptr_t)obj & 1) != 0;
    if (hdr == nullptr)
        return DAL_SUCCESS;
    uint32_t type = *hdr & DALSYS_OBJ_TYPE_MASK;
    switch (type) {
    case DALSYS_OBJ_TYPE_EVENT:
        if (copy_handle)
            return DAL_SUCCESS;
        return DALSYS_DestroyEventObject((DALSYSEventObj *)hdr);
    case DALSYS_OBJ_TYPE_SYNC:
        return DALSYS_DestroySyncObject((DALSYSSyncObj *)hdr);
    case DALSYS_OBJ_TYPE_MEM:
        return DALSYS_DestroyMemObject(obj);
    case DALSYS_OBJ_TYPE_WORKLOOP:
        return DALSYS_DestroyWorkLoopObject((DALSYSWorkLoopObj *)hdr);
    default:
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Unsupported object type 0x%x- hObj:0x%x",
                        (uint32_t)(uintptr_t) "DALSYS_DestroyObject", type, (uint32_t)(uintptr_t)obj);
        return DAL_ERROR;
    }
}

DALResult DALSYS_Malloc(uint32_t size, void **mem)
{
    if (size == 0)
        ERR_FATAL("%s: DALSYS_Malloc: size cannot be zero", "DALSYS_Malloc", 0, 0);
    void *p = fw_malloc(size);
    if (p == nullptr)
        ERR_FATAL("%s: OUT OF MEMORY", "DALSYS_Malloc", size, 0);
    *mem = p;
    return DAL_SUCCESS;
}

DALResult DALSYS_Free(void *mem)
{
    fw_free(mem);
    return DAL_SUCCESS;
}
