/*
 * The attached chip's PHY device layer: the context every chip operation
 * takes, the chip API switch with its entries, the PHY device parameters,
 * the lookups the operations share, and the chip's own operations.
 *
 * A PHY device request reaches this layer through the dispatcher
 * (phyDevApiCall of phy/phydev.h) once the image has selected this layer's
 * table (phyDevLumoxInstall).  A request that arrives in RTOS process 2,
 * the integrated 2.4 GHz radio's process, is only traced; any other
 * process is served.  Records passed in are byte arrays: multi-byte fields
 * are little-endian and unaligned and are read byte by byte.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "phy/phydev.h"

/* ---- the PHY device context -------------------------------------------------- */

struct phyDevContext {
    uint8_t phyId;
    uint8_t bandCode; /* 0: 5 GHz board block, 1, 2: 6 GHz */
    uint8_t bwCode;
    uint8_t mode3; /* 2: the synthesiser divider is computed */
    uint8_t priChanFreq[2];
    uint8_t band_center_freq1[2];
    uint8_t band_center_freq2[2];
    uint8_t txChMask;
    uint8_t rxChMask;
    uint8_t phyBase[4];
    uint8_t phyBaseExt[4];
    uint8_t rsv20[4];
    uint8_t flag24;
    uint8_t flag25;
    uint8_t rsv26[14];
    uint8_t feCode[2];
    uint8_t chainCfgExt; /* byte 42 */
    uint8_t rsv43[17];
    uint8_t boardCfg[4]; /* address of the board configuration block */
    uint8_t rsv64[44];
};
static_assert(sizeof(phyDevContext) == 108, "the PHY device context is 108 bytes");
static_assert(offsetof(phyDevContext, priChanFreq) == 4 && offsetof(phyDevContext, band_center_freq1) == 6,
              "frequency halfwords");
static_assert(offsetof(phyDevContext, band_center_freq2) == 8 && offsetof(phyDevContext, txChMask) == 10,
              "second centre and chain masks");
static_assert(offsetof(phyDevContext, rxChMask) == 11, "receive chain mask");
static_assert(offsetof(phyDevContext, phyBase) == 12 && offsetof(phyDevContext, phyBaseExt) == 16, "register bases");
static_assert(offsetof(phyDevContext, flag24) == 24 && offsetof(phyDevContext, flag25) == 25, "flag bytes");
static_assert(offsetof(phyDevContext, feCode) == 40 && offsetof(phyDevContext, chainCfgExt) == 42, "front-end code");
static_assert(offsetof(phyDevContext, boardCfg) == 60, "board configuration block pointer");

