/*
 * Address-cache eviction for the WAL address search table.
 *
 * An eviction goes to the MAC's eviction registers, after which the MAC
 * reads the address's entry again from the table.  The reorder engine's
 * cache command for an entry has its own entry file
 * (whal_reo_ast_cmd_call.cpp).
 */
#include "whal/whal_ast.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "whal/whal_dev.h"

/* Evicts the address from the MAC's cache: its bytes into the eviction
 * words, the high one with the go bit. */
void whal_ast_cache_flush(whal_dev *whal, const uint8_t mac[6])
{
    if (mac == nullptr || whal == nullptr || whal->regs == 0)
        return;
    const uint32_t base = (uint32_t)whal->regs;
    const uint32_t lo = mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24;
    const uint32_t hi = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    hwio_write(base + MAC_AST_EVICT_LO_OFF, lo);
    hwio_write(base + MAC_AST_EVICT_HI_OFF, hi | MAC_AST_EVICT_GO);
}
