/*
 * The calibration state machine: per calling context a calibration
 * profile (a list of calibration types), the sequence of records built
 * from it, and the run of that sequence, each record one transceiver
 * command, timed and counted in the calibration statistics.
 *
 * Calling contexts are 0 to 9; a request naming another context runs
 * nothing.  Profiles come from the settings and the factory-test
 * handlers: an entry naming no calibration type ends the profile (logged)
 * and a profile holds at most PHYRF_CAL_PROFILE_ENTRIES - 1 entries
 * before its end marker, so the sequence always has room for its own end
 * marker.
 *
 * Everything runs on the WLAN thread that owns the reset and the
 * calibration.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"

struct phyrf_phy_ctx;
struct phyrf_tpc_pktlog_ops;

#define PHYRF_CAL_MAX_TYPE 26u
#define PHYRF_CAL_CTX_LAST 9u
#define PHYRF_CAL_CTX_COUNT 10u
#define PHYRF_CAL_CTX_NONE 11u
#define PHYRF_CAL_CTX_DPD 3u
#define PHYRF_CAL_PROFILE_ENTRIES 32u
#define PHYRF_CAL_PROFILE_END 0xFFu
#define PHYRF_CAL_SEQ_RECS 32u
#define PHYRF_CAL_SEQ_END 0xFFu
#define PHYRF_CAL_RESULT_OK 8u
#define PHYRF_CAL_RESULT_FAIL 4u
#define PHYRF_CAL_TIMED_CTXS 4u

/* Calibration types with a name. */
enum phyrf_cal_type : uint8_t {
    PHYRF_CAL_ADC = 0,
    PHYRF_CAL_DAC = 1,
    PHYRF_CAL_NOISE_FLOOR = 3,
    PHYRF_CAL_RXDCO = 4,
    PHYRF_CAL_COMB_TXLO_TXIQ_RXIQ = 5,
    PHYRF_CAL_DPD_MEMORYLESS = 13,
    PHYRF_CAL_DPD_MEMORY = 14,
    PHYRF_CAL_IBF = 15,
    PHYRF_CAL_PDET_AND_PAL = 16,
    PHYRF_CAL_RXDCO_IQ = 17,
    PHYRF_CAL_RXDCO_DTIM = 18,
    PHYRF_CAL_BWFILTER = 21,
    PHYRF_CAL_PADROOP = 23,
    PHYRF_CAL_RXSPUR = 25,
};

/* One record of the calibration sequence. */
struct phyrf_cal_seq_rec {
    uint8_t type;   /* PHYRF_CAL_SEQ_END ends the sequence */
    uint8_t enable; /* 0 disabled, 1 enabled, 2 enabled in context 7 */
    uint8_t first;  /* 0 in the first record */
    uint8_t lastIdx;
    uint32_t pIn;  /* the calibration's input record */
    uint32_t pOut; /* its output word */
    uint8_t calTypeVarianceId;
    uint8_t pad0[3];
    uint32_t built; /* 1 once a builder filled the record */
    uint8_t type2;
    uint8_t pad1[3];
};
static_assert(sizeof(phyrf_cal_seq_rec) == 24, "a sequence record is 24 bytes");

/* A calibration's input record: the request the transceiver's state
 * machine reads (channel context, type, the run command, two per-type
 * bytes) in a 12-byte slot. */
struct phyrf_cal_input {
    hcaCalContext req;
    uint32_t spare;
};
static_assert(sizeof(phyrf_cal_input) == 12, "an input record is 12 bytes");

/* The last run of a type. */
struct phyrf_cal_timing {
    uint8_t phyId, context, type, calTypeVarianceId;
    uint32_t start_us, end_us;
    uint32_t result; /* PHYRF_CAL_RESULT_OK or _FAIL */
};

/* Durations of a type in a context (contexts 0 to 3). */
struct phyrf_cal_run_stats {
    uint32_t ran, runs, last_start_us, min_us, max_us, total_us, last_us;
    uint32_t below, below_twice, above;
};

/* ---- profiles ---- */
/* The fresh-image state: every profile empty but context 3's {14}, the
 * sequence, timings and durations cleared. */