inline uint32_t lxRd16(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline uint32_t lxRd32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void lxWr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void lxWr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline uint32_t lxBase(const phyDevContext *c) { return c != nullptr ? lxRd32(c->phyBase) : 0u; }
inline uint32_t lxBaseExt(const phyDevContext *c) { return c != nullptr ? lxRd32(c->phyBaseExt) : 0u; }
inline uint32_t lxFreq1(const phyDevContext *c) { return lxRd16(c->band_center_freq1); }
inline uint32_t lxPriFreq(const phyDevContext *c) { return lxRd16(c->priChanFreq); }

/* The PHY log mask bits of this layer (the mask is phyCalDbgFlags). */
#define PHY_LX_PARAM_LOG (1u << 12)
#define PHY_LX_CHAN_LOG (1u << 13)
#define PHY_LX_API_LOG (1u << 17)

/* True in process 2, whose requests are only traced. */
bool phyLxInProc2(void);

/* ---- the chip API switch ------------------------------------------------------- */

#define PHY_LX_CODES 171u /* codes 0..170 */

uint32_t phyDevChipApi_lumox(void *ctx, void *args, void *out, uint32_t code);
/* The entry of a code (0..170; others null): calls the switch with it. */
phyDevOp phyDevChipApiEntry_lumox(uint32_t code);
/* The code an entry carries, or -1 for a function that is no entry. */
int32_t phyDevChipApiEntryCode_lumox(phyDevOp entry);
/* Whether the switch hands back a code's operation result. */
bool phyDevChipApiPassesResult_lumox(uint32_t code);

/* The dispatcher table of this image and its selection. */
const phyDevOpTable *phyDevLumoxTable(void);
void phyDevLumoxInstall(void);

/* ---- parameters ------------------------------------------------------------------ */

struct phyLxParamBlock {
    uint32_t wlanBase;
    uint32_t env;
    uint8_t rec8[8];
    uint8_t flag;
    uint8_t pad[3];
    uint32_t word7;
    uint32_t word8;
};
phyLxParamBlock *phyLxParams(void);
void phyLxParamsReset(void);

uint32_t phyReqGetParam(void *ctx, uint32_t paramId, void *out);
uint32_t phyReqSetParam(uint32_t paramId, const void *in);
uint32_t phyDevGetParamReq_lumox(void *ctx, void *paramId, void *out);
uint32_t phyDevSetParamReq_lumox(void *ctx, void *paramId, void *in);
uint32_t phyGetParam_lumox(uint32_t paramId, uint8_t *out);
uint32_t phySetParam_lumox(uint32_t paramId, const uint8_t *in);
uint32_t phyGetEnvironment_lumox(void);
uint32_t phyGetParamBlock_lumox(void *ctx, void *out, void *unused);
extern const char phyLxVersionText[];

/* ---- shared lookups --------------------------------------------------------------- */

uint32_t phyBwCodeToWidthIdx_lumox(uint32_t bwCode);
/* The PHY's two chain block numbers, or null for an unknown PHY. */
const uint32_t *phyChainPair_lumox(uint32_t phyId);
uint32_t phyGetChainPairEntry_lumox(void *ctx, void *args, void *out);
void phyDynPriChnByBand_lumox(phyDevContext *ctx, uint32_t kind);
void phyLogRadioBand_lumox(void);
void phyCopyTwoWords(const void *src, void *dst);

/* ---- per-chain RF control of this image --------------------------------------------- */

#define PHY_RFA_CHAIN_ON_WAIT_US 175u
void phyRfaChainCtrl(uint32_t phyBase, uint32_t kind, uint32_t value, const uint32_t pair[2]);

/* ---- synthesiser ----------------------------------------------------------------------- */

void set_synth_channel_lumox(phyDevContext *ctx);
uint32_t phyGetRefClkMode_lumox(uint32_t phyBase);
uint32_t phyCalcSynthDivider_lumox(const phyDevContext *ctx, uint32_t *frac, uint32_t *integer);
/* The channel index of a frequency (MHz); false for an invalid one (index 0). */
bool phySynthChanIdx_lumox(uint32_t f, int32_t *idx);
void phySynthRefClkForget(void);
/* The divider's constants: (f + d1) * m[band] / Fref, the fraction times d2. */
struct phySynthConsts {
    double d1;
    double m[3];
    double d2;
};
const phySynthConsts &phySynthConsts_lumox(void);

/* ---- front end and chip version --------------------------------------------------------- */

void phyFemCtrlWords_lumox(phyDevContext *dev, const uint8_t *req);
void phyFemBusEnable_lumox(phyDevContext *dev, uint32_t on);
void phyFemBusDisable_lumox(phyDevContext *dev);
uint32_t phyFemDetect_lumox(phyDevContext *dev);
void phyFemInitSeq_lumox(phyDevContext *dev);
/* The bus word of a 16-bit sequence entry: its bytes swapped under the
 * command's top bits. */
uint32_t phyFemSeqWord_lumox(uint16_t v);
uint8_t phyBoardCfgFlags_lumox(const phyDevContext *dev);
uint32_t phyGetChipVersion_lumox(const phyDevContext *dev, uint32_t *major, uint32_t *part, uint32_t *minor,
                                 uint32_t *sub);
uint32_t phyGetChipVersionApi_lumox(void *dev, void *out);
void phy_delay_5us_lumox(void);
/* The module type of a PHY (0 not detected, 1 other, 2 supported). */
uint8_t phyFemModuleType_lumox(uint32_t phyId);
void phyFemForget(void);
uint32_t phyFemChainBits_lumox(const phyDevContext *dev, const uint32_t pair[2]);
int32_t phyFemSetMode_lumox(phyDevContext *dev, uint32_t mode, uint32_t chainBits, const uint8_t *cfg);
int32_t phyFemSetLines_lumox(phyDevContext *dev, const uint32_t values[2], uint32_t chainBits, const uint8_t *cfg);

/* ---- library variants ------------------------------------------------------------------- */

/* Runs the library operation of a code (11, 19, 28, 37, 58, 59, 65, 67, 89,
 * 92, 93, 94, 104, 125, 160, 161, 162, 168); false for another code. */
bool phyLibVariant_lumox(uint32_t code, phyDevContext *ctx, uint8_t *args, uint8_t *out);
void phyLibForget(void);
/* The PHY's 36-byte parameter record (null for an unknown PHY). */
uint8_t *phyLibParamRecord_lumox(uint32_t phyId);
/* The dump buffer of code 58 (64 KB words). */
const uint32_t *phyLibDumpBuffer_lumox(void);

/* ---- RU allocation decoder --------------------------------------------------------------- */

#define PHY_RU_REQ_BYTES 244u
#define PHY_RU_RSP_BYTES 968u
#define PHY_RU_MAX_WORK 74u
#define PHY_RU_MAX_OUT 37u
void phyRuAllocDecode_lumox(uint8_t *req, uint8_t *rsp);
uint32_t phyRuTypeWidth_lumox(uint32_t type);
uint32_t phyPopcount16_lumox(uint32_t v);
int32_t phyRuPlaceLarge_lumox(uint32_t bitmap, uint32_t s);

/* ---- guarded direct entries: outside process 2 they run their operation ----------------- */

uint32_t phyGuardMmPaprd_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardPaprdTrainInit_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardPaprdHwReset_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardSynthOff_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardWidthReg_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardNop_lumox(void *ctx, void *args, void *out);
uint32_t phyGuardRtt11azCfg_lumox(void *ctx, void *args, void *out);

/* ---- operations this chip does not program yet: each traces its code and answers 1 ---- */

/* The operation of a numbered code that this layer does not program yet. */
uint32_t phyLxUnprogrammedOp(uint32_t code, void *ctx, void *args, void *out);
uint32_t phyLxRfOp(uint32_t code, phyDevContext *ctx, void *args, void *out);
uint32_t phyLxCalOp(uint32_t code, phyDevContext *ctx, void *args, void *out);
uint32_t phyLxFirstShareOp(uint32_t code, phyDevContext *ctx, void *args, void *out);
uint32_t phyLxSharedLibOp(uint32_t code, phyDevContext *ctx, void *args, void *out);
uint32_t phyMmPaprd_lumox(phyDevContext *ctx, void *args, void *out);
void phy_paprd_device_InitTrainingRegisters_lumox(phyDevContext *ctx);
void phy_paprd_device_Vell_programming_lumox(phyDevContext *ctx);
void phySynthChannelOff_lumox(phyDevContext *ctx, uint32_t chan);
void phyWidthRegUpdate_lumox(phyDevContext *ctx);
void phyRtt11azConfig_lumox(phyDevContext *ctx, void *args);
void phyPriChnWidthSetup_lumox(phyDevContext *ctx);
