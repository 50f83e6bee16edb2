/*
 * The multi-chain PAPRD layer's per-PHY calibration context, shared with
 * the transceiver's PAPRD object (phy/hca/hca_HwComponentTrxKeld_Pellor_paprd.h),
 * which steps the DPD training through it.
 *
 * One record per PHY, laid at the PHY/RF start-up (phyrf_mc_PaprdInit);
 * the state machine and the transceiver's steps run on one thread at a
 * time and take no lock.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_timer.h"

/* Calibration states of the context's step. */
enum phyrf_paprd_step : uint32_t {
    PHYRF_PAPRD_SM_NEXT_TABLE = 0,
    PHYRF_PAPRD_SM_UNUSED_1 = 1,
    PHYRF_PAPRD_SM_SEND_FRAME = 2,
    PHYRF_PAPRD_SM_FRAME_SENT = 3,
    PHYRF_PAPRD_SM_STOP = 4,
    PHYRF_PAPRD_SM_IDLE = 5,
    PHYRF_PAPRD_SM_ALL_TRAINED = 6,
    PHYRF_PAPRD_SM_STARTED = 7,
    PHYRF_PAPRD_SM_MEM_DPD = 8,
    PHYRF_PAPRD_SM_UNUSED_9 = 9,
    PHYRF_PAPRD_SM_RESTART = 10,
};

#define PHYRF_PAPRD_CHAINS_MAX 2u
/* "No table" of the current table index. */
#define PHYRF_PAPRD_NO_TABLE 8u

/* The PAPRD calibration context of a PHY (pPaprdStruct). */
struct phyrf_paprd_ctx {
    uint32_t step;
    uint16_t counter;
    uint32_t phyOff_cnt;
    uint8_t trainGainIdx;  /* fixed gain index of test transmits */
    uint32_t gainOverride; /* non-zero: trainGainIdx holds */
    uint32_t paprd_done[PHYRF_PAPRD_CHAINS_MAX];
    uint8_t centreFreq; /* calibrate on the centre frequency */
    uint8_t wideDpd;
    uint8_t option[3];
    uint32_t abortFlag;
    uint32_t resetCountAtFrame;
    uint32_t secondaryDpd, dpdOffset;
    uint32_t calFinished;
    uint8_t paprdType; /* 0 memoryless, 1 memory DPD */
    uint8_t completeMask;
    uint32_t framePending; /* a step handed work away: the machine waits */
    uint32_t runWord;
    uint8_t runByte[3];
    uint16_t walChannel;
    uint32_t dpdRunning;
    uint32_t recover_dpd;
    uint8_t dpd_recovery_count;
    uint32_t recoveryArmed;
    cmnos_timer recoveryTimer;
    uint8_t runByte2;
    uint32_t tailWord;
    /* The transceiver's training fields. */
    int8_t retry_dpd;
    int8_t retryLimit; /* 6 in mission mode, 12 otherwise */
    uint8_t fixedGainIdx;
    uint8_t fixedIndexMode;
    uint8_t curChain, curTable;
    uint16_t txErrCount;
    uint8_t txChainMask;
    uint8_t unreadByte; /* written by 0x1123C, read by nobody */
    /* The start timer of a calibration and its request. */
    cmnos_timer startTimer;
    uint32_t startTimerArmed;
    uint8_t timerRequest;
    uint16_t timerChannel;
    uint16_t abortCount;
    uint32_t extWord;
    uint32_t trainingStatus; /* the last training-status answer */
    uint8_t flushCount;      /* training frames flushed in a row */
    uint8_t failCase;        /* bit 1: a chain left tables untrained */
    uint32_t newChanRequest; /* a channel change met a running calibration */
    uint16_t completedFrames;
    uint8_t lastTornType; /* the DPD type the last teardown ended */
    uint16_t calChannel;  /* the channel the DPD state machines last prepared */
    /* What the channel change's calibration trigger learnt: whether DPD
     * is enabled on the channel, the PAPRD trigger status, and whether
     * DPD runs while several home channels share the PHY. */
    uint32_t dpdEnabled;
    uint32_t triggerStatus;
    uint32_t mccDpd;
};

/* The thermal record of a PHY (pPaprdThermStruct). */
struct phyrf_paprd_therm {
    cmnos_timer tempTimer;
    int16_t calTemp;
    uint16_t thermalChannel;
    uint32_t tempTimerStatus; /* 1 while the temperature timer runs */
    uint32_t tempRecalcount;
    uint8_t dpdTemperatureDelta;
    uint8_t recalInProgress;
    uint32_t bNeedTempRecal;
    uint8_t rfModeAtCal;
    uint32_t tempTriggered;
};
phyrf_paprd_therm *phyrf_mc_PaprdTherm(uint32_t phy_id);

