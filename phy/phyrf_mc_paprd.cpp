/*
 * The multi-chain PAPRD module: its records and the parameter block the
 * baseband reads (command 0x900 carries the block's address).  Run by the
 * PHY/RF start-up; the block holds no parameters of a PHY here.
 */
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_modules.h"

namespace {

uint32_t g_bb_params[16];

}  // namespace

void phyrf_mc_PaprdInit(void) { hcaCmdAddrSet(HCA_ADDR_MC_PAPRD_PARAMS, g_bb_params); }

void phyrf_mc_PaprdSendBbParams(phyrf_phy_ctx *phy)
{
    (void)phy;
    (void)hcaBbCmd_phy_900();
}
