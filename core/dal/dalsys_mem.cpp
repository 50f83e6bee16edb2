/*
 * DALSYS memory objects on the Kora memory-region interface.
 *
 * A driver asks for a physical register range (or for any memory) with an
 * attribute word; DALSYS turns the attributes into cache type, permission
 * and flag, finds an existing static mapping of the range or creates a
 * Kora region for it, and hands back a memory object whose info record
 * holds the virtual address to use.  Destroying the object releases the
 * region; a copy shares the region and never releases it.
 *
 * Callers: driver Init and DeInit (TLMM, clock proxy), the DevCfg platform
 * version read, and anyone who needs cache maintenance.  Any thread.
 *
 * Locking rule: none.  Memory objects are not locked, their users
 * serialise; the "HWIO_POOL" and default-pool handles are written once,
 * and attaching twice gives the same pool, so a race is harmless.
 * Failures are returned with an error record in the DALSYS log; only a
 * failed object allocation is fatal (DALSYS_Malloc).
 */
#include "core/dal/dalsys_mem.h"

#include <atomic>
#include <cstring>

#include "core/dal/dalsys_log.h"

namespace {

kora_pool_t g_hwio_pool;
std::atomic<bool> g_hwio_attached;
kora_pool_t g_default_pool;
std::atomic<bool> g_default_attached;

void mem_log(uint32_t level, const char *fmt, const char *fn, uint32_t arg = 0)
{
    DALSYS_LogEvent(0, level, fmt, (uint32_t)(uintptr_t)fn, arg);
}

/* Two racing first attachments both get the same pool from Kora; the flag
 * publishes the handle. */
bool attach_pool(const char *name, kora_pool_t *pool, std::atomic<bool> *attached)
{
    if (attached->load(std::memory_order_acquire))
        return true;
    kora_pool_t p = 0;
    if (kora_physpool_attach(name, &p) != KORA_EOK)
        return false;
    *pool = p;
    attached->store(true, std::memory_order_release);
    return true;
}

/* The handle's object with the copy bit masked off; null for 0 and 1. */
DALSYSMemObj *mem_obj(DALSYSMemHandle handle)
{
    return (DALSYSMemObj *)((uintptr_t)handle & ~(uintptr_t)1);
}

bool phys_unspecified(const DALSYSMemInfoEx *info)
{
    return (uint32_t)info->PhysicalAddr == DALSYS_MEM_ADDR_NOT_SPECIFIED;
}

/*
 * Creates a region and reads back where it landed.  The stand-in's region
 * call takes neither the physical page nor the cache attribute: on the
 * target both go into the region attributes; here the region is fresh
 * memory whose physical address is its virtual address, which is what we
 * read back.
 */
int region_create(int type, kora_pool_t pool, uint32_t len, DALSYSMemInfoEx *info, uint32_t *region)
{
    kora_region_t r = 0;
    if (kora_mem_region_create(&r, len, pool, type) != KORA_EOK)
        return -1;
    uint32_t vaddr = 0, paddr = 0, size = 0;
    if (kora_mem_region_get_info(r, &vaddr, &paddr, &size) != KORA_EOK) {
        kora_mem_region_delete(r);
        return -1;
    }
    info->VirtualAddr = vaddr;
    if (type != KORA_REGION_VIRTUAL) {
        info->dwLen = size;
        info->PhysicalAddr = paddr;
    }
    *region = (uint32_t)r;
    return 0;
}

/*
 * Looks for a static mapping of the physical range: 0 found with these
 * attributes, 2 found with others, 1 none.  The stand-in maps register
 * windows and regions one to one and keeps no attributes it can report, so
 * a mapping is found where the virtual address equal to the physical one
 * translates back to it for the whole length.
 */
int find_mapping(uint32_t paddr, uint32_t len, uint32_t *vaddr)
{
    uint32_t pa = 0, size = 0;
    if (kora_mem_mapping_query(paddr, &pa, &size) != KORA_EOK)
        return 1;
    if (pa != paddr || size < len)
        return 1;
    *vaddr = paddr;
    return 0;
}

int alloc_default(const DALSYSMemReq *req, DALSYSMemInfoEx *info, uint32_t *region)
{
    if (!attach_pool("DEFAULT_PHYSPOOL", &g_default_pool, &g_default_attached) ||
        region_create(KORA_REGION_PHYSICAL, g_default_pool, req->info.dwLen, info, region) != 0) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Failed to create memory region- pMemReq:0x%x",
                "DALSYS_MemAllocKoraRegion", (uint32_t)(uintptr_t)req);
        return -1;
    }
    mem_log(DALSYS_LOGEVENT_INFO, "%s: Default memory region created", "DALSYS_MemAllocKoraRegion");
    return 0;
}