/* A training frame's start event as the transmit path reports it. */
struct phyrf_paprd_frame_start {
    uint32_t status; /* 1: the frame went out */
    uint32_t abort;
    uint32_t flushed;
    uint32_t time;
    uint32_t homeChannel;
};

/* A training frame's completion as the transmit path reports it. */
struct phyrf_paprd_frame_done {
    uint32_t kind; /* 1: a training frame */
    uint8_t chain, table;
    uint16_t channel;               /* the frame's channel (MHz) */
    uint16_t walPrimary, walCentre; /* the WAL's channel candidates */
    uint32_t abort_ppdu;
    uint32_t status; /* PHYRF_PAPRD_DONE_* */
    uint32_t txErrStatus, flushReason, ctxFlags, pdevPaused, schCmdResult;
    uint32_t scan;
    uint8_t reason;
    uint32_t resetCount; /* the PHY reset count the frame went out with */
};
#define PHYRF_PAPRD_DONE_SENT 0u
#define PHYRF_PAPRD_DONE_ABORT 1u
#define PHYRF_PAPRD_DONE_RETRY 2u
#define PHYRF_PAPRD_DONE_TBTT 9u
/* The flush reason that counts a flushed frame. */
#define PHYRF_PAPRD_FLUSH_COUNTED 3u
/* The reason byte that turns a completion into a TBTT flush. */
#define PHYRF_PAPRD_REASON_TBTT 57u
/* The WAL channel of a completed frame and its status: 1 (abort) when the
 * frame's channel, the scan, the PHY reset count or an abort says the
 * frame no longer trains the calibration's channel. */
void phyrf_mc_PaprdCheckTxChannel(phyrf_phy_ctx *phy, phyrf_paprd_frame_done *ev);
/* The transmit path's answers of a training request, as the 76-byte
 * messages carry them: the request (44 bytes) with the status word at 44
 * and the event time at 56.  The completion reaches the PAPRD object's
 * TrainingFrameCompleted with the WAL's channel candidates, the start its
 * TrainingFrameStarted; a message of another PHY, or a short one, is
 * dropped. */
#define PHYRF_PAPRD_MSG_BYTES 76u
#define PHYRF_PAPRD_MSG_STATUS 44u
#define PHYRF_PAPRD_MSG_TIME 56u
void phyrf_mc_PaprdTxCompletion(const uint8_t *msg, uint32_t len, uint16_t walPrimary, uint16_t walCentre);
void phyrf_mc_PaprdTxStarted(const uint8_t *msg, uint32_t len);
/* The PHY reset count a training frame records. */
uint32_t phyrf_mc_PaprdResetCount(void);
void phyrf_mc_PaprdNoteReset(void);
/* The abort of a running calibration and the transceiver commands a
 * completion sends. */
void phyrf_mc_PaprdAbort(phyrf_phy_ctx *phy);
/* Cancels an armed PAPRD start timer (0x11258): the calibration it
 * would start does not run, and the temperature supervision stops. */
void phyrf_mc_PaprdCancelTimer(phyrf_phy_ctx *phy);
void phyrf_mc_PaprdTrxCmd11232(phyrf_phy_ctx *phy);
void phyrf_mc_PaprdTrxCmd11233(phyrf_phy_ctx *phy);
void phyrf_mc_PaprdTrxCmd11241(phyrf_phy_ctx *phy);
uint32_t phyrf_mc_PaprdTrxCmd1124A(phyrf_phy_ctx *phy);
/* Clears both chains' trained tables and disables PAPRD in the device. */
void phyrf_mc_PaprdDisable(phyrf_phy_ctx *phy);
/* Loads the PHY's PAPRD board-data section into the transceiver. */
void phyrf_mc_PaprdLoadBdfParams(phyrf_phy_ctx *phy);

/* The start delay of a DPD calibration (milliseconds): 25 in factory
 * test, else 300, or the configured period. */
uint16_t *phyrf_mc_DpdTimerPeriodMs(void);

/* The context of PHY phy_id (PHY 0 for an id this image does not have). */
phyrf_paprd_ctx *phyrf_mc_PaprdCtx(uint32_t phy_id);
/* step := idle; clears the counter, phyOff_cnt, the centre-frequency flag,
 * the option bytes, recover_dpd and the last word. */
