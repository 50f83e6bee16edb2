/*
 * Transmit predistortion (PAPRD) of the integrated PHY: the per-PHY state
 * and calibration settings every PAPRD routine shares, the command entry
 * of the chip layer, the static settings and training set-up, and the
 * memoryless table built from the binned training data.
 *
 * The command frame comes from the PHY/RF layer's PAPRD component and is
 * not trusted: a chain above 1, a table above 7 or a GLUT index above 7
 * is refused before it indexes any array or register block.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "phy/phydev.h"

#define PAPRD_CHAINS 2u
#define PAPRD_TABLES 8u
#define PAPRD_GLUTS 8u
#define PAPRD_BINS 64u
#define PAPRD_FRAME_BYTES 368u
#define PAPRD_RESP_BYTES 2192u

/* Command frame bytes the static settings read. */
#define PAPRD_FRM_CMD 0u
#define PAPRD_FRM_TRACE 1u
#define PAPRD_FRM_FORCED_SQ 2u
#define PAPRD_FRM_TYPE 3u
#define PAPRD_FRM_TPWR_MAX 4u
#define PAPRD_FRM_TPWR_MIN 5u
#define PAPRD_FRM_WORD 8u /* 32-bit word of commands 13 and 16 */
#define PAPRD_FRM_DT 12u  /* signed temperature difference of command 16 */
#define PAPRD_FRM_TRAIN_PKT 16u
#define PAPRD_FRM_TX_GAIN 23u
#define PAPRD_FRM_GLUT 30u
#define PAPRD_FRM_CHAIN 32u
#define PAPRD_FRM_TABLE 33u
#define PAPRD_FRM_TPC_IDX 0x21u

struct paprdTableResult {
    uint16_t sq_idx_hw;
    int16_t nmsex10;
    uint32_t SQ;
};

/* One PHY's PAPRD state; the reference words are 32-bit addresses. */
struct PaprdStruct {
    uint8_t enable;
    uint8_t pad1;
    uint16_t channel;
    uint32_t smallSignalGain;
    uint32_t paprdTable[PAPRD_BINS];
    uint32_t doneMask[PAPRD_CHAINS];
    uint32_t failMask[PAPRD_CHAINS];
    uint16_t validChainMask;
    uint8_t txChain;
    uint8_t tableIndex;
    uint8_t glutIndex;
    uint8_t traceLevel;
    uint8_t forced_sq_idx;
    uint8_t pad2;
    uint32_t SQ;
    uint8_t training_done_for_curr_table_idx;
    uint8_t tableUpdated;
    uint8_t curveFitError;
    uint8_t pad3;
    uint32_t sq_idx_hw;
    uint8_t paprdType;
    uint8_t tx_gain_idx;
    uint8_t sq_idx_sw;
    uint8_t phyId;
    uint32_t trainingRxGain;
    uint8_t flags;
    uint8_t newRxGain;
    int8_t dpdDynDacgain;
    uint8_t warmpacket_cnt;
    uint8_t max_warmpackets;
    uint8_t pad4[3];
    uint32_t warmpacketsupport;
    uint32_t DynDacRecalStatus;
    uint8_t adapDacPktCnt;
    uint8_t dpdGlutEndIdx[PAPRD_CHAINS];
    uint8_t pad5;
    paprdTableResult tableResult[PAPRD_CHAINS][PAPRD_TABLES];
    uint32_t memDpdRefs[24];
    int8_t memDpd_standalone_coefShift;
    uint8_t memDpd_bin_size_sel;
    uint16_t memDpdScaling;
    uint8_t memDpdDelay[6];
    uint8_t memDpdTapSel[18];
    uint8_t memDpdFlags[2];
    /* Attenuation of the training loop-back from the transmit gain index
     * (1) or from the measured power (0). */
    uint8_t gainIdxMode;
    /* The transceiver's training progress: a table's training started,
     * the table-set counter of a new table, all tables trained, only
     * table 0 trained (fixed-index mode) and the tuning override. */
    uint8_t trainingStarted;
    uint8_t tableSetCounter;
    uint8_t calComplete;
    uint8_t fixedIndexMode;
    uint8_t tuningOverride;
    /* The training set-up found no bus address for the memory-DPD capture:
     * a memory training cannot pass. */
    uint8_t edpdRawMissing;
    /* The training's AGC2 power and the DC estimates of its receiver, as
     * the debug print reads them. */
    int8_t agc2Power;
    uint8_t pad6;
    int16_t dcEstI, dcEstQ;
    uint8_t reserved[289];
};
static_assert(sizeof(PaprdStruct) == 888, "the PAPRD state is 888 bytes");
static_assert(offsetof(PaprdStruct, paprdTable) == 8 && offsetof(PaprdStruct, doneMask) == 264, "table words");
static_assert(offsetof(PaprdStruct, tableResult) == 328 && offsetof(PaprdStruct, memDpdRefs) == 456,
              "result entries and reference words");

