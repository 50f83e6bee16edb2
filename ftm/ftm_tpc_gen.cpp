/*
 * The least forms of the transmit power calibration's data generation and
 * one-point entries (see ftm_tpc_gen.h): the generation records the
 * full-point calibration done and reports it; the one-point calibration
 * answers nothing.
 */
#include "ftm/ftm_tpc_gen.h"

#include "ftm/ftm_tpc_cal.h"
#include "ftm/tcmd.h"
#include "phy/phyrf_rxcal.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define TPC_CAL_KIND_FPC 0u

void tpcCal_genCalData(void)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::Completed");
    if (tpcCal_loop()->nonLinear == 0) {
        phyrf_bdf_SetCalDone((phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle, TPC_CAL_KIND_FPC);
        tpcCal_flags()->fpcRunning = 0;
    }
    tpcCal_sendCalData();
}

void tpcOnepointCal_start(void *area)
{
    (void)area;
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpcOnepointCal:: not served");
    tpcCal_flags()->opcRunning = 0;
}

void tpcOnepointCal_measPower(void *area) { (void)area; }
