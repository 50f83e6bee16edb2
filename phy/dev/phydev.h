/*
 * The chip layer of the integrated radio's PHY: one API call by id, a
 * calibration runner by kind, the fixed-id entries built on them, the PHY
 * input record every operation takes first, and the chip layer's shared
 * helpers (band, PHY base, bandwidth class, PCSS hold and release, debug
 * print).
 *
 * The PHY/RF layer above calls in only through these entries; every
 * operation decides by the running image's band (word KORA_UCB_BAND of the
 * thread's control block) whether it runs the 2.4 GHz chip code (band 2)
 * or does nothing and answers 1.  Calls come from the PHY/RF layer's
 * threads, one at a time per PHY; nothing here takes a lock.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* ---- the PHY input record --------------------------------------------------- */

/* 108 bytes; multi-byte fields little-endian and unaligned (read byte by
 * byte through the helpers below). */
struct phyInput {
    uint8_t phyId;
    uint8_t bandCode;
    uint8_t bwCode;
    uint8_t phy_mode;
    uint8_t pri20_freq[2];
    uint8_t band_center_freq1[2];
    uint8_t band_center_freq2[2];
    uint8_t txChMask;
    uint8_t rxChMask;
    uint8_t phyBase[4];
    uint8_t phyBaseExt[4];
    uint8_t mode20;
    uint8_t dynPriChn;
    uint8_t bhomechan;
    uint8_t pwrMask;
    uint8_t feType[2];
    uint8_t isSBS;
    uint8_t resetOpt27;
    uint8_t rfaColOffset;
    uint8_t loadIniMask;
    uint8_t resetOpt30[2];
    uint8_t rsv32[8];
    uint8_t boardId[2];  /* bytes 40-41; 0x00FF: not loaded */
    uint8_t optFlags[6]; /* bytes 42-47 */
    uint8_t freq2[2];
    uint8_t rsv50;
    uint8_t modeBytes[4]; /* bytes 51-54; 54: 2 and 4 skip the M3 steps */
    uint8_t rsv55[4];
    uint8_t sscanOpt;
    uint8_t bdfImage[4]; /* address of the merged board data image */
    uint8_t bandBdf[4];  /* address of the PHY's band board-data record */
    uint8_t rsv68[14];
    uint8_t hdsRunning;
    uint8_t rsv83;
    uint8_t rxIni[4]; /* address of the receive INI record */
    uint8_t rsv88[11];
    uint8_t m3Flag99;
    uint8_t rsv100;
    uint8_t m3Flag101;
    uint8_t rsv102[6];
};
static_assert(sizeof(phyInput) == 108, "the PHY input record is 108 bytes");
static_assert(offsetof(phyInput, phyBase) == 12 && offsetof(phyInput, phyBaseExt) == 16, "window words");
static_assert(offsetof(phyInput, dynPriChn) == 21 && offsetof(phyInput, isSBS) == 26, "mode bytes");
static_assert(offsetof(phyInput, loadIniMask) == 29 && offsetof(phyInput, optFlags) == 42, "option bytes");
static_assert(offsetof(phyInput, boardId) == 40, "board id halfword");
static_assert(offsetof(phyInput, modeBytes) + 3 == 54 && offsetof(phyInput, sscanOpt) == 59, "mode byte 54");
static_assert(offsetof(phyInput, bdfImage) == 60 && offsetof(phyInput, bandBdf) == 64, "board data words");
static_assert(offsetof(phyInput, rxIni) == 84 && offsetof(phyInput, m3Flag101) == 101, "receive INI word");

