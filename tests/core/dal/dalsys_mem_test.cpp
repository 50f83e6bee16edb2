/*
 * DALSYS memory objects: attributes to permission, cache type and flag;
 * HWIO, default and static regions through the Kora stand-in; copies,
 * caller-provided objects and destruction; the cache command and the
 * unsupported calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/dal/dalsys_mem.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t ANY = DALSYS_MEM_ADDR_NOT_SPECIFIED;

DALSYSMemObj *obj_of(DALSYSMemHandle h) { return (DALSYSMemObj *)((uintptr_t)h & ~(uintptr_t)1); }

bool region_alive(uint32_t region)
{
    uint32_t v, p, s;
    return kora_mem_region_get_info((kora_region_t)region, &v, &p, &s) == KORA_EOK;
}

/* True when the newest log record has this format text and first word. */
bool last_log_is(uint32_t level, const char *fmt, const char *fn)
{
    const DALSYSLogRecord &r = g_dalsys_log[(g_dalsys_log_count.load() - 1) % DALSYS_LOG_RECORDS];
    return r.level == level && r.format != nullptr && strcmp(r.format, fmt) == 0 &&
           strcmp((const char *)(uintptr_t)r.args[0], fn) == 0;
}

TEST(DalsysMem, AttributesGivePermissionCacheAndFlag)
{
    const struct {
        uint32_t attr;
        uint8_t perm, cache, flag;
    } cases[] = {
        {0x80C80, 3, 0, 1}, /* bit 19, bit 8 clear, kind 8 */
        {0x00000, 0, 0, 1},
        {0x00C00, 3, 0, 1},
        {0x00800, 1, 0, 1},
        {0x00400, 0, 0, 1},
        {0x00200, 0, 0, 0},
        {0x00020, 0, 0, 1}, /* kind without bit 19 */
        {0x80100, 0, 1, 1},
        {0x801F0, 0, 1, 1}, /* bit 8 wins over the kind */
        {0x80000, 0, 0, 1},
        {0x80010, 0, 0, 0}, /* kind 1: uncached, flag 0 */
        {0x80020, 0, 3, 1},
        {0x80030, 0, 2, 1},
        {0x80040, 0, 1, 1},
        {0x80050, 0, 0, 1},
        {0x80060, 0, 0, 1},
        {0x80070, 0, 2, 1},
        {0x800F0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attr);
        EXPECT_EQ(DALSYS_MemAttrPermission(c.attr), c.perm);
        EXPECT_EQ(DALSYS_MemAttrCacheType(c.attr), c.cache);
        EXPECT_EQ(DALSYS_MemAttrFlag(c.attr), c.flag);
    }
    const uint32_t kora_attr[4] = {4, 6, 7, 5};
    for (uint8_t t = 0; t < 4; t++)
        EXPECT_EQ(DALSYS_MemKoraCacheAttr(t), kora_attr[t]);
}

TEST(DalsysMem, RegisterRangeWithoutMappingGetsAnHwioRegion)
{
    DALSYSMemHandle h = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0x80C80, ANY, 0x01FC8000, 4096, &h, nullptr), DAL_SUCCESS);
    DALSYSMemObj *o = obj_of(h);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags, 0x80000003u | 0x80C80u);
    EXPECT_EQ(o->self, o);
    ASSERT_NE(o->region, 0u);

    uint32_t v = 0, p = 0, s = 0;
    ASSERT_EQ(kora_mem_region_get_info((kora_region_t)o->region, &v, &p, &s), KORA_EOK);
    EXPECT_NE(p, 0u) << "type 1: backed by physical memory";
    EXPECT_EQ(o->info.VirtualAddr, v);
    EXPECT_EQ(o->info.PhysicalAddr, p);
    EXPECT_EQ(o->info.dwLen, 4096u);
    EXPECT_EQ(o->info.permission, 3u);
    EXPECT_EQ(o->info.cacheType, 0u);
    EXPECT_EQ(o->info.flag, 1u);
    volatile uint32_t *word = (volatile uint32_t *)(uintptr_t)v;
    *word = 0x5A5A;
    EXPECT_EQ(*word, 0x5A5Au);

    DALSYSMemInfo mi = {};
    ASSERT_EQ(DALSYS_MemInfo(h, &mi), DAL_SUCCESS);
    EXPECT_EQ(mi.VirtualAddr, v);
    EXPECT_EQ(mi.PhysicalAddr, p);
    EXPECT_EQ(mi.dwLen, 4096u);
    EXPECT_EQ(mi.dwMappedLen, 4096u);
    EXPECT_EQ(mi.dwProps, 0x80C80u);

    uint32_t region = o->region;
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_SUCCESS);
    EXPECT_FALSE(region_alive(region));
}