void phyrf_mc_PaprdResetCtx(phyrf_paprd_ctx *ctx);

/* Runs the PHY's DPD state machine until a step hands work away (the
 * training-frame-pending flag); a state no step produces is idle and
 * ends the run. */
void phyrf_mc_PaprdRunSm(phyrf_phy_ctx *phy);
/* Stops the temperature supervision of the PHY when it runs. */
void phyrf_mc_StopTempTimer(phyrf_phy_ctx *phy);
/* Records that the transceiver enabled DPD: the wide-channel flags of the
 * current channel (mission mode only). */
void phyrf_mc_PaprdDpdEnabled(phyrf_phy_ctx *phy);
/* Disarms the recovery timer when it is armed. */
void phyrf_mc_CancelRecoveryTimer(uint32_t phy_id);
/* 1 when the transceiver's DPD enable mask equals the PHY's complete mask. */
uint32_t phyrf_mc_IsDpdCalComplete(phyrf_phy_ctx *phy);
/* The TD value of the PAPRD log records: 0, 1 or 2 by PHY RF mode (a mode
 * above 7 is reset to 0 first). */
uint32_t phyrf_mc_PaprdGetTd(phyrf_phy_ctx *phy);
/* The PA temperature (°C): the warmest of chains 0 and 1 of the transmit
 * chain mask, -255 when the mask has neither, -1 for an empty mask, no
 * handle or a PHY other than 0. */
int16_t readCurrentTemp(phyrf_phy_ctx *phy);
/* Asks the transceiver for the scaling word of slope and a temperature
 * delta and programs it; a word the transceiver does not give programs
 * nothing. */
void ApplyTempScaling(phyrf_phy_ctx *phy, uint32_t slope, int32_t delta);

/* ---- training frames ----------------------------------------------------------------------- */

/* The training transmit request the PAPRD object hands to the transmit
 * path, in the transmit path's layout (byte offsets; little-endian): the
 * chain is the transmit path's chain shift and the mode word 1 has the
 * request's flags choose the rate, so the frame goes out on the chain it
 * trains at the MCS of byte 38. */
#define PHYRF_PAPRD_TREQ_BYTES 44u
#define PHYRF_PAPRD_TREQ_PHY 0u
#define PHYRF_PAPRD_TREQ_TABLE 1u
#define PHYRF_PAPRD_TREQ_CHAIN 2u
#define PHYRF_PAPRD_TREQ_CHAIN_MASK 3u
#define PHYRF_PAPRD_TREQ_LEN 4u /* u16 */
#define PHYRF_PAPRD_TREQ_MPDU_A 6u
#define PHYRF_PAPRD_TREQ_MPDU_B 7u
#define PHYRF_PAPRD_TREQ_DURATION 8u   /* u32, microseconds */
#define PHYRF_PAPRD_TREQ_MODE 12u      /* u32 */
#define PHYRF_PAPRD_TREQ_PHY_INPUT 16u /* u32 address */
#define PHYRF_PAPRD_TREQ_HANDLE 20u    /* u32 address */
#define PHYRF_PAPRD_TREQ_CHANNEL 24u   /* u16 MHz */
#define PHYRF_PAPRD_TREQ_FLAGS 36u     /* u8 */
#define PHYRF_PAPRD_TREQ_MCS 38u       /* u8 */
/* The mode word: the rate, preamble and bandwidth by the flags, the chain
 * mask 1 shifted by the chain. */
#define PHYRF_PAPRD_TREQ_MODE_BY_FLAGS 1u
/* Send configuration flags of the request. */
#define PHYRF_PAPRD_TREQ_F_MEM_DPD 0x1u
#define PHYRF_PAPRD_TREQ_F_24G 0x2u
#define PHYRF_PAPRD_TREQ_F_5G 0xAu
#define PHYRF_PAPRD_TREQ_F_5G_EXTRA 0x4u
/* Refusals of a training frame. */
#define PHYRF_PAPRD_TX_DISABLED 1u
#define PHYRF_PAPRD_TX_NO_DEVICE 3u
#define PHYRF_PAPRD_TX_TOO_LONG 4u
#define PHYRF_PAPRD_TX_TOO_MANY_MPDUS 5u
#define PHYRF_PAPRD_TX_PENDING 7u

/* The transmit path's taker of training requests: 0 when it takes the
 * request, else the refusal. */
typedef uint32_t (*phyrf_paprd_training_sender)(const uint8_t *req);
void phyrf_mc_SetTrainingSender(phyrf_paprd_training_sender sender);
phyrf_paprd_training_sender phyrf_mc_TrainingSender(void);