/* The fields of the PAPRD calibration settings the routines read. */
struct PaprdCalFields {
    uint8_t dpdTgtPwrMax, dpdTgtPwrMin;
    uint8_t curveFit[PAPRD_CHAINS];
    uint16_t memlessMask[5][PAPRD_CHAINS];
    uint8_t edpdAdapDacGainEnable;
    uint8_t memlessAdapDacMask;
    uint8_t dpdAdapDacPktCnt;
    uint8_t comprThrMemless, comprThrMem;
    int8_t nmseLimit;
    uint8_t max_warmpackets;
    uint8_t verbose;
    uint8_t tablePrint;
    uint8_t postScaling;
    uint8_t xpa;
    uint8_t tpcGLUTIdxDpdRange, tpcGLUTDpdRangeMode, DpdGlutEndIdx, DpdExtGlutEndIdx;
    uint8_t minTxPwrOffset;
    uint8_t amamPct[2][PAPRD_CHAINS], ampmPct[2][PAPRD_CHAINS];
    int8_t agc2Power[2][5];
    uint8_t dpdPostScalingValue[2][PAPRD_CHAINS];
    uint8_t refPout[PAPRD_CHAINS];
    uint8_t curve_fit_noise_bin[PAPRD_CHAINS];
    uint16_t curve_fit_sm_sgi_gain[PAPRD_CHAINS];
    uint16_t limitA, limitB, field100;
    uint32_t trainPwr;
    int8_t max_dac_gain[2][PAPRD_CHAINS][PAPRD_TABLES];
    int8_t ldpdDacGain[2][PAPRD_CHAINS][PAPRD_GLUTS], edpdDacGain[2][PAPRD_CHAINS][PAPRD_GLUTS];
    int8_t dpdWarmPktDacGain[2][PAPRD_CHAINS][PAPRD_GLUTS];
    int8_t dacGainMax[PAPRD_CHAINS][PAPRD_GLUTS];
    uint8_t dpdWarmPktEnable;
    /* Memory DPD: per chain the self-equaliser bits by bandwidth index and
     * the receive-IQ flags, the memory-Q word (4 bits per bandwidth
     * index), the accelerator switch (bit 0), and the minimum loop-back
     * delays per band (1, then 0), chain and bandwidth index. */
    uint8_t edpdSelfEqualizerEnable[PAPRD_CHAINS];
    uint8_t edpdRxIQMask[PAPRD_CHAINS];
    uint32_t memDpdQ;
    uint8_t edpdHwAcc;
    uint8_t minLoopDly[2][PAPRD_CHAINS][5];
    /* The DAC/ADC configuration by bandwidth index (2 bits each), for
     * memoryless and for memory training. */
    uint16_t edpdAdcToDacRatio[2];
};
/* One PHY's PAPRD calibration settings. */
struct PaprdCalSetting : PaprdCalFields {
    uint8_t reserved[756 - sizeof(PaprdCalFields)];
};
static_assert(sizeof(PaprdCalSetting) == 756, "the PAPRD settings are 756 bytes");

