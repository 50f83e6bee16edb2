/*
 * The full-point transmit power calibration of the integrated radio:
 * command 1 starts a transmit power calibration (tpcCALScheme 0 the
 * full-point sweep here, any other scheme the one-point calibration),
 * command 3 carries the host's power measurement of the current point.
 * For every calibration channel of every band (5, 2.4, 6 GHz) and every
 * chain the sweep transmits at each calibration point (gain index, DAC
 * gain, PA configuration), asks the host to measure (response 2), checks
 * each measurement for plausibility and monotony and stores it with the
 * chain's PDADC reading; after the last point the transmission stops, the
 * calibration data are generated and response 4 reports the outcome.
 *
 * The measurement store below is what the data generation reads.  All
 * state is static; one calibration runs at a time on the thread of the
 * test commands; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_TPC_CAL_START 1u
#define FTM_RSP_TPC_CAL_MEAS 2u
#define FTM_CMD_TPC_CAL_MEAS 3u
#define FTM_RSP_TPC_CAL_RESULT 4u
/* Response 4's values. */
#define TPC_CAL_RESULT_DONE 0x81u
#define TPC_CAL_RESULT_NONLINEAR 4u

#define TPC_CAL_BANDS 3u /* 0 = 5 GHz, 1 = 2.4 GHz, 2 = 6 GHz */
#define TPC_CAL_BAND_5G 0u
#define TPC_CAL_BAND_2G 1u
#define TPC_CAL_BAND_6G 2u
#define TPC_CAL_CHANS 80u
#define TPC_CAL_CHANS_2G 14u
#define TPC_CAL_CHAINS 2u
#define TPC_CAL_POINTS 64u
#define TPC_CAL_POINTS_DEFAULT 13u
#define TPC_CAL_GAIN_GRPS 4u
#define TPC_CAL_GLUT_ENTRIES 12u
#define TPC_CAL_GLUT_MAP_BITS 16u
#define TPC_CAL_PLUT_TARGETS 8u
#define TPC_OPC_CHANS 24u
#define TPC_OPC_CHANS_2G 4u
/* A measured power that stands for a point not measured. */
#define TPC_CAL_PWR_NONE 4095
/* User chain mask: every chain of a band in one transmission. */
#define TPC_CAL_ALL_CHAINS 0xFFu
#define TPC_CAL_NO_RELAX 0xFFu

/* One calibration channel's link to a one-point channel. */
struct tpcCalChanRec {
    uint8_t opcChanIdx;
    uint16_t fpcFreq; /* 0: not mapped */
    uint16_t opcFreq;
    uint16_t minChanDiff;
    uint32_t thermTaken[TPC_CAL_CHAINS];
    uint32_t mapped;
};

/* One band's configuration, rebuilt from the board data at each start. */
struct tpcCfgRec {
    uint8_t band;
    int8_t mode;
    uint8_t numChan;
    uint8_t numChain;
    tpcCalChanRec chan[TPC_CAL_CHANS];
    uint16_t chanFreq[TPC_CAL_CHANS]; /* 0xFFFF where none */
    uint16_t chainMask[TPC_CAL_CHAINS];
    uint8_t numPwrEst;
    uint8_t numCalPt; /* Max_TX_CAL_Gain_ID */
    uint8_t IdxGainEndGrp1, IdxGainEndGrp2, IdxGainEndGrp3, IdxGainEndGrp4;
    int16_t glut0TgtPwr;
    uint8_t gainIdx[TPC_CAL_POINTS];
    int8_t dacGain[TPC_CAL_POINTS];
    uint8_t paCfg[TPC_CAL_POINTS];
    int16_t pwrEst[TPC_CAL_POINTS];
    uint32_t psMode; /* 1: power save enabled */
    int8_t gainIdxSwitch;
    uint16_t gainIdxSel;
    uint8_t PsatRelaxValue1by8DB; /* 0xFF: none */
    /* The board data's GLUT target powers (entry 0 is glut0TgtPwr) and
     * PLUT PDADC targets (a 0 ends the list). */
    int16_t glutTgtPwr[TPC_CAL_GLUT_ENTRIES];
    uint8_t plutPdadcTgt[TPC_CAL_PLUT_TARGETS];
    /* Green-TX: the GLUT power-map groups as entry lists, the extension
     * target powers and the variant's GLUT entry count. */
    uint8_t glutMap[TPC_CAL_GAIN_GRPS][TPC_CAL_GLUT_MAP_BITS];
    uint8_t Max_Glut_Map[TPC_CAL_GAIN_GRPS];
    int16_t extTgtPwr[TPC_CAL_GLUT_ENTRIES];
    uint8_t numGlutEntries;
};