void phyrf_cal_sm_Reset(void);
/* The profile of PHY 0 for ctx (PHYRF_CAL_PROFILE_ENTRIES entries), null
 * for a context past 9. */
uint32_t *phyrf_cal_Profile(uint32_t ctx);
/* Lays the profile of ctx from n entries (at most
 * PHYRF_CAL_PROFILE_ENTRIES - 1 are taken) and ends it. */
void phyrf_cal_SetProfile(uint32_t ctx, const uint32_t *entries, uint32_t n);
/* The OR of 1 << type over the entries of ctx, up to the end marker or
 * the first entry naming no type (logged). */
uint32_t phyrf_cal_ProfileMask(uint32_t ctx);

/* ---- sequence ---- */
/* Builds the sequence of ctx; the number of records built (0 for a
 * context past 9). */
uint32_t phyrf_cal_BuildSequence(phyrf_phy_ctx *chanCtx, uint32_t ctx);
/* The sequence (PHYRF_CAL_SEQ_RECS + 1 records, the last room for the end
 * marker) and a type's input record and output word. */
const phyrf_cal_seq_rec *phyrf_cal_Sequence(void);
const phyrf_cal_input *phyrf_cal_Input(uint32_t type);
/* Builds and runs the sequence of ctx: null for a context past 9; a run
 * needs a channel context. */
const phyrf_cal_seq_rec *phyrf_cal_RunProfile(phyrf_phy_ctx *chanCtx, uint32_t ctx);
/* The entry of the WAL reset and the factory test: set-up, then the
 * profile unless ctx is PHYRF_CAL_CTX_NONE. */
void phyrf_cal_RunCalSm(phyrf_phy_ctx *chanCtx, uint32_t ctx);
/* The calling context of the factory test's calibration run. */
#define PHYRF_CAL_CTX_FTM 7u

/* The factory test's calibration-run record (84 bytes), kept for the
 * layer as the last run asked gave it: a longer record is cut, a shorter
 * one padded with zeros; null clears it. */
#define PHYRF_CAL_FTM_RUN_BYTES 84u
void phyrf_cal_SetFtmRunRecord(const uint8_t *rec, uint32_t n);
const uint8_t *phyrf_cal_FtmRunRecord(void);

/* The fast-channel-switch flags of the PHY before a run: all set, except
 * that a full channel switch (context 1) back to the channel, phy mode,
 * table index and RF mode its table index was last calibrated on clears
 * them (the chain masks unchanged too for all but the power detector's);
 * the start-up runs with a database calibrate everything. */
void phyrf_cal_UpdateFcsCtl(phyrf_phy_ctx *chanCtx, uint32_t callingCtx);

/* ---- statistics ---- */
/* Result kinds 0 triggered, 1 fail, 2 FCS, 3 FCS fail. */
void phyrf_cal_log_calibration_stats(uint32_t kind, uint32_t ctx, uint32_t type, uint32_t periodic);
const phyrf_cal_timing *phyrf_cal_Timing(uint32_t type);
const phyrf_cal_run_stats *phyrf_cal_RunStats(uint32_t ctx, uint32_t type);
/* The expected duration of a run of any type, in microseconds. */
#define PHYRF_CAL_EXPECTED_US 2000u

/* ---- packet log ---- */
/* The calibration record of the host packet log: category 29, sub-type 3,
 * event class 1, 12 bytes: type (byte 0), calling context (1), channel
 * frequency in MHz (2-3), duration in microseconds (4-7), phy mode (8),
 * result (9), segment-1 centre frequency in MHz (10-11). */
#define PHYRF_CAL_PKTLOG_CATEGORY 29u
#define PHYRF_CAL_PKTLOG_SUBTYPE 3u
#define PHYRF_CAL_PKTLOG_CLASS 1u
#define PHYRF_CAL_PKTLOG_BYTES 12u
/* Null: no record is made.  Returns the packet log registered before. */
const phyrf_tpc_pktlog_ops *phyrf_cal_pktlog_register(const phyrf_tpc_pktlog_ops *ops);