/* A virtual-only region with the physical range mapped into it. */
int alloc_mapped(const DALSYSMemReq *req, DALSYSMemInfoEx *info, uint32_t *region)
{
    uint32_t r = 0;
    if (region_create(KORA_REGION_VIRTUAL, g_hwio_pool, req->info.dwLen, info, &r) != 0)
        return -1;
    if (kora_mem_mapping_create(info->VirtualAddr, (uint32_t)req->info.PhysicalAddr, req->info.dwLen,
                                req->info.permission) != KORA_EOK) {
        kora_mem_region_delete((kora_region_t)r);
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Failed to map memory region- pMemReq:0x%x",
                "DALSYS_MemAllocKoraRegion", (uint32_t)(uintptr_t)req);
        return -1;
    }
    *region = r;
    mem_log(DALSYS_LOGEVENT_INFO, "%s: Unspecified memory region created", "DALSYS_MemAllocKoraRegion");
    return 0;
}

int alloc_physical(const DALSYSMemReq *req, DALSYSMemInfoEx *info, uint32_t *region)
{
    const char *fn = "DALSYS_MemAllocKoraRegion";
    if (req->info.permission > 7) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Unsupported permission: 0x%x", fn, req->info.permission);
        return -1;
    }
    uint32_t vaddr = 0;
    int found = find_mapping((uint32_t)req->info.PhysicalAddr, req->info.dwLen, &vaddr);
    if (found == 0) {
        *region = 0;
        info->VirtualAddr = vaddr;
        mem_log(DALSYS_LOGEVENT_INFO, "%s: Static memory region found", fn);
        return 0;
    }
    if (found == 2) {
        mem_log(DALSYS_LOGEVENT_WARNING, "%s: memory region found but attributes not match- pMemReq:0x%x",
                fn, (uint32_t)(uintptr_t)req);
        return alloc_mapped(req, info, region);
    }
    if (region_create(KORA_REGION_PHYSICAL, g_hwio_pool, req->info.dwLen, info, region) == 0) {
        mem_log(DALSYS_LOGEVENT_INFO, "%s: HWIO memory region created", fn);
        return 0;
    }
    return alloc_mapped(req, info, region);
}

}  // namespace

/* ---- attributes ------------------------------------------------------------ */

uint8_t DALSYS_MemAttrPermission(uint32_t attr)
{
    uint32_t rw = attr & (DALSYS_MEM_PROPS_PERM_R | DALSYS_MEM_PROPS_PERM_W);
    if (rw == (DALSYS_MEM_PROPS_PERM_R | DALSYS_MEM_PROPS_PERM_W))
        return KORA_MEM_READ | KORA_MEM_WRITE;
    if (rw == DALSYS_MEM_PROPS_PERM_W)
        return KORA_MEM_READ;
    return 0;
}

uint8_t DALSYS_MemAttrCacheType(uint32_t attr)
{
    if ((attr & DALSYS_MEM_PROPS_CACHE_SEL) == 0)
        return 0;
    if ((attr & DALSYS_MEM_PROPS_CACHE_WB) != 0)
        return 1;
    switch ((attr >> DALSYS_MEM_PROPS_CACHE_KIND_SHIFT) & 0x1F) {
    case 2:
        return 3;
    case 3:
    case 7:
        return 2;
    case 4:
        return 1;
    default: /* 0, 1, 5, 6 and 8 onwards */
        return 0;
    }
}

uint8_t DALSYS_MemAttrFlag(uint32_t attr)
{
    if ((attr & DALSYS_MEM_PROPS_FLAG_CLEAR) != 0)
        return 0;
    /* Cache kind 1 is uncached without the flag. */
    if ((attr & DALSYS_MEM_PROPS_CACHE_SEL) != 0 && (attr & DALSYS_MEM_PROPS_CACHE_WB) == 0 &&
        ((attr >> DALSYS_MEM_PROPS_CACHE_KIND_SHIFT) & 0x1F) == 1)
        return 0;
    return 1;
}

uint32_t DALSYS_MemKoraCacheAttr(uint8_t cache_type)
{
    static const uint32_t k_attr[4] = {4, 6, 7, 5};
    return cache_type < 4 ? k_attr[cache_type] : k_attr[0];
}

/* ---- Kora side ------------------------------------------------------------- */

