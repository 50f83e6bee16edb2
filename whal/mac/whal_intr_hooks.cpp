/*
 * The hooks of the WAL's MAC interrupt DSR that reach past the collectors
 * (see whal_intr.h): the UMAC block handler, the sub-block handler of
 * top-level bits 8 and 14, and the HWSCH recovery hook of block 10.  None
 * of the blocks behind them is served yet: the UMAC status only reaches
 * the WHAL, a sub-block raises no WAL interrupt bit, and no HWSCH recovery
 * runs.  They sit in a file of their own so that a test can link its own
 * ahead of the WHAL's library.
 */
#include "whal/whal_intr.h"

void whal_umac_intr_handler(uint32_t sel, uint32_t bits) { (void)sel, (void)bits; }

uint32_t whal_intr_sub_block_handler(uint32_t mac, uint32_t top_bit)
{
    (void)mac, (void)top_bit;
    return 0;
}

void whal_intr_recovery_hook(uint32_t mac, uint32_t arg) { (void)mac, (void)arg; }
