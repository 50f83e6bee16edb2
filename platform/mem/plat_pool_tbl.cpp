/*
 * The platform's pool table (see plat_pool_tbl.h).
 *
 * Filled by the pool manager during start-up, read and given blocks on
 * the host command thread afterwards; one writer at a time, so no lock.
 */
#include "platform/mem/plat_pool_tbl.h"
#include "platform/mem/plat_pool_tbl_testing.h"

#include <cstring>

namespace {

plat_pool_tbl_entry g_tbl[PLAT_POOL_TBL_ENTRIES];
uint32_t g_used;

}  // namespace

uint32_t plat_pool_tbl_add(pool_mgr_pool *pool)
{
    if (pool == nullptr || g_used >= PLAT_POOL_TBL_ENTRIES)
        return PLAT_POOL_TBL_ENTRIES;
    g_tbl[g_used] = plat_pool_tbl_entry{pool, {nullptr, nullptr}};
    return g_used++;
}

plat_pool_tbl_entry *plat_pool_tbl_get(uint32_t idx) { return idx < PLAT_POOL_TBL_ENTRIES ? &g_tbl[idx] : nullptr; }

void plat_pool_tbl_forget(void)
{
    memset(g_tbl, 0, sizeof(g_tbl));
    g_used = 0;
}