PaprdStruct *phy_paprd_state(void);
PaprdCalSetting *phy_paprd_settings(void);
/* The NMSE of the last memory DPD training in 0.1 dB. */
extern int32_t nmsex10;
/* The raw training buffer of PHY 0 (four arrays of 64 words). */
uint32_t *phy_paprd_raw(void);
/* Lays the state, the settings and the saved registers afresh. */
void phy_paprd_forget(void);

/* ---- command flow ---------------------------------------------------------- */
uint32_t phy_core_PaprdGetBandFromChan(uint32_t freq);
uint16_t phy_core_PaprdTempScaleFactor(uint32_t coef, int8_t dT);
uint32_t phy_paprd_device_GetComplete(phyInput *in);
uint32_t phy_core_PaprdLoopbackTrainingComplete(phyInput *in, uint8_t *resp);
void phy_core_PaprdEnableDPD(phyInput *in, uint32_t maxPwr, uint32_t minPwr);
/* 1 when the frame's chain, table and GLUT bytes fit the arrays. */
bool phy_paprd_frame_ok(const uint8_t *cmd, uint32_t tableMax);

/* ---- static settings and training set-up ---------------------------------- */
uint32_t phy_paprd_device_InitStaticSettings(phyInput *in, const uint8_t *cmd);
void phy_paprd_device_post_config(phyInput *in);
void phy_paprd_device_Vell_programming(phyInput *in);
void phy_paprd_device_InitTrainingRegisters(phyInput *in);
/* The bus address of the memory-DPD capture the last set-up stored (0: none). */
uint32_t phy_paprd_edpd_raw_bus(void);
/* The loop-back attenuation of a transmit gain index. */
uint32_t phy_paprd_AttnFromGainIdx(uint32_t g);

/* ---- training status and signal quality ------------------------------------ */
uint32_t phy_paprd_device_TrainingStatus(phyInput *in);
uint32_t phy_paprd_device_TrainingCheckSignalQuality(uint32_t phyId, uint32_t base);
void phy_paprd_device_ReadTrainingData(uint32_t phyId, uint32_t *raw, uint32_t base);
void phy_paprd_device_ResetPaprdTraining(phyInput *in);
void phy_paprd_StopTraining(phyInput *in);
void phy_paprd_RestorePreCalSettings(phyInput *in);
void phy_paprd_device_RestoreMeasRegs(phyInput *in);
void phy_dev_phydbg_capture_stop(phyInput *in);
void phy_paprd_device_LogTrainingIndex(uint32_t phyId);
void phy_paprd_device_DebugPrint(uint32_t phyId, uint32_t base);

/* ---- training packet gains ------------------------------------------------------ */
uint32_t phy_paprd_device_GetGlutIdxFromTgtPwr_lumox(phyInput *in, const uint8_t *cmd, uint8_t *resp);
void phy_core_PaprdWarmPacketSupport(phyInput *in);
void phy_paprd_device_SetTrainingDacGain(phyInput *in);

/* ---- post-processing ----------------------------------------------------------- */
/* 0 when the capture shows improper compression (the DAC gain is lowered). */
uint32_t phy_paprd_CompressionCheck(phyInput *in, const uint32_t *raw);
uint32_t phyrf_paprd_post_processing(phyInput *in);
void phy_dev_MemDpdFromMemless(phyInput *in);

/* ---- memory DPD helpers ---------------------------------------------------------- */
/* nmsex10 of the signal and error sums. */
int32_t phy_dev_MemDpdNmse(uint64_t signal, uint64_t error);
bool phy_dev_MemDpdIsBandEdge(uint32_t freq, uint32_t bwIdx);
/* Scales the six standalone coefficients to 11 bits; the common shift. */
int8_t phy_dev_MemDpdQuantise(int32_t *I, int32_t *Q);
/* Word m (entry 2m) of a 16-entry memory look-up table. */
uint64_t phy_dev_MemDpdLutWord(const int16_t *v, uint32_t m);