DALResult DALSYS_MemAllocKoraRegion(const DALSYSMemReq *req, DALSYSMemInfoEx *info, uint32_t *region)
{
    const char *fn = "DALSYS_MemAllocKoraRegion";
    if (req->info.VirtualAddr != DALSYS_MEM_ADDR_NOT_SPECIFIED) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Cannot specify virtual address- pMemReq:0x%x", fn,
                (uint32_t)(uintptr_t)req);
        return DAL_ERROR;
    }
    if (!phys_unspecified(&req->info) && !attach_pool("HWIO_POOL", &g_hwio_pool, &g_hwio_attached)) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Cannot attach to HWIO pool", fn);
        return DAL_ERROR;
    }
    if (req->info.cacheType > 3) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Unsupported cache type: 0x%x", fn, req->info.cacheType);
        return DAL_ERROR;
    }
    *info = req->info;
    if (phys_unspecified(&req->info))
        return alloc_default(req, info, region) == 0 ? DAL_SUCCESS : DAL_ERROR;
    return alloc_physical(req, info, region) == 0 ? DAL_SUCCESS : DAL_ERROR;
}

void DALSYS_MemFreeKoraRegion(const DALSYSMemInfoEx *info, uint32_t region)
{
    if (region == 0)
        return;
    uint32_t vaddr = 0, paddr = 0, size = 0;
    if (kora_mem_region_get_info((kora_region_t)region, &vaddr, &paddr, &size) != KORA_EOK) {
        mem_log(DALSYS_LOGEVENT_WARNING, "%s: Unable to get memory attributes", "DALSYS_MemFreeKoraRegion");
        return;
    }
    kora_mem_region_delete((kora_region_t)region);
    /* A virtual-only region (no physical memory of its own) carried a
     * mapping of the requested range. */
    if (paddr == 0)
        kora_mem_mapping_delete(info->VirtualAddr, info->dwLen);
}

/* ---- objects --------------------------------------------------------------- */

DALResult DALSYS_MemRegionAlloc(uint32_t attr, uint32_t vaddr, uint32_t paddr, uint32_t len,
                                DALSYSMemHandle *handle, DALSYSMemObj *obj)
{
    if (handle == nullptr)
        return DAL_ERROR;
    DALSYSMemReq req = {};
    req.info.PhysicalAddr = paddr;
    req.info.VirtualAddr = vaddr;
    req.info.dwLen = len;
    req.info.cacheType = DALSYS_MemAttrCacheType(attr);
    req.info.permission = DALSYS_MemAttrPermission(attr);
    req.info.flag = DALSYS_MemAttrFlag(attr);
    req.describe_only = (attr & DALSYS_MEM_PROPS_DESCRIBE) != 0;

    *handle = nullptr;
    uint32_t flags = DALSYS_OBJ_TYPE_MEM;
    if (obj == nullptr) {
        void *mem = nullptr;
        DALSYS_Malloc(sizeof(DALSYSMemObj), &mem);
        obj = (DALSYSMemObj *)mem;
        flags |= DALSYS_OBJ_ALLOCATED;
    }
    memset(obj, 0, sizeof(*obj));
    obj->flags = flags;
    req.obj = obj;

    if (req.describe_only) {
        obj->region = 0;
        obj->info = req.info;
    } else if (DALSYS_MemAllocKoraRegion(&req, &obj->info, &obj->region) != DAL_SUCCESS) {
        obj->flags = 0;
        if ((flags & DALSYS_OBJ_ALLOCATED) != 0)
            DALSYS_Free(obj);
        return DAL_ERROR;
    }
    obj->self = obj;
    obj->flags |= attr & DALSYS_OBJ_ATTR_MASK;
    *handle = obj;
    return DAL_SUCCESS;
}

DALResult DALSYS_MemInfo(DALSYSMemHandle handle, DALSYSMemInfo *info)
{
    DALSYSMemObj *obj = mem_obj(handle);
    if (obj == nullptr || info == nullptr) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Failed- pMemInfo:0x%x", "DALSYS_MemInfo",
                (uint32_t)(uintptr_t)info);
        return DAL_ERROR;
    }
    info->VirtualAddr = obj->info.VirtualAddr;
    info->PhysicalAddr = (uint32_t)obj->info.PhysicalAddr;
    info->dwLen = obj->info.dwLen;
    info->dwMappedLen = obj->info.dwLen;
    info->dwProps = obj->flags & DALSYS_OBJ_ATTR_MASK;
    return DAL_SUCCESS;
}

