/*
 * The rows of the PHY debug command table, grouped by the file that holds
 * their handlers.
 */
#include "phy/dbg/phyrf_debug_table.h"

#include "phy/dbg/phyrf_debug_cal.h"
#include "phy/dbg/phyrf_debug_cmds.h"
#include "phy/dbg/phyrf_debug_feature.h"
#include "phy/dbg/phyrf_debug_misc.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/dbg/phyrf_debug_wifiradar.h"
#include "phy/phyrf_hds_engine.h"

namespace {

const phyrf_debug_cmd_row k_rows[] = {
    /* The settings-sequence editor (phy/hds). */
    {121, phyrf_hds_debug_editor},

    /* The dispatcher's own settings and dumps (phyrf_debug.cpp). */
    {0, phyrf_dbgcmd_Stub},
    {2, phyrf_dbgcmd_Stub},
    {3, phyrf_dbgcmd_Stub},
    {4, phyrf_dbgcmd_Stub},
    {5, phyrf_dbgcmd_Stub},
    {6, phyrf_dbgcmd_BdfDump},
    {7, phyrf_dbgcmd_AniOverride},
    {8, phyrf_dbgcmd_ResetOverrideWord},
    {9, phyrf_dbgcmd_ResetOverrideByte},
    {10, phyrf_dbgcmd_ResetGainTable},
    {13, phyrf_dbgcmd_XtalPpm},
    {14, phyrf_dbgcmd_Thermal},
    {15, phyrf_dbgcmd_LdoCalOtp},
    {16, phyrf_dbgcmd_AniLimits},
    {17, phyrf_dbgcmd_AniErrThreshold},
    {18, phyrf_dbgcmd_PaprdMm},
    {19, phyrf_dbgcmd_ForcedRxGain},
    {20, phyrf_dbgcmd_AddrVal},
    {21, phyrf_dbgcmd_DebugWord},
    {27, phyrf_dbgcmd_PhyDbgDisable},
    {28, phyrf_dbgcmd_PhyDbgReconfigure},
    {29, phyrf_dbgcmd_DssEnable},
    {31, phyrf_dbgcmd_DssCfoThreshold},
    {32, phyrf_dbgcmd_DssCfoEnable},
    {33, phyrf_dbgcmd_PbsModeByte},
    {34, phyrf_dbgcmd_None},
    {36, phyrf_dbgcmd_ForcedSynth},
    {38, phyrf_dbgcmd_None},
    {41, phyrf_dbgcmd_PbsMode},
    {42, phyrf_dbgcmd_DebugMasks},
    {43, phyrf_dbgcmd_None},
    {44, phyrf_dbgcmd_BtClock},
    {45, phyrf_dbgcmd_ChainMaskOverride},
    {46, phyrf_dbgcmd_PcssCommand},
    {47, phyrf_dbgcmd_SpectralEnable},
    {48, phyrf_dbgcmd_GreenTx},
    {49, phyrf_dbgcmd_ImpsBmps},
    {50, phyrf_dbgcmd_DfsEnable},
    {51, phyrf_dbgcmd_TpcRegDump},
    {52, phyrf_dbgcmd_TpcGlutDump},
    {53, phyrf_dbgcmd_IpcHandler},
    {54, phyrf_dbgcmd_CcaThreshold},
    {55, phyrf_dbgcmd_TpcPowerOverride},
    {56, phyrf_dbgcmd_ClpcSwitch},
    {57, phyrf_dbgcmd_CalMask},
    {58, phyrf_dbgcmd_ColdBootCal},
    {61, phyrf_dbgcmd_DpdEnable},
    {65, phyrf_dbgcmd_GlobalDebugWord},
    {66, phyrf_dbgcmd_FtmOverrides},
    {68, phyrf_dbgcmd_ChanChangeBreakdown},
    {73, phyrf_dbgcmd_PerPktChainMask},
    {79, phyrf_dbgcmd_PaprdTimerOverride},
    {80, phyrf_dbgcmd_OpModeOverride},
    {82, phyrf_dbgcmd_AfcGraceTime},
    {86, phyrf_dbgcmd_TempOverride},
    {88, phyrf_dbgcmd_ForceTxPower},
    {92, phyrf_dbgcmd_None},
    {96, phyrf_dbgcmd_RxEvmDebugMask},
    {98, phyrf_dbgcmd_HdsCrash},
    {100, phyrf_dbgcmd_None},
    {104, phyrf_dbgcmd_FtmTsDebug},
    {107, phyrf_dbgcmd_RxEvmEnable},
    {108, phyrf_dbgcmd_PaprdSettings},
    {109, phyrf_dbgcmd_CustTxPower},
    {110, phyrf_dbgcmd_Rfat},
    {112, phyrf_dbgcmd_Verbose},
    {113, phyrf_dbgcmd_AgileVerbose},
    {114, phyrf_dbgcmd_RxState},
    {115, phyrf_dbgcmd_RxDeaf},
    {116, phyrf_dbgcmd_DpdBackoff},
    {117, phyrf_dbgcmd_PhyDbgMode},
    {125, phyrf_dbgcmd_EepromCompression},
    {127, phyrf_dbgcmd_None},
    {128, phyrf_dbgcmd_SkipCalDbRestore},
    {135, phyrf_dbgcmd_None},

    /* Calibration, noise-floor and transmit-power commands. */
    {1, phyrf_debug_CmdDump},
    {11, phyrf_debug_CmdNfCalAction},
    {12, phyrf_debug_CmdAniParams},
    {26, phyrf_debug_CmdSignalLevel},
    {35, phyrf_debug_CmdNfReadTest},
    {60, phyrf_debug_CmdCtlDisable},
    {67, phyrf_debug_MMHostCmdTPCDebug},
    {69, phyrf_debug_MMHostCmdCalStats},
    {95, phyrf_debug_CmdTempRecal},
    {133, phyrf_debug_CmdTpcWmiSim},

    /* Statistics reports and the PRDD dump. */
    {24, phyrf_debug_PrddCmd},

    /* Feature tests and debug commands. */
    {62, phyrf_debug_DebugCmdPhyOnOffSeq},
    {89, phyrf_debug_AfcDebugCmd},
    {93, phyrf_debug_OverrideSwProfile},
    {103, phyrf_debug_MMHostCmdEnableDisableFcs},
    {122, phyrf_debug_RxtdEvtLogOp},
    {134, phyrf_debug_DumpAoa},
    {138, phyrf_debug_Rtt11azCmd},

    /* Board, PAPRD, polarisation and notice commands. */
    {22, phyrf_dbgcmd_Versions},
    {23, phyrf_dbgcmd_PcssStart},
    {59, phyrf_dbgcmd_BoardCalDetails},
    {63, phyrf_dbgcmd_BoardIdToOtp},
    {70, phyrf_dbgcmd_StartEndFreq},
    {71, phyrf_dbgcmd_BdfFeatureFlags},
    {77, phyrf_dbgcmd_PolDiversity},
    {78, phyrf_dbgcmd_PaprdTrigger},
    {87, phyrf_dbgcmd_CoexSemCrash},
    {91, phyrf_dbgcmd_RegDbQuery},
    {111, phyrf_dbgcmd_ForcedRxGainMode},
    {119, phyrf_dbgcmd_SetTgtR2pTable},

    /* The WiFi-radar calibration (phyrf_debug_wifiradar.cpp). */
    {131, phyrf_debug_WifiRadarCmd},
};

}  // namespace

phyrf_debug_cmd_fn phyrf_debug_cmd_handler(uint32_t sub)
{
    if (sub > PHYRF_DEBUG_SUB_MAX)
        return nullptr;
    for (const phyrf_debug_cmd_row &r : k_rows)
        if (r.sub == sub)
            return r.fn;
    return nullptr;
}
