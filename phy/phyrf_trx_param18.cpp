/*
 * Transceiver parameter 18 as the beacon's transmit parameters ask for it
 * (see phyrf_trx.h): kind 18 of the transceiver's two-byte selector, which
 * fills the preset byte where the transceiver has a factor for the rate.
 * It sits in a file of its own so that a test can link its own ahead of
 * the PHY/RF layer's library.
 */
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_trx.h"

uint32_t phyrf_GetTrxParam18(phyrf_phy_ctx *phy, uint8_t *io, uint32_t no_rate, uint32_t rate)
{
    (void)phy;
    if (io == nullptr)
        return 0;
    constexpr uint32_t k_kind18 = 18;
    (void)hcaTrxCmdSel_19622(hcaPtrWord(io), no_rate != 0 ? 0u : rate, k_kind18);
    return *io;
}
