/*
 * The transmit power calibration's data generation: once the full-point
 * sweep has ended and its transmission has stopped, the measurements of
 * every calibrated band, channel and chain become the chain's GLUT (for
 * each GLUT target power the calibration point whose measured power
 * reaches it) and PLUT (for each PDADC target the point whose PDADC lies
 * at or below it), written channel by channel into the board calibration
 * data.  The calibration is then recorded done, the calibration database
 * regenerated or cleared as the board says, and the result is 129, or 4
 * when the tables are not monotonic (nothing is written then).
 *
 * The sweep fills the input below (configuration per band, measurements
 * per band and channel); the generation adds the valid counts and start
 * and switch indexes per chain.  Everything from the board data or the
 * host is bounded here: point counts clamp to 64, chain masks above 3
 * name no chain, gain indexes past the PA table take its last entry.
 *
 * Runs on the thread that completes the transmission stop; not locked.
 */
#pragma once

#include <cstdint>

#include "ftm/ftm_tpc_cal.h"
#include "phy/phyrf_tpccal.h"

struct phyrf_phy_ctx;

#define TPC_GEN_BANDS 3u
#define TPC_GEN_CHANS 80u
#define TPC_GEN_CHAINS 2u
#define TPC_GEN_POINTS 64u
#define TPC_GEN_GLUT 12u
#define TPC_GEN_GLUT_EXT 12u
#define TPC_GEN_PLUT 8u
#define TPC_GEN_GROUPS 4u
/* A measured power that marks a point without a measurement. */
#define TPC_GEN_NO_MEAS 4095
/* The response 4 values. */
#define TPC_GEN_RESULT_OK TPC_CAL_RESULT_DONE
#define TPC_GEN_RESULT_NONLINEAR TPC_CAL_RESULT_NONLINEAR

/* One band's configuration (the sweep's band record). */
struct tpc_gen_band_cfg {
    uint8_t numChan;
    uint8_t numChain;
    uint16_t chainMask[TPC_GEN_CHAINS];
    uint16_t chanFreq[TPC_GEN_CHANS];
    uint8_t numCalPts; /* Max_TX_CAL_Gain_ID */
    uint8_t gainIdx[TPC_GEN_POINTS];
    int8_t dacGain[TPC_GEN_POINTS];
    uint8_t paCfg[TPC_GEN_POINTS];
    int16_t glutTgtPwr[TPC_GEN_GLUT]; /* entry 0: the GLUT-0 target power */
    int16_t glutTgtPwrExt[TPC_GEN_GLUT_EXT];
    uint8_t plutPdadcTgt[TPC_GEN_PLUT]; /* 0 ends the list */
    /* Green-TX: the running group ends, the GLUT power-map groups (masks of
     * GLUT entry indices) and the variant's GLUT entry count. */
    uint8_t IdxGainEndGrp[TPC_GEN_GROUPS];
    uint16_t glutPwrMapGrp[TPC_GEN_GROUPS];
    uint8_t numGlutGtx;
    uint32_t pwrSaveMode; /* 1: enabled */
    int8_t gainIdxSwitch;
    uint16_t gainIdxSel;
};

/* One channel's measurements and what the generation derives per chain. */
struct tpc_gen_chan_result {
    uint16_t freq;
    int16_t measPwr[TPC_GEN_CHAINS][TPC_GEN_POINTS];
    uint8_t pdadc[TPC_GEN_CHAINS][TPC_GEN_POINTS];
    uint8_t numValidMeas[TPC_GEN_CHAINS];
    uint8_t stPwrIdx[TPC_GEN_CHAINS];
    uint8_t switchPwrIdx[TPC_GEN_CHAINS];
};

/* What the generation takes: the configuration and measurements, the band
 * power offsets, the green-TX flags (2.4 GHz, 5 GHz), the PHY id. */
struct tpc_gen_input {
    tpc_gen_band_cfg cfg[TPC_GEN_BANDS];
    tpc_gen_chan_result result[TPC_GEN_BANDS][TPC_GEN_CHANS];
    int8_t bandPwrOffset[TPC_GEN_BANDS];
    uint8_t greenTx2G, greenTx5G;
    uint8_t phyId;
};

/* One channel's post-processing result; GLUT entries are cleared to gain
 * offset 128 and tag 80. */
struct tpc_gen_pp_chain {
    phyrf_chan_cal_glut glut[TPC_GEN_GLUT];
    phyrf_chan_cal_ext measPwrExt[TPC_GEN_GLUT_EXT];
    uint16_t filled; /* GLUT entries filled (plain variant) */
    phyrf_chan_cal_plut plut[TPC_GEN_PLUT];
};
struct tpcCalPostProcResult {
    tpc_gen_pp_chain chain[TPC_GEN_CHAINS];
};

/* The whole generation with the transmission stopped: the result value
 * for response 4. */
uint32_t tpcCal_genCalData(phyrf_phy_ctx *phy, tpc_gen_input *in);

/* The steps, each over every band, channel and chain of in. */
void tpcCal_countValid(tpc_gen_input *in);
void tpcCal_ppOlpc(tpc_gen_input *in);
void postProcessingOLPCCALData_gtx(tpc_gen_input *in);
void tpcCal_ppClpc(tpc_gen_input *in);
void tpcCal_ppClpcGtx(tpc_gen_input *in);
/* Picks a point of group g (1-4) for GLUT entry i with target T within
 * points s to e - 1: the point picked, 0 when none. */
uint32_t tpcCal_pickGlutEntries(const tpc_gen_input *in, uint32_t band, uint32_t chan, uint32_t chain, uint32_t g,
                                uint32_t i, int16_t T, uint32_t s, uint32_t e);
/* The channel's calibration record of the post-processing result. */
void tpcCal_chanRecord(const tpc_gen_input *in, uint32_t band, uint32_t chan, phyrf_chan_cal *rec);

/* The state the steps leave (tests, the sweep's response). */
tpcCalPostProcResult *tpcCal_ppResult(uint32_t band, uint32_t chan);
bool tpcCal_nonLinear(void);
/* Clears the post-processing results, the filled counters and the
 * non-linearity flag (the start of a calibration). */
void tpcCal_genReset(void);
