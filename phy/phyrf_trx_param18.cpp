/*
 * Transceiver parameter 18 as the beacon's transmit parameters ask for it
 * (see phyrf_trx.h): no transceiver table is consulted yet, so the preset
 * byte comes back unchanged (a factor of 1).  It sits in a file of its own
 * so that a test can link its own ahead of the PHY/RF layer's library.
 */
#include "phy/phyrf_trx.h"

uint32_t phyrf_GetTrxParam18(phyrf_phy_ctx *phy, uint8_t *io, uint32_t no_rate, uint32_t rate)
{
    (void)phy, (void)no_rate, (void)rate;
    return io != nullptr ? *io : 0;
}
