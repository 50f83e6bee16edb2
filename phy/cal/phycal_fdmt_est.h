/*
 * The FDMT estimation core: the DFT results of a measurement with their
 * saturation protection, the image-rejection estimate and stop test, the
 * timing search with derotation, the per-tone IQ mismatch solve, the
 * accumulation over iterations and the correction taps.  Integer fixed
 * point throughout.
 *
 * Buffer position p of a measurement holds the DFT value of bin
 * fdmtPosBin(p): p x 2 for p up to T + 1, and the mirror -(N - p) x 2
 * above, N = 2T + 3.  The waveform plays the even positions, so the image
 * of every played tone lands on an odd position.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

#define FDMT_MAX_T 43u
#define FDMT_MAX_N (2u * FDMT_MAX_T + 4u)
#define FDMT_MAX_ENGINES 2u
#define FDMT_TAPS 11u
/* The delay search: candidates base - d - 1 and base + d for d 0-200. */
#define FDMT_DELAY_SPAN 201u
#define FDMT_RSB_FLOOR 29u
#define FDMT_RSB_DONE_X8 1130031u

struct fdmtCplx {
    int16_t re, im;
};
struct fdmtC32 {
    int32_t re, im;
};

struct fdmtEngine {
    uint32_t chain;
    uint8_t failed, done, rxCoeffUsed, shift;
    fdmtCplx buf[3][FDMT_MAX_N];
    uint32_t rsbEst, rsbPrev;
    int32_t winner;
    fdmtC32 gammaTx[FDMT_MAX_N], gammaRx[FDMT_MAX_N];
    fdmtC32 accTx[FDMT_MAX_N], accRx[FDMT_MAX_N];
    fdmtC32 txTaps[FDMT_TAPS], rxTaps[FDMT_TAPS];
    int32_t txX7, rxX7;
    int32_t dcAmp, dcPhase;
    fdmtC32 dcEst;
};

/* The part of the calibration context the estimation reads. */
struct fdmtEst {
    uint32_t bwClass;
    uint32_t T, N;
    uint32_t numEngines;
    uint32_t calFailed;
    uint32_t iteration;
    uint32_t run;
    int32_t baseDelay;
    int32_t toneOffset;
    fdmtEngine eng[FDMT_MAX_ENGINES];
};

/* T of a bandwidth class. */
uint32_t fdmtNumTones(uint32_t bwClass);
/* The DFT bin of buffer position p (signed). */
int32_t fdmtPosBin(uint32_t T, uint32_t p);
/* The phase step of buffer position p per sample of delay, in 1536ths of a
 * turn, for a DFT of len samples. */
int32_t fdmtPosPhase(uint32_t T, uint32_t p, uint32_t len);
/* 8-bit cosine and sine of a phase in 1536ths of a turn. */
int32_t fdmtCos(int32_t phase);
int32_t fdmtSin(int32_t phase);

/* Bits a 24-bit signed value needs above bit 15. */
uint32_t fdmtSatNeed(uint32_t v24);
/* Stores the 2 x (T + 2) entries of one measurement (meas 0-3; 1-3 go to
 * buffer meas - 1) from the calibration-information memory at words. */
void fdmtStoreDft(fdmtEst *e, uint32_t engine, uint32_t meas, const uint32_t *words);
/* Reads the DFT results of every engine from the window. */
void fdmt_read_cal_info_mem(fdmtEst *e, uint32_t meas, uint32_t phyBase);
void fdmt_rsb_estimate(fdmtEst *e);
/* rsbEst in tenths of a dB. */
int32_t fdmtRsbDb10(uint32_t rsbEst);
uint32_t fdmt_all_done(fdmtEst *e);
/* The winner of the timing search on buffer b of an engine (also kept in
 * the engine), after which the buffer is derotated. */
int32_t fdmt_delay_search(fdmtEst *e, uint32_t engine, uint32_t b, uint32_t dftLen);
/* (a + jb) / (c + jd), regularised, in Q15. */
fdmtC32 fdmtCdiv(fdmtC32 num, fdmtC32 den);
void fdmt_iq_estimate(fdmtEst *e, uint32_t engine, bool tx);
void fdmt_tx_dc_accumulate(fdmtEst *e, uint32_t engine, uint32_t iter);
void fdmt_iq_accumulate(fdmtEst *e, uint32_t engine, bool rx, uint32_t iter);
/* Fits the taps of a direction (1 transmit, 2 receive); false when the
 * class has no fit (taps left as they were). */
bool fdmt_fit_taps(fdmtEst *e, uint32_t engine, uint32_t dir);

extern const int8_t fdmtSinQuarter[385];
extern const int16_t fdmtLog10Tbl[64];
