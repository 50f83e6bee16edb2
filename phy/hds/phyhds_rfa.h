/*
 * The RF analog front end of the integrated radio: the RFA INI stages with
 * their process-corner trims from OTP, the synthesizer channel, eFuse
 * access and the small RFA utilities the stages and the calibrations share.
 *
 * Every entry takes the PHY input record first; register offsets are from
 * its phyBase unless they are absolute.  Runs on the PHY-owning thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/rfa.h"
#include "phy/phydev.h"

/* The SoC hardware version (0x100: revision 1.0, 0x101: revision 1.1),
 * read once through the chip-information service and cached. */
uint32_t phyGetSocHwVersion_ravelx(void);
#define PHY_SOC_REV_10 0x100u
#define PHY_SOC_REV_11 0x101u

/* Per-chain calibration-block control of the chains p[0], p[1]
 * (kind 0: +0x04, 1: +0x88, 2: +0x10, 3: +0x30 of 0x2E0000 + p x 0x8000). */
void phyRfaChainCtrl_ravelx(uint32_t phyBase, uint32_t kind, uint32_t value, const uint32_t p[2]);
/* Writes {bytes 0-3} to 0x2D4244/0x2D424C and {bytes 8-11} to 0x2D4248/0x2D4250. */
void phyRfaWriteRegPair_ravelx(phyInput *in, const uint8_t *rec);
/* Polls the RFA ready bit once per image life. */
void phyRfaWaitReadyOnce_ravelx(phyInput *in);
/* Synthesizer integer and 23-bit fraction of the record's frequency
 * (bytes 6-7); 1 when computed. */
uint32_t phySynthFracCalc_ravelx(const uint8_t *rec, uint32_t *frac, uint32_t *integer);

/* The stages (API 238, 237, 236, 234, 233). */
void phyRfaIniPrepare_ravelx(phyInput *in);
void phyLoadRfaIniOneTime_ravelx(phyInput *in);
void phyLoadRfaIniCommon_ravelx(phyInput *in);
void phyLoadRfaIniModal_ravelx(phyInput *in);
uint32_t phyLoadRfaIniPost_ravelx(phyInput *in, const void *request);
void phyReplaceRxIni(phyInput *in);

/* Set channel (API 371) and its channel index (0 for an invalid frequency). */
void phySetChannel_ravelx(phyInput *in);
uint32_t Freq2ChanIdx(uint32_t mhz);

/* The receive INI replacement record: 16-bit version, 16-bit band flag,
 * then the table bytes. */
#define PHY_RX_INI_BYTES 3144u
#define PHY_RX_INI_HEADER 4u
#define PHY_RX_INI_VERSION 1u
/* True when a record of len bytes may replace the receive INI table. */
bool phyRxIniRecordValid(const uint8_t *rec, size_t len);
const uint8_t *phyRxIniTable(void);

/* eFuse access (API 145 read, 144 write).  Read request: offset (4), count
 * (2); response: status, three zero bytes, the address of the bytes, then
 * the bytes.  Write request: offset (4), count (2), a source word (4), then
 * the bytes to program.  1 on success. */
#define PHY_EFUSE_BASE EFUSE_BASE
#define PHY_EFUSE_BYTES 1825u
#define PHY_EFUSE_MAX_COUNT 256u
#define PHY_EFUSE_READ_HDR 8u
#define PHY_EFUSE_WRITE_HDR 10u
uint32_t phyEfuseRead_ravelx(phyInput *in, const uint8_t *req, uint8_t *rsp);
uint32_t phyEfuseWrite_ravelx(phyInput *in, const uint8_t *req, uint8_t *rsp);

/* Forced receive gain (API 97): request byte 1 enable, byte 2 the gain
 * index, byte 3 bits 0-1 the gain-stage selector. */
void phyForceRxGain_ravelx(phyInput *in, const uint8_t *req);
/* Receive chain switch (API 29, record {chain, enable}). */
void phyRxChainSwitch_ravelx(phyInput *in, uint32_t chain, uint32_t enable);

/* Receive front end of the chains in request byte 5 on (byte 0 bit 0) or
 * off, with a fixed gain (bit 7) or the gain of byte 7 (API 164). */
void phyRxFrontEndEnable_ravelx(phyInput *in, const uint8_t *req);

/* WiFi radar (API 231): a request with byte 18 set computes the variance
 * of a finished capture into variance[0..1], otherwise sets a capture up.
 * 0 without a request. */
uint32_t phyRfaWiFiRadar_ravelx(phyInput *in, const uint8_t *req, double *variance);
void rxGainCalGetVariance(phyInput *in, const uint8_t *req, double *variance);

/* Test seam: the cached version, the ready wait and the receive INI
 * replacement as an image start leaves them. */
void phyRfa_forget(void);