inline uint32_t phyRd16(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline uint32_t phyRd32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void phyWr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline uint32_t phyInBase(const phyInput *in) { return phyRd32(in->phyBase); }
inline uint32_t phyInBaseExt(const phyInput *in) { return phyRd32(in->phyBaseExt); }
inline uint32_t phyInFreq1(const phyInput *in) { return phyRd16(in->band_center_freq1); }

/* ---- dispatch -------------------------------------------------------------- */

/* An operation: (a0 as a rule the phyInput, a1, a2) -> result. */
typedef uint32_t (*phyDevOp)(void *a0, void *a1, void *a2);

#define PHYDEV_API_MAX 375u
#define PHYDEV_ABSENT 255u
#define PHYDEV_CAL_KINDS 15u
/* The operations table: slot of API id i is i (0 and ids past 375 use slot
 * 0); the calibration kinds, the device descriptor and the four modes of
 * the miscellaneous operation follow. */
#define PHYDEV_SLOTS 400u
#define PHYDEV_SLOT_CAL(kind) (376u + (kind))
#define PHYDEV_SLOT_DESCRIPTOR 391u
#define PHYDEV_SLOT_MISC(mode) (392u + (mode))
struct phyDevOpTable {
    phyDevOp op[PHYDEV_SLOTS];
};

uint32_t phyDevApiCall(void *a0, void *a1, void *a2, uint32_t id);
/* The image's table of another chip's layer (null: this layer's own); the
 * image selects it at start, before any request. */
void phyDevOpsSelect(const phyDevOpTable *t);
/* The slot an id selects. */
uint32_t phyDevApiSlot(uint32_t id);
/* Runs the calibration of a kind (0-14; others are kind 0) and reports it. */
uint32_t phyPdlCalRun(void *phyIn, void *calInput, void *a2, uint32_t kind);

/* The baseband's global PHY input record (G of the entries below). */
phyInput *phyDevGetGlobalInput(void);
/* mode 1: a0 itself; otherwise the device descriptor through its operation. */
void *phyDevGetInput(void *a0, void **out, uint32_t mode);

/* Fixed-id entries of the PHY device library, by their argument shape. */
inline uint32_t phyDevCall(uint32_t id, void *a0, void *a1, void *a2) { return phyDevApiCall(a0, a1, a2, id); }
inline uint32_t phyDevCallA1(uint32_t id, void *a0, void *a1) { return phyDevApiCall(a0, a1, nullptr, id); }
inline uint32_t phyDevCallA0(uint32_t id, void *a0) { return phyDevApiCall(a0, nullptr, nullptr, id); }
inline uint32_t phyDevCallG(uint32_t id, void *a0, void *a1)
{
    return phyDevApiCall(phyDevGetGlobalInput(), a0, a1, id);
}
inline uint32_t phyDevCallG0(uint32_t id, void *a0) { return phyDevApiCall(phyDevGetGlobalInput(), nullptr, a0, id); }
inline uint32_t phyDevReset(void *in, void *resetInput) { return phyDevCallA1(0, in, resetInput); }
inline uint32_t phyDevSetChannel(void *in, void *a1) { return phyDevCallA1(371, in, a1); }
inline uint32_t phyDevGetParam(void *out) { return phyDevApiCall(nullptr, (void *)1, out, 364); }
inline uint32_t phyDevNoiseFloorCal(void *a0, void *a1) { return phyDevCallG(362, a0, a1); }
inline uint32_t phyDevTxGainProg(void *a0, void *a1) { return phyDevCallG(314, a0, a1); }
inline uint32_t phyDevGlutRw(void *a0, void *a1) { return phyDevCallG(313, a0, a1); }
inline uint32_t phyDevPcssHold(void *in, void *a1) { return phyDevCallA1(300, in, a1); }
inline uint32_t phyDevRxDeaf(void *a0, void *a1) { return phyDevCallG(260, a0, a1); }
inline uint32_t phyDevPcssOp102(void *a0, void *a1, void *a2) { return phyDevCall(102, a0, a1, a2); }
inline uint32_t phyDevPcssOp101(void *a0, void *a1) { return phyDevCallG(101, a0, a1); }
inline uint32_t phyDevPcssOp86(void *a0, void *a1) { return phyDevCallG(86, a0, a1); }
inline uint32_t phyDevBandOnly74(void *a0, void *a1) { return phyDevCallG(74, a0, a1); }
inline uint32_t phyDevRttDelays(void *a0, void *a1, void *a2) { return phyDevCall(43, a0, a1, a2); }
inline uint32_t phyDevRttCalStatus(void *a0, void *a1) { return phyDevCallG(40, a0, a1); }
inline uint32_t phyDevPaprdCmd(void *a0, void *a1) { return phyDevCallG(11, a0, a1); }
inline uint32_t phyDevEmpty183(void *a0) { return phyDevCallG0(183, a0); }
inline uint32_t phyDevEmpty306(void *a0) { return phyDevCallA0(306, a0); }
/* Calibration entries of a fixed kind. */
inline uint32_t phyDevCombinedCal(void *a0, void *a1, void *a2) { return phyPdlCalRun(a0, a1, a2, 14); }
inline uint32_t phyDevCalKindG(uint32_t kind, void *a0, void *a1)
{
    return phyPdlCalRun(phyDevGetGlobalInput(), a0, a1, kind);
}
/* The dynamic-primary-channel operation in its mode 1. */
uint32_t phyDevDynPriChn(void *a0);

/* ---- band and shared helpers ------------------------------------------------ */

/* The running image's band value (2: the 2.4 GHz radio). */
uint32_t phyDevBand(void);
#define PHYDEV_BAND_24G 2u

/* Log switches of the chip layer (bit 17 per-band operations, bit 12
 * parameters and retention). */
extern uint32_t phyCalDbgFlags;
#define PHY_DBG_BAND (1u << 17)
#define PHY_DBG_PARAM (1u << 12)

uint32_t phyGetPhyBase(uint32_t phyId);
void phyInitPhyInputBase(phyInput *in);
uint32_t phyBwCodeToIdx(uint32_t bwCode);
void phyPcssWakeAndHold(uint32_t phyBase);
void phyPcssRelease(uint32_t phyBase);
uint32_t phyPcssSetHoldBit(uint32_t phyBase, uint32_t value);
uint32_t phyMsbPosition(uint32_t value);
/* One microsecond settle step of the PCSS sequences; returns 1. */
uint32_t phyPcssSettle(void);

/* ---- the device descriptor and its parameters ------------------------------- */

struct phyDevDescriptor {
    uint32_t wlanBase;
    uint32_t env;
    uint32_t param8[2];
    uint8_t bit1;
    uint8_t pad[3];
    uint32_t printCtrl;
    uint32_t printBus;
};
static_assert(sizeof(phyDevDescriptor) == 28, "descriptor words");
uint32_t phyDevGetDescriptor(void *a0, void *out);
uint32_t phySetParam_ravelx(uint32_t paramId, const uint8_t *value);
uint32_t phyGetParam_ravelx(uint32_t paramId, uint8_t *out);
extern const char phyDevVersionText[];

/* ---- the debug print --------------------------------------------------------- */

#define PHY_DBG_PRINT_BYTES 0x3FC00u
#define PHY_DBG_PRINT_EN_SHIFT 28u
#define PHY_DBG_PRINT_OFF_SHIFT 8u
#define PHY_DBG_PRINT_OFF_MASK 0x0FFFFF00u
/* Non-zero (the print's address) once the print is installed. */
extern volatile uintptr_t phyDbgPrintHook;
void phyDbgPrint(const char *fmt, ...);
/* The PHY debug command (API id 83): {num_args, args pointer}. */
struct phyDbgCmdInput {
    uint32_t num_args;
    const uint32_t *args;
};
uint32_t phyDbgCmd(void *phyIn, void *cmdInput);
