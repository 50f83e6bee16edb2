/*
 * DALSYS memory objects: register ranges and memory that drivers reach
 * through the Kora memory-region interface, and the data-cache command.
 *
 * Drivers create a memory object at their Init (TLMM, the clock proxy, the
 * DevCfg platform-version read), use its virtual address, and destroy it at
 * DeInit.  Any thread; memory objects are not locked, their users
 * serialise.
 */
#pragma once

#include <cstdint>

#include "core/dal/dalsys.h"

typedef void *DALSYSMemHandle;

/* An address argument that leaves the choice to DALSYS. */
#define DALSYS_MEM_ADDR_NOT_SPECIFIED 0xFFFFFFFFu

/* Attribute bits of DALSYS_MemRegionAlloc. */
#define DALSYS_MEM_PROPS_CACHE_KIND_SHIFT 4 /* bits 4-8: cache kind */
#define DALSYS_MEM_PROPS_CACHE_WB 0x100u    /* with bit 19: write-back */
#define DALSYS_MEM_PROPS_FLAG_CLEAR 0x200u  /* flag byte 0 */
#define DALSYS_MEM_PROPS_PERM_R 0x400u
#define DALSYS_MEM_PROPS_PERM_W 0x800u
#define DALSYS_MEM_PROPS_CACHE_SEL 0x80000u  /* bit 19: cache kind applies */
#define DALSYS_MEM_PROPS_DESCRIBE 0x400000u  /* describes an existing mapping */

/* Commands of DALSYS_CacheCommand. */
#define DALSYS_CACHE_CMD_CLEAN 1
#define DALSYS_CACHE_CMD_INVALIDATE 2
#define DALSYS_CACHE_CMD_FLUSH 3

/* Returned whole by DALSYS_MemInfoEx. */
struct DALSYSMemInfoEx {
    uint64_t PhysicalAddr;
    uint32_t VirtualAddr;
    uint32_t dwLen;
    uint8_t cacheType; /* 0-3 */
    uint8_t permission;
    uint8_t flag;
    uint8_t reserved;
    uint32_t reserved2;
};
static_assert(sizeof(DALSYSMemInfoEx) == 24, "memory info record");

struct DALSYSMemInfo {
    uint32_t VirtualAddr;
    uint32_t PhysicalAddr;
    uint32_t dwLen;
    uint32_t dwMappedLen;
    uint32_t dwProps;
};
static_assert(sizeof(DALSYSMemInfo) == 20, "memory info");

struct DALSYSMemObj {
    uint32_t flags; /* type 3, attribute bits 4-19, copy, DALSYS-allocated */
    DALSYSMemObj *self;
    uint32_t region; /* Kora region handle, 0 when none was created */
    uint32_t reserved;
    DALSYSMemInfoEx info;
};
static_assert(sizeof(DALSYSMemObj) == 40, "memory object layout");

/* What DALSYS_MemRegionAlloc asks of the Kora side. */
struct DALSYSMemReq {
    DALSYSMemInfoEx info; /* physical, requested virtual, length, cache, permission, flag */
    DALSYSMemObj *obj;
    uint32_t describe_only;
};
static_assert(sizeof(DALSYSMemReq) == 32, "memory request layout");

/* attr: the bits above; vaddr must be DALSYS_MEM_ADDR_NOT_SPECIFIED; paddr
 * DALSYS_MEM_ADDR_NOT_SPECIFIED for any memory.  obj null: DALSYS
 * allocates the object. */
DALResult DALSYS_MemRegionAlloc(uint32_t attr, uint32_t vaddr, uint32_t paddr, uint32_t len,
                                DALSYSMemHandle *handle, DALSYSMemObj *obj);
DALResult DALSYS_MemInfo(DALSYSMemHandle handle, DALSYSMemInfo *info);
DALResult DALSYS_MemInfoEx(DALSYSMemHandle handle, DALSYSMemInfoEx *info);
DALResult DALSYS_MemAllocKoraRegion(const DALSYSMemReq *req, DALSYSMemInfoEx *info,
                                    uint32_t *region);
void DALSYS_MemFreeKoraRegion(const DALSYSMemInfoEx *info, uint32_t region);
/* The memory part of DALSYS_DestroyObject. */
DALResult DALSYS_DestroyMemObject(DALSYSMemHandle handle);
DALResult DALSYS_CopyObject(DALSYSObjHandle orig, DALSYSObjHandle *copy);
DALResult DALSYS_CacheCommand(uint32_t cmd, uint32_t vaddr, uint32_t len);

/* Memory descriptors are not supported: -1. */
DALResult DALSYS_MemDescAddBuf(void *desc, uint32_t index, uint32_t offset, uint32_t len);
DALResult DALSYS_MemDescPrepare(void *desc, uint32_t index);
DALResult DALSYS_MemDescValidate(void *desc, uint32_t index);

/* Request fields from attributes, and the Kora cache attribute of a cache
 * type (0 -> 4, 1 -> 6, 2 -> 7, 3 -> 5). */
uint8_t DALSYS_MemAttrPermission(uint32_t attr);
uint8_t DALSYS_MemAttrCacheType(uint32_t attr);
uint8_t DALSYS_MemAttrFlag(uint32_t attr);
uint32_t DALSYS_MemKoraCacheAttr(uint8_t cache_type);
