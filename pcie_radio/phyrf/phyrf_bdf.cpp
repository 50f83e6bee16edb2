/*
 * The board-data side of the PHY attach (see phyrf_bdf.h).
 */
#include "pcie_radio/phyrf/phyrf_bdf.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_log.h"

phyrf_bdf_state phyrf_bdf;

namespace {

void note(uint32_t op)
{
    if (phyrf_bdf.ops < PHYRF_BDF_JOURNAL)
        phyrf_bdf.journal[phyrf_bdf.ops] = op;
    phyrf_bdf.ops++;
}

}  // namespace

uint32_t phyrf_bdf_SarLimitActive(void) { return phyrf_bdf.sar_active; }

int32_t phyrf_bdf_BdfCheckSum(void)
{
    note(PHYRF_BDF_CHECKSUM);
    if (phyrf_bdf.crc_bad == 0)
        return 0;
    PCIE_LOG(0, 5, "error in BDF CRC sum");
    return -1;
}

phyrf_phy_ctx *phyrf_init_GetHandle(uint32_t phy_id) { return phyrf_GetPhyCtx(phy_id); }

void ftmIf_BdfBdfInit(void) { note(PHYRF_BDF_INIT); }
uint32_t ftmIf_BdfGetFakeBdf(void)
{
    note(PHYRF_BDF_FAKE);
    return 0;
}
uint32_t ftmIf_BdfGetFemLnaMode(void)
{
    note(PHYRF_BDF_FEM_LNA);
    return phyrf_bdf.fem_lna;
}
int32_t ftmIf_BdfGetNFMaxCCAPwr(void)
{
    note(PHYRF_BDF_NF_MAX_CCA);
    return phyrf_bdf.nf_max_cca;
}
uint32_t ftmIf_BdfGetCalInfo(void)
{
    note(PHYRF_BDF_CAL_INFO);
    return 0;
}
void ftmIf_BdfCmd_11ACC(void) { note(PHYRF_BDF_11ACC); }
void ftmIf_BdfCmd_11A7B(void) { note(PHYRF_BDF_11A7B); }
void ftmIf_BdfCmd_11A92(void) { note(PHYRF_BDF_11A92); }
void ftmIf_BdfCmdSel_11A4A(void) { note(PHYRF_BDF_11A4A); }

void phyrf_bdf_reset(void) { memset(&phyrf_bdf, 0, sizeof(phyrf_bdf)); }
