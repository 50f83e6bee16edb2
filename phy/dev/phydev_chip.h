/*
 * The 2.4 GHz chip functions the operation switch reaches (phydev_ops.cpp),
 * each in the file of its concern.  All run on band 2 only: the switch
 * decides the band before it calls them.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* ---- reset, channel switch, INI programming (phydev_reset.cpp) ---------- */
uint32_t phyReset_ravelx(phyInput *in, const uint8_t *resetInput);
void phyChannelSwitch_ravelx(phyInput *in);
void phyProgINI_ravelx(phyInput *in);
void logPhyInput(const phyInput *in);
void phyWarmReset_ravelx(phyInput *in);
uint32_t phyRetention(uint32_t phyId, const uint8_t *request);
void phyPhyrfCfgTsIncrement(uint32_t phyBase, uint32_t phy_mode);
void phyConfigBBStaticCsr_ravelx(phyInput *in);
void phyLoadIniSscan_ravelx(phyInput *in);
/* The 11b detection correlation thresholds by the number of receive chains. */
void phySetRx11bDetCorrThr(phyInput *in);
/* The register INI step of an operation code (110-114, 116, 135, 136). */
void phyIniStep(uint32_t code, phyInput *in, const uint8_t *a1);

/* ---- INI commit and register operations (phydev_ini.cpp) ------------------ */
/* One register operation of codes 37-95 (phydev_ini.cpp's table). */
uint32_t phyRegOp(uint32_t code, phyInput *in, uint8_t *a1, uint8_t *a2);
bool phyRegOpCode(uint32_t code);

/* ---- chain mask, crossbar, primary channel (phydev_chainmask.cpp) --------- */
void phySetChainMask_ravelx(phyInput *in, const uint8_t *cfg);
void phySetXbar_ravelx(phyInput *in, uint8_t *out);
void phySetChainMaskField(phyInput *in, const uint8_t *a1);
void phySetHomeChanFlag(phyInput *in);
void phySetDynPriChn_ravelx(phyInput *in);
uint8_t phyPri20Position(uint32_t bwCode, uint32_t fPri20, uint32_t fCenter, uint32_t fOther);

/* ---- chip functions completed with their own concerns -------------------- */
/* M3 (phydev_m3.cpp): the status record's byte 0 is 1 while the M3 runs. */
uint32_t phyM3Status(phyInput *in, uint8_t *status);
/* API id 228's voltage-regulator and miscellaneous words (ending with the
 * board temperature's log) and the PHY's M3 DFS INI tables. */
void phySetMiscVRConfig(phyInput *in);
void phyM3LoadDfsIni(phyInput *in);
/* The M3's index of a PHY: 0 for PHY 0, 2 for PHY 1, -1 otherwise. */
int32_t phyM3PhyIndex(uint32_t phyId);
uint32_t phyM3Op(uint32_t code, phyInput *in, void *a1, void *a2);
/* PCSS operations and the PHY-off check (phydev_pcss.cpp). */
uint32_t phyPcssOp(uint32_t code, phyInput *in, void *a1, void *a2);
/* Receive-path configuration (phydev_rxcfg.cpp). */
uint32_t phyRxCfgOp(uint32_t code, phyInput *in, void *a1, void *a2);
void InitDCNCompCoeffMem(phyInput *in);
/* Entry k of DC-notch coefficient table 0 (2049 entries) or 1 (129); 0 past it. */
uint16_t phyDcnCoeff(uint32_t table, uint32_t k);
void initCfoCsr(phyInput *in);
/* The CFO correction fraction in 1/2048 of the primary 20 MHz frequency,
 * rounded half away from zero; 0 without a primary frequency. */
int32_t calcCfoCorrFrac(uint32_t bwCode, double fcPri20, double fc, uint32_t in160, uint32_t sec80);
void phyWsiConfig(phyInput *in);
/* RTT (phydev_rtt.cpp): code 4 (API 43) programs the delays from board
 * data; code 5 (API 40) reads the state of delay-calibration module a1[6]
 * (0 to 18) into the four bytes of a2, 0 for another module; code 153 (API
 * 343) runs the RTT INI of the configuration record a1 (bytes 0-2 per-burst
 * fields, 3 per-burst capture, 4 per-frame capture, 8 vreg request, 9 bit 0
 * lmrEnc, 10-11 peer id, 12-13 aid or Rsid, 14 vreg index 0 to 15, 15 bit 0
 * associated), or writes the vreg it names (0 for an index past 15). */
#define PHY_RTT_CODE_DELAYS 4u
#define PHY_RTT_CODE_MODULE_STATE 5u
#define PHY_RTT_CODE_INI 153u
#define PHY_RTT_CFG_BYTES 16u
uint32_t phyRttOp(uint32_t code, phyInput *in, void *a1, void *a2);
/* Spur mitigation (phydev_spur.cpp). */
uint32_t phySpurOp(uint32_t code, phyInput *in, void *a1, void *a2);
/* PHY debug capture and playback (phydev_dbg.cpp). */
uint32_t phyDbgCaptureOp(uint32_t code, phyInput *in, void *a1, void *a2);
/* Calibrations and transmit power (phy/cal). */
uint32_t phyCalOp(uint32_t code, phyInput *in, void *a1, void *a2);
uint32_t phyNoiseFloorCal(phyInput *in, void *a1, void *a2);
uint32_t phyPaprdCmd_ravelx(phyInput *in, void *a1, void *a2);
uint32_t phy_dev_MmPaprdHwReset(phyInput *in);
uint32_t phyPaprdTrainProgram(phyInput *in, void *a1);
/* RFA INI, RF front end and set channel (phy/hds). */
uint32_t phyRfaOp(uint32_t code, phyInput *in, void *a1, void *a2);
/* The 802.11az integrity thresholds of record a1 (API 341): bytes 20-23
 * and 28-31 two pairs of 16-bit thresholds, bytes 36 and 37 two 8-bit ones. */
#define PHY_RTT_THR_BYTES 40u
uint32_t phyRttIntegrity(phyInput *in, void *a1);
uint32_t phyM3Reg1140(phyInput *in, void *a1);
uint32_t phyM3Reg1250(phyInput *in, void *a1);

/* The WLAN layer's chain-mask tables: kind 2 answers the crossbar map of
 * the PHY chain-mask table's row of mask; 0 when no row matches. */
uint32_t wlan_chainmask_tbl_lookup(uint32_t mask, uint32_t kind);
