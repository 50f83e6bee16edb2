/*
 * The LPI chain-limit optimisation of the per-packet chain mask.
 */
#include "phy/tpc/phyrf_tpc_lpi.h"

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"

#define LPI_LOG_MODULE 3u
#define LPI_LOG_LEVEL 4u

namespace {

phyrf_lpi_config g_lpi;

uint32_t chains_of(uint32_t m)
{
    uint32_t n = 0;
    for (m &= 0xFFu; m != 0; m &= m - 1)
        n++;
    return n;
}

/* The transceiver's LPI chain mask of a rate: one chain of the mask. */
uint32_t trx_lpi_mask(uint32_t mask)
{
    if (g_lpi.trxLpiMask != 0)
        return g_lpi.trxLpiMask;
    return mask & (~mask + 1u);
}

}  // namespace

phyrf_lpi_config *phyrf_lpi_config_get(void) { return &g_lpi; }

void phyrf_lpi_reset(void) { g_lpi = phyrf_lpi_config{}; }

uint32_t phyrf_bdf_LpiChainLimitOpt(uint32_t lpi, phyrf_phy_ctx *phy, uint32_t rateCode, uint32_t rcFlags)
{
    const uint32_t mask = rcFlags & 0xFFu;
    const bool dbg = (g_lpi.debug & PHYRF_LPI_DEBUG_BIT) != 0;
    const bool txbf = (rcFlags & PHYRF_LPI_RC_TXBF) != 0;
    const uint32_t nss = 1 + wal_rc_nss(rateCode);
    if (lpi != 0) {
        if (phyrf_reset_LpiChainLimit(phy) == 0) {
            const uint16_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
            if (mhz < 5925 || mhz > 7125) {
                WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "LPI_CHAINLIMIT_OPTIMIZATION - %d", 0u);
                return mask;
            }
        }
        if (g_phyrf_power_type6G != 0 && g_phyrf_power_type6G != 2)
            return mask;
        if (g_lpi.debugOverride != 0)
            WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT] [POL_DIV]: Overridden with debug values");
    }
    if (nss > 1)
        return mask;
    if (lpi != 0 && g_lpi.polDiv != 0) {
        if (dbg)
            WLAN_LOG(LPI_LOG_MODULE,
                     LPI_LOG_LEVEL,
                     "[LPI_CM_LIMIT] [POL_DIV]: isPolDiv:%d, TxCM:%d, NTx:%d NSS:%d",
                     (uint32_t)g_lpi.polDiv,
                     mask,
                     (uint32_t)g_lpi.polDivNTx,
                     nss);
        if (!txbf || g_lpi.polDivNTx > 1) {
            if (dbg)
                WLAN_LOG(LPI_LOG_MODULE,
                         LPI_LOG_LEVEL,
                         "[LPI_CM_LIMIT] [POL_DIV]: NTx3 Mode Final LPI CM:%d ",
                         (uint32_t)g_lpi.polDivMask);
            return g_lpi.polDivMask;
        }
        if (dbg)
            WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT] [POL_DIV]: TxBF TRUE Final LPI CM:%d ", mask);
        return mask;
    }
    if (lpi == 0 && g_lpi.featureOn == 0)
        return mask;
    if (dbg)
        WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT] : isPolDiv:%d, NSS:%d", (uint32_t)g_lpi.polDiv, nss);
    if (txbf) {
        if (dbg)
            WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT]: txBF TRUE Final LPI CM:%d ", mask);
        return mask;
    }
    const uint32_t n = chains_of(mask);
    if (n <= 1) {
        if (dbg && n == 1)
            WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT]: TxBF FALSE Final LPI CM:%d NSS %d", mask, nss);
        return mask;
    }
    const uint32_t m = trx_lpi_mask(mask);
    if (dbg)
        WLAN_LOG(LPI_LOG_MODULE, LPI_LOG_LEVEL, "[LPI_CM_LIMIT]: TxBF FALSE Final LPI=%d CM:%d", m, mask);
    return m;
}
