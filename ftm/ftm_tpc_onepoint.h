/*
 * The one-point transmit power calibration: for each one-point channel of
 * each band (5, 2.4, 6 GHz) and each chain, the radio transmits under
 * closed-loop power control at the board's one-point target power,
 * response 2 asks the host to measure, and each measurement (code 3)
 * records the measured power, the chain's thermal reading, the attempt
 * count and the PHY's GLUT offset.  A measurement not above -401 repeats
 * the chain; the sixth failed attempt ends the calibration with the
 * transmission stopped, nothing recorded and no response.  When all
 * channels are done the results go to the RF component, the calibration
 * is recorded done and response 4 reports 129.
 *
 * The start and the measurement are handed over by the code 1 and code 3
 * handlers when the calibration scheme is not 0.  Code 203 is the debug
 * command (re-read the configuration, one GLUT and thermal reading,
 * validate a frequency), answered by 204.
 *
 * Runs on the thread of the test commands and on the transmission stop's
 * path; one calibration at a time; not locked.
 */
#pragma once

#include <cstdint>

#include "ftm/ftm_tpc_cal.h"

/* The codes the one-point calibration shares with the sweep. */
#define FTM_CMD_TPC_CAL FTM_CMD_TPC_CAL_START
#define FTM_RSP_TPC_MEAS FTM_RSP_TPC_CAL_MEAS
#define FTM_RSP_TPC_RESULT FTM_RSP_TPC_CAL_RESULT
#define FTM_CMD_OPC_DBG 203u
#define FTM_RSP_OPC_DBG 204u
/* Response 4's value of a calibration whose data were generated. */
#define TPC_OPC_RESULT_OK TPC_CAL_RESULT_DONE
/* Debug sub-commands and the status of an unsupported frequency. */
#define FTM_OPC_DBG_GET_INIT 0u
#define FTM_OPC_DBG_GET_TARGET 1u
#define FTM_OPC_DBG_SET_TARGET 2u
#define FTM_OPC_ST_BAD_FREQ 2u

#define FTM_OPC_BANDS 3u
#define FTM_OPC_CHANS 24u
#define FTM_OPC_CHAINS 2u

/* The code 1 request (its packed structure) with a non-zero scheme. */
void tpcOnepointCal_start(const uint8_t *req);
/* A measurement: the PHY id and the host's two measured powers. */
void tpcOnepointCal_measPower(uint8_t phyId, const int16_t pwr[FTM_OPC_CHAINS]);
/* Code 203 (its packed structure). */
void cust_OPC_dbg(const uint8_t *req);
/* The GLUT offset of a GLUT word: (w >= 512 ? w - 1024 : w) / 4. */
int8_t tpcOnepointCal_glutOffset(uint16_t w);
/* Response 4 with value (129 done, 4 non-linear); exit point 1 for the
 * full-point scheme, 2 for the one-point. */
void tpcCal_sendResult(uint32_t phyId, uint32_t value, uint32_t exit_point);

/* One band's record, rebuilt at each start. */
struct tpc_opc_band {
    uint8_t bandId, numChain, numChan;
    uint16_t chans[FTM_OPC_CHANS];
    uint16_t chainMask[FTM_OPC_CHAINS];
    uint16_t txPwr_db2;
};
/* One channel's result. */
struct tpc_opc_result {
    int16_t measPwr[FTM_OPC_CHAINS];
    uint16_t freq;
    uint8_t attempts[FTM_OPC_CHAINS];
    int8_t glutOffset[FTM_OPC_CHAINS];
    uint8_t therm[FTM_OPC_CHAINS];
};
struct tpc_opc_view {
    uint8_t running;
    uint8_t bandIdx, chanIdx, attempts;
    int16_t chainIdx;
    bool loopPending;
    uint16_t freq, chainMask, tgtPwr_db8;
    const tpc_opc_band *bands;                      /* FTM_OPC_BANDS */
    const tpc_opc_result (*results)[FTM_OPC_CHANS]; /* per band */
};
tpc_opc_view tpcOnepointCal_state(void);
void tpcOnepointCal_reset(void);