DALResult DALSYS_MemInfoEx(DALSYSMemHandle handle, DALSYSMemInfoEx *info)
{
    DALSYSMemObj *obj = mem_obj(handle);
    if (obj == nullptr || info == nullptr) {
        mem_log(DALSYS_LOGEVENT_ERROR, "%s: Failed- pMemInfo:0x%x", "DALSYS_MemInfoEx",
                (uint32_t)(uintptr_t)info);
        return DAL_ERROR;
    }
    *info = obj->info;
    return DAL_SUCCESS;
}

DALResult DALSYS_DestroyMemObject(DALSYSMemHandle handle)
{
    DALSYSMemObj *obj = mem_obj(handle);
    if (obj == nullptr || (obj->flags & DALSYS_OBJ_TYPE_MASK) != DALSYS_OBJ_TYPE_MEM)
        return DAL_ERROR;
    if ((obj->flags & DALSYS_OBJ_COPY) == 0)
        DALSYS_MemFreeKoraRegion(&obj->info, obj->region);
    if ((obj->flags & DALSYS_OBJ_ALLOCATED) == 0)
        return DAL_ERROR; /* the caller's memory stays the caller's */
    memset(obj, 0, sizeof(*obj));
    DALSYS_Free(obj);
    return DAL_SUCCESS;
}

DALResult DALSYS_CopyObject(DALSYSObjHandle orig, DALSYSObjHandle *copy)
{
    DALSYSMemObj *src = mem_obj(orig);
    if (copy == nullptr)
        return DAL_ERROR;
    uint32_t type = src != nullptr ? src->flags & DALSYS_OBJ_TYPE_MASK : 0;
    if (type != DALSYS_OBJ_TYPE_MEM) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Unsupported object type 0x%x- hObjOrig:0x%x",
                        (uint32_t)(uintptr_t) "DALSYS_CopyObject", type, (uint32_t)(uintptr_t)orig);
        return DAL_ERROR;
    }
    void *mem = nullptr;
    DALSYS_Malloc(sizeof(DALSYSMemObj), &mem);
    DALSYSMemObj *dst = (DALSYSMemObj *)mem;
    memset(dst, 0, sizeof(*dst));
    dst->flags = DALSYS_OBJ_ALLOCATED | DALSYS_OBJ_COPY | DALSYS_OBJ_TYPE_MEM;
    dst->self = dst;
    dst->region = src->region;
    dst->info = src->info;
    *copy = (DALSYSObjHandle)((uintptr_t)dst | 1);
    return DAL_SUCCESS;
}

/* ---- cache and unsupported operations -------------------------------------- */

DALResult DALSYS_CacheCommand(uint32_t cmd, uint32_t vaddr, uint32_t len)
{
    if (len == 0) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR,
                        "line length cannot be empty in DALSYS_CacheCommand- VirtualAddr:0x%x", vaddr);
        return DAL_ERROR;
    }
    int op;
    switch (cmd) {
    case DALSYS_CACHE_CMD_CLEAN:
        op = KORA_CACHE_CLEAN;
        break;
    case DALSYS_CACHE_CMD_INVALIDATE:
        op = KORA_CACHE_INVALIDATE;
        break;
    case DALSYS_CACHE_CMD_FLUSH:
        op = KORA_CACHE_FLUSH;
        break;
    default:
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR,
                        "Unsupported cache command 0x%x in DALSYS_CacheCommand- VirtualAddr:0x%x", cmd, vaddr);
        return DAL_ERROR;
    }
    if (kora_mem_cache_clean(vaddr, len, op) != KORA_EOK) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR,
                        "kora_mem_cache_clean failed in DALSYS_CacheCommand- VirtualAddr:0x%x", vaddr);
        return DAL_ERROR;
    }
    return DAL_SUCCESS;
}

static DALResult mem_desc_unsupported(const char *fn)
{
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: unsupported", (uint32_t)(uintptr_t)fn);
    return DAL_ERROR;
}

DALResult DALSYS_MemDescAddBuf(void *desc, uint32_t index, uint32_t offset, uint32_t len)
{
    (void)desc, (void)index, (void)offset, (void)len;
    return mem_desc_unsupported("DALSYS_MemDescAddBuf");
}

DALResult DALSYS_MemDescPrepare(void *desc, uint32_t index)
{
    (void)desc, (void)index;
    return mem_desc_unsupported("DALSYS_MemDescPrepare");
}

DALResult DALSYS_MemDescValidate(void *desc, uint32_t index)
{
    (void)desc, (void)index;
    return mem_desc_unsupported("DALSYS_MemDescValidate");
}
