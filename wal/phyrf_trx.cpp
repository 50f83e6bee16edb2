/*
 * Transceiver commands.  No transceiver object exists before the PHY/RF
 * component layer, so every command answers 0 (no capability, no flag);
 * the component layer completes them.
 */
#include "wal/phyrf_trx.h"

uint32_t hcaTrxCmdSel_11764(uint32_t kind)
{
    (void)kind;
    return 0;
}

uint32_t hcaTrxCmdSel_117xx(uint32_t kind)
{
    (void)kind;
    return 0;
}

uint32_t hcaTrxCmdSel_196xx(uint32_t kind)
{
    (void)kind;
    return 0;
}

/* No transceiver reports a status before its command set exists: 0. */
uint32_t phyrf_trx_status_query(phyrf_phy_ctx *phy)
{
    (void)phy;
    return 0;
}
