/*
 * DALSYS objects and heap: destruction by object type, and the allocation
 * every DALSYS object and driver context comes from.
 *
 * Any thread calls these.  DALSYS_Malloc never fails for its caller: a zero
 * size or an empty heap is an impossible state for the device framework and
 * stops the image, so no driver carries an out-of-memory path.
 *
 * This form destroys events and sync objects; the full device framework
 * adds memory objects, workloops and object copies.
 */
#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"

DALResult DALSYS_DestroyObject(DALSYSObjHandle obj)
{
    uint32_t *hdr = (uint32_t *)((uintptr_t)obj & ~(uintptr_t)1);
    if (hdr == nullptr)
        return DAL_SUCCESS;
    switch (*hdr & DALSYS_OBJ_TYPE_MASK) {
    case DALSYS_OBJ_TYPE_EVENT:
        return DALSYS_DestroyEventObject((DALSYSEventObj *)hdr);
    case DALSYS_OBJ_TYPE_SYNC:
        return DALSYS_DestroySyncObject((DALSYSSyncObj *)hdr);
    default:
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