/* The measurements of one band's channel. */
struct tpcCalResultRec {
    int16_t measPwr[TPC_CAL_CHAINS][TPC_CAL_POINTS];
    uint8_t pdadc[TPC_CAL_CHAINS][TPC_CAL_POINTS];
    uint8_t therm[TPC_CAL_CHAINS];
    /* Filled by the data generation. */
    uint8_t numValidMeas[TPC_CAL_CHAINS];
    uint8_t startIdx[TPC_CAL_CHAINS];
    uint8_t switchIdx[TPC_CAL_CHAINS];
    uint16_t freq;
};

/* One one-point channel's results (the one-point calibration fills the
 * powers, attempts and GLUT offsets; the sweep the thermal bytes). */
struct tpcOpcResult {
    int16_t measPwr[TPC_CAL_CHAINS];
    uint16_t freq;
    uint8_t attempts[TPC_CAL_CHAINS];
    int8_t glutOffset[TPC_CAL_CHAINS];
    uint8_t therm[TPC_CAL_CHAINS];
};

/* The sweep's position. */
struct tpcCalLoop {
    uint8_t band;
    uint8_t chanIdx;
    uint8_t chainIdx;
    int8_t idxCalPt; /* -1 before the first point */
    uint8_t endOfChain;
    uint8_t calFail;
    uint8_t CalAttempts;
    uint8_t retryPt; /* 0xFF: none */
    uint8_t nonLinear;
    uint8_t invalidPwrCountPerChan;
};

/* The current point's transmission. */
struct tpcCalTxParms {
    uint8_t band;
    uint16_t freq;
    uint8_t chain;
    uint8_t gainIdx;
    uint16_t chainMask;
    int8_t dacGain;
    uint8_t paCfg;
    int16_t pwrEst;
};

/* The flags of a running calibration. */
struct tpcCalFlags {
    uint8_t scheme;
    uint8_t fpcRunning;
    uint8_t opcRunning;
    uint8_t calDataSent;
    uint8_t stopBeforeStart;
    uint8_t psSwitchLogged;
    uint8_t greenTx2G, greenTx5G;
    uint32_t nextAction; /* 1 new chain, 2 new channel, 3 new band, 0 next point */
    uint8_t started;
    uint16_t userChainMask; /* ChainMask(User) of the start request */
    uint8_t phyId;
};

/* The store. */
tpcCfgRec *tpcCal_cfg(uint32_t band);
tpcCalResultRec *tpcCal_result(uint32_t band, uint32_t chan);
tpcOpcResult *tpcCal_opcResult(uint32_t band, uint32_t idx);
tpcCalLoop *tpcCal_loop(void);
/* The pending loop record, or null when no point waits for a measurement. */
const tpcCalLoop *tpcCal_pending(void);
const tpcCalTxParms *tpcCal_txParms(void);
tpcCalFlags *tpcCal_flags(void);
/* The start request the calibration keeps (12 bytes). */
const uint8_t *tpcCal_request(void);

/* The post-processing variant the start chose: plain, or green-TX when
 * either band flag of the board data asks for it. */
#define TPC_PP_PLAIN 0u
#define TPC_PP_GTX 1u
uint32_t tpcCal_ppVariant(void);

/* Command handlers (codes 1 and 3). */
void tpcCALScheme(void *area);
void tpcCal_measPower(void *area);

/* Index of the highest set bit of a chain mask (-1 for 0); the mask of
 * the lowest n chains. */
int32_t tpcCal_GetChainIdx(uint32_t mask);
uint16_t tpcCal_GetChainMask(uint32_t n);
/* A band's chain masks and count from the board data. */
void tpcCal_readChainMasks(uint32_t band, uint16_t masks[TPC_CAL_CHAINS], uint8_t *numChain);
/* Response 4 (also the data generation's result). */
void tpcCal_sendCalData(void);
/* Response 2 (the measurement request) of the sweep's transmission. */
void tpcCal_sendMeasReq(uint32_t band, uint16_t freq, uint16_t chainMask, uint8_t gainIdx, int8_t dacGain, int16_t pwr);
/* The segment of a response 2 of calibration kind `kind` (the sweep's or
 * the one-point calibration's), not yet sent. */
const uint8_t *tpcCal_measReqSegment(uint32_t band, uint16_t freq, uint16_t chainMask, uint8_t gainIdx, int8_t dacGain,
                                     int16_t pwr, uint32_t kind);

/* The plausibility checks (the loop's calFail is set when one fails). */
struct tpcCal_check_in {
    int16_t prev, cur;
    uint8_t pdadc;
    uint8_t pdadcMode; /* 1: no PDADC reading */
    uint8_t pdadcZeroLimit;
    uint8_t gainIdx;
    const tpcCfgRec *cfg;
    int8_t idxCalPt;
};
/* Returns 1 when the measurement fails. */
uint32_t tpcCal_checkPowerRange(const tpcCal_check_in &in);
uint32_t tpcCal_checkSlope(const tpcCal_check_in &in, uint8_t prevPdadc, uint32_t failIn);
/* round(160 log10(p) - 128) clamped to 0..255, 0 for 0. */
uint8_t tpcCal_10log(uint8_t p);
