/*
 * The calibration's FCS control of each PHY (phyrf_cal_fcs.h).
 */
#include "phy/phyrf_cal_fcs.h"

namespace {

phyrf_fcs_ctl g_fcs[PHYRF_MAX_PHYS];
phyrf_fcs_flags g_flags[PHYRF_MAX_PHYS];
phyrf_fcs_req g_req[PHYRF_FCS_REQ_SLOTS];

}  // namespace

void phyrf_cal_InitFcsCtl(uint32_t phy_id)
{
    if (phy_id >= PHYRF_MAX_PHYS)
        return;
    phyrf_fcs_ctl &c = g_fcs[phy_id];
    phyrf_fcs_flags &f = g_flags[phy_id];
    c = phyrf_fcs_ctl{};
    f = phyrf_fcs_flags{};
    c.doCalFlag = &f.doCalFlag;
    c.doCalFlagCombIQ = &f.doCalFlagCombIQ;
    c.doCalFlagRxDCO = &f.doCalFlagRxDCO;
    c.doCalFlagPdc = &f.doCalFlagPdc;
    c.doCalFlagRxSpur = &f.doCalFlagRxSpur;
    c.doCalFlagPdet = &f.doCalFlagPdet;
    c.cur_context = PHYRF_CAL_CTX_IDLE;
    c.scan_flags = PHYRF_FCS_SCAN_NONE;
    c.startup_runs = PHYRF_FCS_STARTUP_RUNS;
    c.startup_limit = PHYRF_FCS_STARTUP_LIMIT;
    for (uint32_t k = 0; k < 3u; k++)
        g_req[3u * phy_id + k] = phyrf_fcs_req{};
}

phyrf_fcs_ctl *phyrf_cal_FcsCtl(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? &g_fcs[phy_id] : nullptr; }

phyrf_fcs_req *phyrf_cal_FcsRequest(uint32_t slot) { return slot < PHYRF_FCS_REQ_SLOTS ? &g_req[slot] : nullptr; }

uint32_t phyrf_cal_FcsRequestSlot(uint32_t phy_id, uint32_t tbl_idx, uint32_t ctx)
{
    return ctx == 2 ? 0u : 3u * phy_id + (tbl_idx & 1u);
}
