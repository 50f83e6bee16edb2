/*
 * The handlers of the PHY debug dispatcher's own settings and dumps: each
 * takes the whole argument list (n words, a[0] the sub-command), checks
 * the count and the PHY id, and writes the debug record or the debug
 * settings (phy/phyrf_debug.h, phy/phyrf_reset.h).
 */
#pragma once

#include <cstdint>

void phyrf_dbgcmd_Stub(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_None(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_BdfDump(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AniOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ResetOverrideWord(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ResetOverrideByte(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_XtalPpm(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_Thermal(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_LdoCalOtp(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AniLimits(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AniErrThreshold(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PaprdMm(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ForcedRxGain(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AddrVal(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DebugWord(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PhyDbgDisable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PhyDbgReconfigure(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DssEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DssCfoThreshold(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DssCfoEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PbsModeByte(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ForcedSynth(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PbsMode(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DebugMasks(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_BtClock(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ChainMaskOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_GreenTx(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ImpsBmps(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DfsEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_TpcRegDump(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_TpcGlutDump(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_IpcHandler(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_CcaThreshold(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_TpcPowerOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ClpcSwitch(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_CalMask(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ColdBootCal(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DpdEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_GlobalDebugWord(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_FtmOverrides(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ChanChangeBreakdown(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PerPktChainMask(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PaprdTimerOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_OpModeOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AfcGraceTime(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_TempOverride(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ForceTxPower(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_RxEvmDebugMask(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_HdsCrash(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_FtmTsDebug(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PaprdSettings(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_CustTxPower(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_Rfat(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_Verbose(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_AgileVerbose(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_RxState(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_RxDeaf(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_DpdBackoff(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PhyDbgMode(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_EepromCompression(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_SkipCalDbRestore(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_PcssCommand(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_SpectralEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_RxEvmEnable(uint32_t n, const uint32_t *a);
void phyrf_dbgcmd_ResetGainTable(uint32_t n, const uint32_t *a);
