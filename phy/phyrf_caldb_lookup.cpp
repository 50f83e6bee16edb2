/*
 * The cal DB as the calibration state machines ask it (see phyrf_caldb.h):
 * the final case of a calibration on the current channel, a chain's ADC,
 * DAC, combined-calibration and RX DC offset entries, and the
 * fast-channel-switch validity.  The cal DB keeps no per-channel record
 * yet, so every calibration measures (final case 1) and no fast channel
 * switch keeps the validity.  They sit in a file of their own so that a test can link its
 * own ahead of the PHY/RF layer's library.
 */
#include "phy/phyrf_caldb.h"

uint32_t phyrf_caldb_GetFinalCase(phyrf_phy_ctx *phy, uint32_t rx_mask, uint32_t *result, uint32_t cal_type)
{
    (void)phy, (void)rx_mask, (void)cal_type;
    if (result != nullptr)
        *result = 1;
    return 1;
}

uint16_t *getTablePtrAdc(phyrf_phy_ctx *phy, uint32_t chain)
{
    (void)phy;
    return phyrf_caldb_adc_entry(chain);
}

uint8_t *getTablePtrDac(phyrf_phy_ctx *phy, uint32_t chain)
{
    (void)phy;
    return phyrf_caldb_dac_entry(chain);
}

void phyrf_caldb_GetCombTablePtrs(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx, phyrf_caldb_comb_ptrs *out)
{
    (void)phy;
    if (out == nullptr)
        return;
    *out = phyrf_caldb_comb_entries(chain, tbl_idx);
}

uint16_t *getTablePtrRxdco(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx)
{
    (void)phy;
    return phyrf_caldb_rxdco_entry(chain, tbl_idx);
}

void ValidateRxdcoCurChSwForFCS(phyrf_phy_ctx *phy, uint32_t rx_mask, uint8_t valid)
{
    (void)phy, (void)rx_mask, (void)valid;
}