/* ---- the eDPD accelerator -------------------------------------------------------- */
struct paprdAccProgram {
    int8_t baseDelay[6];
    int8_t factorTap[32][5];
    int8_t factorCode[32][5]; /* -1 unused */
    uint8_t dcOn;
    int16_t dcoI, dcoQ;
    /* The receive-IQ coefficients x0, conj_x0 and conj_x1_minus_conj_xm1
     * (Q11) and whether the correction is on. */
    struct {
        int32_t re, im;
    } rxiq[3];
    uint8_t rxiqOn;
};
/* Programs and runs the accelerator on the capture; 1 when it finished in
 * its polls without a slow memory read. */
uint32_t phy_dev_MemDpdAccRun(const paprdAccProgram *p, const void *capture);
/* Its results into the workspace (K = 32). */
void phy_dev_MemDpdReadAccResults(void);

/* ---- memory DPD training ---------------------------------------------------------- */
#define MEMDPD_SAMPLES 12288u
#define MEMDPD_CHUNK 3072u
#define MEMDPD_KERNELS 32u
#define MEMDPD_TAPS 7u
#define MEMDPD_LINE 21u
#define MEMDPD_MEMLESS_SET 18u
/* A kernel setting: base delays of taps 1-6, the tap count, per kernel
 * five factor codes (-1 unused, 0 x, 1 conj(x), 2 |x|) and taps (255
 * unused), the table rows (kernel of each power 0-4, 255 none; row 0 the
 * memoryless table, rows 1-10 the memory tables in model order), the
 * standalone kernels (255 none) and the 18 tap selections. */
struct memDpdKernelSet {
    int8_t baseDelay[6];
    uint8_t tapCount;
    int8_t factorCode[MEMDPD_KERNELS][5];
    uint8_t factorTap[MEMDPD_KERNELS][5];
    uint8_t tableRow[11][5];
    uint8_t standalone[6];
    uint8_t tapSel[18];
};
/* The stored set of a table index (0-7), or the memoryless set. */
const memDpdKernelSet *phy_dev_MemDpdKernelSet(uint32_t table_idx);

struct memDpdCplx {
    int32_t re, im;
};
/* The training context. */
struct dpdMemTrain {
    uint8_t status_;
    uint32_t sample_cnt;
    uint8_t restart;
    uint8_t enable_self_eql, hwAcc, dcEst, timingEst, rxiqTrain, rxiqOn, dcOn;
    int8_t sq_timing_offset;
    uint8_t is_160_mode;
    uint8_t table_idx;
    int8_t delay_ddr[MEMDPD_TAPS];
    int32_t start_pt, stop_pt;
    memDpdCplx tx[MEMDPD_LINE], rx[MEMDPD_LINE];
    int32_t mag[19];
    memDpdCplx rawTx[3], rawRx[3];
    uint32_t seen;
    int32_t dcoI, dcoQ;
    int64_t dcSumI, dcSumQ;
    uint32_t dcCnt;
    uint8_t dcDone, timingDone, refilled;
    int8_t timingOffset;
    uint32_t tmCnt[3][64], tmLast[3][64], tmChg[3][64];
    uint32_t timingSamples;
    uint8_t rxiqFlag[6];
    uint8_t rxiqTaps;
    uint8_t rxiqMask;
    memDpdCplx rxiqCoef[6]; /* x0, conj_x0, conj_x1_minus_conj_xm1, conj_x0_3rd, x0_x0, conj_x0_2nd */
    uint8_t MEM_DPD_Q, buf_len_eql;
    /* The self-equaliser: the memoryless forward model (Q12), the taps
     * (16-bit parts, oldest first) with their shift, and a refill through
     * them asked for. */
    memDpdCplx memlessCoef[5];
    memDpdCplx eqlTap[MEMDPD_LINE];
    int8_t eql_nshift;
    uint8_t refillEql;
    uint8_t coef_taps_training, coef_taps_training_for_ls;
    uint8_t trained[MEMDPD_KERNELS];
    memDpdCplx coef[MEMDPD_KERNELS + 1];
    uint64_t errSum, sigSum;
    uint32_t trace[32];
    uint32_t traceLen;
};
dpdMemTrain *phy_dev_MemDpdCtx(void);
void phy_dev_LoadKernelSetting(uint32_t table_idx);
/* The set the last load chose. */
const memDpdKernelSet *phy_dev_MemDpdCurrentSet(void);
/* The outputs of the context's coefficients, handed over. */
void phy_dev_MemDpdOutputs(phyInput *in);
void phy_dev_MemDpdConfig(phyInput *in);
void phy_dev_MemDpdInit(void);
void phy_dev_MemDpdSetDelays(void);
void phy_dev_MemDpdSetRxIqMask(uint32_t mask);
/* The kernel basis of the trained kernels from the delay lines (re, im),
 * and the target (re, im): the transmit sample at the reference tap x 8192. */