/* The transmit path's PAPRD transmit statistics of a PHY: a 68-byte block
 * whose first nine words are the counters hw_queued, hw_reaped, tx_done,
 * tx_abort, tx_abort_compl_err_status, tx_abort_pdev_suspend,
 * tx_async_enqueue, tx_async_dequeue and tx_fail; null when the PHY has
 * no pdev. */
#define PHYRF_PAPRD_TX_STATS_BYTES 68u
#define PHYRF_PAPRD_TX_STATS_COUNTERS 9u
typedef const uint32_t *(*phyrf_paprd_tx_stats_getter)(uint32_t phy_id);
void phyrf_mc_SetTxStatsGetter(phyrf_paprd_tx_stats_getter getter);
/* The two snapshots of a calibration (start and end, one pair for all
 * PHYs): the start clears both and copies the PHY's statistics into the
 * start snapshot, the end copies them into the end snapshot (1; 0 when
 * the PHY has no statistics, and nothing is copied). */
void phyrf_mc_PaprdTxStatsStart(uint32_t phy_id);
uint32_t phyrf_mc_PaprdTxStatsEnd(uint32_t phy_id);
/* Logs each counter's end snapshot minus its start snapshot. */
void phyrf_mc_LogPaprdTxStats(void);

/* The transmit path's hand-over of a PHY to the background memory-DPD
 * thread, and whether that thread is busy. */
struct phyrf_mem_dpd_ops {
    void (*schedule)(uint32_t phy_id);
    uint32_t (*busy)(void);
};
void phyrf_mc_SetMemDpdOps(const phyrf_mem_dpd_ops *ops);
const phyrf_mem_dpd_ops *phyrf_mc_MemDpdOps(void);

/* ---- DPD status to the host --------------------------------------------------------------- */

/* Where the DPD status of a PHY goes (the WLAN's DPD status event):
 * the PHY id and the status (1: the PHY's DPD tables are trained). */
typedef void (*phyrf_dpd_status_sink)(uint32_t phy_id, uint32_t status);
void phyrf_mc_SetDpdStatusSink(phyrf_dpd_status_sink sink);
/* The PHY's DPD status: the transceiver's completion answer when the
 * board enables DPD, else 0. */
uint32_t phyrf_mc_DpdStatus(phyrf_phy_ctx *phy);
/* Sends the PHY's DPD status and clears its request flag. */
void phyrf_mc_SendDpdStatus(phyrf_phy_ctx *phy);
/* 1 while the host waits for the PHY's DPD status. */
uint32_t phyrf_mc_DpdStatusRequested(uint32_t phy_id);
/* The host's DPD request for a channel: the transceiver takes the enable;
 * in mission mode the request waits for the calibration's end, unless the
 * board has no DPD and the request enables it, which is answered at once. */
void phyrf_mc_PaprdChannel(phyrf_phy_ctx *phy, uint16_t channel, uint32_t enable);

/* ---- temperature supervision and recovery ------------------------------------------------- */

#define PHYRF_PAPRD_TEMP_PERIOD_US 1000000ull
#define PHYRF_PAPRD_RECOVERY_US 60000000ull
/* 1 while the PHY's trained DPD tables are valid (1 for PHY 0 at start). */
uint8_t *phyrf_mc_DpdDoneStatus(uint32_t phy_id);
/* The temperature seen at the previous tick. */
int16_t *phyrf_mc_LastTemp(void);
/* Arms the recovery timer (isRecovery 1, one shot) or the temperature
 * timer (periodic) on the calling thread. */
void phyrf_mc_ArmPaprdTimer(phyrf_phy_ctx *phy, uint32_t isRecovery);
/* Starts the temperature timer in mission mode when the board enables
 * temperature recalibration. */
void phyrf_mc_StartTempTimer(phyrf_phy_ctx *phy);
/* The start of temperature supervision at the end of a calibration. */
void phyrf_mc_StartTempRecalTimer(phyrf_phy_ctx *phy);
/* 1 (with a log) while the PHY's calibration runs. */
uint32_t phyrf_mc_IsCalInProgress(uint32_t phy_id);
/* The temperature tick: rescales the DPD tables for a drift below the
 * board's delta and retriggers DPD at the delta. */
void dpd_temp_timer_handler_0(cmnos_timer *timer, uint32_t arg);
/* The recovery timer's expiry: a DPD calibration again. */
void dpd_recovery_timer_handler_0(cmnos_timer *timer, uint32_t arg);
