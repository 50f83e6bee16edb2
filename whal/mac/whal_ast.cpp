/*
 * Address-cache eviction and reorder-engine cache commands for the WAL
 * address search table.
 *
 * These forms record each request; the eviction register sequence and the
 * reorder-engine command ring come with the MAC's cache control.
 */
#include "whal/whal_ast.h"
#include "whal/whal_ast_testing.h"

#include <cstring>

namespace {
whal_ast_cmd_rec g_rec;
}

/* Records the address to evict; the cache control registers follow. */
void whal_ast_cache_flush(whal_dev *whal, const uint8_t mac[6])
{
    (void)whal;
    g_rec.flushes++;
    memcpy(g_rec.last_flush_mac, mac, 6);
}

/* Records the command; the reorder-engine command ring follows. */
void whal_reo_ast_cache_cmd(uint16_t index, uint32_t op)
{
    g_rec.reo_cmds++;
    g_rec.last_reo_index = index;
    g_rec.last_reo_op = op;
}

const whal_ast_cmd_rec *whal_ast_cmd_last(void)
{
    return &g_rec;
}

void whal_ast_cmd_reset(void)
{
    memset(&g_rec, 0, sizeof(g_rec));
}