TEST(DalsysMem, VirtualAddressCannotBeChosen)
{
    for (uint32_t vaddr : {0u, 0x1000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(vaddr);
        DALSYSMemHandle h = (DALSYSMemHandle)0x1234;
        EXPECT_EQ(DALSYS_MemRegionAlloc(0x80C80, vaddr, 0x01FC8000, 4096, &h, nullptr), DAL_ERROR);
        EXPECT_EQ(h, nullptr);
        EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: Cannot specify virtual address- pMemReq:0x%x",
                                "DALSYS_MemAllocKoraRegion"));
    }
    /* A caller's object comes back with its flags cleared. */
    DALSYSMemObj mine;
    memset(&mine, 0xA5, sizeof(mine));
    DALSYSMemHandle h = nullptr;
    EXPECT_EQ(DALSYS_MemRegionAlloc(0, 0, ANY, 64, &h, &mine), DAL_ERROR);
    EXPECT_EQ(mine.flags, 0u);
    EXPECT_EQ(h, nullptr);
}

TEST(DalsysMem, AnyMemoryComesFromTheDefaultPool)
{
    DALSYSMemHandle h = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0x80100 | 0xC00, ANY, ANY, 100, &h, nullptr), DAL_SUCCESS);
    DALSYSMemInfoEx ex = {};
    ASSERT_EQ(DALSYS_MemInfoEx(h, &ex), DAL_SUCCESS);
    EXPECT_EQ(memcmp(&ex, &obj_of(h)->info, sizeof(ex)), 0);
    EXPECT_NE(ex.VirtualAddr, 0u);
    EXPECT_EQ(ex.dwLen, 4096u) << "the region's length, whole pages";
    EXPECT_EQ(ex.cacheType, 1u);
    EXPECT_EQ(ex.permission, 3u);
    memset((void *)(uintptr_t)ex.VirtualAddr, 0x77, 100);

    /* The same range asked for again is found as a static mapping. */
    DALSYSMemHandle again = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0x80C80, ANY, (uint32_t)ex.PhysicalAddr, 64, &again, nullptr),
              DAL_SUCCESS);
    EXPECT_EQ(obj_of(again)->region, 0u) << "no region of its own";
    EXPECT_EQ(obj_of(again)->info.VirtualAddr, (uint32_t)ex.PhysicalAddr);
    EXPECT_EQ(*(const uint8_t *)(uintptr_t)obj_of(again)->info.VirtualAddr, 0x77);
    EXPECT_EQ(DALSYS_DestroyObject(again), DAL_SUCCESS);

    uint32_t region = obj_of(h)->region;
    EXPECT_TRUE(region_alive(region));
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_SUCCESS);
    EXPECT_FALSE(region_alive(region));
}

TEST(DalsysMem, DescribeOnlyKeepsTheRequest)
{
    DALSYSMemHandle h = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0x400C00 | 0x80020, 0x4000, 0x9000, 0x100, &h, nullptr), DAL_SUCCESS);
    DALSYSMemObj *o = obj_of(h);
    EXPECT_EQ(o->region, 0u);
    EXPECT_EQ(o->info.PhysicalAddr, 0x9000u);
    EXPECT_EQ(o->info.VirtualAddr, 0x4000u);
    EXPECT_EQ(o->info.dwLen, 0x100u);
    EXPECT_EQ(o->info.cacheType, 3u);
    EXPECT_EQ(o->info.permission, 3u);
    EXPECT_EQ(o->flags, 0x80000003u | ((0x400C00u | 0x80020u) & 0xFFFF0u));
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_SUCCESS);
}

TEST(DalsysMem, CopySharesTheRegionAndLeavesItOnDestroy)
{
    DALSYSMemHandle h = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0xC00, ANY, ANY, 4096, &h, nullptr), DAL_SUCCESS);
    DALSYSObjHandle copy = nullptr;
    ASSERT_EQ(DALSYS_CopyObject(h, &copy), DAL_SUCCESS);
    EXPECT_EQ((uintptr_t)copy & 1, 1u) << "a copy handle";
    DALSYSMemObj *c = obj_of(copy);
    EXPECT_NE(c, obj_of(h));
    EXPECT_EQ(c->flags, 0xC0000003u);
    EXPECT_EQ(c->region, obj_of(h)->region);
    EXPECT_EQ(memcmp(&c->info, &obj_of(h)->info, sizeof(c->info)), 0);

    DALSYSMemInfo mi = {};
    ASSERT_EQ(DALSYS_MemInfo(copy, &mi), DAL_SUCCESS);
    EXPECT_EQ(mi.VirtualAddr, obj_of(h)->info.VirtualAddr);

    uint32_t region = obj_of(h)->region;
    EXPECT_EQ(DALSYS_DestroyObject(copy), DAL_SUCCESS);
    EXPECT_TRUE(region_alive(region)) << "the copy never owns the region";
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_SUCCESS);
    EXPECT_FALSE(region_alive(region));
}

