/*
 * The AFC 6 GHz power state (phyrf_afc.h).  The AFC response is kept as
 * the two values of the current channel that the power set-up reads; no
 * AFC request or expiry is handled here.
 */
#include "phy/phyrf/phyrf_afc.h"

uint8_t g_phyrf_power_type6G;
uint8_t g_lpi_enabled = 1, g_sp_enabled, g_vlp_enabled;
uint16_t g_prev_Home_phyrf_power_type6G;
uint32_t g_afc_timer, g_regdb_timer, g_total_timer;

namespace {

int16_t g_eirp = PHYRF_AFC_EIRP_NONE;
int16_t g_psd = PHYRF_AFC_PSD_NONE;

}  // namespace

int16_t phyrf_afc_TpcWmiEirp(void) { return g_eirp; }

int16_t phyrf_afc_GetCenterPsd(void) { return g_psd; }

void phyrf_afc_SetResponse(int16_t eirp, int16_t psd)
{
    g_eirp = eirp;
    g_psd = psd;
}