void phy_dev_MemDpdKernelBasis(int64_t (*phi)[2], int64_t *target);
memDpdCplx phy_dev_MemDpdRxIqApply(memDpdCplx p, memDpdCplx c, memDpdCplx n);
/* The memoryless forward model's output of a transmit sample. */
memDpdCplx phy_dev_MemDpdMemlessModel(memDpdCplx tx);
/* The self-equaliser's output over the last buf_len_eql loop-back samples
 * (hist[0] the oldest). */
memDpdCplx phy_dev_MemDpdSelfEqFir(const memDpdCplx *hist);
/* The capture buffer of the training (null when there is none). */
uint64_t *phy_dev_MemDpdCapture(void);
/* Runs the training on the capture; 0 when there is no capture to train on. */
uint32_t phy_dev_MemDpdTrain(phyInput *in);
/* Re-packs the capture: mode 1 through the self-equaliser, rxiq the DC and
 * receive-IQ correction, else the loop-back of sample i + sq_timing_offset. */
void phy_dev_MemDpdRefill(uint32_t mode, uint32_t rxiq, uint32_t log);
void phy_dev_MemDpdMemlessTable(void);
void phy_dev_MemDpdMakeAllLuts(void);
void phy_dev_MemDpdCopyTapSel(void);
void phy_dev_MemDpdHandOver(uint32_t phyId);
/* One 12-bit part of a capture sample, and a sample from its four parts. */
inline int32_t memdpd_part(uint64_t s, uint32_t bit)
{
    return (int32_t)(((uint32_t)(s >> bit) & 0xFFFu) ^ 0x800u) - 0x800;
}
inline uint64_t memdpd_sample(int32_t txI, int32_t txQ, int32_t rxI, int32_t rxQ)
{
    return ((uint64_t)((uint32_t)rxQ & 0xFFFu)) | ((uint64_t)((uint32_t)rxI & 0xFFFu) << 12) |
           ((uint64_t)((uint32_t)txQ & 0xFFFu) << 24) | ((uint64_t)((uint32_t)txI & 0xFFFu) << 36);
}

/* ---- hardware tables --------------------------------------------------------- */
/* The memory-DPD outputs the tables take: the memoryless part, the ten
 * look-up tables (16 entries; low word base and slope, high word the
 * backward difference) and the six standalone coefficients. */