TEST(DalsysMem, OnlyMemoryObjectsAreCopied)
{
    DALSYSSyncHandle s = nullptr;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &s, nullptr), DAL_SUCCESS);
    DALSYSObjHandle copy = (DALSYSObjHandle)0x55;
    EXPECT_EQ(DALSYS_CopyObject(s, &copy), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: Unsupported object type 0x%x- hObjOrig:0x%x",
                            "DALSYS_CopyObject"));
    EXPECT_EQ(DALSYS_DestroyObject(s), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_CopyObject(nullptr, &copy), DAL_ERROR);
}

TEST(DalsysMem, CallerObjectReleasesItsRegionButReportsFailure)
{
    DALSYSMemObj mine;
    DALSYSMemHandle h = nullptr;
    ASSERT_EQ(DALSYS_MemRegionAlloc(0xC00, ANY, ANY, 64, &h, &mine), DAL_SUCCESS);
    EXPECT_EQ(h, &mine);
    EXPECT_EQ(mine.flags, 3u | 0xC00u);
    uint32_t region = mine.region;
    ASSERT_TRUE(region_alive(region));
    EXPECT_EQ(DALSYS_DestroyObject(h), DAL_ERROR);
    EXPECT_FALSE(region_alive(region));
}

TEST(DalsysMem, DestroyDispatchAndBadHandles)
{
    EXPECT_EQ(DALSYS_DestroyObject(nullptr), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_DestroyObject((DALSYSObjHandle)1), DAL_SUCCESS);
    uint32_t fake[2] = {0x80000007u, 0};
    EXPECT_EQ(DALSYS_DestroyObject(fake), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: Unsupported object type 0x%x- hObj:0x%x",
                            "DALSYS_DestroyObject"));
    EXPECT_EQ(DALSYS_DestroyMemObject(nullptr), DAL_ERROR);
    uint32_t sync_like[2] = {DALSYS_OBJ_TYPE_SYNC, 0};
    EXPECT_EQ(DALSYS_DestroyMemObject(sync_like), DAL_ERROR);

    DALSYSMemInfo mi;
    DALSYSMemInfoEx ex;
    EXPECT_EQ(DALSYS_MemInfo(nullptr, &mi), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: Failed- pMemInfo:0x%x", "DALSYS_MemInfo"));
    EXPECT_EQ(DALSYS_MemInfoEx((DALSYSMemHandle)1, &ex), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: Failed- pMemInfo:0x%x", "DALSYS_MemInfoEx"));
}

TEST(DalsysMem, CacheCommandsMapToKoraOperations)
{
    const struct {
        uint32_t cmd;
        int op;
    } cases[] = {{1, KORA_CACHE_CLEAN}, {2, KORA_CACHE_INVALIDATE}, {3, KORA_CACHE_FLUSH}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        ASSERT_EQ(DALSYS_CacheCommand(c.cmd, 0x12340 + c.cmd, 64), DAL_SUCCESS);
        auto log = kora_sim::cache_log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().addr, 0x12340u + c.cmd);
        EXPECT_EQ(log.back().size, 64u);
        EXPECT_EQ(log.back().op, c.op);
    }
    size_t n = kora_sim::cache_log().size();
    EXPECT_EQ(DALSYS_CacheCommand(1, 0x1000, 0), DAL_ERROR);
    EXPECT_EQ(DALSYS_CacheCommand(0, 0x1000, 32), DAL_ERROR);
    EXPECT_EQ(DALSYS_CacheCommand(4, 0x1000, 32), DAL_ERROR);
    EXPECT_EQ(kora_sim::cache_log().size(), n) << "refused commands reach no cache";
}

TEST(DalsysMem, MemoryDescriptorsAreUnsupported)
{
    EXPECT_EQ(DALSYS_MemDescAddBuf(nullptr, 0, 0, 0), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: unsupported", "DALSYS_MemDescAddBuf"));
    EXPECT_EQ(DALSYS_MemDescPrepare(nullptr, 0), DAL_ERROR);
    EXPECT_EQ(DALSYS_MemDescValidate(nullptr, 0), DAL_ERROR);
    EXPECT_TRUE(last_log_is(DALSYS_LOGEVENT_ERROR, "%s: unsupported", "DALSYS_MemDescValidate"));
}

TEST(DalsysMem, PlatformVersionIsReadThroughAnHwioRegion)
{
    uint16_t saved = devcfg_platform_version;
    devcfg_platform_version = 0x1234;
    EXPECT_EQ(devcfg_read_platform_version(), 0);
    /* The stand-in's page is fresh memory: version 0. */
    EXPECT_EQ(devcfg_platform_version, 0u);
    EXPECT_EQ(devcfg_platform_version_hi, 0u);
    devcfg_platform_version = saved;
}

}  // namespace
