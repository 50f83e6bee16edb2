/*
 * Address-cache eviction and reorder-engine cache commands for the WAL
 * address search table.
 *
 * An eviction goes to the MAC's eviction registers, after which the MAC
 * reads the address's entry again from the table.  A reorder-engine
 * cache command is only counted and its index and operation kept: it
 * reaches no command ring and the MAC never sees it.  Both are counted
 * for dumps.
 */
#include "whal/whal_ast.h"
#include "whal/whal_ast_testing.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "whal/whal_dev.h"

namespace {
whal_ast_cmd_rec g_rec;
}

/* Evicts the address from the MAC's cache: its bytes into the eviction
 * words, the high one with the go bit. */
void whal_ast_cache_flush(whal_dev *whal, const uint8_t mac[6])
{
    if (mac == nullptr)
        return;
    g_rec.flushes++;
    memcpy(g_rec.last_flush_mac, mac, 6);
    if (whal == nullptr || whal->regs == 0)
        return;
    const uint32_t base = (uint32_t)whal->regs;
    const uint32_t lo = mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24;
    const uint32_t hi = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    hwio_write(base + MAC_AST_EVICT_LO_OFF, lo);
    hwio_write(base + MAC_AST_EVICT_HI_OFF, hi | MAC_AST_EVICT_GO);
}

/* Counts the command and keeps its index and operation; nothing is sent
 * to the MAC. */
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
