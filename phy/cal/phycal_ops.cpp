/*
 * The calibration operations of the 2.4 GHz operation switch: the noise
 * floor, RxDCO, TI-ADC and combined calibrations and the table dump by
 * switch code, the peak detector, the WiFi radar set-up and variance and
 * the RFA register pair write, and the TPC forcing, read-back, dumps and
 * per-packet log select.
 */
#include "phy/phycal.h"
#include "phy/phycal_tpcdbg.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_glut.h"
#include "phy/phydev_tpc.h"
#include "phy/phyhds_rfa.h"
#include "phy/phypaprd.h"

void phycal_tiadc_forget(void);
void phycal_rxdco_forget(void);

uint32_t phyCalOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    uint8_t *p1 = (uint8_t *)a1, *p2 = (uint8_t *)a2;
    switch (code) {
    case 3: phyTIAdcCal(in, p1); return 1;
    case 14: return phySetTPC_ravelx(in, p1);
    case 123: return phyPDCCal_ravelx(in, p1, p2);
    case 13: return phyTpcTempUpdate_ravelx(in, p1);
    case 98: phyGLUTReadWrite_ravelx(in, p1); return 1;
    case 11: phyTpcLutProgram_ravelx(in, p1, 1); return 1;
    case 12: phyTpcLutProgram_ravelx(in, p1, 0); return 1;
    case 96:
        if (p1 != nullptr && in != nullptr)
            phyOLPCTempComp_ravelx(phyInBase(in),
                                   (const uint8_t *)(uintptr_t)phyRd32(p1),
                                   (const uint8_t *)(uintptr_t)phyRd32(p1 + 4),
                                   p1[8]);
        return 1;
    case 36:
        if (in != nullptr)
            phyDumpCalLuts_ravelx(in, p1);
        return 1;
    case 125: phyForcedGainMode_ravelx(in, p1); return 1;
    case 10: phyGetPdetPdadcPacket_ravelx(in, p1, p2); return 1;
    case 97: phyOverrideReleasePdetAttn_ravelx(in, p1); return 1;
    case 35: DumpTpcLuts(in, p1); return 1;
    case 34: return phyTPCDumpRegisters(in);
    case 9: phyTPCPktlogPerPktLogging_ravelx(in, p1); return 1;
    case 69: phyNFCalLogStatus(in); return 1;
    case 70: phyNFCalSetCtrlBits(in, p1); return 1;
    case 71: phyNFCalRegAccess(in, p1, p2); return 1;
    case 72: phyNFCalReadResult(in, p1, p2); return 1;
    case 121: phyRfaWriteRegPair_ravelx(in, p1); return 1;
    case 122: return pkdet_cal_cmd_ravelx(in, p1, p2);
    case 124: return phyCombinedCal_ravelx(in, p1, p2);
    case 155: return in != nullptr ? phyRfaWiFiRadar_ravelx(in, p1, (double *)a2) : 0u;
    case 158: return phyRxDCOCal_ravelx(in, p1, p2);
    default: return 1;
    }
}

uint32_t phyNoiseFloorCal(phyInput *in, void *a1, void *a2) { return phyNFCal(in, (uint8_t *)a1, (uint8_t *)a2); }

void phycal_forget(void)
{
    phycal_tiadc_forget();
    phycal_rxdco_forget();
    phy_glut_forget();
    phy_tpc_forget();
    phy_paprd_forget();
    calSavedParams[0] = calSavedParam();
}