struct paprdMemDpdOut {
    int16_t memlessI[PAPRD_BINS], memlessQ[PAPRD_BINS];
    uint64_t lutI[10][16], lutQ[10][16];
    uint32_t standalone[6];
};
paprdMemDpdOut *phy_paprd_memdpd_out(void);
void phy_paprd_device_PopulatePaprdTables(phyInput *in);
void phy_paprd_device_HwDisableAll(phyInput *in);
void phy_paprd_ConfigTempScaling(phyInput *in, uint32_t factor);
/* Byte offset of table t in the table memory; a look-up table's and the
 * standalone words' address of table t. */
uint32_t paprd_table_mem_offset(uint32_t t);
uint32_t paprd_memlut_addr(uint32_t lut, uint32_t t);
uint32_t paprd_standalone_addr(uint32_t t);

/* ---- memoryless table -------------------------------------------------------- */
int32_t phy_paprd_RoundDiv(int32_t a, int32_t b);
void phy_paprd_PolarToRect(int32_t *I, int32_t *Q, uint32_t magnitude, int32_t phase);
int32_t phy_paprd_CordicMag(int32_t a, int32_t b, int64_t *out);
void phy_core_PaprdPrepareRawdata(uint32_t phyId, const uint32_t *raw, int32_t *X, int32_t *Y, int32_t *theta,
                                  uint8_t *valid, int32_t *max_idx);
void phy_core_PaprdCalcGainFxp(phyInput *in, const uint32_t *raw);

/* ---- soft float, least squares and the curve fit ----------------------------- */
struct pdFloat {
    uint32_t m;
    int16_t e;
    int8_t s;
    uint8_t spare;
};
static_assert(sizeof(pdFloat) == 8, "soft float word pair");
pdFloat pdFloatNormalize(uint64_t m, int32_t e, int32_t s);
pdFloat pdFloatFromInt64(int64_t v);
int64_t pdFloatToInt(pdFloat f);
pdFloat pdFloatMul(pdFloat a, pdFloat b);
pdFloat pdFloatAdd(pdFloat a, pdFloat b);
pdFloat pdFloatSub(pdFloat a, pdFloat b);
pdFloat pdFloatDiv(pdFloat a, pdFloat b);
#define PAPRD_LS_MAX 32u
/* The weighted normal equations: the packed lower triangle (row i from
 * entry i(i+1)/2) of sum w conj(phi_i) phi_j, the right-hand side
 * sum w x conj(phi_i), and the solution. */
struct paprdLsWork {
    int8_t K;
    int64_t A[PAPRD_LS_MAX * (PAPRD_LS_MAX + 1) / 2][2];
    int64_t b[PAPRD_LS_MAX][2];
    int32_t c[PAPRD_LS_MAX][2];
    uint32_t counter;
};
paprdLsWork *phy_paprd_ls(void);
void phy_paprd_LsClear(uint32_t K);
/* Adds one weighted observation: K basis values phi (re, im) and the real
 * target; sums saturate. */
void phy_paprd_LsAccumulate(const int64_t (*phi)[2], int64_t target, int64_t w);
/* Solves the workspace; the solution is scaled by 2^fracBits and rounded. */
void phy_paprd_LdlSolve(uint32_t fracBits);
void phy_paprd_CurveFitOnBinning(uint32_t phyId, const uint32_t *n, const uint32_t *resid, const uint32_t *phase,
                                 const uint32_t *xsum, uint32_t *gain, uint32_t *table, uint32_t chain);
void phy_core_PaprdProcessTrainingDataWithCurveFit(phyInput *in, const uint32_t *raw);

/* A table entry from its two 14-bit parts, and back. */
inline uint32_t paprd_pack(int32_t i, int32_t q) { return ((uint32_t)i & 0x3FFFu) | (((uint32_t)q & 0x3FFFu) << 16); }
inline int32_t paprd_entry_i(uint32_t e) { return (int32_t)((e & 0x3FFFu) ^ 0x2000u) - 0x2000; }
inline int32_t paprd_entry_q(uint32_t e) { return (int32_t)(((e >> 16) & 0x3FFFu) ^ 0x2000u) - 0x2000; }
